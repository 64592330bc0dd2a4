#!/usr/bin/env python3
"""Times lexidump on two huge sparse files whose tables send it across the
whole file, side by side with `cat` reading the same file: a damaged or
hostile file must cost no more than about one sequential read of itself.

    bench/huge.py [LEXIDUMP]      default build/release/lexidump

- open.z5, 256 MiB: 96 abbreviation strings with no end mark until the
  file's last word, listed with -d;
- index.zblorb, 1 GiB: a Blorb index that claims 2^32-1 entries, then zeros.

Both are sparse, so they take almost no disk.  Prints the median of RUNS
(default 5) runs of each command and the ratio lexidump / cat; exits 1 when
a ratio is above 3.
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "5"))
LIMIT = 3.0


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


def claiming_index(path):
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", 0xFFFFFFF0) + b"IFRS"
                + b"RIdx" + struct.pack(">II", 0xFFFFFFFF, 0xFFFFFFFF))
        f.truncate(1 << 30)


def median_seconds(argv):
    times = []
    for _ in range(RUNS + 1):
        t0 = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t0)
    return statistics.median(times[1:])  # the first run warms the cache


def main():
    lexidump = sys.argv[1] if len(sys.argv) > 1 else "build/release/lexidump"
    status = 0
    with tempfile.TemporaryDirectory() as work:
        cases = [("open.z5", open_story, ["-d"]), ("index.zblorb", claiming_index, [])]
        print(f"{'file':<14} {'options':<8} {'cat s':>8} {'lexidump s':>11} {'ratio':>7}")
        for name, make, options in cases:
            path = os.path.join(work, name)
            make(path)
            cat = median_seconds(["cat", path])
            ours = median_seconds([lexidump, *options, path])
            ratio = ours / cat
            flag = "  OVER" if ratio > LIMIT else ""
            status |= ratio > LIMIT
            print(f"{name:<14} {' '.join(options) or 'none':<8} {cat:8.3f} {ours:11.3f} {ratio:7.2f}{flag}")
    return status


if __name__ == "__main__":
    sys.exit(main())
