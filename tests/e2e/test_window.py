"""The window itself: its title names a screenshot just taken for two seconds; its icon is the
desktop icon the build draws; and it keeps at least the size that shows the whole frame at scale
1 (320 x 200, 320 x 240 with 4:3 correction), also where no window manager holds it there."""

import os
import time

import harness
import screens

SAVED_TITLE_S = 2.0
WINDOW_TITLE = "ROVAN"
SCREENSHOT_FAILED_LINE = b"rovan: the screenshot could not be written\n"


def wait_for_title(session, window, expected, timeout_s=harness.DEFAULT_TIMEOUT_S):
    """Polls the window's title until it is the expected one; returns the time it was seen."""
    deadline = time.monotonic() + timeout_s
    while True:
        title = window.title()
        if title == expected:
            return time.monotonic()
        if time.monotonic() > deadline:
            session.check_equal(title, expected, "the title")
        time.sleep(harness.POLL_INTERVAL_S)


def screenshot_title(session):
    print("-- a screenshot named in the title")
    # rovan-0000.png is taken, so the name shown must be the one the screenshot took.
    app = session.start_rovan(files={"rovan.cfg": bytes(37), "rovan-0000.png": b"mine"})
    window = app.window()
    session.wait_for_frame(window, screens.menu_shown, "the main menu")
    session.check_equal(window.title(), WINDOW_TITLE, "the title before a screenshot")
    for name in ("rovan-0001.png", "rovan-0002.png"):
        pressed = time.monotonic()
        window.press("F12")
        seen = wait_for_title(session, window, "ROVAN - saved %s" % name)
        session.check(os.path.exists(os.path.join(app.folder, name)),
                      "%s is written and named in the title" % name)
        restored = wait_for_title(session, window, WINDOW_TITLE)
        # The title changes after the key is pressed and goes back two seconds later; polling
        # sees each change only after it happened.
        session.check(restored - pressed >= SAVED_TITLE_S,
                      "the title names %s for two seconds" % name,
                      "back to %r %.2f s after the key" % (WINDOW_TITLE, restored - pressed))
        session.check(restored - seen < SAVED_TITLE_S + 3.0,
                      "the title goes back to %r soon after" % WINDOW_TITLE,
                      "%.2f s after it changed" % (restored - seen))
    with open(os.path.join(app.folder, "rovan-0000.png"), "rb") as f:
        session.check_equal(f.read(), b"mine", "the existing rovan-0000.png is kept")
    session.check_equal(app.stderr(), b"", "nothing is written on stderr")
    window.press("End", "Return")
    session.check_exit(app, 0)

    print("-- a screenshot that fails keeps the title")
    # Every name is taken, so the screenshot fails.
    taken = {"rovan-%04d.png" % n: b"" for n in range(10000)}
    taken["rovan.cfg"] = bytes(37)
    app = session.start_rovan(files=taken)
    window = app.window()
    session.wait_for_frame(window, screens.menu_shown, "the main menu")
    window.press("F12")
    deadline = time.monotonic() + harness.DEFAULT_TIMEOUT_S
    while app.stderr() != SCREENSHOT_FAILED_LINE and time.monotonic() < deadline:
        time.sleep(harness.POLL_INTERVAL_S)
    session.check_equal(app.stderr(), SCREENSHOT_FAILED_LINE,
                        "the failed screenshot is reported on stderr")
    session.check_equal(window.title(), WINDOW_TITLE, "the title stays %r" % WINDOW_TITLE)
    window.press("End", "Return")
    session.check_exit(app, 0)


def window_icon(session):
    print("-- the window's icon")
    width, height, palette, indices = harness.read_indexed_png(
        os.path.join(session.build, "icons", "64x64", "rovan.png"))
    # _NET_WM_ICON: width, height, then one 0xAARRGGBB value a pixel, row after row.
    expected = [width, height] + [0xFF000000 | (r << 16) | (g << 8) | b
                                  for r, g, b in (palette[i] for i in indices)]
    # Run from a folder that holds nothing of the build's but the fixtures.
    app = session.start_rovan(files={"rovan.cfg": bytes(37)})
    window = app.window()
    session.wait_for_frame(window, screens.menu_shown, "the main menu")
    icon = window.cardinals("_NET_WM_ICON")
    session.check_equal(icon[:2], [64, 64], "the window's icon is 64 x 64")
    wrong = [i for i, (a, b) in enumerate(zip(icon[2:], expected[2:])) if a != b]
    session.check(len(icon) == len(expected) and not wrong,
                  "the window's icon is build/icons/64x64/rovan.png, pixel for pixel",
                  "%d values, %d pixels differ, the first at %r"
                  % (len(icon), len(wrong), [(i % width, i // width) for i in wrong[:1]]))
    window.press("End", "Return")
    session.check_exit(app, 0)


MINIMUM_CASES = [
    # (what, ROVAN_ASPECT, minimum height)
    ("square pixels", "1:1", 200),
    ("4:3 correction", "4:3", 240),
]

# Sizes asked for below the minimum, and the sizes the window must end up with: each side
# raised to the minimum, no more.
RESIZES = [((100, 100), lambda h: (320, h)), ((900, 150), lambda h: (900, h)),
           ((200, 700), lambda h: (320, 700))]


def wait_for_size(session, window, expected, what):
    deadline = time.monotonic() + harness.DEFAULT_TIMEOUT_S
    while window.size() != expected and time.monotonic() < deadline:
        time.sleep(harness.POLL_INTERVAL_S)
    session.check_equal(window.size(), expected, what)


def minimum_size(session):
    for what, aspect, minimum_height in MINIMUM_CASES:
        print("-- the minimum size with %s" % what)
        app = session.start_rovan(files={"rovan.cfg": bytes(37)},
                                  env={"ROVAN_SCALE": "2", "ROVAN_ASPECT": aspect})
        window = app.window()
        aspect_4to3 = aspect == "4:3"
        session.wait_for_frame(window, screens.menu_shown, "the main menu",
                               aspect_4to3=aspect_4to3)
        hints = window.property_text("WM_NORMAL_HINTS")
        session.check("program specified minimum size: 320 by %d" % minimum_height in hints,
                      "the window asks window managers for at least 320 x %d" % minimum_height,
                      hints)
        for asked, result in RESIZES:
            window.resize(*asked)
            wait_for_size(session, window, result(minimum_height),
                          "a resize to %d x %d ends at %r" % (asked + (result(minimum_height),)))
            # At scale 1 a 4:3 frame's rows are all stretched smoothly, so their colours are
            # blends that do not read back as palette indices.
            if not aspect_4to3:
                # The whole frame reads back at its place: nothing is cut off.
                session.wait_for_frame(window, screens.menu_shown,
                                       "the whole main menu at %r" % (result(minimum_height),))
        window.press("End", "Return")
        session.check_exit(app, 0)


def scenario(session):
    screenshot_title(session)
    window_icon(session)
    minimum_size(session)


harness.run(scenario)
