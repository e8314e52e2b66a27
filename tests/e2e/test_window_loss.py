"""The window taken away from outside ends the run as the close button does: destroyed by
another client (xdotool windowclose), or with the X server ended (SIGTERM) or killed (SIGKILL).
At the main menu the program ends with status 0, writes rovan.cfg with the directory given
with -d, and prints nothing (Xlib's own handlers would print "X Error of failed request:
BadWindow" or "X connection ... broken" and end it with status 1 before rovan.cfg). In the
start-up box that reports a missing rovan.dat it ends as that box's close does: status 255 and
no rovan.cfg."""

import os
import signal

import harness
import screens

DIRECTORY = b"/games/x2"
STORED_TABLE = bytes(range(1, 36))
# English, the sector table, no directory: the run must add the one given with -d.
CONFIG_BEFORE = bytes([0]) + STORED_TABLE + bytes([0])
CONFIG_AFTER = bytes([0]) + STORED_TABLE + bytes([len(DIRECTORY)]) + DIRECTORY

CASES = [
    # (what, how the window goes, rovan.dat there)
    ("window destroyed at the main menu", "destroy", True),
    ("X server ended at the main menu", signal.SIGTERM, True),
    ("X server killed at the main menu", signal.SIGKILL, True),
    ("window destroyed in the start-up box", "destroy", False),
    ("X server killed in the start-up box", signal.SIGKILL, False),
]


def scenario(session):
    for what, how, data_file in CASES:
        print("-- %s" % what)
        app = session.start_rovan(["-d", DIRECTORY.decode()],
                                  files={"rovan.cfg": CONFIG_BEFORE},
                                  data_file=None if data_file else False)
        window = app.window()
        if data_file:
            session.wait_for_frame(window, screens.menu_shown, "the main menu")
        else:
            # The box is drawn over the stars; wait until the program reads keys in it.
            session.wait_for_frame(window, lambda f: f.count_not(0) > 1000, "the box")
        if how == "destroy":
            window.destroy()
        else:
            session.end_x_server(how)
        path = os.path.join(app.folder, "rovan.cfg")
        if data_file:
            session.check_exit(app, 0)
            with open(path, "rb") as f:
                session.check_equal(f.read(), CONFIG_AFTER,
                                    "rovan.cfg is written with the directory of -d")
        else:
            session.check_exit(app, 255)
            with open(path, "rb") as f:
                session.check_equal(f.read(), CONFIG_BEFORE, "rovan.cfg is left as it was")
        session.check_equal(app.stderr(), b"", "nothing is written on stderr")


harness.run(scenario)
