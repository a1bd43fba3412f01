// The reader against real RTF files from public projects: each file's text must be LibreOffice's
// text of it, up to the ways LibreOffice's text export differs in form (listed at normalise()).
// The corpus lives outside the repository; its folder comes in NIMO_CORPUS.
#include "rtf_reader.h"
#include "utf.h"

#include <algorithm>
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

bool startsWithSpaces(std::u16string_view line, std::size_t n) {
    return line.size() >= n &&
           std::all_of(line.begin(), line.begin() + n, [](char16_t c) { return c == u' '; });
}

// The one normalisation, applied alike to the reader's text and to LibreOffice's, for every file:
//  1. LibreOffice's byte-order mark at the start is dropped.
//  2. U+2006 followed by a space becomes one space: LibreOffice writes each space of a run of
//     spaces that way.
//  3. List numbers and bullets are dropped from the start of a line: LibreOffice writes the number
//     it makes from the list definition, as 4 spaces per level, the number, one space. The reader
//     leaves numbers out (they are formatting; \listtext is only a writer's copy of them), so a
//     line that starts with one or more groups of 4 spaces and a word, then a space, loses them.
//  4. Line breaks at the very end are not compared: LibreOffice ends every paragraph with one,
//     the last too, where the reader gives one only for a paragraph mark; a final \par gives no
//     empty line in LibreOffice, nor does the empty line it adds after a final table mean text.
// Not accounted for, so counted as differences: fields LibreOffice computes anew instead of
// showing their result (PAGE, FILENAME, case switches, form fields), text in frames and text
// boxes, which LibreOffice leaves out and the reader keeps, cells past a row's last \cellx,
// which LibreOffice drops, and \uc fallbacks holding control words, which LibreOffice does not
// count as RTF 1.9 defines it.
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
        std::u16string_view line(text.data() + lineStart, lineEnd - lineStart);
        if (startsWithSpaces(line, 4)) {
            std::size_t i = 0;
            while (startsWithSpaces(line.substr(i), 4))
                i += 4;
            const std::size_t word = line.find(u' ', i);
            if (i < line.size() && line[i] != u' ' && word != std::u16string_view::npos)
                line.remove_prefix(word + 1);
        }
        out.append(line);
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

TEST(RtfCorpus, MatchesLibreOfficesText) {
    const std::vector<fs::path> files = corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at NIMO_CORPUS=" << corpusFolder();

    std::size_t compared = 0, exact = 0, totalDistance = 0, totalLength = 0;
    for (const fs::path& file : files) {
        const fs::path expectedFile = corpusFolder() / "expected" / (file.stem().string() + ".txt");
        if (!fs::exists(expectedFile))
            continue; // LibreOffice could not load it: see FilesLibreOfficeRejects
        const std::u16string got = normalise(richtext::readDocument(readBytes(file)).text);
        const std::u16string want = normalise(richtext::utf8ToUtf16(readBytes(expectedFile)));
        ++compared;
        const std::size_t length = std::max(got.size(), want.size());
        totalLength += length;
        if (got == want) {
            ++exact;
            continue;
        }
        const std::size_t distance = editDistance(got, want);
        totalDistance += distance;
        std::printf("  %-55s %7.3f%%  (%zu edits in %zu)\n", file.stem().c_str(),
                    100.0 * (1.0 - double(distance) / double(length)), distance, length);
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

// The measure itself, on texts whose distance is known.
TEST(RtfCorpus, EditDistance) {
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

TEST(RtfCorpus, Normalisation) {
    struct Row {
        const char16_t* text;
        const char16_t* normalised;
    };
    const Row rows[] = {
        {u"\uFEFFa\n", u"a"},
        {u"a\u2006 \u2006 b", u"a  b"},
        {u"    1. one\n        a. two\n    \u2022 three", u"one\ntwo\nthree"},
        {u"    indented text", u"text"},
        {u"   three spaces", u"   three spaces"},
        {u"    word", u"    word"},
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
