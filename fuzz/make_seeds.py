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


# The reader targets' inputs start with a selector (fuzz/read_faults.h): the read mode, then a
# 24-bit fault position, little-endian; the rest is the file's content.
PLAIN, FAILING, INTERRUPTED, SHORT, GROWING, SHRINKING, NOT_REGULAR = range(7)


def selector(mode=PLAIN, position=0):
    return bytes([mode]) + position.to_bytes(3, "little")


def write_file(target, name, content):
    """A seed that reads the content plainly."""
    write(target, name, selector() + content)


def write_faults(target, name, content, position):
    """One seed per read fault on the same content, the fault at `position` where it has one."""
    for mode, label in ((FAILING, "read_fails"), (INTERRUPTED, "read_interrupted"),
                        (SHORT, "short_reads"), (GROWING, "growing"), (SHRINKING, "cut_while_read")):
        write(target, "%s_%s" % (label, name), selector(mode, position) + content)
    # An even position puts a FIFO in the file's place, an odd one a folder.
    write(target, "fifo_" + name, selector(NOT_REGULAR, position & ~1) + content)
    write(target, "folder_" + name, selector(NOT_REGULAR, position | 1) + content)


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
write_file("fuzz_catalogue", "valid_104", catalogue(texts))
write_file("fuzz_catalogue", "hostile_formats",
           catalogue([b"%n%n%s%x", b"%s%s%s", b"%", b"%%s"] + texts[4:]))
write_file("fuzz_catalogue", "too_few_texts", catalogue(texts[:103], count=104))
write_file("fuzz_catalogue", "short_header", b"\x68\x00\x10")
write_file("fuzz_catalogue", "size_past_end", catalogue(texts, size=65535))
# In the middle of the text block.
write_faults("fuzz_catalogue", "valid_104", catalogue(texts), 400)

table = struct.pack("<17h", *[(i * 997 - 15000) for i in range(17)]) + bytes([0xF6])
directory = b"C:\\GAMES\\XENON2"
configuration = b"\x01" + table + bytes([len(directory)]) + directory
write_file("fuzz_configuration", "valid", configuration)
write_file("fuzz_configuration", "no_directory", b"\x00" + table + b"\x00")
write_file("fuzz_configuration", "cut_directory", b"\x07" + table + b"\xff" + b"abc")
write_file("fuzz_configuration", "short", b"\x01\x34\x12\x00")
# Inside the game directory.
write_faults("fuzz_configuration", "valid", configuration, 42)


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
write_file("fuzz_data_file", "valid", font + buttons + values + flags + picture)
write_file("fuzz_data_file", "second_record_empty",
           font + image_set(2, 2, 0) + values + flags + picture)
# 65535^3 bytes: more than the machine has, so the out-of-memory boxes show.
write_file("fuzz_data_file", "record_too_large", struct.pack("<HHH", 65535, 65535, 65535) + b"\x01")
# 65535 x 65535 x 32768 is 32768 when counted in 32 bits.
write_file("fuzz_data_file", "size_wraps_32_bits",
           font + struct.pack("<HHH", 65535, 65535, 32768) + bytes(64))
write_file("fuzz_data_file", "cut_in_the_font", font[:20])
write_file("fuzz_data_file", "picture_code_size_12", font + buttons + values + flags + b"\x0c\x01\x00\x00")
# Code size 2: codes that name no table entry yet, and no end code.
write_file("fuzz_data_file", "picture_bad_codes",
           font + buttons + values + flags + b"\x02\x04\xff\xff\xff\xff\x00")
# In the picture data, where the bytes before the fault would load; and inside the third record.
valid = font + buttons + values + flags + picture
write_faults("fuzz_data_file", "valid", valid, 800)
write("fuzz_data_file", "read_fails_in_record_valid", selector(FAILING, 600) + valid)


def map_literal(values):
    return bytes([len(values)]) + b"".join(struct.pack("<H", v) for v in values)


def map_escapes(count):
    out = b""
    while count > 255:
        out += b"\x00\xff"
        count -= 255
    return out + bytes([0, count])


write_file("fuzz_map_file", "all_empty", map_escapes(6000))
full = b""
for first in range(0, 6000, 255):
    full += map_literal([(0x0101 + i * 0x40) & 0xFFFF for i in range(first, min(first + 255, 6000))])
    if first + 255 < 6000:
        full += b"\x00\x00"
write_file("fuzz_map_file", "none_empty", full)
write_file("fuzz_map_file", "mixed",
           b"\x00\x05" + map_literal([0x1234, 0x0001]) + b"\xff" + map_literal([0x5678])
           + b"\x00\xff\x00\x01" + map_literal([0x0040] * 3))
write_file("fuzz_map_file", "past_the_end", map_escapes(5998) + map_literal([1, 2, 3, 4]) + b"\x07")
write_file("fuzz_map_file", "cut_literal", b"\x03\x34\x12\x78")
# In the second literal run, and at the end of the first 4096 bytes.
write_faults("fuzz_map_file", "none_empty", full, 600)
write("fuzz_map_file", "read_fails_at_4096_none_empty",
      selector(FAILING, 4096) + full)

tile = bytearray(128)
tile[0] = 0x80   # row 0: plane 0 = 0x8000
tile[15] = 0x01  # row 1: plane 3 = 0x0001
write_file("fuzz_tile_set", "seven_and_a_bit", bytes(tile) + bytes([0xFF] * 128) + bytes(128 * 5 + 104))
write_file("fuzz_tile_set", "one_record", bytes(range(128)))
write_file("fuzz_tile_set", "short", bytes(127))
# In the third record.
write_faults("fuzz_tile_set", "seven_and_a_bit",
             bytes(tile) + bytes([0xFF] * 128) + bytes(128 * 5 + 104), 300)


def words(*values):
    return struct.pack("<%dh" % len(values), *values)


# Event seeds: the seven modifications, then EVENTS.PC.
modifications = words(50, 50, 100, 5, -5, 10, -10)
mixed_events = (words(100, 7, 10, 9, 50, 60, 5) + words(240, 0, 3, 3, 3, 3, 3)
                + words(150, 11, 20, 13, 0, 0, 1) + words(-1, -1) + words(500, 1, 1, 1, 1, 1, 1))
write_file("fuzz_event_file", "empty_events", modifications)
write_file("fuzz_event_file", "marker_only", modifications + words(-1, -1))
write_file("fuzz_event_file", "cut_record",
           modifications + words(100, 2, 50, 0, -3, 250, 40) + b"\x10\x20\x30")
write_file("fuzz_event_file", "mixed", modifications + mixed_events)
write_file("fuzz_event_file", "small_span",
           words(100, 100, 100, 0, 0, 0, 0) + words(100, 1, 1, 0, 1, 1, 1) + words(110, 2, 1, 1, 1, 1, 1))
write_file("fuzz_event_file", "extreme_values",
           words(-32768, 32767, 32767, 32767, -32768, 32767, -32768)
           + words(-32768, -32768, 32767, -1, -32768, 32767, -32768)
           + words(32767, 1, -32768, 32767, 32767, -32768, 32767))
# In the third record of the first pass; and in the second pass (the rewrite reads the 60 bytes
# twice), before the copy reaches the end marker.
write_faults("fuzz_event_file", "mixed", modifications + mixed_events, 30)
write("fuzz_event_file", "read_fails_second_pass_mixed",
      selector(FAILING, 60 + 20) + modifications + mixed_events)

# Event table seeds: the tables rovan-tool export-events writes, as CSV and JSON, a table as a
# spreadsheet saves it, and tables each refused for one reason.
TABLE_HEADER = b"position,activity,word2,word3,word4,word5,word6\n"
write("fuzz_event_table", "csv",
      TABLE_HEADER + b"100,7,10,9,50,60,5\n240,0,3,3,3,3,3\n-32768,32767,0,-1,1,2,3\n#end\n"
      b"#tail:f401010001000100010001000100\n#tail:1020\n")
write("fuzz_event_table", "csv_cut_record", TABLE_HEADER + b"100,7,10,9,50,60,5\n#tail:102030\n")
write("fuzz_event_table", "spreadsheet",
      b"\xef\xbb\xbf\"position\";\"activity\";\"word2\";\"word3\";\"word4\";\"word5\";\"word6\"\r\n"
      b"100;\"7\";10;9;50;60;5\r\n;;;;;;\r\n#end;;;;;;\r\n\"#tail:0102\";;;;;;\r\n")
write("fuzz_event_table", "json",
      b'[\n{"position": 100, "activity": 7, "word2": 10, "word3": 9, "word4": 50, "word5": 60, '
      b'"word6": 5},\n{"end": true},\n{"tail": "0102"}\n]\n')
write("fuzz_event_table", "out_of_range", TABLE_HEADER + b"1,2,40000,4,5,6,7\n")
write("fuzz_event_table", "early_end_marker", TABLE_HEADER + b"-1,-1,3,4,5,6,7\n#end\n")
write("fuzz_event_table", "unclosed_quote", TABLE_HEADER + b"1,2,\"3,4,5,6,7\n")
write("fuzz_event_table", "json_float", b'[{"position": 1.5}]')
write("fuzz_event_table", "json_escaped_key", b'[{"posi\\"tion": 1, "tail": "zz"}]')

# Game value seeds: the bytes XENON2.EXE holds from offset 116226 on.
GAME_VALUES_OFFSET = 116226
reference = struct.pack("<24H", 200, 400, 400, 400, 600, 1000, 1000, 1000, 1000, 1200, 2000,
                        2000, 3000, 4000, 4000, 4000, 4000, 4000, 4000, 5000, 5000, 6000, 6000,
                        6000)
write_file("fuzz_game_values", "reference", reference)
# Five whole values and the low byte of a sixth.
write_file("fuzz_game_values", "short", reference[:10] + b"\x07")
# Inside the block, and before it.
write_faults("fuzz_game_values", "reference", reference, GAME_VALUES_OFFSET + 21)
write("fuzz_game_values", "read_fails_before_block_reference",
      selector(FAILING, 1000) + reference)
# An executable short of the block under every read fault: the save refuses it unread.
write_faults("fuzz_game_values", "short", reference[:29], 7)


# A PNG whose header claims a picture of a gigabyte, in a few dozen bytes: refused from its
# header, before any row is decoded.
def png_chunk(kind, body):
    import zlib
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def huge_header_png():
    import zlib
    header = struct.pack(">IIBBBBB", 16384, 16384, 8, 6, 0, 0, 0)  # RGBA, 8 bits a channel
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(64))) + png_chunk(b"IEND", b""))


write_file("fuzz_png", "huge_header", huge_header_png())


def message(size, format_text, argument=None):
    """A formatter seed: the buffer size, the format, and after a 0 byte the argument."""
    return bytes([size]) + format_text + (b"" if argument is None else b"\0" + argument)


write("fuzz_message_format", "hostile", message(255, b"%n%n%s%x%s%", b"%s%n"))
write("fuzz_message_format", "cut_in_argument",
      message(20, b"THE FILE\n%s\nIS TOO SHORT", b"/games/xenon2/XENON2.EXE"))
write("fuzz_message_format", "percent_pairs", message(64, b"100%% %%s %s%%", b"%%"))
write("fuzz_message_format", "no_argument", message(64, b'Cannot open "%s".'))
write("fuzz_message_format", "no_buffer", message(0, b"%s", b"x"))
write("fuzz_message_format", "lone_percent_at_end", message(8, b"abc%", b""))
