"""End-to-end harness: the real rovan program in a virtual X display.

A scenario is a function that takes a Session. The Session starts an Xvfb server when the
first program needs one, makes run folders holding a message catalogue and a program data
file (rovan.dat), starts programs, finds their windows, captures them back into frames of
palette indices, types keys and closes windows the way a window manager would. Every check prints what it verified; the
first failed check ends the scenario, and the run folder is kept with the last capture saved
as a PNG so the failure can be looked at.

    import harness

    def scenario(session):
        app = session.start_rovan(env={"ROVAN_SCALE": "2"})
        window = app.window()
        frame = session.wait_for_frame(window, lambda f: f.count_not(0) > 0, "stars drawn")
        ...

    harness.run(scenario)

Only the Python standard library is used. The X tools come from the Debian packages xvfb,
xdotool, x11-apps (xwd) and x11-utils (xprop); x11_close is built from x11_close.cpp.
"""

import argparse
import ctypes
import glob
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

FRAME_WIDTH_PX = 320
FRAME_HEIGHT_PX = 200
# With 4:3 correction the frame's 200 rows fill 240 units of height.
FRAME_HEIGHT_4TO3_UNITS = 240

# Generous, because the tests share a loaded machine.
DEFAULT_TIMEOUT_S = 30.0
POLL_INTERVAL_S = 0.05

XVFB_SCREEN = "1920x1200x24"

CATALOGUE_ENTRY_COUNT = 104
DISPLAY_ERROR_ENTRY = 103
DISPLAY_ERROR_TEXT = b"ERROR: Could not switch to VGA graphics.\n"


class HarnessError(Exception):
    """A check failed, or the program or the X server did not behave."""


# --- The VGA default palette -------------------------------------------------------------
#
# Computed here from the DAC's 6-bit values and independently of the program's own table, so
# that a wrong entry in either shows as a failed colour match.

_EGA_DAC = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0x2A), (0x00, 0x2A, 0x00), (0x00, 0x2A, 0x2A),
    (0x2A, 0x00, 0x00), (0x2A, 0x00, 0x2A), (0x2A, 0x15, 0x00), (0x2A, 0x2A, 0x2A),
    (0x15, 0x15, 0x15), (0x15, 0x15, 0x3F), (0x15, 0x3F, 0x15), (0x15, 0x3F, 0x3F),
    (0x3F, 0x15, 0x15), (0x3F, 0x15, 0x3F), (0x3F, 0x3F, 0x15), (0x3F, 0x3F, 0x3F),
]
_GREY_DAC = [0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
             0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F]
# Three intensities (high, medium, low), each at three saturations (high, medium, low).
_HUE_LEVEL_SETS = [
    (0x00, 0x10, 0x1F, 0x2F, 0x3F), (0x1F, 0x27, 0x2F, 0x37, 0x3F),
    (0x2D, 0x31, 0x36, 0x3A, 0x3F), (0x00, 0x07, 0x0E, 0x15, 0x1C),
    (0x0E, 0x11, 0x15, 0x18, 0x1C), (0x14, 0x16, 0x18, 0x1A, 0x1C),
    (0x00, 0x04, 0x08, 0x0C, 0x10), (0x08, 0x0A, 0x0C, 0x0E, 0x10),
    (0x0B, 0x0C, 0x0D, 0x0F, 0x10),
]
# Level numbers (red, green, blue) of the 24 hues of one run: blue, magenta, red, yellow,
# green, cyan and back towards blue.
_HUE_RUN = [
    (0, 0, 4), (1, 0, 4), (2, 0, 4), (3, 0, 4), (4, 0, 4), (4, 0, 3), (4, 0, 2), (4, 0, 1),
    (4, 0, 0), (4, 1, 0), (4, 2, 0), (4, 3, 0), (4, 4, 0), (3, 4, 0), (2, 4, 0), (1, 4, 0),
    (0, 4, 0), (0, 4, 1), (0, 4, 2), (0, 4, 3), (0, 4, 4), (0, 3, 4), (0, 2, 4), (0, 1, 4),
]


def _dac_to_8bit(value):
    """The DAC has 6 bits per channel: 0..63 maps to 0..255, rounded to nearest."""
    return (value * 255 * 2 + 63) // 126


def vga_default_palette():
    """The 256 (r, g, b) colours that the BIOS loads with mode 13h, 8 bits per channel."""
    dac = list(_EGA_DAC)
    dac += [(v, v, v) for v in _GREY_DAC]
    for levels in _HUE_LEVEL_SETS:
        dac += [(levels[r], levels[g], levels[b]) for r, g, b in _HUE_RUN]
    dac += [(0, 0, 0)] * 8
    assert len(dac) == 256
    return [tuple(_dac_to_8bit(c) for c in colour) for colour in dac]


VGA_PALETTE = vga_default_palette()
# Several indices share a colour (all the blacks, for one); a colour maps to its lowest index.
INDEX_OF_RGB = {}
for _index, _rgb in enumerate(VGA_PALETTE):
    INDEX_OF_RGB.setdefault(_rgb, _index)


# --- Message catalogue fixture -----------------------------------------------------------

def catalogue_texts(overrides=None):
    """The texts of a catalogue with CATALOGUE_ENTRY_COUNT entries: "Entry N" for every entry
    except entry 103, the display error line; overrides maps entry numbers to other bytes."""
    texts = [b"Entry %d" % n for n in range(CATALOGUE_ENTRY_COUNT)]
    texts[DISPLAY_ERROR_ENTRY] = DISPLAY_ERROR_TEXT
    for entry, text in (overrides or {}).items():
        while len(texts) <= entry:
            texts.append(b"Entry %d" % len(texts))
        texts[entry] = text
    return texts


def catalogue_bytes(texts):
    """A catalogue file: u16 LE count, u16 LE block size, then the zero-terminated texts."""
    block = b"".join(text + b"\0" for text in texts)
    if len(block) > 0xFFFF:
        raise HarnessError("catalogue text block of %d bytes does not fit its u16 size field"
                           % len(block))
    return struct.pack("<HH", len(texts), len(block)) + block


def write_catalogue(folder, texts=None, name="english.msg"):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(catalogue_bytes(texts if texts is not None else catalogue_texts()))
    return path


# --- Program data file fixture ----------------------------------------------------------

DATA_FILE_NAME = "rovan.dat"
TITLE_PICTURE_WIDTH_PX = 189
FONT_GLYPH_COUNT = 59  # "!" to "Z" and the blank


def image_set_record(width, height, count, base=1):
    """A stored image set: u16 LE width, height and count, then count images of width x
    height pixels, image i filled with colour base + i."""
    pixels = b"".join(bytes([(base + i) % 256]) * (width * height) for i in range(count))
    return struct.pack("<HHH", width, height, count) + pixels


def picture_stream(values):
    """Title picture data as rovan.dat holds it: the code-size byte 8, 9-bit LZW codes packed
    least significant bit first in sub-blocks of at most 255 bytes, and the 0 terminator.
    Every value is sent as a literal; a clear code before each run of at most 254 keeps the
    decoder's table below 512 codes, so the code width stays 9 bits. The end code closes it."""
    clear_code, end_code, run_max = 256, 257, 254
    codes = []
    for i, value in enumerate(values):
        if i % run_max == 0:
            codes.append(clear_code)
        codes.append(value)
    codes.append(end_code)
    data = bytearray()
    bits = bit_count = 0
    for code in codes:
        bits |= code << bit_count
        bit_count += 9
        while bit_count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8
    if bit_count:
        data.append(bits & 0xFF)
    stream = bytearray([8])
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        stream.append(len(block))
        stream += block
    stream.append(0)
    return bytes(stream)


def data_file_bytes(picture_values=None):
    """A small rovan.dat: a 3 x 3 font, ten button icons, 24 value pictures and two flags,
    then the title picture of picture_values (None: two black rows, which leave the screen
    as it was)."""
    if picture_values is None:
        picture_values = [0] * (2 * TITLE_PICTURE_WIDTH_PX)
    return (image_set_record(3, 3, FONT_GLYPH_COUNT, base=100) + image_set_record(2, 2, 10)
            + image_set_record(2, 2, 24) + image_set_record(2, 2, 2)
            + picture_stream(picture_values))


# --- Processes ---------------------------------------------------------------------------

def _die_with_parent():
    """Runs in the child before exec: the kernel sends it SIGTERM when the harness dies, even
    by SIGKILL (a CTest timeout), so no Xvfb or program outlives a test. A hangup acts as it
    does for a program started from a terminal, also where the tests run under nohup."""
    signal.signal(signal.SIGHUP, signal.SIG_DFL)
    PR_SET_PDEATHSIG = 1
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(signal.SIGTERM), 0, 0, 0)
    except (OSError, AttributeError):
        pass


def describe_status(status):
    if status is None:
        return "still running"
    if status < 0:
        return "killed by signal %s" % signal.Signals(-status).name
    return "exit status %d" % status


def cpu_seconds_of(pid):
    """User + system CPU time of a running process (all its threads), from /proc."""
    with open("/proc/%d/stat" % pid, "rb") as f:
        stat = f.read()
    # The command name may hold spaces and parentheses; the fields after it do not.
    fields = stat[stat.rindex(b")") + 2:].split()
    user_ticks, system_ticks = int(fields[11]), int(fields[12])
    return (user_ticks + system_ticks) / os.sysconf("SC_CLK_TCK")


def cpu_run_seconds_of(pid):
    """Time the process's threads have spent on a CPU, to the nanosecond (scheduler
    statistics; threads that have already ended are not counted)."""
    total_ns = 0
    task_folder = "/proc/%d/task" % pid
    for task in os.listdir(task_folder):
        try:
            with open(os.path.join(task_folder, task, "schedstat")) as f:
                total_ns += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass  # the thread ended meanwhile
    return total_ns / 1e9


def _tail(path, max_bytes=2000):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return "(no log)"
    text = data[-max_bytes:].decode("utf-8", "replace")
    return text if text else "(empty)"


class Program:
    """A started process: its stdout and stderr go to files beside its run folder."""

    def __init__(self, name, argv, cwd, env, log_prefix, close_tool=None):
        self.name = name
        self.close_tool = close_tool
        self.argv = list(argv)
        self.folder = cwd
        self.stdout_path = log_prefix + ".stdout"
        self.stderr_path = log_prefix + ".stderr"
        self.display = env.get("DISPLAY")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            try:
                self.process = subprocess.Popen(
                    self.argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                    stderr=err, preexec_fn=_die_with_parent)
            except OSError as e:
                raise HarnessError("cannot start %s (%s): %s" % (name, argv[0], e))
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def status(self):
        return self.process.poll()

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def describe(self):
        """A few lines for a failure message: how it ended and what it wrote on stderr."""
        return "%s (%s) %s; its stderr (%s):\n%s" % (
            self.name, " ".join(self.argv), describe_status(self.status()),
            self.stderr_path, _tail(self.stderr_path))

    def wait_exit(self, timeout_s=DEFAULT_TIMEOUT_S):
        """Waits for the process to end and returns its exit status (negative: a signal)."""
        try:
            return self.process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s did not end within %.0f s\n%s"
                               % (self.name, timeout_s, self.describe()))

    def cpu_seconds(self):
        return cpu_seconds_of(self.pid)

    def wait_exit_with_usage(self, timeout_s=DEFAULT_TIMEOUT_S):
        """Waits for the process to end; returns its exit status and its resource usage
        (os.wait4), whose CPU times are exact to the microsecond, where /proc counts
        whole clock ticks."""
        deadline = time.monotonic() + timeout_s
        while True:
            pid, wait_status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.process.returncode = os.waitstatus_to_exitcode(wait_status)
                return self.process.returncode, usage
            if time.monotonic() > deadline:
                raise HarnessError("%s did not end within %.0f s\n%s"
                                   % (self.name, timeout_s, self.describe()))
            time.sleep(POLL_INTERVAL_S)

    def stop(self):
        """Ends the process if it still runs: SIGTERM, then SIGKILL."""
        if not self.running():
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def window(self, timeout_s=DEFAULT_TIMEOUT_S, title="^ROVAN$"):
        """Waits for the program's window (see find_window)."""
        return find_window(self, title, timeout_s, self.close_tool)


# --- The X server ------------------------------------------------------------------------

class XServer:
    """An Xvfb server on a free display, 24-bit colour."""

    def __init__(self, log_path, screen=XVFB_SCREEN, timeout_s=DEFAULT_TIMEOUT_S):
        if shutil.which("Xvfb") is None:
            raise HarnessError("Xvfb is not installed (tools/install-deps installs it)")
        self.log_path = log_path
        read_fd, write_fd = os.pipe()
        try:
            with open(log_path, "wb") as log:
                # -displayfd: the server picks a free display and writes its number to the
                # pipe once it accepts connections. -noreset: the server does not reset each
                # time its last client leaves, between two programs of one scenario.
                self.process = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen,
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    preexec_fn=_die_with_parent)
            os.close(write_fd)
            write_fd = -1
            self.display = ":" + self._read_display_number(read_fd, timeout_s)
        except BaseException:
            if write_fd >= 0:
                os.close(write_fd)
            self.stop()
            raise
        finally:
            os.close(read_fd)

    def _read_display_number(self, read_fd, timeout_s):
        deadline = time.monotonic() + timeout_s
        text = b""
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise HarnessError("Xvfb did not report a display within %.0f s; its log:\n%s"
                                   % (timeout_s, _tail(self.log_path)))
            ready, _, _ = select.select([read_fd], [], [], remaining)
            if ready:
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise HarnessError("Xvfb ended (%s) before it reported a display; its "
                                       "log:\n%s" % (describe_status(self.process.wait()),
                                                     _tail(self.log_path)))
                text += chunk
        return text.decode().strip()

    def cpu_seconds(self):
        return cpu_seconds_of(self.process.pid)

    def stop(self):
        process = getattr(self, "process", None)
        if process is None or process.poll() is not None:
            return
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def clean_environment(display=None, extra=None):
    """The harness's own environment without anything that would choose a display, a video
    driver or window settings, then DISPLAY (when given) and the extra variables; an extra
    variable whose value is None is left out."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                        "SDL_RENDER_DRIVER")
           and not k.startswith("ROVAN_")}
    if display is not None:
        env["DISPLAY"] = display
    for name, value in (extra or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def _x_tool(display, argv, timeout_s=DEFAULT_TIMEOUT_S, binary=False):
    """Runs an X client tool on the display; returns its stdout or raises with its stderr."""
    try:
        result = subprocess.run(argv, env=clean_environment(display), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout_s)
    except FileNotFoundError:
        raise HarnessError("%s is not installed (tools/install-deps installs it)" % argv[0])
    except subprocess.TimeoutExpired:
        raise HarnessError("%s did not finish within %.0f s" % (" ".join(argv), timeout_s))
    if result.returncode != 0:
        raise HarnessError("%s failed with %s: %s" % (
            " ".join(argv), describe_status(result.returncode),
            result.stderr.decode("utf-8", "replace").strip()))
    return result.stdout if binary else result.stdout.decode("utf-8", "replace")


# --- Windows -----------------------------------------------------------------------------

class Window:
    """A top-level window of a program on the harness's X display."""

    def __init__(self, program, wid, close_tool=None):
        self.program = program
        self.display = program.display
        self.wid = wid
        self.close_tool = close_tool

    def size(self):
        """(width, height) of the window's inside, in pixels."""
        output = _x_tool(self.display, ["xdotool", "getwindowgeometry", "--shell",
                                        str(self.wid)])
        values = dict(line.split("=", 1) for line in output.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def resize(self, width, height):
        """Asks the X server for a new size directly, as a window manager that ignores the
        window's size hints would (Xvfb runs none)."""
        _x_tool(self.display, ["xdotool", "windowsize", str(self.wid), str(width), str(height)])

    def title(self):
        """The window's name as the window manager shows it."""
        return _x_tool(self.display, ["xdotool", "getwindowname", str(self.wid)]).rstrip("\n")

    def property_text(self, name):
        """A property of the window as xprop prints it."""
        return _x_tool(self.display, ["xprop", "-id", str(self.wid), name])

    def cardinals(self, name):
        """A property of 32-bit numbers (CARDINAL) as a list of ints; empty when it is not
        set."""
        output = _x_tool(self.display, ["xprop", "-id", str(self.wid), "-notype", "-f", name,
                                        "32c", "=$0+\n", name])
        _, _, values = output.partition("=")
        try:
            return [int(v) for v in values.replace(",", " ").split()]
        except ValueError:
            return []  # "not found" and the like

    def destroy(self):
        """Destroys the window from another client, as xdotool windowclose (or a task
        manager's kill) does: no request to close, the window is just gone."""
        _x_tool(self.display, ["xdotool", "windowclose", str(self.wid)])

    def capture(self):
        """The window's picture as it is on the screen now."""
        if not self.program.running():
            raise HarnessError("cannot capture the window: %s" % self.program.describe())
        try:
            data = _x_tool(self.display, ["xwd", "-silent", "-id", str(self.wid)], binary=True)
        except HarnessError as e:
            # Wine may replace a program's top-level X window by a new one while it starts;
            # the program's window is then the new one of the same name.
            if not getattr(self.program, "under_wine", False) or "BadWindow" not in str(e):
                raise
            self.wid = find_window(self.program).wid
            data = _x_tool(self.display, ["xwd", "-silent", "-id", str(self.wid)], binary=True)
        return parse_xwd(data)

    def focus(self):
        """Gives the window the keyboard focus, as a window manager does for a window the
        user clicks."""
        _x_tool(self.display, ["xdotool", "windowfocus", "--sync", str(self.wid)])

    def press(self, *keys):
        """Presses and releases keys, each an X key name ("Escape", "F12", "ctrl+s")."""
        self._send_keys(["key", "--delay", "40"] + list(keys))

    def type_text(self, text):
        """Types text as the keys that produce its characters."""
        self._send_keys(["type", "--delay", "40", "--", text])

    def _send_keys(self, xdotool_args):
        # The keys go through XTEST to the focused window, as from a keyboard. Given a
        # window, xdotool would choose per event between XTEST (window focused) and a
        # synthetic event (not focused); a key that ends the program then gets its press
        # through XTEST and its release sent to a window that has gone, and the server holds
        # the key down for whichever window comes next.
        self.focus()
        _x_tool(self.display, ["xdotool"] + xdotool_args)

    def close(self):
        """Asks the window to close, as a window manager's close button does: a
        WM_DELETE_WINDOW client message (Xvfb runs no window manager)."""
        if self.close_tool is None or not os.access(self.close_tool, os.X_OK):
            raise HarnessError("the window closing tool %s is not built" % self.close_tool)
        _x_tool(self.display, [self.close_tool, str(self.wid)])


def find_window(program, title="^ROVAN$", timeout_s=DEFAULT_TIMEOUT_S, close_tool=None):
    """Waits until the program has mapped a window whose name matches the title pattern."""
    deadline = time.monotonic() + timeout_s
    while True:
        if not program.running():
            raise HarnessError("no window: %s" % program.describe())
        try:
            result = subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                env=clean_environment(program.display), stdin=subprocess.DEVNULL,
                capture_output=True, timeout=1.0)
            ids = result.stdout.split()
            if ids:
                if len(ids) > 1:
                    raise HarnessError("%d windows match %r: %s"
                                       % (len(ids), title, b" ".join(ids).decode()))
                return Window(program, int(ids[0]), close_tool)
        except subprocess.TimeoutExpired:
            pass
        except FileNotFoundError:
            raise HarnessError("xdotool is not installed (tools/install-deps installs it)")
        if time.monotonic() > deadline:
            raise HarnessError("no window named %r appeared within %.0f s; %s"
                               % (title, timeout_s, program.describe()))


# --- Captures and frames -----------------------------------------------------------------

class Capture:
    """A window's picture: width x height pixels, 3 bytes (r, g, b) each, row after row."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def save_png(self, path):
        write_png(path, self.width, self.height, self.rgb)


_XWD_HEADER = struct.Struct(">25I")
_XWD_COLOUR_BYTES = 12
_XWD_ZPIXMAP = 2
_XWD_FILE_VERSION = 7


def _mask_shift_and_width(mask):
    if mask == 0:
        raise HarnessError("xwd image has an empty colour mask")
    shift = (mask & -mask).bit_length() - 1
    width = (mask >> shift).bit_length()
    return shift, width


def parse_xwd(data):
    """Decodes an xwd dump of a TrueColor window. The header and the colour table are
    big-endian whatever the machine; the pixels are in the byte order the header names."""
    if len(data) < _XWD_HEADER.size:
        raise HarnessError("xwd output of %d bytes is shorter than its header" % len(data))
    (header_size, file_version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _bitmap_unit, _bit_order, _bitmap_pad, bits_per_pixel, bytes_per_line, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _colormap_entries, ncolours,
     *_window) = _XWD_HEADER.unpack_from(data)
    if file_version != _XWD_FILE_VERSION or pixmap_format != _XWD_ZPIXMAP:
        raise HarnessError("xwd image of version %d, format %d: only version 7 ZPixmap is read"
                           % (file_version, pixmap_format))
    if bits_per_pixel not in (24, 32):
        raise HarnessError("xwd image has %d bits per pixel; 24 or 32 expected"
                           % bits_per_pixel)
    pixels_offset = header_size + ncolours * _XWD_COLOUR_BYTES
    if len(data) < pixels_offset + bytes_per_line * height:
        raise HarnessError("xwd image of %d x %d is cut short (%d bytes)"
                           % (width, height, len(data)))
    bytes_per_pixel = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    channels = [_mask_shift_and_width(m) for m in (red_mask, green_mask, blue_mask)]
    rgb = bytearray(width * height * 3)
    if all(bits == 8 and shift % 8 == 0 for shift, bits in channels):
        # Every channel is one whole byte of the pixel: copy them with slices.
        row_bytes = width * bytes_per_pixel
        pixels = b"".join(data[pixels_offset + y * bytes_per_line:
                               pixels_offset + y * bytes_per_line + row_bytes]
                          for y in range(height))
        for channel, (shift, _bits) in enumerate(channels):
            byte = shift // 8 if order == "little" else bytes_per_pixel - 1 - shift // 8
            rgb[channel::3] = pixels[byte::bytes_per_pixel]
        return Capture(width, height, bytes(rgb))
    out = 0
    for y in range(height):
        row = pixels_offset + y * bytes_per_line
        for x in range(width):
            start = row + x * bytes_per_pixel
            value = int.from_bytes(data[start:start + bytes_per_pixel], order)
            for shift, bits in channels:
                level = (value >> shift) & ((1 << bits) - 1)
                rgb[out] = level if bits == 8 else (level * 255) // ((1 << bits) - 1)
                out += 1
    return Capture(width, height, bytes(rgb))


def frame_rect(window_width, window_height, aspect_4to3=False):
    """(x, y, width, height) of the frame inside a window: the largest whole scale that
    fits, at least 1, centred with black borders. With 4:3 correction the 200 rows take the
    height of 240."""
    units = FRAME_HEIGHT_4TO3_UNITS if aspect_4to3 else FRAME_HEIGHT_PX
    scale = max(1, min(window_width // FRAME_WIDTH_PX, window_height // units))
    width, height = FRAME_WIDTH_PX * scale, units * scale
    return (window_width - width) // 2, (window_height - height) // 2, width, height


class Frame:
    """320 x 200 palette indices read back from a capture."""

    def __init__(self, indices, capture, rect):
        self.indices = indices
        self.capture = capture
        self.rect = rect

    def pixel(self, x, y):
        return self.indices[y * FRAME_WIDTH_PX + x]

    def colours(self):
        return set(self.indices)

    def count_not(self, colour):
        return FRAME_WIDTH_PX * FRAME_HEIGHT_PX - self.indices.count(colour)

    def differences(self, other):
        """Frame positions (x, y) where the two frames differ."""
        return [(i % FRAME_WIDTH_PX, i // FRAME_WIDTH_PX)
                for i, (a, b) in enumerate(zip(self.indices, other.indices)) if a != b]

    def row(self, y):
        return self.indices[y * FRAME_WIDTH_PX:(y + 1) * FRAME_WIDTH_PX]


def frame_from_capture(capture, rect=None, aspect_4to3=False):
    """Samples the centre of each frame pixel's screen area and maps its colour to the lowest
    palette index with that colour. A colour outside the palette (a smoothing filter, a
    wrong palette entry) is an error naming where it was found."""
    if rect is None:
        rect = frame_rect(capture.width, capture.height, aspect_4to3)
    left, top, width, height = rect
    columns = [left + (2 * x + 1) * width // (2 * FRAME_WIDTH_PX) for x in range(FRAME_WIDTH_PX)]
    rows = [top + (2 * y + 1) * height // (2 * FRAME_HEIGHT_PX) for y in range(FRAME_HEIGHT_PX)]
    if not (0 <= columns[0] and columns[-1] < capture.width and 0 <= rows[0]
            and rows[-1] < capture.height):
        raise HarnessError("a frame at %r does not lie inside the %d x %d window"
                           % (rect, capture.width, capture.height))
    indices = bytearray(FRAME_WIDTH_PX * FRAME_HEIGHT_PX)
    rgb = capture.rgb
    unknown = []
    out = 0
    for fy, py in enumerate(rows):
        row_offset = py * capture.width
        for fx, px in enumerate(columns):
            offset = (row_offset + px) * 3
            colour = (rgb[offset], rgb[offset + 1], rgb[offset + 2])
            index = INDEX_OF_RGB.get(colour)
            if index is None:
                unknown.append((fx, fy, px, py, colour))
                index = 0
            indices[out] = index
            out += 1
    if unknown:
        fx, fy, px, py, colour = unknown[0]
        raise HarnessError(
            "%d of %d frame pixels have colours outside the VGA default palette; the first "
            "is frame (%d, %d) at window (%d, %d) with rgb %r"
            % (len(unknown), len(indices), fx, fy, px, py, colour))
    return Frame(bytes(indices), capture, rect)


def read_indexed_png(path):
    """(width, height, palette, indices) of an 8-bit indexed PNG that is not interlaced, as
    the program's own writer makes them: palette a list of (r, g, b), indices one a pixel."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise HarnessError("%s is no PNG" % path)
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, []).append(data[at + 8:at + 8 + length])
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB",
                                                                       chunks[b"IHDR"][0])
    if (depth, colour_type, interlace) != (8, 3, 0):
        raise HarnessError("%s is not an 8-bit indexed PNG without interlacing" % path)
    plte = chunks[b"PLTE"][0]
    palette = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    indices, previous = bytearray(), bytearray(width)
    for y in range(height):
        kind, row = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = row[x - 1] if x > 0 else 0
            b, c = previous[x], previous[x - 1] if x > 0 else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise HarnessError("%s has filter type %d in row %d" % (path, kind, y))
        indices += row
        previous = row
    return width, height, palette, bytes(indices)


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG: filter type 0 on every row, one zlib stream."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


# --- Sessions ----------------------------------------------------------------------------

def parse_args(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rovan", required=True, help="the rovan program to test")
    parser.add_argument("--build", required=True,
                        help="the build folder (holds tests/x11_close)")
    parser.add_argument("--wine", metavar="PROGRAM",
                        help="run --rovan, a Windows build, with this Wine program, in a Wine "
                             "prefix of the session's own")
    return parser.parse_args(argv)


# Where Debian (multiarch) and other distributions keep Mesa's software rasteriser.
_MESA_SOFTWARE_DRIVER_PATTERNS = ["/usr/lib/*-linux-gnu/dri/swrast_dri.so",
                                  "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"]


class Session:
    """One scenario's X server, temporary folder, programs and last capture."""

    def __init__(self, rovan, build, name, wine=None):
        self.rovan = os.path.abspath(rovan)
        self.wine = wine
        self.build = os.path.abspath(build)
        self.close_tool = os.path.join(self.build, "tests", "x11_close")
        self.folder = tempfile.mkdtemp(prefix="rovan-%s-" % name)
        self.xserver = None
        self.programs = []
        self.last_capture = None
        self.checks_passed = 0

    # Programs.

    def x_display(self):
        """The display of the session's Xvfb, which starts on first use."""
        if self.xserver is None:
            self.xserver = XServer(os.path.join(self.folder, "xvfb-%d.log" % len(self.programs)))
        return self.xserver.display

    def end_x_server(self, signum):
        """Ends the session's Xvfb with a signal, as a crash or the end of a desktop session
        does; the next program starts a new one."""
        if self.xserver is None:
            raise HarnessError("no X server runs")
        self.xserver.process.send_signal(signum)
        try:
            self.xserver.process.wait(timeout=DEFAULT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise HarnessError("Xvfb did not end within %.0f s of signal %d"
                               % (DEFAULT_TIMEOUT_S, signum))
        self.xserver = None

    def leak_check_environment(self):
        """Extra variables for a run under the leak checker (the sanitizer build sets
        LSAN_OPTIONS); none otherwise.

        In Xvfb, Mesa's GLX loads its software rasteriser swrast_dri.so, keeps a few
        blocks for good, and unloads the library when the display closes. By the time the
        leak checker runs at exit the blocks' callers lie in no module, and no suppression
        can name them. Preloading the library keeps it mapped; a suppressions file of the
        run's own adds it to those of the tests."""
        options = os.environ.get("LSAN_OPTIONS")
        if options is None:
            return {}
        found = [p for pattern in _MESA_SOFTWARE_DRIVER_PATTERNS
                 for p in sorted(glob.glob(pattern))]
        if not found:
            return {}
        preload = found[:1]
        suppressions = ""
        kept_options = []
        for option in options.split(":"):
            if option.startswith("suppressions="):
                try:
                    with open(option[len("suppressions="):]) as f:
                        suppressions = f.read()
                except OSError as e:
                    raise HarnessError("cannot read the leak suppressions of LSAN_OPTIONS: %s"
                                       % e)
            elif option:
                kept_options.append(option)
        path = os.path.join(self.folder, "lsan.supp")
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write(suppressions.rstrip("\n") + "\n")
                f.write("leak:swrast_dri.so\n")
        preload += [p for p in os.environ.get("LD_PRELOAD", "").split() if p]
        return {"LSAN_OPTIONS": ":".join(kept_options + ["suppressions=" + path]),
                "LD_PRELOAD": " ".join(preload)}

    def make_run_folder(self, name, catalogue=None, catalogue_name="english.msg", files=None,
                        data_file=None):
        """A fresh folder for one program run, holding a message catalogue (texts; None: the
        default fixture; False: none), rovan.dat (bytes; None: data_file_bytes(); False:
        none) and further files (a dict of names and bytes)."""
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        if catalogue is not False:
            write_catalogue(folder, catalogue, catalogue_name)
        if data_file is not False:
            with open(os.path.join(folder, DATA_FILE_NAME), "wb") as f:
                f.write(data_file if data_file is not None else data_file_bytes())
        for file_name, content in (files or {}).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(content)
        return folder

    def start_program(self, name, argv, cwd, env=None, display=True):
        """Starts argv in cwd with a clean environment plus env. display=False starts it
        with no DISPLAY at all."""
        # A runtime folder of its own, as a login session has one: the Wayland client
        # library neither finds the desktop's compositor there nor complains on stderr
        # that the folder is missing.
        runtime = os.path.join(self.folder, "xdg-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        extra = {"XDG_RUNTIME_DIR": runtime}
        extra.update(self.leak_check_environment())
        extra.update(env or {})
        full_env = clean_environment(self.x_display() if display else None, extra)
        program = Program(name, argv, cwd, full_env,
                          os.path.join(self.folder, "%s-%d" % (name, len(self.programs))),
                          self.close_tool)
        self.programs.append(program)
        return program

    def start_rovan(self, args=(), env=None, catalogue=None, catalogue_name="english.msg",
                    files=None, display=True, name="rovan", data_file=None):
        """Starts rovan in a new run folder that holds the catalogue and data file fixtures
        (see make_run_folder); its path is the program's folder."""
        folder = self.make_run_folder("%s-run-%d" % (name, len(self.programs)), catalogue,
                                      catalogue_name, files, data_file)
        argv = [self.rovan] + list(args)
        if self.wine:
            # A Wine prefix of the session's own (made at the first start, which takes some
            # seconds), without Wine's messages or its offers to install Mono and Gecko.
            argv = [self.wine] + argv
            env = dict(env or {}, WINEPREFIX=os.path.join(self.folder, "wineprefix"),
                       WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        program = self.start_program(name, argv, folder, env, display)
        program.under_wine = bool(self.wine)
        return program

    # Captures.

    def capture_frame(self, window, aspect_4to3=False):
        capture = window.capture()
        self.last_capture = capture
        return frame_from_capture(capture, aspect_4to3=aspect_4to3)

    def wait_for_frame(self, window, condition, what, timeout_s=DEFAULT_TIMEOUT_S,
                       aspect_4to3=False):
        """Captures the window until condition(frame) holds; returns that frame."""
        deadline = time.monotonic() + timeout_s
        while True:
            frame = self.capture_frame(window, aspect_4to3)
            if condition(frame):
                return frame
            if time.monotonic() > deadline:
                raise HarnessError("the window did not show %s within %.0f s" % (what, timeout_s))
            time.sleep(POLL_INTERVAL_S)

    # Checks.

    def check(self, condition, what, detail=""):
        """Prints what was checked; a false condition fails the scenario with the detail."""
        if not condition:
            raise HarnessError("%s%s" % (what, (": " + detail) if detail else ""))
        self.checks_passed += 1
        print("ok: %s" % what, flush=True)

    def check_equal(self, actual, expected, what):
        self.check(actual == expected, what, "got %r, expected %r" % (actual, expected))

    def check_exit(self, program, expected, timeout_s=DEFAULT_TIMEOUT_S):
        status = program.wait_exit(timeout_s)
        self.check(status == expected, "%s ends with status %d" % (program.name, expected),
                   program.describe())

    # The end.

    def report_failure(self):
        """Saves the last capture and names the files that show what happened."""
        if self.last_capture is not None:
            path = os.path.join(self.folder, "last-capture.png")
            try:
                self.last_capture.save_png(path)
                print("last capture: %s" % path)
            except OSError as e:
                print("could not save the last capture: %s" % e)
        for program in self.programs:
            print("%s (%s): %s; stderr in %s" % (program.name, " ".join(program.argv),
                                               describe_status(program.status()),
                                               program.stderr_path))
        print("kept for inspection: %s" % self.folder)

    def close(self, keep_folder):
        for program in self.programs:
            program.stop()
        if self.xserver is not None:
            self.xserver.stop()
        if not keep_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def _raise_exit(signum, _frame):
    raise SystemExit(128 + signum)


def run(scenario):
    """Runs scenario(session) with the command line's --rovan and --build, prints what
    happened and ends the process: status 0 when every check passed, 1 otherwise."""
    args = parse_args()
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    # SIGTERM (from CTest or a user) still runs the clean-up below.
    signal.signal(signal.SIGTERM, _raise_exit)
    session = None
    status = 1
    try:
        session = Session(args.rovan, args.build, name, args.wine)
        scenario(session)
        status = 0
    except HarnessError as e:
        print("FAIL: %s" % e)
    except BaseException:
        print("FAIL: the scenario stopped with an exception")
        traceback.print_exc(file=sys.stdout)
    finally:
        if session is not None:
            if status != 0:
                session.report_failure()
            session.close(keep_folder=status != 0)
    if status == 0:
        print("PASS: %s (%d checks)" % (name, session.checks_passed))
    sys.stdout.flush()
    sys.exit(status)
