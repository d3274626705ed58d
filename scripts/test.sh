#!/bin/sh
# Installs what is missing, builds and runs every test: the plain build, the
# address and undefined-behaviour sanitizers, the thread sanitizer, the key
# decoder's fuzzer, the end-to-end tests of plix in a real terminal with a
# real sound server, the fault and bad-input tests, PLIX.COM and its test
# tools run under DOSBox, and the Debian package installed and removed with
# apt.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
run_build() {
    name=$1
    shift
    echo "== $name" >&2
    cmake -S . -B "build/$name" -G Ninja "$@" >/dev/null
    cmake --build "build/$name" -j "$jobs"
    ctest --test-dir "build/$name" --output-on-failure -j "$jobs" --timeout 120
}

run_build debug -DCMAKE_BUILD_TYPE=Debug -DPLIX_BUILD_LINUX=ON
run_build asan -DCMAKE_BUILD_TYPE=Debug -DPLIX_SANITIZE=address,undefined -DPLIX_BUILD_LINUX=ON
run_build tsan -DCMAKE_BUILD_TYPE=Debug -DPLIX_SANITIZE=thread -DPLIX_BUILD_LINUX=ON

echo "== key decoder fuzzing" >&2
cmake -S tests/linux/fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz
mkdir -p build/fuzz/corpus
build/fuzz/key_decoder_fuzzer -max_total_time=30 -max_len=512 -timeout=10 \
    -artifact_prefix=build/fuzz/ build/fuzz/corpus 2>build/fuzz/last-run.log ||
    { tail -40 build/fuzz/last-run.log >&2; exit 1; }

echo "== end to end" >&2
cmake -S . -B build/e2e -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF >/dev/null
cmake --build build/e2e --target plix
tests/e2e/run.sh build/e2e/plix build/tsan/plix

echo "== faults and bad input" >&2
tests/faults/run.sh build/e2e/plix

echo "== PLIX.COM under DOSBox" >&2
cmake -S . -B build/dos -G Ninja -DPLIX_BUILD_LINUX=OFF >/dev/null
cmake --build build/dos
tests/dos/run.sh build/dos

echo "== Debian package" >&2
tests/package/run.sh build/package
