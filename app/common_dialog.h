#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace forms {

// One entry of a file dialog's filter: what the user reads, and the names it lets through
// (patterns separated by ';', as in "*.TXT;*.RTF").
struct FilterEntry {
    QString description;
    QString pattern;

    bool operator==(const FilterEntry&) const = default;
};

// "Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*": description and pattern in turn, separated by
// bars. A description left without its pattern is dropped.
QList<FilterEntry> parseFilter(const QString& filter);

// A pattern that matches names in any letter case even where the file chooser compares them
// case by case, as GTK's and the desktop portal's do: "*.TXT" becomes "*.[tT][xX][tT]".
QString caseBlindPattern(const QString& pattern);

// The entries as Qt's file dialogs take them, "description (patterns)", each pattern followed by
// its case-blind form and "*.*" as "*", every file; the dialog is told to show the descriptions
// alone.
QStringList nameFilters(const QList<FilterEntry>& entries);

// What one use of a file dialog asks for.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind;
    QWidget* parent;
    QList<FilterEntry> filter;
    // The file the dialog starts from: the last one chosen, or "" before the first choice.
    QString fileName;
};

// Shows a file dialog and waits: the full path the user chose, or nothing when cancelled.
using FileChooser = std::function<std::optional<QString>(const FileDialogRequest&)>;

// The system's file dialogs, modal over the owner, titled "Open" and "Save As". An open dialog
// accepts only a file that exists; a save dialog asks nothing about replacing one (CommonDialog
// asks that itself), but where the desktop portal shows it, which always asks.
std::optional<QString> systemFileChooser(const FileDialogRequest& request);
bool systemChooserAsksBeforeReplacing();

// The open and save dialogs of a form, one object for both. The last chosen file is kept from one
// use to the next, so each dialog opens in that file's folder with its name filled in.
class CommonDialog {
public:
    explicit CommonDialog(QWidget* owner);

    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }

    // The full path of the file last chosen in either dialog; a cancelled dialog leaves it.
    QString fileName() const { return m_fileName; }

    // Each shows its dialog and returns once it is closed: true when a file was chosen.
    bool ShowOpen() { return show(FileDialogRequest::Kind::Open); }
    bool ShowSave() { return show(FileDialogRequest::Kind::Save); }

    // Puts another chooser in place of the system's dialogs (an empty one restores them);
    // `asksBeforeReplacing`: it confirms itself the choice of a file that exists.
    void setChooser(FileChooser chooser, bool asksBeforeReplacing = false) {
        m_chooser = std::move(chooser);
        m_chooserAsks = asksBeforeReplacing;
    }

    // A save dialog's choice of a file that exists is confirmed by one question before the
    // dialog counts as accepted; No shows the dialog again. `question` words it for the chosen
    // path, or gives "" when there is nothing to say but that the file exists: the usual "NAME
    // already exists. Replace it?", which is not asked where the chooser has asked it.
    using ReplaceQuestion = std::function<QString(const QString& path)>;
    void setReplaceQuestion(ReplaceQuestion question) { m_replaceQuestion = std::move(question); }

private:
    bool show(FileDialogRequest::Kind kind);

    QWidget* m_owner; // the form this belongs to, which outlives it
    QString m_filter;
    QString m_fileName;
    FileChooser m_chooser;
    bool m_chooserAsks = false;
    ReplaceQuestion m_replaceQuestion;
};

} // namespace forms
