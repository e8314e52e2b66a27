"""Maps in Tiled's JSON format come back into map.cmp as their TMX does, and export-map writes
JSON that Tiled reads. The exported level of a demo sector is changed (test_tiled_import's
cells), its TMX layers written in each layer format Tiled knows, and `tiled --export-map json`
writes each as JSON, which keeps the format: import-map of Tiled's JSON must give map.cmp byte
for byte as import-map of the TMX it came from, and those cells must be the changed ones. So
must a JSON map whose tilesets are files of their own, a .tsj and a .tsx. export-map OUT.tmj
writes what Tiled 1.8.2 writes for that map, Tiled's TMX of it is export-map's TMX byte for
byte, and tmxrasterizer draws it as render-map draws the level."""

import json
import os
import re
import shutil

import tool_support
from test_tiled_import import (ENCODINGS, SECTOR, changed_layers, check_imports_as, export_level,
                               reference_map)


def with_layer_format(tmx, target, encoding, compression):
    """A copy of the TMX at `tmx` (CSV layers, as the tool writes them) at `target`, every layer's
    data in `encoding` and `compression` as Tiled writes them."""
    text = tool_support.read_bytes(tmx).decode()

    def rewrite(match):
        gids = [int(v) for v in match.group(1).replace("\n", "").split(",")]
        if encoding == "csv":
            return match.group(0)
        attributes = 'encoding="base64"' + (' compression="%s"' % compression
                                            if compression else "")
        return "<data %s>\n   %s\n  </data>" % (
            attributes, tool_support.layer_data(gids, encoding, compression))

    text, count = re.subn(r'<data encoding="csv">(.*?)</data>', rewrite, text, flags=re.S)
    if count != 2:
        raise tool_support.CheckFailed("%s has %d CSV layers, not 2" % (tmx, count))
    tool_support.write_bytes(target, text.encode())


def json_layer_formats(path):
    """[(layer name, "array" or "base64", compression), ...] of a JSON map's tile layers."""
    with open(path) as f:
        document = json.load(f)
    return [(layer["name"], "array" if isinstance(layer["data"], list) else layer["encoding"],
             layer.get("compression", "")) for layer in document["layers"]]


def case_layer_formats(case):
    """Each layer format in Tiled's JSON: an array for CSV, base64 plain and compressed with
    zlib, gzip and zstd. Tiled's JSON keeps the TMX's format and imports as the TMX does."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    reference = reference_map(case, tmx, tiles, attributes, cells)
    changed = case.path("reference.tmx")

    def check_format(row):
        encoding, compression = row
        label = encoding + ("+" + compression if compression else "")
        source = case.path("formatted-%s.tmx" % label)
        with_layer_format(changed, source, encoding, compression)
        written = case.path("tiled-%s.json" % label)
        case.qt_program("tiled", "--export-map", "json", source, written)
        expected = "array" if encoding == "csv" else encoding
        case.check_equal(json_layer_formats(written),
                         [("tiles", expected, compression), ("attributes", expected, compression)],
                         "%s: Tiled's JSON keeps the layers' format" % label)
        check_imports_as(case, source, reference, "%s TMX" % label)
        check_imports_as(case, written, reference, "%s JSON" % label)

    case.each(ENCODINGS, check_format)


def case_external_tilesets(case):
    """A JSON map whose tileset "tiles" is a .tsj file and tileset "attributes" a .tsx file,
    both written by Tiled in a folder of their own: it imports as the embedded map does, and
    without the .tsj file it is refused with one line naming it."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    tiles, attributes, cells = changed_layers(tmx)
    reference = reference_map(case, tmx, tiles, attributes, cells)

    os.makedirs(case.path("sets"))
    external = []
    for tileset, ending in zip(tool_support.embedded_tilesets(), ("tsj", "tsx")):
        first_gid = tileset.pop("firstgid")
        tileset.update({"type": "tileset", "version": "1.8", "tiledversion": "1.8.2",
                        "image": os.path.join("..", tileset["image"])})
        source = case.path("sets", tileset["name"] + "-mine.json")
        with open(source, "w") as f:
            json.dump(tileset, f)
        target = case.path("sets", "%s.%s" % (tileset["name"], ending))
        case.qt_program("tiled", "--export-tileset", source, target)
        os.remove(source)
        external.append({"firstgid": first_gid,
                         "source": "sets/%s.%s" % (tileset["name"], ending)})
    with open(case.path("sets", "tiles.tsj")) as f:
        case.check_equal(json.load(f).get("tilecount"), tool_support.TILE_LIMIT,
                         "Tiled wrote tiles.tsj with its 1024 tiles")

    source = case.path("mine.tmx")
    shutil.copy(case.tiled_map(tool_support.json_map(
        [("tiles", tiles, True), ("attributes", attributes, False)], "base64", "gzip",
        tilesets=external), "external"), source)
    written = case.path("external.json")
    case.qt_program("tiled", "--export-map", "json", source, written)
    with open(written) as f:
        tilesets = json.load(f)["tilesets"]
    case.check_equal(tilesets, external, "Tiled's JSON names both tileset files, embeds neither")
    check_imports_as(case, written, reference, "external tilesets")

    os.remove(case.path("sets", "tiles.tsj"))
    game = case.game_copy("game-missing-tileset", tiles_in=SECTOR)
    before = tool_support.snapshot(game)
    line = case.check_refused(case.tool("import-map", game, SECTOR, written), written, before,
                              game, "a missing .tsj")
    case.check("tiles.tsj" in line, "the line names the missing tileset", line)


def case_exported_json(case):
    """export-map level.tmj: the text Tiled 1.8.2 writes for it (Tiled saves it back byte for
    byte), Tiled's TMX of it is export-map's level.tmx byte for byte, and either imports back
    leaving every file of the game as it was. The content decides, not the name: the JSON
    map renamed .tmx imports too, and .JSON in capitals writes JSON."""
    game = case.game_copy(tiles_in=SECTOR)
    tmx = export_level(case, game)
    level = case.path("level.tmj")
    case.check_status(case.tool("export-map", game, SECTOR, level), 0, "export-map level.tmj")
    text = tool_support.read_bytes(level)
    case.check(text.startswith(b'{ "compressionlevel":-1,') and b'"data":[' in text,
               "level.tmj is JSON with its layers as arrays")

    resaved = case.path("resaved.json")
    case.qt_program("tiled", "--export-map", "json", level, resaved)
    case.check_equal(tool_support.read_bytes(resaved), text,
                     "Tiled writes level.tmj back byte for byte")
    back = case.path("back.tmx")
    case.qt_program("tiled", "--export-map", level, back)
    case.check_equal(tool_support.read_bytes(back), tool_support.read_bytes(tmx),
                     "Tiled's TMX of level.tmj is export-map's level.tmx")

    before = tool_support.snapshot(game)
    renamed = case.path("json-inside.tmx")
    shutil.copy(level, renamed)
    for path in (level, back, renamed):
        case.check_status(case.tool("import-map", game, SECTOR, path), 0,
                          "import-map %s" % os.path.basename(path))
        case.check_unchanged(game, before, "%s: every file of the game as it was"
                             % os.path.basename(path))

    upper = case.path("UPPER.JSON")
    case.check_status(case.tool("export-map", game, SECTOR, upper), 0, "export-map UPPER.JSON")
    case.check(tool_support.read_bytes(upper).replace(b'"UPPER-', b'"level-') == text
               and os.path.isfile(case.path("UPPER-tiles.png"))
               and os.path.isfile(case.path("UPPER-attributes.png")),
               "UPPER.JSON is the same JSON, its pictures UPPER-tiles.png and "
               "UPPER-attributes.png")


def case_drawn_as_render_map(case):
    """tmxrasterizer draws export-map's JSON as render-map draws the level."""
    game = case.game_copy()
    level = case.path("s3.tmj")
    case.check_status(case.tool("export-map", game, 3, level), 0, "export-map s3.tmj")
    rendered = case.path("s3-render.png")
    case.check_status(case.tool("render-map", game, 3, rendered), 0, "render-map 3")
    rasterized = case.path("s3-tiled.png")
    case.qt_program("tmxrasterizer", "--no-smoothing", level, rasterized)
    render = tool_support.read_png(rendered)
    tiled = tool_support.read_png(rasterized)
    case.check_equal((tiled.width, tiled.height), (render.width, render.height),
                     "tmxrasterizer's picture has render-map's size")
    expected, actual = render.rgb(), tiled.rgb()
    differing = sum(1 for i in range(0, len(expected), 3) if expected[i:i + 3] != actual[i:i + 3])
    case.check(differing == 0 and len(set(render.pixels)) >= 6,
               "tmxrasterizer's picture is render-map's in RGB, and shows the level's tiles",
               "%d pixels differ" % differing)


def case_refused_json(case):
    """A JSON map with a number that is no whole one: one line naming the map and the key."""
    game = case.game_copy(tiles_in=SECTOR)
    level = case.path("level.tmj")
    case.check_status(case.tool("export-map", game, SECTOR, level), 0, "export-map level.tmj")
    text = tool_support.read_bytes(level).replace(b'\n "height":300,', b'\n "height":300.5,')
    tool_support.write_bytes(level, text)
    before = tool_support.snapshot(game)
    line = case.check_refused(case.tool("import-map", game, SECTOR, level), level, before, game,
                              "a height of 300.5")
    case.check("height 300.5 is not a whole number" in line, "the line names the height", line)


if __name__ == "__main__":
    tool_support.run([case_layer_formats, case_external_tilesets, case_exported_json,
                      case_drawn_as_render_map, case_refused_json])
