"""Recognising the program's screens in a captured frame, for the scenarios that wait for them;
and the build's own data files, which those scenarios start the program with.

Each check reads the fill of a panel, never text: a fill is the same in either language, whatever
line is selected and whichever tip the menu shows. A panel is a one-pixel frame around its fill,
so the checks read rows and columns at least one pixel inside the frame.

- The main menu (menu_shown): a 167 x 121 window at (MENU_X, MENU_Y), an outer panel filled with
  7 that holds an inner panel filled with 3 from 4 pixels in. One row of each fill is read, above
  the black panel of the menu's lines.
- The directory prompt (prompt_shown): a panel from (PROMPT_X, PROMPT_Y) to (285, 143) filled
  with 7; its second row is read, above the inner panel that starts 4 pixels in.
- The map editor (map_editor_shown): the bottom panel, from row 160 to the foot of the screen,
  is filled with 7; columns 20 and 21 lie between the page buttons and the picker's black box
  (from column 22), and left of the main menu's window.
"""

import os

MENU_X, MENU_Y = 76, 70
PROMPT_X, PROMPT_Y = 36, 100

# The level two_tile_level writes: tile 1 drawn in palette index 15 (planes 0 to 2 set in every
# pixel, colour number 7), tile 2 in index 4 (every plane set, colour number 15).
TILE_1_COLOUR = 15
TILE_2_COLOUR = 4
# The map editor's "*" for changes not saved: the 4 x 5 character cell after "Sector 2".
UNSAVED_MARK_X, UNSAVED_MARK_Y = 197 + 8 * 5, 166


def menu_shown(frame):
    """The menu window's outer fill (7) and inner ring (3), along one row each."""
    return (all(frame.pixel(x, MENU_Y + 2) == 7 for x in range(MENU_X + 2, MENU_X + 165))
            and all(frame.pixel(x, MENU_Y + 6) == 3 for x in range(MENU_X + 6, MENU_X + 161)))


def prompt_shown(frame):
    """The directory prompt's outer fill (7) along its second row."""
    return all(frame.pixel(x, PROMPT_Y + 2) == 7 for x in range(PROMPT_X + 2, PROMPT_X + 248))


def map_editor_shown(frame):
    """The map editor's bottom panel fill (7) between the page buttons and the picker."""
    return all(frame.pixel(x, y) == 7 for x in (20, 21) for y in range(165, 196))


def real_file(session, name):
    """The bytes of a file that the build made in its data folder (rovan.dat, the catalogues)."""
    with open(os.path.join(session.build, "data", name), "rb") as f:
        return f.read()


def start_at_main_menu(session, game, table=bytes(35)):
    """Starts rovan with the build's catalogues and rovan.dat and a rovan.cfg that names the
    game directory `game` in English with the 35 given bytes of the sector table, so no
    settings come first; waits for the main menu. Returns the program and its window."""
    directory = game.encode()
    files = {name: real_file(session, name) for name in ("english.msg", "german.msg")}
    files["rovan.cfg"] = bytes([0]) + bytes(table) + bytes([len(directory)]) + directory
    app = session.start_rovan(catalogue=False, files=files,
                              data_file=real_file(session, "rovan.dat"))
    window = app.window()
    session.wait_for_frame(window, menu_shown, "the main menu")
    return app, window


def unsaved_shown(frame):
    """The map editor shows its "*" for changes not saved beside "Sector 2"."""
    return any(frame.pixel(UNSAVED_MARK_X + x, UNSAVED_MARK_Y + y) != 0
               for x in range(4) for y in range(5))


def two_tile_level(session):
    """Writes a game directory whose sector 2 map.cmp has tile 1 in the bottom left cell and
    tile 2 beside it, every other cell empty (tile 0), and whose mods.vga holds three tiles.
    Returns the game directory, the path of map.cmp and its bytes."""
    game = os.path.join(session.folder, "xenon2")
    level = os.path.join(game, "s2")
    os.makedirs(level)
    map_path = os.path.join(level, "map.cmp")
    # Cell 299 * 20 = 5980 holds tile 1 (0x0040) and 5981 tile 2 (0x0080): 5980 empty cells as
    # escapes (23 x 255 + 115), a literal run of two cells, then the last 18 cells empty.
    original = bytes([0, 255] * 23 + [0, 115] + [2, 0x40, 0x00, 0x80, 0x00] + [18])
    with open(map_path, "wb") as f:
        f.write(original)
    tiles = bytes(128) + bytes([0xFF] * 6 + [0, 0]) * 16 + bytes([0xFF] * 128)
    with open(os.path.join(level, "mods.vga"), "wb") as f:
        f.write(tiles)
    return game, map_path, original
