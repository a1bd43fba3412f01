"""The Edit menu of the real program on an X display: chosen from the pop-up of the "Edit" label,
with another program (xclip) reading what Cut and Copy leave on the clipboard and offering what
Paste takes."""

import os
import subprocess
import tempfile
import unittest

from nimo_x import TIMEOUT, Image, NimoTestCase, click, key, poll, type_text, wait_no_popup, wait_popup

# The items of the Edit menu, counted from the top: Down that many times highlights one.
ITEMS = {"Cut": 1, "Copy": 2, "Paste": 3, "Delete": 4}


def read_clipboard():
    """What another program pastes: the CLIPBOARD's text as bytes, or None when it has none."""
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          timeout=TIMEOUT)
    return done.stdout if done.returncode == 0 else None


def targets():
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                          capture_output=True, text=True, timeout=TIMEOUT)
    return done.stdout.split() if done.returncode == 0 else []


class EditMenu(NimoTestCase):
    def choose(self, item):
        # The "Edit" label: 720, 0, 375, 255 twips.
        click(self.win, 720 + 375 // 2, 127, unit="twips")
        wait_popup(self.nimo.pid)
        key(*["Down"] * ITEMS[item], "Return")
        wait_no_popup(self.nimo.pid)

    def offer(self, data, target="UTF8_STRING"):
        """Another program takes the clipboard with `data`; it serves it until someone else takes
        the clipboard (nimo's Copy), and is reaped after the test."""
        proc = self.spawn("xclip", "-i", "-quiet", "-selection", "clipboard", "-t", target,
                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
        proc.stdin.write(data)
        proc.stdin.close()
        poll(lambda: target in targets(), f"xclip to offer {target}")

    def assertClipboard(self, expected):
        # nimo handles the chosen item after its menu has gone: give it a moment.
        seen = []
        try:
            poll(lambda: seen.append(read_clipboard()) or seen[-1] == expected,
                 "the clipboard's text")
        except AssertionError:
            self.assertEqual(seen[-1], expected)

    def assertText(self, expected):
        """The whole text area, as Select All and Copy hand it to another program."""
        key("ctrl+a")
        self.choose("Copy")
        self.assertClipboard(expected)

    def test_copy_and_cut_reach_another_program(self):
        type_text("first line")
        key("Return")
        type_text("second line")
        key("shift+Home")
        self.choose("Copy")
        self.assertClipboard(b"second line")

        key("ctrl+a")
        self.choose("Cut")
        self.assertClipboard(b"first line\nsecond line")
        self.assertText(b"")

    def test_cut_with_nothing_selected_leaves_empty_text(self):
        type_text("abc")
        self.offer(b"old")
        self.choose("Cut")
        self.assertClipboard(b"")
        self.assertText(b"abc")

    def test_paste_lines_non_ascii_and_emoji_at_the_caret(self):
        type_text("[]")
        key("Left")
        self.offer("Zeile 1\r\nzwei \u00fc \U0001F600\r\n".encode())
        self.choose("Paste")
        self.assertText("[Zeile 1\nzwei \u00fc \U0001F600\n]".encode())

    def test_paste_over_a_selection(self):
        type_text("keep drop")
        key("shift+ctrl+Left")
        self.offer("\u20ac".encode())
        self.choose("Paste")
        self.assertText("keep \u20ac".encode())

    def test_paste_of_only_an_image_removes_the_selection(self):
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "red.png")
            Image(2, 2, bytes([255, 0, 0]) * 4).save_png(png)
            with open(png, "rb") as f:
                data = f.read()
        type_text("keep drop")
        key("shift+ctrl+Left")
        self.offer(data, "image/png")
        self.choose("Paste")
        self.assertText(b"keep ")

    def test_delete_leaves_the_clipboard_alone(self):
        type_text("abc def")
        key("ctrl+a")
        self.choose("Copy")
        key("End", "shift+ctrl+Left")
        self.choose("Delete")
        self.assertClipboard(b"abc def")
        self.assertText(b"abc ")


if __name__ == "__main__":
    unittest.main()
