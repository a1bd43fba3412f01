"""The desktop's own file dialogs, as GNOME users get them: Qt hands the dialog to GTK
(QT_QPA_PLATFORMTHEME=gtk3, in NiMo's own process) or to the desktop portal
(QT_QPA_PLATFORMTHEME=xdgdesktopportal: xdg-desktop-portal with its GTK back end, on a session bus
of the test's own, shows the dialog from another process). Both are driven with the keyboard:

- "Text Files (*.TXT)" lists a.txt, B.TXT and c.Txt and hides d.rtf: the folder is typed into the
  location bar, and opening the first, second, third and last file of the list gives exactly those
  three (GTK compares patterns letter case and all; the filter's case-blind patterns make it match);
- Save As onto an existing file asks once before replacing it, whichever asks (since NiMo asks
  itself, naming formatting that would be lost, the dialogs are told not to), and the file is
  written after Yes;
- Save As onto a file with formatting asks, after the dialog's own question if it has one, only
  about the formatting;
- the dialogs are titled "Open" and "Save As", as Qt's own are;
- Cancel (Escape) changes nothing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from nimo_x import (START_TIMEOUT, NimoTestCase, Nimo, focused_window, key, move, name, poll, run,
                    screenshot, settle, type_text)

FILES = {"a.txt": "a", "B.TXT": "b", "c.Txt": "c", "d.rtf": "d"}


def managed_windows():
    """The windows the window manager manages (openbox's list), oldest first."""
    out = run("xprop", "-root", "_NET_CLIENT_LIST")
    return [int(w, 16) for w in out.split("#")[-1].replace(",", " ").split()] if "#" in out else []


def still(rect_of):
    """Waits until the screen in rect_of() stays the same for two shots in a row."""
    last = [None]

    def same():
        rect = rect_of()
        part = screenshot().crop(*rect).data
        done = part == last[0]
        last[0] = part
        return done
    poll(same, "the dialog to be drawn")


class NativeDialogs:
    """The checks, for either chooser; a subclass sets environment()."""

    def environment(self):
        raise NotImplementedError

    def setUp(self):
        self._spawned = []
        move(5, 5)
        self.nimo = Nimo.start(env=self.environment())
        self.addCleanup(self.nimo.kill)
        for file, text in FILES.items():
            with open(os.path.join(self.nimo.cwd, file), "w") as f:
                f.write("{\\rtf1 " + text + "}")
        self.win = self.nimo.wait_window()
        settle(self.win)
        poll(lambda: focused_window() == self.win, "nimo's window to get the keyboard focus")

    def open_dialog(self, *keys):
        """Presses the keys that open a file dialog; returns the dialog (whichever process shows
        it), mapped and with the keyboard focus. A dialog just closed may still hold NiMo's
        modal loop for a moment (the portal's answer comes over the bus), and keys that come
        then are dropped: they are pressed again until the dialog shows."""
        def shown():
            others = [w for w in managed_windows() if w != self.win]
            return others and focused_window() in others and others[-1]
        last = [0.0]

        def opened():
            if last[0] and (dialog := shown()):
                return dialog
            if time.monotonic() - last[0] > 5 and focused_window() == self.win:
                key(*keys)
                last[0] = time.monotonic()
            return None
        return poll(opened, "the file dialog to show", START_TIMEOUT)

    def wait_dialog_gone(self, timeout=None):
        poll(self.dialog_gone, "the dialog to close", timeout)

    def open_by_keys(self, *keys):
        """Opens the file that the keys pick in the list; returns the caption that results."""
        dialog = self.open_dialog("ctrl+o")
        geometry = run("xdotool", "getwindowgeometry", "--shell", str(dialog))
        values = dict(line.split("=", 1) for line in geometry.split())
        rect = (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
        still(lambda: rect)
        key("ctrl+l")  # the location bar
        type_text(self.nimo.cwd + "/")
        # GTK reads the folder, shows it and gives the list the focus; keys sent before that
        # would go to the location bar. Its list then holds dark text where it was white.
        rows = (rect[0] + 170, rect[1] + 95, 600, 70)
        self.press_return_until(lambda: screenshot().count((0, 0, 0), 100, rows) > 50,
                                "the dialog to list the folder")
        still(lambda: rect)
        key(*keys)
        self.press_return_until(lambda: self.dialog_gone())
        # The portal's answer comes over the bus, after its dialog has gone.
        return poll(lambda: (caption := name(self.win)) != "  NiMO" and caption,
                    "the caption to name the opened file")

    def press_return_until(self, done, what="the dialog to close"):
        """Presses Return in the dialog, and again while nothing happens for a second and a half
        and the dialog still has the focus: GTK's first Return may only close the name
        completion's pop-up, or come before the list is ready."""
        dialog = focused_window()
        last = [0.0]

        def pressed():
            if last[0] and done():
                return True
            if time.monotonic() - last[0] > 1.5 and focused_window() == dialog:
                key("Return")
                last[0] = time.monotonic()
            return False
        poll(pressed, what, START_TIMEOUT)

    def dialog_gone(self):
        return ([w for w in managed_windows() if w != self.win] == [] and
                focused_window() == self.win)

    def test_text_files_lists_every_letter_case_and_hides_rtf(self):
        picks = [("Home",), ("Home", "Down"), ("Home", "Down", "Down"), ("End",)]
        opened = set()
        for keys in picks:
            # Each in a session of its own: the portal's Open starts in GTK's list of recent
            # files, which would then hold the file opened before.
            if opened:
                self.doCleanups()
                self.setUp()
            try:
                caption = self.open_by_keys(*keys)
            except AssertionError as stuck:
                # On a busy machine GTK can take typed keys before its location bar has the
                # focus, and then stops on a box of its own about the garbled path. Once more,
                # in a fresh session: a chooser that lists the wrong files fails both times.
                print(f"\nretrying {keys} once: {stuck}", file=sys.stderr)
                self.doCleanups()
                self.setUp()
                caption = self.open_by_keys(*keys)
            opened.add(caption.rsplit("/", 1)[-1])
        self.assertEqual(opened, {"a.txt", "B.TXT", "c.Txt"})

    def test_save_asks_once_before_replacing(self):
        type_text("mine")
        target = os.path.join(self.nimo.cwd, "a.txt")
        dialog = self.open_dialog("ctrl+shift+s")
        type_text(target)
        questions = []  # every window that asked, whoever showed it
        self.question_titles = []

        def replaced():
            for question in [w for w in managed_windows() if w not in (self.win, dialog)]:
                if question not in questions and focused_window() == question:
                    questions.append(question)
                    self.question_titles.append(name(question))
                    # NiMo's question has Yes (y), GTK's has Replace (Alt+R).
                    key("y" if name(question) == "NiMo" else "alt+r")
            with open(target) as f:
                return "mine" in f.read()

        def answered():
            return questions or replaced()
        self.press_return_until(answered, "a question, or a.txt replaced")
        poll(replaced, "a.txt to be replaced", START_TIMEOUT)
        self.assertEqual(len(questions), 1, f"asked once: {self.question_titles}")
        self.wait_dialog_gone()
        poll(lambda: name(self.win) == "NiMo - " + target, "the caption to name a.txt")

    def answer_questions(self, dialog, target):
        """Answers every question that comes up with Yes (or Replace) until the target holds the
        typed text; returns the questions' titles, whoever showed them."""
        questions, titles = [], []

        def replaced():
            for question in [w for w in managed_windows() if w not in (self.win, dialog)]:
                if question not in questions and focused_window() == question:
                    questions.append(question)
                    titles.append(name(question))
                    key("y" if name(question) == "NiMo" else "alt+r")
            with open(target) as f:
                return "mine" in f.read()
        self.press_return_until(lambda: questions or replaced(), "a question, or the file replaced")
        poll(replaced, "the file to be replaced", START_TIMEOUT)
        return titles

    def test_save_over_formatting_asks_about_it(self):
        target = os.path.join(self.nimo.cwd, "bold.txt")
        with open(target, "w") as f:
            f.write("{\\rtf1 {\\b bold}}")
        type_text("mine")
        dialog = self.open_dialog("ctrl+shift+s")
        type_text(target)
        titles = self.answer_questions(dialog, target)
        # NiMo's question comes last, and once; before it only the dialog's own, if it asks.
        self.assertEqual(titles[-1:], ["NiMo"], titles)
        self.assertEqual(titles.count("NiMo"), 1, titles)
        self.assertEqual(len(titles), 2 if self.chooser_asks else 1, titles)
        self.wait_dialog_gone()

    def test_dialogs_are_titled(self):
        for keys, title in (("ctrl+o", "Open"), ("ctrl+shift+s", "Save As")):
            with self.subTest(title):
                dialog = self.open_dialog(keys)
                try:
                    poll(lambda: name(dialog) == title, f"the dialog titled {title!r}")
                finally:
                    key("Escape")
                    self.wait_dialog_gone()

    def test_cancel_changes_nothing(self):
        type_text("mine")
        for keys in (("ctrl+o",), ("ctrl+shift+s",)):
            with self.subTest(keys):
                self.open_dialog(*keys)
                key("Escape")
                self.wait_dialog_gone()
                self.assertEqual(name(self.win), "  NiMO")
        for file, text in FILES.items():
            with open(os.path.join(self.nimo.cwd, file)) as f:
                self.assertEqual(f.read(), "{\\rtf1 " + text + "}")
        self.assertEqual(sorted(os.listdir(self.nimo.cwd)), sorted(FILES))


class GtkDialogs(NativeDialogs, NimoTestCase):
    chooser_asks = False  # told not to: NiMo asks

    def environment(self):
        # GTK keeps its settings in dconf, which wants a session bus; the test display has none.
        return {"QT_QPA_PLATFORMTHEME": "gtk3", "GSETTINGS_BACKEND": "memory"}


class PortalDialogs(NativeDialogs, NimoTestCase):
    chooser_asks = True  # the portal's SaveFile always asks before a file is replaced

    def environment(self):
        # A session bus of the test's own, which starts the portal and its GTK back end on demand
        # (the back end is picked by the desktop's name). The portal's processes get the bus's
        # environment: a home of their own, where GTK records the files recently opened.
        self.portal_home = tempfile.mkdtemp(prefix="nimo-portal-")
        self.addCleanup(self.remove_portal_home, self.portal_home)
        # The document portal mounts its file system in the runtime folder (in ~/.cache when
        # there is none): keep it inside the portal's home too, where the clean-up finds it.
        runtime = os.path.join(self.portal_home, "run")
        os.mkdir(runtime, 0o700)
        bus_env = dict(os.environ, XDG_CURRENT_DESKTOP="GNOME", GSETTINGS_BACKEND="memory",
                       HOME=self.portal_home, XDG_RUNTIME_DIR=runtime)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                    env=bus_env)
        self.addCleanup(self.stop_bus, self.bus)
        address = self.bus.stdout.readline().strip()
        return {"QT_QPA_PLATFORMTHEME": "xdgdesktopportal", "DBUS_SESSION_BUS_ADDRESS": address,
                "XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "memory"}

    @staticmethod
    def remove_portal_home(home):
        # Runs after the bus has stopped: the document portal is gone, and its mount with it but
        # for a dead entry that no walk through the folder may enter.
        mount = os.path.join(home, "run", "doc")
        subprocess.run(["fusermount3", "-u", "-z", mount], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        try:
            shutil.rmtree(home, ignore_errors=True)
        except OSError:  # Python 3.11's rmtree lets some errors of a dead mount through
            pass

    @staticmethod
    def stop_bus(bus):
        # The portal's processes end when their bus goes.
        bus.terminate()
        bus.wait()
        bus.stdout.close()


if __name__ == "__main__":
    unittest.main()
