#!/usr/bin/env bash
# Short fuzz pass of every fuzz target (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang in $BUILD, default
# build-fuzz/): first every input of fuzz/regressions/<target>/ is replayed,
# then each target fuzzes from its seeds in fuzz/corpus/<target>/ for
# FUZZ_SECONDS (default 45) seconds. Every target must have seeds, and a
# target with a regressions folder must have inputs in it; the counts are
# printed. Targets run side by side, half as many at once as there are
# cores (at least one), so the pass takes at most about 10 x FUZZ_SECONDS
# seconds.
# Any crash, sanitizer report, time-out (one input over 10 s; a whole run
# over 5 s), allocation over 64 MiB, process over its memory limit or leak
# fails the script; the findings are kept in
# $BUILD/findings/.
#   BUILD=build-fuzz FUZZ_SECONDS=45 bash scripts/fuzz-short.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-45}
JOBS=${JOBS:-$(nproc)}

command -v clang++ >/dev/null || bash scripts/install-test-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF >/dev/null
echo "fuzz-short: building the fuzz targets in $BUILD"
cmake --build "$BUILD" -j"$JOBS" 2>&1 | grep -E 'error|warning' || true
cmake --build "$BUILD" -j"$JOBS" >/dev/null
# The targets work in folders of their own: every path given them is absolute.
BUILD=$(cd "$BUILD" && pwd)
src=$(pwd)

# Every target, with its seed and regression counts; none may start empty.
targets=()
empty=0
noregressions=()
for file in fuzz/*_fuzz.cpp; do
    name=$(basename "$file" .cpp)
    target=${name%_fuzz}
    targets+=("$name")
    seeds=$(find "fuzz/corpus/$target" -maxdepth 1 -type f 2>/dev/null | wc -l)
    if [ -d "fuzz/regressions/$target" ]; then
        regressions=$(find "fuzz/regressions/$target" -maxdepth 1 -type f | wc -l)
        echo "fuzz-short: $name: $seeds seeds, $regressions regressions"
        [ "$regressions" -gt 0 ] || { echo "fuzz-short: $name: fuzz/regressions/$target/ is empty"; empty=1; }
    else
        echo "fuzz-short: $name: $seeds seeds (no regressions folder)"
        noregressions+=("$name")
    fi
    [ "$seeds" -gt 0 ] || { echo "fuzz-short: $name: no seeds in fuzz/corpus/$target/"; empty=1; }
done
[ "$empty" -eq 0 ] || exit 1
[ "${#noregressions[@]}" -eq 0 ] || echo "fuzz-short: without regressions: ${noregressions[*]}"
findings="$BUILD/findings"
rm -rf "$findings" "$BUILD/fuzzwork"
mkdir -p "$findings"

# Flags every run shares: one input at most 10 s, no allocation above
# 64 MiB, leaks reported, the process below 2 GiB with the sanitizers.
common=(-timeout=10 -malloc_limit_mb=64 -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1)
# Tighter limits for whole runs, which come after the common ones: a help
# file that makes a run take seconds or hold hundreds of MiB (a picture
# decoded again for each of a thousand codes) is a finding. Whole runs of
# the seeds take at most about 0.5 s and 90 MiB with the sanitizers, a
# fuzzing process about 450 MiB.
declare -A limits=([help_run_fuzz]="-timeout=5 -rss_limit_mb=1024")

# One target: replay its regressions, then fuzz. Writes NAME.log.
run_target() {
    local name=$1 bin="$BUILD/fuzz/$1" work="$BUILD/fuzzwork/$1" log="$findings/$1.log"
    local target=${name%_fuzz}
    local flags=("${common[@]}")
    # shellcheck disable=SC2206
    [ -z "${limits[$name]:-}" ] || flags+=(${limits[$name]})
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$src"/fuzz/corpus/"$target"/* "$work/corpus/"
    : >"$log"
    if ls "$src"/fuzz/regressions/"$target"/* >/dev/null 2>&1; then
        if ! "$bin" "${flags[@]}" -artifact_prefix="$work/artifacts/" "$src"/fuzz/regressions/"$target"/* >>"$log" 2>&1; then
            echo "FAILED: $name on a regression input" >>"$log"
            return 1
        fi
    fi
    if ! "$bin" "${flags[@]}" -max_total_time="$SECONDS_PER_TARGET" -artifact_prefix="$work/artifacts/" \
        "$work/corpus" >>"$log" 2>&1; then
        echo "FAILED: $name found something" >>"$log"
        return 1
    fi
    return 0
}

parallel=$(( JOBS / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
echo "fuzz-short: ${#targets[@]} targets, ${SECONDS_PER_TARGET}s each, $parallel at a time"

declare -A name_of
failed=0
passed=0
running=0
# Waits for any one target to end and reports it.
wait_one() {
    local pid status=0 name
    wait -n -p pid || status=$?
    name=${name_of[$pid]}
    unset "name_of[$pid]"
    running=$((running - 1))
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        local log="$findings/$name.log" replayed seeds runs
        replayed=$(grep -c '^Executed ' "$log" || true)
        seeds=$(grep -o 'seed corpus: files: [0-9]*' "$log" | tail -1 | awk '{print $4}')
        runs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}')
        echo "fuzz-short: $name: $replayed regressions replayed, ${seeds:-0} seeds read, $runs runs, no finding"
    else
        failed=$((failed + 1))
        echo "fuzz-short: $name: FINDING"
        grep -E 'ERROR|SUMMARY|runtime error|FAILED|Test unit written' "$findings/$name.log" | head -20
        cp -r "$BUILD/fuzzwork/$name/artifacts" "$findings/$name-artifacts" 2>/dev/null || true
    fi
}
for name in "${targets[@]}"; do
    while [ "$running" -ge "$parallel" ]; do wait_one; done
    run_target "$name" &
    name_of[$!]=$name
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do wait_one; done

echo "fuzz targets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
