#!/usr/bin/env python3
"""Idle CPU benchmark: how much processor time rovan spends while it only shows its moving
stars, against a minimal SDL program that shows the same kind of picture and blocks between
hundredths of a second, and against the same loop polling without ever blocking, as an old
DOS program did. rovan waits in its main menu (a rovan.cfg in its folder makes the menu come
first) and is ended with its quit line, End and Enter; the two others with Esc.

    python3 bench/idle_cpu.py --build BUILD_FOLDER [--seconds 10]

All three run one after the other in one Xvfb, each for the same time, at scale 1. The CPU time of each (user + system, all threads) is its resource usage at
exit; it includes start-up. The idle part, from WARM_UP_S after the start to the end, is
shown beside it. The goal is rovan / minimal SDL loop <= 1.5 for the whole run; the exit
status is 1 when it is missed.
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))
import harness  # noqa: E402

GOAL_RATIO = 1.5
# Time after its start by which a program has opened its window and settled into its loop.
WARM_UP_S = 2.0
MINIMAL_LOOP_TITLE = "^minimal SDL loop$"


class Measurement:
    def __init__(self, total_s, idle_s, xserver_s, note):
        self.total_s = total_s      # user + system over the whole run
        self.idle_s = idle_s        # CPU time from WARM_UP_S to the end
        self.xserver_s = xserver_s  # the X server's CPU time over the whole run
        self.note = note            # the first line the program wrote on stderr


def sleep_until(moment):
    remaining = moment - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)


def measure(session, name, argv, cwd, env, title, quit_keys, seconds):
    """Runs one program for the given time after its start and ends it with quit_keys. Its total
    comes from its resource usage at exit, exact to the microsecond."""
    xserver_before = session.xserver.cpu_seconds()
    program = session.start_program(name, argv, cwd, env)
    started = time.monotonic()
    window = program.window(title=title)
    sleep_until(started + WARM_UP_S)
    idle_start = harness.cpu_run_seconds_of(program.pid)
    sleep_until(started + seconds)
    if not program.running():
        raise harness.HarnessError("%s ended before it was measured\n%s"
                                   % (name, program.describe()))
    idle = harness.cpu_run_seconds_of(program.pid) - idle_start
    window.press(*quit_keys)
    status, usage = program.wait_exit_with_usage()
    xserver = session.xserver.cpu_seconds() - xserver_before
    if status != 0:
        raise harness.HarnessError("%s ended with %s after %s\n%s"
                                   % (name, harness.describe_status(status), "+".join(quit_keys),
                                      program.describe()))
    lines = program.stderr().decode("utf-8", "replace").splitlines()
    return Measurement(usage.ru_utime + usage.ru_stime, idle, xserver,
                       lines[0] if lines else "")


def ratio(a, b):
    # A reference that used no measurable time would make the ratio infinite.
    return a / max(b, 1e-6)


def run_benchmark(build, seconds):
    rovan = os.path.join(build, "rovan")
    minimal = os.path.join(build, "bench", "minimal_sdl_loop")
    for path in (rovan, minimal):
        if not os.access(path, os.X_OK):
            raise harness.HarnessError("%s is not built" % path)
    session = harness.Session(rovan, build, "idle_cpu")
    failed = True
    try:
        session.x_display()
        rovan_folder = session.make_run_folder("rovan-run", files={"rovan.cfg": bytes(37)})
        minimal_folder = session.make_run_folder("minimal-run", catalogue=False)
        runs = [
            ("rovan", [session.rovan], rovan_folder, {"ROVAN_SCALE": "1"}, "^ROVAN$",
             ("End", "Return")),
            ("minimal SDL loop", [minimal], minimal_folder, {}, MINIMAL_LOOP_TITLE,
             ("Escape",)),
            ("busy loop", [minimal, "--busy"], minimal_folder, {}, MINIMAL_LOOP_TITLE,
             ("Escape",)),
        ]
        results = {}
        print("CPU time in Xvfb, %d s each (user + system, all threads):" % seconds)
        print("  %-18s %9s %12s %10s" % ("", "whole run", "after %.0f s" % WARM_UP_S,
                                         "X server"))
        for name, argv, cwd, env, title, quit_keys in runs:
            m = measure(session, name, argv, cwd, env, title, quit_keys, seconds)
            results[name] = m
            print("  %-18s %8.3f s %10.3f s %8.3f s   %s"
                  % (name, m.total_s, m.idle_s, m.xserver_s, m.note), flush=True)
        failed = False
    finally:
        if failed:
            session.report_failure()
        session.close(keep_folder=failed)

    rovan_m, minimal_m, busy_m = (results[n] for n in ("rovan", "minimal SDL loop",
                                                       "busy loop"))
    rovan_ratio = ratio(rovan_m.total_s, minimal_m.total_s)
    met = rovan_ratio <= GOAL_RATIO
    print("rovan / minimal SDL loop:     %6.2f   (goal: at most %.1f) %s;  after %.0f s: %.2f"
          % (rovan_ratio, GOAL_RATIO, "met" if met else "MISSED", WARM_UP_S,
             ratio(rovan_m.idle_s, minimal_m.idle_s)))
    print("busy loop / minimal SDL loop: %6.2f                          after %.0f s: %.2f"
          % (ratio(busy_m.total_s, minimal_m.total_s), WARM_UP_S,
             ratio(busy_m.idle_s, minimal_m.idle_s)))
    return 0 if met else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--seconds", type=int, default=10, help="run time of each program")
    args = parser.parse_args()
    if args.seconds <= WARM_UP_S:
        parser.error("--seconds must be above %.0f" % WARM_UP_S)
    try:
        return run_benchmark(os.path.abspath(args.build), args.seconds)
    except harness.HarnessError as e:
        print("idle_cpu: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
