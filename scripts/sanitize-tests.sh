#!/usr/bin/env bash
# Builds both converters and their whole test suite (not the benchmarks nor
# the fuzz targets) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in $BUILD (default build-sanitize/), and runs the suite on that build: the
# tests and the programs they start are instrumented alike. A sanitizer
# report aborts the process that made it, so it fails the test that ran it;
# a suite that finds no test fails too. Then the tests whose runs compress
# a DOCX document part or decode its pictures on worker threads, with the
# programs they start,
# are built with ThreadSanitizer in $TSAN_BUILD (default build-tsan/) and
# run there: a data race fails them the same way.
#   BUILD=build-sanitize TSAN_BUILD=build-tsan bash scripts/sanitize-tests.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh
BUILD=${BUILD:-build-sanitize}
JOBS=${JOBS:-$(nproc)}
echo "sanitize-tests: building paludra, vostrake and the test suite with clang," \
    "AddressSanitizer and UndefinedBehaviorSanitizer in $BUILD"
# clang: GCC's bounds check misreads calls through arrays of member pointers.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON \
    -DBUILD_TESTING=ON -DBUILD_BENCH=OFF -DFUZZ=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS"
# Abort on the first report, so that a child process ends by a signal and
# never by an exit status the tests could take for the program's own.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1
echo "sanitize-tests: running the test suite of $BUILD"
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j"$JOBS"

TSAN_BUILD=${TSAN_BUILD:-build-tsan}
echo "sanitize-tests: building paludra and the tests of its worker threads with clang and" \
    "ThreadSanitizer in $TSAN_BUILD"
CC=clang CXX=clang++ cmake -S . -B "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE_THREAD=ON \
    -DSANITIZE=OFF -DBUILD_TESTING=ON -DBUILD_BENCH=OFF -DFUZZ=OFF >/dev/null
cmake --build "$TSAN_BUILD" -j"$JOBS" --target paludra helpconv_deflate_test helpconv_docx_words_test \
    helpconv_docx_pictures_test helpconv_safety_test helpconv_picture_files_test helpconv_html_pages_test \
    helpconv_html_search_test helpconv_html_site_test
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1
echo "sanitize-tests: running the tests of the worker threads in $TSAN_BUILD"
ctest --test-dir "$TSAN_BUILD" --output-on-failure --no-tests=error -j"$JOBS" \
    -R '^(ParallelDeflate\.|LargeDocument\.|Faults\.ALargeDocx|DocxPictures\.|PicturePipeline\.|HtmlPages\.|HtmlSearch\.TheIndexBuiltBeside|HtmlSitePictures\.TheSameSite)'
