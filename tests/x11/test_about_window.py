"""The About window as a person meets it on an X display with a window manager: opened from the
"About" label, closed with "OK", gone with the program."""

import unittest

from nimo_x import (Nimo, NimoTestCase, client_shot, click, focused_window, info, key, poll, prop,
                    settle, size_hints, twips, wait_no_popup, wait_popup, window_types,
                    windows_named)

ABOUT_TITLE = "About This Program"
WHITE, BLACK, NAVY, DARK_GREY = (255, 255, 255), (0, 0, 0), (0, 0, 128), (64, 64, 64)


class AboutWindow(NimoTestCase):
    def about_windows(self):
        """The About windows of nimo that are on the screen."""
        return windows_named(self.nimo.pid, ABOUT_TITLE)

    def click_about_label(self):
        # The "About" label: 1320, 0, 615, 255 twips, above the About window's top edge.
        click(self.win, 1320 + 615 // 2, 127, unit="twips")

    def open_about(self):
        self.click_about_label()
        about = poll(self.about_windows, "the About window to open")
        self.assertEqual(len(about), 1)
        return about[0]

    def bring_main_forward(self):
        """Both windows are centred, so the About window covers the main window's label strip: a
        click on the main window's text area below it brings the main window to the front."""
        click(self.win, 200, 220)
        poll(lambda: focused_window() == self.win, "the main window to get the focus")

    def handled_so_far(self):
        """Returns once nimo has handled every click sent before: it opens the File menu (and the
        main window is still usable beside the About window)."""
        self.bring_main_forward()
        click(self.win, twips(120 + 375 // 2), twips(127))
        wait_popup(self.nimo.pid)
        key("Escape")
        wait_no_popup(self.nimo.pid)

    def click_ok(self, about):
        # "OK" is 3480, 2840, 2055, 495 twips: 232, 189, 137 x 33 px, of which only rows 189..205
        # lie inside the 206 px high window. Click the middle of the part that shows.
        click(about, 232 + 137 // 2, (189 + 205) // 2)

    def test_opens_without_title_bar_centred_and_out_of_the_task_bar(self):
        about = info(self.open_about())
        self.assertEqual(prop(about.id, "_NET_FRAME_EXTENTS"), "0, 0, 0, 0")
        self.assertEqual((about.width, about.height), (385, 206))
        hints = size_hints(about.id)  # nothing to resize it by, and no size to resize it to
        self.assertEqual((hints["minimum"], hints["maximum"]), ((385, 206), (385, 206)))
        # Centred on the 1024 x 768 screen: (1024 - 385) / 2, (768 - 206) / 2.
        self.assertEqual((about.x, about.y), (319, 281))
        # A utility window first (NORMAL follows only as a fallback): no task bar entry.
        self.assertEqual(window_types(about.id)[0], "_NET_WM_WINDOW_TYPE_UTILITY")

    def test_pixels_that_matter(self):
        about = self.open_about()
        shot = poll(lambda: (s := client_shot(about)).pixel(200, 4) == NAVY and s,
                    "the About window to be drawn")
        cases = [
            # The navy stripe along the top (0..8 px), its one-pixel border black.
            ("navy stripe", (200, 4), NAVY),
            ("navy stripe at the right end", (383, 4), NAVY),
            ("stripe's border", (200, 8), BLACK),
            ("window under the stripe", (200, 12), WHITE),
            # The frame around "OK": Line4 above it, Line3 to its left, Line1 to its right,
            # the uprights running down to the window's bottom edge.
            ("line above OK", (300, 176), BLACK),
            ("line left of OK", (232, 195), BLACK),
            ("line left of OK at the bottom edge", (232, 205), BLACK),
            ("line right of OK", (367, 195), BLACK),
            ("line right of OK at the bottom edge", (367, 205), BLACK),
            ("outside the frame", (225, 195), WHITE),
            ("frame open at the bottom", (300, 205), WHITE),
            # The covers over the picture's margins.
            ("top cover", (50, 20), WHITE),
            ("right cover", (105, 60), WHITE),
            ("bottom cover", (50, 115), WHITE),
        ]
        for what, (x, y), rgb in cases:
            with self.subTest(what):
                self.assertEqual(shot.pixel(x, y), rgb)

        # Only columns 0..87 and rows 49..135 of the picture show: window 8..95 x 25..111.
        self.assertGreater(len(shot.colours((8, 25, 88, 87))), 1000, "a photograph shows")
        for what, rect in [("above the picture's part", (8, 9, 110, 16)),
                           ("right of it", (96, 9, 25, 136)),
                           ("below it", (8, 112, 153, 17))]:
            with self.subTest(what):
                self.assertEqual(shot.colours(rect), {WHITE})
        # Text: navy "MO", dark grey "OK".
        self.assertGreater(shot.count(NAVY, rect=(159, 20, 33, 65)), 10)
        self.assertGreater(shot.count(DARK_GREY, rect=(233, 189, 134, 17)), 10)

    def test_ok_closes_it_and_about_opens_it_anew(self):
        about = self.open_about()
        self.click_ok(about)
        poll(lambda: not self.about_windows(), "the About window to close")
        self.assertTrue(self.nimo.running())
        self.assertTrue(info(self.win).mapped)

        again = self.open_about()
        self.assertEqual(info(again).width, 385)

    def test_second_click_on_about_makes_no_second_window(self):
        first = self.open_about()
        self.bring_main_forward()
        self.click_about_label()
        self.click_about_label()
        self.handled_so_far()
        self.assertEqual(self.about_windows(), [first])

    def test_about_brings_back_an_about_window_the_main_window_covers(self):
        """A click in the text area raises the main window over the About window, which it hides
        whole; "About" must show that window again, or it could never be seen or closed."""
        about = self.open_about()

        def stripe():  # the About window's navy stripe, or what covers it
            return client_shot(about).pixel(200, 4)

        poll(lambda: stripe() == NAVY, "the About window to be drawn")
        self.bring_main_forward()
        poll(lambda: stripe() == DARK_GREY, "the main window's label strip over the About window")
        self.click_about_label()
        poll(lambda: stripe() == NAVY, "the About window in front again")
        self.assertEqual(self.about_windows(), [about])

    def test_frame_around_ok_at_one_and_a_half_times_the_size(self):
        """Scaled by 1.5, as on a 144 dpi screen, the upright right of "OK" (x = 367 px) falls
        between two device pixels; it must show all the same, as the one left of it does."""
        self.nimo.kill()
        self.nimo = Nimo.start(env={"QT_SCALE_FACTOR": "1.5"})
        self.addCleanup(self.nimo.kill)
        self.win = self.nimo.wait_window()
        settle(self.win)
        click(self.win, (1320 + 615 // 2) * 3 // 30, 127 * 3 // 30)  # "About", in device pixels
        about = poll(self.about_windows, "the About window to open")[0]
        shot = poll(lambda: (s := client_shot(about)).pixel(300, 6) == NAVY and s,
                    "the About window to be drawn")
        self.assertEqual((shot.width, shot.height), (578, 309))
        for what, x in [("line left of OK", 232), ("line right of OK", 367)]:
            with self.subTest(what):  # the device pixels around x * 1.5, halfway down the upright
                self.assertIn(BLACK, shot.crop(x * 3 // 2 - 1, 195 * 3 // 2, 3, 1).colours())

    def test_clicks_elsewhere_do_nothing(self):
        about = self.open_about()
        for x, y in [(200, 4), (50, 60), (145, 35), (170, 40), (280, 50), (200, 150), (300, 176),
                     (220, 197)]:
            click(about, x, y)
        self.handled_so_far()
        self.assertEqual(self.about_windows(), [about])

    def test_file_exit_takes_it_along(self):
        self.open_about()
        self.bring_main_forward()
        click(self.win, twips(120 + 375 // 2), twips(127))  # "File"
        wait_popup(self.nimo.pid)
        key("Down", "Down", "Down", "Down", "Down", "Return")  # New, Open, Save, Save As, Exit
        self.assertEqual(self.nimo.wait_exit(), 0)
        self.assertEqual(self.about_windows(), [])

    def test_closing_the_main_window_takes_it_along(self):
        self.open_about()
        click(self.win, 200, 220)  # the text area's strip below the About window
        poll(lambda: focused_window() == self.win, "the main window to get the focus")
        key("alt+F4")
        self.assertEqual(self.nimo.wait_exit(), 0)
        self.assertEqual(self.about_windows(), [])


if __name__ == "__main__":
    unittest.main()
