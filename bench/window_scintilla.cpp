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
#include "scintilla_area.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <string_view>

namespace {

class Script : public QObject {
public:
    Script(bench::ScintillaArea& area, richtext::Document* mirror)
        : QObject(&area)
        , m_area(area)
        , m_mirror(mirror) {
        const QStringList arguments = QCoreApplication::arguments();
        const auto value = [&](const QString& option) {
            const qsizetype i = arguments.indexOf(option);
            return i > 0 && i + 1 < arguments.size() ? arguments[i + 1] : QString();
        };
        m_file = value(QStringLiteral("--open"));
        m_caret = value(QStringLiteral("--caret"));
        m_stay = arguments.contains(QStringLiteral("--stay"));
        area.viewport()->installEventFilter(this);
        if (mirror) {
            connect(&area, &bench::ScintillaArea::Change, this, [this] {
                const std::optional<forms::TextChange> change = m_area.takeChange();
                if (!change || change->removed == forms::TextChange::toEnd)
                    return;
                const QString& inserted = change->inserted;
                m_mirror->replace(std::size_t(change->position), std::size_t(change->removed),
                                  {reinterpret_cast<const char16_t*>(inserted.utf16()),
                                   std::size_t(inserted.size())});
            });
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_stage == Stage::Done)
            return false;
        if (m_stage == Stage::Opening) {
            m_stage = Stage::Done;
            QTimer::singleShot(0, this, [this] { opened(); });
        } else if (m_file.isEmpty()) {
            m_stage = Stage::Done;
            if (!m_stay)
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        } else {
            m_stage = Stage::Opening;
            QTimer::singleShot(0, this, [this] { open(); });
        }
        return false;
    }

private:
    enum class Stage { Shown, Opening, Done };

    void open() {
        if (!m_mirror) {
            if (!m_area.loadUtf8File(m_file))
                std::fprintf(stderr, "cannot read %s\n", qPrintable(m_file));
            m_area.viewport()->update();
            return;
        }
        if (m_mirror->loadFile(QFile::encodeName(m_file).toStdString())) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(m_file));
            return;
        }
        // The buffer's text handed over in pieces, as UTF-8, never a whole second copy.
        const richtext::DocumentText& text = m_mirror->text();
        m_area.beginLoad(qsizetype(text.size()));
        constexpr std::size_t piece = 1 << 20;
        std::u16string units;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = std::min(text.size(), at + piece);
            if (end < text.size() && QChar::isLowSurrogate(text[end]))
                --end;
            units.resize(end - at);
            text.copy(at, end - at, units.data());
            const QByteArray bytes = QStringView(units.data(), qsizetype(units.size())).toUtf8();
            m_area.appendLoad(bytes.constData(), bytes.size());
            at = end;
        }
        m_area.endLoad();
        m_area.viewport()->update();
    }

    void opened() {
        if (!m_stay) {
            QCoreApplication::quit();
            return;
        }
        const long end = m_area.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const qsizetype characters = m_area.utf16Position(end);
        const qsizetype caret = m_caret == QLatin1StringView("end")      ? characters
                                : m_caret == QLatin1StringView("middle") ? characters / 2
                                                                         : 0;
        m_area.SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                             static_cast<unsigned long>(m_area.bytePosition(caret)));
        std::printf("ready %llu %lld\n", static_cast<unsigned long long>(m_area.winId()),
                    static_cast<long long>(characters));
        std::fflush(stdout);
    }

    bench::ScintillaArea& m_area;
    richtext::Document* m_mirror;
    QString m_file, m_caret;
    bool m_stay = false;
    Stage m_stage = Stage::Shown;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scintilla"));
    const QStringList arguments = QApplication::arguments();

    richtext::Document buffer;
    const bool mirror = arguments.contains(QStringLiteral("--mirror"));
    auto* area = new bench::ScintillaArea(nullptr, arguments.contains(QStringLiteral("--styled")));
    area->setWindowTitle(QStringLiteral("scintilla"));
    area->setFixedSize(385, 208); // the main window's text area
    new Script(*area, mirror ? &buffer : nullptr);
    area->show();
    const int status = QApplication::exec();
    delete area;
    return status;
}
