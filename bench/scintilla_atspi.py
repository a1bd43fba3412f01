#!/usr/bin/env python3
"""What a screen reader finds of the text box and of the QScintilla area side by side
(bench_scintilla_behaviour --stay): each "Document text" object's role and interfaces, its text
and caret through the Text interface, an edit through EditableText, and the caret-moved and
text-changed events that a key typed into it sends.

    scripts/with-display.sh bench/scintilla_atspi.py build-bench

Runs itself again under dbus-run-session, as tests/x11/test_accessibility.py does."""

import os
import subprocess
import sys
import time

if "NIMO_ATSPI_SESSION" not in os.environ:
    os.environ["NIMO_ATSPI_SESSION"] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", "/usr/bin/python3", "-B",
                                   "-W", "ignore::DeprecationWarning", *sys.argv])

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
program = subprocess.Popen([f"{build}/bench/bench_scintilla_behaviour", "--stay"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
try:
    while program.stdout.readline().strip() != "staying":
        if program.poll() is not None:
            sys.exit("bench_scintilla_behaviour ended")

    def descendants(node):
        for child in node:
            if child is not None:
                yield child
                yield from descendants(child)

    app = None
    deadline = time.monotonic() + 30
    while app is None and time.monotonic() < deadline:
        app = next((a for a in pyatspi.Registry.getDesktop(0)
                    if a is not None and a.get_process_id() == program.pid), None)
        time.sleep(0.2)
    if app is None:
        sys.exit("the program never joined the accessibility bus")

    events = []
    listener = lambda event: events.append((event.type, event.source.name, event.detail1))  # noqa: E731
    pyatspi.Registry.registerEventListener(listener, "object:text-caret-moved",
                                           "object:text-changed")
    # Each area is a window of its own, box first, so the window is the area.
    for title, area in zip(("box", "sci"), app):
        if area.name == "Document text":
            interfaces = pyatspi.listInterfaces(area)
            text = area.queryText()
            print(f"{title}: role {area.getRoleName()!r}, interfaces {interfaces}")
            print(f"  text {text.getText(0, -1)!r}, caret {text.caretOffset}")
            area.queryEditableText().insertText(0, "AT ", 3)
            print(f"  after EditableText insert: {text.getText(0, -1)!r}")
            # A key typed into it: the window is focused by its title, the key sent by xdotool.
            wid = subprocess.run(["xdotool", "search", "--name", f"^{title}$"],
                                 capture_output=True, text=True).stdout.split()
            events.clear()
            if wid:
                subprocess.run(["xdotool", "windowactivate", "--sync", wid[0]], check=False)
                subprocess.run(["xdotool", "key", "--window", wid[0], "End", "x"], check=False)
            stop = time.monotonic() + 2
            while time.monotonic() < stop:
                GLib.MainContext.default().iteration(False)
                time.sleep(0.01)
            print(f"  after End, x: {text.getText(0, -1)!r}, caret {text.caretOffset}")
            print(f"  events: {events}")
finally:
    program.terminate()
    program.wait()
