#!/usr/bin/env python3
"""Times lexidump on huge files whose tables send it across the whole file,
side by side with `cat` reading the same file: a damaged or hostile file
must cost no more than about one sequential read of itself.

    bench/huge.py [LEXIDUMP]      default build/release/lexidump

Z-code and Blorb:
- open.z5, 256 MiB: 96 abbreviation strings with no end mark until the
  file's last word, listed with -d;
- index.zblorb, 1 GiB: a Blorb index that claims 2^32-1 entries, then zeros.

The IFID and the record (-i, -j):
- marks.z5, 256 MiB: a story whose serial has it searched for a marker,
  then marks that all fail: a third "UUID://" and 56 capitals broken by a
  colon, a third "UUID://" over and over, a third bytes "U";
- chunks.zblorb, 256 MiB: a Blorb of a small story and then empty chunks to
  the end, all walked in the search for the IFmd chunk;
- and three of the Glulx files below with -i or -j, where the dictionary's
  search is the marker search too, so that the story is read once;
- marked.ulx, 256 MiB: packed.ulx with a mark that fails ("UUID://ab")
  near its start, which the marker search must not read the file again
  for.

Glulx, where the dictionary has to be found by its shape:
- zeros.ulx, 256 MiB: a Glulx header, then zeros;
- sixties.ulx, 256 MiB: the magic number, then every byte 0x60;
- packed.ulx, 256 MiB: short valid tables back to back (2 or 3 records of
  one-byte and four-byte characters, of several word sizes);
- chain1000.ulx, 256 MiB: a count of 2^20, then records of 16 bytes to the
  end of the file, each of whose last four bytes read as a count of 2^20,
  so that every record starts a candidate table; the texts fall back at
  every 1000th record, which breaks every table there;
- chain.ulx, 256 MiB: the same, with texts that rise to the end of the
  file, so that every table from the first to the last but 2^20 is whole;
  the first is the dictionary, and its 2^20 entries are listed;
- wide1000.ulx, 256 MiB: chain1000.ulx with records of two four-byte
  characters (20 bytes);
- 4g.ulx, 4 GiB: a Glulx header, then zeros; its peak memory must stay
  under 64 MB;
- real.ulx, several MB: a game compiled from a generated source of 12,000
  words, 6,000 routines with their strings and large arrays (needs inform6;
  left out without it).

The sparse ones take almost no disk; the others are written one at a time
and removed after their run.  Runs cat and lexidump by turns, RUNS (default
5) times each, or about a second's worth for a file read in milliseconds,
and prints each one's median time, the median of the ratios lexidump / cat
of each turn, and lexidump's peak resident memory
(from /usr/bin/time; n/a without it), each beside its limit, and marks
with OVER a row above one; exits 1 when any is.  The limits: a ratio of 3
for open.z5, index.zblorb and the files where the search finds nothing or
only short tables (zeros.ulx, sixties.ulx, packed.ulx, marked.ulx, 4g.ulx); 12 for the
crafted chains (chain1000.ulx, chain.ulx, wide1000.ulx), whose speed the
finder trades for its plainness; 1.3 for real.ulx; 64 MB of memory for
4g.ulx.
"""
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "5"))
MIB = 1 << 20
CLAIM = 1 << 20


def open_story(path):
    size = 256 << 20
    h = bytearray(64)
    h[0] = 5
    h[2:4] = struct.pack(">H", 7)
    h[18:24] = b"261222"
    h[8:10] = struct.pack(">H", 0x100)
    h[24:26] = struct.pack(">H", 0x40)
    with open(path, "wb") as f:
        f.write(h)
        # Strings at 0x200 + 2k, all running on to the one end mark.
        f.write(b"".join(struct.pack(">H", 0x100 + k) for k in range(96)))
        f.seek(0x100)
        f.write(bytes([3]) + b'.,"' + bytes([9]) + struct.pack(">H", 2)
                + bytes.fromhex("1a8be4a5a4a5010203") + bytes.fromhex("2d4cd4a594a5040506"))
        f.seek(size - 2)
        f.write(b"\x80\x00")


def marks(path):
    size = 256 << 20
    h = bytearray(64)
    h[0] = 5
    h[18:24] = b"261222"
    h[8:10] = struct.pack(">H", 0x100)
    with open(path, "wb") as f:
        f.write(h)
        f.seek(0x100)
        f.write(bytes([0, 7]) + struct.pack(">H", 1) + bytes.fromhex("1a8be4a5a4a5010203"))
        f.seek(0x200)
        for third, block in enumerate([(b"UUID://" + b"A" * 56 + b":") * (MIB // 64), b"UUID://" * (MIB // 7), b"U" * MIB]):
            while f.tell() + len(block) <= size * (third + 1) // 3:
                f.write(block)
        f.truncate(size)


def empty_chunks(path):
    size = 256 << 20
    story = bytearray(1024)
    story[0] = 5
    story[8:10] = struct.pack(">H", 0x100)
    story[0x100:0x10D] = bytes([0, 7]) + struct.pack(">H", 1) + bytes.fromhex("1a8be4a5a4a5010203")
    head = (b"FORM" + struct.pack(">I", size - 8) + b"IFRS" + b"RIdx" + struct.pack(">II", 16, 1)
            + b"Exec" + struct.pack(">II", 0, 36) + b"ZCOD" + struct.pack(">I", len(story)) + story)
    block = b"Junk\0\0\0\0" * (MIB // 8)
    with open(path, "wb") as f:
        f.write(head)
        f.write(b"Junk\0\0\0\0" * ((MIB - len(head)) // 8))
        while f.tell() + len(block) <= size:
            f.write(block)
        f.truncate(size)


def claiming_index(path):
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", 0xFFFFFFF0) + b"IFRS"
                + b"RIdx" + struct.pack(">II", 0xFFFFFFFF, 0xFFFFFFFF))
        f.truncate(1 << 30)


def glulx_header(size):
    # Magic, version 3.1.2, then RAMSTART, EXTSTART and ENDMEM; the rest zero.
    end = min(size, 0xFFFFFF00)
    return (b"Glul" + struct.pack(">IIII", 0x00030102, 0x100, end, end)).ljust(0x40, b"\0")


def sparse_glulx(size):
    def make(path):
        with open(path, "wb") as f:
            f.write(glulx_header(size))
            f.truncate(size)
    return make


def sixties(path):
    with open(path, "wb") as f:
        f.write(b"Glul")
        f.write(b"\x60" * (MIB - 4))
        block = b"\x60" * MIB
        for _ in range(255):
            f.write(block)


def record(text, word_size, wide):
    if wide:
        return b"\x60\0\0\0" + b"".join(struct.pack(">I", ord(c)) for c in text.ljust(word_size, "\0")) + bytes(8)
    return b"\x60" + text.encode("latin-1").ljust(word_size, b"\0") + bytes(6)


def packed(path):
    shapes = [(9, False), (6, False), (12, False), (9, True), (3, True)]
    tables = []
    for k, (word_size, wide) in enumerate(shapes * 2):
        count = 2 + k % 2
        tables.append(struct.pack(">I", count)
                      + b"".join(record(t, word_size, wide) for t in ["ab", "ac", "b\xe9"][:count]))
    pattern = b"".join(tables)
    block = pattern * (MIB // len(pattern))
    with open(path, "wb") as f:
        f.write(glulx_header(256 * MIB))
        while f.tell() + len(block) <= 256 * MIB:
            f.write(block)
        f.truncate(256 * MIB)


def marked(path):
    packed(path)
    with open(path, "r+b") as f:
        f.seek(0x40)
        f.write(b"UUID://ab")


def chain(every, wide=False):
    # Records of 16 bytes: 0x60, nine digits, then data bytes ending in a
    # count of 2^20; or of 20 bytes, with two four-byte characters.
    tail = (b"\0" * (4 if wide else 2)) + struct.pack(">I", CLAIM)

    def text(i):
        if wide:
            return b"\x60\0\0\0" + struct.pack(">II", 0x100 + i % every // 256, 0x41 + i % every % 256)
        return b"\x60%09d" % (i % every)

    def make(path):
        size = 256 * MIB
        head = glulx_header(size) + struct.pack(">I", CLAIM)
        records = (size - len(head)) // (20 if wide else 16)
        with open(path, "wb") as f:
            f.write(head)
            for start in range(0, records, 1 << 16):
                f.write(b"".join(text(i) + tail for i in range(start, min(records, start + (1 << 16)))))
            f.truncate(size)
    return make


def real_game(path):
    rng = random.Random(18)
    letters = "etaoinshrdlucmfwypvbgkqjxz"
    words = sorted({"".join(rng.choice(letters) for _ in range(rng.randint(3, 12))) for _ in range(12000)})
    source = ['Serial "240118";', "Global mainwin;"]
    source += ["Dictionary '%s';" % w for w in words]
    for r in range(6000):
        sentence = " ".join(rng.choice(words) for _ in range(rng.randint(8, 20)))
        source.append('[ R%d x; if (x > %d) print "%s.^"; else print "%s!^"; return x + %d; ];'
                      % (r, rng.randint(0, 99), sentence.capitalize(), sentence[::-1], r))
    for t in range(12):
        source.append("Array table%d --> %s;" % (t, " ".join(str(rng.randint(-99999, 999999)) for _ in range(100000))))
    source.append("[ Main; @setiosys 2 0; @push 0; @push 3; @push 0; @push 0; @push 0;"
                  " @glk $0023 5 mainwin; @push mainwin; @glk $002F 1 0;"
                  ' print "Words.^", table0-->0, R0(1); ];')
    inf = path[:-4] + ".inf"
    with open(inf, "w") as f:
        f.write("\n".join(source) + "\n")
    subprocess.run(["inform6", "-G", "-w", inf, path], check=True, stdout=subprocess.DEVNULL)


def seconds(argv):
    t0 = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t0


def paired_seconds(cat, ours):
    """The median times of cat and of lexidump, and the median of their
    ratios, run by turns: on a shared machine the load drifts over seconds,
    and a pair run together meets the same load.  A file that cat reads in
    milliseconds gets as many turns as fill about a second, since a few
    turns of such a run measure the machine's noise more than the runs."""
    seconds(cat), seconds(ours)  # warms the cache
    turns = max(RUNS, min(1000, int(1 / max(seconds(cat), 1e-4))))
    pairs = [(seconds(cat), seconds(ours)) for _ in range(turns)]
    return (statistics.median(c for c, _ in pairs), statistics.median(o for _, o in pairs),
            statistics.median(o / c for c, o in pairs))


def peak_mb(argv, work):
    """Peak resident memory in MB, from time(1): a child's count from this
    process would include the pages it copied from it before exec."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    out = os.path.join(work, "peak")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, *argv],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return int(f.read().split()[-1]) / 1000


def main():
    lexidump = sys.argv[1] if len(sys.argv) > 1 else "build/release/lexidump"
    status = 0
    # (file, how it is made, options, ratio limit, peak memory limit in MB)
    cases = [
        ("open.z5", open_story, ["-d"], 3, None),
        ("index.zblorb", claiming_index, [], 3, None),
        ("marks.z5", marks, ["-i"], 3, None),
        ("marks.z5", marks, ["-j"], 3, None),
        ("chunks.zblorb", empty_chunks, ["-i"], 3, None),
        ("chunks.zblorb", empty_chunks, ["-j"], 3, None),
        ("zeros.ulx", sparse_glulx(256 * MIB), ["-i"], 3, None),
        ("sixties.ulx", sixties, ["-j"], 3, None),
        ("packed.ulx", packed, ["-j"], 3, None),
        ("marked.ulx", marked, ["-j"], 3, None),
        ("marked.ulx", marked, ["-i"], 3, None),
        ("zeros.ulx", sparse_glulx(256 * MIB), [], 3, None),
        ("sixties.ulx", sixties, [], 3, None),
        ("packed.ulx", packed, [], 3, None),
        ("chain1000.ulx", chain(1000), [], 12, None),
        ("chain.ulx", chain(10 ** 9), [], 12, None),
        ("wide1000.ulx", chain(1000, wide=True), [], 12, None),
        ("4g.ulx", sparse_glulx(4 << 30), [], 3, 64),
        ("real.ulx", real_game, [], 1.3, None),
    ]
    with tempfile.TemporaryDirectory() as work:
        print(f"{'file':<14} {'options':<8} {'cat s':>8} {'lexidump s':>11} {'ratio':>7} {'limit':>6}"
              f" {'peak MB':>8} {'limit':>6}")
        for name, make, options, limit, memory in cases:
            if make is real_game and shutil.which("inform6") is None:
                print(f"{name:<14} left out: inform6 is not installed")
                continue
            path = os.path.join(work, name)
            make(path)
            # Written back before the timing, which the write-back would slow.
            os.sync()
            cat, ours, ratio = paired_seconds(["cat", path], [lexidump, *options, path])
            peak = peak_mb([lexidump, *options, path], work)
            os.remove(path)
            over = (limit is not None and ratio > limit) or (memory is not None and peak is not None and peak > memory)
            status |= over
            shown_peak = "n/a" if peak is None else f"{peak:.1f}"
            shown_limit = "-" if limit is None else f"{limit:g}"
            shown_memory = "-" if memory is None else f"{memory:g}"
            print(f"{name:<14} {' '.join(options) or 'none':<8} {cat:8.3f} {ours:11.3f} {ratio:7.2f} {shown_limit:>6}"
                  f" {shown_peak:>8} {shown_memory:>6}" + ("  OVER" if over else ""))
    return status


if __name__ == "__main__":
    sys.exit(main())
