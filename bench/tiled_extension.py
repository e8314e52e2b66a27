#!/usr/bin/env python3
"""How long Tiled takes to open and save a full level through the ROVAN extension, against
rovan-tool's export-map and import-map alone, and against Tiled converting a TMX to a TMX (its
own start and end, with no extension at work).

    python3 bench/tiled_extension.py --build build [--runs 15]

Each command runs --runs times, the fastest run counts (the minimum is the run least disturbed
by the rest of the machine), and the ratios are printed. Every save writes: map.cmp is put back
as it was before each run, outside the timing. Tiled runs on Qt's offscreen platform with
folders of its own; nothing of the user's is read or written."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tool"))
import tool_support  # noqa: E402


def fastest(runs, argv, env, before=None):
    """The shortest wall time of `runs` runs of argv, in seconds; each must end with status 0."""
    best = None
    for _ in range(runs):
        if before is not None:
            before()
        start = time.perf_counter()
        completed = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True)
        took = time.perf_counter() - start
        if completed.returncode != 0:
            sys.exit("%s: status %d: %s" % (" ".join(argv), completed.returncode,
                                            completed.stderr.decode(errors="replace")))
        best = took if best is None else min(best, took)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build", help="the build folder (rovan-tool, demo/)")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "rovan-tool"))
    top = tempfile.mkdtemp(prefix="rovan-bench-tiled-")
    try:
        game = os.path.join(top, "game")
        shutil.copytree(os.path.join(args.build, "demo"), game)
        home = os.path.join(top, "home")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith("XDG_")}
        env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": home, "TMPDIR": top,
                    "XDG_CONFIG_HOME": os.path.join(home, "config"),
                    "XDG_DATA_HOME": os.path.join(home, "data"),
                    "XDG_CACHE_HOME": os.path.join(home, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        for sub in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        subprocess.run([tool, "tiled-extension"], env=env, check=True, capture_output=True)

        map_cmp = os.path.join(game, "s1", "map.cmp")
        original = tool_support.read_bytes(map_cmp)
        opened = os.path.join(top, "opened.tmx")
        exported = os.path.join(top, "exported.tmx")
        copy = os.path.join(top, "copy.tmx")
        open_tiled = fastest(args.runs, ["tiled", "--export-map", map_cmp, opened], env)
        open_tool = fastest(args.runs, [tool, "export-map", game, "1", exported], env)
        tiled_alone = fastest(args.runs, ["tiled", "--export-map", exported, copy], env)

        # An edit of every tenth cell, so that each save writes the whole level anew.
        layers = tool_support.tmx_layers(opened)
        tiles = [tool_support.TILES_FIRST_GID + (i % 50) if i % 10 == 0 else gid
                 for i, gid in enumerate(layers["tiles"])]
        tool_support.set_tmx_layer(opened, "tiles", tiles)

        def put_back():
            tool_support.write_bytes(map_cmp, original)
        save_tiled = fastest(args.runs, ["tiled", "--export-map", opened, map_cmp], env, put_back)
        save_tool = fastest(args.runs, [tool, "import-map", game, "1", opened], env, put_back)

        print("fastest of %d runs, full level (sector 1 of the demo, 20 x 300 cells)" % args.runs)
        print("  Tiled, TMX to TMX (no extension)   %8.1f ms" % (1000 * tiled_alone))
        print("  open:  tiled --export-map map.cmp  %8.1f ms" % (1000 * open_tiled))
        print("         rovan-tool export-map       %8.1f ms" % (1000 * open_tool))
        print("  save:  tiled --export-map TMX map  %8.1f ms" % (1000 * save_tiled))
        print("         rovan-tool import-map       %8.1f ms" % (1000 * save_tool))
        print("ratios")
        print("  open through Tiled / export-map alone   %6.2f" % (open_tiled / open_tool))
        print("  save through Tiled / import-map alone   %6.2f" % (save_tiled / save_tool))
        print("  open through Tiled / Tiled TMX to TMX   %6.2f" % (open_tiled / tiled_alone))
        print("  save through Tiled / Tiled TMX to TMX   %6.2f" % (save_tiled / tiled_alone))
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
