"""A new user with nothing but the clone: what `make run` starts, tools/run-editor, with a run
folder of its own, the build's data files and a copy of the build's demo game directory. There is
no rovan.cfg, so the settings come first: Enter chooses English, the directory prompt shows the
demo's directory already filled in and Enter accepts it, and the main menu appears. Down, Down,
Enter opens the map of sector 1, whose tiles fill the map window in many colours; Esc leaves it,
and End, Enter quits with status 0, leaving in the run folder a rovan.cfg that names the demo."""

import os
import shutil

import harness
import screens

RUN_EDITOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                          "tools", "run-editor")
# The directory field: text from (46, 122), 5 pixels a character.
FIELD_TEXT_X, FIELD_TEXT_Y = 46, 122
FONT_ADVANCE_PX, FONT_HEIGHT_PX = 5, 5
MAP_WINDOW_HEIGHT_PX = 160


def field_text_right_edge(frame):
    """The rightmost drawn pixel of the directory field's first line of text (-1: none)."""
    xs = [x for x in range(FIELD_TEXT_X, 276)
          for y in range(FIELD_TEXT_Y, FIELD_TEXT_Y + FONT_HEIGHT_PX) if frame.pixel(x, y) != 0]
    return max(xs, default=-1)


def map_window(frame):
    return [frame.pixel(x, y) for y in range(MAP_WINDOW_HEIGHT_PX) for x in range(320)]


def tiles_drawn(frame):
    """Tiles cover much of the map window, in several colours besides black."""
    pixels = map_window(frame)
    return sum(1 for p in pixels if p != 0) > 5000 and len(set(pixels) - {0}) >= 4


def scenario(session):
    # The build's demo is copied: the editor is free to write to the game directory it is given.
    demo = os.path.join(session.folder, "demo")
    shutil.copytree(os.path.join(session.build, "demo"), demo)
    demo = os.path.realpath(demo)
    run = os.path.join(session.folder, "run")
    app = session.start_program(
        "run-editor", [RUN_EDITOR, "--rovan", session.rovan, "--data",
                       os.path.join(session.build, "data"), "--demo", demo, "--run", run,
                       session.build], session.folder)
    window = app.window()
    first = session.wait_for_frame(
        window, lambda f: f.count_not(0) > 1000, "the title picture and the settings drawn")
    session.check(not screens.menu_shown(first), "the settings come first, not the main menu")
    session.check(not screens.prompt_shown(first), "the language is asked before the directory")
    session.check(os.path.islink(os.path.join(run, "rovan.dat")),
                  "the run folder holds a link to rovan.dat")

    window.press("Return")
    prompt = session.wait_for_frame(window, screens.prompt_shown,
                                    "the directory prompt after English")
    # The directory and the '*' of the cursor: the first line is as long as that text, up to
    # the field's width.
    shown = min(len(demo) + 1, 46)
    right = field_text_right_edge(prompt)
    session.check(right >= FIELD_TEXT_X + FONT_ADVANCE_PX * (shown - 1),
                  "the prompt shows the demo's directory filled in",
                  "its text ends at x = %d, %d characters reach x = %d"
                  % (right, shown, FIELD_TEXT_X + FONT_ADVANCE_PX * (shown - 1)))
    window.press("Return")
    session.wait_for_frame(window,
                           lambda f: screens.menu_shown(f) and not screens.prompt_shown(f),
                           "the main menu after the directory")

    window.press("Down", "Down", "Return")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and tiles_drawn(f),
                           "the map of sector 1 drawn with its tiles")
    window.press("Escape")
    session.wait_for_frame(window,
                           lambda f: screens.menu_shown(f) and not screens.map_editor_shown(f),
                           "the main menu after leaving the map")
    window.press("End", "Return")
    session.check_exit(app, 0)

    path = os.path.join(run, "rovan.cfg")
    session.check(os.path.exists(path), "rovan.cfg is written in the run folder")
    with open(path, "rb") as f:
        written = f.read()
    session.check_equal(written[0], 0, "rovan.cfg holds language 0, English")
    session.check_equal(written[36:], bytes([len(demo)]) + demo.encode(),
                        "rovan.cfg names the demo's directory")


harness.run(scenario)
