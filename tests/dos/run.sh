#!/bin/bash
# The DOSBox tests of PLIX.COM: the program run under DOSBox with no window,
# its screen read back from video memory, its sound recorded and analysed,
# keys fed into the BIOS keyboard buffer, its input and output redirected,
# its start-up failures provoked, the clock ticks it passes on returned late
# across its next timer interrupt, the clock keeping its rate while it
# chimes; after every ending the machine must be as it was. Prints a PASS
# or FAIL line per test, with what it measured; exit status 1 if any test
# failed.
#
# usage: tests/dos/run.sh BUILD_DIR
#
# BUILD_DIR holds PLIX.COM and the tools DUMP.COM, LAUNCH.COM and TONE.COM
# (or holds them in tests/dos). Needs dosbox and python3-numpy. Every DOSBox
# run has a time limit; the temporary folder is removed at the end, also
# when the tests are interrupted. PLIX_CASE=TEXT runs only the tests whose
# name contains TEXT.
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
dos_dir=$(cd "$(dirname "$0")" && pwd)
tests_dir=$(dirname "$dos_dir")

programs=()
for name in PLIX.COM DUMP.COM LAUNCH.COM TONE.COM; do
    found=""
    for candidate in "$1/$name" "$1/tests/dos/$name"; do
        [ -f "$candidate" ] && { found=$candidate; break; }
    done
    if [ -z "$found" ]; then
        echo "$0: no $name in $1 or $1/tests/dos" >&2
        exit 2
    fi
    programs+=("$(realpath "$found")")
done

source "$tests_dir/lib/suite.sh"
use_libraries findings notice_bytes
source "$dos_dir/lib.sh"
source "$dos_dir/screen_test.sh"
source "$dos_dir/keys_test.sh"
source "$dos_dir/redirection_test.sh"
source "$dos_dir/sound_test.sh"
source "$dos_dir/failure_test.sh"
source "$dos_dir/chained_tick_test.sh"
source "$dos_dir/clock_rate_test.sh"

suite_begin dos
mkdir -m 700 "$work/home"

# What the tests need of PLIX's layout, from the symbols of PLIX.elf when
# it lies beside PLIX.COM: the notice program's code, where a fatal report
# must locate a failure met in its calls; a memory block large enough for
# PLIX's data and start-up stack but not for the stack it runs on; and one
# large enough for its image but not for its state records and start-up
# stack (the middle between the two ends, in paragraphs, and 9 paragraphs
# more for the environment's copy and two memory control blocks).
notice_code_range=""
short_of_run_stack=""
short_of_state=""
elf=${programs[0]%.COM}.elf
if [ -f "$elf" ]; then
    symbols=$(nm "$elf")
    symbol() {
        awk -v name="$1" '$3 == name { print $1 }' <<<"$symbols"
    }
    notice_code_range="$(symbol __notice_code_start) $(symbol __notice_code_end)"
    printf -v short_of_run_stack '%X' $(((16#$(symbol __bss_end) + \
        (16#$(symbol __start_up_stack_bytes) + 16#$(symbol __run_stack_bytes)) / 2) / 16 + 9))
    printf -v short_of_state '%X' $(((16#$(symbol __image_end) + 16#$(symbol __state_end) + \
        16#$(symbol __start_up_stack_bytes)) / 2 / 16 + 9))
fi

box_bytes >"$work/box"
{ box_bytes; copyright_bytes; } >"$work/box-and-copyright"
{ printf 'from NO87\r\n'; box_bytes; } >"$work/no87-and-box"

screen_tests
key_tests
redirection_tests
failure_tests
sound_tests
chained_tick_tests
clock_rate_tests

report_summary
