#!/bin/sh
# wine_run.sh PREFIX PROGRAM.exe ARGUMENTS...: runs a Windows program under
# Wine in PREFIX (tests/lib/wine.sh); ctest's emulator for the Windows build.
set -eu
. "$(dirname "$0")/wine.sh"
wine_environment "$1"
shift
wine_server_start
exec wine "$@"
