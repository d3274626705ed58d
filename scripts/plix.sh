#!/bin/sh
# Installs what is missing, builds plix and runs it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target plix >/dev/null
exec build/release/plix
