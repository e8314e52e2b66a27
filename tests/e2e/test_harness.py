"""The harness's own arithmetic, on synthetic data, so that a fault in it cannot make the
scenarios pass or fail for the wrong reason: the VGA default palette, the xwd decoder in
every pixel layout an X server may send, and the mapping of a letterboxed capture back to
frame indices."""

import struct

import harness

# Entries whose colours are known from the hardware, one from each part of the palette.
PALETTE_SAMPLES = [
    (0, (0, 0, 0)), (6, (170, 85, 0)), (7, (170, 170, 170)), (8, (85, 85, 85)),
    (15, (255, 255, 255)), (16, (0, 0, 0)), (17, (20, 20, 20)), (23, (97, 97, 97)),
    (31, (255, 255, 255)), (32, (0, 0, 255)), (36, (255, 0, 255)), (40, (255, 0, 0)),
    (44, (255, 255, 0)), (48, (0, 255, 0)), (52, (0, 255, 255)), (55, (0, 65, 255)),
    (56, (125, 125, 255)), (104, (0, 0, 113)), (176, (0, 0, 65)), (247, (45, 49, 65)),
    (248, (0, 0, 0)), (255, (0, 0, 0)),
]

# A 5 x 3 picture with distinct channel values, so that a swapped channel or byte shows.
PICTURE = [[(16 * x + y, 100 + 10 * x + y, 250 - 20 * x - y) for x in range(5)]
           for y in range(3)]


def xwd_bytes(picture, bits_per_pixel, msb_first, masks, line_pad_bytes):
    """An xwd dump of picture: big-endian header, an empty colour table, then the pixels in
    the given layout."""
    height, width = len(picture), len(picture[0])
    bytes_per_pixel = bits_per_pixel // 8
    bytes_per_line = width * bytes_per_pixel + line_pad_bytes
    name = b"test\0"
    header_size = 100 + len(name)
    header = struct.pack(">25I", header_size, 7, 2, 24, width, height, 0, int(msb_first), 32,
                         int(msb_first), 32, bits_per_pixel, bytes_per_line, 4, *masks, 8, 256,
                         0, width, height, 0, 0, 0)
    pixels = b""
    for row in picture:
        for rgb in row:
            value = 0
            for level, mask in zip(rgb, masks):
                shift = (mask & -mask).bit_length() - 1
                bits = (mask >> shift).bit_length()
                value |= (level >> (8 - bits)) << shift
            pixels += value.to_bytes(bytes_per_pixel, "big" if msb_first else "little")
        pixels += b"\xee" * line_pad_bytes
    return header + name + pixels


XWD_LAYOUTS = [
    # (what, bits per pixel, MSB first, red/green/blue masks, padding bytes per line)
    ("32 bpp, LSB first", 32, False, (0xFF0000, 0xFF00, 0xFF), 0),
    ("32 bpp, MSB first", 32, True, (0xFF0000, 0xFF00, 0xFF), 0),
    ("32 bpp, BGR masks, padded lines", 32, False, (0xFF, 0xFF00, 0xFF0000), 8),
    ("24 bpp, LSB first, padded lines", 24, False, (0xFF0000, 0xFF00, 0xFF), 1),
    ("24 bpp, MSB first", 24, True, (0xFF0000, 0xFF00, 0xFF), 0),
]


def check_palette(session):
    palette = harness.VGA_PALETTE
    session.check_equal(len(palette), 256, "the palette has 256 entries")
    for index, rgb in PALETTE_SAMPLES:
        session.check_equal(palette[index], rgb, "palette entry %d" % index)
    session.check_equal(harness.INDEX_OF_RGB[(0, 0, 0)], 0, "black maps to index 0")
    session.check_equal(harness.INDEX_OF_RGB[(255, 255, 255)], 15,
                        "white maps to index 15, not 31")


def check_xwd(session):
    expected = bytes(c for row in PICTURE for rgb in row for c in rgb)
    for what, bits, msb_first, masks, pad in XWD_LAYOUTS:
        capture = harness.parse_xwd(xwd_bytes(PICTURE, bits, msb_first, masks, pad))
        session.check_equal((capture.width, capture.height, capture.rgb), (5, 3, expected),
                            "xwd %s decodes" % what)
    # Channels of 5 and 6 bits widen to the full 0..255 range.
    capture = harness.parse_xwd(xwd_bytes([[(255, 255, 255), (0, 0, 0)]], 32, False,
                                          (0xF800, 0x7E0, 0x1F), 0))
    session.check_equal(capture.rgb, bytes([255, 255, 255, 0, 0, 0]),
                        "xwd with 5-6-5 masks widens its channels")
    short = xwd_bytes(PICTURE, 32, False, (0xFF0000, 0xFF00, 0xFF), 0)[:-1]
    session.check(raises(lambda: harness.parse_xwd(short)), "a cut-short xwd is refused")


def raises(action):
    try:
        action()
    except harness.HarnessError:
        return True
    return False


def letterboxed_capture(indices, scale, border_x, border_y, units_high):
    """A window capture holding a frame of indices drawn at a whole scale, with black
    borders; rows are stretched to units_high / 200 with nearest-neighbour sampling at
    pixel centres, as a renderer samples a texture."""
    frame_w = harness.FRAME_WIDTH_PX * scale
    frame_h = units_high * scale
    width, height = frame_w + 2 * border_x, frame_h + 2 * border_y
    rgb = bytearray(width * height * 3)
    for py in range(frame_h):
        fy = (2 * py + 1) * harness.FRAME_HEIGHT_PX // (2 * frame_h)
        for px in range(frame_w):
            colour = harness.VGA_PALETTE[indices[fy * harness.FRAME_WIDTH_PX + px // scale]]
            offset = ((border_y + py) * width + border_x + px) * 3
            rgb[offset:offset + 3] = bytes(colour)
    return harness.Capture(width, height, bytes(rgb))


def check_frames(session):
    # Every index that is the lowest of its colour, spread so that neighbours differ.
    lowest = sorted(set(harness.INDEX_OF_RGB.values()))
    indices = bytes(lowest[(x * 7 + y * 13) % len(lowest)]
                    for y in range(harness.FRAME_HEIGHT_PX) for x in range(harness.FRAME_WIDTH_PX))
    cases = [
        # (what, scale, left/right border, top/bottom border, 4:3)
        ("scale 1, no border", 1, 0, 0, False),
        ("scale 2, borders left and right", 2, 25, 0, False),
        ("scale 3, borders on all sides", 3, 7, 11, False),
        ("4:3 at scale 1", 1, 0, 0, True),
        ("4:3 at scale 2, borders", 2, 4, 9, True),
    ]
    for what, scale, border_x, border_y, aspect in cases:
        units = harness.FRAME_HEIGHT_4TO3_UNITS if aspect else harness.FRAME_HEIGHT_PX
        capture = letterboxed_capture(indices, scale, border_x, border_y, units)
        frame = harness.frame_from_capture(capture, aspect_4to3=aspect)
        wrong = frame.differences(harness.Frame(indices, None, None))
        session.check(not wrong, "frame read back from a capture at %s" % what,
                      "%d pixels differ, first at %r" % (len(wrong), wrong[:1]))

    capture = letterboxed_capture(bytes(64000), 2, 0, 0, harness.FRAME_HEIGHT_PX)
    rgb = bytearray(capture.rgb)
    offset = ((2 * 7 + 1) * capture.width + 2 * 5 + 1) * 3  # centre of frame pixel (5, 7)
    rgb[offset:offset + 3] = bytes((1, 2, 3))
    try:
        harness.frame_from_capture(harness.Capture(capture.width, capture.height, bytes(rgb)))
        message = ""
    except harness.HarnessError as e:
        message = str(e)
    session.check("frame (5, 7)" in message and "(1, 2, 3)" in message,
                  "a colour outside the palette is refused with its position",
                  "got %r" % message)


def scenario(session):
    check_palette(session)
    check_xwd(session)
    check_frames(session)


harness.run(scenario)
