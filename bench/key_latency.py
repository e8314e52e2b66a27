#!/usr/bin/env python3
"""Key-to-screen latency benchmark: the time from a key press to the first frame on the screen
that shows what the key changed, in rovan and in a minimal SDL program, in Xvfb.

    python3 bench/key_latency.py --build BUILD_FOLDER [--rounds 5] [--samples 20] [--scale 4]
                                 [--rovan PROGRAM]

The measuring is done by bench/key_latency (built with the benchmarks): it presses a key
through XTEST and watches the window with the DAMAGE extension; the key's frame is the first
damage after which a region of the frame differs from its picture before the key by enough
pixels that the moving stars cannot account for it. Each key press is one sample; the keys of a
scenario alternate (Down, Up) so that each one changes the picture, with a pause between them
so that keys never queue.

Scenarios:
  menu move    rovan's main menu (a rovan.cfg of 37 zero bytes in its folder makes it come
               first): Down and Up move the highlight.
  map cursor   the map editor on a copy of the build's demo game directory: Up and Down move
               the cursor cell in the bottom left corner.
  map page     the same: Page Up scrolls the view ten rows up, Page Down back.
  baseline     bench/minimal_sdl_loop: any key but Esc toggles the colour of a 40 x 40 block,
               and the frame is presented at once.

Each round starts every program afresh and runs every scenario once, in an order that turns
from round to round; the samples of all rounds are pooled. rovan runs at ROVAN_SCALE=SCALE,
the minimal program with --scale SCALE, both with the build's rovan.dat and catalogues where
rovan needs them; --rovan measures another rovan program (a build of another version) with
them. The goals: each rovan scenario's median at most 2 ms and its 90th percentile
at most 4 ms; the exit status is 1 when one is missed. The baseline's own figures show what the
machine can do at best.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))
import harness  # noqa: E402
import screens  # noqa: E402

GOAL_MEDIAN_MS = 2.0
GOAL_P90_MS = 4.0
# Xvfb's screen of 1920 x 1200 holds the 320 x 200 frame up to six times.
MAX_SCALE = 6
MINIMAL_LOOP_TITLE = "^minimal SDL loop$"
ROVAN_TITLE = "^ROVAN$"
# Between two keys: long enough for any redraw and present of the last one to be over, and a
# random part of JITTER_MS more, so that the keys fall at every point of the program's refresh
# cycle (60 Hz) and star cycle (100 Hz).
PAUSE_MS = 60
JITTER_MS = 40
# A key whose change has not shown after this long is a fault of the set-up, not a sample.
SAMPLE_TIMEOUT_MS = 3000
# rovan's main menu lies at (76, 70); its lines are listed in the black panel 8 pixels in.
MENU_LIST = (84, 78, 152, 94)
# The main menu's line of the map of sector 1.
MAP_MENU_LINE = 2


class Scenario:
    """Keys pressed in turn and the frame region (x, y, width, height) their change shows in;
    min_changed frame pixels of it must differ from before the key. Stars change a pixel or two
    of a region per step; each key here changes about a hundred or more."""

    def __init__(self, name, program, keys, region, min_changed, rovan):
        self.name = name
        self.program = program
        self.keys = keys
        self.region = region
        self.min_changed = min_changed
        self.rovan = rovan
        self.samples = []
        self.round_medians = []
        self.windows = set()
        self.check_max_ms = 0.0   # the longest read-back of the region
        self.unsure = 0           # samples timed only to within a span, by its end
        self.unsure_max_ms = 0.0  # the longest such span


SCENARIOS = [
    # The highlight's frame leaves one line and surrounds the next: about 350 pixels change.
    Scenario("rovan menu move", "menu", ("Down", "Up"), MENU_LIST, 100, True),
    # The cursor cell's outline moves one cell: about 90 pixels change in the two cells.
    Scenario("rovan map cursor move", "map", ("Up", "Down"), (0, 128, 16, 32), 40, True),
    # Ten rows of the demo's map scroll through the 320 x 160 map window; its top two rows of
    # cells are read back (about 2300 pixels change there), as a smaller read-back leaves less
    # doubt about which damage brought the change.
    Scenario("rovan map Page Up/Down", "map", ("Page_Up", "Page_Down"), (0, 0, 320, 32), 300,
             True),
    # The 40 x 40 block at (140, 80) changes colour: 1600 pixels.
    Scenario("baseline (minimal SDL)", "baseline", ("Down", "Up"), (140, 80, 40, 40), 800,
             False),
]

PROGRAMS = ["menu", "map", "baseline"]


def percentile(values, share):
    """Nearest rank: the smallest value with at least `share` of the values at or below it."""
    ordered = sorted(values)
    rank = max(1, math.ceil(share * len(ordered)))
    return ordered[rank - 1]


def minimal_has_scale(minimal):
    """Whether the minimal program takes --scale: its usage line names it."""
    result = subprocess.run([minimal, "--no-such-option"], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=harness.DEFAULT_TIMEOUT_S)
    return b"--scale" in result.stderr


def rovan_files(session, cfg):
    """The build's catalogues and rovan.dat, and the given rovan.cfg."""
    files = {name: screens.real_file(session, name) for name in ("english.msg", "german.msg")}
    files["rovan.cfg"] = cfg
    return files


def start_rovan(session, cfg, scale):
    app = session.start_rovan(catalogue=False, files=rovan_files(session, cfg),
                              data_file=screens.real_file(session, "rovan.dat"),
                              env={"ROVAN_SCALE": str(scale)})
    window = app.window(title=ROVAN_TITLE)
    session.wait_for_frame(window, screens.menu_shown, "rovan's main menu")
    return app, window


def start_program(session, which, scale, minimal, minimal_scaled, demo):
    """Starts one program and brings it to the screen its scenarios measure."""
    if which == "menu":
        # Language 0, an empty sector table and no game directory: the main menu comes first.
        app, _ = start_rovan(session, bytes(37), scale)
        return app
    if which == "map":
        cfg = bytes(36) + bytes([len(demo)]) + demo.encode()
        app, window = start_rovan(session, cfg, scale)
        window.press(*(["Down"] * MAP_MENU_LINE + ["Return"]))
        session.wait_for_frame(window, screens.map_editor_shown, "the map editor")
        return app
    folder = session.make_run_folder("minimal-run-%d" % len(session.programs), catalogue=False,
                                     data_file=False)
    argv = [minimal] + (["--scale", str(scale)] if minimal_scaled else [])
    app = session.start_program("minimal_sdl_loop", argv, folder)
    window = app.window(title=MINIMAL_LOOP_TITLE)
    block_x, block_y = 150, 90
    session.wait_for_frame(window, lambda f: f.pixel(block_x, block_y) != 0,
                           "the minimal program's block")
    return app


def measure(session, tool, scenario, samples):
    """Runs key_latency on the scenario's window and adds what it printed to the scenario;
    returns the samples in ms."""
    x, y, width, height = scenario.region
    title = ROVAN_TITLE if scenario.rovan else MINIMAL_LOOP_TITLE
    argv = [tool, "--title", title, "--keys", ",".join(scenario.keys), "--region", str(x),
            str(y), str(width), str(height), "--min-changed", str(scenario.min_changed),
            "--samples", str(samples), "--pause", str(PAUSE_MS), "--jitter", str(JITTER_MS),
            "--timeout", str(SAMPLE_TIMEOUT_MS)]
    timeout_s = (harness.DEFAULT_TIMEOUT_S
                 + samples * (PAUSE_MS + JITTER_MS + SAMPLE_TIMEOUT_MS) / 1000)
    try:
        result = subprocess.run(argv, env=harness.clean_environment(session.x_display()),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout_s)
    except subprocess.TimeoutExpired:
        raise harness.HarnessError("key_latency did not finish within %.0f s" % timeout_s)
    output = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0:
        raise harness.HarnessError("key_latency on %s ended with %s:\n%s%s" % (
            scenario.name, harness.describe_status(result.returncode), output,
            result.stderr.decode("utf-8", "replace")))
    values = []
    summary = None
    for line in output.splitlines():
        fields = line.split()
        if fields and fields[0] == "sample":
            values.append(float(fields[2]))
        elif fields and fields[0] == "window":
            scenario.windows.add(" ".join(fields[2:5]))  # size, "scale", factor
        elif fields and fields[0] == "summary":
            summary = dict(zip(fields[1::2], fields[2::2]))
            summary["unsure_ms"] = fields[-1]
    if len(values) != samples or summary is None:
        raise harness.HarnessError("key_latency gave %d samples of %d:\n%s"
                                   % (len(values), samples, output))
    scenario.check_max_ms = max(scenario.check_max_ms, float(summary["check_max"]))
    scenario.unsure += int(summary["unsure"])
    scenario.unsure_max_ms = max(scenario.unsure_max_ms, float(summary["unsure_ms"]))
    return values


def run_benchmark(build, rovan, rounds, samples, scale):
    minimal = os.path.join(build, "bench", "minimal_sdl_loop")
    tool = os.path.join(build, "bench", "key_latency")
    for path in (rovan, minimal, tool):
        if not os.access(path, os.X_OK):
            raise harness.HarnessError("%s is not built" % path)
    for name in ("rovan.dat", "english.msg", "german.msg"):
        if not os.path.exists(os.path.join(build, "data", name)):
            raise harness.HarnessError("%s/data/%s is not built" % (build, name))
    if not os.path.isdir(os.path.join(build, "demo")):
        raise harness.HarnessError("%s/demo is not built" % build)
    minimal_scaled = minimal_has_scale(minimal)

    session = harness.Session(rovan, build, "key_latency")
    failed = True
    try:
        # A copy: the editor may write backups and locks into the game directory it is given.
        demo = os.path.realpath(os.path.join(session.folder, "demo"))
        shutil.copytree(os.path.join(build, "demo"), demo)
        for round_index in range(rounds):
            turn = round_index % len(PROGRAMS)
            order = PROGRAMS[turn:] + PROGRAMS[:turn]
            for which in order:
                app = start_program(session, which, scale, minimal, minimal_scaled, demo)
                for scenario in (s for s in SCENARIOS if s.program == which):
                    values = measure(session, tool, scenario, samples)
                    scenario.samples += values
                    scenario.round_medians.append(statistics.median(values))
                app.stop()
            print("round %d of %d: %s" % (round_index + 1, rounds, "  ".join(
                "%s %.2f" % (s.name.split(" (")[0], s.round_medians[-1]) for s in SCENARIOS)),
                flush=True)
        failed = False
    finally:
        if failed:
            session.report_failure()
        session.close(keep_folder=failed)

    baseline = next(s for s in SCENARIOS if not s.rovan)
    baseline_median = statistics.median(baseline.samples)
    print()
    print("Key to screen in Xvfb, %d rounds x %d keys per scenario, scale %d, times in ms:"
          % (rounds, samples, scale))
    if not minimal_scaled:
        print("(the minimal program takes no --scale: it runs at scale 1)")
    print("  %-24s %7s %7s %7s %7s %7s  %-13s %8s  %s" % (
        "scenario", "median", "p90", "min", "max", "samples", "round medians", "/ base",
        "window"))
    met = True
    for s in SCENARIOS:
        median = statistics.median(s.samples)
        p90 = percentile(s.samples, 0.9)
        spread = "%.2f-%.2f" % (min(s.round_medians), max(s.round_medians))
        ratio = "%8.2f" % (median / max(baseline_median, 1e-6)) if s.rovan else "%8s" % ""
        print("  %-24s %7.2f %7.2f %7.2f %7.2f %7d  %-13s %s  %s" % (
            s.name, median, p90, min(s.samples), max(s.samples), len(s.samples), spread, ratio,
            ", ".join(sorted(s.windows))))
    print("Read-back of the region at most %.2f ms. Samples whose frame came while key_latency "
          "was busy, timed by the end of that: %s"
          % (max(s.check_max_ms for s in SCENARIOS),
             "; ".join("%s: %d, by up to %.2f ms" % (s.name, s.unsure, s.unsure_max_ms)
                       for s in SCENARIOS if s.unsure) or "none"))
    print("Goals: each rovan scenario's median at most %.0f ms and p90 at most %.0f ms"
          % (GOAL_MEDIAN_MS, GOAL_P90_MS))
    for s in SCENARIOS:
        if not s.rovan:
            continue
        median, p90 = statistics.median(s.samples), percentile(s.samples, 0.9)
        ok = median <= GOAL_MEDIAN_MS and p90 <= GOAL_P90_MS
        met = met and ok
        print("  %-24s median %6.2f  p90 %6.2f  %s" % (s.name, median, p90,
                                                      "met" if ok else "MISSED"))
    print("  %-24s median %6.2f  p90 %6.2f  (what the machine can do)"
          % (baseline.name, baseline_median, percentile(baseline.samples, 0.9)))
    return 0 if met else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--rounds", type=int, default=5, help="rounds, each scenario once")
    parser.add_argument("--samples", type=int, default=20, help="keys per scenario and round")
    parser.add_argument("--rovan", help="the rovan program (default: the build folder's)")
    parser.add_argument("--scale", type=int, default=4,
                        help="scale factor of the windows (1 to %d)" % MAX_SCALE)
    args = parser.parse_args()
    if args.rounds < 1 or args.samples < 1:
        parser.error("--rounds and --samples must be at least 1")
    if not 1 <= args.scale <= MAX_SCALE:
        parser.error("--scale must be 1 to %d" % MAX_SCALE)
    try:
        build = os.path.abspath(args.build)
        rovan = os.path.abspath(args.rovan) if args.rovan else os.path.join(build, "rovan")
        return run_benchmark(build, rovan, args.rounds, args.samples, args.scale)
    except harness.HarnessError as e:
        print("key_latency: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
