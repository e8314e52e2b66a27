"""Every frame row takes the same height on the screen. A title picture of one-pixel stripes
(white and blue rows in turn) is shown at several scales, and the height each stripe row covers
is measured down one column of the window: with 4:3 correction a row is 1.2 times the scale
tall, and stretching rows by nearest-neighbour sampling alone would make alternate rows a whole
pixel taller than the others. Square pixels and the scales where 1.2 times the scale is whole
(5) stay sharp: every row exactly its height."""

import harness
import screens

TITLE_X, TITLE_Y = 62, 25
WIDTH = harness.TITLE_PICTURE_WIDTH_PX
STRIPE_ROWS = 45
WHITE, BLUE = 15, 1
STRIPES = [WHITE if (i // WIDTH) % 2 == 0 else BLUE for i in range(STRIPE_ROWS * WIDTH)]
# The rows measured: all but the first and last stripe, whose neighbours are not stripes.
MEASURED_ROWS = range(TITLE_Y + 1, TITLE_Y + STRIPE_ROWS - 1)
# Where a stripe row ends between two screen pixels, it covers a share of each: a row's height
# is the sum of those shares, each read from how white (or how blue) the pixel is.
SMOOTH_TOLERANCE_PX = 0.2

CASES = [
    # (what, ROVAN_ASPECT, ROVAN_SCALE, row height on the screen, tolerance)
    ("square pixels at scale 2", "1:1", 2, 2.0, 0.0),
    ("4:3 at scale 2", "4:3", 2, 2.4, SMOOTH_TOLERANCE_PX),
    ("4:3 at scale 3", "4:3", 3, 3.6, SMOOTH_TOLERANCE_PX),
    ("4:3 at scale 4", "4:3", 4, 4.8, SMOOTH_TOLERANCE_PX),
    ("4:3 at scale 5, whole rows", "4:3", 5, 6.0, 0.0),
]


def row_heights(capture, aspect_4to3, scale):
    """The height in screen pixels that each measured stripe row covers, down the middle of
    one frame column inside the picture. A screen pixel's whiteness (its red level: white is
    255, blue 0) belongs to the white row nearest to it, its blueness to the nearest blue row:
    a pixel blends at most the two rows it lies between."""
    left, top, _width, height = harness.frame_rect(capture.width, capture.height, aspect_4to3)
    unit = height / harness.FRAME_HEIGHT_PX  # screen pixels a frame row
    x = left + (TITLE_X + WIDTH // 2) * scale + scale // 2
    covered = {}
    for y in range(int(top + TITLE_Y * unit), int(top + (TITLE_Y + STRIPE_ROWS) * unit)):
        white = capture.pixel(x, y)[0] / 255.0
        position = (y - top + 0.5) / unit  # in frame rows
        row = int(position)
        neighbour = row - 1 if position - row < 0.5 else row + 1
        white_row, blue_row = ((row, neighbour) if (row - TITLE_Y) % 2 == 0
                               else (neighbour, row))
        covered[white_row] = covered.get(white_row, 0.0) + white
        covered[blue_row] = covered.get(blue_row, 0.0) + 1.0 - white
    return {row: covered[row] for row in MEASURED_ROWS}


def scenario(session):
    for what, aspect, scale, expected, tolerance in CASES:
        print("-- %s" % what)
        app = session.start_rovan(files={"rovan.cfg": bytes(37)},
                                  env={"ROVAN_ASPECT": aspect, "ROVAN_SCALE": str(scale)},
                                  data_file=harness.data_file_bytes(STRIPES))
        window = app.window()
        aspect_4to3 = aspect == "4:3"
        # At these scales the middle of every frame row is a pure colour: the frame reads
        # back whole, stripes in place.
        frame = session.wait_for_frame(window, screens.menu_shown, "the main menu",
                                       aspect_4to3=aspect_4to3)
        column = [frame.pixel(TITLE_X + WIDTH // 2, y) for y in range(TITLE_Y,
                                                                      TITLE_Y + STRIPE_ROWS)]
        session.check_equal(column, [WHITE if i % 2 == 0 else BLUE for i in range(STRIPE_ROWS)],
                            "the stripes read back row for row")
        capture = session.last_capture
        session.check_equal(capture.width, 320 * scale, "the window is %d wide" % (320 * scale))
        heights = row_heights(capture, aspect_4to3, scale)
        off = {row: round(h, 3) for row, h in heights.items() if abs(h - expected) > tolerance}
        session.check(not off, "every stripe row covers %.1f +- %.1f screen pixels"
                      % (expected, tolerance),
                      "rows and heights: %r" % off)
        window.press("End", "Return")
        session.check_exit(app, 0)


harness.run(scenario)
