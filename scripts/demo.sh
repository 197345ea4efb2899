#!/usr/bin/env bash
# Builds both converters and runs them on the bundled samples; the documents
# (the help file as .DOC and as .DOCX) land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
need=""
for pkg in cmake g++ pkg-config zlib1g-dev libminizip-dev libpng-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
  # shellcheck disable=SC2086
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $need
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target paludra vostrake
mkdir -p out
cd out
for hlp in ../samples/*.hlp; do
  [ -e "$hlp" ] || continue
  ../build/helpconv/paludra "$hlp"
  ../build/helpconv/paludra --docx "$hlp"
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
