"""At scale 2 the window is 640 x 400 and shows stars moving over black: only the star colours
appear, and the picture keeps changing."""

import time

import harness

STARFIELD_COLOURS = {0, 7, 8, 15}


def scenario(session):
    app = session.start_rovan(env={"ROVAN_SCALE": "2"})
    window = app.window()
    session.check_equal(window.size(), (640, 400), "the window with ROVAN_SCALE=2 is 640 x 400")

    first = session.wait_for_frame(window, lambda f: f.count_not(0) > 0, "any star")
    session.check_equal((first.capture.width, first.capture.height), (640, 400),
                        "the captured picture is 640 x 400")
    session.check(first.colours() <= STARFIELD_COLOURS,
                  "only colours 0, 7, 8 and 15 appear", "found %s" % sorted(first.colours()))
    session.check(first.count_not(0) >= 10, "stars are drawn (%d lit pixels)"
                  % first.count_not(0), "only %d lit pixels" % first.count_not(0))

    time.sleep(0.3)
    second = session.capture_frame(window)
    session.check(second.colours() <= STARFIELD_COLOURS,
                  "only colours 0, 7, 8 and 15 appear 0.3 s later",
                  "found %s" % sorted(second.colours()))
    changed = first.differences(second)
    session.check(len(changed) > 0, "the stars moved in 0.3 s (%d pixels changed)"
                  % len(changed), "two captures 0.3 s apart are equal")

    window.press("Escape")
    session.check_exit(app, 0)


harness.run(scenario)
