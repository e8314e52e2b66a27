"""The title picture from rovan.dat appears at start-up with its top left pixel at (62, 25):
every pixel of a small picture of known colours is found at its place in the window, mapped
back to palette indices. The main menu's quit line (End, Enter) then ends the program with
status 0."""

import harness

TITLE_X, TITLE_Y = 62, 25
WIDTH = harness.TITLE_PICTURE_WIDTH_PX
# Three full rows and a short fourth one.
VALUE_COUNT = 3 * WIDTH + 40

# Indices that are the lowest of their colour (a capture maps each colour back to that one),
# without black, so the stars stay off the picture; neighbours differ so a shift shows.
DISTINCT = sorted(i for i in set(harness.INDEX_OF_RGB.values()) if i != 0)
VALUES = [DISTINCT[(i * 7) % len(DISTINCT)] for i in range(VALUE_COUNT)]


def scenario(session):
    # With a rovan.cfg the main menu, which lies below the picture's rows, comes first.
    app = session.start_rovan(data_file=harness.data_file_bytes(VALUES),
                              files={"rovan.cfg": bytes(37)})
    window = app.window()
    frame = session.wait_for_frame(window, lambda f: f.count_not(0) > 0, "anything drawn")
    mismatches = [(TITLE_X + i % WIDTH, TITLE_Y + i // WIDTH)
                  for i, value in enumerate(VALUES)
                  if frame.pixel(TITLE_X + i % WIDTH, TITLE_Y + i // WIDTH) != value]
    session.check(not mismatches,
                  "all %d picture pixels are at (62, 25) onwards in rows of 189" % VALUE_COUNT,
                  "%d differ, the first at %r" % (len(mismatches), mismatches[:1]))

    window.press("End", "Return")
    session.check_exit(app, 0)


harness.run(scenario)
