"""The level as Tiled draws it is the level as render-map draws it: export-map writes the TMX and
its two tileset pictures, Tiled's tmxrasterizer draws the TMX (the hidden attribute layer left
out), and its RGBA picture equals render-map's indexed one, pixel for pixel in RGB, for every
demo sector, at a larger scale, and where cells name tiles the sector lacks (black in both)."""

import tool_support
from tool_support import MAP_COLUMNS, TILE_SIDE, TILES_FIRST_GID


def first_difference(width, expected, actual):
    """Where two RGB pictures first differ, and how many pixels do, for a failure message."""
    differing = [i for i in range(0, len(expected), 3) if expected[i:i + 3] != actual[i:i + 3]]
    if not differing:
        return "same pixels"
    at = differing[0] // 3
    return "%d pixels differ, the first (%d, %d): render-map %r, tmxrasterizer %r" % (
        len(differing), at % width, at // width, tuple(expected[3 * at:3 * at + 3]),
        tuple(actual[3 * at:3 * at + 3]))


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
    """Cells that name tiles beyond mods.vga's 68 (sector 1): the tool's tileset picture has
    room for all 1024 and draws them black, as render-map does."""
    game = case.game_copy()
    lacking = {(0, 0): 68, (0, 19): 1023, (150, 2): 500, (299, 19): 69}
    before = case.path("before.png")
    case.check_status(case.tool("render-map", game, 1, before), 0, "render-map 1")
    render = tool_support.read_png(before)
    for row, column in lacking:
        case.check(set(cell_indices(render, row, column)) != {0},
                   "row %d, column %d is not black before" % (row, column))

    tmx = case.path("edited.tmx")
    case.check_status(case.tool("export-map", game, 1, tmx), 0, "export-map 1")
    tiles = tool_support.tmx_layers(tmx)["tiles"]
    for (row, column), tile in lacking.items():
        tiles[row * MAP_COLUMNS + column] = TILES_FIRST_GID + tile
    tool_support.set_tmx_layer(tmx, "tiles", tiles)
    case.check_status(case.tool("import-map", game, 1, tmx), 0, "import-map of the edited map")

    render = compare_drawings(case, game, 1)
    for (row, column), tile in lacking.items():
        block = cell_indices(render, row, column)
        case.check(set(block) == {0}, "row %d, column %d (tile %d) is black" % (row, column, tile),
                   "colours %r" % sorted(set(block)))


if __name__ == "__main__":
    tool_support.run([case_every_sector, case_scaled, case_tiles_the_sector_lacks])
