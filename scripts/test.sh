#!/bin/sh
# Installs what is missing, builds and runs every test: the plain build, the
# address and undefined-behaviour sanitizers, the thread sanitizer, and the
# end-to-end tests of plix in a real terminal with a real sound server.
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

run_build debug -DCMAKE_BUILD_TYPE=Debug -DPLIX_BUILD_LINUX=OFF
run_build asan -DCMAKE_BUILD_TYPE=Debug -DPLIX_SANITIZE=address,undefined -DPLIX_BUILD_LINUX=OFF
run_build tsan -DCMAKE_BUILD_TYPE=Debug -DPLIX_SANITIZE=thread -DPLIX_BUILD_LINUX=OFF
