#!/bin/sh
# Puts the real-world help files the tests convert into DIR:
#   doc.hlp, doc.tex  from Debian's wx3.2-examples package (a compressed
#                     help file with phrases, and the source it came from);
#   NAME.hlp          compiled by halibut from tests/fixtures/NAME.but.
# Skips what is already there (halibut output is redone when its source is
# newer), so the test setup may call it on every run.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
srcdir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Several test processes may start at once; one fetches, the others wait.
exec 9>"$dir/.fetch.lock"
flock 9

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ ! -s "$dir/doc.hlp" ] || [ ! -s "$dir/doc.tex" ]; then
    pkg=wx3.2-examples
    # apt downloads as its own unprivileged user: let it write there.
    mkdir "$tmp/dl"
    chmod 755 "$tmp"
    chmod 777 "$tmp/dl"
    if ! (cd "$tmp/dl" && apt-get download "$pkg" </dev/null); then
        # A machine whose package lists were never fetched knows no such
        # package yet.
        apt-get update -q </dev/null
        (cd "$tmp/dl" && apt-get download "$pkg" </dev/null)
    fi
    dpkg-deb -x "$tmp"/dl/"$pkg"_*.deb "$tmp/root"
    help="$tmp/root/usr/share/doc/$pkg/examples/samples/help"
    for f in doc.hlp doc.tex; do
        if [ -f "$help/$f" ]; then
            cp "$help/$f" "$dir/$f.part"
        elif [ -f "$help/$f.gz" ]; then
            gunzip -c "$help/$f.gz" >"$dir/$f.part"
        else
            echo "$0: $pkg has no samples/help/$f" >&2
            exit 1
        fi
        mv "$dir/$f.part" "$dir/$f"
    done
fi

for but in "$srcdir"/tests/fixtures/*.but; do
    name=$(basename "$but" .but)
    hlp="$dir/$name.hlp"
    if [ -s "$hlp" ] && [ ! "$but" -nt "$hlp" ]; then
        continue
    fi
    # halibut leaves a contents file beside its output: keep that out of DIR.
    halibut --winhelp="$tmp/$name.hlp" "$but"
    mv "$tmp/$name.hlp" "$hlp"
done

echo "fixtures ready in $dir"
