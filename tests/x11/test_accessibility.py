"""NiMo as a screen reader meets it: an AT-SPI client (pyatspi) on a D-Bus session of its own,
finding the controls in nimo's accessibility tree by role and name, pressing them through their
Press action and reading the text area through the Text interface.

The module runs itself again under dbus-run-session, with the Python that Debian's pyatspi is
built for, so that CTest and a person at the shell start it the same way."""

import importlib.util
import os
import sys

if "NIMO_ATSPI_SESSION" not in os.environ:
    python = sys.executable if importlib.util.find_spec("pyatspi") else "/usr/bin/python3"
    os.environ["NIMO_ATSPI_SESSION"] = "1"
    # pyatspi's calls into Atspi warn of their own deprecation on every call.
    os.execvp("dbus-run-session", ["dbus-run-session", "--", python, "-B",
                                   "-W", "ignore::DeprecationWarning", *sys.argv])

import time  # noqa: E402
import unittest  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

from nimo_x import (SCALE, TIMEOUT, Nimo, NimoTestCase, focused_window, info, key, move, poll,  # noqa: E402
                    popups, settle, twips, type_text, windows_named)

ABOUT_TITLE = "About This Program"
# The AT-SPI library's own deadlines (0.8 s for a call, 15 s for a starting application), stretched
# as every other.
pyatspi.setTimeout(int(800 * SCALE), int(15000 * SCALE))


def atspi_env():
    """What nimo needs to join the session's accessibility bus with Qt's bridge switched on."""
    return {"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}


def application(pid):
    """nimo's application object on the accessibility bus, once it has registered."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(node):
    for child in node:
        if child is not None:
            yield child
            yield from descendants(child)


def find(root, role, name):
    """The objects under root with that role and exact name."""
    return [node for node in descendants(root) if node.getRole() == role and node.name == name]


def action_names(node):
    actions = node.queryAction()
    return [actions.getName(i) for i in range(actions.nActions)]


def press(node):
    """Calls the Press action and returns how long the call took."""
    actions = node.queryAction()
    index = [actions.getName(i) for i in range(actions.nActions)].index("Press")
    started = time.monotonic()
    actions.doAction(index)
    return time.monotonic() - started


def text_of(node):
    return node.queryText().getText(0, -1)


class ScreenReader(NimoTestCase):
    def setUp(self):
        # NimoTestCase's nimo has no session bus; this one joins the accessibility bus.
        self._spawned = []
        move(5, 5)
        self.nimo = Nimo.start(env=atspi_env())
        self.addCleanup(self.nimo.kill)
        self.win = self.nimo.wait_window()
        settle(self.win)
        poll(lambda: focused_window() == self.win, "nimo's window to get the keyboard focus")
        self.app = poll(lambda: application(self.nimo.pid), "nimo on the accessibility bus")

    def one(self, role, name, root=None):
        found = poll(lambda: find(root or self.app, role, name),
                     f"a {pyatspi.Atspi.role_get_name(role)} named {name!r}")
        self.assertEqual(len(found), 1, f"{name!r} is there more than once")
        return found[0]

    def popup_below(self, label_left):
        """Waits for the one pop-up menu, dropped from the label that starts at label_left."""
        origin = info(self.win)
        where = (twips(label_left), twips(255))

        def there():
            shown = popups(self.nimo.pid)
            return len(shown) == 1 and (shown[0].x - origin.x, shown[0].y - origin.y) == where
        poll(there, f"the pop-up menu at {where} of the client area")

    def about_windows(self):
        return windows_named(self.nimo.pid, ABOUT_TITLE)

    def test_labels_are_buttons_a_screen_reader_can_press(self):
        cases = [  # name, role, the key a screen reader announces, the label's left edge
            ("File", pyatspi.ROLE_PUSH_BUTTON, "Alt+F", 120),
            ("Edit", pyatspi.ROLE_PUSH_BUTTON, "Alt+E", 720),
        ]
        for name, role, keys, left in cases:
            with self.subTest(name=name):
                button = self.one(role, name)
                self.assertEqual(action_names(button), ["Press"])
                self.assertEqual(button.queryAction().getKeyBinding(0), keys)
                # The call returns at once; the pop-up opens afterwards, from the event loop.
                self.assertLess(press(button), TIMEOUT / 2)
                self.popup_below(left)
                key("Escape")
                poll(lambda: not popups(self.nimo.pid), "the pop-up menu to close")

        about = self.one(pyatspi.ROLE_PUSH_BUTTON, "About")
        self.assertEqual(about.queryAction().getKeyBinding(0), "Alt+A")
        press(about)
        poll(self.about_windows, "the About window")
        window = self.one(pyatspi.ROLE_FRAME, ABOUT_TITLE, self.app)
        ok = self.one(pyatspi.ROLE_PUSH_BUTTON, "OK", window)
        self.assertEqual(action_names(ok), ["Press"])
        # The window manager hands the focus over in its own time.
        poll(lambda: ok.getState().contains(pyatspi.STATE_FOCUSED), '"OK" to have the focus')
        press(ok)
        poll(lambda: not self.about_windows(), "the About window to close")
        poll(lambda: focused_window() == self.win, "the focus back in the main window")

    def test_pop_up_menus_are_named_for_their_labels(self):
        # A pop-up is no child of the application on the bus: a screen reader meets it through
        # the item that gets the focus, and announces the menu it is in with it ("File menu,
        # New"). Opened from the keyboard, each menu drops with its first item ready.
        focused = []

        def heard(event):
            if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
                focused.append(event.source)
        pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, heard,
                        "object:state-changed:focused")
        context = GLib.MainContext.default()

        def first_item():
            while context.iteration(False):
                pass
            return focused and focused[0]

        cases = [("alt+f", "File", ["New", "Open", "Save", "Save As", "Exit"]),
                 ("alt+e", "Edit", ["Cut", "Copy", "Paste", "Delete"])]
        for keys, menu_name, items in cases:
            with self.subTest(menu_name):
                focused.clear()
                key(keys)
                item = poll(first_item, "an item of the pop-up to get the focus")
                self.assertEqual(item.name, items[0])
                menu = item.parent
                self.assertIn(menu.getRole(), (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU))
                self.assertEqual(menu.name, menu_name)
                self.assertEqual([child.name for child in menu], items)
                key("Escape")
                poll(lambda: not popups(self.nimo.pid), "the pop-up menu to close")

    def test_about_window_reads_without_blanks_and_describes_its_picture(self):
        press(self.one(pyatspi.ROLE_PUSH_BUTTON, "About"))
        window = self.one(pyatspi.ROLE_FRAME, ABOUT_TITLE)
        picture = self.one(pyatspi.ROLE_IMAGE, "Portrait", window)
        self.assertEqual(picture.description, "A portrait photograph")
        texts = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_LABEL
                 and n.name.startswith("Online Text Editor Component for Vantorel")]
        self.assertEqual(len(texts), 1)
        self.assertNotIn("  ", texts[0].name)
        self.assertTrue(texts[0].name.endswith(" 2026"), texts[0].name)

    def test_text_area_and_state_labels_read_what_they_show(self):
        main = self.one(pyatspi.ROLE_FRAME, "NiMO")
        text_area = self.one(pyatspi.ROLE_TEXT, "Document text", main)
        poll(lambda: text_area.getState().contains(pyatspi.STATE_FOCUSED),
             "the text area to have the focus")
        # (xdotool's "type" drops a "\n" on this display: Return goes as a key.)
        type_text("Read by a screen reader")
        key("Return")
        type_text("line two")
        typed = "Read by a screen reader\nline two"
        poll(lambda: text_of(text_area) == typed, f"the text area to read {typed!r}")

        status = self.one(pyatspi.ROLE_LABEL, "Save status", main)
        path_label = self.one(pyatspi.ROLE_LABEL, "Save path", main)
        self.assertEqual((text_of(status), text_of(path_label)), ("", ""))
        path = os.path.join(self.nimo.tmp, "read.txt")
        key("ctrl+s")
        poll(lambda: windows_named(self.nimo.pid, "Save As"), 'the "Save As" dialog')
        type_text(path)
        key("Return")
        poll(lambda: text_of(status) == "saved", 'the saved marker read as "saved"')
        self.assertEqual(text_of(path_label), path)
        # The label shows only the path's first characters; a screen reader has all of it.
        self.assertEqual(path_label.description, path)


if __name__ == "__main__":
    unittest.main()
