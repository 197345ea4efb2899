#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite on that build: the tests, the programs they
# start and the benchmarks' code alike. A sanitizer report aborts the
# process that made it, so it fails the test that ran it.
#   BUILD=build-sanitize bash scripts/sanitize-tests.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh
BUILD=${BUILD:-build-sanitize}
# clang: GCC's bounds check misreads calls through arrays of member pointers.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
# Abort on the first report, so that a child process ends by a signal and
# never by an exit status the tests could take for the program's own.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
