/*
 * Builds the About window from its static description and unloads it when Label1 is clicked.
 */
#include "about_form.h"

AboutForm::AboutForm()
    : Form(description)
    , Label1(bind<forms::ClickLabel>("Label1")) {
    wireEvents();
}

void AboutForm::wireEvents() {
    connect(Label1, &forms::ClickLabel::clicked, this, &AboutForm::Label1_Click);
}

void AboutForm::Label1_Click() {
    Unload();
}
