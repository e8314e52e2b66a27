"""Without a display the program cannot open its window: it writes catalogue entry 103 to
stderr exactly as it stands, with no line end added and no format applied, and ends with
status 255 without writing rovan.cfg. Nothing else is printed: with neither DISPLAY nor
WAYLAND_DISPLAY set, no video driver is tried, so the Wayland client library's complaint about
a missing XDG_RUNTIME_DIR never comes before ours."""

import os

import harness

CASES = [
    # (what, text of entry 103, environment beyond the harness's, which has a runtime folder)
    ("the usual error line", harness.DISPLAY_ERROR_TEXT, {}),
    # Percent signs would change if the text went through a formatter; no trailing line
    # end shows whether one is added.
    ("a text with percent signs and no line end", b"VGA 100%% %s missing\tno line end", {}),
    ("no XDG_RUNTIME_DIR either", harness.DISPLAY_ERROR_TEXT, {"XDG_RUNTIME_DIR": None}),
    ("an XDG_RUNTIME_DIR that does not exist", harness.DISPLAY_ERROR_TEXT,
     {"XDG_RUNTIME_DIR": "/nonexistent/rovan-runtime"}),
    ("empty DISPLAY and WAYLAND_DISPLAY", harness.DISPLAY_ERROR_TEXT,
     {"XDG_RUNTIME_DIR": None, "DISPLAY": "", "WAYLAND_DISPLAY": ""}),
]


def scenario(session):
    for what, text, env in CASES:
        print("-- %s" % what)
        catalogue = harness.catalogue_texts({harness.DISPLAY_ERROR_ENTRY: text})
        app = session.start_rovan(catalogue=catalogue, display=False, env=env)
        session.check_exit(app, 255)
        session.check_equal(app.stderr(), text, "stderr holds exactly entry 103")
        session.check_equal(app.stdout(), b"", "nothing is written on stdout")
        session.check(not os.path.exists(os.path.join(app.folder, "rovan.cfg")),
                      "no rovan.cfg is written")


harness.run(scenario)
