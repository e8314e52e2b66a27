#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from anywhere; the seeds are our own)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def catalogue(texts, count=None, size=None):
    block = b"".join(t + b"\0" for t in texts)
    count = len(texts) if count is None else count
    size = len(block) if size is None else size
    return struct.pack("<HH", count, size) + block


texts = [b"Text %d" % i for i in range(104)]
texts[2] = b'Cannot open "%s".'
texts[10] = b"Saved: 100%%"
texts[50] = b""
texts[95] = b"Page one\nsecond line"
write("fuzz_catalogue", "valid_104", catalogue(texts))
write("fuzz_catalogue", "hostile_formats",
      catalogue([b"%n%n%s%x", b"%s%s%s", b"%", b"%%s"] + texts[4:]))
write("fuzz_catalogue", "too_few_texts", catalogue(texts[:103], count=104))
write("fuzz_catalogue", "short_header", b"\x68\x00\x10")
write("fuzz_catalogue", "size_past_end", catalogue(texts, size=65535))

table = struct.pack("<17h", *[(i * 997 - 15000) for i in range(17)]) + bytes([0xF6])
directory = b"C:\\GAMES\\XENON2"
write("fuzz_configuration", "valid", b"\x01" + table + bytes([len(directory)]) + directory)
write("fuzz_configuration", "no_directory", b"\x00" + table + b"\x00")
write("fuzz_configuration", "cut_directory", b"\x07" + table + b"\xff" + b"abc")
write("fuzz_configuration", "short", b"\x01\x34\x12\x00")
