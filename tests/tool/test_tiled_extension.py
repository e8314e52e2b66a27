"""The Tiled extension: `rovan-tool tiled-extension` installs it where Tiled looks for extensions
(the default folder below XDG_CONFIG_HOME), and the real Tiled then opens GAME/sN/map.cmp as the
map export-map writes, and saves into it through import-map: only the edited cells change and a
backup copy is taken; a map the level cannot keep, and a map.cmp another program changed after
the open, are refused with the tool's reason on Tiled's standard error, a status that is not 0,
and map.cmp untouched; a path that is no sector's map.cmp is refused with a line saying what
the extension opens. tmxrasterizer draws the opened map as render-map draws the level, tiles
the sector lacks included. Every open and save leaves the folder of temporary files empty."""

import os
import re

import tool_support
from tool_support import ATTRIBUTES_FIRST_GID, MAP_COLUMNS, TILES_FIRST_GID

# (row, column): (tile, attribute bits) of the cells an edit changes.
EDITS = {(0, 0): (5, 0), (42, 7): (33, 9), (299, 19): (2, 63)}


def install(case):
    """Installs the extension into the default folder of Tiled's environment for this case;
    returns that environment, with TMPDIR a folder of the case's own."""
    env = case.qt_environment()
    env["TMPDIR"] = case.path("tmp")
    os.makedirs(env["TMPDIR"], exist_ok=True)
    result = case.run([case.tool_path, "tiled-extension"], env=env)
    case.check_status(result, 0, "rovan-tool tiled-extension")
    installed = os.path.join(env["XDG_CONFIG_HOME"], "tiled", "extensions", "rovan", "rovan.js")
    case.check(result.out.startswith(installed + ":") and os.path.isfile(installed),
               "the extension is in Tiled's extensions folder and the tool says where",
               result.describe())
    case.check('var ROVAN_TOOL = "%s";' % case.tool_path in tool_support.read_bytes(
        installed).decode(), "the extension names this rovan-tool by its absolute path")
    return env


def tiled(case, env, source, target):
    return case.run(["tiled", "--export-map", str(source), str(target)], env=env)


def check_no_temporaries(case, env, what):
    left = [name for name in os.listdir(env["TMPDIR"]) if name.startswith("rovan-tiled-")]
    case.check(not left, "%s: no temporary folder is left" % what, "%r" % left)


def open_level(case, env, game, sector, name="opened.tmx"):
    """Tiled opens GAME/sN/map.cmp and writes it as TMX: the TMX's path."""
    target = case.path(name)
    result = tiled(case, env, os.path.join(game, "s%d" % sector, "map.cmp"), target)
    case.check_status(result, 0, "tiled opens s%d/map.cmp" % sector)
    check_no_temporaries(case, env, "the open")
    return target


def case_open_is_the_exported_map(case):
    game = case.game_copy()
    env = install(case)
    opened = open_level(case, env, game, 1)
    exported = case.path("exported.tmx")
    case.check_status(case.tool("export-map", game, 1, exported), 0, "export-map")

    case.check_equal(tool_support.tmx_layers(opened), tool_support.tmx_layers(exported),
                     "the opened map's layers are export-map's")
    root = tool_support.ElementTree.parse(opened).getroot()
    case.check_equal([root.get(k) for k in ("width", "height", "tilewidth", "tileheight")],
                     ["20", "300", "16", "16"], "20 x 300 cells of 16 x 16")
    case.check_equal([layer.get("visible") for layer in root.iter("layer")], [None, "0"],
                     "layer attributes is hidden")
    tilesets = root.findall("tileset")
    case.check_equal([(t.get("firstgid"), t.get("name")) for t in tilesets],
                     [("1", "tiles"), ("1025", "attributes")], "the two tilesets")
    # The pictures outlive the open's temporary folder, and are export-map's.
    for tileset, own in zip(tilesets, ("exported-tiles.png", "exported-attributes.png")):
        picture = os.path.join(os.path.dirname(opened), tileset.find("image").get("source"))
        case.check(os.path.isfile(picture) and tool_support.read_bytes(picture)
                   == tool_support.read_bytes(case.path(own)),
                   "tileset %s's picture is there and is export-map's" % tileset.get("name"))

    before = tool_support.snapshot(game)
    back = case.tool("import-map", game, 1, opened)
    case.check_status(back, 0, "import-map of the opened map")
    case.check("already holds this; nothing was written" in back.err,
               "import-map writes nothing", back.describe())
    case.check_unchanged(game, before, "map.cmp keeps its bytes")


def case_edited_save(case):
    game = case.game_copy()
    env = install(case)
    map_path = os.path.join(game, "s1", "map.cmp")
    original = tool_support.read_bytes(map_path)
    edited = open_level(case, env, game, 1)
    layers = tool_support.tmx_layers(edited)
    tiles, attributes = list(layers["tiles"]), list(layers["attributes"])
    for (row, column), (tile, bits) in EDITS.items():
        tiles[row * MAP_COLUMNS + column] = TILES_FIRST_GID + tile
        attributes[row * MAP_COLUMNS + column] = ATTRIBUTES_FIRST_GID + bits if bits else 0
    tool_support.set_tmx_layer(edited, "tiles", tiles)
    tool_support.set_tmx_layer(edited, "attributes", attributes)

    # One Tiled opens sector 1 and saves it into sector 2, after the open's files are gone.
    saved_elsewhere = tiled(case, env, map_path, os.path.join(game, "s2", "map.cmp"))
    case.check_status(saved_elsewhere, 0, "tiled saves the opened s1 into s2/map.cmp")
    case.check_equal(tool_support.read_bytes(os.path.join(game, "s2", "map.cmp")), original,
                     "s2/map.cmp holds s1's level")

    result = tiled(case, env, edited, map_path)
    case.check_status(result, 0, "tiled saves the edited map into map.cmp")
    check_no_temporaries(case, env, "the save")
    before = tool_support.decode_map(original)
    after = tool_support.decode_map(tool_support.read_bytes(map_path))
    changed = {(i // MAP_COLUMNS, i % MAP_COLUMNS): after[i] for i in range(len(after))
               if after[i] != before[i]}
    case.check_equal(changed, {cell: tile << 6 | bits for cell, (tile, bits) in EDITS.items()},
                     "exactly the edited cells changed")
    backups = os.path.join(env["XDG_DATA_HOME"], "rovan", "backups")
    copies = [os.path.join(root, name) for root, _dirs, names in os.walk(backups)
              for name in names if name == "map.cmp" and os.sep + "first" + os.sep not in root
              and os.path.basename(root) == "s1"]
    case.check(len(copies) == 1 and tool_support.read_bytes(copies[0]) == original,
               "a backup copy of s1/map.cmp as it was", "%r" % copies)


def add_layer(path, name, gids):
    """Adds a CSV tile layer to a TMX file."""
    text = tool_support.read_bytes(path).decode()
    csv = ",\n".join(",".join(str(g) for g in gids[at:at + MAP_COLUMNS])
                     for at in range(0, len(gids), MAP_COLUMNS))
    layer = ('<layer id="9" name="%s" width="20" height="300">\n<data encoding="csv">\n%s\n'
             '</data>\n</layer>\n</map>' % (name, csv))
    tool_support.write_bytes(path, text.replace("</map>", layer).encode())


def case_refused_save(case):
    game = case.game_copy()
    env = install(case)
    opened = open_level(case, env, game, 1)
    notes = [0] * tool_support.MAP_CELLS
    notes[3 * MAP_COLUMNS + 2] = TILES_FIRST_GID + 7
    add_layer(opened, "notes", notes)
    before = tool_support.snapshot(game)
    result = tiled(case, env, opened, os.path.join(game, "s1", "map.cmp"))
    case.check(result.status != 0, "Tiled ends with a status other than 0", result.describe())
    case.check('layer "notes" holds a painted cell at x 2, y 3 (row 004/300 in the editor)'
               in result.err, "Tiled prints the tool's reason", result.describe())
    case.check_unchanged(game, before, "map.cmp is untouched")
    check_no_temporaries(case, env, "the refused save")


def case_changed_after_the_open(case):
    game = case.game_copy()
    env = install(case)
    opened = open_level(case, env, game, 3)
    # Another program changes map.cmp: an import of the level with one cell emptied.
    other = case.path("other.tmx")
    case.check_status(case.tool("export-map", game, 3, other), 0, "export-map")
    tiles = tool_support.tmx_layers(other)["tiles"]
    tiles[0] = 0
    tool_support.set_tmx_layer(other, "tiles", tiles)
    case.check_status(case.tool("import-map", game, 3, other), 0, "the other program's change")
    before = tool_support.snapshot(game)

    result = tiled(case, env, opened, os.path.join(game, "s3", "map.cmp"))
    case.check(result.status != 0, "Tiled ends with a status other than 0", result.describe())
    case.check(re.search(r"s3/map\.cmp has changed since it was read", result.err) is not None,
               "Tiled prints that map.cmp changed", result.describe())
    case.check_unchanged(game, before, "the other program's map.cmp stays")
    check_no_temporaries(case, env, "the refused save")


def case_tmxrasterizer_draws_the_level(case):
    """Sector 1 with mods.vga cut to its first 60 tiles, so that cells name tiles the sector
    lacks, which both draw as the missing tile."""
    game = case.game_copy()
    mods = os.path.join(game, "s1", "mods.vga")
    tool_support.write_bytes(mods, tool_support.read_bytes(mods)[:60 * 128])
    env = install(case)
    opened = open_level(case, env, game, 1)
    drawn = case.path("tiled.png")
    case.check_status(case.run(["tmxrasterizer", "--no-smoothing", opened, drawn], env=env), 0,
                      "tmxrasterizer")
    rendered = case.path("render.png")
    case.check_status(case.tool("render-map", game, 1, rendered), 0, "render-map")
    expected = tool_support.read_png(rendered)
    actual = tool_support.read_png(drawn)
    case.check_equal((actual.width, actual.height), (expected.width, expected.height),
                     "the two pictures' sizes")
    case.check(actual.rgb() == expected.rgb(), "tmxrasterizer draws render-map's pixels")
    case.check(len(set(expected.pixels)) >= 6, "the level shows its tiles")


def case_not_a_level(case):
    game = case.game_copy()
    env = install(case)
    elsewhere = case.path("elsewhere")
    demo_map = tool_support.read_bytes(os.path.join(game, "s1", "map.cmp"))
    paths = [case.path("map.cmp"), os.path.join(game, "s6", "map.cmp"),
             os.path.join(game, "s1", "level.cmp"), os.path.join(elsewhere, "s1", "map.cmp")]
    for path in paths:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tool_support.write_bytes(path, demo_map)
    opened = open_level(case, env, game, 1)
    out = case.path("out.tmx")

    def refused(path):
        what = os.path.relpath(path, case.folder)
        for source, target in ((path, out), (opened, path)):
            before = (tool_support.snapshot(game), tool_support.snapshot(elsewhere),
                      tool_support.read_bytes(path))
            result = tiled(case, env, source, target)
            case.check(result.status != 0, "%s: Tiled ends with a status other than 0" % what,
                       result.describe())
            case.check("ROVAN opens and saves only" in result.err and path in result.err,
                       "%s: the line names the file and what ROVAN opens" % what,
                       result.describe())
            case.check((tool_support.snapshot(game), tool_support.snapshot(elsewhere),
                        tool_support.read_bytes(path)) == before and not os.path.exists(out),
                       "%s: nothing was written" % what)
    case.each(paths, refused)
    check_no_temporaries(case, env, "the refusals")


if __name__ == "__main__":
    tool_support.run([case_open_is_the_exported_map, case_edited_save, case_refused_save,
                      case_changed_after_the_open, case_tmxrasterizer_draws_the_level,
                      case_not_a_level])
