#include "common_dialog.h"

#include "message_box.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace forms {

QList<FilterEntry> parseFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QList<FilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts[i], parts[i + 1]});
    return entries;
}

QString caseBlindPattern(const QString& pattern) {
    QString blind;
    blind.reserve(pattern.size() * 4);
    bool inSet = false; // letters in an existing [...] set are left alone
    for (const QChar c : pattern) {
        if (c == u'[')
            inSet = true;
        else if (c == u']')
            inSet = false;
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (inSet || lower == upper) {
            blind += c;
        } else {
            blind += u'[';
            blind += lower;
            blind += upper;
            blind += u']';
        }
    }
    return blind;
}

QStringList nameFilters(const QList<FilterEntry>& entries) {
    QStringList filters;
    for (const FilterEntry& entry : entries) {
        QStringList patterns;
        for (const QString& pattern : entry.pattern.split(u';', Qt::SkipEmptyParts)) {
            const QString given = pattern.trimmed();
            // "*.*" means every file, as in the dialogs the filter strings come from, where Qt's
            // wants a dot in the name ("README" would not be listed under "All Files (*.*)"), and
            // in a save dialog would rename "notes.txt" to "notes.*" when the entry is picked.
            if (given == u"*.*") {
                patterns.append(QStringLiteral("*"));
                continue;
            }
            // The pattern as given comes first: picking an entry in a save dialog gives the typed
            // name the first pattern's extension, and "notes.[tT][xX][tT]" is no name to give.
            patterns.append(given);
            if (const QString blind = caseBlindPattern(given); blind != given)
                patterns.append(blind);
        }
        // Qt reads the patterns from the last parentheses, so a description that names its own
        // pattern, as "Text Files (*.TXT)" does, keeps it in the words the user sees.
        filters.append(entry.description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

std::optional<QString> systemFileChooser(const FileDialogRequest& request) {
    QFileDialog dialog(request.parent);
    // Qt's own dialog finds these titles itself; GTK's and the portal's show the one they are
    // given, and without it a screen reader meets a window with no name.
    dialog.setWindowTitle(request.kind == FileDialogRequest::Kind::Open ? u"Open"_s : u"Save As"_s);
    if (request.kind == FileDialogRequest::Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Asked once the dialog has closed, in words that can say what replacing would lose.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    // The descriptions already say what they let through; the case-blind patterns are for the
    // chooser, not for reading.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFilters(request.filter));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

bool systemChooserAsksBeforeReplacing() {
    // Qt hands its file dialogs to the desktop portal when the platform theme names it, and of
    // itself inside a Flatpak or Snap sandbox.
    const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    return theme == u"xdgdesktopportal" || theme == u"flatpak" || theme == u"snap" ||
           QFileInfo::exists(u"/.flatpak-info"_s) || qEnvironmentVariableIsSet("SNAP");
}

CommonDialog::CommonDialog(QWidget* owner)
    : m_owner(owner) {}

bool CommonDialog::show(FileDialogRequest::Kind kind) {
    FileDialogRequest request{kind, m_owner, parseFilter(m_filter), m_fileName};
    for (;;) {
        const std::optional<QString> chosen =
            m_chooser ? m_chooser(request) : systemFileChooser(request);
        if (!chosen)
            return false;
        const QFileInfo file(*chosen);
        if (kind == FileDialogRequest::Kind::Save && file.exists() && !file.isDir()) {
            QString question = m_replaceQuestion ? m_replaceQuestion(*chosen) : QString();
            // A chooser that has asked already is not asked after: only what it could not know.
            const bool chooserAsked =
                m_chooser ? m_chooserAsks : systemChooserAsksBeforeReplacing();
            if (question.isEmpty() && !chooserAsked)
                question = file.fileName() + u" already exists. Replace it?"_s;
            if (!question.isEmpty() && !AskYesNo(m_owner, question)) {
                request.fileName = *chosen; // the dialog again, at the name just chosen
                continue;
            }
        }
        m_fileName = *chosen;
        return true;
    }
}

} // namespace forms
