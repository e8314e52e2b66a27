"""Maps that Tiled writes come back into map.cmp. Tiled writes the exported map back byte for
byte. The exported level of a demo sector is then changed (several tiles, a tile number of 1023,
an empty cell, attribute bits set and cleared, the last row), written as a Tiled JSON map whose
two layers carry the case's encoding and compression, and Tiled's `--export-map` writes it as
TMX, which keeps each layer's format. import-map of that TMX must give map.cmp byte for byte as
the tool writes it after importing the same cells as CSV, and those cells must be the changed
ones (the sector's mods.vga filled up to 1024 tiles, so that every tile a cell can name is the
sector's). So must maps whose tilesets Tiled wrote as .tsx files, a map reworked in Tiled (tilesets
moved, layers in a group), and an older TMX without tile counts; a map without its attribute
layer needs --keep-attributes."""

import json
import os
import re
import shutil

import tool_support
from tool_support import ATTRIBUTES_FIRST_GID, MAP_COLUMNS, MAP_ROWS, TILES_FIRST_GID

SECTOR = 2
LAST_ROW = MAP_ROWS - 1

# (row, column): (tile, attribute bits) of the changed cells.
CHANGES = {
    (0, 0): (5, 0),
    (0, 1): (1023, 63),  # the highest tile and every bit
    (7, 3): (0, 1),  # tile 0 with a bit: not the empty cell
    (120, 10): (88, 0x2A),
    (121, 10): (88, 0x15),
    (LAST_ROW, 0): (17, 32),
    (LAST_ROW, 8): (42, 0),
    (LAST_ROW, MAP_COLUMNS - 1): (64, 5),
}
# Cells whose tile layer holds gid 0, Tiled's empty cell: tile 0.
EMPTIED = {(200, 4), (LAST_ROW, 12)}

ENCODINGS = [("csv", ""), ("base64", ""), ("base64", "zlib"), ("base64", "gzip"),
             ("base64", "zstd")]


def changed_layers(tmx):
    """The exported map's two layers with CHANGES and EMPTIED applied, and the cells map.cmp
    must then hold."""
    layers = tool_support.tmx_layers(tmx)
    tiles, attributes = list(layers["tiles"]), list(layers["attributes"])
    for (row, column), (tile, bits) in CHANGES.items():
        at = row * MAP_COLUMNS + column
        tiles[at] = TILES_FIRST_GID + tile
        attributes[at] = ATTRIBUTES_FIRST_GID + bits if bits else 0
    for row, column in EMPTIED:
        tiles[row * MAP_COLUMNS + column] = 0
        attributes[row * MAP_COLUMNS + column] = 0
    return tiles, attributes, tool_support.cells_of_layers(tiles, attributes)


def export_level(case, game):
    """export-map of SECTOR into the case's folder: the TMX's path."""
    tmx = case.path("level.tmx")
    case.check_status(case.tool("export-map", game, SECTOR, tmx), 0, "export-map")
    return tmx


def reference_map(case, tmx, tiles, attributes, expected_cells):
    """map.cmp as the tool writes it for the changed cells, imported from a copy of its own TMX
    whose CSV layers hold them (reference.tmx beside it). Checks it holds exactly
    `expected_cells`."""
    game = case.game_copy("reference-game", tiles_in=SECTOR)
    edited = os.path.join(os.path.dirname(tmx), "reference.tmx")
    shutil.copy(tmx, edited)
    tool_support.set_tmx_layer(edited, "tiles", tiles)
    tool_support.set_tmx_layer(edited, "attributes", attributes)
    case.check_status(case.tool("import-map", game, SECTOR, edited), 0, "import-map of CSV")
    data = tool_support.read_bytes(os.path.join(game, "s%d" % SECTOR, "map.cmp"))
    cells = tool_support.decode_map(data)
    wrong = [(i // MAP_COLUMNS, i % MAP_COLUMNS, cells[i], expected_cells[i])
             for i in range(len(cells)) if cells[i] != expected_cells[i]]
    case.check(not wrong, "the reference map.cmp holds the changed cells",
               "%d cells differ, first (row, column, got, expected) %r" % (len(wrong),
                                                                        wrong[:1]))
    return data


def check_imports_as(case, tmx, expected, what, options=(), stderr=""):
    """import-map of `tmx` into a fresh copy of the game gives map.cmp `expected` byte for byte,
    changes no other file and says `stderr` on its error stream."""
    game = case.game_copy("game-" + os.path.splitext(os.path.basename(tmx))[0], tiles_in=SECTOR)
    before = tool_support.snapshot(game)
    result = case.tool("import-map", game, SECTOR, tmx, *options)
    case.check_status(result, 0, "import-map of %s" % what)
    case.check(result.err == stderr, "%s: the error stream" % what, result.err)
    after = tool_support.snapshot(game)
    map_path = os.path.join("s%d" % SECTOR, "map.cmp")
    case.check(after[map_path] == expected,
               "%s: map.cmp is the reference byte for byte" % what,
               "%d bytes, reference %d" % (len(after[map_path]), len(expected)))
    after.pop(map_path)
    before.pop(map_path)
    case.check(after == before, "%s: no other file changed" % what,
               tool_support.describe_difference(before, after))


def case_resaved_by_tiled(case):
    """The exported map as Tiled saves it again, unchanged: export-map writes TMX as Tiled 1.8.2
    does, so Tiled writes the same bytes back, and importing them leaves every file of the game
    as it was, map.cmp included."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    resaved = case.path("resaved.tmx")
    case.qt_program("tiled", "--export-map", tmx, resaved)
    exported, written = tool_support.read_bytes(tmx), tool_support.read_bytes(resaved)
    differing = next((i for i, (a, b) in enumerate(zip(exported, written)) if a != b),
                     min(len(exported), len(written)))
    case.check(written == exported, "Tiled writes the exported TMX back byte for byte",
               "first difference at byte %d: tool %r, Tiled %r" % (
                   differing, exported[differing:differing + 40],
                   written[differing:differing + 40]))
    before = tool_support.snapshot(game)
    case.check_status(case.tool("import-map", game, SECTOR, resaved), 0, "import-map")
    case.check_unchanged(game, before, "every file of the game as it was")


def case_encodings(case):
    """Every layer format Tiled writes: the TMX keeps the JSON layers' encoding and
    compression, and each imports as the same map.cmp."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    reference = reference_map(case, tmx, tiles, attributes, cells)
    original = tool_support.read_bytes(os.path.join(game, "s%d" % SECTOR, "map.cmp"))
    case.check(reference != original, "the changed map differs from the demo's")
    for encoding, compression in ENCODINGS:
        label = encoding + ("+" + compression if compression else "")
        document = tool_support.json_map(
            [("tiles", tiles, True), ("attributes", attributes, False)], encoding, compression)
        written = case.tiled_map(document, "tiled-" + label)
        case.check_equal(tool_support.tmx_data_formats(written),
                         [("tiles", encoding, compression), ("attributes", encoding, compression)],
                         "%s: Tiled's TMX keeps the layers' encoding and compression" % label)
        check_imports_as(case, written, reference, label)


def case_external_tilesets(case):
    """Tilesets in .tsx files Tiled writes (`--export-tileset`), in a folder of their own, which
    Tiled's map refers to: the map imports as with its tilesets embedded."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    reference = reference_map(case, tmx, tiles, attributes, cells)

    os.makedirs(case.path("sets"))
    external = []
    for tileset in tool_support.embedded_tilesets():
        first_gid = tileset.pop("firstgid")
        tileset.update({"type": "tileset", "version": "1.8", "tiledversion": "1.8.2",
                        "image": os.path.join("..", tileset["image"])})
        source = case.path("sets", tileset["name"] + ".tsj")
        with open(source, "w") as f:
            json.dump(tileset, f)
        target = case.path("sets", tileset["name"] + ".tsx")
        case.qt_program("tiled", "--export-tileset", source, target)
        os.remove(source)
        external.append({"firstgid": first_gid, "source": "sets/%s.tsx" % tileset["name"]})
        case.check('tilecount="%d"' % tileset["tilecount"] in
                   tool_support.read_bytes(target).decode(),
                   "Tiled wrote %s.tsx with its %d tiles" % (tileset["name"],
                                                             tileset["tilecount"]))

    document = tool_support.json_map(
        [("tiles", tiles, True), ("attributes", attributes, False)], "base64", "zlib",
        tilesets=external)
    written = case.tiled_map(document, "external")
    text = tool_support.read_bytes(written).decode()
    case.check('source="sets/tiles.tsx"' in text and 'source="sets/attributes.tsx"' in text
               and "<image" not in text,
               "Tiled's TMX refers to both .tsx files and embeds neither")
    check_imports_as(case, written, reference, "external tilesets")

    # Without its tileset file the map cannot be read: one line, nothing changed.
    os.remove(case.path("sets", "attributes.tsx"))
    game = case.game_copy("game-missing-tileset", tiles_in=SECTOR)
    before = tool_support.snapshot(game)
    line = case.check_refused(case.tool("import-map", game, SECTOR, written), written, before,
                              game, "a missing .tsx")
    case.check("attributes.tsx" in line, "the line names the missing tileset", line)


def case_rearranged_map(case):
    """A map a designer has reworked in Tiled: tileset "attributes" first, a tileset of their
    own between the two (so every gid moves), the two layers inside a group, and a painted layer
    and an object layer of their own. The painted layer is refused, naming it and its first
    painted cell, as its painting would be lost; with --ignore-layer it is passed over on
    purpose, the object layer is said to be passed over, and the map imports as the plain map
    does."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    reference = reference_map(case, tmx, tiles, attributes, cells)

    # The designer's own tileset: the attribute picture again, its 64 tiles after those of
    # tileset "attributes" (Tiled counts a tileset's tiles from its picture).
    own_first_gid, own_tiles = 65, 64
    tiles_first_gid = own_first_gid + own_tiles
    tilesets = tool_support.embedded_tilesets()
    tilesets[1]["firstgid"] = 1
    own = dict(tilesets[1], firstgid=own_first_gid, name="notes")
    tilesets[0]["firstgid"] = tiles_first_gid
    moved_tiles = [g - TILES_FIRST_GID + tiles_first_gid if g else 0 for g in tiles]
    moved_attributes = [g - ATTRIBUTES_FIRST_GID + 1 if g else 0 for g in attributes]
    notes = [own_first_gid + (i % own_tiles) if i % 37 == 0 else 0 for i in range(len(tiles))]
    document = tool_support.json_map(
        [("notes", notes, True), ("tiles", moved_tiles, True),
         ("attributes", moved_attributes, False)], "base64", "zstd",
        tilesets=[tilesets[1], own, tilesets[0]])
    notes_layer, tiles_layer, attributes_layer = document["layers"]
    document["layers"] = [
        {"id": 4, "name": "level", "type": "group", "x": 0, "y": 0, "opacity": 1,
         "visible": True, "layers": [tiles_layer, attributes_layer]},
        notes_layer,
        {"id": 5, "name": "objects", "type": "objectgroup", "x": 0, "y": 0, "opacity": 1,
         "visible": True, "draworder": "topdown",
         "objects": [{"id": 1, "name": "start", "type": "", "x": 80, "y": 4700, "width": 16,
                      "height": 16, "rotation": 0, "visible": True}]},
    ]
    document["nextlayerid"] = 6
    document["nextobjectid"] = 2
    written = case.tiled_map(document, "rearranged")
    text = tool_support.read_bytes(written).decode()
    case.check('<group id="4" name="level">' in text and 'firstgid="%d" name="tiles"'
               % tiles_first_gid in text and "<objectgroup" in text,
               "Tiled's TMX has the group, the moved tileset and the object layer")
    refused_game = case.game_copy("game-refused", tiles_in=SECTOR)
    before = tool_support.snapshot(refused_game)
    refused = case.tool("import-map", refused_game, SECTOR, written)
    case.check_status(refused, 1, "import-map of the map with a painted layer of its own")
    case.check(refused.err == "rovan-tool: %s: layer \"notes\" holds a painted cell "
               "at x 0, y 0 (row 001/300 in the editor), and a level keeps only the layers "
               "\"tiles\" and \"attributes\" (pass it over with --ignore-layer notes)\n" % written,
               "the refusal names the layer and its first painted cell", refused.err)
    case.check(tool_support.snapshot(refused_game) == before, "the refused import changed nothing")
    check_imports_as(case, written, reference, "rearranged map", ("--ignore-layer", "notes"),
                     stderr="rovan-tool: %s: object layer \"objects\" cannot be kept in map.cmp; "
                     "it is passed over\n" % written)


def case_tilesets_without_tile_count(case):
    """Tilesets as TMX files before Tiled 0.13 hold them, without tilecount and columns: Tiled
    counts the tiles from the picture and writes the map back with tilecount 1024. import-map
    must read both as the same level."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    reference = reference_map(case, tmx, tiles, attributes, cells)
    old = case.path("old.tmx")
    shutil.copy(os.path.join(os.path.dirname(tmx), "reference.tmx"), old)
    text = tool_support.read_bytes(old).decode()
    text = re.sub(r' (tilecount|columns)="[0-9]+"', "", text)
    tool_support.write_bytes(old, text.encode())
    case.check("tilecount" not in text, "the old map has no tilecount")
    resaved = case.path("resaved.tmx")
    case.qt_program("tiled", "--export-map", old, resaved)
    case.check('name="tiles" tilewidth="16" tileheight="16" tilecount="1024"'
               in tool_support.read_bytes(resaved).decode(),
               "Tiled counts 1024 tiles in tileset tiles")
    check_imports_as(case, resaved, reference, "the map Tiled wrote back")
    check_imports_as(case, old, reference, "the map without tilecount")


def case_keep_attributes(case):
    """A map without layer "attributes" (Tiled writes it from a JSON map of one layer): refused
    unless --keep-attributes, which keeps the bits map.cmp has now."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    # The demo maps have no attribute bits: first give sector 2 the changed cells, bits and all.
    edited = case.path("with-bits.tmx")
    shutil.copy(tmx, edited)
    tool_support.set_tmx_layer(edited, "tiles", tiles)
    tool_support.set_tmx_layer(edited, "attributes", attributes)
    case.check_status(case.tool("import-map", game, SECTOR, edited), 0, "import-map with bits")
    map_path = os.path.join(game, "s%d" % SECTOR, "map.cmp")
    with_bits = tool_support.decode_map(tool_support.read_bytes(map_path))

    # New tiles everywhere the attribute bits are set, and elsewhere too.
    new_tiles = list(tiles)
    for at in range(0, len(new_tiles), 7):
        new_tiles[at] = TILES_FIRST_GID + (at // 7) % 90
    for (row, column) in CHANGES:
        new_tiles[row * MAP_COLUMNS + column] = TILES_FIRST_GID + 3
    written = case.tiled_map(
        tool_support.json_map([("tiles", new_tiles, True)], "base64", "gzip"), "tiles-only")
    case.check_equal([name for name, _e, _c in tool_support.tmx_data_formats(written)], ["tiles"],
                     "Tiled's TMX has the tiles layer alone")

    before = tool_support.snapshot(game)
    line = case.check_refused(case.tool("import-map", game, SECTOR, written), written, before,
                              game, "no attribute layer without --keep-attributes")
    case.check("--keep-attributes" in line, "the line tells of --keep-attributes", line)

    case.check_status(case.tool("import-map", game, SECTOR, written, "--keep-attributes"), 0,
                      "import-map --keep-attributes")
    kept = tool_support.decode_map(tool_support.read_bytes(map_path))
    expected = [(gid - TILES_FIRST_GID if gid else 0) << 6 | (old & 0x3F)
                for gid, old in zip(new_tiles, with_bits)]
    wrong = [i for i in range(len(kept)) if kept[i] != expected[i]]
    case.check(not wrong and any(c & 0x3F for c in kept),
               "every cell has its new tile and the bits it had",
               "%d cells differ, first %r" % (len(wrong), wrong[:1]))
    after = tool_support.snapshot(game)
    changed = sorted(p for p in before if before[p] != after.get(p))
    case.check_equal(changed, [os.path.join("s%d" % SECTOR, "map.cmp")], "only map.cmp changed")


def case_missing_tiles(case):
    """A cell naming a tile the sector lacks, already in map.cmp, travels out and back through
    Tiled unchanged; a cell newly given such a tile is refused, naming the cell in both
    numberings, and nothing changes."""
    game = case.game_copy(tiles_in=SECTOR)
    mods = os.path.join(game, "s%d" % SECTOR, "mods.vga")
    demo_tiles = os.path.getsize(os.path.join(case.build, "demo", "s%d" % SECTOR, "mods.vga"))
    # Tile 500 put in while the sector had it, then the sector cut back to its own tiles.
    tmx = export_level(case, game)
    tiles = tool_support.tmx_layers(tmx)["tiles"]
    tiles[5 * MAP_COLUMNS + 5] = TILES_FIRST_GID + 500
    tool_support.set_tmx_layer(tmx, "tiles", tiles)
    case.check_status(case.tool("import-map", game, SECTOR, tmx), 0, "import-map of tile 500")
    with open(mods, "r+b") as f:
        f.truncate(demo_tiles)
    before = tool_support.snapshot(game)

    exported = export_level(case, game)
    resaved = case.path("resaved.tmx")
    case.qt_program("tiled", "--export-map", exported, resaved)
    kept = case.tool("import-map", game, SECTOR, resaved)
    case.check_status(kept, 0, "import-map of the map as Tiled saved it")
    case.check(tool_support.snapshot(game) == before, "map.cmp keeps the old missing tile")

    tiles = tool_support.tmx_layers(exported)["tiles"]
    tiles[6 * MAP_COLUMNS + 7] = TILES_FIRST_GID + 600
    tool_support.set_tmx_layer(exported, "tiles", tiles)
    refused = case.tool("import-map", game, SECTOR, exported)
    case.check_status(refused, 1, "import-map of a new missing tile")
    case.check(refused.err == "rovan-tool: %s: layer \"tiles\", x 7, y 6 (row 007/300 in the "
               "editor): tile 600 is not in the sector, whose mods.vga holds %d tiles\n"
               % (exported, demo_tiles // tool_support.TILE_RECORD_BYTES),
               "the refusal names the cell in both numberings", refused.err)
    case.check(tool_support.snapshot(game) == before, "the refused import changed nothing")


if __name__ == "__main__":
    tool_support.run([case_resaved_by_tiled, case_encodings, case_external_tilesets,
                      case_rearranged_map, case_tilesets_without_tile_count,
                      case_keep_attributes, case_missing_tiles])
