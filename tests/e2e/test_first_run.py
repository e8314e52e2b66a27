"""A new user's first start, with the real catalogues and rovan.dat: there is no rovan.cfg, so
the settings come first. German is chosen with Right and Enter, the game directory (a folder
holding an empty XENON2.EXE) is typed and accepted with Enter, the main menu appears, and End,
Enter quits with status 0, leaving a rovan.cfg of 37 + n bytes with language 1 and the
directory."""

import os

import harness
import screens


def menu_list(frame):
    """The pixels of the menu's fourteen lines (the tip line below them changes by itself)."""
    return [frame.pixel(x, y) for y in range(screens.MENU_Y + 9, screens.MENU_Y + 101)
            for x in range(screens.MENU_X + 9, screens.MENU_X + 159)]


def scenario(session):
    game = os.path.join(session.folder, "xenon2")
    os.makedirs(game)
    open(os.path.join(game, "XENON2.EXE"), "wb").close()
    session.check(len(game) <= 91, "the game directory (%s) fits the prompt" % game)

    files = {name: screens.real_file(session, name) for name in ("english.msg", "german.msg")}
    app = session.start_rovan(catalogue=False, files=files,
                              data_file=screens.real_file(session, "rovan.dat"))
    window = app.window()
    first = session.wait_for_frame(
        window, lambda f: f.count_not(0) > 1000, "the title picture and the settings drawn")
    session.check(not screens.menu_shown(first), "the settings come first, not the main menu")
    session.check(not screens.prompt_shown(first), "the language is asked before the directory")

    window.press("Right", "Return")
    session.wait_for_frame(window, screens.prompt_shown, "the directory prompt after the language")
    window.type_text(game)
    window.press("Return")
    menu = session.wait_for_frame(window, screens.menu_shown, "the main menu after the directory")
    session.check(not screens.prompt_shown(menu), "the prompt is gone")

    german_list = menu_list(menu)
    session.check(any(p != 0 for p in german_list), "the menu shows its lines")
    window.press("End", "Return")
    session.check_exit(app, 0)

    path = os.path.join(app.folder, "rovan.cfg")
    session.check(os.path.exists(path), "rovan.cfg is written")
    with open(path, "rb") as f:
        written = f.read()
    directory = game.encode()
    session.check_equal(len(written), 37 + len(directory),
                        "rovan.cfg is 37 + %d bytes long" % len(directory))
    session.check_equal(written[0], 1, "rovan.cfg holds language 1, German")
    session.check_equal(written[1:36], bytes(35), "the settings cleared the sector table")
    session.check_equal(written[36], len(directory), "the length byte is the directory's")
    session.check_equal(written[37:], directory, "rovan.cfg ends with the typed directory")

    # The same menu in English looks different: the first one was in German.
    english_cfg = bytes([0]) + written[1:]
    app = session.start_rovan(catalogue=False, files=dict(files, **{"rovan.cfg": english_cfg}),
                              data_file=screens.real_file(session, "rovan.dat"), name="english")
    window = app.window()
    english = session.wait_for_frame(window, screens.menu_shown, "the English main menu first")
    session.check(menu_list(english) != german_list,
                  "the menu after choosing German differs from the English one")
    window.press("End", "Return")
    session.check_exit(app, 0)


harness.run(scenario)
