"""The game value editor with the real catalogues and rovan.dat: menu line 1 opens it, '+'
five times goes to value 5, Page Up raises it by 100, 's' saves and the green confirmation
box appears, a key closes it, Esc leaves and End, Enter quits. XENON2.EXE then differs from
before in exactly the two bytes of value 5, which hold the old value + 100 low byte first."""

import os

import harness
import screens

EDITOR_X, EDITOR_Y = 51, 80
BOX_ACCENT_X, BOX_ACCENT_Y = 66, 93  # inside the message box's accent ring
VALUES_OFFSET = 116226
VALUE_5 = 0x01C8  # 456; + 100 is 0x022C, so both bytes change


def editor_shown(frame):
    """The editor window's outer fill (7) and inner ring (3), along one row each."""
    return (all(frame.pixel(x, EDITOR_Y + 2) == 7 for x in range(EDITOR_X + 2, EDITOR_X + 214))
            and all(frame.pixel(x, EDITOR_Y + 6) == 3
                    for x in range(EDITOR_X + 50, EDITOR_X + 60)))


def scenario(session):
    game = os.path.join(session.folder, "xenon2")
    os.makedirs(game)
    executable = bytearray((i * 7 + 11) & 0xFF for i in range(VALUES_OFFSET + 48 + 500))
    executable[VALUES_OFFSET + 10:VALUES_OFFSET + 12] = VALUE_5.to_bytes(2, "little")
    before = bytes(executable)
    path = os.path.join(game, "XENON2.EXE")
    with open(path, "wb") as f:
        f.write(before)

    app, window = screens.start_at_main_menu(session, game)

    window.press("Down", "Return")
    session.wait_for_frame(window, editor_shown, "the game value editor on menu line 1")
    window.press("plus", "plus", "plus", "plus", "plus", "Prior", "s")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) == 2,
                           "the green confirmation box after saving")
    window.press("space")
    session.wait_for_frame(window, lambda f: editor_shown(f) and
                           f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) != 2,
                           "the editor again after the box")
    window.press("Escape")
    session.wait_for_frame(window, lambda f: screens.menu_shown(f) and not editor_shown(f),
                           "the main menu after leaving the editor")
    window.press("End", "Return")
    session.check_exit(app, 0)

    with open(path, "rb") as f:
        after = f.read()
    session.check_equal(len(after), len(before), "XENON2.EXE keeps its length")
    changed = [i for i in range(len(before)) if before[i] != after[i]]
    session.check_equal(changed, [VALUES_OFFSET + 10, VALUES_OFFSET + 11],
                        "exactly the two bytes of value 5 changed")
    session.check_equal(after[VALUES_OFFSET + 10:VALUES_OFFSET + 12],
                        (VALUE_5 + 100).to_bytes(2, "little"),
                        "value 5 holds %d, low byte first" % (VALUE_5 + 100))


harness.run(scenario)
