"""What the rovan-tool tests share: running the tool and Tiled's programs, a copy of the demo
game directory for each case, the game's files (map.cmp, mods.vga) and PNG pictures read and
written with the Python standard library alone, and a small runner that prints every check.

A test script lists its cases and hands them to run():

    import tool_support

    def case_something(case):
        game = case.game_copy()
        result = case.tool("export-map", game, "1", case.path("level.tmx"))
        case.check_status(result, 0, "export-map")
        ...

    tool_support.run([case_something])

Each case works in a folder of its own below one temporary folder, which is removed when every
case passed and kept, with its path printed, when one failed. No X display is needed: Tiled and
tmxrasterizer run on Qt's offscreen platform with configuration and runtime folders of their
own.
"""

import argparse
import base64
import gzip
import itertools
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402  (the VGA default palette, computed independently of the program)

VGA_PALETTE = harness.VGA_PALETTE

MAP_COLUMNS = 20
MAP_ROWS = 300
MAP_CELLS = MAP_COLUMNS * MAP_ROWS
TILE_SIDE = 16
TILE_RECORD_BYTES = 128
SECTORS = (1, 2, 3, 4, 5)

# The level TMX's tilesets as the tool writes them: tiles from gid 1 (1024 of them), then the 64
# attribute values.
TILES_FIRST_GID = 1
TILE_LIMIT = 1024
ATTRIBUTES_FIRST_GID = TILES_FIRST_GID + TILE_LIMIT
ATTRIBUTE_VALUES = 64

# Colour number 0 to 15 of a tile pixel -> the VGA palette index the game shows it with. Several
# numbers share an index: 0, 10 and 11 are black (0), 1 and 12 dark grey (8), 13 and 15 red (4).
TILE_COLOUR_MAP = (0, 8, 12, 6, 9, 7, 3, 15, 11, 1, 0, 0, 8, 4, 14, 4)
TILE_DISPLAY_COLOURS = tuple(VGA_PALETTE[index] for index in TILE_COLOUR_MAP)

TIMEOUT_S = 60


class CheckFailed(Exception):
    """A check of a case did not hold."""


# --- PNG -----------------------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS_OF_COLOUR_TYPE = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


class Picture:
    """A decoded PNG: indexed (one palette index a pixel, the palette a list of (r, g, b)) or
    RGBA (four bytes a pixel)."""

    def __init__(self, width, height, indexed, pixels, palette=None):
        self.width = width
        self.height = height
        self.indexed = indexed
        self.pixels = pixels
        self.palette = palette

    def rgb(self):
        """Every pixel's (r, g, b) as bytes, three a pixel. A pixel's alpha darkens it as if it
        lay on black, so a transparent pixel is black."""
        if self.indexed:
            if max(self.pixels) >= len(self.palette):
                raise CheckFailed("a pixel's index %d lies outside the palette of %d colours"
                                  % (max(self.pixels), len(self.palette)))
            out = bytearray(3 * len(self.pixels))
            for channel in range(3):
                table = bytes(colour[channel] for colour in self.palette)
                out[channel::3] = self.pixels.translate(table.ljust(256, b"\0"))
            return bytes(out)
        count = self.width * self.height
        pixels = self.pixels
        out = bytearray(count * 3)
        for channel in range(3):
            out[channel::3] = pixels[channel::4]
        alphas = pixels[3::4]
        if alphas.count(255) != count:
            for i, a in enumerate(alphas):
                if a != 255:
                    out[3 * i:3 * i + 3] = bytes((c * a + 127) // 255
                                                 for c in pixels[4 * i:4 * i + 3])
        return bytes(out)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _add_bytes(a, b):
    """Byte-wise sum modulo 256 of two byte strings of one length, with Python's big numbers:
    each byte gets a 16-bit lane of its own, so no carry reaches the next."""
    lanes_a = bytearray(2 * len(a))
    lanes_b = bytearray(2 * len(b))
    lanes_a[1::2] = a
    lanes_b[1::2] = b
    total = int.from_bytes(lanes_a, "big") + int.from_bytes(lanes_b, "big")
    return bytearray(total.to_bytes(2 * len(a) + 1, "big")[2::2])


def _unfilter(raw, height, row_bytes, pixel_bytes):
    rows = []
    previous = bytearray(row_bytes)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + row_bytes])
        at += 1 + row_bytes
        if kind == 1:
            for channel in range(pixel_bytes):
                line[channel::pixel_bytes] = bytes(
                    itertools.accumulate(line[channel::pixel_bytes], lambda s, v: (s + v) & 0xFF))
        elif kind == 2:
            line = _add_bytes(line, previous)
        elif kind == 3:
            for i in range(row_bytes):
                left = line[i - pixel_bytes] if i >= pixel_bytes else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(row_bytes):
                left = line[i - pixel_bytes] if i >= pixel_bytes else 0
                up_left = previous[i - pixel_bytes] if i >= pixel_bytes else 0
                line[i] = (line[i] + _paeth(left, previous[i], up_left)) & 0xFF
        elif kind != 0:
            raise CheckFailed("PNG row filter %d is unknown" % kind)
        rows.append(bytes(line))
        previous = line
    return rows


def decode_png(data):
    """A Picture of PNG bytes: indexed pictures of bit depth 1 to 8, and grey, RGB, grey with
    alpha and RGBA of 8 bits a channel, not interlaced."""
    if data[:8] != PNG_SIGNATURE:
        raise CheckFailed("not a PNG file")
    at = 8
    idat = []
    palette = None
    header = None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", data[at + 8 + length:
                                                                             at + 12 + length])[0]:
            raise CheckFailed("PNG chunk %r has a wrong CRC" % kind)
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise CheckFailed("PNG without IHDR")
    width, height, depth, colour_type, _compression, _filter, interlace = header
    if interlace != 0:
        raise CheckFailed("interlaced PNGs are not decoded here")
    channels = CHANNELS_OF_COLOUR_TYPE[colour_type]
    if colour_type != 3 and depth != 8:
        raise CheckFailed("only 8 bits a channel are decoded here, not %d" % depth)
    bits_per_pixel = channels * depth
    row_bytes = (width * bits_per_pixel + 7) // 8
    rows = _unfilter(zlib.decompress(b"".join(idat)), height, row_bytes,
                     max(1, bits_per_pixel // 8))
    if colour_type == 3:
        indices = bytearray()
        per_byte = 8 // depth
        mask = (1 << depth) - 1
        for row in rows:
            if depth == 8:
                indices += row
                continue
            for x in range(width):
                byte = row[x // per_byte]
                shift = 8 - depth * (x % per_byte + 1)
                indices.append((byte >> shift) & mask)
        return Picture(width, height, True, bytes(indices), palette)
    if colour_type == 6:
        return Picture(width, height, False, b"".join(rows))
    rgba = bytearray()
    for row in rows:
        for x in range(width):
            value = row[x * channels:(x + 1) * channels]
            if colour_type == 0:
                rgba += bytes((value[0], value[0], value[0], 255))
            elif colour_type == 4:
                rgba += bytes((value[0], value[0], value[0], value[1]))
            elif colour_type == 2:
                rgba += value + b"\xff"
            else:
                rgba += value
    return Picture(width, height, False, bytes(rgba))


def read_png(path):
    with open(path, "rb") as f:
        return decode_png(f.read())


def _filter_row(kind, line, previous, pixel_bytes):
    out = bytearray(len(line))
    for i, value in enumerate(line):
        left = line[i - pixel_bytes] if i >= pixel_bytes else 0
        up = previous[i]
        up_left = previous[i - pixel_bytes] if i >= pixel_bytes else 0
        predictor = (0, left, up, (left + up) >> 1, _paeth(left, up, up_left))[kind]
        out[i] = (value - predictor) & 0xFF
    return bytes(out)


def _chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def encode_png(width, height, pixels, palette=None, depth=8, grey=False):
    """PNG bytes: indexed (palette given; `pixels` one index a pixel, packed into `depth` bits),
    grey (`grey`; `pixels` one level a pixel, 0 to 2 ** depth - 1, packed alike) or RGBA
    (`pixels` four bytes a pixel). The rows take the five filter types in turn, as an image
    editor's adaptive filtering mixes them."""
    if palette is not None or grey:
        per_byte = 8 // depth
        rows = []
        for y in range(height):
            line = pixels[y * width:(y + 1) * width]
            if depth == 8:
                rows.append(bytes(line))
                continue
            packed = bytearray((width + per_byte - 1) // per_byte)
            for x, index in enumerate(line):
                packed[x // per_byte] |= index << (8 - depth * (x % per_byte + 1))
            rows.append(bytes(packed))
        pixel_bytes, colour_type = 1, (0 if grey else 3)
    else:
        rows = [bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height)]
        pixel_bytes, colour_type, depth = 4, 6, 8
    raw = bytearray()
    previous = bytes(len(rows[0]))
    for y, line in enumerate(rows):
        kind = y % 5
        raw.append(kind)
        raw += _filter_row(kind, line, previous, pixel_bytes)
        previous = line
    data = PNG_SIGNATURE + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth,
                                                       colour_type, 0, 0, 0))
    if palette is not None:
        data += _chunk(b"PLTE", b"".join(bytes(colour) for colour in palette))
    return data + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b"")


def write_png(path, width, height, pixels, palette=None, depth=8, grey=False):
    with open(path, "wb") as f:
        f.write(encode_png(width, height, pixels, palette, depth, grey))


# --- The game's files ----------------------------------------------------------------------

def decode_map(data):
    """The 6000 cells of map.cmp's bytes: runs that start with a count byte, literal and empty
    runs alternating from a literal one; a count of 0 is followed by a byte of that many empty
    cells and a literal run comes next. Anything after the 6000th cell is ignored."""
    cells = [0] * MAP_CELLS
    at = 0
    cell = 0
    literal = True
    while at < len(data) and cell < MAP_CELLS:
        count = data[at]
        at += 1
        if count == 0:
            if at >= len(data):
                break
            cell += data[at]
            at += 1
            literal = True
            continue
        if literal:
            for _ in range(count):
                if cell >= MAP_CELLS or at + 2 > len(data):
                    break
                cells[cell] = data[at] | data[at + 1] << 8
                cell += 1
                at += 2
        else:
            cell += count
        literal = not literal
    return cells


def decode_tile(record):
    """The 256 colour numbers of a 128-byte tile record: 16 rows of four 16-bit plane words, high
    byte first, plane 0 (bit 0 of the number) first, the leftmost pixel in the top bit."""
    colours = []
    for y in range(TILE_SIDE):
        words = [record[8 * y + 2 * p] << 8 | record[8 * y + 2 * p + 1] for p in range(4)]
        for x in range(TILE_SIDE):
            bit = 15 - x
            colours.append(sum(((words[p] >> bit) & 1) << p for p in range(4)))
    return colours


def encode_tile(colours):
    record = bytearray(TILE_RECORD_BYTES)
    for y in range(TILE_SIDE):
        for p in range(4):
            word = 0
            for x in range(TILE_SIDE):
                word |= ((colours[y * TILE_SIDE + x] >> p) & 1) << (15 - x)
            record[8 * y + 2 * p] = word >> 8
            record[8 * y + 2 * p + 1] = word & 0xFF
    return bytes(record)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def snapshot(folder):
    """Every file below `folder`, by its path relative to it, with its bytes."""
    files = {}
    for root, _dirs, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = read_bytes(path)
    return files


def describe_difference(before, after):
    gone = sorted(set(before) - set(after))
    new = sorted(set(after) - set(before))
    changed = sorted(p for p in set(before) & set(after) if before[p] != after[p])
    return "gone %r, new %r, changed %r" % (gone, new, changed)


# --- TMX -----------------------------------------------------------------------------------

def tmx_layers(path):
    """{layer name: [gid, ...]} of a TMX map whose layers are CSV, as the tool writes them."""
    root = ElementTree.parse(path).getroot()
    layers = {}
    for layer in root.iter("layer"):
        data = layer.find("data")
        if data.get("encoding") != "csv":
            raise CheckFailed("layer %s of %s is not CSV" % (layer.get("name"), path))
        layers[layer.get("name")] = [int(v) for v in data.text.replace("\n", "").split(",")]
    return layers


def set_tmx_layer(path, name, gids):
    """Rewrites the CSV cells of layer `name` of the TMX file at `path`, the rest as it was."""
    text = read_bytes(path).decode()
    pattern = re.compile(r'(<layer [^>]*name="%s"[^>]*>\s*<data encoding="csv">)(.*?)(</data>)'
                         % re.escape(name), re.S)
    csv = "\n" + ",\n".join(",".join(str(g) for g in gids[at:at + MAP_COLUMNS])
                             for at in range(0, len(gids), MAP_COLUMNS)) + "\n"
    text, count = pattern.subn(lambda m: m.group(1) + csv + m.group(3), text)
    if count != 1:
        raise CheckFailed("%s has %d CSV layers named %s" % (path, count, name))
    write_bytes(path, text.encode())


def cells_of_layers(tiles, attributes):
    """map.cmp cell values of the gids of the two layers the tool writes."""
    cells = []
    for tile_gid, attribute_gid in zip(tiles, attributes):
        tile = 0 if tile_gid == 0 else tile_gid - TILES_FIRST_GID
        bits = 0 if attribute_gid == 0 else attribute_gid - ATTRIBUTES_FIRST_GID
        cells.append(tile << 6 | bits)
    return cells


def tmx_data_formats(path):
    """[(layer name, encoding, compression), ...] of a TMX file's layers."""
    root = ElementTree.parse(path).getroot()
    return [(layer.get("name"), layer.find("data").get("encoding", ""),
             layer.find("data").get("compression", "")) for layer in root.iter("layer")]


# --- Tiled JSON maps ------------------------------------------------------------------------

def layer_data(gids, encoding, compression):
    """A JSON layer's "data": a list of gids, or base64 of their 32-bit little-endian bytes,
    compressed as asked (zstd by the zstd command)."""
    if encoding == "csv":
        return list(gids)
    raw = b"".join(g.to_bytes(4, "little") for g in gids)
    if compression == "zlib":
        raw = zlib.compress(raw)
    elif compression == "gzip":
        raw = gzip.compress(raw)
    elif compression == "zstd":
        if shutil.which("zstd") is None:
            raise CheckFailed("the zstd command is not installed (tools/install-deps installs it)")
        raw = subprocess.run(["zstd", "-q", "-c"], input=raw, capture_output=True,
                             check=True).stdout
    return base64.b64encode(raw).decode()


def embedded_tilesets(tile_side=TILE_SIDE):
    """The two tilesets as export-map writes them, their pictures beside the map."""
    return [
        {"firstgid": TILES_FIRST_GID, "name": "tiles", "tilewidth": tile_side,
         "tileheight": tile_side, "tilecount": TILE_LIMIT, "columns": 16, "margin": 0,
         "spacing": 0, "image": "level-tiles.png", "imagewidth": 256, "imageheight": 1024},
        {"firstgid": ATTRIBUTES_FIRST_GID, "name": "attributes", "tilewidth": tile_side,
         "tileheight": tile_side, "tilecount": ATTRIBUTE_VALUES, "columns": 8, "margin": 0,
         "spacing": 0, "image": "level-attributes.png", "imagewidth": 128, "imageheight": 128},
    ]


def json_map(layers, encoding="csv", compression="", tilesets=None, width=MAP_COLUMNS,
             height=MAP_ROWS, tile_side=TILE_SIDE):
    """A Tiled JSON map holding `layers`, [(name, gids, visible)], each layer's data in the
    encoding and compression given."""
    json_layers = []
    for number, (name, gids, visible) in enumerate(layers, start=1):
        layer = {"id": number, "name": name, "type": "tilelayer", "x": 0, "y": 0,
                 "width": width, "height": height, "opacity": 1, "visible": visible,
                 "data": layer_data(gids, encoding, compression)}
        if encoding != "csv":
            layer["encoding"] = encoding
        if compression:
            layer["compression"] = compression
        json_layers.append(layer)
    return {"type": "map", "version": "1.8", "tiledversion": "1.8.2",
            "orientation": "orthogonal", "renderorder": "right-down", "infinite": False,
            "width": width, "height": height, "tilewidth": tile_side, "tileheight": tile_side,
            "compressionlevel": -1, "nextlayerid": len(layers) + 1, "nextobjectid": 1,
            "tilesets": tilesets if tilesets is not None else embedded_tilesets(tile_side),
            "layers": json_layers}


# --- Running programs ----------------------------------------------------------------------

class Result:
    def __init__(self, argv, completed):
        self.argv = argv
        self.status = completed.returncode
        self.out = completed.stdout.decode("utf-8", "replace")
        self.err = completed.stderr.decode("utf-8", "replace")

    def describe(self):
        return "%s: status %d, stdout %r, stderr %r" % (" ".join(self.argv), self.status,
                                                         self.out[-2000:], self.err[-2000:])


class Case:
    """One case's folder, programs and checks."""

    def __init__(self, name, folder, tool, build):
        self.name = name
        self.folder = folder
        self.tool_path = tool
        self.build = build
        self.checks = 0

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def game_copy(self, name="game", tiles_in=None):
        """A fresh copy of the demo game directory the build made. With `tiles_in` (a sector),
        that sector's mods.vga is filled up to the 1024 tiles a cell can name, blank tiles
        after its own, so that a map may name any tile."""
        demo = os.path.join(self.build, "demo")
        if not os.path.isfile(os.path.join(demo, "XENON2.EXE")):
            raise CheckFailed("no demo game directory in %s (the build makes it)" % demo)
        target = self.path(name)
        shutil.copytree(demo, target)
        if tiles_in is not None:
            mods = os.path.join(target, "s%d" % tiles_in, "mods.vga")
            with open(mods, "rb") as f:
                tiles = f.read()
            with open(mods, "wb") as f:
                f.write(tiles + bytes(1024 * TILE_RECORD_BYTES - len(tiles)))
        return target

    def run(self, argv, env=None):
        try:
            completed = subprocess.run(argv, cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=TIMEOUT_S)
        except FileNotFoundError:
            raise CheckFailed("%s is not installed (tools/install-deps installs it)" % argv[0])
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s did not end within %d s" % (" ".join(argv), TIMEOUT_S))
        return Result(argv, completed)

    def tool(self, *args):
        """Runs rovan-tool with a data folder of the case's own, so the copies it makes before
        a change go there and never into the user's folder of backups."""
        env = dict(os.environ)
        env["XDG_DATA_HOME"] = self.path("data-home")
        return self.run([self.tool_path] + [str(a) for a in args], env=env)

    def qt_environment(self):
        """Tiled's programs on Qt's offscreen platform, with folders of their own for what
        they keep, so no display and no user's settings are involved."""
        home = self.path("qt-home")
        for sub in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith("XDG_")}
        env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": home,
                    "XDG_CONFIG_HOME": os.path.join(home, "config"),
                    "XDG_DATA_HOME": os.path.join(home, "data"),
                    "XDG_CACHE_HOME": os.path.join(home, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        return env

    def qt_program(self, *argv):
        """Runs tiled or tmxrasterizer; a failure to run is a failed check."""
        result = self.run([str(a) for a in argv], env=self.qt_environment())
        self.check_status(result, 0, argv[0] + " " + os.path.basename(str(argv[-1])))
        return result

    def tiled_map(self, document, name):
        """Tiled's TMX of a JSON map: `name`.tmj in the case's folder, then
        `tiled --export-map` writes `name`.tmx beside it. Returns the TMX's path."""
        source = self.path(name + ".tmj")
        with open(source, "w") as f:
            json.dump(document, f)
        target = self.path(name + ".tmx")
        self.qt_program("tiled", "--export-map", source, target)
        return target

    # Checks.

    def check(self, condition, what, detail=""):
        if not condition:
            raise CheckFailed("%s%s" % (what, (": " + detail) if detail else ""))
        self.checks += 1
        print("ok: %s: %s" % (self.name, what), flush=True)

    def check_equal(self, actual, expected, what):
        self.check(actual == expected, what, "got %r, expected %r" % (actual, expected))

    def check_status(self, result, status, what):
        self.check(result.status == status, "%s ends with status %d" % (what, status),
                   result.describe())

    def check_unchanged(self, folder, before, what):
        after = snapshot(folder)
        self.check(after == before, what, describe_difference(before, after))

    def each(self, rows, function):
        """function(row) for every row of a table, each row's failure reported and the case
        failed at the end, so that one wrong row does not hide the others."""
        failures = []
        for row in rows:
            try:
                function(row)
            except CheckFailed as e:
                print("FAIL: %s: %s" % (self.name, e), flush=True)
                failures.append(str(e))
        if failures:
            raise CheckFailed("%d of %d rows failed" % (len(failures), len(rows)))

    def check_refused(self, result, named, before, game, what):
        """Status 1, one line on stderr naming `named`, nothing on stdout, and every file of the
        game directory as it was."""
        self.check_status(result, 1, what)
        lines = result.err.splitlines()
        self.check(len(lines) == 1 and named in lines[0] and result.out == "",
                   "%s: one line naming %s" % (what, os.path.basename(named)), result.describe())
        self.check_unchanged(game, before, "%s: every file of the game as it was" % what)
        return lines[0]


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="the rovan-tool program")
    parser.add_argument("--build", required=True, help="the build folder (holds demo/)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    return parser.parse_args()


def run(cases):
    """Runs each case in a folder of its own, prints what it checked, and ends the process:
    status 0 when every case passed, 1 otherwise."""
    args = parse_args()
    tool = os.path.abspath(args.tool)
    build = os.path.abspath(args.build)
    script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    top = tempfile.mkdtemp(prefix="rovan-%s-" % script)
    failed = []
    checks = 0
    for function in cases:
        name = function.__name__
        folder = os.path.join(top, name)
        os.makedirs(folder)
        case = Case(name, folder, tool, build)
        try:
            function(case)
        except CheckFailed as e:
            failed.append(name)
            print("FAIL: %s: %s" % (name, e), flush=True)
        except Exception:  # a fault of the test itself: still report the other cases
            failed.append(name)
            print("FAIL: %s stopped with an exception" % name, flush=True)
            traceback.print_exc(file=sys.stdout)
        checks += case.checks
    if failed or args.keep:
        print("kept to look at: %s" % top)
    else:
        shutil.rmtree(top, ignore_errors=True)
    if failed:
        print("FAIL: %s: %d of %d cases failed: %s" % (script, len(failed), len(cases),
                                                      ", ".join(failed)))
        sys.exit(1)
    print("PASS: %s (%d cases, %d checks)" % (script, len(cases), checks))
    sys.exit(0)
