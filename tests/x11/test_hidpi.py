"""Both windows at twice the size (QT_SCALE_FACTOR=2, as on a 192 dpi screen), checked the way the
tests at the normal size check them: every place doubled, the blue rule and the About window's lines
still drawn, and every text as large as twice its normal size, so that none is cut off.

The two sizes are compared with each other, not with numbers worked out from the fonts: each label's
ink (the pixels that differ from its background) at twice the size must cover twice the box it
covers at the normal size, within a few device pixels a side for the fonts' hinting, and stay clear of
the edges where the label or the window would cut it.
"""

import os
import unittest

from nimo_x import (ARTIFACTS, Nimo, client_shot, click, focused_window, info, move, poll,
                    screenshot, settle, twips, windows_named)

BLUE, NAVY, WHITE, BLACK, DARK_GREY = (0, 0, 255), (0, 0, 128), (255, 255, 255), (0, 0, 0), \
    (64, 64, 64)
SLACK = 3  # device pixels a side that hinting may move the ink at twice the size

# Text labels, their boxes in pixels at the normal size (from the twips of the descriptions) and
# the background the ink is told from.
MAIN_LABELS = {"File": ((8, 0, 25, 16), DARK_GREY), "Edit": ((48, 0, 25, 16), DARK_GREY),
               "About": ((88, 0, 41, 16), DARK_GREY)}
ABOUT_LABELS = {"description": ((208, 24, 153, 73), WHITE), "MO": ((159, 20, 33, 65), WHITE),
                # "Ni" left of where "MO", stacked over it, begins.
                "Ni": ((136, 24, 23, 57), WHITE),
                # "OK" without the uprights of its frame, down to the window's bottom edge.
                "OK": ((234, 189, 132, 17), WHITE)}


def ink(shot, rect, background):
    """The bounding box (left, top, right, bottom) of the pixels in rect that differ from the
    background by more than anti-aliasing's faint edges, or None."""
    x0, y0, width, height = rect
    part = shot.crop(x0, y0, width, height)
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            pixel = part.pixel(x, y)
            if max(abs(pixel[i] - background[i]) for i in range(3)) > 40:
                xs.append(x0 + x)
                ys.append(y0 + y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def capture(scale):
    """Screenshots of the main window's and the About window's client areas at that scale."""
    move(5, 5)
    nimo = Nimo.start(env={"QT_SCALE_FACTOR": str(scale)})
    try:
        win = nimo.wait_window()
        settle(win)
        poll(lambda: focused_window() == win, "nimo's window to get the keyboard focus")
        # Mapped is not yet drawn: the blue rule shows once the window has been painted.
        main = poll(lambda: BLUE in (s := client_shot(win)).colours((0, 0, s.width, 40 * scale))
                    and s, "the main window to be drawn")
        click(win, twips(1320 + 615 // 2) * scale, twips(127) * scale)  # "About"
        about = poll(lambda: windows_named(nimo.pid, "About This Program"),
                     "the About window to open")[0]
        shot = poll(lambda: (s := client_shot(about)).pixel(200 * scale, 4 * scale) == NAVY and s,
                    "the About window to be drawn")
        return main, shot
    finally:
        nimo.kill()


class TwiceTheSize(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.main1, cls.about1 = capture(1)
        cls.main2, cls.about2 = capture(2)

    def tearDown(self):
        result = getattr(self._outcome, "result", None)
        if result and any(test is self for test, _ in result.failures + result.errors):
            os.makedirs(ARTIFACTS, exist_ok=True)
            for name in ("main1", "about1", "main2", "about2"):
                getattr(self, name).save_png(os.path.join(ARTIFACTS, f"hidpi-{name}.png"))

    def assert_text_doubled(self, labels, normal, doubled, clip_height):
        for label, ((x, y, width, height), background) in labels.items():
            with self.subTest(label):
                small = ink(normal, (x, y, width, height), background)
                self.assertIsNotNone(small, "text at the normal size")
                # The whole doubled box, so that text that no longer fits would show as cut.
                large = ink(doubled, (2 * x, 2 * y, 2 * width, 2 * height), background)
                self.assertIsNotNone(large, "text at twice the size")
                for edge, (got, want) in zip(("left", "top", "right", "bottom"),
                                             zip(large, (2 * v for v in small))):
                    self.assertLessEqual(abs(got - want), SLACK + (edge in ("right", "bottom")),
                                         f"{edge} edge of the ink {large}, doubled {small}")
                right, bottom = 2 * (x + width) - 1, min(2 * (y + height), clip_height) - 1
                self.assertLess(large[2], right - 1, "clear of the box's right edge")
                self.assertLess(large[3], bottom - 1, "clear of the bottom edge")

    def test_main_window(self):
        shot = self.main2
        self.assertEqual((shot.width, shot.height), (770, 450))
        # The label strip, dark grey from the top: no menu bar.
        self.assertEqual(shot.colours((0, 0, 770, 1)), {DARK_GREY})
        self.assertEqual(shot.colours((0, 31, 770, 2)), {DARK_GREY}, "rows 31-32: the strip")
        # The rule through the middle of its doubled row 16, unbroken; the text area from 34.
        self.assertEqual(shot.colours((1, 33, 768, 1)), {BLUE})
        self.assertEqual(shot.colours((20, 34, 700, 1)), {WHITE})
        self.assertEqual(shot.colours((20, 34, 720, 416)), {WHITE}, "white text area")
        # The state labels: empty, the window's grey.
        for box in ((448, 0, 114, 32), (592, 0, 114, 32)):
            self.assertEqual(shot.colours(box), {DARK_GREY})
        self.assert_text_doubled(MAIN_LABELS, self.main1, shot, 450)

    def test_about_window(self):
        shot = self.about2
        self.assertEqual((shot.width, shot.height), (770, 412))
        cases = [
            ("navy stripe", (400, 8), NAVY),
            ("navy stripe at the right end", (766, 8), NAVY),
            ("window under the stripe", (400, 24), WHITE),
            ("outside the frame of OK", (450, 390), WHITE),
            ("frame open at the bottom", (600, 411), WHITE),
            ("top cover", (100, 40), WHITE),
            ("right cover", (210, 120), WHITE),
            ("bottom cover", (100, 230), WHITE),
        ]
        for what, (x, y), rgb in cases:
            with self.subTest(what):
                self.assertEqual(shot.pixel(x, y), rgb)
        # The stripe's border and the four lines, each at least one device pixel, where their
        # doubled places put them.
        lines = [("stripe's border", (400, 15, 1, 4)),
                 ("line above OK", (600, 351, 1, 3)), ("line left of OK", (463, 390, 4, 1)),
                 ("line left of OK at the bottom edge", (463, 411, 4, 1)),
                 ("line right of OK", (733, 390, 4, 1)),
                 ("line right of OK at the bottom edge", (733, 411, 4, 1)),
                 ("line down the left edge", (0, 200, 3, 1))]
        for what, rect in lines:
            with self.subTest(what):
                self.assertIn(BLACK, shot.colours(rect))
        # The picture's middle, doubled: 16..191 across, 50..223 down; white around it.
        self.assertGreater(len(shot.colours((16, 50, 176, 174))), 1000, "a photograph shows")
        for what, rect in [("above the picture's part", (16, 18, 220, 32)),
                           ("right of it", (192, 18, 50, 272)),
                           ("below it", (16, 224, 306, 34))]:
            with self.subTest(what):
                self.assertEqual(shot.colours(rect), {WHITE})
        self.assert_text_doubled(ABOUT_LABELS, self.about1, shot, 412)


def first(shot, rgb):
    """The first pixel of that colour, row by row from the top: (x, y), or None."""
    at = shot.data.find(bytes(rgb))
    while at >= 0 and at % 3:
        at = shot.data.find(bytes(rgb), at + 1)
    return None if at < 0 else ((at // 3) % shot.width, (at // 3) // shot.width)


class AboutPlaceAtEveryScale(unittest.TestCase):
    """Both windows are centred on the screen, and the About window covers the main window's label
    strip: its top-left corner on the main window's client area's. The window manager's frame
    keeps its size in device pixels at every scale, and the About window must not move against
    the main window with it. Checked on the screen: where the About window's navy stripe is drawn,
    against where it lies in the About window's own picture."""

    def test_about_window_over_the_main_window(self):
        for scale in (1, 1.25, 1.5, 1.75, 2):
            with self.subTest(scale=scale):
                move(5, 5)
                nimo = Nimo.start(env={"QT_SCALE_FACTOR": str(scale)})
                try:
                    win = nimo.wait_window()
                    main = settle(win)
                    poll(lambda: focused_window() == win, "nimo's window to get the focus")
                    click(win, round(twips(1320 + 615 // 2) * scale), round(twips(127) * scale))
                    about = poll(lambda: windows_named(nimo.pid, "About This Program"),
                                 "the About window to open")[0]
                    settle(about)
                    own = poll(lambda: first(client_shot(about), NAVY), "the stripe drawn")
                    region = (main.x, main.y, main.width, main.height)
                    seen = first(screenshot().crop(*region), NAVY)
                    self.assertEqual(seen, own, f"the stripe on the screen, from the main "
                                     f"window's corner {main.x},{main.y}; About at "
                                     f"{info(about).x},{info(about).y}")
                finally:
                    nimo.kill()


if __name__ == "__main__":
    unittest.main()
