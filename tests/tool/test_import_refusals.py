"""What import-map refuses, in maps Tiled writes (a JSON map of the exported level, changed as a
designer could change it in Tiled, written as TMX by `tiled --export-map`): a map of another
size or layers of another shape, flipped cells, tiles outside their tileset, a missing tiles
layer or tileset, cells of another size. Each ends with status 1 and one line on stderr naming the TMX and
where the fault is, and leaves every file of the game directory byte for byte."""

import tool_support
from tool_support import ATTRIBUTES_FIRST_GID, MAP_COLUMNS, MAP_ROWS, TILES_FIRST_GID

SECTOR = 3

FLIPPED_HORIZONTALLY = 0x80000000
FLIPPED_DIAGONALLY = 0x20000000


def at(row, column):
    return row * MAP_COLUMNS + column


# A change takes the exported layers, {name: gids}, and gives the layers, the keywords of
# json_map and a function that finishes the JSON document (or None).
def set_cell(layer, row, column, gid):
    def change(layers):
        layers[layer][at(row, column)] = gid
        return layers, {}, None
    return change


def resize(width, height):
    """Every layer cut or widened to width x height cells, the new column taking tile 0."""
    def change(layers):
        resized = {}
        for name, gids in layers.items():
            rows = [gids[r * MAP_COLUMNS:(r + 1) * MAP_COLUMNS] for r in range(MAP_ROWS)]
            rows = [(row + [TILES_FIRST_GID if name == "tiles" else 0] * width)[:width]
                    for row in rows[:height]]
            resized[name] = [gid for row in rows for gid in row]
        return resized, {"width": width, "height": height}, None
    return change


def rename(old, new):
    def change(layers):
        return {new if name == old else name: gids for name, gids in layers.items()}, {}, None
    return change


def cell_side(side):
    def change(layers):
        return layers, {"tile_side": side}, None
    return change


def tileset_named(old, new):
    """Tileset `old` renamed to `new`, or left out when `new` is None."""
    def finish(document):
        document["tilesets"] = [dict(t, name=new) if t["name"] == old else t
                                for t in document["tilesets"] if t["name"] != old or new]

    def change(layers):
        return layers, {}, finish
    return change


def layer_shape(width, height):
    """The map stays 20 x 300 cells, its layers are width x height, holding as many cells: Tiled
    draws them in rows of `width`, so they are not the level's rows."""
    def finish(document):
        for layer in document["layers"]:
            layer["width"], layer["height"] = width, height

    def change(layers):
        return layers, {}, finish
    return change


# (what, change of the layers, what the line must also say)
REFUSALS = [
    ("a map of 20 x 299 cells", resize(MAP_COLUMNS, MAP_ROWS - 1), "20 x 299"),
    ("a map of 21 x 300 cells", resize(MAP_COLUMNS + 1, MAP_ROWS), "21 x 300"),
    ("a flipped cell",
     set_cell("tiles", 5, 7, FLIPPED_HORIZONTALLY | (TILES_FIRST_GID + 9)),
     'layer "tiles", x 7, y 5 (row 006/300 in the editor)'),
    ("an attribute cell flipped diagonally",
     set_cell("attributes", MAP_ROWS - 1, 19, FLIPPED_DIAGONALLY | (ATTRIBUTES_FIRST_GID + 3)),
     'layer "attributes", x 19, y 299 (row 300/300 in the editor)'),
    ("a tile outside every tileset", set_cell("tiles", MAP_ROWS - 1, 0, 5000),
     "x 0, y 299 (row 300/300 in the editor)"),
    ("an attribute tile in the tiles layer",
     set_cell("tiles", 10, 10, ATTRIBUTES_FIRST_GID + 7), "x 10, y 10 (row 011/300 in the editor)"),
    ("a tile of tileset tiles in the attribute layer",
     set_cell("attributes", 0, 0, TILES_FIRST_GID + 2),
     'layer "attributes", x 0, y 0 (row 001/300 in the editor)'),
    ("no tiles layer", rename("tiles", "ground"), 'no layer named "tiles"'),
    ("no tileset named tiles", tileset_named("tiles", "ground"), 'no tileset named "tiles"'),
    ("an attribute layer without its tileset", tileset_named("attributes", None),
     'no tileset named "attributes"'),
    ("cells of 8 x 8 pixels", cell_side(8), "8 x 8"),
    ("layers of 30 x 200 cells in a map of 20 x 300", layer_shape(30, 200), "tiles"),
]


def case_refusals(case):
    demo = case.game_copy("demo")
    tmx = case.path("level.tmx")
    case.check_status(case.tool("export-map", demo, SECTOR, tmx), 0, "export-map")
    exported = tool_support.tmx_layers(tmx)

    def refuse(row):
        what, change, says = row
        layers, shape, finish = change({name: list(gids) for name, gids in exported.items()})
        document = tool_support.json_map(
            [(name, gids, name != "attributes") for name, gids in layers.items()], **shape)
        if finish is not None:
            finish(document)
        written = case.tiled_map(document, what.replace(" ", "-"))
        game = case.game_copy("game-" + what.replace(" ", "-"))
        before = tool_support.snapshot(game)
        line = case.check_refused(case.tool("import-map", game, SECTOR, written), written,
                                  before, game, what)
        case.check(says in line, "%s: the line says %r" % (what, says), line)

    case.each(REFUSALS, refuse)


def case_unreadable_maps(case):
    """A TMX that is not there, or not XML: one line naming it, nothing changed."""
    game = case.game_copy()
    before = tool_support.snapshot(game)
    missing = case.path("missing.tmx")
    case.check_refused(case.tool("import-map", game, SECTOR, missing), missing, before, game,
                       "a TMX that is not there")
    garbled = case.path("garbled.tmx")
    tool_support.write_bytes(garbled, b"<map width='20'")
    case.check_refused(case.tool("import-map", game, SECTOR, garbled), garbled, before, game,
                       "a TMX that is not XML")


if __name__ == "__main__":
    tool_support.run([case_refusals, case_unreadable_maps])
