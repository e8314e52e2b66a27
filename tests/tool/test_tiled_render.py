"""The level as Tiled draws it is the level as render-map draws it: export-map writes the TMX and
its two tileset pictures, Tiled's tmxrasterizer draws the TMX (the hidden attribute layer left
out), and its RGBA picture equals render-map's indexed one, pixel for pixel in RGB, for every
demo sector, at a larger scale, and where cells name tiles the sector lacks (the missing tile's
look in both: Tiled draws it from the tileset picture, render-map on its own)."""

import os

import tool_support
from tool_support import MAP_COLUMNS, TILE_SIDE


def first_difference(width, expected, actual):
    """Where two RGB pictures first differ, and how many pixels do, for a failure message."""
    differing = [i for i in range(0, len(expected), 3) if expected[i:i + 3] != actual[i:i + 3]]
    if not differing:
        return "same pixels"
    at = differing[0] // 3
    return "%d pixels differ, the first (%d, %d): render-map %r, tmxrasterizer %r" % (
        len(differing), at % width, at // width, tuple(expected[3 * at:3 * at + 3]),
        tuple(actual[3 * at:3 * at + 3]))


# The missing tile's look in VGA palette indices: a black frame (0) one pixel wide around a
# checker of 4 x 4 squares, light grey (7) where x // 4 + y // 4 is even, dark grey (8) where odd.
MISSING_TILE = [0 if x in (0, TILE_SIDE - 1) or y in (0, TILE_SIDE - 1)
                else 7 if (x // 4 + y // 4) % 2 == 0 else 8
                for y in range(TILE_SIDE) for x in range(TILE_SIDE)]


def cell_indices(render, row, column):
    """The palette indices of one cell of a picture render-map drew at scale 1."""
    return [render.pixels[(row * TILE_SIDE + y) * render.width + column * TILE_SIDE + x]
            for y in range(TILE_SIDE) for x in range(TILE_SIDE)]


def compare_drawings(case, game, sector, scale=1):
    """Exports sector `sector`, draws it with both programs at `scale`, checks they agree;
    returns render-map's picture."""
    stem = "s%d-x%d" % (sector, scale)
    tmx = case.path(stem + ".tmx")
    case.check_status(case.tool("export-map", game, sector, tmx), 0, "export-map %d" % sector)
    rendered = case.path(stem + "-render.png")
    case.check_status(case.tool("render-map", game, sector, rendered, "--scale", scale), 0,
                      "render-map %d --scale %d" % (sector, scale))
    rasterized = case.path(stem + "-tiled.png")
    case.qt_program("tmxrasterizer", "--scale", scale, "--no-smoothing", tmx, rasterized)

    render = tool_support.read_png(rendered)
    tiled = tool_support.read_png(rasterized)
    case.check(render.indexed and render.palette == tool_support.VGA_PALETTE,
               "sector %d: render-map writes indexed pixels in the VGA palette" % sector,
               "indexed %r, %d palette entries" % (render.indexed, len(render.palette or [])))
    size = (MAP_COLUMNS * TILE_SIDE * scale, 300 * TILE_SIDE * scale)
    case.check_equal((render.width, render.height), size, "sector %d: render-map's size" % sector)
    case.check_equal((tiled.width, tiled.height), size, "sector %d: tmxrasterizer's size" % sector)
    expected = render.rgb()
    actual = tiled.rgb()
    case.check(actual == expected,
               "sector %d at scale %d: tmxrasterizer's picture is render-map's in RGB" % (
                   sector, scale), first_difference(render.width, expected, actual))
    return render


def case_every_sector(case):
    game = case.game_copy()
    for sector in tool_support.SECTORS:
        render = compare_drawings(case, game, sector)
        # Two blank pictures would agree too: the level must show its tiles.
        colours = set(render.pixels)
        black = render.pixels.count(0) / len(render.pixels)
        case.check(len(colours) >= 6 and black < 0.9,
                   "sector %d: the picture shows the level's tiles" % sector,
                   "%d colours, %.0f%% black" % (len(colours), 100 * black))


def case_scaled(case):
    game = case.game_copy()
    compare_drawings(case, game, 4, scale=2)


def case_tiles_the_sector_lacks(case):
    """Sector 1's mods.vga cut to its first 60 tiles, so that the cells naming tiles 60 and up
    name tiles the sector lacks: the tool's tileset picture has room for all 1024 and draws the
    missing ones in the missing tile's look, as render-map does."""
    kept = 60
    game = case.game_copy()
    level = os.path.join(game, "s1")
    cells = tool_support.decode_map(tool_support.read_bytes(os.path.join(level, "map.cmp")))
    lacking = {(i // MAP_COLUMNS, i % MAP_COLUMNS): cell >> 6 for i, cell in enumerate(cells)
               if cell >> 6 >= kept}
    case.check(len(lacking) >= 10, "sector 1 has cells naming tiles %d and up" % kept,
               "%d cells" % len(lacking))
    before = case.path("before.png")
    case.check_status(case.tool("render-map", game, 1, before), 0, "render-map 1")
    render = tool_support.read_png(before)
    shown = [cell for cell in lacking if cell_indices(render, *cell) == MISSING_TILE]
    case.check(not shown, "before the cut, none of them is the missing tile", "%r" % shown[:5])

    tiles = os.path.join(level, "mods.vga")
    tool_support.write_bytes(
        tiles, tool_support.read_bytes(tiles)[:kept * tool_support.TILE_RECORD_BYTES])
    render = compare_drawings(case, game, 1)
    wrong = [(row, column, tile) for (row, column), tile in lacking.items()
             if cell_indices(render, row, column) != MISSING_TILE]
    case.check(not wrong, "after the cut, all %d of them are the missing tile" % len(lacking),
               "(row, column, tile) %r" % wrong[:5])


if __name__ == "__main__":
    tool_support.run([case_every_sector, case_scaled, case_tiles_the_sector_lacks])
