#!/usr/bin/env python3
"""rovan-tool.exe under Wine against rovan-tool on Linux: the same commands on two copies of one
game directory must give the same exit status, the same files written byte for byte, and leave
the two game directories byte for byte alike (but for the file of the game directory's lock,
which only Windows has).

  compare_tool.py --linux build/rovan-tool --windows build-windows/rovan-tool.exe \\
                  --game build/demo [--wine wine]

Each side works in a folder of its own below one temporary folder, with relative paths, so the
two command lines are the same words. Wine runs in a prefix of its own below that folder (its
first start makes it, which takes some seconds). The temporary folder is removed when every
comparison held and kept, with its path printed, when one did not.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tool"))
import tool_support  # noqa: E402  (TMX layers and PNG pictures with the standard library)

TIMEOUT_S = 300
# The file of the game directory's lock on Windows, which has no lock on a folder itself.
WINDOWS_LOCK_FILE = "game/.rovan-lock"

# The commands, in order, each run on both sides in the side's own folder. "game" is the side's
# copy of the game directory; files are written beside it. An edited map and tile sheet are
# made between the exports and the imports (edit below).
COMMANDS = [
    ["render-map", "game", "1", "level1.png"],
    ["render-map", "game", "4", "level4.png"],
    ["export-map", "game", "1", "level1.tmx"],
    ["export-map", "game", "2", "level2.tmj"],
    ["export-tiles", "game", "1", "tiles1.png"],
    ["export-tiles", "game", "3", "tiles3.png"],
    ["values", "game"],
    ["export-events", "game", "4", "events4.csv"],
    ["export-events", "game", "4", "events4.json", "--json"],
    "edit",
    ["import-map", "game", "1", "edited.tmx", "--backups", "backups"],
    ["import-map", "game", "2", "level2.tmj", "--backups", "backups"],
    ["import-tiles", "game", "3", "edited.png", "--backups", "backups"],
    ["import-tiles", "game", "3", "tiles1.png", "--backups", "backups"],
    ["values", "game", "3=123", "17=9999", "--backups", "backups"],
    ["values", "game"],
    ["apply-events", "game", "2", "50", "100", "0", "10", "-20", "0", "5", "--backups",
     "backups"],
    ["event-stats", "game", "2"],
    ["import-events", "game", "4", "events4.json", "--backups", "backups"],
    ["import-events", "game", "4", "edited-events.csv", "--backups", "backups"],
    ["check", "game"],
    # Refusals: a sector that is not there and a file that is not a map.
    ["render-map", "game", "6", "none.png"],
    ["import-map", "game", "1", "tiles1.png", "--backups", "backups"],
    ["import-events", "game", "4", "level1.tmx", "--backups", "backups"],
]


# The game's files the commands above change (or make), as found in the demo.
CHANGED_FILES = sorted(["XENON2.EXE", "s1/map.cmp", "s2/EVENTS.OLD", "s2/EVENTS.PC",
                        "s3/mods.vga", "s4/EVENTS.OLD", "s4/EVENTS.PC"])


def edit(folder):
    """The same edits on both sides: edited.tmx is level1.tmx with its first three cells set to
    tiles 1, 2 and 3, edited.png is tiles3.png with its first pixel's colour changed, and
    edited-events.csv is events4.csv with the first event's word 2 set to 33, saved as a
    spreadsheet saves it (a byte-order mark, `;` between quoted fields, CRLF)."""
    shutil.copy(os.path.join(folder, "level1.tmx"), os.path.join(folder, "edited.tmx"))
    tiles = tool_support.tmx_layers(os.path.join(folder, "edited.tmx"))["tiles"]
    tool_support.set_tmx_layer(os.path.join(folder, "edited.tmx"), "tiles", [1, 2, 3] + tiles[3:])
    sheet = tool_support.read_png(os.path.join(folder, "tiles3.png"))
    pixels = bytearray(sheet.pixels)
    pixels[0] = (pixels[0] + 1) % 16
    tool_support.write_png(os.path.join(folder, "edited.png"), sheet.width, sheet.height,
                           bytes(pixels), sheet.palette)
    with open(os.path.join(folder, "events4.csv"), encoding="ascii") as f:
        rows = [line.split(",") for line in f.read().splitlines()]
    rows[1][2] = "33"
    with open(os.path.join(folder, "edited-events.csv"), "w", encoding="utf-8-sig",
              newline="") as f:
        f.write("".join(";".join('"%s"' % field for field in row) + "\r\n" for row in rows))


def every_file(folder):
    """Relative path (with '/') -> bytes, of every file below `folder` but the backups, whose
    run folders are named by the time."""
    files = {}
    for root, folders, names in os.walk(folder):
        folders[:] = sorted(d for d in folders if d != "backups")
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return files


def backup_files(folder):
    """The files of the backups, by their path below the run folder, with the contents of each
    copy: what was copied, whatever the run folder's time."""
    copies = []
    root = os.path.join(folder, "backups")
    for run in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        if run == "first":
            continue
        for name, data in sorted(every_file(os.path.join(root, run)).items()):
            if name != ".rovan-game":
                copies.append((name, data))
    return sorted(copies)


def run(command, folder, timeout=TIMEOUT_S, env=None):
    result = subprocess.run(command, cwd=folder, capture_output=True, timeout=timeout, env=env)
    return result.returncode, result.stdout, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--linux", required=True, help="rovan-tool built for Linux")
    parser.add_argument("--windows", required=True, help="rovan-tool.exe built for Windows")
    parser.add_argument("--game", required=True, help="a game directory (the demo)")
    parser.add_argument("--wine", default="wine", help="the Wine program")
    arguments = parser.parse_args()

    work = tempfile.mkdtemp(prefix="rovan-wine-tool-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)  # the tool needs no window; Wine then starts none
    sides = {"linux": [os.path.abspath(arguments.linux)],
             "windows": [arguments.wine, os.path.abspath(arguments.windows)]}
    folders = {}
    for side in sides:
        folders[side] = os.path.join(work, side)
        shutil.copytree(arguments.game, os.path.join(folders[side], "game"))

    failures = []
    for command in COMMANDS:
        if command == "edit":
            for side in sides:
                edit(folders[side])
            continue
        results = {side: run(program + command, folders[side], env=env)
                   for side, program in sides.items()}
        line = " ".join(command)
        (status, out, err), (wstatus, wout, werr) = results["linux"], results["windows"]
        # Output names files as the user gave them, so it is the same words on both sides; a
        # line that quotes a system error may differ (the C library's texts are not Wine's).
        same_output = out.replace(b"\r\n", b"\n") == wout.replace(b"\r\n", b"\n")
        if status != wstatus:
            failures.append(f"{line}: status {status} on Linux, {wstatus} under Wine "
                            f"({werr.decode(errors='replace').strip()[:300]})")
        elif not same_output:
            failures.append(f"{line}: standard output differs:\n  Linux: {out[:300]!r}\n"
                            f"  Wine:  {wout[:300]!r}")
        linux_files, windows_files = every_file(folders["linux"]), every_file(folders["windows"])
        windows_files.pop(WINDOWS_LOCK_FILE, None)
        differing = sorted(name for name in set(linux_files) | set(windows_files)
                           if linux_files.get(name) != windows_files.get(name))
        if differing:
            failures.append(f"{line}: files differ after it: {', '.join(differing)}")
        alike = status == wstatus and same_output and not differing
        print(f"{'ok' if alike else 'FAIL'}: {line} (status {status} and {wstatus}, "
              f"{len(linux_files)} files)")
    # The changes were made, not only alike: each file the commands change differs from the
    # game directory's own.
    original = every_file(arguments.game)
    changed = sorted(name for name, data in every_file(os.path.join(folders["linux"], "game"))
                     .items() if original.get(name) != data)
    if changed != CHANGED_FILES:
        failures.append(f"the commands changed {changed}, not {CHANGED_FILES}")
    else:
        print(f"ok: the commands changed {', '.join(changed)}")
    if backup_files(folders["linux"]) != backup_files(folders["windows"]):
        failures.append("the backups hold different copies")
    else:
        print(f"ok: the backups hold the same {len(backup_files(folders['linux']))} copies")

    if failures:
        print(f"\n{len(failures)} comparisons failed; kept for inspection: {work}")
        for failure in failures:
            print("  " + failure)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print(f"PASS: {len(COMMANDS) - 1} commands gave the same bytes on Linux and under Wine "
          f"(but {WINDOWS_LOCK_FILE}, the Windows lock's own file)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
