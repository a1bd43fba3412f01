// The text box and the text view side by side, and what drives and reads them alike.
#pragma once

#include "plain_text_box.h"
#include "text_view.h"

#include <QtTest>

namespace text_pair {

// A step: text to type, or a key as QKeySequence spells it in brackets ("[Ctrl+Left]").
inline void press(QWidget* widget, const QString& steps) {
    for (qsizetype i = 0; i < steps.size();) {
        if (steps[i] == u'[') {
            const qsizetype end = steps.indexOf(u']', i + 1);
            const QKeyCombination key = QKeySequence::fromString(steps.mid(i + 1, end - i - 1))[0];
            QTest::keyClick(widget, key.key(), key.keyboardModifiers());
            // What the box does later from the event loop (its scroll range, once its lines are
            // laid out) is done before the next key, as between a person's keys.
            QCoreApplication::processEvents();
            i = end + 1;
        } else {
            // A character the keyboard has no key for comes as text.
            const qsizetype length = steps[i].isHighSurrogate() ? 2 : 1;
            const QString text = steps.mid(i, length);
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, text);
            if (text == u"\t")
                QTest::keyClick(widget, Qt::Key_Tab);
            else {
                QApplication::sendEvent(widget, &down);
                QApplication::sendEvent(widget, &up);
            }
            i += length;
        }
    }
}

struct Pair {
    forms::PlainTextBox box;
    forms::TextView view;

    Pair() {
        for (QAbstractScrollArea* area :
             {static_cast<QAbstractScrollArea*>(&box), static_cast<QAbstractScrollArea*>(&view)}) {
            area->setFixedSize(200, 120);
            area->setFrameShape(QFrame::NoFrame);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->show();
        }
    }
};

// The text with the caret as '|', or the selection in braces, and breaks as "\n".
inline QString state(const QString& text, qsizetype caret, qsizetype anchor) {
    using namespace Qt::Literals::StringLiterals;
    QString shown = text;
    if (caret != anchor)
        shown.insert(std::max(caret, anchor), u'}').insert(std::min(caret, anchor), u'{');
    else
        shown.insert(caret, u'|');
    return shown.replace(u'\n', u"\\n"_s);
}

} // namespace text_pair
