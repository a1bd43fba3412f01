#include "scintilla_area.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPalette>
#include <QTextBoundaryFinder>

namespace bench {

namespace {

using Base = QsciScintillaBase;

constexpr long changeNotices =
    Base::SC_MOD_INSERTTEXT | Base::SC_MOD_DELETETEXT | Base::SC_MOD_BEFOREDELETE;

// Scintilla's key code with its modifier bits, as SCI_ASSIGNCMDKEY takes it.
unsigned long key(int code, int modifiers = Base::SCMOD_NORM) {
    return static_cast<unsigned long>(code) + (static_cast<unsigned long>(modifiers) << 16);
}

} // namespace

ScintillaArea::ScintillaArea(QWidget* parent, bool styled)
    : QsciScintilla(parent) {
    if (!styled) {
        // A document without the style byte each byte of text has by default.
        const long document =
            SendScintilla(SCI_CREATEDOCUMENT, 0UL, long(SC_DOCUMENTOPTION_STYLES_NONE));
        SendScintilla(SCI_SETDOCPOINTER, 0UL, reinterpret_cast<void*>(document));
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, reinterpret_cast<void*>(document));
    }
    setUtf8(true);
    SendScintilla(SCI_SETEOLMODE, long(SC_EOL_LF));
    // The buffer counts UTF-16 units; this index maps them to Scintilla's bytes line by line.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, long(SC_LINECHARACTERINDEX_UTF16));

    // The look: the default font in grey 128 on white, caret and selection in the palette's
    // colours, no margins beside the text but the 4 pixels QPlainTextEdit leaves.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, QColor(128, 128, 128));
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    setFont(QApplication::font());
    setColor(colours.color(QPalette::Text));
    setPaper(colours.color(QPalette::Base));
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT),
                  colours.color(QPalette::Text));
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT),
                  colours.color(QPalette::Base));
    SendScintilla(SCI_STYLECLEARALL);
    setCaretForegroundColor(colours.color(QPalette::Text));
    SendScintilla(SCI_SETCARETWIDTH, 1L);
    setSelectionBackgroundColor(colours.color(QPalette::Highlight));
    setSelectionForegroundColor(colours.color(QPalette::HighlightedText));
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 4L);
    SendScintilla(SCI_SETMARGINRIGHT, 0UL, 4L);
    setFrameShape(QFrame::NoFrame);

    // Words wrap at the width; a word longer than a line breaks anywhere within it.
    setWrapMode(WrapWord);
    SendScintilla(SCI_SETWRAPVISUALFLAGS, long(SC_WRAPVISUALFLAG_NONE));
    SendScintilla(SCI_SETWRAPINDENTMODE, long(SC_WRAPINDENT_FIXED));
    SendScintilla(SCI_SETHSCROLLBAR, 0L);
    SendScintilla(SCI_SETVSCROLLBAR, 1L);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Tab types a tab whatever is selected (see keyPressEvent); Backspace never unindents.
    setIndentationsUseTabs(true);
    SendScintilla(SCI_SETTABINDENTS, 0L);
    SendScintilla(SCI_SETBACKSPACEUNINDENTS, 0L);
    setAutoIndent(false);
    setBraceMatching(NoBraceMatch);
    // Qt's tab stops are 80 pixels apart; Scintilla's go by a whole number of spaces.
    const int space = QFontMetrics(QApplication::font()).horizontalAdvance(u' ');
    setTabWidth(std::max(1, (80 + space / 2) / std::max(1, space)));
    SendScintilla(SCI_SETIMEINTERACTION, long(SC_IME_INLINE));

    // Keys as QPlainTextEdit has them where Scintilla's differ.
    const struct {
        unsigned long key;
        int command;
    } keys[] = {
        {key(SCK_HOME), SCI_HOMEDISPLAY},
        {key(SCK_HOME, SCMOD_SHIFT), SCI_HOMEDISPLAYEXTEND},
        {key(SCK_END), SCI_LINEENDDISPLAY},
        {key(SCK_END, SCMOD_SHIFT), SCI_LINEENDDISPLAYEXTEND},
        {key('Z', SCMOD_CTRL | SCMOD_SHIFT), SCI_REDO},
    };
    for (const auto& [code, command] : keys)
        SendScintilla(SCI_ASSIGNCMDKEY, code, long(command));
    // Insert does nothing in the text box; in Scintilla it would switch to overwriting. Nor does
    // Ctrl+Y redo there, on this platform's key bindings (Ctrl+Shift+Z does).
    SendScintilla(SCI_CLEARCMDKEY, key(SCK_INSERT));
    SendScintilla(SCI_CLEARCMDKEY, key('Y', SCMOD_CTRL));

    SendScintilla(SCI_SETMODEVENTMASK, changeNotices);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int,
                   int) { modified(position, type, text, length); });
}

qsizetype ScintillaArea::utf16Position(long position) const {
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                         long(SC_LINECHARACTERINDEX_UTF16)) +
           SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(start), position);
}

long ScintillaArea::bytePosition(qsizetype utf16) const {
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(utf16),
                                    long(SC_LINECHARACTERINDEX_UTF16));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long first = SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                                     long(SC_LINECHARACTERINDEX_UTF16));
    return SendScintilla(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(start),
                         long(utf16 - first));
}

QString ScintillaArea::text() const {
    return QsciScintilla::text();
}

void ScintillaArea::setText(const QString& text) {
    const QByteArray bytes = forms::TextView::normalizedLineBreaks(text).toUtf8();
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_SETTEXT, bytes.constData());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0L);
}

bool ScintillaArea::loadUtf8File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    beginLoad(file.size());
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 got; (got = file.read(piece.data(), piece.size())) > 0;)
        appendLoad(piece.constData(), got);
    endLoad();
    return true;
}

void ScintillaArea::beginLoad(qsizetype bytes) {
    m_loading = true;
    // Wrapping as the text comes in would measure every line of it before the first paint;
    // switched on again afterwards, Scintilla wraps what is shown and the rest when idle.
    setWrapMode(WrapNone);
    // Kept up to date through the appends, the UTF-16 index costs the load more than its
    // making afresh once the text is in.
    SendScintilla(SCI_RELEASELINECHARACTERINDEX, long(SC_LINECHARACTERINDEX_UTF16));
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    // With its notices of each change on, appending grows with the square of the text
    // (30 MB: 7.6 s against 0.7 s without).
    SendScintilla(SCI_SETMODEVENTMASK, 0L);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes + 1));
}

void ScintillaArea::appendLoad(const char* bytes, qsizetype count) {
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(count), bytes);
}

void ScintillaArea::endLoad() {
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_SETMODEVENTMASK, changeNotices);
    SendScintilla(SCI_GOTOPOS, 0L);
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, long(SC_LINECHARACTERINDEX_UTF16));
    setWrapMode(WrapWord);
    m_loading = false;
    m_change = forms::TextChange{0, forms::TextChange::toEnd, {}};
    emit Change();
}

QString ScintillaArea::selText() const {
    return selectedText();
}

void ScintillaArea::setSelText(const QString& text) {
    replaceSelectedText(forms::TextView::normalizedLineBreaks(text));
}

std::optional<forms::TextChange> ScintillaArea::takeChange() {
    return std::exchange(m_change, std::nullopt);
}

// Each edit is passed on at once: the mirror takes it on Change before the next comes.
void ScintillaArea::modified(int position, int type, const char* text, int length) {
    if (m_loading)
        return;
    if (type & SC_MOD_BEFOREDELETE) {
        const qsizetype from = utf16Position(position);
        m_change = forms::TextChange{from, utf16Position(position + length) - from, {}};
    } else if (type & SC_MOD_DELETETEXT) {
        emit Change();
    } else if (type & SC_MOD_INSERTTEXT) {
        m_change = forms::TextChange{utf16Position(position), 0, QString::fromUtf8(text, length)};
        emit Change();
    }
}

// As the text box: Alt with a character is a command, never text; Tab types a tab over a
// selection of lines too, where Scintilla would indent them.
void ScintillaArea::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
        !event->text().isEmpty() && event->text().front().isPrint()) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Tab && !(modifiers & ~Qt::KeypadModifier)) {
        replaceSelectedText(QStringLiteral("\t"));
        return;
    }
    if (byGrapheme(event))
        return;
    // Scintilla would undo a line break with the typing on both sides of it in one step.
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (lineBreak)
        SendScintilla(SCI_BEGINUNDOACTION);
    QsciScintilla::keyPressEvent(event);
    if (lineBreak)
        SendScintilla(SCI_ENDUNDOACTION);
}

// Text dropped in leaves the caret after it, unselected, as in the text box.
void ScintillaArea::dropEvent(QDropEvent* event) {
    QsciScintilla::dropEvent(event);
    const long end = std::max(SendScintilla(SCI_GETCURRENTPOS), SendScintilla(SCI_GETANCHOR));
    SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(end));
}

// Left, Right and Delete step over a whole grapheme (a letter with its combining marks, an emoji
// sequence, an Indic cluster) as Qt's do; Scintilla's step over one character. Within the line;
// across a line break Scintilla's own do the same. The line is read whole: fine for a prototype,
// a window around the caret for long lines.
bool ScintillaArea::byGrapheme(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const int key = event->key();
    if (modifiers || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Delete) ||
        (key == Qt::Key_Delete && extend))
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long anchor = SendScintilla(SCI_GETANCHOR);
    if (caret != anchor && !extend)
        return false; // a selection collapses, or is deleted, as Scintilla does it
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    QByteArray bytes(end - start + 1, Qt::Uninitialized); // and Scintilla's closing NUL
    SendScintilla(SCI_GETTEXTRANGE, start, end, bytes.data());
    const QString text = QString::fromUtf8(bytes.constData(), end - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(
        int(SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(start), caret)));
    const qsizetype to =
        key == Qt::Key_Left ? finder.toPreviousBoundary() : finder.toNextBoundary();
    if (to < 0)
        return false;
    const long target =
        SendScintilla(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(start), long(to));
    if (key == Qt::Key_Delete) {
        SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(caret), target - caret);
        return true;
    }
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(extend ? anchor : target), target);
    SendScintilla(SCI_CHOOSECARETX);
    SendScintilla(SCI_SCROLLCARET);
    return true;
}

} // namespace bench
