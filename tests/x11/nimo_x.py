"""Drive the real nimo binary on an X display, as a person would (Python 3 standard library only).

Run under scripts/with-display.sh (DISPLAY set, openbox running); NIMO_BIN names the binary.

    Nimo.start()            nimo with an environment built from scratch (fresh HOME and empty cwd,
                            QT_QPA_PLATFORM=xcb, no QT_* scale variables); .pid, .home, .cwd,
                            .wait_window(), .wait_exit(), .stderr(), .kill()
    NimoTestCase            unittest base: self.nimo and self.win (its main window, mapped and
                            settled) per test; spawn() for helper processes; everything started is
                            killed by PID afterwards; on failure a screenshot PNG and nimo's stderr.
    windows(pid)            the pid's mapped windows; info(win) -> WinInfo (client-area origin =
                            "Absolute upper-left", size, mapped, override_redirect)
    wait_popup(pid) / wait_no_popup(pid)   a pop-up menu (override-redirect window) to map / unmap
    name(win), motif_hints(win), size_hints(win), window_types(win), transient_for(win),
    frame_extents(win), prop(win, NAME)   X properties (raw xprop text for prop())
    twips(t)                twips -> pixels (15 a pixel, half rounds up)
    move(x, y), pointer(), click(win, x, y, unit="px"|"twips"), click_at(x, y)
    type_text(s), key("ctrl+a", "Return", ...), focused_window()
    screenshot() -> Image   .pixel(x, y), .crop(x, y, w, h), .count(rgb, tolerance, rect),
                            .colours(rect), .diff_box(other), .save_png(path)
    client_shot(win)        the window's client area only
    poll(fn, what, timeout) fn() until truthy; AssertionError naming `what` on time-out
    stop(proc)              SIGTERM by PID, SIGKILL if it lingers
    openbox_rc(title_layout=None)   rewrite openbox's config (keys: only A-F4 = Close) and reload it

Timeouts are generous and scaled by NIMO_TIMEOUT_SCALE (CTest sets it: the sanitizer build and a
busy machine are slower); every wait polls, so a passing test never waits longer than it has to.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from collections import namedtuple

SCALE = max(1, int(os.environ.get("NIMO_TIMEOUT_SCALE", "1")))
START_TIMEOUT = 30 * SCALE
TIMEOUT = 10 * SCALE
ARTIFACTS = os.environ.get("NIMO_X_ARTIFACTS", os.path.join(os.getcwd(), "x11-failures"))

WinInfo = namedtuple("WinInfo", "id x y width height mapped override_redirect")


def run(*args, check=True, timeout=None):
    """Runs a command and returns its stdout as text."""
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout or TIMEOUT)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def poll(fn, what, timeout=None, interval=0.05):
    """Calls fn() until it returns something truthy and returns that."""
    deadline = time.monotonic() + (timeout or TIMEOUT)
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout or TIMEOUT:.0f} s waiting for {what}")
        time.sleep(interval)


def twips(value):
    """Twips to pixels at 96 dpi: 15 twips a pixel, halves rounded up."""
    return (value * 2 + 15) // 30


# ---- windows and properties ----

def windows(pid, mapped=True):
    """Ids of the process's mapped windows (pop-up menus included); with mapped=False also those
    it has created but not mapped, or the window manager has not mapped yet."""
    visible = ["--onlyvisible"] if mapped else []
    out = run("xdotool", "search", *visible, "--pid", str(pid), check=False)
    return [int(w) for w in out.split()]


def windows_named(pid, title):
    """The process's mapped, managed windows whose name is exactly `title` (no pop-up menus)."""
    found = []
    for w in windows(pid):
        i = info(w)
        if i and i.mapped and not i.override_redirect and name(w) == title:
            found.append(w)
    return found


def info(win):
    """A window's client area on the screen, and its state; None once the window is gone."""
    try:
        out = run("xwininfo", "-id", str(win))
    except RuntimeError:
        return None

    def field(label):
        return re.search(rf"{label}:\s*(\S+)", out).group(1)

    return WinInfo(win, int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")),
                   int(field("Width")), int(field("Height")), field("Map State") == "IsViewable",
                   field("Override Redirect State") == "yes")


def prop(win, name):
    """xprop's text for one property (after the '=' or ':'), or None when it is not set or the
    window is gone."""
    try:
        out = run("xprop", "-id", str(win), name)
    except RuntimeError:
        return None
    if "not found" in out or "no such atom" in out:
        return None
    return re.split(r"[=:]", out, maxsplit=1)[1].strip()


def name(win):
    """_NET_WM_NAME exactly as set, blanks kept; None once the window is gone (windows come and
    go between listing and asking)."""
    try:
        return run("xdotool", "getwindowname", str(win)).rstrip("\n")
    except RuntimeError:
        return None


def motif_hints(win):
    """_MOTIF_WM_HINTS as a list of ints (flags, functions, decorations, input mode, status)."""
    text = prop(win, "_MOTIF_WM_HINTS")
    return None if text is None else [int(v, 0) for v in text.split(",")]


def size_hints(win):
    """WM_NORMAL_HINTS as {"minimum": (w, h), "maximum": (w, h), ...} for the sizes it gives."""
    text = prop(win, "WM_NORMAL_HINTS") or ""
    return {m.group(1): (int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r"(\w+) size: (\d+) by (\d+)", text)}


def window_types(win):
    """_NET_WM_WINDOW_TYPE atom names, e.g. ["_NET_WM_WINDOW_TYPE_NORMAL"]."""
    text = prop(win, "_NET_WM_WINDOW_TYPE")
    return [] if text is None else [t.strip() for t in text.split(",")]


def frame_extents(win):
    """The window manager's frame around the client area: (left, right, top, bottom)."""
    text = prop(win, "_NET_FRAME_EXTENTS")
    return (0, 0, 0, 0) if text is None else tuple(int(v) for v in text.split(","))


def transient_for(win):
    text = prop(win, "WM_TRANSIENT_FOR")
    return None if text is None else int(text.split("#")[-1], 0)


def focused_window():
    """The window with the keyboard focus; None while no window has it (xdotool fails on the
    X server's PointerRoot, seen for a moment while a dialog closes)."""
    out = run("xdotool", "getwindowfocus", check=False).strip()
    return int(out) if out.isdigit() else None


def popups(pid):
    """The process's mapped override-redirect windows (pop-up menus, completers)."""
    found = (info(w) for w in windows(pid))
    return [i for i in found if i and i.mapped and i.override_redirect]


def wait_popup(pid, timeout=None):
    """Waits for a pop-up menu of the process to map; returns its WinInfo."""
    return poll(lambda: popups(pid), "a pop-up menu to open", timeout)[0]


def wait_no_popup(pid, timeout=None):
    poll(lambda: not popups(pid), "the pop-up menu to close", timeout)


# ---- pointer and keyboard ----

def pointer():
    # xdotool also looks up the window under the pointer, which may be gone by its next request (a
    # window that was just closed): its BadWindow then says nothing of the pointer, so ask again.
    for attempt in range(5):
        try:
            out = run("xdotool", "getmouselocation", "--shell")
            break
        except RuntimeError as error:
            if "BadWindow" not in str(error) or attempt == 4:
                raise
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def move(x, y):
    # `mousemove --sync` hangs when the pointer is already there: move, then poll (moving again, in
    # case a motion was lost while the window manager was busy).
    def there():
        if pointer() == (x, y):
            return True
        run("xdotool", "mousemove", str(x), str(y))
        return False
    poll(there, f"the pointer to reach {x},{y}")


def click_at(x, y, button=1):
    """Clicks at screen coordinates."""
    move(x, y)
    run("xdotool", "click", str(button))


def client_point(win, x, y, unit="px"):
    """Client coordinates (pixels or twips) to screen coordinates."""
    where = info(win)
    if unit == "twips":
        x, y = twips(x), twips(y)
    return where.x + x, where.y + y


def click(win, x, y, unit="px", button=1):
    """Clicks at a point of the window's client area, in pixels or twips."""
    click_at(*client_point(win, x, y, unit), button)


def type_text(text, delay_ms=12):
    """Types ASCII text into the focused window ("\\n" presses Return)."""
    run("xdotool", "type", "--delay", str(delay_ms), text, timeout=TIMEOUT + len(text) * 0.1)


def key(*keys):
    """Presses keys in turn, e.g. key("ctrl+a", "Delete"); "alt+F4" goes to openbox."""
    run("xdotool", "key", "--delay", "30", *keys)


# ---- pixels ----

class Image:
    """An RGB image, 3 bytes a pixel, rows top down."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, width, height):
        rows = (self.data[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height))
        return Image(width, height, b"".join(rows))

    def count(self, rgb, tolerance=0, rect=None):
        """Pixels within `tolerance` of rgb in every channel, in rect (x, y, w, h) or all."""
        img = self.crop(*rect) if rect else self
        d = img.data
        r0, g0, b0 = rgb
        return sum(1 for i in range(0, len(d), 3)
                   if abs(d[i] - r0) <= tolerance and abs(d[i + 1] - g0) <= tolerance
                   and abs(d[i + 2] - b0) <= tolerance)

    def colours(self, rect=None):
        """The set of distinct colours (in rect, or all)."""
        d = (self.crop(*rect) if rect else self).data
        return {tuple(d[i:i + 3]) for i in range(0, len(d), 3)}

    def diff_box(self, other):
        """The bounding box (x, y, w, h) of the pixels that differ from other's, or None."""
        xs, ys = [], []
        for i in range(0, len(self.data), 3):
            if self.data[i:i + 3] != other.data[i:i + 3]:
                ys.append(i // 3 // self.width)
                xs.append(i // 3 % self.width)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def save_png(self, path):
        raw = b"".join(b"\0" + self.data[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def parse_ppm(blob):
    """An 8-bit binary PPM (P6) as an Image."""
    fields, pos = [], 0
    while len(fields) < 4:
        while blob[pos:pos + 1].isspace():
            pos += 1
        if blob[pos:pos + 1] == b"#":
            pos = blob.index(b"\n", pos)
            continue
        end = pos
        while not blob[end:end + 1].isspace():
            end += 1
        fields.append(blob[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise ValueError(f"not an 8-bit P6 image: {magic!r} {maxval}")
    pos += 1  # the single whitespace after maxval
    return Image(width, height, blob[pos:pos + width * height * 3])


def screenshot():
    """The whole screen. (import writes 16-bit PPM unless told -depth 8.)"""
    blob = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True, check=True, timeout=TIMEOUT).stdout
    return parse_ppm(blob)


def client_shot(win):
    """The window's client area, in client coordinates."""
    where = info(win)
    return screenshot().crop(where.x, where.y, where.width, where.height)


# ---- openbox ----

def openbox_rc(title_layout=None):
    """Rewrites the config of with-display.sh's openbox and makes it reload it.

    Keys: only A-F4 = Close (openbox's stock bindings grab Print, A-Tab, C-A-arrows... for the whole
    screen). title_layout, e.g. "NL", drops the title bar's buttons for every window, for the rest of
    the test module (each module has a display of its own): call openbox_rc() again to restore the
    defaults."""
    path = os.environ.get("NIMO_OPENBOX_RC")
    if not path:
        raise unittest.SkipTest("openbox was not started by scripts/with-display.sh")
    with open("/etc/xdg/openbox/rc.xml") as f:
        text = f.read()
    text = re.sub(r"<keyboard>.*</keyboard>",
                  '<keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>',
                  text, flags=re.S)
    if title_layout is not None:
        text = re.sub(r"<titleLayout>.*?</titleLayout>",
                      f"<titleLayout>{title_layout}</titleLayout>", text)
    with open(path, "w") as f:
        f.write(text)
    run("openbox", "--reconfigure")


# ---- the program ----

def environment(home, extra=None):
    """nimo's environment, from scratch: nothing of the caller's Qt settings leaks in."""
    # The test display has no session bus; without this libdbus tries to start one, fails and
    # leaks a buffer that the leak checker then blames on nimo.
    env = {"PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"], "HOME": home,
           "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "xcb",
           "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
           "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
    for passed in ("XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if passed in os.environ:
            env[passed] = os.environ[passed]
    env.update(extra or {})
    return env


class Nimo:
    """One nimo process, with its own HOME and an empty current directory."""

    def __init__(self, args=(), env=None):
        binary = os.environ.get("NIMO_BIN")
        if not binary:
            raise unittest.SkipTest("NIMO_BIN is not set")
        self.tmp = tempfile.mkdtemp(prefix="nimo-x-")
        self.home = os.path.join(self.tmp, "home")
        self.cwd = os.path.join(self.tmp, "cwd")
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700)
        os.mkdir(self.cwd)
        self._err = open(os.path.join(self.tmp, "stderr.txt"), "w+")
        self.proc = subprocess.Popen([binary, *args], cwd=self.cwd, env=environment(self.home, env),
                                     stdin=subprocess.DEVNULL, stdout=self._err, stderr=self._err)
        self.pid = self.proc.pid

    @classmethod
    def start(cls, args=(), env=None):
        return cls(args, env)

    def wait_window(self, title=None, timeout=None):
        """The main window: a mapped, window-manager-managed window (with that title)."""
        def found():
            if self.proc.poll() is not None:
                raise AssertionError(f"nimo exited ({self.proc.returncode}):\n{self.stderr()}")
            for w in windows(self.pid):
                i = info(w)
                if i and i.mapped and not i.override_redirect and (title is None or name(w) == title):
                    return w
            return None
        return poll(found, "nimo's window", timeout or START_TIMEOUT)

    def wait_exit(self, timeout=None):
        """Waits for the process to end; returns its exit status, or None if it still runs."""
        try:
            return self.proc.wait(timeout or TIMEOUT)
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.proc.poll() is None

    def stderr(self):
        self._err.flush()
        with open(self._err.name) as f:
            return f.read()

    def kill(self):
        """Ends the process (by its PID) if it still runs, and removes its temporary folders."""
        stop(self.proc)
        self._err.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def stop(proc):
    """Ends a process by its PID if it still runs: SIGTERM, then SIGKILL if it is not gone in a
    few seconds."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5 * SCALE)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def settle(win, timeout=None):
    """Waits until the window is mapped and has not moved for 0.2 s (the window manager places
    it, the program may centre it again)."""
    last = [None, 0.0]

    def still():
        now = info(win)
        if now != last[0] or not now.mapped:
            last[:] = [now, time.monotonic()]
            return None
        return now if time.monotonic() - last[1] >= 0.2 else None
    return poll(still, "the window to settle", timeout or START_TIMEOUT)


class NimoTestCase(unittest.TestCase):
    """A fresh nimo for every test: self.nimo, its main window self.win, focused and settled."""

    maxDiff = None

    def setUp(self):
        self._spawned = []
        # Park the pointer away from where the window opens, so that nothing is hovered.
        move(5, 5)
        self.nimo = Nimo.start()
        self.addCleanup(self.nimo.kill)
        self.win = self.nimo.wait_window()
        settle(self.win)
        poll(lambda: focused_window() == self.win, "nimo's window to get the keyboard focus")

    def spawn(self, *args, **popen_args):
        """Starts a helper process that is ended (by its PID) after the test."""
        proc = subprocess.Popen(args, **popen_args)
        self._spawned.append(proc)
        return proc

    def tearDown(self):
        if self._failed():
            self._keep_evidence()
        for proc in self._spawned:
            if proc.poll() is None:
                proc.kill()
            proc.wait()

    def _failed(self):
        result = getattr(self._outcome, "result", None)
        problems = (result.failures + result.errors) if result else []
        return not self._outcome.success or any(test is self for test, _ in problems)

    def _keep_evidence(self):
        try:
            os.makedirs(ARTIFACTS, exist_ok=True)
            path = os.path.join(ARTIFACTS, f"{self.id()}.png")
            screenshot().save_png(path)
            print(f"\nscreen at the failure: {path}", file=sys.stderr)
        except Exception as error:  # the evidence must never hide the failure itself
            print(f"\nno screenshot: {error}", file=sys.stderr)
        print(f"nimo's stderr:\n{self.nimo.stderr()}", file=sys.stderr)
