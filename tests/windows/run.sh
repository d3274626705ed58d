#!/bin/bash
# The end-to-end tests of plix.exe under Wine: in a real terminal (tmux),
# where Wine's console drives the pane, with redirected input and output,
# and the program file itself. Prints a PASS or FAIL line per test, with
# what it measured; exit status 1 if any test failed.
#
# usage: tests/windows/run.sh PATH_TO_PLIX_EXE
#
# PLIX_CASE=TEXT runs only the tests whose name contains TEXT. The Wine
# prefix is PLIX_WINE_PREFIX, by default wine-prefix beside plix.exe (the
# one its unit tests use). Needs wine and wine64, tmux, python3 and
# mingw-w64's objdump. Everything it starts (the tmux server on its own
# socket, the wineserver) and its temporary folder are removed at the end.
set -u

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 PATH_TO_PLIX_EXE" >&2
    exit 2
fi
plix_exe=$(realpath "$1")
windows_dir=$(cd "$(dirname "$0")" && pwd)
tests_dir=$(dirname "$windows_dir")

source "$tests_dir/lib/suite.sh"
use_libraries findings process pane notice_bytes wine
source "$windows_dir/program_test.sh"
source "$windows_dir/console_test.sh"
source "$windows_dir/redirection_test.sh"

suite_begin windows
use_private_environment
wine_environment "${PLIX_WINE_PREFIX:-$(dirname "$plix_exe")/wine-prefix}"
at_exit wine_server_stop
at_exit tmux_stop

begin_setup "setup: the Wine prefix and its wineserver"
wine_server_start
wine_prefix_ready || problem "no Wine prefix in $WINEPREFIX"
end_test

program_tests
redirection_tests
console_tests

report_summary
