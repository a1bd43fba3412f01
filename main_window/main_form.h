#pragma once

#include "click_label.h"
#include "document.h"
#include "form.h"
#include "text_box.h"

class QAction;
class QMenu;

// The editor's window: a strip of labels in place of a menu bar, the text area, and the
// hidden document buffer that mirrors it and reads and writes the files.
class MainForm : public forms::Form {
    Q_OBJECT
public:
    static const forms::FormSpec description;

    MainForm();

    // Controls, by the names the description gives them.
    forms::ClickLabel* const Label1;
    forms::ClickLabel* const Label2;
    forms::ClickLabel* const Label3;
    forms::ClickLabel* const Status;
    forms::ClickLabel* const Filename;
    forms::TextBox* const Text1;
    richtext::Document RichTextBox1;

    QMenu* const mnuFile;
    QAction* const mnuFileNew;
    QAction* const mnuFileOpen;
    QAction* const mnuFileSave;
    QAction* const mnuSaveAs;
    QAction* const mnuFileExit;
    QMenu* const mnuEdit;
    QAction* const mnuEditCut;
    QAction* const mnuEditCopy;
    QAction* const mnuEditPaste;
    QAction* const mnuEditDelete;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireEvents();

    void Label1_Click();
    void Label2_Click();
    void Text1_Change();
};
