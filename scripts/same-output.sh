#!/usr/bin/env bash
# Converts every help file of the repository (the samples, the fuzz seeds of
# whole runs, walks, indexes and pictures, and the benchmark's files when a
# folder of them is given) with two builds of paludra, to the .DOC, to the
# .DOCX and to the site, with and without -p, on one picture worker and on
# all of them, and compares console, exit status and every file left byte for
# byte.
#
#   scripts/same-output.sh BASELINE_PALUDRA CANDIDATE_PALUDRA [HELP_FILE_DIR...]
# Prints each difference and the counts; exits 1 when anything differs. With
# DOCX_TRACE_WORDS=1 the baseline's DOCX debug trace is read with the figures
# under the names the DOCX writer gives them now (characters, paragraphs,
# runs), for a baseline from before it named them. With WORD_FONT_TRACE=1 the
# baseline's trace of the .DOC's character format entries (and the blank line
# after it) is left out of the --docx -d and --html -d consoles, for a
# baseline from before only the .DOC printed it.
set -u
base=$(realpath "$1") cand=$(realpath "$2")
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=("$root"/samples/*.hlp)
for d in help_run help_walk help_index help_picture help_fonts help_table; do
    for f in "$root"/fuzz/corpus/$d/*; do [ -f "$f" ] && inputs+=("$f"); done
done
for d in "$@"; do
    while IFS= read -r f; do inputs+=("$f"); done < <(find "$d" -iname '*.hlp' -o -iname '*.mvb' | sort)
done

# One conversion in a fresh folder: console, status and the document.
convert() {  # exe input folder cpus args...
    local exe=$1 input=$2 dir=$3 cpus=$4
    shift 4
    rm -rf "$dir" && mkdir -p "$dir"
    local ext=hlp
    case "$input" in *.mvb | *.MVB) ext=mvb ;; esac
    cp "$input" "$dir/in.$ext"
    (cd "$dir" && printf '1\n3\n' | timeout 120 taskset -c "$cpus" "$exe" "$@" "in.$ext" >console 2>&1
     echo "status $?" >>console)
    rm -f "$dir/in.$ext"
}

runs=0 diffs=0
all=0-$(($(nproc) - 1))
for input in "${inputs[@]}"; do
    for args in "" "-p" "-d" "--docx" "--docx -p" "--docx -d" "--html" "--html -d"; do
        for cpus in 0 "$all"; do
            case "$args" in --docx* | --html*) ;; *) [ "$cpus" = 0 ] || continue ;; esac
            # shellcheck disable=SC2086
            convert "$base" "$input" "$work/a" "$cpus" $args
            # shellcheck disable=SC2086
            convert "$cand" "$input" "$work/b" "$cpus" $args
            case "$args" in --docx*-d) [ "${DOCX_TRACE_WORDS:-0}" = 1 ] &&
                sed -i 's/ docptr = x/ characters = x/; s/, parind = x/, paragraphs = x/; s/  cfcind = x/  runs = x/;
                        s/^\(Topic# [0-9]*\)  docptr \([0-9]*\)  parind \([0-9-]*\)  cfcind /\1  characters \2  paragraphs \3  runs /' \
                    "$work/a/console" ;;
            esac
            case "$args" in --docx*-d | --html*-d) [ "${WORD_FONT_TRACE:-0}" = 1 ] &&
                awk '/^[ 0-9][0-9] R[ 0-9][ 0-9][0-9] G[ 0-9][ 0-9][0-9] B[ 0-9][ 0-9][0-9]    0: / || /^                     0: / {
                         dump = 1; next }
                     dump && /^$/ { dump = 0; next }
                     { dump = 0; print }' "$work/a/console" >"$work/console" && mv "$work/console" "$work/a/console" ;;
            esac
            runs=$((runs + 1))
            if ! diff -r "$work/a" "$work/b" >/dev/null; then
                diffs=$((diffs + 1))
                echo "differs: $input [$args] cpus $cpus"
                diff -r "$work/a" "$work/b" | head -5
            fi
        done
    done
done
echo "$runs runs, $diffs differ"
[ "$diffs" = 0 ]
