// The QScintilla text area (scintilla_area.h) alone in a window shaped like the main window's text
// area, as bench_window_bare shows a QPlainTextEdit, for the Open and keystroke benchmarks:
//
//   bench_window_scintilla [--open FILE] [--stay] [--caret start|middle|end] [--mirror] [--styled]
//
// It ends once first painted; with --open FILE it then reads FILE (UTF-8) into the area and ends
// once the area has been painted with it. --stay keeps it running and prints
// "ready WINDOW_ID CHARACTERS" once the text is shown, the caret put where --caret says.
// --mirror keeps the document buffer's copy of the text as the editor does: it reads the file
// into richtext::Document, hands the area that text and mirrors every edit back into it, so the
// peak memory is the pair's. --styled keeps Scintilla's style byte per byte of text.
#include "document.h"
#include "first_paint.h"
#include "scintilla_area.h"

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Reads `file` into the area, through `mirror` when there is one; true when read.
bool open(bench::ScintillaArea& area, richtext::Document* mirror, const QString& file) {
    if (!mirror)
        return area.loadUtf8File(file);
    if (mirror->loadFile(QFile::encodeName(file).toStdString()))
        return false;
    // The buffer's text handed over in pieces, as UTF-8, never a whole second copy.
    const richtext::DocumentText& text = mirror->text();
    area.beginLoad(qsizetype(text.size()));
    constexpr std::size_t piece = 1 << 20;
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + piece);
        if (end < text.size() && QChar::isLowSurrogate(text[end]))
            --end;
        units.resize(end - at);
        text.copy(at, end - at, units.data());
        const QByteArray bytes = QStringView(units.data(), qsizetype(units.size())).toUtf8();
        area.appendLoad(bytes.constData(), bytes.size());
        at = end;
    }
    area.endLoad();
    return true;
}

// Every edit of the area made in the buffer too, as the editor's text area does.
void mirrorEdits(bench::ScintillaArea& area, richtext::Document& mirror) {
    QObject::connect(&area, &bench::ScintillaArea::Change, &area, [&area, &mirror] {
        const std::optional<forms::TextChange> change = area.takeChange();
        if (!change || change->removed == forms::TextChange::toEnd)
            return;
        const QString& inserted = change->inserted;
        mirror.replace(
            std::size_t(change->position), std::size_t(change->removed),
            {reinterpret_cast<const char16_t*>(inserted.utf16()), std::size_t(inserted.size())});
    });
}

int placeCaret(bench::ScintillaArea& area, const QString& where) {
    const long end = area.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const qsizetype characters = area.utf16Position(end);
    const qsizetype caret = where == QLatin1StringView("end")      ? characters
                            : where == QLatin1StringView("middle") ? characters / 2
                                                                   : 0;
    area.SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                       static_cast<unsigned long>(area.bytePosition(caret)));
    return int(characters);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scintilla"));
    const QStringList arguments = QApplication::arguments();

    richtext::Document buffer;
    richtext::Document* const mirror =
        arguments.contains(QStringLiteral("--mirror")) ? &buffer : nullptr;
    auto* area = new bench::ScintillaArea(nullptr, arguments.contains(QStringLiteral("--styled")));
    area->setWindowTitle(QStringLiteral("scintilla"));
    area->setFixedSize(385, 208); // the main window's text area
    if (mirror)
        mirrorEdits(*area, *mirror);
    new bench::WindowScript(
        [area] { return area; },
        [area, mirror](const QString& file) {
            if (!open(*area, mirror, file))
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            area->viewport()->update();
            return area;
        },
        [area](QAbstractScrollArea*, const QString& where) { return placeCaret(*area, where); });
    area->show();
    const int status = QApplication::exec();
    delete area;
    return status;
}
