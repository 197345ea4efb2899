#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j"$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
# Then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short pass of every fuzz target (at most about ten minutes).
bash scripts/sanitize-tests.sh
bash scripts/fuzz-short.sh
