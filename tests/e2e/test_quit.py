"""Ending the program with the main menu's quit line (End, Enter) or with the window's close
button: status 0, and rovan.cfg in
the run folder holds the language byte, the 35 bytes of the sector table, the directory's
length byte and the directory, 37 + n bytes in all."""

import os

import harness
import screens

CONFIG_TABLE_BYTES = 35
# Distinct values, so that a dropped, doubled or swapped byte of the table shows.
STORED_TABLE = bytes(range(1, CONFIG_TABLE_BYTES + 1))


def config_bytes(language, table, directory):
    return bytes([language]) + table + bytes([len(directory)]) + directory


CASES = [
    # (what, how it ends, arguments, catalogue file, rovan.cfg before, rovan.cfg expected).
    # Each run has a rovan.cfg, so the main menu comes first; "-d" wins over its directory.
    ("quit line, English, -d with a space in it", "menu",
     ["-d", "/home/player/games/Xenon 2"], "english.msg",
     config_bytes(0, bytes(CONFIG_TABLE_BYTES), b""),
     config_bytes(0, bytes(CONFIG_TABLE_BYTES), b"/home/player/games/Xenon 2")),
    ("close button, -lg, -d", "close",
     ["-lg", "-d", "C:\\XENON2"], "german.msg",
     config_bytes(1, bytes(CONFIG_TABLE_BYTES), b"A:\\OTHER"),
     config_bytes(1, bytes(CONFIG_TABLE_BYTES), b"C:\\XENON2")),
    ("quit line, German rovan.cfg read and written back", "menu",
     [], "german.msg", config_bytes(1, STORED_TABLE, b"D:\\GAMES\\X2"),
     config_bytes(1, STORED_TABLE, b"D:\\GAMES\\X2")),
]


def end_program(window, how):
    if how == "menu":
        window.press("End", "Return")
    else:
        window.close()


def scenario(session):
    for what, how, args, catalogue_name, config_before, config_expected in CASES:
        print("-- %s" % what)
        files = {"rovan.cfg": config_before} if config_before is not None else {}
        app = session.start_rovan(args, catalogue_name=catalogue_name, files=files)
        window = app.window()
        # The window shows the menu once the menu reads keys, so ours are not lost.
        session.wait_for_frame(window, screens.menu_shown, "the main menu")
        end_program(window, how)
        session.check_exit(app, 0)

        path = os.path.join(app.folder, "rovan.cfg")
        session.check(os.path.exists(path), "rovan.cfg is written")
        with open(path, "rb") as f:
            written = f.read()
        directory_length = len(config_expected) - 37
        session.check_equal(len(written), 37 + directory_length,
                            "rovan.cfg is 37 + %d bytes long" % directory_length)
        session.check_equal(written[36:], config_expected[36:],
                            "rovan.cfg ends with the length byte and the directory")
        session.check_equal(written[:36], config_expected[:36],
                            "rovan.cfg starts with language %d and the sector table"
                            % config_expected[0])


harness.run(scenario)
