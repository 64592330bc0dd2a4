#!/usr/bin/env python3
"""Writes story files of a realistic shape for the benchmark.

    gen.py DIR COUNT [ENTRIES [SIZE]]

Each file is a version-5 header, a table of 96 abbreviations with their
strings, and a dictionary of ENTRIES (default 700) entries of 7 bytes, padded
with filler to SIZE bytes (default 100 KB).  The words differ from file to
file, so no two listings are alike, but every run makes the same files.
"""
import os
import random
import struct
import sys

LETTERS = "abcdefghijklmnopqrstuvwxyz"


def zwords(zchars):
    out = bytearray()
    for i in range(0, len(zchars), 3):
        a, b, c = zchars[i:i + 3]
        w = (a << 10) | (b << 5) | c
        if i + 3 >= len(zchars):
            w |= 0x8000
        out += struct.pack(">H", w)
    return out


def word_zchars(text, n):
    z = [6 + LETTERS.index(ch) for ch in text][:n]
    return z + [5] * (n - len(z))


def story(rng, entries, size):
    abbrev_table = 0x40
    strings = abbrev_table + 2 * 96
    image = bytearray(64)
    table = bytearray()
    body = bytearray()
    for _ in range(96):
        addr = strings + len(body)
        table += struct.pack(">H", addr // 2)
        text = [0]
        for _ in range(rng.randint(1, 3)):
            text += [6 + rng.randrange(26) for _ in range(rng.randint(1, 6))] + [0]
        text += [5] * (-len(text) % 3)
        body += zwords(text)
        if len(body) % 2:
            body += b"\0"
    image += table + body
    vocab = (len(image) + 0xFF) & ~0xFF
    image += bytes(vocab - len(image))
    separators = b".,\""
    image += bytes([len(separators)]) + separators + bytes([7]) + struct.pack(">H", entries)
    words = set()
    while len(words) < entries:
        words.add("".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 9))))
    for w in sorted(words):
        image += zwords(word_zchars(w, 6)) + rng.randbytes(3)
    if len(image) < size:
        image += rng.randbytes(size - len(image))
    header = bytearray(64)
    header[0] = 5
    struct.pack_into(">H", header, 2, rng.randint(1, 99))
    struct.pack_into(">H", header, 8, vocab)
    header[18:24] = b"250101"
    struct.pack_into(">H", header, 24, abbrev_table)
    image[0:64] = header
    return image


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    entries = int(sys.argv[3]) if len(sys.argv) > 3 else 700
    size = int(sys.argv[4]) if len(sys.argv) > 4 else 100 * 1024
    os.makedirs(out, exist_ok=True)
    for i in range(count):
        rng = random.Random(i)
        with open(os.path.join(out, "story%04d.z5" % i), "wb") as f:
            f.write(story(rng, entries, size))


if __name__ == "__main__":
    main()
