#!/usr/bin/env python3
"""Runs two vostrake builds over the same generated texts and keys and
compares everything a run leaves: console text, exit status and every file
in its folder, byte for byte.

    abcompare.py [--full-disk | --full-ext4] [--plain] BASELINE CANDIDATE [RUNS] [SEED]

The texts: the benchmark's odd shapes at small sizes and at the edges of
the reader's and writer's buffers, random mixes of every kind of byte, a
few texts past a megabyte. The keys: every one of the 96 option settings,
quitting at the confirmation, console input ending early. Some runs find a
larger document of the same name, which the run must replace. The only
console difference allowed: the candidate prints one line feed fewer after
"Option settings follow:".

With --plain the texts hold no byte 0x80 to 0xAF or 0xE0 to 0xFF (each
becomes 0x7F, which every build skips), and a run with options 1 and 8
both set gets its text without form feeds: builds that write those
characters, or keep those page breaks, compare with builds that do not.

With --full-disk (as root) each run has a small tmpfs of its own that holds
the text and room for only part of what the run writes, so that it ends on
a full disk in the document or the temporary file of the first pass, at
every point of them; the texts are larger and the keys always convert.
With --full-ext4 the full disk is a fresh ext4 file system in an image of
its own, loop-mounted, filled up to the same room: ext4 sets room aside for
whole pieces of a file's cache, so where a full disk cuts the document
there depends on how the writes were cut up, which tmpfs does not show.
It also depends on the system's timing: a case that differs is run again,
and counts only when it differs again. Both full-disk modes compare builds
that write their files in pieces of one size; where a build with other
pieces stops on a full disk, and how many progress steps it prints by
then, differs by design.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

SHAPES = [
    b"\n", b"\r", b"\r\n", b"a\r\n", b" " * 40 + b"\r\n", b"word" + b" " * 60 + b"\r\n",
    b"a    b     c      d       \r\n", (b"flow of water " * 18)[:250] + b"\r\n",
    b"\xBA \xB3 \xC4\xC4\xC4\xC5\xCD\xCD \xBA\r\n", b"\t\tx\t\r\n", b"\f\r\n",
    b"end -\r\nnext *\r\n#\r\n", b"\x80\x81\x82\xE0\xFF\x01\x1B", b"\x1A",
]

# Pieces of text a random mix is made of.
PIECES = [
    b"the", b"flow", b"water", b"a", b"I", b"1992", b" ", b"  ", b"     ", b"\r\n", b"\r\n\r\n", b"\r", b"\n",
    b"\t", b"\f", b"\x1A", b"-", b"/", b"\\", b"|", b"#", b"*", b"_", b"=", b"+", b"inter-", b"\xC4\xC4",
    b"\xB3", b"\xBA", b"\xC9\xCD\xBB", b"\x80", b"\xE0", b"\xFF", b"\x01", b"\x1B", b"\x7F", b".",
    b",",
]

# The eight option letters for a setting number 0 to 95, option 1 first.
def flags(pick):
    f = ["N"] * 8
    if pick & 1:
        f[0] = "Y"
    pick >>= 1
    if pick & 1:
        f[6] = "Y"
    pick >>= 1
    if pick & 1:
        f[7] = "Y"
    pick >>= 1
    if pick % 4:
        f[pick % 4] = "Y"
    if pick // 4:
        f[3 + pick // 4] = "Y"
    return f


# Keys that set the options to f and confirm them.
def keys_for(f):
    keys = "N"
    for i in range(8):
        skipped = (i == 2 and f[1] == "Y") or (i == 3 and "Y" in (f[1], f[2])) or (i == 5 and f[4] == "Y")
        if not skipped:
            keys += f[i]
    return keys + "Y"


def keys(rng):
    r = rng.random()
    if r < 0.04:
        return "Q"  # quit at the confirmation: the prefix-only document stays
    if r < 0.06:
        return "N" + "YN"[rng.randrange(2)] * rng.randrange(4)  # the console ends during the dialogue
    if r < 0.10:
        return "Y"
    return keys_for(flags(rng.randrange(96)))


def text(rng):
    r = rng.random()
    if r < 0.35:
        unit = rng.choice(SHAPES)
        edge = [65536, 131072, 262144, 512 * 1024][rng.randrange(4)]
        size = rng.choice([rng.randrange(1, 400), rng.randrange(1, 5000), edge + rng.randrange(-40, 40)])
        return (unit * (size // len(unit) + 1))[:size]
    if r < 0.995:
        out = []
        size = rng.choice([rng.randrange(1, 200), rng.randrange(1, 3000), rng.randrange(60000, 140000)])
        n = 0
        # A few pieces dominate each text, so that its shape is clear; most
        # have line ends often enough for the first pass. A few texts have a
        # line too long for it, or a 0, which ends any run.
        favourites = rng.sample(PIECES, 4) + [b"\r\n"] * rng.randrange(3)
        odd = rng.choice([b"x" * 300, b"\x00"]) if rng.random() < 0.05 else None
        while n < size:
            piece = rng.choice(favourites) if rng.random() < 0.6 else rng.choice(PIECES)
            if odd and rng.random() < 0.01:
                piece = odd
            out.append(piece)
            n += len(piece)
        return b"".join(out)
    unit = rng.choice(SHAPES + [b"some words of text, wrapped\r\n", b"  \xBA x \xB3\t\r\n"])
    return (unit * (1_500_000 // len(unit) + 1))[: 1_500_000 + rng.randrange(100)]


def full_disk_text(rng):
    r = rng.random()
    if r < 0.4:
        unit = rng.choice(SHAPES + [b"some words of text, wrapped\r\n", b"  \xBA x \xB3\t\r\n"])
        size = rng.randrange(20000, 400000)
        return (unit * (size // len(unit) + 1))[:size]
    out = []
    size = rng.randrange(20000, 400000)
    n = 0
    favourites = rng.sample(PIECES, 4) + [b"\r\n"] * rng.randrange(3)
    while n < size:
        piece = rng.choice(favourites) if rng.random() < 0.6 else rng.choice(PIECES)
        out.append(piece)
        n += len(piece)
    return b"".join(out)


def run_full(exe, data, keys, existing, size):
    folder = tempfile.mkdtemp(prefix="vostrake-ab-full-")
    try:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", folder], check=True)
        try:
            return run(exe, folder, data, keys, existing)
        finally:
            subprocess.run(["umount", folder], check=True)
    finally:
        os.rmdir(folder)


def run_ext4(exe, data, keys, existing, room):
    work = tempfile.mkdtemp(prefix="vostrake-ab-ext4-")
    image, mnt = os.path.join(work, "disk.img"), os.path.join(work, "mnt")
    os.mkdir(mnt)
    try:
        with open(image, "wb") as f:
            f.truncate(24 << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True)
        subprocess.run(["mount", "-o", "loop", image, mnt], check=True)
        try:
            # The run's own folder, apart from lost+found; the text is on
            # the disk before the rest of it is filled up to the room.
            folder = os.path.join(mnt, "run")
            os.mkdir(folder)
            place(folder, data, existing)
            os.sync()
            st = os.statvfs(mnt)
            fill = max(0, st.f_bfree * st.f_frsize - room - 65536)
            try:
                with open(os.path.join(mnt, "fill"), "wb") as f:
                    f.write(b"\1" * fill)
            except OSError:
                pass
            os.sync()
            return convert(exe, folder, keys)
        finally:
            subprocess.run(["umount", mnt], check=True)
    finally:
        shutil.rmtree(work)


def place(folder, data, existing):
    with open(os.path.join(folder, "in.txt"), "wb") as f:
        f.write(data)
    if existing is not None:
        with open(os.path.join(folder, "out.wp"), "wb") as f:
            f.write(existing)


def run(exe, folder, data, keys, existing):
    place(folder, data, existing)
    return convert(exe, folder, keys)


def convert(exe, folder, keys):
    p = subprocess.run([exe, "in.txt", "out.wp"], cwd=folder, input=keys.encode(), capture_output=True,
                       timeout=120)
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return p.returncode, p.stdout, p.stderr, files


# Letters and symbols of code page 437, each made the skipped byte 0x7F.
PLAIN = bytes(0x7F if 0x80 <= b <= 0xAF or b >= 0xE0 else b for b in range(256))


def one(args):
    base, cand, seed, full, plain = args
    rng = random.Random(seed)
    data = full_disk_text(rng) if full else text(rng)
    k = keys_for(flags(rng.randrange(96))) if full else keys(rng)
    if plain:
        data = data.translate(PLAIN)
        # Keys that set options: N, the answers with option 1 first, Y.
        if len(k) > 3 and k[0] == "N" and k[1] == "Y" and k[-2] == "Y":
            data = data.replace(b"\f", b"")
    existing = None
    if rng.random() < 0.1:
        existing = bytes(rng.randrange(256) for _ in range(64)) * rng.choice([1, 100, 4000 if full else 40000])
    if full:
        # Room for the text and a part of what the run writes, in pages:
        # the first pass writes about the text again, the document up to
        # several bytes for each of the text's.
        pages = lambda n: (n + 4095) // 4096
        room = rng.randrange(0, pages(len(data) * rng.choice([1, 2, 4])) + 2)
        size = 4096 * (pages(len(data)) + pages(len(existing or b"")) + room)
        if full == "ext4":
            once = lambda exe: run_ext4(exe, data, k, existing, 4096 * room)
        else:
            once = lambda exe: run_full(exe, data, k, existing, size)
    else:
        def once(exe):
            folder = tempfile.mkdtemp(prefix="vostrake-ab-")
            try:
                return run(exe, folder, data, k, existing)
            finally:
                shutil.rmtree(folder)
    what = differences(once(base), once(cand))
    # On ext4 where a full disk cuts a file also depends on the system's
    # timing: a case counts only when it differs a second time as well.
    if what and full == "ext4" and not differences(once(base), once(cand)):
        print("differed once, not again: seed %d" % seed, flush=True)
        return None
    return (seed, what, k) if what else None


def differences(a, b):
    """What differs between two runs' (status, stdout, stderr, files)."""
    # The console is written to standard error.
    a_err = a[2].replace(b"Option settings follow:\n\n\n", b"Option settings follow:\n\n")
    return [n for n, x, y in (("status", a[0], b[0]), ("stdout", a[1], b[1]), ("stderr", a_err, b[2]),
                              ("files", a[3], b[3])) if x != y]


def main():
    args = sys.argv[1:]
    full = "ext4" if "--full-ext4" in args else "--full-disk" in args
    plain = "--plain" in args
    args = [a for a in args if a not in ("--full-disk", "--full-ext4", "--plain")]
    base, cand = args[0], args[1]
    runs = int(args[2]) if len(args) > 2 else 1000
    seed = int(args[3]) if len(args) > 3 else 1
    jobs = int(os.environ.get("JOBS", "6"))
    bad = 0
    with ProcessPoolExecutor(jobs) as pool:
        work = [(base, cand, seed * 1_000_000 + i, full, plain) for i in range(runs)]
        for r in pool.map(one, work, chunksize=20):
            if r:
                bad += 1
                print("differs: seed %d (%s), keys %s" % r, flush=True)
    print("%d runs, %d differ" % (runs, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
