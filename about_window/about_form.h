#pragma once

#include "click_label.h"
#include "form.h"

// The borderless About window: the logo, a line about the program, a picture, and "OK".
class AboutForm : public forms::Form {
    Q_OBJECT
public:
    static const forms::FormSpec description;

    AboutForm();

    // The one control that answers: the others are only drawn.
    forms::ClickLabel* const Label1;

private:
    void wireEvents();

    void Label1_Click();
};
