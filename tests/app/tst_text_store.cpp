// The text view's storage: after any edit, wherever it falls, the text and the start of every
// line must be those of the same edits made to a plain string, including after edits that jump
// back and forth (the line index shifts the lines after an edit lazily) and edits that join or
// split the blocks of lines the index keeps one start for; and text read from UTF-8 in pieces,
// cut anywhere, must be the text read whole, its breaks made '\n'.
#include "failing_new.h"
#include "text_store.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cstring>
#include <functional>
#include <new>
#include <random>

using namespace Qt::Literals::StringLiterals;
using forms::TextLoader;
using forms::TextStore;

namespace {

struct Edit {
    TextStore::Position position, removed;
    std::u16string inserted;
};

QString show(const std::u16string& text) {
    return QString::fromStdU16String(text).replace(u"\n"_s, u"\\n"_s);
}

// The store against the text it should hold: its lines found by a plain search.
void expectMatches(const TextStore& store, const std::u16string& expected) {
    QCOMPARE(show(store.text()), show(expected));
    std::vector<TextStore::Position> starts{0};
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] == u'\n')
            starts.push_back(TextStore::Position(i + 1));
    QCOMPARE(store.lineCount(), TextStore::Position(starts.size()));
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const auto n = TextStore::Position(line);
        QCOMPARE(store.lineStart(n), starts[line]);
        const TextStore::Position end =
            line + 1 < starts.size() ? starts[line + 1] - 1 : TextStore::Position(expected.size());
        QCOMPARE(store.lineEnd(n), end);
    }
    std::size_t line = 0;
    for (std::size_t p = 0; p <= expected.size(); ++p) {
        while (line + 1 < starts.size() && starts[line + 1] <= TextStore::Position(p))
            ++line;
        QCOMPARE(store.lineOf(TextStore::Position(p)), TextStore::Position(line));
    }
}

// The same, faster, for many steps: every line's start and end and the line of every position;
// or, given a `near` line, only the lines about it, at the end and every sixteenth (where a wrong
// shift of the lines after an edit shows), the line of the positions about their breaks only.
bool matches(const TextStore& store, const std::u16string& expected, QString& why,
             std::optional<std::size_t> near = std::nullopt) {
    // On raw units: a sanitizer build checks every step of the string's own operations.
    const std::u16string text = store.text();
    const char16_t* const units = expected.data();
    if (text.size() != expected.size() ||
        std::memcmp(text.data(), units, text.size() * sizeof(char16_t)) != 0) {
        why = u"the text differs: %1 units for %2"_s.arg(text.size()).arg(expected.size());
        return false;
    }
    std::vector<TextStore::Position> starts{0};
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (units[i] == u'\n')
            starts.push_back(TextStore::Position(i + 1));
    if (store.lineCount() != TextStore::Position(starts.size())) {
        why = u"lineCount %1 for %2"_s.arg(store.lineCount()).arg(starts.size());
        return false;
    }
    for (std::size_t line = 0; line < starts.size(); ++line) {
        if (near && line % 16 != 0 && line + 4 < starts.size() &&
            (line + 4 < *near || line > *near + 4))
            continue;
        const auto n = TextStore::Position(line);
        const TextStore::Position end =
            line + 1 < starts.size() ? starts[line + 1] - 1 : TextStore::Position(expected.size());
        if (store.lineStart(n) != starts[line] || store.lineEnd(n) != end) {
            why = u"line %1 is %2-%3 for %4-%5"_s.arg(line)
                      .arg(store.lineStart(n))
                      .arg(store.lineEnd(n))
                      .arg(starts[line])
                      .arg(end);
            return false;
        }
        for (TextStore::Position p = starts[line]; p <= end; ++p) {
            if (near && p == starts[line] + 2 && end > p + 1)
                p = end - 1; // the first two and the last two
            if (store.lineOf(p) != n) {
                why = u"lineOf(%1) is %2 for %3"_s.arg(p).arg(store.lineOf(p)).arg(line);
                return false;
            }
        }
    }
    return true;
}

// UTF-8 with every kind of break the loader takes, and the text it stands for: its breaks found
// by plain replacement, a CR LF pair first.
std::pair<std::string, std::u16string> withBreaks(const std::u16string& lines,
                                                  std::mt19937& random) {
    static const char* const breaks[] = {"\n", "\r\n", "\r", "\u2028", "\u2029"};
    QByteArray utf8;
    const QStringList split = QString::fromStdU16String(lines).split(u'\n');
    for (qsizetype i = 0; i < split.size(); ++i)
        utf8 +=
            split[i].toUtf8() + (i + 1 < split.size() ? breaks[random() % std::size(breaks)] : "");
    QString text = QString::fromUtf8(utf8);
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(QChar(0x2028), u'\n');
    text.replace(QChar(0x2029), u'\n');
    return {utf8.toStdString(), text.toStdU16String()};
}

void apply(std::u16string& text, const Edit& edit) {
    text.replace(std::size_t(edit.position), std::size_t(edit.removed), edit.inserted);
}

} // namespace

class tst_TextStore : public QObject {
    Q_OBJECT
private slots:
    void edits_data();
    void edits();
    void editsFarApart();
    void againstPlainString_data();
    void againstPlainString();
    void pieces_data();
    void pieces();
    void file();
    void roomToType();
};

void tst_TextStore::edits_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<QVariantList>>("steps"); // position, removed, inserted

    const auto step = [](int position, int removed, const QString& inserted) {
        return QVariantList{position, removed, inserted};
    };
    QTest::newRow("typing into empty text")
        << u""_s
        << QList<QVariantList>{step(0, 0, u"a"_s), step(1, 0, u"b"_s), step(2, 0, u"\n"_s)};
    QTest::newRow("break at the start")
        << u"one\ntwo"_s << QList<QVariantList>{step(0, 0, u"\n"_s), step(0, 0, u"x\n"_s)};
    QTest::newRow("break in the middle of a line")
        << u"one\ntwo\nthree"_s << QList<QVariantList>{step(5, 0, u"\n"_s), step(1, 0, u"\n\n"_s)};
    QTest::newRow("text at the end, after a final break")
        << u"one\n"_s << QList<QVariantList>{step(4, 0, u"two"_s), step(7, 0, u"\n"_s)};
    QTest::newRow("removing breaks joins lines")
        << u"a\nb\nc\nd"_s << QList<QVariantList>{step(1, 3, u""_s), step(0, 1, u""_s)};
    QTest::newRow("removing the last break")
        << u"a\nb\n"_s << QList<QVariantList>{step(3, 1, u""_s)};
    QTest::newRow("replacing lines with lines")
        << u"a\nb\nc\nd"_s << QList<QVariantList>{step(2, 3, u"x\ny\nz\n"_s), step(0, 9, u"q"_s)};
    QTest::newRow("removing everything")
        << u"a\nb\nc"_s << QList<QVariantList>{step(0, 5, u""_s), step(0, 0, u"\n"_s)};
    QTest::newRow("edits before earlier ones")
        << u"1\n2\n3\n4\n5\n6"_s
        << QList<QVariantList>{step(10, 0, u"x"_s), step(2, 0, u"\n"_s), step(12, 1, u""_s),
                               step(0, 0, u"yy"_s), step(8, 0, u"\n"_s)};
    QTest::newRow("surrogate pairs count as two units")
        << u"\U0001F600\n\U0001F601"_s
        << QList<QVariantList>{step(2, 0, u"\U0001F602"_s), step(0, 2, u""_s), step(3, 0, u"\n"_s)};
}

void tst_TextStore::edits() {
    QFETCH(QString, start);
    QFETCH(QList<QVariantList>, steps);
    std::u16string expected = start.toStdU16String();
    TextStore store(expected);
    expectMatches(store, expected);
    for (const QVariantList& s : steps) {
        const Edit edit{s[0].toInt(), s[1].toInt(), s[2].toString().toStdU16String()};
        store.replace(edit.position, edit.removed, edit.inserted);
        apply(expected, edit);
        expectMatches(store, expected);
    }
}

// Many lines, edits in places chosen at random: the lazy shift of the lines after an edit must
// come out right whichever way the next edit lies from it.
void tst_TextStore::editsFarApart() {
    std::mt19937 random(21);
    std::u16string expected;
    for (int i = 0; i < 200; ++i)
        expected += u"line " + QString::number(i).toStdU16String() + u"\n";
    TextStore store(expected);
    const std::u16string pieces[] = {u"", u"x", u"\n", u"ab\ncd", u"\n\n\n", u"\U0001F600"};
    for (int i = 0; i < 400; ++i) {
        const auto size = TextStore::Position(expected.size());
        const TextStore::Position position =
            std::uniform_int_distribution<TextStore::Position>(0, size)(random);
        const TextStore::Position removed = std::uniform_int_distribution<TextStore::Position>(
            0, std::min<TextStore::Position>(12, size - position))(random);
        const Edit edit{position, removed, pieces[random() % std::size(pieces)]};
        store.replace(edit.position, edit.removed, edit.inserted);
        apply(expected, edit);
        if (i % 20 == 0 || i == 399)
            expectMatches(store, expected);
    }
    expectMatches(store, expected);
}

// Lines of these lengths, in units, with the characters of `alphabet`.
std::u16string linesOf(std::mt19937& random, int count, int shortest, int longest) {
    const std::u16string alphabet = u"abc \u00e9\u20ac\U0001F600";
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        const int length = std::uniform_int_distribution<int>(shortest, longest)(random);
        for (int j = 0; j < length; ++j) {
            const std::size_t k = random() % (alphabet.size() - 1);
            // An emoji is two units, never split.
            text += QChar::isHighSurrogate(alphabet[k])  ? alphabet.substr(k, 2)
                    : QChar::isLowSurrogate(alphabet[k]) ? u"x"
                                                         : alphabet.substr(k, 1);
        }
        text += u'\n';
    }
    return text;
}

void tst_TextStore::againstPlainString_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");
    QTest::addColumn<bool>("loaded"); // read from UTF-8 in pieces, or taken as UTF-16

    QTest::newRow("short lines, read") << 700 << 0 << 6 << true;
    QTest::newRow("short lines, taken") << 700 << 0 << 6 << false;
    QTest::newRow("empty lines") << 1500 << 0 << 0 << true;
    QTest::newRow("long lines") << 8 << 200 << 1500 << true;
    QTest::newRow("lines of all lengths") << 60 << 0 << 400 << false;
    // Several of the store's blocks: edits split and join them, and runs cross them.
    QTest::newRow("lines across blocks, read") << 22'000 << 0 << 12 << true;
    QTest::newRow("lines across blocks, taken") << 22'000 << 0 << 12 << false;
}

// Many edits of every kind, in places picked at random: after each, every line's start and the
// line of every position are those of the same edits made to a plain string.
void tst_TextStore::againstPlainString() {
    QFETCH(int, lines);
    QFETCH(int, shortest);
    QFETCH(int, longest);
    QFETCH(bool, loaded);
    std::mt19937 random(std::uint32_t(lines + longest));
    std::u16string expected = linesOf(random, lines, shortest, longest);
    std::optional<TextStore> store;
    if (loaded) {
        auto [utf8, text] = withBreaks(expected, random);
        expected = std::move(text);
        TextLoader loader;
        for (std::size_t at = 0; at < utf8.size();) {
            const std::size_t n = std::min(utf8.size() - at, std::size_t(random() % 700));
            loader.append(std::string_view(utf8).substr(at, n));
            at += n;
        }
        store = loader.finish();
    } else {
        store.emplace(expected);
    }
    QString why;
    QVERIFY2(matches(*store, expected, why), qPrintable(why));

    const std::u16string insertions[] = {u"",
                                         u"x",
                                         u"\n",
                                         u"\n\n\n",
                                         u"ab\ncd",
                                         u"\U0001F600",
                                         std::u16string(300, u'y'),
                                         std::u16string(80, u'\n'),
                                         linesOf(random, 5, 0, 90),
                                         linesOf(random, 2, 250, 600)};
    for (int step = 0; step < 600; ++step) {
        const auto size = TextStore::Position(expected.size());
        const TextStore::Position position =
            std::uniform_int_distribution<TextStore::Position>(0, size)(random);
        // Keys, and now and then a stretch of several blocks, about as much as comes in.
        const TextStore::Position most = random() % 4 == 0 ? 1200 : 3;
        const TextStore::Position removed = std::uniform_int_distribution<TextStore::Position>(
            0, std::min(most, size - position))(random);
        const Edit edit{position, removed, insertions[random() % std::size(insertions)]};
        store->replace(edit.position, edit.removed, edit.inserted);
        apply(expected, edit);
        const auto line = std::size_t(
            std::count(expected.begin(), expected.begin() + std::ptrdiff_t(edit.position), u'\n'));
        if (!matches(*store, expected, why,
                     step % 100 == 0 ? std::nullopt : std::optional<std::size_t>(line)))
            QFAIL(qPrintable(u"step %1 (%2, %3, %4 units): "_s.arg(step)
                                 .arg(edit.position)
                                 .arg(edit.removed)
                                 .arg(edit.inserted.size()) +
                             why));
    }
}

void tst_TextStore::pieces_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QByteArray() << u""_s;
    QTest::newRow("ASCII lines") << QByteArray("ab\ncd\n") << u"ab\ncd\n"_s;
    QTest::newRow("CRLF, lone CR, CR CR LF")
        << QByteArray("a\r\nb\rc\r\r\nd\r") << u"a\nb\nc\n\nd\n"_s;
    QTest::newRow("line and paragraph separators") << QByteArray("a\u2028b\u2029c") << u"a\nb\nc"_s;
    QTest::newRow("two, three and four bytes") << QByteArray("\u00e9\u20ac\U0001F600\n\u0915\u093f")
                                               << u"\u00e9\u20ac\U0001F600\n\u0915\u093f"_s;
    QTest::newRow("damaged bytes") << QByteArray("a\xff"
                                                 "b\xe2\x82"
                                                 "c\xf0\x9f\x98")
                                   << u"a\uFFFDb\uFFFDc\uFFFD"_s;
}

// Cut into pieces at every pair of places: the text and its lines are those of the whole.
void tst_TextStore::pieces() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    const std::u16string expected = text.toStdU16String();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));
    for (std::size_t a = 0; a <= bytes.size(); ++a) {
        for (std::size_t b = a; b <= bytes.size(); ++b) {
            TextLoader loader;
            loader.append(bytes.substr(0, a));
            loader.append(bytes.substr(a, b - a));
            loader.append(bytes.substr(b));
            TextStore store = loader.finish();
            expectMatches(store, expected);
            // What is read can be edited at once, at its end and its start.
            store.replace(store.size(), 0, u"\nz");
            store.replace(0, 0, u"y\n");
            expectMatches(store, u"y\n" + expected + u"\nz");
        }
    }
}

void tst_TextStore::file() {
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray bytes;
    for (int i = 0; i < 100'000; ++i)
        bytes += "line " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    file.write(bytes);
    file.close();
    const std::optional<TextStore> store = forms::loadUtf8File(file.fileName().toStdString());
    QVERIFY(store);
    expectMatches(*store, QString::fromUtf8(bytes).replace(u"\r\n"_s, u"\n"_s).toStdU16String());
    QVERIFY(!forms::loadUtf8File("/nonexistent/file.txt"));
}

// A text just taken in, however it came, has room to be typed into: the first edits allocate
// nothing of its size (a second copy of a large text at once). An edit that finds no memory
// leaves the text as it was.
void tst_TextStore::roomToType() {
    std::string line = "some words on a line";
    line += '\n';
    std::string utf8;
    while (utf8.size() < 1'000'000)
        utf8 += line;
    const std::u16string text(utf8.begin(), utf8.end());
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(utf8.data(), qint64(utf8.size()));
    file.close();
    struct Row {
        const char* name;
        std::function<TextStore()> make;
    };
    const Row rows[] = {
        {"given the text", [&] { return TextStore(text); }},
        {"read in pieces",
         [&] {
             TextLoader loader;
             loader.append(utf8);
             return loader.finish();
         }},
        {"read from a file", [&] { return *forms::loadUtf8File(file.fileName().toStdString()); }},
    };
    const std::u16string large(text.size(), u'x');
    for (const Row& row : rows) {
        TextStore store = row.make();
        std::u16string expected = text;
        expected.reserve(text.size() + 64); // the model needs no memory either
        {
            const test_support::ShortOfMemory short_(text.size());
            for (const auto& [position, inserted] :
                 {std::pair{expected.size() / 2, std::u16string(u"x\ny")},
                  std::pair{std::size_t{0}, std::u16string(u"\n\n")},
                  std::pair{expected.size() + 4, std::u16string(u"end")}}) {
                try {
                    store.replace(TextStore::Position(position), 0, inserted);
                } catch (const std::bad_alloc&) {
                    QFAIL(row.name);
                }
                expected.insert(position, inserted);
            }
            // The large edit takes its room in blocks, each smaller than the text: with no
            // memory at all to be had, it fails before it changes anything.
            const test_support::ShortOfMemory none(1);
            QVERIFY_THROWS_EXCEPTION(std::bad_alloc, store.replace(10, 3, large));
        }
        expectMatches(store, expected);
    }
}

QTEST_APPLESS_MAIN(tst_TextStore)
#include "tst_text_store.moc"
