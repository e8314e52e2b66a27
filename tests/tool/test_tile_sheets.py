"""Tile sheets: export-tiles writes mods.vga as an indexed PNG of colour numbers, import-tiles
reads such a sheet back, or an RGBA one as an image editor may save it. A sheet as exported
gives mods.vga back byte for byte; an edited one changes exactly the edited tiles, to the
records computed here from the edited colour numbers; in RGBA a colour that several numbers
share keeps the number the pixel has now, else takes the lowest. An indexed sheet whose
palette a tool rebuilt (ImageMagick's PNG8 among them), and a grey one, are read by colour by
the same rule, the rebuilt palette said in one line on standard error; a refused sheet ends
with status 1, one line naming the sheet (and the pixel), and every file as it was."""

import os
import random

import tool_support
from tool_support import TILE_DISPLAY_COLOURS, TILE_RECORD_BYTES, TILE_SIDE

# Each display colour's colour numbers, lowest first.
NUMBERS_OF_COLOUR = {}
for _number, _colour in enumerate(TILE_DISPLAY_COLOURS):
    NUMBERS_OF_COLOUR.setdefault(_colour, []).append(_number)


def tiles_of(data):
    """The colour numbers of every whole record of a tile file."""
    return [tool_support.decode_tile(data[at:at + TILE_RECORD_BYTES])
            for at in range(0, len(data) - TILE_RECORD_BYTES + 1, TILE_RECORD_BYTES)]


def sheet_pixel(sheet, tile, x, y):
    """The sheet's pixel index of pixel (x, y) of tile `tile`."""
    columns = sheet.width // TILE_SIDE
    return ((tile // columns * TILE_SIDE + y) * sheet.width + tile % columns * TILE_SIDE + x)


def rgba_of(sheet):
    """An indexed sheet as RGBA, each pixel its palette colour, opaque."""
    out = bytearray()
    for index in sheet.pixels:
        out += bytes(sheet.palette[index]) + b"\xff"
    return out


def export_sheet(case, game, sector, name, columns=16):
    """export-tiles into the case's folder; checks the sheet holds the colour numbers of
    mods.vga's tiles, decoded here, at their places and 0 after the last tile."""
    path = case.path(name)
    case.check_status(case.tool("export-tiles", game, sector, path, "--columns", columns), 0,
                      "export-tiles %d --columns %d" % (sector, columns))
    sheet = tool_support.read_png(path)
    case.check(sheet.indexed and sheet.palette == list(TILE_DISPLAY_COLOURS),
               "sector %d: the sheet is indexed, its 16 colours the game's" % sector,
               "indexed %r, palette %r" % (sheet.indexed, sheet.palette))
    tiles = tiles_of(tool_support.read_bytes(mods_path(game, sector)))
    cells = (sheet.width // TILE_SIDE) * (sheet.height // TILE_SIDE)
    wrong = [tile for tile in range(cells)
             if [sheet.pixels[sheet_pixel(sheet, tile, i % TILE_SIDE, i // TILE_SIDE)]
                 for i in range(TILE_SIDE * TILE_SIDE)]
             != (tiles[tile] if tile < len(tiles) else [0] * (TILE_SIDE * TILE_SIDE))]
    case.check(not wrong, "sector %d, %d columns: every tile's colour numbers at its place"
               % (sector, columns), "tiles differing %r" % wrong[:10])
    return path, sheet


def mods_path(game, sector):
    return os.path.join(game, "s%d" % sector, "mods.vga")


def case_round_trips(case):
    """The sheet as exported, repacked at 4 bits an index, or as RGBA, imports as mods.vga byte
    for byte: every sector, other column counts, bytes after the last whole record."""
    rows = [(sector, 16, form, 0) for sector in tool_support.SECTORS
            for form in ("as exported", "RGBA")]
    rows += [(1, 7, "4 bits an index", 5), (2, 1, "RGBA", 100), (5, 100, "as exported", 0)]

    def round_trip(row):
        sector, columns, form, trailing = row
        what = "sector %d, %d columns, %s, %d bytes after the records" % row
        game = case.game_copy("game-%d-%d-%s-%d" % (sector, columns, form[:5], trailing))
        if trailing:
            with open(mods_path(game, sector), "ab") as f:
                f.write(bytes((200 + i) % 256 for i in range(trailing)))
        before = tool_support.snapshot(game)
        path, sheet = export_sheet(case, game, sector, "sheet-%d-%d.png" % (sector, columns),
                                   columns)
        tiles = len(before[os.path.join("s%d" % sector, "mods.vga")]) // TILE_RECORD_BYTES
        case.check_equal((sheet.width, sheet.height),
                         (columns * TILE_SIDE, -(-tiles // columns) * TILE_SIDE),
                         "%s: the sheet's size" % what)
        if form == "RGBA":
            path = path.replace(".png", "-rgba.png")
            tool_support.write_png(path, sheet.width, sheet.height, rgba_of(sheet))
        elif form == "4 bits an index":
            path = path.replace(".png", "-4bit.png")
            tool_support.write_png(path, sheet.width, sheet.height, sheet.pixels, sheet.palette,
                                   depth=4)
        case.check_status(case.tool("import-tiles", game, sector, path), 0,
                          "%s: import-tiles" % what)
        case.check_unchanged(game, before, "%s: every file byte for byte" % what)

    case.each(rows, round_trip)


SECTOR = 3  # 122 tiles
# (tile, x, y, new colour number): the shared numbers 10, 11, 12 and 15, the first and last
# pixel of the first and last tile.
EDITS = [(0, 0, 0, 10), (0, 15, 15, 7), (5, 3, 9, 11), (20, 8, 0, 12), (60, 15, 4, 15),
         (90, 7, 7, 13), (90, 8, 7, 0), (121, 0, 0, 14), (121, 15, 15, 9)]


def edited_sheet(case, game):
    """The exported sheet of SECTOR with EDITS applied, and mods.vga as it was."""
    _path, sheet = export_sheet(case, game, SECTOR, "sheet.png")
    original = tool_support.read_bytes(mods_path(game, SECTOR))
    tiles = tiles_of(original)
    pixels = bytearray(sheet.pixels)
    for tile, x, y, number in EDITS:
        case.check(tiles[tile][y * TILE_SIDE + x] != number,
                   "tile %d pixel (%d, %d) is not %d before the edit" % (tile, x, y, number))
        pixels[sheet_pixel(sheet, tile, x, y)] = number
    sheet.pixels = bytes(pixels)
    return sheet, original


def expected_file(original, numbers_of_edit):
    """mods.vga with each edited tile re-encoded: numbers_of_edit(old number, new number) is
    the number the edited pixel gets."""
    tiles = tiles_of(original)
    edited = set()
    for tile, x, y, number in EDITS:
        at = y * TILE_SIDE + x
        tiles[tile][at] = numbers_of_edit(tiles[tile][at], number)
        edited.add(tile)
    out = bytearray(original)
    for tile in edited:
        out[tile * TILE_RECORD_BYTES:(tile + 1) * TILE_RECORD_BYTES] = \
            tool_support.encode_tile(tiles[tile])
    return bytes(out)


def check_mods(case, game, before, expected, what):
    """mods.vga is `expected` byte for byte, and no other file changed."""
    after = tool_support.snapshot(game)
    key = os.path.join("s%d" % SECTOR, "mods.vga")
    got = after.pop(key)
    records = [i // TILE_RECORD_BYTES for i in range(0, len(expected), TILE_RECORD_BYTES)
               if got[i:i + TILE_RECORD_BYTES] != expected[i:i + TILE_RECORD_BYTES]]
    case.check(got == expected, "%s: mods.vga holds exactly the expected records" % what,
               "%d bytes, expected %d; records differing %r" % (len(got), len(expected),
                                                               records))
    others = dict(before)
    others.pop(key)
    case.check(after == others, "%s: no other file changed" % what,
               tool_support.describe_difference(others, after))


def shown_as(old, new):
    """The number an RGBA pixel painted in number `new`'s colour gets over number `old`: `old`
    when it shows that colour, else the lowest number that does."""
    colour = TILE_DISPLAY_COLOURS[new]
    return old if TILE_DISPLAY_COLOURS[old] == colour else NUMBERS_OF_COLOUR[colour][0]


def case_edited_indexed_sheet(case):
    """The colour numbers of an edited indexed sheet, 8 and 4 bits an index, become exactly the
    edited records; RGBA of the same sheet then changes nothing, the shared colours keeping the
    numbers the tiles now have."""
    for depth in (8, 4):
        game = case.game_copy("game-%d-bits" % depth)
        sheet, original = edited_sheet(case, game)
        before = tool_support.snapshot(game)
        path = case.path("edited-%d.png" % depth)
        tool_support.write_png(path, sheet.width, sheet.height, sheet.pixels, sheet.palette,
                               depth)
        case.check_status(case.tool("import-tiles", game, SECTOR, path), 0,
                          "import-tiles of the edited sheet at %d bits" % depth)
        expected = expected_file(original, lambda old, new: new)
        check_mods(case, game, before, expected, "edited indexed sheet at %d bits" % depth)

    rgba = case.path("edited-rgba.png")
    tool_support.write_png(rgba, sheet.width, sheet.height, rgba_of(sheet))
    case.check_status(case.tool("import-tiles", game, SECTOR, rgba), 0,
                      "import-tiles of its RGBA over the edited tiles")
    check_mods(case, game, before, expected, "RGBA over the edited tiles")


def case_edited_rgba_sheet(case):
    """An RGBA sheet over the demo's tiles: an edited pixel takes the number it has when that
    shows the painted colour, else the lowest number that does."""
    game = case.game_copy()
    sheet, original = edited_sheet(case, game)
    before = tool_support.snapshot(game)
    path = case.path("edited-rgba.png")
    tool_support.write_png(path, sheet.width, sheet.height, rgba_of(sheet))
    case.check_status(case.tool("import-tiles", game, SECTOR, path), 0,
                      "import-tiles of the edited RGBA sheet")
    expected = expected_file(original, shown_as)
    case.check(expected != original and expected != expected_file(original, lambda o, n: n),
               "the expected file differs both from the demo's and from the indexed edit's")
    check_mods(case, game, before, expected, "edited RGBA sheet")


# The line import-tiles adds when it reads an indexed sheet by colour.
BY_COLOUR = "read by colour, as its palette is not the one export-tiles writes"


def rebuilt_palette():
    """40 entries in another order: the 16 of the exported palette shuffled among 24 colours no
    tile has, as a tool that rebuilds a palette may leave it. Returns the palette and the entry
    of each colour number."""
    foreign = [(3 + 10 * i, 200 - i, 77) for i in range(24)]
    entries = [("number", n) for n in range(16)] + [("foreign", i) for i in range(24)]
    random.Random(2026).shuffle(entries)
    palette = [TILE_DISPLAY_COLOURS[i] if kind == "number" else foreign[i]
               for kind, i in entries]
    entry_of = [entries.index(("number", n)) for n in range(16)]
    return palette, entry_of


def check_imported_by_colour(case, result, path, what, line_expected=True):
    """Status 0 and, for an indexed sheet, one line on standard error saying it was read by
    colour (none for another sheet)."""
    case.check_status(result, 0, what)
    said = [line for line in result.err.splitlines() if BY_COLOUR in line]
    expected = ["rovan-tool: %s: %s" % (path, BY_COLOUR)] if line_expected else []
    case.check_equal(said, expected, "%s: the line saying it was read by colour" % what)


def case_rebuilt_palette(case):
    """A sheet whose palette was rebuilt, 40 entries in another order, its indices following
    it: as exported it gives mods.vga back byte for byte, edited it changes exactly the edited
    pixels, each by the colour painted."""
    palette, entry_of = rebuilt_palette()
    case.check(palette[:16] != list(TILE_DISPLAY_COLOURS),
               "the rebuilt palette does not begin with the exported one")
    game = case.game_copy()
    sheet, original = edited_sheet(case, game)
    exported = tool_support.read_png(case.path("sheet.png"))
    before = tool_support.snapshot(game)
    for what, pixels, expected in (
            ("as exported", exported.pixels, original),
            ("edited", sheet.pixels, expected_file(original, shown_as))):
        path = case.path("rebuilt-%s.png" % what.replace(" ", "-"))
        tool_support.write_png(path, sheet.width, sheet.height,
                               bytes(entry_of[n] for n in pixels), palette)
        check_imported_by_colour(case, case.tool("import-tiles", game, SECTOR, path), path,
                                 "import-tiles of the rebuilt palette's sheet, %s" % what)
        check_mods(case, game, before, expected, "rebuilt palette, %s" % what)


def imagemagick(case, *argv):
    """Runs ImageMagick's convert; a convert that is not ImageMagick's fails the case."""
    version = case.run(["convert", "-version"])
    case.check("ImageMagick" in version.out, "convert is ImageMagick's", version.describe())
    case.check_status(case.run(["convert"] + [str(a) for a in argv]), 0, "convert")


def case_imagemagick_png8(case):
    """The exported sheet edited by ImageMagick's convert and written as PNG8, with the smaller
    palette in another order it rebuilds: exactly the edited pixels change, by colour."""
    game = case.game_copy()
    path, sheet = export_sheet(case, game, SECTOR, "exported.png")
    original = tool_support.read_bytes(mods_path(game, SECTOR))
    draws = []
    for tile, x, y, number in EDITS:
        at = sheet_pixel(sheet, tile, x, y)
        draws += ["-fill", "rgb(%d,%d,%d)" % TILE_DISPLAY_COLOURS[number],
                  "-draw", "point %d,%d" % (at % sheet.width, at // sheet.width)]
    edited = case.path("png8.png")
    imagemagick(case, path, *draws, "PNG8:" + edited)
    written = tool_support.read_png(edited)
    case.check(written.indexed and written.palette[:16] != list(TILE_DISPLAY_COLOURS),
               "ImageMagick wrote an indexed sheet with a palette of its own",
               "indexed %r, palette %r" % (written.indexed, written.palette))
    before = tool_support.snapshot(game)
    check_imported_by_colour(case, case.tool("import-tiles", game, SECTOR, edited), edited,
                             "import-tiles of ImageMagick's PNG8")
    check_mods(case, game, before, expected_file(original, shown_as), "ImageMagick's PNG8")


def case_grey_sheet(case):
    """A grey sheet, 1 and 2 bits a pixel, reads its levels as grey colours: 255 is white
    (number 7), never the value 1 as a colour number; no line on standard error."""
    game = case.game_copy()
    path, sheet = export_sheet(case, game, SECTOR, "exported.png")
    original = tool_support.read_bytes(mods_path(game, SECTOR))
    before = tool_support.snapshot(game)
    greys = {colour[0]: NUMBERS_OF_COLOUR[colour] for colour in TILE_DISPLAY_COLOURS
             if colour[0] == colour[1] == colour[2]}
    case.check_equal(sorted(greys), [0, 85, 170, 255], "the grey tile colours")
    for depth in (1, 2):
        levels = [round(255 * i / (2 ** depth - 1)) for i in range(2 ** depth)]
        # Each pixel the level of its position, so every level lands on every grey number.
        level_of = [(i * 7 + i // sheet.width) % len(levels) for i in range(len(sheet.pixels))]
        grey = case.path("grey-%d.png" % depth)
        tool_support.write_png(grey, sheet.width, sheet.height, bytes(level_of), depth=depth,
                               grey=True)
        tiles = tiles_of(original)
        for tile, numbers in enumerate(tiles):
            for at in range(TILE_SIDE * TILE_SIDE):
                level = levels[level_of[sheet_pixel(sheet, tile, at % TILE_SIDE,
                                                    at // TILE_SIDE)]]
                shared = greys[level]
                numbers[at] = numbers[at] if numbers[at] in shared else shared[0]
        expected = b"".join(tool_support.encode_tile(numbers) for numbers in tiles)
        expected += original[len(expected):]
        check_imported_by_colour(case, case.tool("import-tiles", game, SECTOR, grey), grey,
                                 "import-tiles of the grey sheet at %d bits" % depth,
                                 line_expected=False)
        check_mods(case, game, before, expected, "grey sheet at %d bits" % depth)
        tool_support.write_bytes(mods_path(game, SECTOR), original)


def case_more_tiles(case):
    """--count beyond the tiles mods.vga has: the sheet's further cells become new records."""
    game = case.game_copy()
    sector = 1  # 68 tiles, a sheet of 80 cells
    path, sheet = export_sheet(case, game, sector, "sheet.png")
    pixels = bytearray(sheet.pixels)
    for y in range(TILE_SIDE):
        for x in range(TILE_SIDE):
            pixels[sheet_pixel(sheet, 79, x, y)] = (x + y) % 16
    tool_support.write_png(path, sheet.width, sheet.height, pixels, sheet.palette)
    original = tool_support.read_bytes(mods_path(game, sector))
    case.check_status(case.tool("import-tiles", game, sector, path, "--count", 80), 0,
                      "import-tiles --count 80")
    pattern = [(i % TILE_SIDE + i // TILE_SIDE) % 16 for i in range(TILE_SIDE * TILE_SIDE)]
    expected = (original + bytes(TILE_RECORD_BYTES) * 11
                + tool_support.encode_tile(pattern))
    got = tool_support.read_bytes(mods_path(game, sector))
    case.check(got == expected, "80 records: the 68 as they were, 11 blank, the painted one",
               "%d bytes" % len(got))


def crop(sheet, width, height):
    pixels = b"".join(sheet.pixels[y * sheet.width:y * sheet.width + width]
                      for y in range(height))
    return tool_support.encode_png(width, height, pixels, sheet.palette)


def with_pixel(sheet, x, y, value, palette=None):
    pixels = bytearray(sheet.pixels)
    pixels[y * sheet.width + x] = value
    return tool_support.encode_png(sheet.width, sheet.height, pixels, palette or sheet.palette)


def rgba_with_pixel(sheet, x, y, rgba):
    pixels = rgba_of(sheet)
    pixels[4 * (y * sheet.width + x):4 * (y * sheet.width + x) + 4] = bytes(rgba)
    return tool_support.encode_png(sheet.width, sheet.height, pixels)


def case_refused_sheets(case):
    game = case.game_copy()
    sector = 1  # 68 tiles, 16 a row: 256 x 80
    _path, sheet = export_sheet(case, game, sector, "sheet.png")
    palette_of_17 = sheet.palette + [(1, 2, 3)]
    black = TILE_DISPLAY_COLOURS[0]
    palette, entry_of = rebuilt_palette()
    rebuilt = bytearray(entry_of[n] for n in sheet.pixels)
    foreign = next(i for i, colour in enumerate(palette) if colour not in TILE_DISPLAY_COLOURS)
    rebuilt[50 * sheet.width + 200] = foreign
    grey = bytearray(85 * (n % 4) for n in sheet.pixels)  # the four grey tile colours
    grey[40 * sheet.width + 7] = 128
    # (what, the sheet's bytes, what the line must also say, options)
    rows = [
        ("a value of 16", with_pixel(sheet, 37, 21, 16, palette_of_17), "pixel (37, 21)", ()),
        ("a value of 16 in the last tile's last pixel",
         with_pixel(sheet, 4 * 16 - 1, 5 * 16 - 1, 16, palette_of_17), "pixel (63, 79)", ()),
        ("a colour not among the 16", rgba_with_pixel(sheet, 100, 50, (1, 2, 3, 255)),
         "pixel (100, 50)", ()),
        ("a rebuilt palette's entry not among the 16",
         tool_support.encode_png(sheet.width, sheet.height, rebuilt, palette),
         "pixel (200, 50) is not one of the 16 tile colours: its palette entry %d is %r"
         % (foreign, palette[foreign]), ()),
        ("a grey level not among the 16",
         tool_support.encode_png(sheet.width, sheet.height, grey, grey=True),
         "pixel (7, 40) is not one of the 16 tile colours: it is (128, 128, 128)", ()),
        ("a transparent pixel", rgba_with_pixel(sheet, 3, 4, black + (0,)), "pixel (3, 4)", ()),
        ("a half transparent pixel", rgba_with_pixel(sheet, 255, 0, black + (128,)),
         "pixel (255, 0)", ()),
        ("a width of 250", crop(sheet, 250, 80), "250 x 80", ()),
        ("a height of 72", crop(sheet, 256, 72), "256 x 72", ()),
        ("fewer tiles than mods.vga", crop(sheet, 256, 64), "64", ()),
        ("fewer tiles than --count", tool_support.encode_png(sheet.width, sheet.height,
                                                             sheet.pixels, sheet.palette),
         "81", ("--count", "81")),
        ("no PNG", b"GIF89a", "", ()),
    ]

    def refuse(row):
        what, data, says, options = row
        path = case.path(what.replace(" ", "-") + ".png")
        tool_support.write_bytes(path, data)
        before = tool_support.snapshot(game)
        line = case.check_refused(case.tool("import-tiles", game, sector, path, *options), path,
                                  before, game, what)
        case.check(says in line, "%s: the line says %r" % (what, says), line)

    case.each(rows, refuse)


if __name__ == "__main__":
    tool_support.run([case_round_trips, case_edited_indexed_sheet, case_edited_rgba_sheet,
                      case_rebuilt_palette, case_imagemagick_png8, case_grey_sheet,
                      case_more_tiles, case_refused_sheets])
