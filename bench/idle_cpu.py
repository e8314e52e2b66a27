#!/usr/bin/env python3
"""Idle CPU benchmark: the processor time rovan and the X server spend while rovan only shows
its moving stars, against two minimal SDL programs that show the same kind of picture (50 stars
moving every hundredth of a second in a 320 x 200 frame, at most one present per display
refresh, blocking between hundredths):

  minimal SDL loop       bench/minimal_sdl_loop: converts the whole frame into a streaming
                         texture and presents it through SDL's software renderer, which
                         scales it and sends the whole window to the X server
  minimal changed rows   bench/minimal_changed_rows: converts, scales and sends only the
                         changed spans of the changed rows (window surface, update rectangles)

    python3 bench/idle_cpu.py --build BUILD_FOLDER [--seconds 8] [--rounds 5] [--busy]

BUILD_FOLDER holds rovan, bench/minimal_sdl_loop and bench/minimal_changed_rows. Each program
runs at scale 1 (a 320 x 200 window) and at scale 4 (1280 x 800): rovan through ROVAN_SCALE,
the others through --scale. A round runs every program once at each scale, one after the other,
in an order that turns from round to round; as the programs take turns all through the
benchmark, a change in the machine's load touches them all alike. --busy adds to each round
minimal_sdl_loop --busy, which polls without ever blocking as an old DOS program polled the
keyboard.

Every run has an Xvfb of its own (1920 x 1200, so a 1280 x 800 window fits whole), so the X
server's time is that program's alone. rovan starts in a folder whose rovan.cfg (37 zero bytes)
makes its main menu come first and is ended with End then Return; the others with Esc. The
idle part of a run starts WARM_UP_S after the program's start (and at least SETTLE_S after its
window appeared) and lasts to --seconds after the start. Over it the time on a CPU of every
thread of the program and of the X server (scheduler statistics, to the nanosecond) is taken
as a percentage of one core.

For each scale it prints the median and the spread (min-max) over the rounds of the program's,
the X server's and their sum's percentages, and the ratios of the medians of rovan to each
minimal program. The goal: at scale 4, rovan (program + X server) at most 1.3 times
minimal changed rows. Exit status 0 when it is met, 1 when it is missed, 2 when a run failed.
"""

import argparse
import os
import signal
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))
import harness  # noqa: E402

SCALES = (1, 4)
GOAL_SCALE = 4
GOAL_RATIO = 1.3
# Time after its start by which a program has opened its window and settled into its loop.
WARM_UP_S = 2.0
# Time after its window appeared that a slow start still gets before the idle part begins.
SETTLE_S = 1.0
# An idle part shorter than this measures little but noise.
MIN_IDLE_S = 1.0

ROVAN = "rovan"
SDL_LOOP = "minimal SDL loop"
CHANGED_ROWS = "minimal changed rows"
BUSY_LOOP = "busy loop"


class Program:
    """How to start, recognise and end one of the measured programs at a given scale."""

    def __init__(self, name, argv, scale_args, env, title, quit_keys, cfg=False):
        self.name = name
        self.argv = argv
        self.scale_args = scale_args  # scale -> extra arguments
        self.env = env                # scale -> environment
        self.title = title
        self.quit_keys = quit_keys
        self.cfg = cfg                # starts in a folder of its own with a zeroed rovan.cfg


class Measurement:
    def __init__(self, program_pct, xserver_pct, note):
        self.program_pct = program_pct  # % of one core over the idle part
        self.xserver_pct = xserver_pct
        self.note = note                # the first line the program wrote on stderr

    @property
    def sum_pct(self):
        return self.program_pct + self.xserver_pct


def sleep_until(moment):
    remaining = moment - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)


def measure(session, program, scale, folder, seconds):
    """Runs one program at one scale on a fresh Xvfb, measures its idle part and ends it (and
    the Xvfb)."""
    session.x_display()  # a fresh Xvfb, started before the program's clock runs
    started = time.monotonic()
    process = session.start_program(program.name.replace(" ", "_"),
                                    program.argv + program.scale_args(scale), folder,
                                    program.env(scale))
    window = process.window(title=program.title)
    expected = (harness.FRAME_WIDTH_PX * scale, harness.FRAME_HEIGHT_PX * scale)
    size = window.size()
    if size != expected:
        raise harness.HarnessError("%s at scale %d opened a %d x %d window, not %d x %d"
                                   % (program.name, scale, size[0], size[1], expected[0],
                                      expected[1]))
    idle_from = max(started + WARM_UP_S, time.monotonic() + SETTLE_S)
    idle_to = started + seconds
    if idle_to - idle_from < MIN_IDLE_S:
        raise harness.HarnessError(
            "%s took %.1f s to show its window: no idle part of %.0f s is left in %d s"
            % (program.name, idle_from - started - SETTLE_S, MIN_IDLE_S, seconds))
    xserver_pid = session.xserver.process.pid
    sleep_until(idle_from)
    program_before = harness.cpu_run_seconds_of(process.pid)
    xserver_before = harness.cpu_run_seconds_of(xserver_pid)
    wall_before = time.monotonic()
    sleep_until(idle_to)
    program_after = harness.cpu_run_seconds_of(process.pid)
    xserver_after = harness.cpu_run_seconds_of(xserver_pid)
    wall = time.monotonic() - wall_before
    if not process.running():
        raise harness.HarnessError("%s ended before it was measured\n%s"
                                   % (program.name, process.describe()))
    window.press(*program.quit_keys)
    status = process.wait_exit()
    if status != 0:
        raise harness.HarnessError("%s ended with %s after %s\n%s"
                                   % (program.name, harness.describe_status(status),
                                      "+".join(program.quit_keys), process.describe()))
    session.end_x_server(signal.SIGTERM)
    lines = process.stderr().decode("utf-8", "replace").splitlines()
    return Measurement(100.0 * (program_after - program_before) / wall,
                       100.0 * (xserver_after - xserver_before) / wall,
                       lines[0] if lines else "")


def ratio(a, b):
    # A reference that used no measurable time would make the ratio infinite.
    return a / max(b, 1e-9)


def spread(values):
    return "%5.1f (%4.1f-%4.1f)" % (statistics.median(values), min(values), max(values))


def print_scale(scale, programs, results, rounds, seconds):
    print()
    print("scale %d (%d x %d), %d round(s), %% of one core from %.0f s to %d s after the start, "
          "median (min-max):" % (scale, harness.FRAME_WIDTH_PX * scale,
                                 harness.FRAME_HEIGHT_PX * scale, rounds, WARM_UP_S, seconds))
    print("  %-22s %-17s  %-17s  %s" % ("", "program", "X server", "program + X server"))
    for program in programs:
        runs = results[scale][program.name]
        print("  %-22s %s  %s  %s" % (program.name, spread([m.program_pct for m in runs]),
                                      spread([m.xserver_pct for m in runs]),
                                      spread([m.sum_pct for m in runs])))

    def median(name, what):
        return statistics.median([what(m) for m in results[scale][name]])

    for reference in (SDL_LOOP, CHANGED_ROWS):
        print("  rovan / %-22s program %5.2f   program + X server %5.2f"
              % (reference, ratio(median(ROVAN, lambda m: m.program_pct),
                                  median(reference, lambda m: m.program_pct)),
                 ratio(median(ROVAN, lambda m: m.sum_pct),
                       median(reference, lambda m: m.sum_pct))))


def run_benchmark(build, seconds, rounds, busy):
    rovan = os.path.join(build, "rovan")
    sdl_loop = os.path.join(build, "bench", "minimal_sdl_loop")
    changed_rows = os.path.join(build, "bench", "minimal_changed_rows")
    for path in (rovan, sdl_loop, changed_rows):
        if not os.access(path, os.X_OK):
            raise harness.HarnessError("%s is not built" % path)

    def by_option(scale):
        return ["--scale", str(scale)]

    programs = [
        Program(ROVAN, [rovan], lambda scale: [], lambda scale: {"ROVAN_SCALE": str(scale)},
                "^ROVAN$", ("End", "Return"), cfg=True),
        Program(SDL_LOOP, [sdl_loop], by_option, lambda scale: {}, "^minimal SDL loop$",
                ("Escape",)),
        Program(CHANGED_ROWS, [changed_rows], by_option, lambda scale: {},
                "^minimal changed rows$", ("Escape",)),
    ]
    if busy:
        programs.append(Program(BUSY_LOOP, [sdl_loop, "--busy"], by_option, lambda scale: {},
                                "^minimal SDL loop$", ("Escape",)))

    session = harness.Session(rovan, build, "idle_cpu")
    results = {scale: {p.name: [] for p in programs} for scale in SCALES}
    notes = {}
    failed = True
    try:
        plain_folder = session.make_run_folder("minimal-run", catalogue=False, data_file=False)
        print("idle CPU: %d round(s), %d s a run, each run on an Xvfb of its own"
              % (rounds, seconds), flush=True)
        for round_index in range(rounds):
            # The order turns from round to round, so no program always follows the same one.
            turn = round_index % len(programs)
            turned = programs[turn:] + programs[:turn]
            scales = SCALES if round_index % 2 == 0 else tuple(reversed(SCALES))
            for scale in scales:
                for program in turned:
                    folder = plain_folder
                    if program.cfg:
                        # A folder per run: rovan rewrites its rovan.cfg when it ends.
                        folder = session.make_run_folder(
                            "rovan-run-%d" % len(session.programs),
                            files={"rovan.cfg": bytes(37)})
                    m = measure(session, program, scale, folder, seconds)
                    results[scale][program.name].append(m)
                    notes.setdefault(program.name, m.note)
                    print("  round %d, scale %d, %-22s program %5.1f %%, X server %5.1f %%"
                          % (round_index + 1, scale, program.name, m.program_pct,
                             m.xserver_pct), flush=True)
        failed = False
    finally:
        if failed:
            session.report_failure()
        session.close(keep_folder=failed)

    for program in programs:
        if notes.get(program.name):
            print("%s: %s" % (program.name, notes[program.name]))
    for scale in SCALES:
        print_scale(scale, programs, results, rounds, seconds)

    goal = ratio(statistics.median([m.sum_pct for m in results[GOAL_SCALE][ROVAN]]),
                 statistics.median([m.sum_pct for m in results[GOAL_SCALE][CHANGED_ROWS]]))
    met = goal <= GOAL_RATIO
    print()
    print("goal: at scale %d, rovan / minimal changed rows (program + X server) at most %.1f: "
          "%.2f %s" % (GOAL_SCALE, GOAL_RATIO, goal, "met" if met else "MISSED"))
    return 0 if met else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--seconds", type=int, default=8, help="run time of each program")
    parser.add_argument("--rounds", type=int, default=5,
                        help="rounds, each running every program once at each scale")
    parser.add_argument("--busy", action="store_true",
                        help="also measure the loop that polls without ever blocking")
    args = parser.parse_args()
    if args.seconds < WARM_UP_S + MIN_IDLE_S:
        parser.error("--seconds must be at least %.0f" % (WARM_UP_S + MIN_IDLE_S))
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    try:
        return run_benchmark(os.path.abspath(args.build), args.seconds, args.rounds, args.busy)
    except harness.HarnessError as e:
        print("idle_cpu: %s" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
