#!/usr/bin/env bash
# Builds both converters and runs them on the bundled samples; the documents
# land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v cmake >/dev/null && command -v g++ >/dev/null || {
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y cmake g++
}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target paludra vostrake
mkdir -p out
cd out
for hlp in ../samples/*.hlp; do
  [ -e "$hlp" ] || continue
  ../build/helpconv/paludra "$hlp"
done
for txt in ../samples/*.txt; do
  [ -e "$txt" ] || continue
  name=$(basename "$txt" .txt)
  rm -f "$name.wp"
  # "Y" accepts the default options.
  printf 'Y' | ../build/textconv/vostrake "$txt" "$name.wp"
  echo
done
ls -l
