#!/usr/bin/env python3
"""Fault and kill trials of ROVAN's saves: the map, the events, the game values, rovan.cfg and the
backup copy of a game file that a run makes before its first change to it.

For each save the script makes a small game directory of its own, runs save_driver once under
strace without interference (which also counts the save's system calls), and then once for
every system call of the save with that call killed by SIGKILL, and once for every call and
each error it can meet with that error injected. After every run it compares every file of the
directory byte for byte with the two contents it may hold and checks its permission bits:

  - each file holds exactly its old or, where the save replaces it, its new content;
  - EVENTS.OLD holds its previous content or the old EVENTS.PC;
  - a save that reported success has written the new content (and EVENTS.OLD the old
    EVENTS.PC); a save that reported a failure has left the file as it was;
  - nothing else is in the directory, except after a kill, which cannot clean up (counted),
    and a complete EVENTS.NEW after a failed rename of the events, which its box names.

The backup changes no file of the game directory. Beside it, the folder "backups" holds no run
folder or one, with the copy of map.cmp complete under its final name and with the bits of a new
file, and the mark that names the game directory; in "first", the game's folder of first copies
may hold the same copy and mark. Success is reported only with both copies there, a failure only
without a run folder. A run folder without its copy, or a temporary file, is left only by a kill.

Then it saves once more, without interference, on what the run left, as a user would after a
failure: that save must succeed, write the expected content, remove the temporary files a kill
left and leave nothing behind (the backup: a new run folder that holds the copy and its mark and
nothing else, and the first copy when there was none).

  save_trials.py --driver build/tests/save_driver [--jobs N] [--kind KIND ...] [--shard I/N]
  save_trials.py --fixture DIR        only make the game directory in DIR (to rerun one trial)

The exit status is 1 when any file was lost or damaged, any result was misreported or any run
left files behind other than after a kill, 2 when the trials could not be run.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

# --- The fixture game directory ---------------------------------------------------------------

# The game ships its files in capitals, as DOS wrote them; the editor finds them in any case.
EXE = "XENON2.EXE"
MAP = "S1/MAP.CMP"
EVENTS = "S1/EVENTS.PC"
EVENTS_OLD = "S1/EVENTS.OLD"
EVENTS_NEW = "S1/EVENTS.NEW"
CONFIG = "rovan.cfg"

# Each file its own permission bits, so a file that took another's bits shows.
MODES = {EXE: 0o750, MAP: 0o640, EVENTS: 0o660, EVENTS_OLD: 0o600, CONFIG: 0o604}

GAME = "game"  # the game directory's name in each run's folder; the driver gets it relative
VALUES_OFFSET = 116226
VALUE_COUNT = 24
EXE_SIZE = 120 * 1024
MAP_CELLS = 6000


def encode_map(cells):
    """map.cmp for 6000 cells: literal and empty runs alternating, a literal run first."""
    out = bytearray()
    i = 0
    literal_expected = True
    while i < MAP_CELLS:
        if literal_expected:
            j = i
            while j < MAP_CELLS and cells[j] != 0 and j - i < 255:
                j += 1
            if j == i:
                # Empty cells where a literal run is due: the escape 0, m.
                k = i
                while k < MAP_CELLS and cells[k] == 0 and k - i < 255:
                    k += 1
                out += bytes([0, k - i])
                i = k
                continue
            out.append(j - i)
            for cell in cells[i:j]:
                out += struct.pack("<H", cell)
            i = j
            literal_expected = False
        else:
            k = i
            while k < MAP_CELLS and cells[k] == 0 and k - i < 255:
                k += 1
            out += bytes([k - i]) if k > i else bytes([0, 0])
            i = k
            literal_expected = True
    return bytes(out)


def decode_map(data):
    cells = [0] * MAP_CELLS
    i = pos = 0
    literal_expected = True
    while pos < len(data) and i < MAP_CELLS:
        count = data[pos]
        pos += 1
        if count == 0:
            if pos >= len(data):
                break
            i += data[pos]
            pos += 1
            literal_expected = True
        elif literal_expected:
            for _ in range(count):
                if pos + 1 >= len(data) or i >= MAP_CELLS:
                    break
                cells[i] = data[pos] | data[pos + 1] << 8
                pos += 2
                i += 1
            literal_expected = False
        else:
            i += count
            literal_expected = True
    return cells


def driver_map_cells():
    """The cells save_driver writes (its savedMap)."""
    cells = [0] * MAP_CELLS
    for index in range(MAP_CELLS):
        row, column = divmod(index, 20)
        if index % 9 < 4:
            cells[index] = ((index % 300 + 1) << 6) | ((row + column) % 64)
    return cells


# save_driver's event modifications: 0 to 2 are percentages (0: no random change), 3 to 6 add
# to words 5, 6, 2 and 4, each then held in its range.
EVENT_OFFSETS = [(5, 3, 0, 199), (6, -2, 1, 30), (2, 5, 1, 40), (4, 7, 0, 199)]


def rewrite_events(data):
    """EVENTS.PC after save_driver's rewrite: active events (word 1 not 0) offset, everything
    from the first end marker on dropped but the marker, a cut record copied unchanged."""
    out = bytearray()
    pos = 0
    while pos < len(data):
        if len(data) - pos < 4:
            out += data[pos:]
            break
        if struct.unpack_from("<hh", data, pos) == (-1, -1):
            out += data[pos : pos + 4]
            break
        if len(data) - pos < 14:
            out += data[pos:]
            break
        words = list(struct.unpack_from("<7h", data, pos))
        if words[1] != 0:
            for word, offset, low, high in EVENT_OFFSETS:
                words[word] = min(max(words[word] + offset, low), high)
        out += struct.pack("<7h", *words)
        pos += 14
    return bytes(out)


def encode_config(language, table, directory):
    """rovan.cfg: language, sectors 1 and 2 whole, sector 3's first three values and the low
    byte of its fourth, then the directory with its length in front."""
    values = table[0] + table[1] + table[2][:3]
    out = bytes([language]) + struct.pack(f"<{len(values)}h", *values)
    out += struct.pack("<h", table[2][3])[:1]
    return out + bytes([len(directory)]) + directory


def fixture_files():
    """The old content of each file of the game directory."""
    rng = random.Random(1991)
    exe = bytearray(b"MZ not a game: a stand-in for the trials of ROVAN's saves\r\n\x1a")
    exe += rng.randbytes(EXE_SIZE - len(exe))
    exe[VALUES_OFFSET : VALUES_OFFSET + 2 * VALUE_COUNT] = struct.pack(
        f"<{VALUE_COUNT}H", *(200 * (i + 1) for i in range(VALUE_COUNT))
    )

    old_cells = [0] * MAP_CELLS
    for index in range(MAP_CELLS):
        if (index * 7) % 13 < 3 or 1200 <= index < 1700:
            old_cells[index] = (index % 200 + 5) << 6
    old_map = encode_map(old_cells)

    # Active and idle events, words at and beyond the ends of their ranges, an end marker and
    # records behind it, which the rewrite drops.
    events = bytearray()
    for i in range(60):
        activity = 0 if i % 5 == 0 else i % 3 + 1
        words = [i * 16 + 8, activity, 36 + i % 8, i, 190 + i % 12, (i * 37) % 203, i % 33]
        events += struct.pack("<7h", *words)
    events += struct.pack("<2h", -1, -1)
    for i in range(3):
        events += struct.pack("<7h", 2000 + i, 1, 1, 1, 1, 1, 1)

    old_events = b"EVENTS.OLD of an earlier save: other bytes than EVENTS.PC\n" * 3
    config = encode_config(0, [[0] * 7] * 5, b"/games/old/xenon2")
    return {EXE: bytes(exe), MAP: old_map, EVENTS: bytes(events), EVENTS_OLD: old_events,
            CONFIG: config}


OLD = fixture_files()


def make_fixture(folder):
    for name, content in OLD.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, MODES[name])


# --- The saves --------------------------------------------------------------------------------

TARGET = {"map": MAP, "events": EVENTS, "values": EXE, "config": CONFIG}
# The backup replaces no file: it copies map.cmp into a run folder in BACKUPS, beside the game
# directory in each run's folder.
KINDS = list(TARGET) + ["backup"]
BACKUPS = "backups"
BACKED_UP = MAP
# save_driver's clock for the backup (DRIVER_BACKUP_TIME). The run folder is named after it in
# local time, or in UTC when the C library cannot read the time zone file.
BACKUP_TIME = 650000000
RUN_STEMS = {time.strftime("%Y-%m-%d_%H%M%S", moment(BACKUP_TIME))
             for moment in (time.localtime, time.gmtime)}
# A second run folder of the same second gets "-2", and so on.
RUN_FOLDER = re.compile("^(" + "|".join(sorted(RUN_STEMS)) + ")(-([2-9]|[1-9][0-9]))?$")
FOLDER = "folder"  # the content read_backups gives a folder
# The status of a save that replaced its file but could not sync the folder after the rename:
# it reports the failure, and the new content is in place.
SYNC_FAILED = "exited 1 after its rename"
# The file in a run folder and in a game's folder of first copies that names the game directory,
# and that folder of first copies.
MARK_NAME = ".rovan-game"
FIRST = os.path.join(BACKUPS, "first")
# Names a save or a copy gives its new file while it writes it: the name, a dot, six letters or
# digits.
TEMPORARY = re.compile(r"^(map\.cmp|mods\.vga|xenon2\.exe|events\.(pc|old|new)|\.rovan-game)"
                       r"\.[A-Za-z0-9]{6}$", re.IGNORECASE)
# umask cannot be set and read without changing it, so it is read once here, before any thread
# starts a driver: the driver inherits it. A new file gets 0666 less it, a folder of backups
# 0700 less it.
UMASK = os.umask(0o022)
os.umask(UMASK)
NEW_FILE_MODE = 0o666 & ~UMASK
BACKUP_FOLDER_MODE = 0o700 & ~UMASK


def expected_new(kind, current):
    """The content the save gives its target, from the files as they are (`current`)."""
    if kind == "map":
        return NEW_MAP
    if kind == "events":
        return rewrite_events(current[EVENTS])
    if kind == "values":
        exe = bytearray(current[EXE])
        exe[VALUES_OFFSET : VALUES_OFFSET + 2 * VALUE_COUNT] = struct.pack(
            f"<{VALUE_COUNT}H", *(101 + 7 * i for i in range(VALUE_COUNT))
        )
        return bytes(exe)
    table = [[10 * sector + i - 3 for i in range(7)] for sector in range(5)]
    return encode_config(1, table, GAME.encode())


NEW_MAP = None  # the reference run's map.cmp, once its cells are checked

# The errors each call may meet. Calls not named here meet EIO.
ERRORS = {
    "write": ["EIO", "ENOSPC", "EDQUOT", "EINTR"],
    "pwrite64": ["EIO", "ENOSPC", "EDQUOT", "EINTR"],
    "read": ["EIO", "EINTR"],
    "pread64": ["EIO", "EINTR"],
    "fsync": ["EIO", "ENOSPC", "EDQUOT"],
    "fdatasync": ["EIO", "ENOSPC", "EDQUOT"],
    "close": ["EIO", "ENOSPC", "EDQUOT"],
    "rename": ["EIO", "EXDEV", "EPERM", "ENOSPC"],
    "renameat": ["EIO", "EXDEV", "EPERM", "ENOSPC"],
    "renameat2": ["EIO", "EXDEV", "EPERM", "ENOSPC"],
    "link": ["EXDEV", "EPERM", "EMLINK", "EIO", "ENOSPC"],
    "linkat": ["EXDEV", "EPERM", "EMLINK", "EIO", "ENOSPC"],
    "open": ["EIO", "ENOSPC", "EDQUOT", "EACCES", "EMFILE"],
    "openat": ["EIO", "ENOSPC", "EDQUOT", "EACCES", "EMFILE"],
    "fchmod": ["EIO", "EPERM"],
    "unlink": ["EIO", "EPERM"],
    "unlinkat": ["EIO", "EPERM"],
    "flock": ["EINTR", "EAGAIN", "ENOLCK"],
    "newfstatat": ["EIO", "EACCES"],
    "mkdir": ["EIO", "ENOSPC", "EDQUOT", "EACCES", "EROFS", "EEXIST"],
    "mkdirat": ["EIO", "ENOSPC", "EDQUOT", "EACCES", "EROFS", "EEXIST"],
    "access": ["EIO", "EACCES", "EROFS"],
    "faccessat": ["EIO", "EACCES", "EROFS"],
    "faccessat2": ["EIO", "EACCES", "EROFS"],
}
# Calls no trial aims at. Memory is not the subject here: a failed allocation ends a C++
# program (bad_alloc), a kill at one leaves the files as a kill at the next file call does, and
# the sanitizers' allocator makes these calls a varying number of times. getrandom is made by
# the C library's mkostemp only when the name it drew from the clock came out biased, so its
# occurrences differ from run to run; when it fails, mkostemp takes the clock again.
UNAIMED_CALLS = {"mmap", "munmap", "mremap", "brk", "madvise", "getrandom"}
MARK = "getppid"  # save_driver's mark before and after the save
# Calls that are killed but never failed: the marks, and umask, which has no error return (an
# injected error reads as a mask of all bits, which no system gives).
NEVER_FAILED = {MARK, "umask"}


@dataclass
class Plan:
    """One way a save runs: its kind and the injections every run of it gets (a file system
    without hard links makes the event rewrite copy EVENTS.PC instead of linking it)."""

    kind: str
    name: str
    base: list = field(default_factory=list)
    calls: list = field(default_factory=list)  # the save's calls, as Trial's call fields


PLANS = [
    Plan("map", "map"),
    Plan("events", "events (linked)"),
    Plan("events", "events (copied)", ["link:error=EPERM"]),
    Plan("values", "values"),
    Plan("config", "config"),
    Plan("backup", "backup"),
]

# --- Running ----------------------------------------------------------------------------------

CALL = re.compile(r"^([a-z0-9_]+)\(")
EXIT = re.compile(r"^\+\+\+ exited with (\d+) \+\+\+$", re.M)
PROCESS_ID = re.compile(r"^\d+ +", re.M)
RUN_TIMEOUT_S = 60
# strace counts a call from the start of the process, so a start-up that makes a varying
# number of calls of a kind (the sanitizers' now and then does) moves a trial off its call. A
# trial that missed is made again, aimed anew from what its trace showed, up to this many times.
ATTEMPTS = 4


@dataclass
class Trial:
    plan: Plan
    call: str = ""  # the call broken in this run, "" for none
    occurrence: int = 0  # which of the process's calls of that name, from 1: strace's count
    position: int = 0  # which of the save's calls of that name, from 1
    error: str = ""  # the error injected, or "" for a kill

    @property
    def kill(self):
        return bool(self.call) and not self.error

    def injections(self):
        own = []
        if self.call:
            action = f"error={self.error}" if self.error else "signal=KILL"
            own = [f"{self.call}:{action}:when={self.occurrence}"]
        return self.plan.base + own

    def strace_command(self, trace_path, trace_all=False):
        command = ["strace", "-q", "-o", trace_path]
        if not trace_all:
            traced = sorted({i.split(":")[0] for i in self.injections()} | {MARK})
            if not self.kill:
                # A seccomp filter stops the process only at the calls traced, not at every
                # one. strace applies it only when following forks (the driver makes none, but
                # each line then starts with its process id, which run_traced takes off), and
                # with it strace 6.1 delivers no injected signal, so kills go without it.
                command += ["-f", "--seccomp-bpf"]
            command += ["-e", "trace=" + ",".join(traced)]
        for injection in self.injections():
            command += ["-e", "inject=" + injection]
        return command

    def hit(self, trace):
        """Which of the save's calls of this trial's name the kill or error met, counted from
        the first mark; 0 for a call before it, None when none was met."""
        position, inside = 0, False
        for line in trace.splitlines():
            if line.startswith(MARK + "(") and not inside:
                inside = True
                continue
            if not line.startswith(self.call + "("):
                continue
            if inside:
                position += 1
            if ("(INJECTED)" in line) if self.error else line.endswith("= ?"):
                return position
        return None

    def aim_again(self, trace):
        """Aims the next attempt from a trace that missed: the calls of the name before the
        first mark, and the position; one call later when the run ended before the mark."""
        lines = trace.splitlines()
        marks = [i for i, line in enumerate(lines) if line.startswith(MARK + "(")]
        if not marks:
            self.occurrence += 1
            return
        before = sum(1 for line in lines[: marks[0]] if line.startswith(self.call + "("))
        self.occurrence = before + self.position

    def label(self):
        return ", ".join(self.injections()) or "nothing injected"

    def reproducer(self, driver):
        command = self.strace_command("/dev/stderr") + [driver, self.plan.kind, GAME]
        return " ".join(shlex.quote(a) for a in command)


@dataclass
class Outcome:
    trial: Trial
    status: str = ""  # "exited N", "killed", or what else happened
    damaged: list = field(default_factory=list)  # a description per file lost or damaged
    misreported: list = field(default_factory=list)
    stray: list = field(default_factory=list)  # files left by a run that was not killed
    leftovers: list = field(default_factory=list)  # files left by a killed run
    next_save: list = field(default_factory=list)  # faults of the save after the run
    missed: bool = False  # no attempt met the call aimed at
    runs: int = 0  # the driver's runs: attempts and the save after them
    trace: str = ""

    def failed(self):
        return bool(self.damaged or self.misreported or self.stray or self.next_save or
                    self.missed)


def traced_environment():
    env = dict(os.environ)
    # LeakSanitizer cannot work in a traced process; the untraced save after each run keeps it.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return env


def read_state(game):
    """Every entry below the game directory but folders: relative path -> (content, or None
    for anything but a regular file, permission bits)."""
    state = {}
    for root, folders, files in os.walk(game):
        for name in folders + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if stat.S_ISDIR(info.st_mode):
                continue
            content = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    content = f.read()
            state[os.path.relpath(path, game)] = (content, stat.S_IMODE(info.st_mode))
    return state


def read_backups(folder):
    """The folder of backups in a run's folder and every entry below it, folders too: path
    relative to `folder` -> (content, FOLDER for a folder, None for anything else; permission
    bits). Empty when there is no such folder."""
    entries = {}
    root = os.path.join(folder, BACKUPS)
    if not os.path.lexists(root):
        return entries
    for path in [root] + [os.path.join(parent, name) for parent, folders, files in os.walk(root)
                          for name in folders + files]:
        info = os.lstat(path)
        content = None
        if stat.S_ISDIR(info.st_mode):
            content = FOLDER
        elif stat.S_ISREG(info.st_mode):
            with open(path, "rb") as f:
                content = f.read()
        entries[os.path.relpath(path, folder)] = (content, stat.S_IMODE(info.st_mode))
    return entries


def judge_copy(entries, path):
    """The faults of the copy at `path` and of the folders above it up to BACKUPS."""
    content, mode = entries[path]
    if content != OLD[BACKED_UP]:
        size = "no regular file" if content is None or content == FOLDER else \
            f"{len(content)} bytes"
        return [f"{path} holds {size}, not the {len(OLD[BACKED_UP])} bytes of {BACKED_UP}"]
    faults = [] if mode == NEW_FILE_MODE else \
        [f"{path} has the bits {mode:04o}, not {NEW_FILE_MODE:04o}"]
    folder = os.path.dirname(path)
    while folder:
        if entries[folder][1] != BACKUP_FOLDER_MODE:
            faults.append(f"{folder} has the bits {entries[folder][1]:04o}, not "
                          f"{BACKUP_FOLDER_MODE:04o}")
        folder = os.path.dirname(folder)
    return faults


def game_mark(folder):
    """What a mark says of the game directory of the trial in `folder`."""
    return (os.path.realpath(os.path.join(folder, GAME)) + "\n").encode()


def judge_mark(entries, path, folder):
    """The faults of a mark at `path`: it must name the game directory, with a new file's bits."""
    content, mode = entries[path]
    faults = [] if content == game_mark(folder) else [f"{path} does not name the game directory"]
    if mode != NEW_FILE_MODE:
        faults.append(f"{path} has the bits {mode:04o}, not {NEW_FILE_MODE:04o}")
    return faults


def judge_copies_in(entries, holder, folder):
    """A run folder or a game's folder of first copies: (damaged, extra, copy in place)."""
    copy = os.path.join(holder, BACKED_UP)
    mark = os.path.join(holder, MARK_NAME)
    inside = [path for path in entries if path.startswith(holder + os.sep)]
    damaged = judge_mark(entries, mark, folder) if mark in entries else []
    in_place = False
    if copy in entries:
        # The copy is under its final name: it must be whole.
        faults = judge_copy(entries, copy)
        damaged += faults
        in_place = not faults
    extra = sorted(path for path in inside
                   if path not in (copy, mark) and entries[path][0] != FOLDER)
    return damaged, extra, in_place


def judge_backup(entries, status, folder):
    """What the backup left in BACKUPS, against what it reported: (damaged, misreported,
    extra), extra every entry but a run folder with its complete copy and its mark, the game's
    folder of first copies with the same, and the folders on the way to them."""
    runs = sorted(path for path in entries
                  if os.path.dirname(path) == BACKUPS and path != FIRST)
    damaged, extra, copies = [], [], []
    for run in runs:
        if entries[run][0] != FOLDER or not RUN_FOLDER.match(os.path.basename(run)):
            extra.append(run)
            continue
        faults, left, in_place = judge_copies_in(entries, run, folder)
        damaged += faults
        extra += left
        if in_place:
            copies.append(os.path.join(run, BACKED_UP))
        else:
            extra.append(run + os.sep)
    if len(runs) > 1:
        damaged.append(f"{len(runs)} entries in {BACKUPS} where one run makes one run folder")
    firsts = sorted(path for path in entries if os.path.dirname(path) == FIRST)
    first_copies = []
    for holder in firsts:
        faults, left, in_place = judge_copies_in(entries, holder, folder)
        damaged += faults
        extra += left
        if in_place:
            first_copies.append(holder)
    if len(firsts) > 1:
        damaged.append(f"{len(firsts)} folders of first copies of one game")

    misreported = []
    if status == "exited 0" and not (copies and first_copies):
        misreported.append(f"success reported, but the copies of {BACKED_UP} are not both there")
    elif status == "exited 1" and copies:
        misreported.append(f"failure reported, but {copies[0]} is in place")
    return damaged, misreported, extra


def judge_files(kind, state, status, failed_on_purpose):
    """Whether each file holds a whole old or new content with its bits, and whether that
    agrees with what the save reported: (damaged, misreported)."""
    target = TARGET.get(kind)
    choices = {name: {"old": (OLD[name], MODES[name])} for name in OLD}
    if target:
        choices[target]["new"] = (expected_new(kind, OLD), MODES[target])
    if kind == "events":
        # EVENTS.OLD becomes the old EVENTS.PC, a second name of it or a copy with its bits.
        choices[EVENTS_OLD]["new"] = (OLD[EVENTS], MODES[EVENTS])

    damaged, held = [], {}
    for name, allowed in choices.items():
        if name not in state:
            damaged.append(f"{name} is missing")
            continue
        content, mode = state[name]
        label = next((label for label, (c, _) in allowed.items() if c == content), None)
        if content is None:
            damaged.append(f"{name} is no regular file")
        elif label is None:
            damaged.append(f"{name} holds {len(content)} bytes, neither its old nor its new "
                           f"content")
        elif allowed[label][1] != mode:
            damaged.append(f"{name} holds its {label} content with the bits {mode:04o}, "
                           f"not {allowed[label][1]:04o}")
        else:
            held[name] = label
    if damaged:
        return damaged, []

    misreported = []
    replaced = ([target] if target else []) + ([EVENTS_OLD] if kind == "events" else [])
    if status == SYNC_FAILED and not failed_on_purpose:
        misreported.append("a failed folder sync reported where nothing failed")
    if status in ("exited 0", SYNC_FAILED):
        misreported += [f"success reported, but {name} holds its old content"
                        for name in replaced if held[name] != "new"]
    elif status == "exited 1":
        if target and held[target] != "old":
            misreported.append(f"failure reported, but {target} holds the new content")
        if not failed_on_purpose:
            misreported.append("failure reported where nothing failed")
    elif status != "killed":
        misreported.append(f"the driver {status}")
    return damaged, misreported


def save_again(kind, folder, driver, before, backups_before):
    """A plain save on what a run left, as the user's next one: it must succeed, give the
    target the content that follows from the files as they are, and leave nothing behind; the
    backup makes the next free run folder and leaves what was there as it was."""
    result = subprocess.run([driver, kind, GAME], cwd=folder, capture_output=True,
                            timeout=RUN_TIMEOUT_S)
    if result.returncode != 0:
        return [f"the next save exited {result.returncode}: "
                f"{result.stderr.decode(errors='replace').strip()}"]
    current = {name: before[name][0] for name in OLD}
    expected = {name: before[name] for name in OLD}
    target = TARGET.get(kind)
    if target:
        expected[target] = (expected_new(kind, current), MODES[target])
    if kind == "events":
        expected[EVENTS_OLD] = (current[EVENTS], MODES[EVENTS])
    after = read_state(os.path.join(folder, GAME))
    faults = [f"after the next save {name} does not hold what it should"
              for name in expected if after.get(name) != expected[name]]
    # The temporary files a killed save of a game file left go with the next save (rovan.cfg is
    # ROVAN's own file, not the game's, and has no lock to clean under).
    if kind in ("map", "events", "values"):
        left = sorted(set(after) - set(OLD))
        if left:
            faults.append("after the next save the game directory holds " + ", ".join(left))
    else:
        added = sorted(set(after) - set(before))
        if added:
            faults.append("the next save left " + ", ".join(added))
    if kind == "backup":
        faults += [f"after the next save {line}" for line in
                   judge_next_backup(read_backups(folder), backups_before, folder)]
    return faults


def judge_next_backup(after, before, folder):
    """The faults of a plain backup made on the run folders `before`: it must make the first
    free run folder, with the complete copy and its mark and nothing else in it, make the first
    copy when there was none, remove the temporary files a killed one left, and change nothing
    else."""
    stem = time.strftime("%Y-%m-%d_%H%M%S", time.localtime(BACKUP_TIME))
    names = [stem] + [f"{stem}-{n}" for n in range(2, 100)]
    run = os.path.join(BACKUPS, next(name for name in names
                                     if os.path.join(BACKUPS, name) not in before))
    copy = os.path.join(run, BACKED_UP)
    made = {BACKUPS, run, os.path.dirname(copy), copy, os.path.join(run, MARK_NAME)}
    faults = []
    if copy not in after:
        faults.append(f"{copy} is not there")
    else:
        faults += judge_copy(after, copy)
    faults += judge_mark(after, os.path.join(run, MARK_NAME), folder) \
        if os.path.join(run, MARK_NAME) in after else [f"{run} has no mark"]
    firsts = [path for path in after if os.path.dirname(path) == FIRST]
    if len(firsts) != 1:
        faults.append(f"{len(firsts)} folders of first copies, not one")
    else:
        first_copy = os.path.join(firsts[0], BACKED_UP)
        if first_copy not in before:
            made |= {FIRST, firsts[0], os.path.dirname(first_copy), first_copy,
                     os.path.join(firsts[0], MARK_NAME)}
        if first_copy not in after:
            faults.append(f"{first_copy} is not there")
        else:
            faults += judge_copy(after, first_copy)
    added = sorted(set(after) - set(before) - made)
    if added:
        faults.append("the backup left " + ", ".join(added))
    changed = sorted(path for path in before if after.get(path) != before[path]
                     and not (path not in after and TEMPORARY.match(os.path.basename(path))))
    if changed:
        faults.append("the backup changed or removed " + ", ".join(changed))
    stale = sorted(path for path in after if TEMPORARY.match(os.path.basename(path)))
    if stale:
        faults.append("the backup left the temporary files " + ", ".join(stale))
    return faults


def run_traced(trial, driver, folder, trace_all):
    """Runs the driver under strace in `folder`: (status, trace)."""
    trace_path = os.path.join(folder, "trace")
    command = trial.strace_command(trace_path, trace_all) + [driver, trial.plan.kind, GAME]
    try:
        result = subprocess.run(command, cwd=folder, env=traced_environment(),
                                capture_output=True, timeout=RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return f"did not end within {RUN_TIMEOUT_S} s", ""
    trace = ""
    if os.path.exists(trace_path):
        with open(trace_path, errors="replace") as f:
            trace = PROCESS_ID.sub("", f.read())
    exited = EXIT.search(trace)
    if "+++ killed by SIGKILL +++" in trace:
        return "killed", trace
    if exited:
        # A save that failed only at syncing the folder has made its rename, and says so.
        if exited.group(1) == "1" and b"at step sync-folder" in result.stderr:
            return SYNC_FAILED, trace
        return f"exited {exited.group(1)}", trace
    return (f"ended without an exit status (strace {result.returncode}: "
            f"{result.stderr.decode(errors='replace').strip()[:300]})", trace)


def run_trial(trial, driver, work, trace_all=False):
    kind = trial.plan.kind
    outcome = Outcome(trial)
    for _ in range(ATTEMPTS):
        folder = tempfile.mkdtemp(prefix="trial-", dir=work)
        game = os.path.join(folder, GAME)
        make_fixture(game)
        outcome.status, outcome.trace = run_traced(trial, driver, folder, trace_all)
        outcome.runs += 1
        hit = trial.hit(outcome.trace) if trial.call else None
        if not trial.call or hit == trial.position:
            break
        shutil.rmtree(folder, ignore_errors=True)
        trial.aim_again(outcome.trace)
    else:
        # The trial tested nothing: its kill or error never met the call it aims at.
        outcome.missed = True
        return outcome
    if trial.kill != (outcome.status == "killed"):
        outcome.misreported.append("the driver was not killed" if trial.kill
                                   else "the driver was killed")

    state = read_state(game)
    outcome.damaged, misreported = judge_files(kind, state, outcome.status, bool(trial.error))
    outcome.misreported += misreported
    extra = sorted(set(state) - set(OLD))
    backups = {}
    if kind == "backup":
        backups = read_backups(folder)
        damaged, misreported, left = judge_backup(backups, outcome.status, folder)
        outcome.damaged += damaged
        outcome.misreported += misreported
        extra += left
    if kind == "events" and outcome.status == "exited 1" and EVENTS_NEW in extra and \
            state[EVENTS_NEW] == (expected_new(kind, OLD), MODES[EVENTS]):
        # When the last renames fail, the new events stay in EVENTS.NEW, complete, and the box
        # of the failed rename says so: a user may put them in place by hand.
        extra.remove(EVENTS_NEW)
    if outcome.status == "killed":
        outcome.leftovers = extra
    else:
        outcome.stray = extra
    if not outcome.damaged:
        outcome.next_save = save_again(kind, folder, driver, state, backups)
        outcome.runs += 1
    shutil.rmtree(folder, ignore_errors=True)
    return outcome


def save_calls(trace):
    """The save's calls, between save_driver's two marks and the second mark itself, without
    the calls no trial aims at: (name, occurrence in the process, position in the save)."""
    counts, positions, calls, inside = {}, {}, [], False
    for line in trace.splitlines():
        match = CALL.match(line)
        if not match:
            continue
        name = match.group(1)
        counts[name] = counts.get(name, 0) + 1
        if name == MARK and not inside:
            inside = True
        elif inside:
            positions[name] = positions.get(name, 0) + 1
            if name not in UNAIMED_CALLS:
                calls.append((name, counts[name], positions[name]))
            if name == MARK:
                break
    return calls


def trials_for(plan):
    """A kill at every call of the save, and every error a call can meet at every call but the
    marks; calls the plan fails throughout are tried by the plan that does not."""
    kills, faults = [], []
    broken = {injection.split(":")[0] for injection in plan.base}
    for name, occurrence, position in plan.calls:
        if name in broken:
            continue
        kills.append(Trial(plan, name, occurrence, position))
        if name not in NEVER_FAILED:
            faults += [Trial(plan, name, occurrence, position, error)
                       for error in ERRORS.get(name, ["EIO"])]
    return kills, faults


def describe(outcome, driver):
    faults = outcome.damaged + outcome.misreported + outcome.next_save
    if outcome.missed:
        faults.append(f"{ATTEMPTS} attempts missed the call aimed at, the save's "
                      f"{outcome.trial.call} number {outcome.trial.position}")
    if outcome.stray:
        faults.append("left " + ", ".join(outcome.stray) + " behind")
    return (f"  {outcome.trial.plan.name}: {outcome.trial.label()}; {outcome.status}: "
            f"{'; '.join(faults)}\n    {outcome.trial.reproducer(driver)}")


def run_all(driver, work, jobs, kinds, shard=(1, 1)):
    global NEW_MAP
    # The map's new bytes are the driver's own encoding; they must hold the driver's cells.
    folder = tempfile.mkdtemp(prefix="reference-", dir=work)
    make_fixture(os.path.join(folder, GAME))
    subprocess.run([driver, "map", GAME], cwd=folder, check=True, timeout=RUN_TIMEOUT_S)
    with open(os.path.join(folder, GAME, MAP), "rb") as f:
        NEW_MAP = f.read()
    if decode_map(NEW_MAP) != driver_map_cells():
        print("save_trials: the driver's map.cmp does not hold its cells", file=sys.stderr)
        return 2

    # Were a save's new content its old one, no check below could tell the two apart.
    if any(expected_new(kind, OLD) == OLD[target] for kind, target in TARGET.items()):
        print("save_trials: a save's new content equals its old one", file=sys.stderr)
        return 2

    plans = [plan for plan in PLANS if plan.kind in kinds]
    # The plain runs count each save's calls; each must succeed.
    plain_runs = []
    for plan in plans:
        plain = run_trial(Trial(plan), driver, work, trace_all=True)
        plan.calls = save_calls(plain.trace)
        if not plan.calls or plain.failed():
            print(f"save_trials: the plain save failed:\n{describe(plain, driver)}",
                  file=sys.stderr)
            return 2
        plain_runs.append(plain)

    trials = {kind: ([], []) for kind in KINDS if kind in kinds}
    for plan in plans:
        kills, faults = trials_for(plan)
        trials[plan.kind][0].extend(kills)
        trials[plan.kind][1].extend(faults)
    # Shard I of N takes every Nth kill and fault, from the Ith: N shards try each trial once.
    index, count = shard
    trials = {kind: (kills[index - 1::count], faults[index - 1::count])
              for kind, (kills, faults) in trials.items()}
    everything = [t for kills, faults in trials.values() for t in kills + faults]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        outcomes = list(pool.map(lambda t: run_trial(t, driver, work), everything))

    columns = ["save path", "calls", "faults tried", "kills tried", "runs", "lost or damaged",
               "misreported", "left files", "next save failed", "leftovers after kills",
               "faults absorbed", "aims missed"]
    rows = []
    for kind, (kills, faults) in trials.items():
        mine = [o for o in outcomes if o.trial.plan.kind == kind]
        rows.append([
            kind,
            sum(len(p.calls) for p in plans if p.kind == kind),
            len(faults),
            len(kills),
            sum(o.runs for o in mine + plain_runs if o.trial.plan.kind == kind),
            sum(len(o.damaged) for o in mine),
            sum(1 for o in mine if o.misreported),
            sum(1 for o in mine if o.stray),
            sum(1 for o in mine if o.next_save),
            sum(1 for o in mine if o.leftovers),
            sum(1 for o in mine if o.trial.error and o.status == "exited 0" and not o.missed),
            sum(1 for o in mine if o.missed),
        ])
    widths = [max(len(str(cell)) for cell in column) for column in zip(columns, *rows)]
    for row in [columns] + rows:
        print("  ".join(str(cell).rjust(width) for cell, width in zip(row, widths)))
    print("\ncalls: the save's system calls, of each way it runs, but memory calls and "
          "getrandom. runs: the driver's runs, traced and the\nsave after each. lost or "
          "damaged: files; the other counts are runs. faults absorbed: the save succeeded all "
          "the same\n(a retried call, or one whose failure does not matter). aims missed: "
          "trials that never met their call.")

    failures = [o for o in outcomes if o.failed()]
    if not failures:
        return 0
    print(f"\n{len(failures)} runs failed. Each line below reruns one in a folder holding the "
          f"fixture as '{GAME}' (save_trials.py --fixture {GAME}):")
    for outcome in failures:
        print(describe(outcome, driver))
    return 1


def shard_of(text):
    match = re.fullmatch(r"([1-9][0-9]*)/([1-9][0-9]*)", text)
    if not match or int(match.group(1)) > int(match.group(2)):
        raise argparse.ArgumentTypeError(f"'{text}' is not I/N with 1 <= I <= N")
    return int(match.group(1)), int(match.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--driver", help="the save_driver program")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2,
                        help="runs at a time (default: one per processor)")
    parser.add_argument("--kind", choices=KINDS, action="append",
                        help="try only this save path (repeatable; default: every one)")
    parser.add_argument("--shard", type=shard_of, default=(1, 1), metavar="I/N",
                        help="try only the Ith of N equal shares of the trials (default: 1/1)")
    parser.add_argument("--fixture", metavar="DIR",
                        help="only make the fixture game directory in DIR and end")
    arguments = parser.parse_args()
    if arguments.fixture:
        make_fixture(arguments.fixture)
        return 0
    if not arguments.driver or shutil.which("strace") is None:
        print("save_trials: needs --driver and the strace program", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="rovan-save-trials-")
    try:
        return run_all(os.path.abspath(arguments.driver), work, max(1, arguments.jobs),
                       arguments.kind or KINDS, arguments.shard)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
