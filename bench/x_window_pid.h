// The process that owns an X window, for the benchmarks that watch programs from outside.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The process that owns `window` by its _NET_WM_PID, or 0 (the window manager's frames have none).
inline long windowPid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = long(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}
