"""At scale 2 the window is 640 x 400 and shows stars moving over black around the main menu:
outside the menu's window only the star colours appear, and the picture keeps changing. Only
the changed parts of the picture are sent to the display, so a star's old place that was not
sent would stay lit: over a few seconds there are never more lit pixels than stars, and every
frame pixel stays a whole 2 x 2 block of one colour."""

import time

import harness
import screens

STARFIELD_COLOURS = {0, 7, 8, 15}
STAR_COUNT = 50
SCALE = 2
MENU_RIGHT, MENU_BOTTOM = screens.MENU_X + 166, screens.MENU_Y + 120
# rovan.cfg in English with an empty directory: the main menu comes first.
CONFIGURATION = bytes(37)


def outside_menu(x, y):
    return not (screens.MENU_X <= x <= MENU_RIGHT and screens.MENU_Y <= y <= MENU_BOTTOM)


def colours_outside_menu(frame):
    return {frame.pixel(x, y) for y in range(harness.FRAME_HEIGHT_PX)
            for x in range(harness.FRAME_WIDTH_PX) if outside_menu(x, y)}


def lit_outside_menu(frame):
    return sum(1 for y in range(harness.FRAME_HEIGHT_PX) for x in range(harness.FRAME_WIDTH_PX)
               if outside_menu(x, y) and frame.pixel(x, y) != 0)


def scenario(session):
    app = session.start_rovan(env={"ROVAN_SCALE": "2"}, files={"rovan.cfg": CONFIGURATION})
    window = app.window()
    session.check_equal(window.size(), (640, 400), "the window with ROVAN_SCALE=2 is 640 x 400")

    first = session.wait_for_frame(window, lambda f: lit_outside_menu(f) > 0,
                                   "any star beside the menu")
    session.check_equal((first.capture.width, first.capture.height), (640, 400),
                        "the captured picture is 640 x 400")
    session.check(colours_outside_menu(first) <= STARFIELD_COLOURS,
                  "only colours 0, 7, 8 and 15 appear beside the menu",
                  "found %s" % sorted(colours_outside_menu(first)))
    session.check(lit_outside_menu(first) >= 10, "stars are drawn (%d lit pixels)"
                  % lit_outside_menu(first), "only %d lit pixels" % lit_outside_menu(first))

    time.sleep(0.3)
    second = session.capture_frame(window)
    session.check(colours_outside_menu(second) <= STARFIELD_COLOURS,
                  "only colours 0, 7, 8 and 15 appear beside the menu 0.3 s later",
                  "found %s" % sorted(colours_outside_menu(second)))
    changed = [p for p in first.differences(second) if outside_menu(*p[:2])]
    session.check(len(changed) > 0, "the stars moved in 0.3 s (%d pixels changed)"
                  % len(changed), "two captures 0.3 s apart are equal")

    for _ in range(4):
        time.sleep(0.5)
        later = session.capture_frame(window)
        session.check(lit_outside_menu(later) <= STAR_COUNT,
                      "at most %d lit pixels beside the menu (%d)"
                      % (STAR_COUNT, lit_outside_menu(later)),
                      "%d lit pixels: old places of stars were not sent" % lit_outside_menu(later))
        capture = later.capture
        torn = [(x, y) for y in range(capture.height) for x in range(capture.width)
                if capture.pixel(x, y) != capture.pixel(x - x % SCALE, y - y % SCALE)]
        session.check(not torn, "every frame pixel is a whole %d x %d block" % (SCALE, SCALE),
                      "%d window pixels differ from their block, the first at %r"
                      % (len(torn), torn[:1]))

    window.press("End", "Return")
    session.check_exit(app, 0)


harness.run(scenario)
