// The main window's "About" label opens the About window; it lives beside the form it opens.
#include "about_form.h"
#include "main_form.h"

void MainForm::Label3_Click() {
    forms::show<AboutForm>();
}
