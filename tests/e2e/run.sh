#!/bin/bash
# The end-to-end tests of plix: in a real terminal (tmux), with a real sound
# server (PulseAudio with a null sink whose monitor is recorded), with
# redirected input and output, and with signals. Prints a PASS or FAIL line
# per test, with what it measured; exit status 1 if any test failed.
#
# usage: tests/e2e/run.sh PATH_TO_PLIX [PLIX_BUILT_WITH_THREAD_SANITIZER]
#
# Needs tmux, pulseaudio, pulseaudio-utils (parec), alsa-utils (aplay),
# libasound2-plugins and python3-numpy. Everything it starts (the tmux
# server on its own socket, the sound server, the recorder) and its
# temporary folder are removed at the end, also when it is interrupted.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -x "$1" ] || { [ $# -eq 2 ] && [ ! -x "$2" ]; }; then
    echo "usage: $0 PATH_TO_PLIX [PLIX_BUILT_WITH_THREAD_SANITIZER]" >&2
    exit 2
fi
plix=$(realpath "$1")
e2e_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/plix-e2e.XXXXXX")

source "$e2e_dir/lib.sh"
source "$e2e_dir/terminal_test.sh"
source "$e2e_dir/sound_test.sh"
source "$e2e_dir/redirection_test.sh"
source "$e2e_dir/signals_test.sh"
source "$e2e_dir/shell_test.sh"
source "$e2e_dir/threads_test.sh"

cleanup() {
    tmux_e2e kill-server 2>/dev/null
    stop_process "$recorder_pid" INT
    pulse_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

use_private_environment

"$python" "$e2e_dir/synthetic_chime.py" silence "$work/silence.wav"
"$python" "$e2e_dir/synthetic_chime.py" chime "$work/chime.wav"

begin_test "analysis: synthetic recordings, right and faulty, are told apart"
report=$("$python" "$e2e_dir/check_analysis.py") || problem "$report"
end_test

begin_test "analysis: note boundaries of known chimes are placed within half a sample"
report=$("$python" "$e2e_dir/check_note_boundaries.py") || problem "$report"
end_test

begin_test "setup: PulseAudio with a null sink rendering 10 ms blocks"
pulse_start || problem "$pulse_problem"
end_test

redirection_tests
terminal_tests
signals_tests
shell_tests
sound_tests
[ $# -eq 2 ] && threads_test "$2"

echo "$tests_passed passed, $tests_failed failed"
[ "$tests_failed" -eq 0 ]
