#!/bin/sh
# Installs what is missing, builds and runs every test: the plain build, the
# address and undefined-behaviour sanitizers, the thread sanitizer, the key
# decoder's fuzzer, the end-to-end tests of plix in a real terminal with a
# real sound server, the fault and bad-input tests, PLIX.COM and its test
# tools run under DOSBox, the Debian package installed and removed with
# apt, and plix.exe and its tests under Wine. The shell suites run from
# ctest by their labels (tests/shell_suites.cmake).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
shell_suites="e2e|faults|server-loss|dos|package"
# run_build NAME CMAKE_OPTIONS...: builds build/NAME and runs its tests but
# the shell suites.
run_build() {
    name=$1
    shift
    echo "== $name" >&2
    cmake -S . -B "build/$name" -G Ninja "$@" >/dev/null
    cmake --build "build/$name" -j "$jobs"
    ctest --test-dir "build/$name" --output-on-failure -j "$jobs" --timeout 120 -LE "$shell_suites"
}

# run_suites BUILD LABEL: the shell suites of LABEL registered in build/BUILD.
run_suites() {
    ctest --test-dir "build/$1" --verbose -L "$2"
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
cmake -S . -B build/e2e -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_DOS=OFF >/dev/null
cmake --build build/e2e --target plix
run_suites e2e e2e
run_suites tsan e2e

echo "== faults and bad input" >&2
run_suites e2e faults
run_suites e2e server-loss

echo "== PLIX.COM under DOSBox" >&2
cmake -S . -B build/dos -G Ninja -DPLIX_BUILD_LINUX=OFF >/dev/null
cmake --build build/dos
run_suites dos dos

echo "== Debian package" >&2
run_suites e2e package

echo "== plix.exe under Wine" >&2
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build/windows -j "$jobs"
ctest --test-dir build/windows --output-on-failure --timeout 120
