#!/bin/bash
# The end-to-end tests of plix: in a real terminal (tmux), with a real sound
# server (PulseAudio, or PipeWire, with a null sink that is recorded), with
# redirected input and output, and with signals. Prints a PASS or FAIL line
# per test, with what it measured; exit status 1 if any test failed.
#
# usage: tests/e2e/run.sh [--sound-server pulseaudio|pipewire] PATH_TO_PLIX
#                         [PLIX_BUILT_WITH_THREAD_SANITIZER]
#
# With PipeWire only the sound tests run; the rest do not depend on the
# server. PLIX_CASE=TEXT runs only the tests whose name contains TEXT.
#
# Needs tmux, pulseaudio, pulseaudio-utils (parec), alsa-utils (aplay),
# libasound2-plugins and python3-numpy, and for PipeWire what
# tests/lib/pipewire.sh says. Everything it starts (the tmux server on its
# own socket, the sound server, the recorder) and its temporary folder are
# removed at the end, also when it is interrupted.
set -u

sound_server=pulseaudio
if [ "${1:-}" = --sound-server ]; then
    sound_server=${2:-}
    shift 2
fi
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -x "$1" ] || { [ $# -eq 2 ] && [ ! -x "$2" ]; } ||
    [[ $sound_server != @(pulseaudio|pipewire) ]]; then
    echo "usage: $0 [--sound-server pulseaudio|pipewire] PATH_TO_PLIX [PLIX_BUILT_WITH_THREAD_SANITIZER]" >&2
    exit 2
fi
plix=$(realpath "$1")
e2e_dir=$(cd "$(dirname "$0")" && pwd)
tests_dir=$(dirname "$e2e_dir")

source "$tests_dir/lib/suite.sh"
use_libraries findings process pane sound_server detached notice_bytes
source "$e2e_dir/terminal_test.sh"
source "$e2e_dir/sound_test.sh"
source "$e2e_dir/redirection_test.sh"
source "$e2e_dir/signals_test.sh"
source "$e2e_dir/shell_test.sh"
source "$e2e_dir/shared_terminal_test.sh"
source "$e2e_dir/threads_test.sh"

suite_begin e2e
at_exit sound_server_stop
at_exit tmux_stop
use_private_environment

"$python" "$tests_dir/lib/synthetic_chime.py" chime "$work/chime.wav"

analysis_tests() {
    local report
    if begin_test "analysis: synthetic recordings, right and faulty, are told apart"; then
        report=$("$python" "$tests_dir/lib/check_chime_analysis.py" recordings) || problem "$report"
        end_test
    fi
    if begin_test "analysis: note boundaries of known chimes are placed within half a sample"; then
        report=$("$python" "$tests_dir/lib/check_chime_analysis.py" boundaries) || problem "$report"
        end_test
    fi
    if begin_test "analysis: a chime back in step after a server's return is told from one out of step"; then
        report=$("$python" "$tests_dir/lib/check_chime_analysis.py" return) || problem "$report"
        end_test
    fi
}

begin_setup "setup: $(sound_server_title) with a null sink rendering 10 ms blocks"
sound_server_start || problem "$sound_problem"
end_test

if [ "$sound_server" = pulseaudio ]; then
    analysis_tests
    redirection_tests
    terminal_tests
    signals_tests
    shell_tests
    shared_terminal_tests
    sound_tests
    [ $# -eq 2 ] && threads_test "$2"
else
    sound_tests
fi

report_summary
