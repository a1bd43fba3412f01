#include "clipboard.h"

#include "text_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace forms {

void Clipboard::SetText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Clipboard::GetText() {
    // QClipboard::text() would fall back to any other text/* format, such as HTML markup. Nor
    // ask hasText() first: it misses text offered only as "text/plain;charset=utf-8", which
    // text() reads. Without any text, as with only an image, text() gives "".
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return QString();
    return TextView::normalizedLineBreaks(data->text());
}

} // namespace forms
