#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from anywhere; the seeds are our own)."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The end-to-end harness writes the same title picture data for its own rovan.dat.
sys.path.insert(0, os.path.join(HERE, os.pardir, "tests", "e2e"))
from harness import picture_stream  # noqa: E402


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


def image_set(width, height, count, pixels=None):
    """A stored image-set record: u16 LE width, height and count, then the pixels."""
    if pixels is None:
        pixels = bytes((i // max(1, width * height)) % 256 for i in range(width * height * count))
    return struct.pack("<HHH", width, height, count) + pixels


font = image_set(3, 3, 59)
buttons = image_set(2, 2, 10)
values = image_set(2, 2, 24)
flags = image_set(2, 2, 2)
picture = picture_stream([(i * 37) % 256 for i in range(2 * 189 + 10)])
write("fuzz_data_file", "valid", font + buttons + values + flags + picture)
write("fuzz_data_file", "second_record_empty",
      font + image_set(2, 2, 0) + values + flags + picture)
# 65535^3 bytes: more than the machine has, so the out-of-memory boxes show.
write("fuzz_data_file", "record_too_large", struct.pack("<HHH", 65535, 65535, 65535) + b"\x01")
# 65535 x 65535 x 32768 is 32768 when counted in 32 bits.
write("fuzz_data_file", "size_wraps_32_bits",
      font + struct.pack("<HHH", 65535, 65535, 32768) + bytes(64))
write("fuzz_data_file", "cut_in_the_font", font[:20])
write("fuzz_data_file", "picture_code_size_12", font + buttons + values + flags + b"\x0c\x01\x00\x00")
# Code size 2: codes that name no table entry yet, and no end code.
write("fuzz_data_file", "picture_bad_codes",
      font + buttons + values + flags + b"\x02\x04\xff\xff\xff\xff\x00")


def map_literal(values):
    return bytes([len(values)]) + b"".join(struct.pack("<H", v) for v in values)


def map_escapes(count):
    out = b""
    while count > 255:
        out += b"\x00\xff"
        count -= 255
    return out + bytes([0, count])


write("fuzz_map_file", "all_empty", map_escapes(6000))
full = b""
for first in range(0, 6000, 255):
    full += map_literal([(0x0101 + i * 0x40) & 0xFFFF for i in range(first, min(first + 255, 6000))])
    if first + 255 < 6000:
        full += b"\x00\x00"
write("fuzz_map_file", "none_empty", full)
write("fuzz_map_file", "mixed",
      b"\x00\x05" + map_literal([0x1234, 0x0001]) + b"\xff" + map_literal([0x5678])
      + b"\x00\xff\x00\x01" + map_literal([0x0040] * 3))
write("fuzz_map_file", "past_the_end", map_escapes(5998) + map_literal([1, 2, 3, 4]) + b"\x07")
write("fuzz_map_file", "cut_literal", b"\x03\x34\x12\x78")

tile = bytearray(128)
tile[0] = 0x80   # row 0: plane 0 = 0x8000
tile[15] = 0x01  # row 1: plane 3 = 0x0001
write("fuzz_tile_set", "seven_and_a_bit", bytes(tile) + bytes([0xFF] * 128) + bytes(128 * 5 + 104))
write("fuzz_tile_set", "one_record", bytes(range(128)))
write("fuzz_tile_set", "short", bytes(127))
