"""The main window as a person sees it on an X display with a window manager (openbox)."""

import unittest

from nimo_x import (SCALE, NimoTestCase, click, click_at, client_shot, focused_window,
                    frame_extents, info, key, motif_hints, name, pointer, poll, size_hints,
                    transient_for, type_text, wait_no_popup, wait_popup, window_types, windows)

MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x08, 0x10, 0x20
DARK_GREY, BLUE, WHITE, LABEL_TEXT, TYPED_TEXT = (64, 64, 64), (0, 0, 255), (255, 255, 255), \
    (224, 224, 224), (128, 128, 128)
TEXT_AREA = (0, 17, 370, 208)  # left of the scroll bar, from row 17 down

# Label boxes in client pixels, above the blue rule (rows 0-15).
LABELS = {"File": (8, 0, 25, 16), "Edit": (48, 0, 25, 16), "About": (88, 0, 41, 16)}
STATE_LABELS = {"Status": (224, 0, 57, 16), "Filename": (296, 0, 57, 16)}

# Label, click point (the centre of its box, in twips), items, menu height at 22 px an item.
MENUS = [("File", (307, 127), 5, 110), ("Edit", (907, 127), 4, 88)]


class WindowManagerHints(NimoTestCase):
    def test_caption_keeps_its_leading_blanks(self):
        self.assertEqual(name(self.win), "  NiMO")

    def test_no_close_minimise_or_maximise_function(self):
        flags, functions = motif_hints(self.win)[:2]
        self.assertTrue(flags & 0x1, "the functions field is in use")
        self.assertEqual(functions & (MWM_FUNC_CLOSE | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE), 0)

    def test_fixed_size(self):
        hints = size_hints(self.win)
        self.assertEqual(hints["minimum"], (385, 225))
        self.assertEqual(hints["maximum"], (385, 225))
        where = info(self.win)
        self.assertEqual((where.width, where.height), (385, 225))

    def test_an_ordinary_window_in_the_task_bar(self):
        # A tool window (UTILITY, transient for Qt's hidden leader) stays out of task bars.
        self.assertEqual(window_types(self.win), ["_NET_WM_WINDOW_TYPE_NORMAL"])
        self.assertIsNone(transient_for(self.win))
        self.assertFalse(info(self.win).override_redirect)

    def test_centred_on_the_screen_frame_included(self):
        where = info(self.win)
        left, right, top, bottom = frame_extents(self.win)
        # Twice the frame's centre, so that half pixels stay exact: the screen is 1024x768.
        centre_x2 = 2 * (where.x - left) + left + where.width + right
        centre_y2 = 2 * (where.y - top) + top + where.height + bottom
        self.assertLessEqual(abs(centre_x2 - 1024), 2, f"client at {where.x},{where.y}")
        self.assertLessEqual(abs(centre_y2 - 768), 2, f"client at {where.x},{where.y}")


class Pixels(NimoTestCase):
    def setUp(self):
        super().setUp()
        self.shot = client_shot(self.win)

    def test_dark_grey_strip_and_no_menu_bar(self):
        # A menu bar would fill the top rows with its own colour and push everything down.
        self.assertEqual(self.shot.colours((0, 0, 385, 1)), {DARK_GREY})
        for x, y in [(0, 8), (40, 8), (200, 8), (290, 8), (370, 8), (384, 15)]:
            self.assertEqual(self.shot.pixel(x, y), DARK_GREY, f"at {x},{y}")

    def test_blue_rule_on_row_16(self):
        self.assertEqual(self.shot.colours((0, 16, 385, 1)), {BLUE})
        self.assertNotIn(BLUE, self.shot.colours((0, 15, 385, 1)))
        self.assertNotIn(BLUE, self.shot.colours((0, 17, 385, 1)))

    def test_label_text(self):
        for label, box in LABELS.items():
            with self.subTest(label):
                self.assertGreaterEqual(self.shot.count(LABEL_TEXT, 16, box), 10)
        for label, box in STATE_LABELS.items():
            with self.subTest(label):
                self.assertEqual(self.shot.colours(box), {DARK_GREY})

    def test_white_text_area_from_row_17(self):
        # Right of the caret (x 3-5) and left of the scroll bar.
        self.assertEqual(self.shot.colours((10, 17, 360, 208)), {WHITE})
        self.assertEqual(self.shot.pixel(0, 17), WHITE)


class Typing(NimoTestCase):
    def test_text_area_has_the_focus_at_start(self):
        self.assertEqual(client_shot(self.win).count(TYPED_TEXT, 0, TEXT_AREA), 0)
        type_text("Hello world, a quick brown fox")
        poll(lambda: client_shot(self.win).count(TYPED_TEXT, 0, TEXT_AREA) >= 5,
             "grey typed text in the text area")


class PopUpMenus(NimoTestCase):
    CLOSERS = [("a click outside", lambda: click_at(900, 700)), ("Escape", lambda: key("Escape"))]

    def test_menu_opens_at_the_pointer_and_closing_it_changes_nothing(self):
        type_text("abc")
        poll(lambda: client_shot(self.win).count(TYPED_TEXT, 0, TEXT_AREA), "the typed text")
        for label, (x, y), items, height in MENUS:
            for closer, close in self.CLOSERS:
                with self.subTest(menu=label, closed_by=closer):
                    before = client_shot(self.win)
                    click(self.win, x, y, unit="twips")
                    menu = wait_popup(self.nimo.pid)
                    self.assertEqual((menu.x, menu.y), pointer(), "top-left at the pointer")
                    self.assertEqual(menu.height, height, f"{items} items of 22 px")
                    close()
                    wait_no_popup(self.nimo.pid)
                    self.assertTrue(self.nimo.running())
                    self.assertEqual(windows(self.nimo.pid), [self.win])
                    self.assertEqual(focused_window(), self.win)
                    # Only the blinking caret may differ: a column 1-2 px wide.
                    box = client_shot(self.win).diff_box(before)
                    self.assertTrue(box is None or box[2] <= 2, f"changed pixels in {box}")


class Closing(NimoTestCase):
    def test_alt_f4_ends_the_program(self):
        key("alt+F4")
        status = self.nimo.wait_exit(5 * SCALE)
        self.assertIsNotNone(status, "nimo still runs after Alt+F4")
        self.assertEqual(status, 0, self.nimo.stderr())

    def test_alt_f4_after_a_menu_was_open(self):
        # Its pop-up menus are windows too, and go away with the program.
        for label, (x, y), _, _ in MENUS:
            click(self.win, x, y, unit="twips")
            wait_popup(self.nimo.pid)
            key("Escape")
            wait_no_popup(self.nimo.pid)
        key("alt+F4")
        status = self.nimo.wait_exit(5 * SCALE)
        self.assertEqual(status, 0, self.nimo.stderr())


if __name__ == "__main__":
    unittest.main()
