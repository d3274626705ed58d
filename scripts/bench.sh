#!/bin/sh
# Installs what is missing, builds plix and prints its figures beside those
# of an aplay loop, a play loop and a printf '\a' loop. Pass --quick for a
# shorter run.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target plix plix_sound_bench >/dev/null
exec bench/run.sh "$@" build/release/plix
