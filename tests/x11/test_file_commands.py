"""The File menu as a person uses it on an X display: Qt's own file dialog, typed paths, the
documents on disk read back with rtftext, and Exit ending the program."""

import os
import subprocess
import time
import unittest

from nimo_x import (SCALE, TIMEOUT, NimoTestCase, click, client_point, focused_window, key, move,
                    name, poll, popups, prop, transient_for, twips, type_text, wait_no_popup,
                    wait_popup, windows, windows_named)

NEW, OPEN, SAVE, SAVE_AS, EXIT = 1, 2, 3, 4, 5  # places in the File menu


def rtftext(path):
    """The text the document buffer reads from the file."""
    tool = os.environ.get("NIMO_RTFTEXT") or os.path.join(
        os.path.dirname(os.environ["NIMO_BIN"]), "richtext", "rtftext")
    return subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout


def libreoffice_rtf(folder, stem, html):
    """An RTF document that LibreOffice wrote from a small HTML page."""
    source = os.path.join(folder, stem + ".html")
    with open(source, "w") as f:
        f.write(html)
    profile = "-env:UserInstallation=file://" + os.path.join(folder, "lo-profile")
    subprocess.run(["soffice", profile, "--headless", "--infilter=HTML (StarWriter)",
                    "--convert-to", "rtf:Rich Text Format", "--outdir", folder, source],
                   check=True, capture_output=True, timeout=300 * SCALE)
    rtf = os.path.join(folder, stem + ".rtf")
    if not os.path.exists(rtf):
        raise AssertionError("soffice wrote no RTF (see scripts/packages-test.txt)")
    return rtf


class FileCommands(NimoTestCase):
    def setUp(self):
        super().setUp()
        self.docs = os.path.join(self.nimo.tmp, "docs")
        os.mkdir(self.docs)

    def file_menu(self, item):
        """Chooses the File menu's item: a click on the "File" label, then Down k times."""
        click(self.win, twips(120 + 375 // 2), twips(127))
        wait_popup(self.nimo.pid)
        key(*(["Down"] * item), "Return")
        wait_no_popup(self.nimo.pid)

    def dialogs(self, title):
        return windows_named(self.nimo.pid, title)

    def answer_dialog(self, title, path):
        """Waits for the file dialog, types the full path and Return, and waits for it to go."""
        poll(lambda: self.dialogs(title), f'the "{title}" dialog')
        type_text(path)
        key("Return")
        poll(lambda: not self.dialogs(title), f'the "{title}" dialog to close')
        poll(lambda: focused_window() == self.win, "the keyboard focus back in nimo's window")

    def wait_caption(self, caption):
        poll(lambda: name(self.win) == caption, f"the caption {caption!r}")

    def wait_text(self, path, text):
        """Waits until the file holds a document with that text."""
        def holds():
            return os.path.exists(path) and rtftext(path) == text
        try:
            poll(holds, f"{path} to hold {text!r}")
        except AssertionError:
            held = rtftext(path) if os.path.exists(path) else None
            raise AssertionError(f"{path} holds {held!r}, not {text!r}") from None

    def test_state_labels_show_the_whole_path_on_hover(self):
        # The Filename label shows the path's first characters only; with the pointer over it, a
        # tooltip shows all of it, and over the Status label one says what "saved" means.
        path = os.path.join(self.docs, "a document with a long name.txt")
        type_text("x")
        self.file_menu(SAVE)
        self.answer_dialog("Save As", path)
        self.wait_text(path, "x")
        label_width = twips(855)
        for label, left, text in (("Filename", 4440, path),
                                  ("Status", 3360, "Save writes to the path beside")):
            with self.subTest(label):
                move(*client_point(self.win, left + 855 // 2, 127, unit="twips"))
                # Wider than the label, and about as wide as the text: 4 to 9 px a character.
                tip = poll(lambda: [p for p in popups(self.nimo.pid)
                                    if 4 * len(text) <= p.width <= 9 * len(text) + 20],
                           f"a tooltip as wide as {text!r}")
                self.assertGreater(tip[0].width, label_width)
                move(5, 5)
                wait_no_popup(self.nimo.pid)

    def test_save_then_save_again_without_a_dialog(self):
        first = os.path.join(self.docs, "first.txt")
        type_text("Hello from X")
        self.file_menu(SAVE)
        self.answer_dialog("Save As", first)
        self.wait_text(first, "Hello from X")
        with open(first, "rb") as f:
            self.assertEqual(f.read(6), b"{\\rtf1")  # RTF, though the name ends in .txt
        self.wait_caption("NiMo - " + first)

        key("End", "Return")
        type_text("and more")
        self.file_menu(SAVE)
        self.wait_text(first, "Hello from X\nand more")
        # Save asks for the path before it writes, so once the file holds the text a dialog
        # would exist already: none may, not even one the window manager has yet to map.
        self.assertEqual([w for w in windows(self.nimo.pid, mapped=False) if name(w) == "Save As"],
                         [])
        self.assertEqual(name(self.win), "NiMo - " + first)
        self.assertEqual(sorted(os.listdir(self.docs)), ["first.txt"])

    def test_open_a_document_libreoffice_wrote(self):
        rtf = libreoffice_rtf(self.docs, "formatted",
                              "<html><body><p>Plain and <b>bold</b> words</p>"
                              "<p><i>Second</i> paragraph</p></body></html>")
        self.file_menu(OPEN)
        self.answer_dialog("Open", rtf)
        self.wait_caption("NiMo - " + rtf)

        # What the text area shows goes out again with the first Save.
        copy = os.path.join(self.docs, "copy.txt")
        self.file_menu(SAVE)
        self.answer_dialog("Save As", copy)
        self.wait_text(copy, "Plain and bold words\nSecond paragraph\n")
        self.wait_caption("NiMo - " + copy)

    def write_document(self, path, text):
        tool = os.environ.get("NIMO_RTFTEXT") or os.path.join(
            os.path.dirname(os.environ["NIMO_BIN"]), "richtext", "rtftext")
        subprocess.run([tool, "--write", path], input=text, text=True, check=True)

    def cancel_dialog(self, title):
        """Escape until the dialog is gone (the first may only close the completer) and the focus
        is back in nimo's window: on a busy display one look can miss a dialog that is still up."""
        def gone():
            if self.dialogs(title):
                key("Escape")
                time.sleep(0.2)
                return False
            return focused_window() == self.win
        poll(gone, f'the "{title}" dialog to be cancelled')

    def test_dialog_is_modal_over_the_main_window(self):
        self.file_menu(SAVE_AS)
        dialog = poll(lambda: self.dialogs("Save As"), 'the "Save As" dialog')[0]
        self.assertEqual(transient_for(dialog), self.win)
        self.assertIn("_NET_WM_STATE_MODAL", prop(dialog, "_NET_WM_STATE") or "")
        self.cancel_dialog("Save As")
        self.assertEqual(name(self.win), "  NiMO")

    def test_save_as_asks_before_replacing_a_file(self):
        old = os.path.join(self.docs, "old.txt")
        self.write_document(old, "old text")
        type_text("new text")

        # One question, once the dialog has closed. No: the dialog comes back at that name;
        # cancelling it then leaves the file and the caption alone.
        self.file_menu(SAVE_AS)
        poll(lambda: self.dialogs("Save As"), 'the "Save As" dialog')
        type_text(old)
        key("Return")
        poll(lambda: self.dialogs("NiMo") and not self.dialogs("Save As"),
             "the question whether to replace it")
        type_text("n")
        poll(lambda: self.dialogs("Save As") and not self.dialogs("NiMo"),
             'the "Save As" dialog again')
        self.cancel_dialog("Save As")
        self.assertEqual(rtftext(old), "old text")
        self.assertEqual(name(self.win), "  NiMO")

        # Yes: the file now holds the text area's text.
        poll(lambda: focused_window() == self.win, "the keyboard focus back in nimo's window")
        self.file_menu(SAVE_AS)
        poll(lambda: self.dialogs("Save As"), 'the "Save As" dialog')
        key("ctrl+a")  # the field starts with the last chosen name
        type_text(old)
        key("Return")
        poll(lambda: self.dialogs("NiMo") and not self.dialogs("Save As"),
             "the question whether to replace it")
        type_text("y")
        poll(lambda: not self.dialogs("NiMo"), "the question to close")
        self.wait_text(old, "new text")
        self.wait_caption("NiMo - " + old)

    def test_open_refuses_a_missing_file(self):
        type_text("kept")
        missing = os.path.join(self.docs, "missing.txt")
        self.file_menu(OPEN)
        poll(lambda: self.dialogs("Open"), 'the "Open" dialog')
        type_text(missing)
        key("Return")
        # Qt's dialog says the file is not there, in a box of the same title, and stays open.
        poll(lambda: len(self.dialogs("Open")) == 2, "the word that the file is missing")
        key("Return")
        poll(lambda: len(self.dialogs("Open")) == 1, "the word to close")
        self.cancel_dialog("Open")
        self.assertEqual(name(self.win), "  NiMO")
        self.assertEqual(os.listdir(self.docs), [])
        # The text area kept its text: the first Save writes it.
        poll(lambda: focused_window() == self.win, "the keyboard focus back in nimo's window")
        kept = os.path.join(self.docs, "kept.txt")
        self.file_menu(SAVE)
        self.answer_dialog("Save As", kept)
        self.wait_text(kept, "kept")

    def test_exit_ends_the_program_with_the_about_window_open(self):
        type_text("never saved")
        click(self.win, 1320 + 615 // 2, 127, unit="twips")  # the "About" label
        poll(lambda: self.dialogs("About This Program"), "the About window to open")
        # The About window covers the label strip: bring the main window forward by its text area.
        click(self.win, 200, 220)
        poll(lambda: focused_window() == self.win, "the main window to get the focus")
        self.file_menu(EXIT)
        self.assertEqual(self.nimo.wait_exit(TIMEOUT), 0)
        self.assertEqual(os.listdir(self.docs), [])


if __name__ == "__main__":
    unittest.main()
