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
        [](const QString& file) -> QPlainTextEdit* {
            MainForm& form = forms::instance<MainForm>();
            form.CommonDialog1.setChooser([file](const forms::FileDialogRequest&) { return file; });
            form.mnuFileOpen->trigger();
            return form.Text1;
        });
}

} // namespace

// Runs inside the QApplication constructor in main(), before any form exists.
Q_COREAPP_STARTUP_FUNCTION(installScript)
