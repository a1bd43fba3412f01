// The editor's own start-up: built with app/main.cpp, unchanged, and this file, which ends the
// program once the main window is first painted (see first_paint.h for its options). With
// --open FILE it then opens FILE through File > Open, the file dialog's answer given.
#include "first_paint.h"
#include "form.h"
#include "main_form.h"

#include <QAction>
#include <QCoreApplication>

namespace {

void installScript() {
    new bench::WindowScript(
        []() -> QWidget* {
            return forms::isLoaded<MainForm>() ? &forms::instance<MainForm>() : nullptr;
        },
        [](const QString& file) -> QAbstractScrollArea* {
            MainForm& form = forms::instance<MainForm>();
            form.CommonDialog1.setChooser([file](const forms::FileDialogRequest&) { return file; });
            form.mnuFileOpen->trigger();
            return form.Text1;
        },
        [](QAbstractScrollArea* textArea, const QString& where) {
            auto* view = static_cast<forms::TextView*>(textArea);
            const forms::TextView::Position end = view->length();
            view->setCaret(where == QLatin1StringView("end")      ? end
                           : where == QLatin1StringView("middle") ? end / 2
                                                                  : 0);
            return int(end);
        });
}

} // namespace

// Runs inside the QApplication constructor in main(), before any form exists.
Q_COREAPP_STARTUP_FUNCTION(installScript)
