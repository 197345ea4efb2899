#!/usr/bin/env bash
# Builds both converters (in build-demo/, without tests or benchmarks) and
# runs them on the bundled samples; the documents (the help file as .DOC, as
# .DOCX and as a site, out/DEMO/index.html) land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh --build
BUILD=build-demo
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF \
    -DSANITIZE=OFF -DFUZZ=OFF
cmake --build "$BUILD" -j"$(nproc)" --target paludra vostrake
mkdir -p out
cd out
for hlp in ../samples/*.hlp; do
  [ -e "$hlp" ] || continue
  ../$BUILD/helpconv/paludra "$hlp"
  ../$BUILD/helpconv/paludra --docx "$hlp"
  ../$BUILD/helpconv/paludra --html "$hlp"
done
for txt in ../samples/*.txt; do
  [ -e "$txt" ] || continue
  name=$(basename "$txt" .txt)
  rm -f "$name.wp"
  # "Y" accepts the default options.
  printf 'Y' | ../$BUILD/textconv/vostrake "$txt" "$name.wp"
  echo
done
ls -l
