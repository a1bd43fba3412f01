#pragma once

class QWidget;

namespace forms {

// While it lives, every window of the program shows the wait cursor, as around any file
// operation that may take longer than a moment. A long operation keeps the event loop from
// running, so the window is repainted first: what a dialog that just closed left on the screen
// would otherwise stay there, and the cursor would not change before the work is done.
class WaitCursor {
public:
    explicit WaitCursor(QWidget* window);
    ~WaitCursor();

    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace forms
