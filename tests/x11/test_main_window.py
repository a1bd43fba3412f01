"""The main window as a person sees it on an X display with a window manager."""

import unittest

from nimo_x import NimoTestCase, motif_hints, name, size_hints, window_types

MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x08, 0x10, 0x20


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

    def test_shown_in_the_task_bar(self):
        self.assertEqual(window_types(self.win), ["_NET_WM_WINDOW_TYPE_NORMAL"])


if __name__ == "__main__":
    unittest.main()
