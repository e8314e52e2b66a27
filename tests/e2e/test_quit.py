"""Ending the program with the main menu's quit line (End, Enter), with the window's close
button, or with SIGTERM, SIGINT or SIGHUP: status 0, and rovan.cfg in the run folder holds the
language byte, the 35 bytes of the sector table, the directory's length byte and the directory,
37 + n bytes in all. A rovan.cfg that cannot be written is named on the terminal and the status
is 1."""

import os
import signal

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
] + [
    ("%s" % name, name, ["-d", "/games/x2"], "english.msg",
     config_bytes(0, STORED_TABLE, b""), config_bytes(0, STORED_TABLE, b"/games/x2"))
    for name in ("SIGTERM", "SIGINT", "SIGHUP")
]


def end_program(app, window, how):
    if how == "menu":
        window.press("End", "Return")
    elif how == "close":
        window.close()
    else:
        os.kill(app.pid, getattr(signal, how))


def unwritable_configuration(session):
    """rovan.cfg that may not be written (read-only, which stops the superuser too): the run
    ends as after quitting, the terminal names the file, the status is 1, the file is kept."""
    print("-- rovan.cfg read-only")
    before = config_bytes(0, STORED_TABLE, b"/games/x2")
    app = session.start_rovan([], files={"rovan.cfg": before})
    os.chmod(os.path.join(app.folder, "rovan.cfg"), 0o444)
    window = app.window()
    session.wait_for_frame(window, screens.menu_shown, "the main menu")
    window.press("End", "Return")
    session.check_exit(app, 1)
    path = os.path.join(app.folder, "rovan.cfg")
    session.check(("\"%s\"" % path).encode() in app.stderr(),
                  "the terminal names %s" % path, app.stderr().decode(errors="replace"))
    with open(path, "rb") as f:
        session.check_equal(f.read(), before, "rovan.cfg is kept as it was")


def scenario(session):
    for what, how, args, catalogue_name, config_before, config_expected in CASES:
        print("-- %s" % what)
        files = {"rovan.cfg": config_before} if config_before is not None else {}
        app = session.start_rovan(args, catalogue_name=catalogue_name, files=files)
        window = app.window()
        # The window shows the menu once the menu reads keys, so ours are not lost.
        session.wait_for_frame(window, screens.menu_shown, "the main menu")
        end_program(app, window, how)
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
    unwritable_configuration(session)


harness.run(scenario)
