// The reader against real RTF files from public projects: each file's text must be LibreOffice's
// text of it, up to the ways LibreOffice's text export differs in form (listed at normalise()).
// The corpus lives outside the repository; its folder comes in NIMO_CORPUS.
#include "rtf_reader.h"
#include "utf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// A list label as LibreOffice writes it and as \listtext holds it, in one form: the label, a tab.
// LibreOffice writes 4 spaces per list level, the label and one space ("    1. one"); \listtext
// holds the label and a tab ("1.\tone"), some writers with blanks before it ("\t\u2022\tone",
// " 1.\tone"). A bullet, that is a label of one character that is no ASCII letter or digit, or
// Word's second-level "o", becomes U+2022: LibreOffice draws bullets of its own for each level
// (U+2022, U+25E6, U+25AA) whatever character the file's label has. An empty label, which
// \listtext holds as nothing, LibreOffice writes as blanks alone: 4 spaces per level and then one
// more, or three more where the level says nothing follows its label ("       Heading"); its
// document holds no such blanks. These blanks are dropped.
void foldListLabel(std::u16string_view line, std::u16string& out) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    const std::size_t spaces = line.find_first_not_of(u' ');
    if (spaces == start && start < line.size() && start >= 5 && start % 2 == 1) {
        out.append(line.substr(start)); // 4n + 1 or 4n + 3 spaces, n >= 1
        return;
    }
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    const std::u16string_view indent = line.substr(0, start);
    const bool lo = !indent.empty() && indent.size() % 4 == 0 &&
                    indent.find(u'\t') == std::u16string_view::npos && end < line.size() &&
                    line[end] == u' ';
    const bool listText = end < line.size() && line[end] == u'\t';
    if (end == start || !(lo || listText)) {
        out.append(line);
        return;
    }
    const std::u16string_view label = line.substr(start, end - start);
    const bool oneCharacter =
        label.size() == 1 || (label.size() == 2 && label[0] >= 0xD800 && label[0] < 0xDC00);
    const bool letterOrDigit =
        label.size() == 1 && label[0] < 0x80 && std::isalnum(static_cast<unsigned char>(label[0]));
    if (oneCharacter && (!letterOrDigit || label == u"o"))
        out.push_back(u'\u2022');
    else
        out.append(label);
    out.push_back(u'\t');
    out.append(line.substr(end + 1));
}

// The one normalisation, applied alike to the reader's text and to LibreOffice's, for every file:
//  1. LibreOffice's byte-order mark at the start is dropped.
//  2. U+2006 followed by a space becomes one space: LibreOffice writes each space of a run of
//     spaces that way.
//  3. The layout of a list label, at the start of a line, takes one form (foldListLabel), and an
//     empty label's blanks go; the label itself is compared.
//  4. Line breaks at the very end are not compared: LibreOffice ends every paragraph with one,
//     the last too, where the reader gives one only for a paragraph mark; a final \par gives no
//     empty line in LibreOffice, nor does the empty line it adds after a final table mean text.
// What else differs is listed file by file in kDifferences.
std::u16string normalise(std::u16string text) {
    if (text.starts_with(u'\uFEFF'))
        text.erase(0, 1);
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size(); ++r)
        if (!(text[r] == u'\u2006' && r + 1 < text.size() && text[r + 1] == u' '))
            text[w++] = text[r];
    text.resize(w);
    std::u16string out;
    out.reserve(text.size());
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == std::u16string::npos)
            lineEnd = text.size();
        foldListLabel(std::u16string_view(text.data() + lineStart, lineEnd - lineStart), out);
        if (lineEnd == text.size())
            break;
        out.push_back(u'\n');
        lineStart = lineEnd + 1;
    }
    while (!out.empty() && out.back() == u'\n')
        out.pop_back();
    return out;
}

// Levenshtein distance in UTF-16 units, computed in a band around the diagonal that doubles until
// it holds the answer: time grows with length times distance, not length squared.
std::size_t editDistance(std::u16string_view a, std::u16string_view b) {
    if (a.size() > b.size())
        std::swap(a, b);
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    for (std::size_t band = std::max<std::size_t>(64, m - n);; band *= 2) {
        if (band >= m) {
            band = m; // the whole table
        }
        const std::size_t inf = m + n + 1;
        // row[j - lo] for j in [max(0, i - band), min(m, i + band)]
        std::vector<std::size_t> prev(2 * band + 3, inf), cur(2 * band + 3, inf);
        auto at = [&](std::vector<std::size_t>& row, std::size_t i, std::size_t j) -> std::size_t& {
            return row[j + band - i + 1];
        };
        for (std::size_t j = 0; j <= std::min(m, band); ++j)
            at(prev, 0, j) = j;
        for (std::size_t i = 1; i <= n; ++i) {
            std::fill(cur.begin(), cur.end(), inf);
            const std::size_t lo = i > band ? i - band : 0;
            const std::size_t hi = std::min(m, i + band);
            for (std::size_t j = lo; j <= hi; ++j) {
                std::size_t best = inf;
                if (j == 0) {
                    best = i;
                } else {
                    best = at(prev, i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1);
                    if (j - 1 >= lo)
                        best = std::min(best, at(cur, i, j - 1) + 1);
                }
                if (j + 1 <= (i - 1) + band)
                    best = std::min(best, at(prev, i - 1, j) + 1);
                at(cur, i, j) = best;
            }
            std::swap(prev, cur);
        }
        const std::size_t d = at(prev, n, m);
        if (d <= band || band == m)
            return d;
    }
}

fs::path corpusFolder() {
    const char* dir = std::getenv("NIMO_CORPUS");
    return dir ? fs::path(dir) : fs::path();
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    const fs::path dir = corpusFolder() / "files";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".rtf")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The files whose text still differs from LibreOffice's after normalise(), each for a reason
// where the reader keeps or gives what the document shows and LibreOffice does otherwise.
struct Difference {
    const char* name;
    const char* reason;
};
constexpr Difference kDifferences[] = {
    {"lo_fdo52052",
     "text in frames (\\absw, \\posx): LibreOffice leaves it out, the reader keeps it"},
    {"pandoc_list_legacy",
     "\\ls3 names no list of a list table: LibreOffice numbers nothing, the reader shows the "
     "\\pntext labels"},
    {"pandoc_table_nested_malformed_itap", "a nested table with a skipped \\itap level: "
                                           "LibreOffice shows none of it, the reader its cells"},
    {"pandoc_table_simple",
     "cells past a row's last \\cellx: LibreOffice drops them, the reader keeps their text"},
    {"pandoc_writer",
     "pandoc defines every list as bulleted and writes the numbers in \\listtext only: "
     "LibreOffice shows bullets, the reader the file's numbers"},
    {"rtfpipe_issue46",
     "SYMBOL 74 \\f \"Wingdings\" with an empty result: LibreOffice shows the code point J, the "
     "reader the smiling face U+263A the font shows"},
    {"rtfpipe_phprtf_footnotes",
     "footnotes numbered by page (\\ftnrstpg) in sections that start a page: LibreOffice "
     "numbers them 0, the reader 1"},
    {"rtfpipe_phprtf_formfields",
     "a drop-down form field: LibreOffice shows no entry, the reader the field's result"},
    {"rtfpipe_rtf2xml_fields_simple_format_switch",
     "fields LibreOffice computes anew (FILENAME, case switches such as \\* Upper) where the "
     "reader shows the result the file holds"},
    {"rtfpipe_rtf2xml_simple_page_break1",
     "\\page after a paragraph mark and before \\pard: LibreOffice gives the break an empty "
     "paragraph of its own, the reader the file's paragraphs, where the break is part of the one "
     "that follows"},
    {"rtfpipe_rtf2xml_symbol",
     "\\u-4031 and the like in the Symbol font: LibreOffice keeps the font's private-use codes "
     "(U+F041), the reader gives the characters the font shows (U+0391), as the file's own text "
     "says"},
    {"rtfpipe_rtf2xml_toc",
     "one empty paragraph holds the end of a TOC field and the start of the next: LibreOffice, "
     "whose tables of contents share no paragraph, makes two empty lines of it, the reader one"},
    {"striprtf_issue_63",
     "\\ls23 names no list (the file has no list table): LibreOffice numbers nothing, the "
     "reader shows the \\listtext label 10."},
    {"tika_testrtfhyperlinkandstyles",
     "\\'94 in a font of \\fcharset1 (the default character set): LibreOffice gives U+FFFD, "
     "the reader the document's code page's U+201D"},
    {"tika_testrtfinvalidunicode",
     "lone surrogates from \\u-10240: LibreOffice shows '?' and drops a space, the reader keeps "
     "the UTF-16 units as they are"},
};

const Difference* knownDifference(const std::string& name) {
    for (const Difference& d : kDifferences)
        if (name == d.name)
            return &d;
    return nullptr;
}

TEST(RtfCorpus, MatchesLibreOfficesText) {
    const std::vector<fs::path> files = corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at NIMO_CORPUS=" << corpusFolder();

    std::size_t compared = 0, exact = 0, totalDistance = 0, totalLength = 0;
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        const fs::path expectedFile = corpusFolder() / "expected" / (name + ".txt");
        if (!fs::exists(expectedFile))
            continue; // LibreOffice could not load it: see FilesLibreOfficeRejects
        const std::u16string got = normalise(richtext::readDocument(readBytes(file)).text);
        const std::u16string want = normalise(richtext::utf8ToUtf16(readBytes(expectedFile)));
        ++compared;
        const std::size_t length = std::max(got.size(), want.size());
        totalLength += length;
        const Difference* known = knownDifference(name);
        if (got == want) {
            ++exact;
            EXPECT_EQ(known, nullptr) << name << " now matches: take it out of kDifferences";
            continue;
        }
        const std::size_t distance = editDistance(got, want);
        totalDistance += distance;
        std::printf("  %-55s %7.3f%%  (%zu edits in %zu)\n", name.c_str(),
                    100.0 * (1.0 - double(distance) / double(length)), distance, length);
        EXPECT_NE(known, nullptr) << name << " differs from LibreOffice's text";
    }
    const double similarity = 1.0 - double(totalDistance) / double(totalLength ? totalLength : 1);
    std::printf("corpus: %zu of %zu files match exactly; similarity %.3f%% "
                "(1 - edit distance / length, over all files)\n",
                exact, compared, 100.0 * similarity);
    RecordProperty("exact", static_cast<int>(exact));
    EXPECT_GE(similarity, 0.99);
}

// Files LibreOffice refused, so without expected text: the reader still gives the text before
// the damage.
TEST(RtfCorpus, FilesLibreOfficeRejects) {
    struct Rejected {
        const char* name;
        const char16_t* text;
        richtext::ReadStatus status;
    };
    const Rejected rows[] = {
        // \bin without a length: the picture's hex digits stay inside the skipped picture.
        {"pandoc_image", u"\n", richtext::ReadStatus::Ok},
        {"rtfpipe_rtfparsertest_fail_3", u"Hello world in {RTF}\u2026",
         richtext::ReadStatus::UnbalancedGroups},
        // The \bin data ends the picture too early, so the rest stays inside the object.
        {"tika_testbincontrolword", u"", richtext::ReadStatus::UnbalancedGroups},
    };
    if (corpusFiles().empty())
        GTEST_SKIP() << "no corpus at NIMO_CORPUS=" << corpusFolder();
    for (const Rejected& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = corpusFolder() / "files" / (std::string(row.name) + ".rtf");
        ASSERT_TRUE(fs::exists(file));
        EXPECT_FALSE(fs::exists(corpusFolder() / "expected" / (std::string(row.name) + ".txt")));
        const richtext::ReadResult result = richtext::readDocument(readBytes(file));
        EXPECT_TRUE(result.error.empty()) << result.error;
        EXPECT_EQ(richtext::utf16ToUtf8(result.text), richtext::utf16ToUtf8(row.text));
        EXPECT_EQ(result.status, row.status);
    }
}

// Read as a stream, every file gives the text it gives read whole, in slices short enough to end
// in most places a file's tokens allow.
TEST(RtfCorpus, StreamedReadGivesTheSameText) {
    const std::vector<fs::path> files = corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at NIMO_CORPUS=" << corpusFolder();
    struct Joined : richtext::TextSink {
        void write(std::string_view slice) override { utf8 += slice; }
        std::string utf8;
    };
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = readBytes(file);
        Joined streamed;
        streamed.sliceBytes = 7;
        const richtext::ReadResult result = richtext::readDocument(bytes, streamed);
        EXPECT_EQ(streamed.utf8, richtext::utf16ToUtf8(richtext::readDocument(bytes).text));
        EXPECT_EQ(result.status, richtext::readDocument(bytes).status);
    }
}

// The measure itself, on texts whose distance is known.
TEST(RtfCorpusMeasure, EditDistance) {
    struct Row {
        const char16_t* a;
        const char16_t* b;
        std::size_t distance;
    };
    const Row rows[] = {
        {u"", u"", 0},       {u"abc", u"", 3},      {u"kitten", u"sitting", 3},
        {u"abc", u"abc", 0}, {u"flaw", u"lawn", 2}, {u"a\nb", u"a\n\nb", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(richtext::utf16ToUtf8(row.a) + " / " + richtext::utf16ToUtf8(row.b));
        EXPECT_EQ(editDistance(row.a, row.b), row.distance);
        EXPECT_EQ(editDistance(row.b, row.a), row.distance);
    }
    // Beyond the first band: 300 changes in 1000 characters.
    std::u16string x(1000, u'a'), y = x;
    for (std::size_t i = 0; i < 300; ++i)
        y[i * 3] = u'b';
    EXPECT_EQ(editDistance(x, y), 300u);
    EXPECT_EQ(editDistance(x, x.substr(0, 200)), 800u);
}

TEST(RtfCorpusMeasure, Normalisation) {
    struct Row {
        const char16_t* text;
        const char16_t* normalised;
    };
    const Row rows[] = {
        {u"\uFEFFa\n", u"a"},
        {u"a\u2006 \u2006 b", u"a  b"},
        // LibreOffice's labels, by level, and \listtext's, each with its blanks before it
        {u"    1. one\n        a. two\n            i. three", u"1.\tone\na.\ttwo\ni.\tthree"},
        {u"1.\tone\n\ta.\ttwo\n 10.\tten", u"1.\tone\na.\ttwo\n10.\tten"},
        // bullets of any kind are one bullet; numbers and letters stay as they are
        {u"    \u2022 a\n        \u25E6 b\n    \u25AA c", u"\u2022\ta\n\u2022\tb\n\u2022\tc"},
        {u"\u00B7\ta\no\tb\n-\tc\n\U0001F449\td", u"\u2022\ta\n\u2022\tb\n\u2022\tc\n\u2022\td"},
        {u"    b. x\nb\tx\n2\tx", u"b.\tx\nb\tx\n2\tx"},
        // LibreOffice's empty labels, by level and by what follows them
        {u"       one\n           two\n     three\n         four", u"one\ntwo\nthree\nfour"},
        // not labels: three spaces, a word with no space after it, a line of blanks
        {u"   three spaces", u"   three spaces"},
        {u"      six\n        eight\n \t   tab", u"      six\n        eight\n \t   tab"},
        {u"       ", u"       "},
        {u"    word", u"    word"},
        {u"a b\tc", u"a b\tc"},
        {u"\t", u"\t"},
        {u"a\n\n\n", u"a"},
        {u"\n\na", u"\n\na"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(richtext::utf16ToUtf8(row.text));
        EXPECT_EQ(richtext::utf16ToUtf8(normalise(row.text)),
                  richtext::utf16ToUtf8(row.normalised));
    }
}

} // namespace
