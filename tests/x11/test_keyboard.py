"""NiMo with the keyboard alone, on an X display: the label strip as a menu bar (F10, Alt+F,
Alt+E, Left and Right), the file shortcuts, and the About window's keys. Every check of the text
saves it with Ctrl+S and reads the file back."""

import os
import subprocess
import unittest

from nimo_x import (NimoTestCase, focused_window, info, key, name, poll, popups, twips, type_text,
                    wait_no_popup, wait_popup, windows_named)

from test_file_commands import rtftext

ABOUT_TITLE = "About This Program"
# Where a pop-up opened by a key drops from: the bottom-left corner of its label, in client pixels.
FILE_MENU_AT = (twips(120), twips(255))
EDIT_MENU_AT = (twips(720), twips(255))


def written(path):
    """What changes whenever a save writes the file: a replacement is a new file, and a save in
    place changes its times."""
    done = os.stat(path)
    return done.st_ino, done.st_mtime_ns, done.st_ctime_ns, done.st_size


class KeyboardOnly(NimoTestCase):
    def setUp(self):
        super().setUp()
        self.docs = os.path.join(self.nimo.tmp, "docs")
        os.mkdir(self.docs)
        self.path = os.path.join(self.docs, "keys.txt")

    def dialogs(self, title):
        return windows_named(self.nimo.pid, title)

    def about_windows(self):
        return windows_named(self.nimo.pid, ABOUT_TITLE)

    def focus_in_main(self):
        poll(lambda: focused_window() == self.win, "the keyboard focus in nimo's window")

    def popup_at(self, where):
        """Waits for the one pop-up menu to be open with its top-left at `where` (client px)."""
        origin = info(self.win)

        def there():
            shown = popups(self.nimo.pid)
            return len(shown) == 1 and (shown[0].x - origin.x, shown[0].y - origin.y) == where
        poll(there, f"one pop-up menu at {where} of the client area")

    def first_save(self, text):
        """Ctrl+S with nothing saved yet: the Save As dialog, a typed path and Return."""
        key("ctrl+s")
        poll(lambda: self.dialogs("Save As"), 'the "Save As" dialog')
        type_text(self.path)
        key("Return")
        poll(lambda: not self.dialogs("Save As"), 'the "Save As" dialog to close')
        self.focus_in_main()
        self.wait_saved(text)
        poll(lambda: name(self.win) == "NiMo - " + self.path, "the caption to name the file")

    def wait_saved(self, text):
        def holds():
            return os.path.exists(self.path) and rtftext(self.path) == text
        try:
            poll(holds, f"{self.path} to hold {text!r}")
        except AssertionError:
            held = rtftext(self.path) if os.path.exists(self.path) else None
            raise AssertionError(f"the file holds {held!r}, not {text!r}") from None

    def assert_saves(self, text):
        """Ctrl+S after the first Save: the file is written at once, with no dialog."""
        # Waiting for the text alone would pass at once where the file holds it already, before
        # the keys sent since had any effect.
        before = written(self.path)
        key("ctrl+s")
        poll(lambda: written(self.path) != before, f"{self.path} to be written again")
        # A dialog would keep the handler waiting, and the file unwritten, until it was answered.
        self.wait_saved(text)
        self.assertEqual(self.dialogs("Save As"), [])

    def clipboard(self):
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True)
        return done.stdout if done.returncode == 0 else None

    def test_a_session_with_keys_only(self):
        # Type, then the first Ctrl+S asks where to save.
        type_text("Typed by keys")
        self.first_save("Typed by keys")

        # Later Ctrl+S writes to the same path, with no dialog.
        type_text(" only")
        self.assert_saves("Typed by keys only")

        # F10 opens File below its label, Right goes over to Edit, whose first item is ready:
        # Return cuts the selection.
        key("ctrl+a", "F10")
        self.popup_at(FILE_MENU_AT)
        key("Right")
        self.popup_at(EDIT_MENU_AT)
        key("Return")
        wait_no_popup(self.nimo.pid)
        poll(lambda: self.clipboard() == b"Typed by keys only", "the cut text on the clipboard")
        self.assert_saves("")
        # Left from File wraps round to Edit too; its third item pastes the text back.
        key("F10")
        self.popup_at(FILE_MENU_AT)
        key("Left")
        self.popup_at(EDIT_MENU_AT)
        key("Down", "Down", "Return")
        wait_no_popup(self.nimo.pid)
        self.assert_saves("Typed by keys only")

        # Alt+A shows the About window with the focus; Escape closes it and the focus is back
        # in the text area, where typing goes on.
        key("alt+a")
        about = poll(self.about_windows, "the About window")
        poll(lambda: focused_window() == about[0], "the About window to take the focus")
        key("Escape")
        poll(lambda: not self.about_windows(), "the About window to close")
        self.focus_in_main()
        type_text("!")
        self.assert_saves("Typed by keys only!")

        # With everything selected, Alt+E opens the Edit menu and types no "e"; Escape closes
        # it and changes nothing. Alt with a letter that means nothing types nothing.
        key("ctrl+a", "alt+e")
        self.popup_at(EDIT_MENU_AT)
        key("Escape")
        wait_no_popup(self.nimo.pid)
        key("alt+q", "alt+shift+z", "alt+1")
        self.assert_saves("Typed by keys only!")
        # The selection is still there: typing replaces it.
        type_text("x")
        self.assert_saves("x")

    def test_escape_closes_the_file_menu_and_changes_nothing(self):
        type_text("kept")
        key("alt+f")
        self.popup_at(FILE_MENU_AT)
        key("Escape")
        wait_no_popup(self.nimo.pid)
        self.focus_in_main()
        type_text("!")
        self.first_save("kept!")

    def test_save_as_shortcut_always_asks(self):
        type_text("first")
        self.first_save("first")
        other = os.path.join(self.docs, "other.txt")
        key("ctrl+shift+s")
        poll(lambda: self.dialogs("Save As"), 'the "Save As" dialog')
        type_text(other)
        key("Return")
        poll(lambda: name(self.win) == "NiMo - " + other, "the caption to name the other file")
        self.assertEqual(rtftext(other), "first")
        # Save As leaves the remembered path alone: Ctrl+S still writes the first file.
        self.focus_in_main()
        type_text(" again")
        self.assert_saves("first again")

    def test_open_shortcut_shows_the_open_dialog(self):
        key("ctrl+o")
        poll(lambda: self.dialogs("Open"), 'the "Open" dialog')
        key("Escape")
        poll(lambda: not self.dialogs("Open"), 'the "Open" dialog to close')

    def test_keys_that_close_the_about_window(self):
        for keys in ("Escape", "Return", "space"):
            with self.subTest(keys=keys):
                key("alt+a")
                about = poll(self.about_windows, "the About window")
                poll(lambda: focused_window() == about[0], "the About window to take the focus")
                key(keys)
                poll(lambda: not self.about_windows(), "the About window to close")
                self.focus_in_main()
        # None of those keys reached the text area.
        self.first_save("")


if __name__ == "__main__":
    unittest.main()
