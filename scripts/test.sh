#!/usr/bin/env bash
# Installs what the tests need (scripts/install-test-deps.sh, with apt-get from
# Debian's packages), builds everything and runs the whole suite:
# the normal build in $BUILD (default build/, configured here with every
# option set, whatever configured it before), then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize-tests.sh,
# in build-sanitize/), then a short pass of every fuzz target
# (scripts/fuzz-short.sh, in build-fuzz/). Any failure, or a suite that
# finds no test, ends the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh
BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DBUILD_BENCH=ON \
    -DSANITIZE=OFF -DFUZZ=OFF
cmake --build "$BUILD" -j"$JOBS"
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j"$JOBS"
JOBS=$JOBS bash scripts/sanitize-tests.sh
JOBS=$JOBS bash scripts/fuzz-short.sh
