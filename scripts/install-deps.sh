#!/bin/sh
# Installs, on Debian, whatever of the build and test tools is missing.
# Usage: install-deps.sh [build|test|bench]
set -eu
build_packages="cmake ninja-build g++ g++-multilib pkg-config libasound2-dev libasound2-plugins"
test_packages="libgtest-dev clang libclang-rt-14-dev tmux pulseaudio pulseaudio-utils alsa-utils python3 python3-numpy python3-unicorn dpkg-dev file man-db dosbox pipewire pipewire-bin wireplumber dbus-daemon lintian xvfb xterm xdotool x11-apps"

# plix.exe is cross-built and tested under Wine by the tests only.
windows_test_packages="g++-mingw-w64-x86-64-posix wine wine64"
bench_packages="sox libsox-fmt-alsa stress-ng"

packages=$build_packages
case ${1:-build} in
test) packages="$packages $test_packages $windows_test_packages" ;;
bench) packages="$packages $test_packages $windows_test_packages $bench_packages" ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "installing:$missing" >&2
    # shellcheck disable=SC2086
    $sudo apt-get install -y --no-install-recommends $missing ||
        { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends $missing; }
fi

# PipeWire's ALSA plugin conflicts with pulseaudio as a package, so the
# tests unpack it into build/pipewire-alsa, where the suites reach it for
# their own processes only (tests/lib/pipewire.sh). It must be the version
# of the PipeWire libraries installed.
unpack_pipewire_alsa() {
    target=$(cd "$(dirname "$0")/.." && pwd)/build/pipewire-alsa
    version=$(dpkg-query -W -f='${Version}' libpipewire-0.3-0)
    [ "$(cat "$target/version" 2>/dev/null)" = "$version" ] && return 0
    echo "unpacking pipewire-alsa $version into $target" >&2
    download=$(mktemp -d)
    (cd "$download" && apt-get download "pipewire-alsa=$version") ||
        { $sudo apt-get update && (cd "$download" && apt-get download "pipewire-alsa=$version"); }
    rm -rf "$target"
    mkdir -p "$target"
    dpkg-deb -x "$download"/pipewire-alsa_*.deb "$target"
    echo "$version" >"$target/version"
    rm -rf "$download"
}

case ${1:-build} in
test | bench) unpack_pipewire_alsa ;;
esac
