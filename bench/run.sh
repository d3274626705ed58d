#!/bin/bash
# Figures of plix against what a user would reach for instead (an aplay loop
# of a rendered chime, a play loop of its notes, a printf '\a' loop), all on
# the same private PulseAudio null sink in the same run; prints one table,
# each figure beside its target.
#
# usage: bench/run.sh [--quick] [PATH_TO_PLIX]
#   --quick  10 s instead of 60 s of recorded chime, fewer start and key runs
#
# Needs what tests/e2e needs, and sox (play) and stress-ng. Takes about 8
# minutes, 3 with --quick.
set -u

quick=""
if [ "${1:-}" = --quick ]; then
    quick=--quick
    shift
fi
plix=${1:-$(dirname "$0")/../build/bench/plix}
if [ $# -gt 1 ] || [ ! -x "$plix" ]; then
    echo "usage: $0 [--quick] [PATH_TO_PLIX]" >&2
    exit 2
fi
for tool in play stress-ng aplay parec pulseaudio; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 2; }
done
plix=$(realpath "$plix")
bench_dir=$(cd "$(dirname "$0")" && pwd)
tests_dir=$(cd "$bench_dir/../tests" && pwd)

source "$tests_dir/lib/suite.sh"
use_libraries process sound_server

suite_begin bench
at_exit sound_server_stop

use_private_environment
# play (sox) on the same device as plix and aplay.
export AUDIODRIVER=alsa AUDIODEV=default

# The note lengths are only worth printing if the analysis places the
# boundaries of known notes right.
if ! report=$("$python" "$tests_dir/lib/check_chime_analysis.py" boundaries); then
    echo "$0: the analysis misplaces note boundaries: $report" >&2
    exit 1
fi
"$python" "$tests_dir/lib/synthetic_chime.py" silence "$work/silence.wav"
"$python" "$tests_dir/lib/synthetic_chime.py" chime "$work/ideal.wav"
# What the Linux host renders itself, with no device in between.
sound_bench=$(dirname "$plix")/plix_sound_bench
if [ -x "$sound_bench" ]; then
    "$sound_bench" none 2 "$work/ideal-host.wav" >/dev/null
fi
if ! sound_server_start; then
    echo "$0: $sound_problem" >&2
    exit 1
fi
"$python" "$bench_dir/measure.py" $quick --block-keeper "$block_keeper_pid" "$plix" "$work"
