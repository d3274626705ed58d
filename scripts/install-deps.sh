#!/bin/sh
# Installs, on Debian, whatever of the build and test tools is missing.
# Usage: install-deps.sh [build|test|bench]
set -eu
build_packages="cmake ninja-build g++ g++-multilib pkg-config libasound2-dev libasound2-plugins"
test_packages="libgtest-dev clang libclang-rt-14-dev tmux pulseaudio pulseaudio-utils alsa-utils python3 python3-numpy dpkg-dev file man-db dosbox lintian"

bench_packages="sox libsox-fmt-alsa stress-ng"

packages=$build_packages
case ${1:-build} in
test) packages="$packages $test_packages" ;;
bench) packages="$packages $test_packages $bench_packages" ;;
esac

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "installing:$missing" >&2
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $missing ||
    { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends $missing; }
