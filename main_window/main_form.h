#pragma once

#include "click_label.h"
#include "common_dialog.h"
#include "document.h"
#include "form.h"
#include "text_view.h"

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
    forms::TextView* const Text1;
    richtext::Document RichTextBox1;
    forms::CommonDialog CommonDialog1{this};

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

    // When memory runs out while the buffer takes in a change, the text area keeps the text the
    // user sees, and the buffer is behind it: it takes the whole text again at the next change
    // and before a save. Throws std::bad_alloc when there is still no room for it.
    void bringMirrorLevel();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireEvents();

    // Marks the buffer behind (see bringMirrorLevel) and tells the user, once until it is level
    // again.
    void mirrorFailed();
    bool m_mirrorBehind = false;
    // Memory ran out inside a command, which says `what` did not happen: the text area may have
    // taken part of it, so what it shows stays the document and the buffer takes that in again.
    void commandFailed(const QString& what);

    // Handlers, named after control and event. Each is defined beside its kind: the label bar
    // in main_form.cpp, the mirror in text_mirror.cpp, the Edit and File commands in files of
    // their own, the About label's in about_window/.
    void Label1_Click();
    void Label2_Click();
    void Label3_Click();
    void Text1_Change();

    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();

    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuSaveAs_Click();
    void mnuFileExit_Click();
};
