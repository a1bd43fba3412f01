// What the window benchmarks share beside their document: reading their command line, the
// folder each writes its files in, and what the main window's buffer holds.
#pragma once

#include "bench_text.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>

namespace bench {

// The value after `name` ("--runs 5"), if the option is given with one.
inline std::optional<QString> option(const QStringList& arguments, const QString& name) {
    const qsizetype i = arguments.indexOf(name);
    if (i > 0 && i + 1 < arguments.size())
        return arguments[i + 1];
    return std::nullopt;
}

inline int option(const QStringList& arguments, const QString& name, int fallback) {
    const std::optional<QString> value = option(arguments, name);
    return value ? std::max(1, value->toInt()) : fallback;
}

// The arguments that are neither an option nor the value of one of `withValue`.
inline QStringList operands(const QStringList& arguments,
                            std::initializer_list<QString> withValue) {
    QStringList found;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (std::find(withValue.begin(), withValue.end(), arguments[i]) != withValue.end())
            ++i;
        else if (!arguments[i].startsWith(u"--"))
            found << arguments[i];
    }
    return found;
}

// A new folder inside --folder DIR (the system's temporary folder unless given), removed at the
// end; invalid, with the reason printed, when it cannot be made.
inline QTemporaryDir temporaryFolder(const QStringList& arguments) {
    const QString base = option(arguments, QStringLiteral("--folder")).value_or(QDir::tempPath());
    QTemporaryDir folder(base + QStringLiteral("/nimo-bench-XXXXXX"));
    if (!folder.isValid())
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
    return folder;
}

// The text to work on: --text FILE (UTF-8), --mixed for the generated text of several scripts,
// else the generated ASCII one. None, with the reason printed, when the file cannot be read.
inline std::optional<QString> documentText(const QStringList& arguments) {
    if (const std::optional<QString> path = option(arguments, QStringLiteral("--text"))) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(*path));
            return std::nullopt;
        }
        return QString::fromUtf8(file.readAll());
    }
    if (arguments.contains(QStringLiteral("--mixed")))
        return mixedDocument();
    return document();
}

// The buffer's text, to compare with the text area's. Of any form, so that the programs that
// start the window as a process of its own can read their options here too.
template <class Form> QString bufferText(const Form& form) {
    const auto& text = form.RichTextBox1.text();
    QString copy(qsizetype(text.size()), Qt::Uninitialized);
    text.copy(0, text.size(), reinterpret_cast<char16_t*>(copy.data()));
    return copy;
}

} // namespace bench
