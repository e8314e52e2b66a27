"""Without a display the program cannot open its window: it writes catalogue entry 103 to
stderr exactly as it stands, with no line end added and no format applied, and ends with
status 255 without writing rovan.cfg."""

import os

import harness

CASES = [
    # (what, text of entry 103)
    ("the usual error line", harness.DISPLAY_ERROR_TEXT),
    # Percent signs would change if the text went through a formatter; no trailing line
    # end shows whether one is added.
    ("a text with percent signs and no line end", b"VGA 100%% %s missing\tno line end"),
]


def scenario(session):
    for what, text in CASES:
        print("-- %s" % what)
        catalogue = harness.catalogue_texts({harness.DISPLAY_ERROR_ENTRY: text})
        app = session.start_rovan(catalogue=catalogue, display=False)
        session.check_exit(app, 255)
        session.check_equal(app.stderr(), text, "stderr holds exactly entry 103")
        session.check_equal(app.stdout(), b"", "nothing is written on stdout")
        session.check(not os.path.exists(os.path.join(app.folder, "rovan.cfg")),
                      "no rovan.cfg is written")


harness.run(scenario)
