"""The sector table editor with the real catalogues and rovan.dat: menu line 7 opens the
events of sector 3, Down three times and Page Up twice put +20 on word 5, Down twice and '-'
three times put -3 on word 2, 's' rewrites EVENTS.PC and the green confirmation box appears, a
key closes it, Esc leaves and End, Enter quits. EVENTS.PC then holds the events with the two
offsets applied and held in range (percentages of 0 change nothing, whatever the draws), the
record behind the end marker dropped; EVENTS.OLD holds the file as it was; rovan.cfg holds the
first 35 bytes of the table, which end with the low byte of sector 3's word-5 offset."""

import os
import struct

import harness
import screens

EDITOR_X, EDITOR_Y = 39, 75
BOX_ACCENT_X, BOX_ACCENT_Y = 66, 93  # inside the message box's accent ring
TABLE_BYTES_KEPT = 35


def records(*events):
    return b"".join(struct.pack("<7h", *event) for event in events)


END_MARKER = struct.pack("<2h", -1, -1)
EVENTS_BEFORE = records(
    (1600, 3, 2, 7, 50, 190, 5),    # word 2 - 3 is held at 1, word 5 + 20 at 199
    (2000, 1, 45, 0, 199, 10, 30),  # word 2 - 3 gives 42, held at 40; word 5 gives 30
    (2400, 0, 2, 9, 9, 190, 0),     # inactive: copied as it is
) + END_MARKER + records((2800, 1, 1, 1, 1, 1, 1))  # behind the marker: dropped
EVENTS_AFTER = records(
    (1600, 3, 1, 7, 50, 199, 5),
    (2000, 1, 40, 0, 199, 30, 30),
    (2400, 0, 2, 9, 9, 190, 0),
) + END_MARKER


def editor_shown(frame):
    """The editor window's outer fill (7) and inner ring (3) along one row each, and the
    highlight frame (4) at the top-left corner of row 0."""
    return (all(frame.pixel(x, EDITOR_Y + 2) == 7 for x in range(EDITOR_X + 2, EDITOR_X + 242))
            and all(frame.pixel(x, EDITOR_Y + 6) == 3
                    for x in range(EDITOR_X + 6, EDITOR_X + 172))
            and frame.pixel(EDITOR_X + 12, EDITOR_Y + 23) == 4)


def scenario(session):
    game = os.path.join(session.folder, "xenon2")
    level = os.path.join(game, "s3")
    os.makedirs(level)
    with open(os.path.join(game, "XENON2.EXE"), "wb") as f:
        f.write(bytes(116226 + 48))
    events = os.path.join(level, "EVENTS.PC")
    with open(events, "wb") as f:
        f.write(EVENTS_BEFORE)

    # Rows 0 and 1 hold offsets that must come back unchanged.
    table = bytearray(TABLE_BYTES_KEPT)
    table[6:8] = struct.pack("<h", -12)
    table[22:24] = struct.pack("<h", 77)
    app, window = screens.start_at_main_menu(session, game, table)

    window.press(*(["Down"] * 7), "Return")
    session.wait_for_frame(window, editor_shown, "the sector table editor on menu line 7")
    window.press("Down", "Down", "Down", "Prior", "Prior", "Down", "Down", "minus", "minus",
                 "minus", "s")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) == 2,
                           "the green confirmation box after saving")
    window.press("space")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) != 2 and
                           f.pixel(EDITOR_X + 2, EDITOR_Y + 2) == 7,
                           "the editor again after the box")
    window.press("Escape")
    session.wait_for_frame(window, lambda f: screens.menu_shown(f) and
                           f.pixel(EDITOR_X + 2, EDITOR_Y + 2) != 7,
                           "the main menu after leaving the editor")
    window.press("End", "Return")
    session.check_exit(app, 0)

    with open(events, "rb") as f:
        session.check_equal(f.read(), EVENTS_AFTER,
                            "EVENTS.PC holds the events with +20 on word 5 and -3 on word 2")
    with open(os.path.join(level, "EVENTS.OLD"), "rb") as f:
        session.check_equal(f.read(), EVENTS_BEFORE, "EVENTS.OLD holds the file as it was")
    session.check_equal(os.path.exists(os.path.join(level, "EVENTS.NEW")), False,
                        "no EVENTS.NEW is left")

    # Sector 3's row starts at byte 28: three percentages of 0, then the low byte of +20.
    expected_table = bytearray(table)
    expected_table[34] = 20
    with open(os.path.join(app.folder, "rovan.cfg"), "rb") as f:
        saved = f.read()
    session.check_equal(saved[1:1 + TABLE_BYTES_KEPT], bytes(expected_table),
                        "rovan.cfg holds the table's first 35 bytes")


harness.run(scenario)
