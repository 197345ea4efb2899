#!/bin/sh
# Rebuilds the seed corpora of the fuzz targets in fuzz/corpus/<target>/:
# help files and their parts from the test help-file writer (fuzzseeds),
# the sample help file, the real help files the tests fetch, and texts for
# the text converter. Needs a normal build in BUILD (default: build).
#   sh scripts/make-fuzz-seeds.sh
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target fuzzseeds >/dev/null
corpus=fuzz/corpus
for t in help_run help_walk help_fonts help_phrases help_hall help_topicstring help_table help_lz77 help_macro; do
    rm -rf "$corpus/$t"
done
"$BUILD/tests/helpwriter/fuzzseeds" "$corpus"
# The index readers: written files, then the real ones with no link records.
cmake --build "$BUILD" --target indexseeds >/dev/null
rm -rf "$corpus/help_index"
"$BUILD/tests/helpwriter/indexseeds" "$corpus"
# The picture decoder: containers of every type and packing; whole DOCX
# runs of a help file with pictures (into help_run).
cmake --build "$BUILD" --target pictureseeds >/dev/null && rm -rf "$corpus/help_picture"
"$BUILD/tests/helpwriter/pictureseeds" "$corpus"

# Whole runs of real files: the help file, then the switch byte (none;
# 4: the DOCX).
sh scripts/fetch-fixtures.sh "$BUILD/fixtures" >/dev/null
for f in samples/demo.hlp "$BUILD/fixtures/doc.hlp" "$BUILD/fixtures/faq.hlp"; do
    name=$(basename "$f" .hlp)
    { cat "$f"; printf '\000'; } >"$corpus/help_run/real-$name"
done
for f in "$BUILD/fixtures/doc.hlp" "$BUILD/fixtures/faq.hlp" "$BUILD/fixtures/lathe.hlp"; do
    { printf '\000\000'; cat "$f"; } >"$corpus/help_index/real-$(basename "$f" .hlp)"
done
for f in samples/demo.hlp "$BUILD/fixtures/faq.hlp" "$BUILD/fixtures/lathe.hlp" "$BUILD/fixtures/tidewater.hlp"; do
    name=$(basename "$f" .hlp)
    { cat "$f"; printf '\004'; } >"$corpus/help_run/docx-$name"
done
# The DOCX of written files whose contexts, titles, keywords and maps make
# its headings, links and index, with page breaks: the index readers' seeds
# without their two control bytes (the link records after the help file
# are bytes the run never reads).
for name in full31 three-levels file30; do
    { tail -c +3 "$corpus/help_index/$name"; printf '\005'; } >"$corpus/help_run/docx-index-$name"
done

# Texts: the option byte (0: options 2 to 8 as they are asked, see
# fuzz/textfuzz.h) and the text; the first pass takes the text alone.
rm -rf "$corpus/text_run" "$corpus/text_firstpass"
mkdir -p "$corpus/text_run" "$corpus/text_firstpass"
text() {  # name option-byte printf-format
    printf "$3" >"$corpus/text_firstpass/$1"
    { printf "\\$(printf '%03o' "$2")"; printf "$3"; } >"$corpus/text_run/$1"
}
head -c 1500 samples/letter.txt >"$corpus/text_firstpass/letter"
{ printf '\004'; head -c 1500 samples/letter.txt; } >"$corpus/text_run/letter"
text paragraphs 0 'Hello there \r\nworld of well-\r\nknown words.\r\n\r\n   Indented line\r\n\f\r\n'
text boxes 9 '\311\315\315\273\r\n\272 a  b \272\r\n\310\315\315\274\r\n\032'
text marks 2 'end *\r\nnext / \r\n#\r\n\t tab\r\n'
text options 95 '      six spaces\r\n  a   b    c\r\n\f page\r\n'
text mangled 1 'lone\rcr\nlf only\n\r\r\n\200\201\377 high\r\n'
text nul 3 'text \000 after nul\r\n'
line=$(printf '%0260d' 0)
text longline 1 "short\r\n$line\r\nend"
