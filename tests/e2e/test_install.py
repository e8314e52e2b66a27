"""The installed editor: cmake --install into a fresh prefix (what make install does after
building) lays out the program, its data files, the launcher, the menu entry and the icons. The
launcher, reached through a relative symbolic link, shows the usage text and makes the per-user
folder under XDG_DATA_HOME. Then, with HOME set and XDG_DATA_HOME unset, it starts the editor
from another folder with -d and a game directory relative to that folder, holding a space: the
settings come first (no rovan.cfg yet), English is chosen, and the prompt accepts the directory
as it came in, which the program can only find once the launcher has made it absolute. rovan.cfg
lands in $HOME/.local/share/rovan with that absolute path; the links there point at the
installation, a stale link is replaced, a file of the user's own is kept, and nothing is written
in the starting folder.

The menu entry's Exec names the launcher by its absolute path, so it starts with PREFIX/bin off
the PATH. Staged with DESTDIR (as packagers do), it names the final prefix and not the staging
folder, quoted and escaped as desktop entries ask when the prefix holds a space, $, & or %; moved
to that prefix, the command line it holds starts the launcher."""

import os
import re
import shutil
import stat
import subprocess

import harness
import screens

DATA_FILES = ("rovan.dat", "english.msg", "german.msg")
TILED_EXTENSION = ("tiled/", "tiled/rovan.js")
ICON_SIDES_PX = (32, 64)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
USAGE_TEXT = b"Syntax: rovan [-d xenon2-dir]"
# Final prefixes of staged installs (folder names below the test's folder), each with the Exec
# its menu entry must hold ({} stands for the test's folder): a plain path as it is; a path with
# a space in double quotes; $ escaped inside them, and % doubled.
STAGED_PREFIXES = (
    ("plain", "{}/plain/bin/rovan"),
    ("two words", '"{}/two words/bin/rovan"'),
    ("cost $5 & 100%", '"{}/cost \\\\$5 & 100%%/bin/rovan"'),
)
# Characters that would make a desktop entry quote the test's own folder.
EXEC_RESERVED = set(" \t\n\"'\\<>~|&;$*?#()`%")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(folder):
    """Every path below folder, relative to it, with a trailing / for folders."""
    found = []
    for parent, folders, files in os.walk(folder):
        for name in folders:
            found.append(os.path.relpath(os.path.join(parent, name), folder) + "/")
        for name in files:
            found.append(os.path.relpath(os.path.join(parent, name), folder))
    return sorted(found)


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys = {}
    group = None
    for line in read(path).decode("utf-8").splitlines():
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
        elif group == "Desktop Entry" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    return keys


def exec_argv(value):
    """The command line an Exec value holds, read as desktop entries are: first the escapes of
    every value (\\s, \\n, \\t, \\r, \\\\) undone, then the words split at spaces, a word in
    double quotes losing the backslash before ", `, $ and \\, and %% in a word made %."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    value = re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(0)), value)
    argv = []
    for quoted, plain in re.findall(r'"((?:[^"\\]|\\.)*)"|([^ "]+)', value):
        word = plain or re.sub(r'\\([\"`$\\])', r"\1", quoted)
        argv.append(word.replace("%%", "%"))
    return argv


def check_validates(session, desktop, what):
    if shutil.which("desktop-file-validate") is None:
        raise harness.HarnessError("desktop-file-validate is not installed (tools/install-deps "
                                   "--test installs it)")
    validated = subprocess.run(["desktop-file-validate", desktop], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=30)
    report = (validated.stdout + validated.stderr).decode("utf-8", "replace")
    session.check(validated.returncode == 0 and "error" not in report
                  and "warning" not in report, "desktop-file-validate accepts %s" % what, report)


def check_staged_entries(session):
    """Each final prefix of STAGED_PREFIXES installed with DESTDIR, checked, moved to its place
    and started from its menu entry's Exec with a PATH that holds only the system's folders."""
    for number, (name, expected) in enumerate(STAGED_PREFIXES):
        final = os.path.join(session.folder, name)
        stage = os.path.join(session.folder, "stage%d" % number)
        installed = subprocess.run(["cmake", "--install", session.build, "--prefix", final],
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                   env=dict(os.environ, DESTDIR=stage))
        session.check(installed.returncode == 0, "cmake --install --prefix '%s' with DESTDIR"
                      % name, installed.stderr.decode("utf-8", "replace"))
        staged = stage + final
        session.check(os.path.isdir(staged) and not os.path.exists(final),
                      "'%s': the installation is staged below DESTDIR only" % name)
        desktop = os.path.join(staged, "share", "applications", "rovan.desktop")
        text = read(desktop)
        session.check(stage.encode() not in text,
                      "'%s': rovan.desktop does not name the staging folder" % name, repr(text))
        session.check_equal(desktop_entry(desktop).get("Exec"), expected.format(session.folder),
                            "'%s': rovan.desktop's Exec names the final launcher" % name)
        check_validates(session, desktop, "the staged rovan.desktop of '%s'" % name)

        os.rename(staged, final)
        argv = exec_argv(desktop_entry(os.path.join(final, "share", "applications",
                                                     "rovan.desktop"))["Exec"])
        session.check_equal(argv, [os.path.join(final, "bin", "rovan")],
                            "'%s': Exec's command line is the launcher alone" % name)
        home = os.path.join(session.folder, "home-%s" % name)
        os.makedirs(home)
        started = session.start_program("menu-entry", argv + ["-h"], cwd=home,
                                        env={"HOME": home, "PATH": "/usr/bin:/bin"},
                                        display=False)
        session.check_exit(started, 255)
        session.check(USAGE_TEXT in started.stderr(),
                      "'%s': the menu entry's command started the launcher, which ran the "
                      "program" % name, started.describe())


def png_header(data):
    """(width, height, bit depth, colour type) from a PNG's IHDR chunk, or None."""
    if len(data) < 26 or data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        return None
    return (int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big"), data[24],
            data[25])


def check_links(session, folder, share, names, where):
    for name in names:
        path = os.path.join(folder, name)
        session.check_equal(os.readlink(path) if os.path.islink(path) else None,
                            os.path.join(share, name),
                            "%s: %s links to the installed file" % (where, name))


def scenario(session):
    if EXEC_RESERVED & set(session.folder):
        raise harness.HarnessError("the test's folder %s holds a character a desktop entry "
                                   "quotes; set TMPDIR to a plainer one" % session.folder)
    build = session.build
    prefix = os.path.join(session.folder, "prefix")
    installed = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    session.check(installed.returncode == 0, "cmake --install into %s" % prefix,
                  installed.stderr.decode("utf-8", "replace"))

    # The layout.
    launcher = os.path.join(prefix, "bin", "rovan")
    program = os.path.join(prefix, "libexec", "rovan", "rovan")
    tool = os.path.join(prefix, "bin", "rovan-tool")
    share = os.path.join(prefix, "share", "rovan")
    for path, what in ((launcher, "the launcher"), (program, "the program"),
                       (tool, "the command-line tool")):
        session.check(os.path.isfile(path) and os.access(path, os.X_OK),
                      "%s is an executable file at %s" % (what, os.path.relpath(path, prefix)))
    session.check(read(launcher).startswith(b"#!/bin/sh\n"), "the launcher is a POSIX sh script")
    version = subprocess.run([tool, "--version"], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=30)
    session.check(version.returncode == 0 and version.stdout.startswith(b"rovan-tool "),
                  "the installed rovan-tool runs from its place", repr(version.stdout))
    for name in DATA_FILES:
        session.check(read(os.path.join(share, name)) == read(os.path.join(build, "data", name)),
                      "share/rovan/%s is the built file" % name)
    session.check(read(os.path.join(share, "tiled", "rovan.js")) == read(os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tiled", "rovan.js")),
                  "share/rovan/tiled/rovan.js is the Tiled extension")

    desktop = os.path.join(prefix, "share", "applications", "rovan.desktop")
    entry = desktop_entry(desktop)
    for key, value in (("Type", "Application"), ("Name", "ROVAN"), ("Exec", launcher),
                       ("Icon", "rovan"), ("Terminal", "false")):
        session.check_equal(entry.get(key), value, "rovan.desktop has %s=%s" % (key, value))
    session.check("Game" in entry.get("Categories", "").split(";"),
                  "rovan.desktop is in the Game category", repr(entry.get("Categories")))
    session.check(entry.get("Comment", "") != "", "rovan.desktop has a comment")
    check_validates(session, desktop, "rovan.desktop")
    check_staged_entries(session)

    for side in ICON_SIDES_PX:
        icon = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (side, side), "apps",
                            "rovan.png")
        session.check_equal(png_header(read(icon)) if os.path.isfile(icon) else None,
                            (side, side, 8, 3),
                            "the %d x %d icon is an 8-bit indexed PNG of that size" % (side, side))

    # The usage text through a relative link to the launcher, from an unrelated folder; the
    # per-user folder is made under XDG_DATA_HOME on this first start.
    home = os.path.join(session.folder, "home")
    os.makedirs(home)
    # The run below must see XDG_DATA_HOME unset, whatever the caller's environment holds.
    os.environ.pop("XDG_DATA_HOME", None)
    link_folder = os.path.join(session.folder, "user-bin")
    os.makedirs(link_folder)
    os.symlink(os.path.relpath(launcher, link_folder), os.path.join(link_folder, "rovan"))
    xdg = os.path.join(session.folder, "xdg")
    usage = session.start_program("usage", [os.path.join(link_folder, "rovan"), "-h"],
                                  cwd=home, env={"HOME": home, "XDG_DATA_HOME": xdg},
                                  display=False)
    session.check_exit(usage, 255)
    session.check(USAGE_TEXT in usage.stderr(),
                  "the launcher ran the program, which printed its usage text",
                  usage.describe())
    xdg_user = os.path.join(xdg, "rovan")
    session.check(os.path.isdir(xdg_user), "the per-user folder is made in XDG_DATA_HOME")
    session.check_equal(stat.S_IMODE(os.stat(xdg_user).st_mode), 0o700,
                        "the per-user folder is the user's alone")
    check_links(session, xdg_user, share, DATA_FILES, "under XDG_DATA_HOME")

    # In $HOME/.local/share/rovan, a link left by an earlier installation and a file of the
    # user's own with a data file's name.
    user = os.path.join(home, ".local", "share", "rovan")
    os.makedirs(user, mode=0o700)
    os.symlink("/nonexistent/old-prefix/share/rovan/english.msg",
               os.path.join(user, "english.msg"))
    own_german = read(os.path.join(build, "data", "german.msg"))
    with open(os.path.join(user, "german.msg"), "wb") as f:
        f.write(own_german)

    start = os.path.join(session.folder, "start")
    game = os.path.join(start, "games", "xenon 2")
    os.makedirs(game)
    open(os.path.join(game, "XENON2.EXE"), "wb").close()
    absolute = os.path.join(os.path.realpath(start), "games", "xenon 2").encode()
    session.check(len(absolute) <= 91, "the game directory (%s) fits the prompt" % absolute)
    before = tree(start)

    app = session.start_program("installed", [launcher, "-d", os.path.join("games", "xenon 2")],
                                cwd=start, env={"HOME": home})
    window = app.window()
    first = session.wait_for_frame(
        window, lambda f: f.count_not(0) > 1000, "the title picture and the settings drawn")
    session.check(not screens.menu_shown(first) and not screens.prompt_shown(first),
                  "the settings come first: no rovan.cfg in the per-user folder yet")
    window.press("Return")
    session.wait_for_frame(window, screens.prompt_shown, "the directory prompt after English")
    window.press("Return")
    session.wait_for_frame(window, screens.menu_shown,
                           "the main menu: the prompt found XENON2.EXE in the given directory")
    window.press("End", "Return")
    session.check_exit(app, 0)

    config = os.path.join(user, "rovan.cfg")
    session.check(os.path.isfile(config), "rovan.cfg is written in $HOME/.local/share/rovan")
    written = read(config)
    session.check_equal(written[:1], b"\0", "rovan.cfg holds language 0, English")
    session.check_equal(written[36:37], bytes([len(absolute)]),
                        "the length byte is the absolute directory's")
    session.check_equal(written[37:], absolute, "rovan.cfg holds the absolute directory")

    check_links(session, user, share, ("rovan.dat", "english.msg"), "in $HOME/.local/share")
    session.check(not os.path.islink(os.path.join(user, "german.msg"))
                  and read(os.path.join(user, "german.msg")) == own_german,
                  "the user's own german.msg is kept, not replaced by a link")
    session.check_equal(tree(user), ["english.msg", "german.msg", "rovan.cfg", "rovan.dat"],
                        "the per-user folder holds the data files and rovan.cfg")
    session.check_equal(tree(start), before, "nothing is written in the starting folder")
    session.check_equal(tree(share), sorted(DATA_FILES + TILED_EXTENSION),
                        "nothing is written in the installed data folder")


harness.run(scenario)
