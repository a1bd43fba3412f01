/*
 * Sets up the editor's window and routes its events. The constructor looks up the controls, menus
 * and actions by name, then connects their signals to the handlers, several of which are defined
 * in other files. The two label handlers here open the File and Edit menus, and closing the window
 * calls forms::End unless the form was already unloaded.
 */
#include "main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>

// The base class is constructed from the description before any bind runs. Each name must match
// one in that description, and the pointers are const, so they are set only here.
MainForm::MainForm()
    : Form(description)
    , Label1(bind<forms::ClickLabel>("Label1"))
    , Label2(bind<forms::ClickLabel>("Label2"))
    , Label3(bind<forms::ClickLabel>("Label3"))
    , Status(bind<forms::ClickLabel>("Status"))
    , Filename(bind<forms::ClickLabel>("Filename"))
    , Text1(bind<forms::TextView>("Text1"))
    , mnuFile(bind<QMenu>("mnuFile"))
    , mnuFileNew(bind<QAction>("mnuFileNew"))
    , mnuFileOpen(bind<QAction>("mnuFileOpen"))
    , mnuFileSave(bind<QAction>("mnuFileSave"))
    , mnuSaveAs(bind<QAction>("mnuSaveAs"))
    , mnuFileExit(bind<QAction>("mnuFileExit"))
    , mnuEdit(bind<QMenu>("mnuEdit"))
    , mnuEditCut(bind<QAction>("mnuEditCut"))
    , mnuEditCopy(bind<QAction>("mnuEditCopy"))
    , mnuEditPaste(bind<QAction>("mnuEditPaste"))
    , mnuEditDelete(bind<QAction>("mnuEditDelete")) {
    // Dereferences nothing until the pointers above are bound, so it cannot move into the
    // initialiser list.
    wireEvents();
    Text1->setFocus();
}

void MainForm::wireEvents() {
    connect(Label1, &forms::ClickLabel::clicked, this, &MainForm::Label1_Click);
    connect(Label2, &forms::ClickLabel::clicked, this, &MainForm::Label2_Click);
    connect(Label3, &forms::ClickLabel::clicked, this, &MainForm::Label3_Click);
    // This keeps RichTextBox1 level with the typing; without it the buffer would miss edits.
    connect(Text1, &forms::TextView::Change, this, &MainForm::Text1_Change);
    connect(mnuEditCut, &QAction::triggered, this, &MainForm::mnuEditCut_Click);
    connect(mnuEditCopy, &QAction::triggered, this, &MainForm::mnuEditCopy_Click);
    connect(mnuEditPaste, &QAction::triggered, this, &MainForm::mnuEditPaste_Click);
    connect(mnuEditDelete, &QAction::triggered, this, &MainForm::mnuEditDelete_Click);
    connect(mnuFileNew, &QAction::triggered, this, &MainForm::mnuFileNew_Click);
    connect(mnuFileOpen, &QAction::triggered, this, &MainForm::mnuFileOpen_Click);
    connect(mnuFileSave, &QAction::triggered, this, &MainForm::mnuFileSave_Click);
    connect(mnuSaveAs, &QAction::triggered, this, &MainForm::mnuSaveAs_Click);
    connect(mnuFileExit, &QAction::triggered, this, &MainForm::mnuFileExit_Click);
}

void MainForm::closeEvent(QCloseEvent* event) {
    // Closed by the window manager (there is no close button): the same as File > Exit. A form
    // released with Unload closes too, and that alone ends nothing.
    event->accept();
    if (!isUnloaded())
        forms::End();
}

void MainForm::Label1_Click() {
    // The chosen item is handled through its action's triggered signal, connected in wireEvents.
    PopupMenu(mnuFile);
}

void MainForm::Label2_Click() {
    PopupMenu(mnuEdit);
}
