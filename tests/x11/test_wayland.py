"""NiMo as a native Wayland client: weston runs nested in a window on the test display
(x11-backend.so, its own XDG_RUNTIME_DIR), NiMo runs on it with QT_QPA_PLATFORM=wayland, and the test
drives and looks at weston's window on the X screen as a person would.

A Wayland client cannot learn where the compositor put its window, so the windows are found on the
screen by what they show: the main window by its blue rule (385 px of pure blue), the About window
by its navy stripe. Weston moves its own pointer by the X pointer's motion (it never warps to where
the X pointer is), so every test first pushes it into a corner of the output; from then on a
point of the X screen is the same point of weston's output.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from nimo_x import (SCALE, START_TIMEOUT, Nimo, NimoTestCase, click_at, key, move, pointer, poll,
                    run, screenshot, stop, type_text)

OUTPUT = (800, 600)  # weston's output, in a window of openbox's on the 1024x768 X screen
BLUE, NAVY, WHITE, DARK_GREY = (0, 0, 255), (0, 0, 128), (255, 255, 255), (64, 64, 64)
CAPTION_TEXT = (224, 224, 224)
# weston's desktop, a plain colour of the test's choosing (weston.ini): its shell draws the desktop
# a while after weston starts, and only a colour known beforehand shows that it has.
DESKTOP = (32, 96, 64)
STRIP = 20  # the caption strip the window draws above its client area, in pixels
RULE = bytes(BLUE) * 385  # Line1, row 16 of the main window's client area
STRIPE = bytes(NAVY) * 383  # the About window's stripe, inside its one-pixel border


def find_run(shot, pattern):
    """The screen point where a row of pixels equal to `pattern` starts, or None."""
    at = shot.data.find(pattern)
    while at >= 0 and at % 3:
        at = shot.data.find(pattern, at + 1)
    return None if at < 0 else ((at // 3) % shot.width, (at // 3) // shot.width)


def settled(rect, what):
    """A screenshot once the screen in rect (x, y, w, h) stays the same for two shots in a row
    (weston fades new windows in and paints its desktop after it starts)."""
    last = [None]

    def same():
        shot = screenshot()
        part = shot.crop(*rect).data
        done = part == last[0]
        last[0] = part
        return done and shot
    return poll(same, what, START_TIMEOUT)


def read_bytes(path):
    """The file's bytes; empty while it is missing."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def near_pointer(x, y, at=None):
    """Whether a screen point may lie under the pointer, which weston draws into its output."""
    px, py = at or pointer()
    return px - 4 <= x < px + 40 and py - 4 <= y < py + 40


def colours_off_pointer(shot, rect):
    """The colours in rect (x, y, w, h), but for those the pointer may cover."""
    x0, y0, width, height = rect
    at = pointer()
    return {shot.pixel(x, y) for y in range(y0, y0 + height) for x in range(x0, x0 + width)
            if not near_pointer(x, y, at)}


class Weston:
    """A weston on the test display, with a runtime folder of its own."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="nimo-weston-")  # mode 0700, as Wayland wants
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        # Weston's own on-screen keyboard would pop up over every text field and eat Return: a
        # desktop has none. (It restarts its input method a few times, then gives up.)
        config = os.path.join(self.runtime, "weston.ini")
        move(0, 0)  # outside weston's window: its pointer then shows only once led in
        with open(config, "w") as f:
            f.write("[input-method]\npath=/bin/true\n"
                    "[shell]\nbackground-color=0xff%02x%02x%02x\n" % DESKTOP)
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--socket=nimo-test", "--idle-time=0",
             f"--config={config}", f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}"],
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdin=subprocess.DEVNULL,
            stdout=self.log, stderr=subprocess.STDOUT)
        poll(lambda: self.proc.poll() is not None and self.fail_start() or self.ready(),
             "weston to start", START_TIMEOUT)

    def ready(self):
        if not os.path.exists(os.path.join(self.runtime, "nimo-test")):
            return None
        tree = run("xwininfo", "-root", "-tree")
        found = re.search(r'(0x[0-9a-f]+) "Weston Compositor', tree)
        if not found:
            return None
        out = run("xwininfo", "-id", found.group(1))
        values = [int(re.search(rf"{label}:\s*(-?\d+)", out).group(1)) for label in
                  ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        if "IsViewable" not in out or tuple(values[2:]) != OUTPUT:
            return None
        self.origin = tuple(values[:2])
        return True

    def wait_desktop(self):
        """Waits for the shell to have drawn its desktop: the background colour at points all
        over the output, below the panel, but for one that weston's pointer may cover (it starts
        in the middle, where the X pointer has not led it yet)."""
        x, y = self.origin
        probes = [(x + px, y + py) for px in (10, 400, 790) for py in (100, 300, 500)]

        def drawn():
            shot = screenshot()
            return sum(shot.pixel(*p) != DESKTOP for p in probes) <= 1
        poll(drawn, "weston's shell to draw the desktop", START_TIMEOUT)

    def fail_start(self):
        self.log.flush()
        with open(self.log.name) as f:
            raise AssertionError(f"weston ended at start:\n{f.read()}")

    def env(self):
        """What a client needs to reach this weston."""
        return {"QT_QPA_PLATFORM": "wayland", "XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DISPLAY": "nimo-test"}

    def sync_pointer(self):
        """Pushes weston's pointer into the output's bottom-right corner, where the X pointer
        ends. (Not the top-left one: a pointer resting on the panel's launcher shows its tooltip.)
        A motion that weston misses, as at its start, would leave the two apart: the pointer it
        draws must show where the X pointer is before the test goes on."""
        x, y = self.origin
        right, bottom = x + OUTPUT[0] - 1, y + OUTPUT[1] - 1
        probe = (x + 600, y + 450)  # on the bare desktop, away from the panel

        def drawn_there():
            # The arrow's dark outline; weston's wallpaper has no such dark pixels.
            return screenshot().count((0, 0, 0), 40, (*probe, 12, 20)) >= 5

        def synced():
            move(x, y)
            move(right - 1, bottom - 1)
            move(right, bottom)
            move(*probe)
            try:
                return poll(drawn_there, "weston's pointer at the probe", 1)
            except AssertionError:
                return False
        poll(synced, "weston's pointer to follow the X pointer", START_TIMEOUT)
        move(right, bottom)

    def stop(self):
        stop(self.proc)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class OnWeston(NimoTestCase):
    """A fresh weston and NiMo on it for every test; self.x, self.y is the client area's top-left
    on the screen. On failure, as for the X11 tests, a screenshot and NiMo's stderr; and weston's
    log."""

    def setUp(self):
        self._spawned = []
        self.weston = Weston()
        self.addCleanup(self.weston.stop)
        self.weston.wait_desktop()
        self.weston.sync_pointer()
        self.desktop = settled((*self.weston.origin, *OUTPUT), "weston's desktop")
        env = self.weston.env()
        if "LSAN_OPTIONS" in os.environ:
            # Its list of suppressions used is no warning. The full unwinder: Mesa's driver has
            # no frame pointers, so the fast one stops in it, and Mesa is unloaded before the
            # leak check; only the frames past it (Qt's Wayland plugin) can match a suppression.
            env["LSAN_OPTIONS"] = (os.environ["LSAN_OPTIONS"]
                                   + ":print_suppressions=0:fast_unwind_on_malloc=0")
        self.nimo = Nimo.start(env=env)
        self.addCleanup(self.nimo.kill)
        self.x, self.y = self.wait_main_window()

    def tearDown(self):
        if self._failed():
            self.weston.log.flush()
            with open(self.weston.log.name) as f:
                print(f"weston's log:\n{f.read()}", file=sys.stderr)
        super().tearDown()

    def wait_main_window(self):
        def found():
            if not self.nimo.running():
                raise AssertionError(f"nimo ended ({self.nimo.proc.returncode}):\n"
                                     f"{self.nimo.stderr()}")
            rule = find_run(screenshot(), RULE)
            return rule and (rule[0], rule[1] - 16)
        x, y = poll(found, "the main window's blue rule", START_TIMEOUT)
        settled((x, y - STRIP, 385, STRIP + 17), "the main window to be drawn")
        return x, y

    def assert_quiet(self):
        self.assertEqual(self.nimo.stderr(), "", "nothing on stderr, no Qt warnings")

    def click(self, x, y):
        """Clicks at a point of the main window's client area (pixels)."""
        click_at(self.x + x, self.y + y)

    def focus_text_area(self):
        self.click(200, 120)

    def menu_item(self, label_x, downs):
        """Opens the pop-up of the label at label_x and picks its item number `downs`."""
        px, py = self.x + label_x, self.y + 8
        move(px, py)  # weston draws the pointer: it is in the picture before the click too
        before = settled((px - 10, py - 10, 300, 200), "the pointer to be drawn").crop(
            px - 10, py - 10, 300, 200)
        run("xdotool", "click", "1")
        self.wait_menu_at_pointer(before)
        key(*(["Down"] * downs), "Return")

    def wait_menu_at_pointer(self, before):
        """Waits for a pop-up whose top-left corner is at the pointer, given the screen around it
        before (from 10 px left of the pointer and 10 px above it)."""
        px, py = pointer()
        seen = []

        def changed(shot, x, y, width, height):
            return shot.crop(x, y, width, height).diff_box(before.crop(x, y, width, height))

        def opened():
            shot = screenshot().crop(px - 10, py - 10, 300, 200)
            # The pop-up is what changed from the pointer down and to the right. Left of it and
            # above it, the window may repaint as the pop-up takes the input (the label under
            # the pointer, the selection): only places away from those must stay as they were,
            # the text area below the first line and the label bar past the labels.
            box = changed(shot, 10, 10, 290, 190)
            if not (box and box[2] > 60 and box[3] > 60):
                return None
            outside = changed(shot, 0, 45, 10, 50) or changed(shot, 90, 0, 50, 10)
            seen.append((box, outside))
            return box[:2] == (0, 0) and not outside
        try:
            poll(opened, "a pop-up menu to open at the pointer")
        except AssertionError:
            if not seen:
                raise
            box, outside = seen[-1]
            self.assertEqual(box[:2], (0, 0), "its top-left corner at the pointer")
            self.assertIsNone(outside, "nothing of it left of the pointer or above it")

    def save_as(self, path):
        """File > Save As, a path typed into the dialog; waits for the file."""
        before = screenshot()
        self.menu_item(20, 4)  # New, Open, Save, Save As
        poll(lambda: (box := screenshot().diff_box(before)) and box[2] > 300 and box[3] > 200,
             "the Save As dialog to show")
        type_text(path)
        key("Return")  # xdotool types "\n" with a key of its own making, which weston does not know
        saved = poll(lambda: read_bytes(path), f"{path} to be written")

        # weston fades the dialog out, and on a busy machine that can take a while: wait until the
        # screen beside and below the main window is as it was, so that no later look sees a trace
        # of it. (Above it weston's panel shows a clock, which may have moved on meanwhile.)
        top = self.y - STRIP
        below = (0, top, before.width, before.height - top)

        def gone():
            box = screenshot().crop(*below).diff_box(before.crop(*below))
            return not box or (box[0] >= self.x and box[0] + box[2] <= self.x + 385 and
                               box[1] + box[3] <= STRIP + 225)
        poll(gone, "the Save As dialog to be gone")
        return saved

    def wl(self, *args, **popen):
        """A wl-clipboard command on this weston."""
        return subprocess.run(args, env=dict(os.environ, **self.weston.env()), capture_output=True,
                              text=True, timeout=10 * SCALE, **popen)


class MainWindow(OnWeston):
    def test_caption_strip_without_buttons_and_no_frame(self):
        shot = screenshot()
        top = self.y - STRIP
        strip_colours = shot.colours((self.x, top, 385, STRIP))
        self.assertGreater(shot.count(CAPTION_TEXT, 40, (self.x + 150, top, 85, STRIP)), 10,
                           "the caption, centred")
        # No buttons: the caption "  NiMO" is short, so both ends of the strip are plain.
        for end in (self.x, self.x + 385 - 120):
            self.assertEqual(len(colours_off_pointer(shot, (end, top, 120, STRIP))), 1,
                             "plain strip ends")
        self.assertNotIn(DARK_GREY, strip_colours, "the strip stands apart from the label bar")
        # The client area as on X11, right under the strip.
        self.assertEqual(shot.colours((self.x, self.y, 385, 1)), {DARK_GREY})
        self.assertEqual(shot.colours((self.x + 10, self.y + 17, 360, 208)), {WHITE})
        # Nothing around the window: the desktop shows right next to it on every side.
        ring = ([(self.x + i, top - 1) for i in range(-1, 386)] +
                [(self.x + i, self.y + 225) for i in range(-1, 386)] +
                [(self.x - 1, top + j) for j in range(245)] +
                [(self.x + 385, top + j) for j in range(245)])
        at = pointer()
        for x, y in ring:
            if not near_pointer(x, y, at):
                self.assertEqual(shot.pixel(x, y), self.desktop.pixel(x, y), f"at {x},{y}")
        self.assert_quiet()

    def test_dragging_the_caption_moves_the_window(self):
        move(self.x + 40, self.y - 10)
        run("xdotool", "mousedown", "1")
        for step in range(1, 7):
            move(self.x + 40 + 10 * step, self.y - 10 + 5 * step)
        run("xdotool", "mouseup", "1")
        poll(lambda: find_run(screenshot(), RULE) == (self.x + 60, self.y + 16 + 30),
             "the window 60 px right and 30 px down")
        self.assert_quiet()

    def test_file_menu_save_as_and_exit(self):
        self.focus_text_area()
        type_text("abc")
        path = os.path.join(self.nimo.cwd, "saved.txt")
        saved = self.save_as(path)
        self.assertTrue(saved.startswith(b"{\\rtf1"), saved)
        self.assertIn(b"abc", saved)
        self.menu_item(20, 5)  # Exit
        # A start-up's deadline: under the sanitizers the leak check at exit is slow on a busy machine.
        self.assertEqual(self.nimo.wait_exit(START_TIMEOUT), 0)
        self.assert_quiet()


class CompositorStates(OnWeston):
    """weston's keys that maximise a window or make it fill the output: the compositor insists on
    its size there, and a window that keeps its own is a protocol error that ends the client. The
    window takes it, its controls where they were and its grey around them, keeps its text, and
    comes back to its own size when the key is pressed again."""

    def text_shown(self, shot, x, y):
        """Whether the typed text shows at the top-left of a text area whose window starts at x, y:
        its grey glyphs on the white."""
        return shot.count((128, 128, 128), 40, (x + 2, y + 17, 60, 18)) > 10

    def test_maximise_and_fullscreen_keep_the_text(self):
        self.focus_text_area()
        type_text("kept")
        poll(lambda: self.text_shown(screenshot(), self.x, self.y), "the typed text")
        left, top = self.weston.origin
        cases = [  # weston's key, a point of the output the window's grey covers then
            ("super+shift+m", (left + 600, top + 450)),
            ("super+shift+f", (left + 600, top + 20)),  # over the panel too
        ]
        for keys, covered in cases:
            with self.subTest(keys):
                key(keys)

                def taken():
                    if not self.nimo.running():
                        raise AssertionError(f"nimo ended:\n{self.nimo.stderr()}")
                    shot = screenshot()
                    rule = find_run(shot, RULE)
                    return (rule and rule != (self.x, self.y + 16) and
                            shot.pixel(*covered) == DARK_GREY and
                            shot.pixel(rule[0] + 390, rule[1]) == DARK_GREY and (shot, rule))
                shot, (x, y) = poll(taken, "the window to fill the room weston gives it")
                self.assertTrue(self.nimo.running())
                poll(lambda: self.text_shown(screenshot(), x, y - 16), "the text still shown")
                self.assertEqual(screenshot().colours((x, y - 16, 385, 1)), {DARK_GREY},
                                 "the label strip where it was, the grey beyond it")

                key(keys)

                def released():
                    shot = screenshot()
                    rule = find_run(shot, RULE)
                    return (rule and shot.pixel(*covered) != DARK_GREY and
                            shot.pixel(rule[0] + 390, rule[1]) != DARK_GREY and rule)
                x, y = poll(released, "the window back at its own size")
                self.x, self.y = self.wait_main_window()
                self.assertTrue(self.text_shown(screenshot(), self.x, self.y))
        saved = self.save_as(os.path.join(self.nimo.cwd, "kept.txt"))
        self.assertIn(b"kept", saved)
        self.assert_quiet()

    def test_resizing_by_hand_keeps_the_size(self):
        # weston's resize: Super and the right button dragged from inside the window. A size it
        # offers is only a hint, which the window declines.
        start = (self.x + 300, self.y + 200)
        move(*start)
        run("xdotool", "keydown", "super", "mousedown", "3")
        for step in range(1, 8):
            move(start[0] + 20 * step, start[1] + 15 * step)
        run("xdotool", "mouseup", "3", "keyup", "super")
        self.assertEqual(self.wait_main_window(), (self.x, self.y))
        shot = screenshot()
        for x, y in [(self.x + 390, self.y + 16), (self.x + 200, self.y + 235)]:
            self.assertEqual(shot.pixel(x, y), self.desktop.pixel(x, y), f"the desktop at {x},{y}")
        self.assertTrue(self.nimo.running())
        self.assert_quiet()


class AboutWindow(OnWeston):
    def test_opens_without_a_frame_and_ok_closes_it(self):
        self.click(88 + 20, 8)  # "About"
        stripe = poll(lambda: find_run(screenshot(), STRIPE), "the About window's stripe")
        left, top = stripe[0] - 1, stripe[1] - 1  # its border
        # weston fades a new window in: the ring around it counts once the picture holds still.
        shot = settled((left - 1, top - 1, 387, 208), "the About window to be drawn")
        self.assertEqual(shot.pixel(left + 200, top + 12), WHITE)
        # No frame: right outside its 385 x 206 the screen is as it was, or the main window.
        main = (self.x - 1, self.y - STRIP - 1, 387, 247)

        at = pointer()

        def outside_main(x, y):
            return not (main[0] <= x < main[0] + main[2] and main[1] <= y < main[1] + main[3])
        for x, y in ([(left + i, top - 1) for i in range(-1, 386)] +
                     [(left + i, top + 206) for i in range(-1, 386)] +
                     [(left - 1, top + j) for j in range(206)] +
                     [(left + 385, top + j) for j in range(206)]):
            if outside_main(x, y) and not near_pointer(x, y, at):
                self.assertEqual(shot.pixel(x, y), self.desktop.pixel(x, y), f"at {x},{y}")
        click_at(left + 232 + 137 // 2, top + 197)  # "OK", the part inside the window
        poll(lambda: not find_run(screenshot(), STRIPE), "the About window to close")
        self.assertTrue(self.nimo.running())
        self.assert_quiet()


class Clipboard(OnWeston):
    def test_copy_reaches_wl_paste_and_wl_copy_text_is_pasted(self):
        self.focus_text_area()
        type_text("from nimo")
        key("ctrl+a")
        self.menu_item(48 + 12, 2)  # Edit: Cut, Copy
        poll(lambda: self.wl("wl-paste", "--no-newline").stdout == "from nimo",
             "wl-paste to give the copied text")

        self.spawn("wl-copy", "--foreground", "from outside", env=dict(os.environ, **self.weston.env()),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        poll(lambda: self.wl("wl-paste", "--no-newline").stdout == "from outside",
             "wl-copy to own the clipboard")
        self.focus_text_area()
        key("ctrl+End")
        self.menu_item(48 + 12, 3)  # Edit: Cut, Copy, Paste
        path = os.path.join(self.nimo.cwd, "pasted.txt")
        self.assertIn(b"from nimofrom outside", self.save_as(path))
        self.assert_quiet()


if __name__ == "__main__":
    unittest.main()
