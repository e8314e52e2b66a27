"""The map editor with the real catalogues and rovan.dat: menu line 4 opens the map of sector 2,
whose map.cmp holds only empty cells and whose mods.vga holds three tiles. Up and Right move the
cursor to row 298, column 1, '+' twice selects tile 2, Space places it, 's' saves and the green
confirmation box appears, a key closes it. Delete then clears that cell again, so Esc brings up
the red box that asks about the change not saved: Esc there goes back to the map, and Esc, n
leaves without saving. End, Enter quits. map.cmp then holds exactly the run-length code of a map
whose only non-empty cell is that one, as saved."""

import os

import harness
import screens

BOX_ACCENT_X, BOX_ACCENT_Y = 66, 93  # inside the message box's accent ring
CURSOR_COLOUR = 10
TILE_2_COLOUR = 4  # every bit of every plane set: colour number 15, palette index 4


def cursor_at(frame, column, view_row):
    x, y = 16 * column, 16 * view_row
    return frame.pixel(x + 2, y + 2) == CURSOR_COLOUR and frame.pixel(x + 13, y + 13) == CURSOR_COLOUR


def scenario(session):
    game = os.path.join(session.folder, "xenon2")
    level = os.path.join(game, "S2")  # the game's files are found whatever their letter case
    os.makedirs(level)
    map_path = os.path.join(level, "MAP.CMP")
    empty_map = bytes([0, 255] * 23 + [0, 135])
    with open(map_path, "wb") as f:
        f.write(empty_map)
    tiles = bytes(128) + bytes([0x80, 0, 0, 0, 0, 0, 0, 0] * 16) + bytes([0xFF] * 128)
    with open(os.path.join(level, "Mods.Vga"), "wb") as f:
        f.write(tiles)

    app, window = screens.start_at_main_menu(session, game)

    window.press("Down", "Down", "Down", "Down", "Return")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and cursor_at(f, 0, 9),
                           "the map editor of sector 2 with the cursor in the bottom left cell")
    window.press("Up", "Right", "plus", "plus", "space")
    session.wait_for_frame(window, lambda f: cursor_at(f, 1, 8) and
                           f.pixel(16 + 8, 128 + 1) == TILE_2_COLOUR,
                           "tile 2 placed under the cursor at row 298, column 1")
    window.press("s")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) == 2,
                           "the green confirmation box after saving")
    window.press("space")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and
                           f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) != 2,
                           "the editor again after the box")
    window.press("Delete")
    session.wait_for_frame(window, lambda f: cursor_at(f, 1, 8) and
                           f.pixel(16 + 8, 128 + 1) != TILE_2_COLOUR,
                           "the cell cleared again, not saved")
    window.press("Escape")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) == 4,
                           "the red box that asks about the change not saved")
    window.press("Escape")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and
                           f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) != 4,
                           "the map again after Esc in the box")
    window.press("Escape")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) == 4,
                           "the box again")
    window.press("n")
    session.wait_for_frame(window,
                           lambda f: screens.menu_shown(f) and not screens.map_editor_shown(f),
                           "the main menu after leaving the editor without saving")
    window.press("End", "Return")
    session.check_exit(app, 0)

    # Cell 298 * 20 + 1 = 5961 holds tile 2 (2 * 64 = 0x0080): 5961 empty cells as escapes
    # (23 x 255 + 96), a literal run of one cell, then the last 38 cells as one empty run.
    expected = bytes([0, 255] * 23 + [0, 96] + [1, 0x80, 0x00] + [38])
    with open(map_path, "rb") as f:
        after = f.read()
    session.check_equal(list(after), list(expected), "map.cmp holds exactly the expected bytes")
    session.check_equal(sorted(os.listdir(level)), ["MAP.CMP", "Mods.Vga"],
                        "no other file is left in the level directory")


harness.run(scenario)
