#!/bin/sh
# Installs what is missing, builds plix and prints its figures beside those
# of an aplay loop, a play loop and a printf '\a' loop. Pass --quick for a
# shorter run.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
# The sound side's own benchmark is built with the tests, whose chime player
# it shares.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_DOS=OFF >/dev/null
cmake --build build/bench --target plix plix_sound_bench >/dev/null
exec bench/run.sh "$@" build/bench/plix
