#!/bin/sh
# Prints plix.exe's start to the box under Wine beside Wine's own start.
# usage: bench/windows.sh BUILD_DIR (a build with the Windows toolchain)
set -eu
build=$(realpath "$1")
bench=$(cd "$(dirname "$0")" && pwd)
. "$bench/../tests/lib/wine.sh"
wine_environment "$build/wine-prefix"
wine_server_start
trap wine_server_stop EXIT
python3 "$bench/windows_start.py" "$build/plix.exe" "$build/tests/windows/plix_first_text.exe"
