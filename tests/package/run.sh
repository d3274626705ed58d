#!/bin/bash
# The Debian package of plix, made and used as a user would: a Release build,
# `cpack -G DEB`, the package's files and control fields, Debian's checker
# lintian, then installed with apt-get, run, its man page found, and removed
# again. Prints a PASS or FAIL
# line per test; exit status 1 if any test failed.
#
# usage: tests/package/run.sh [BUILD_DIR]    (default: build/package)
#
# Installs into the system, so it runs as root or through sudo. It refuses to
# start when plix is already installed, as a package or as loose files under
# /usr, rather than replace or remove what it did not put there. Whatever it
# installed is removed at the end, also when it is interrupted.
set -u

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build/package}")
work=$(mktemp -d "${TMPDIR:-/tmp}/plix-package.XXXXXX")

package_files=(
    /usr/bin/plix
    /usr/share/man/man1/plix.1.gz
    /usr/share/doc/plix/README.md
    /usr/share/doc/plix/changelog.gz
    /usr/share/doc/plix/copyright
)

export DEBIAN_FRONTEND=noninteractive
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo env DEBIAN_FRONTEND=noninteractive)

# --- Reporting ---------------------------------------------------------------

# The steps build on each other, so the suite runs whole whatever PLIX_CASE
# selects.
unset PLIX_CASE
# shellcheck source=../lib/findings.sh
source "$(dirname "$0")/../lib/findings.sh"
# shellcheck source=../lib/notice_bytes.sh
source "$(dirname "$0")/../lib/notice_bytes.sh"

# finish: the summary line and the exit status.
finish() {
    report_summary
    exit
}

# run LOG SECONDS COMMAND...: runs COMMAND with a time limit, its output in
# LOG; on failure records the exit status and the end of the log.
run() {
    local log=$1 seconds=$2
    shift 2
    timeout -k 5 "$seconds" "$@" >"$log" 2>&1 && return 0
    local status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        problem "$* did not end within $seconds s"
    else
        problem "$* failed with exit status $status:"
    fi
    local line
    while IFS= read -r line; do problem "  $line"; done < <(tail -15 "$log")
    return 1
}

package_status() {
    dpkg-query -W -f='${db:Status-Status}' plix 2>/dev/null
}

# --- Clean-up ----------------------------------------------------------------

installed_by_test=false

# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    if $installed_by_test && [ "$(package_status)" = installed ]; then
        echo "removing the plix package this test installed" >&2
        timeout 300 "${as_root[@]}" apt-get remove -y plix >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# --- Tests -------------------------------------------------------------------

test_nothing_installed_before() {
    begin_test "before: no plix installed already, and root or sudo to install it"
    local status
    status=$(package_status)
    if [ -n "$status" ] && [ "$status" != not-installed ]; then
        problem "a plix package is already known to dpkg (status '$status')." \
            "Remove it first (apt-get remove plix): this test installs and removes its own."
    else
        local file
        for file in "${package_files[@]}"; do
            [ -e "$file" ] && problem "$file exists and does not come from this test;" \
                "the package would overwrite it and removing it would delete it. Move it away first."
        done
    fi
    if [ "${#as_root[@]}" -gt 0 ] && ! command -v sudo >/dev/null; then
        problem "not root and no sudo: the test cannot install the package"
    fi
    end_test
}

test_build() {
    begin_test "build: a Release build and cpack -G DEB make one plix_*.deb"
    rm -f "$build_dir"/plix_*.deb
    run "$work/configure.log" 300 cmake -S "$source_dir" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF &&
        run "$work/build.log" 600 cmake --build "$build_dir" &&
        run "$work/cpack.log" 300 cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$build_dir"
    local debs=("$build_dir"/plix_*.deb)
    if [ -z "$test_problems" ]; then
        if [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ]; then
            deb=${debs[0]}
            measured "$(basename "$deb"), $(stat -c %s "$deb") bytes"
        else
            problem "expected one plix_*.deb in $build_dir, found: ${debs[*]}"
        fi
    fi
    end_test
}

# The plain install is unaffected by the packaging: same files, under the
# default prefix.
test_plain_install() {
    begin_test "plain install: cmake --install with DESTDIR puts the files under /usr/local"
    local root=$work/plain-install
    if run "$work/install.log" 60 env DESTDIR="$root" cmake --install "$build_dir"; then
        local installed expected
        installed=$(cd "$root" && find . ! -type d | sort)
        expected=$(printf './usr/local%s\n' "${package_files[@]#/usr}" | sort)
        [ "$installed" = "$expected" ] ||
            problem "installed files differ from the expected:" \
                "$(diff <(echo "$expected") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"
    fi
    end_test
}

test_package_files() {
    begin_test "package files: the binary, the compressed man page and changelog, README.md and copyright under /usr"
    local listing
    listing=$(dpkg-deb -c "$deb") || problem "dpkg-deb -c failed"
    local files
    files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort)
    local expected
    expected=$(sort <<EOF
-rwxr-xr-x root/root ./usr/bin/plix
-rw-r--r-- root/root ./usr/share/doc/plix/README.md
-rw-r--r-- root/root ./usr/share/doc/plix/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/plix/copyright
-rw-r--r-- root/root ./usr/share/man/man1/plix.1.gz
EOF
)
    [ "$files" = "$expected" ] ||
        problem "files (mode, owner, path) differ from the expected:" \
            "$(diff <(echo "$expected") <(echo "$files") | grep '^[<>]' | tr '\n' ' ')"

    local root=$work/unpacked
    dpkg-deb -x "$deb" "$root" || problem "dpkg-deb -x failed"
    expect_gzipped "$root/usr/share/man/man1/plix.1.gz" "$source_dir/doc/plix.1"
    expect_gzipped "$root/usr/share/doc/plix/changelog.gz" "$source_dir/packaging/changelog"
    cmp -s "$root/usr/share/doc/plix/copyright" "$source_dir/packaging/copyright" ||
        problem "copyright differs from packaging/copyright"
    cmp -s "$root/usr/share/doc/plix/README.md" "$source_dir/README.md" ||
        problem "README.md differs from the source's"
    end_test
}

# expect_gzipped PACKED SOURCE: PACKED unpacks to SOURCE and was made with
# gzip -n.
expect_gzipped() {
    [ -f "$1" ] || return
    zcat "$1" | cmp -s - "$2" || problem "$(basename "$1") does not unpack to $2"
    # Bytes 3 to 7 of a gzip header: the flags (a stored name) and the time.
    local header
    header=$(od -An -tx1 -j3 -N5 "$1" | tr -d ' ')
    [ "$header" = 0000000000 ] ||
        problem "$(basename "$1") was not made with gzip -n (flags and time: $header)"
}

test_package_fields() {
    begin_test "package fields: name, version, section, maintainer, the libraries it needs, the sound plugins it recommends"
    local field value
    while IFS='=' read -r field value; do
        expect_field "$field" "$value"
    done <<EOF
Package=plix
Version=1.0.0
Architecture=$(dpkg --print-architecture)
Section=utils
Maintainer=PLIX project <plix@plix.invalid>
Description=completion notice and chime for the end of long jobs
Recommends=libasound2-plugins | pipewire-alsa
EOF
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    measured "Depends: $depends"
    local library
    for library in libc6 libasound2; do
        grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || problem "Depends lacks $library"
    done
    dpkg-deb -I "$deb" >/dev/null || problem "dpkg-deb -I failed"
    end_test
}

# Debian's checker: no error and no warning. Its informational and pedantic
# findings are shown as measured.
test_lintian() {
    begin_test "lintian: no errors or warnings on the .deb"
    # lintian fails for errors alone; the tags' letters tell the rest.
    timeout -k 5 300 lintian --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1
    local status=$? line
    [ "$status" -le 1 ] || problem "lintian ended with status $status: $(tail -3 "$work/lintian.log" | tr '\n' ' ')"
    while IFS= read -r line; do
        case $line in
            [EW]:*) problem "$line" ;;
            [IPX]:*) measured "$line" ;;
        esac
    done <"$work/lintian.log"
    end_test
}

# expect_field FIELD VALUE: the first line of the .deb's control field.
expect_field() {
    local actual
    actual=$(dpkg-deb -f "$deb" "$1" | head -1)
    [ "$actual" = "$2" ] || problem "$1: expected '$2', got '$actual'"
}

test_install() {
    begin_test "install: apt-get install -y ./plix_*.deb"
    installed_by_test=true
    run "$work/apt-install.log" 300 "${as_root[@]}" apt-get install -y "$deb"
    local status
    status=$(package_status)
    [ "$status" = installed ] || problem "dpkg status after the install: '$status'"
    measured "installed $(dpkg-query -W -f='${Package} ${Version}' plix 2>/dev/null)"
    end_test
}

test_installed_plix_runs() {
    begin_test "installed: plix </dev/null prints the 136-byte notice and exits 0"
    box_bytes >"$work/notice.expected"
    # NO87 would print its text above the box.
    timeout -k 2 10 env -u NO87 /usr/bin/plix </dev/null >"$work/notice" 2>"$work/notice.err"
    local status=$?
    [ "$status" -eq 0 ] || problem "exit status $status"
    if ! cmp -s "$work/notice.expected" "$work/notice"; then
        problem "standard output: $(stat -c %s "$work/notice") bytes, expected 136;" \
            "$(cmp "$work/notice.expected" "$work/notice" 2>&1 | head -1)"
        problem "got (hex): $(od -An -v -tx1 "$work/notice" | tr -s ' \n' ' ' | head -c 600)"
    fi
    [ -s "$work/notice.err" ] && problem "standard error: $(head -c 300 "$work/notice.err")"
    end_test
}

test_installed_man_page() {
    begin_test "installed: man -w plix finds /usr/share/man/man1/plix.1.gz"
    local found
    found=$(timeout 30 man -aw plix 2>&1)
    measured "man -aw plix: $(tr '\n' ' ' <<<"$found")"
    grep -qx /usr/share/man/man1/plix.1.gz <<<"$found" || problem "the installed page was not found"
    end_test
}

test_remove() {
    begin_test "remove: apt-get remove -y plix takes its files away"
    run "$work/apt-remove.log" 300 "${as_root[@]}" apt-get remove -y plix
    local status file
    status=$(package_status)
    [ -z "$status" ] || [ "$status" = not-installed ] || [ "$status" = config-files ] ||
        problem "dpkg status after the removal: '$status'"
    for file in "${package_files[@]}"; do
        [ -e "$file" ] && problem "$file is still there"
    done
    end_test
}

test_nothing_installed_before || finish
test_build || finish
test_plain_install
test_package_files
test_package_fields
test_lintian
test_install || finish
test_installed_plix_runs
test_installed_man_page
test_remove
finish
