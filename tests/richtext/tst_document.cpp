// The buffer's text after any sequence of edits, wherever they fall.
#include "document.h"
#include "failing_new.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Edit {
    std::size_t position, count;
    std::u16string with;
};

struct Script {
    const char* name;
    std::u16string start;
    std::vector<Edit> edits;
    std::u16string expected;
};

void PrintTo(const Script& script, std::ostream* out) {
    *out << script.name;
}

class DocumentEdits : public testing::TestWithParam<Script> {};

TEST_P(DocumentEdits, giveTheExpectedText) {
    const Script& script = GetParam();
    richtext::Document document;
    document.setText(script.start);
    for (const Edit& edit : script.edits)
        document.replace(edit.position, edit.count, edit.with);
    EXPECT_EQ(richtext::toString(document.text()), script.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Document, DocumentEdits,
    testing::Values(
        Script{"typing_at_the_end", u"ab", {{2, 0, u"c"}, {3, 0, u"d"}}, u"abcd"},
        Script{"typing_in_the_middle", u"abef", {{2, 0, u"c"}, {3, 0, u"d"}}, u"abcdef"},
        Script{"backspacing", u"abcdef", {{3, 1, u""}, {2, 1, u""}}, u"abef"},
        Script{"edits_before_then_after_the_last",
               u"0123456789",
               {{5, 0, u"x"}, {1, 0, u"y"}, {9, 0, u"z"}, {0, 1, u""}},
               u"y1234x56z789"},
        Script{"replacing_across_the_last_edit",
               u"0123456789",
               {{5, 0, u"xx"}, {3, 5, u"AB"}},
               u"012AB6789"},
        Script{"range_past_the_end_is_clamped", u"abc", {{2, 10, u"Z"}, {50, 0, u"!"}}, u"abZ!"},
        Script{"emptied_and_refilled",
               u"abc",
               {{0, 3, u""}, {0, 0, u"\U0001F600\n"}},
               u"\U0001F600\n"}),
    [](const testing::TestParamInfo<Script>& row) { return std::string(row.param.name); });

// Reading the text between edits closes the gap; editing again must reopen it
// in the right place.
TEST(Document, staysEqualToAPlainStringOverRandomEditsAndReads) {
    std::mt19937 random(7);
    std::u16string model(20000, u'a');
    for (std::size_t i = 0; i < model.size(); ++i)
        model[i] = char16_t(u'a' + i % 26);
    richtext::Document document;
    document.setText(model);
    for (int step = 0; step < 5000; ++step) {
        const std::size_t position = random() % (model.size() + 1);
        const std::size_t count = random() % 4 == 0 ? random() % 300 : random() % 2;
        const std::u16string with(random() % 3 == 0 ? random() % 5000 : random() % 2,
                                  char16_t(u'A' + step % 26));
        model.replace(position, std::min(count, model.size() - position), with);
        document.replace(position, count, with);
        if (step % 97 == 0) {
            ASSERT_EQ(richtext::toString(document.text()), model) << "after step " << step;
        }
    }
    EXPECT_EQ(richtext::toString(document.text()), model);
}

// An edit that needs more room than its blocks have, when there is no memory for it, leaves the
// text as it was wherever the edits before it left room; and the next edit, with memory back, goes
// through.
struct FailedEdit {
    const char* name;
    std::vector<Edit> before; // they place the gap
    Edit failing;
};

void PrintTo(const FailedEdit& row, std::ostream* out) {
    *out << row.name;
}

class DocumentOutOfMemory : public testing::TestWithParam<FailedEdit> {};

TEST_P(DocumentOutOfMemory, leavesTheTextAsItWas) {
    const FailedEdit& row = GetParam();
    std::u16string model(10'000, u'a');
    for (std::size_t i = 0; i < model.size(); ++i)
        model[i] = char16_t(u'a' + i % 26);
    richtext::Document document;
    document.setText(model);
    for (const Edit& edit : row.before) {
        document.replace(edit.position, edit.count, edit.with);
        model.replace(edit.position, edit.count, edit.with);
    }
    {
        const test_support::ShortOfMemory short_(1024);
        EXPECT_THROW(document.replace(row.failing.position, row.failing.count, row.failing.with),
                     std::bad_alloc);
    }
    EXPECT_EQ(richtext::toString(document.text()), model);

    document.replace(row.failing.position, row.failing.count, row.failing.with);
    model.replace(row.failing.position, row.failing.count, row.failing.with);
    EXPECT_EQ(richtext::toString(document.text()), model);
}

// More than a block holds.
const std::u16string large(richtext::DocumentText::blockCapacity + 20'000, u'X');

INSTANTIATE_TEST_SUITE_P(
    Document, DocumentOutOfMemory,
    testing::Values(FailedEdit{"no_gap_yet", {}, {500, 30, large}},
                    FailedEdit{"gap_before_the_edit", {{100, 3, u"yz"}}, {5000, 40, large}},
                    FailedEdit{"gap_after_the_edit", {{9000, 0, u"y"}}, {20, 10, large}},
                    FailedEdit{"edit_across_the_gap", {{4000, 2, u""}}, {3990, 20, large}},
                    FailedEdit{"at_the_end", {{10'000, 0, u"."}}, {10'001, 0, large}}),
    [](const testing::TestParamInfo<FailedEdit>& row) { return std::string(row.param.name); });

} // namespace

namespace {

// Given a file, when the buffer reads it with a check, the check sees what was read and a
// refusal keeps the old content.
class DocumentLoad : public testing::Test {
protected:
    void SetUp() override {
        m_path = std::filesystem::temp_directory_path() /
                 ("tst_document_" + std::to_string(::getpid()) + ".txt");
    }
    void TearDown() override { std::filesystem::remove(m_path); }
    std::string write(std::string_view bytes) {
        std::ofstream(m_path, std::ios::binary) << bytes;
        return m_path.string();
    }
    std::filesystem::path m_path;
};

TEST_F(DocumentLoad, checkSeesSizeLinesAndDamage) {
    struct Row {
        const char* name;
        std::string bytes;
        richtext::LoadReport expected;
    };
    const Row rows[] = {
        {"plain lines",
         "a\r\nbc\n\n",
         {.fileSize = 7,
          .characters = 6,
          .lines = 4,
          .longestLine = 2,
          .status = richtext::ReadStatus::PlainText}},
        {"the longest line last",
         "ab\ncdef",
         {.fileSize = 7,
          .characters = 7,
          .lines = 2,
          .longestLine = 4,
          .status = richtext::ReadStatus::PlainText}},
        // Characters with a byte 0x0A in their UTF-16 units are no line breaks.
        {"U+010A and U+0A0A",
         "\xc4\x8a\n\xe0\xa8\x8a\xc4\x8a",
         {.fileSize = 8,
          .characters = 4,
          .lines = 2,
          .longestLine = 2,
          .status = richtext::ReadStatus::PlainText}},
        {"bad UTF-8",
         "\xc3\xa9\xff",
         {.fileSize = 3,
          .characters = 2,
          .lines = 1,
          .longestLine = 2,
          .status = richtext::ReadStatus::PlainText,
          .invalidBytes = 1}},
        {"cut RTF",
         "{\\rtf1 a\\par b",
         {.fileSize = 14,
          .characters = 3,
          .lines = 2,
          .longestLine = 1,
          .status = richtext::ReadStatus::UnbalancedGroups,
          .damageOffset = 14}},
        {"whole RTF", "{\\rtf1 a}", {.fileSize = 9, .characters = 1, .lines = 1, .longestLine = 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        richtext::Document document;
        std::optional<richtext::LoadReport> seen;
        const auto error = document.loadFile(write(row.bytes), [&](const richtext::LoadReport& r) {
            seen = r;
            return std::optional<std::string>();
        });
        ASSERT_EQ(error, std::nullopt);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->fileSize, row.expected.fileSize);
        EXPECT_EQ(seen->characters, row.expected.characters);
        EXPECT_EQ(document.text().size(), row.expected.characters);
        EXPECT_EQ(seen->lines, row.expected.lines);
        EXPECT_EQ(seen->longestLine, row.expected.longestLine);
        EXPECT_EQ(seen->status, row.expected.status);
        EXPECT_EQ(seen->damageOffset, row.expected.damageOffset);
        EXPECT_EQ(seen->invalidBytes, row.expected.invalidBytes);
    }
}

// A document just read has room to be typed into: the first edits do not copy its whole text,
// which for a large document would need a second copy of it at once.
TEST_F(DocumentLoad, firstEditsCopyNothingOfTheText) {
    std::string line;
    for (int i = 0; i < 60; ++i)
        line += "word ";
    line += '\n';
    std::string plain;
    // Larger than a block of the buffer, which an edit may take.
    while (plain.size() < 1'200'000)
        plain += line;
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"UTF-8", plain},
        {"UTF-8 with CRLF breaks",
         [&] {
             std::string crlf;
             for (const char c : plain)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"UTF-16",
         [&] {
             std::string utf16 = "\xff\xfe";
             for (const char c : plain)
                 utf16 += std::string{c, '\0'};
             return utf16;
         }()},
        {"RTF", "{\\rtf1 " + plain + "}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        richtext::Document document;
        ASSERT_EQ(document.loadFile(write(row.bytes)), std::nullopt);
        const std::size_t size = document.text().size();
        ASSERT_GT(size, std::size_t{300'000});
        {
            // Nothing as large as the text may be allocated.
            const test_support::ShortOfMemory short_(size);
            for (const Edit& edit : {Edit{size / 2, 0, u"x"}, Edit{size / 2 + 1, 0, u"yz"},
                                     Edit{10, 3, u"abcd"}, Edit{size + 3, 0, u"!"}})
                EXPECT_NO_THROW(document.replace(edit.position, edit.count, edit.with));
            EXPECT_EQ(document.text().size(), size + 5);
        }
    }
}

TEST_F(DocumentLoad, refusalKeepsTheContentAndNamesTheFile) {
    richtext::Document document;
    document.setText(u"kept");
    const std::string path = write("new text");
    const auto error = document.loadFile(
        path, [](const richtext::LoadReport&) { return std::optional<std::string>("too large"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), path + ": too large");
    EXPECT_FALSE(error->cancelled);
    EXPECT_EQ(richtext::toString(document.text()), u"kept");
}

// A character beyond the BMP whose two halves lie in two blocks, and a CRLF read across two of
// the reader's slices, come back as they were from a save and a read.
TEST_F(DocumentLoad, splitPairsAndBreaksComeBackWhole) {
    const std::size_t block = richtext::DocumentText::blockCapacity;
    std::u16string text(block - 1, u'a');
    text += u"\U0001F600b\n";
    richtext::Document document;
    document.setText(text);
    ASSERT_EQ(document.text().size(), text.size());
    ASSERT_EQ(document.text()[block - 1], u'\xD83D'); // the first half ends the first block
    ASSERT_EQ(document.saveFile(m_path.string()), std::nullopt);
    richtext::Document reader;
    ASSERT_EQ(reader.loadFile(m_path.string()), std::nullopt);
    EXPECT_TRUE(richtext::toString(reader.text()) == text);

    // Plain text, a CRLF at every place around the end of the reader's first slices.
    for (std::size_t at = (1 << 16) - 3; at < (1 << 16) + 3; ++at) {
        std::string plain(at, 'x');
        plain += "\r\ny\r\n";
        richtext::Document read;
        ASSERT_EQ(read.loadFile(write(plain)), std::nullopt);
        EXPECT_TRUE(richtext::toString(read.text()) == std::u16string(at, u'x') + u"\ny\n") << at;
    }
}

// A progress that answers true up to its `stopAt`-th report (counted from 0) and false there;
// it keeps what it was told.
struct StopAt {
    std::size_t stopAt = std::size_t(-1);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told{};

    richtext::Progress progress() {
        return [this](std::uint64_t done, std::uint64_t total) {
            told.emplace_back(done, total);
            return told.size() - 1 != stopAt;
        };
    }
};

// Given files of several steps of reading and of making the text (plain UTF-8 with characters
// and broken sequences where the steps meet, UTF-16, RTF), a load told its progress reads what
// one without does, telling a rising count up to its total; one stopped at any report says it
// was cancelled and keeps the content. Failures are no cancel.
TEST_F(DocumentLoad, progressRisesAndAStopAnywhereKeepsTheContent) {
    constexpr std::size_t step = std::size_t{8} << 20;
    std::string mixed(17 << 20, 'x');
    mixed.replace(step - 1, 2, "\xc3\xa9");           // a character across the first step
    mixed.replace(2 * step - 2, 4, "\xe2\x82\xff\n"); // a broken one just before the second
    mixed.replace(100, 3, "\r\n\r");
    std::string utf16 = "\xff\xfe";
    for (int i = 0; i < (9 << 20); ++i)
        utf16 += i % 100 == 99 ? std::string("\n\0", 2) : std::string("y\0", 2);
    const std::string rtf = "{\\rtf1 " + std::string(17 << 20, 'z') + "\\par \\u233? end}";
    struct Row {
        const char* name;
        const std::string& bytes;
    };
    for (const Row& row : {Row{"UTF-8", mixed}, Row{"UTF-16", utf16}, Row{"RTF", rtf}}) {
        SCOPED_TRACE(row.name);
        const std::string path = write(row.bytes);
        std::vector<richtext::LoadReport> seen;
        const richtext::LoadCheck check = [&](const richtext::LoadReport& report) {
            seen.push_back(report);
            return std::optional<std::string>();
        };
        richtext::Document plain, told;
        ASSERT_EQ(plain.loadFile(path, check), std::nullopt);
        StopAt whole;
        ASSERT_EQ(told.loadFile(path, check, whole.progress()), std::nullopt);
        EXPECT_TRUE(richtext::toString(told.text()) == richtext::toString(plain.text()));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].characters, seen[0].characters);
        EXPECT_EQ(seen[1].lines, seen[0].lines);
        EXPECT_EQ(seen[1].invalidBytes, seen[0].invalidBytes);
        EXPECT_EQ(seen[1].status, seen[0].status);

        ASSERT_GE(whole.told.size(), 5u); // in steps, not once at the end
        for (std::size_t i = 0; i < whole.told.size(); ++i) {
            EXPECT_EQ(whole.told[i].second, 2 * row.bytes.size()); // reading, then the text
            EXPECT_LE(whole.told[i].first, whole.told[i].second);
            if (i > 0) {
                EXPECT_GE(whole.told[i].first, whole.told[i - 1].first);
            }
        }
        EXPECT_EQ(whole.told.back().first, 2 * row.bytes.size());

        for (std::size_t stopAt = 0; stopAt < whole.told.size(); ++stopAt) {
            SCOPED_TRACE(stopAt);
            richtext::Document document;
            document.setText(u"kept");
            StopAt stop{stopAt};
            const auto error = document.loadFile(path, check, stop.progress());
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->cancelled);
            EXPECT_EQ(error->path, path);
            EXPECT_EQ(richtext::toString(document.text()), u"kept");
            EXPECT_EQ(stop.told.size(), stopAt + 1); // nothing more is done once stopped
        }
    }

    richtext::Document document;
    const auto missing = document.loadFile(m_path.string() + ".gone", {}, StopAt().progress());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->cancelled);
}

// Given a document of several steps of writing, a save stopped at any report says it was
// cancelled and leaves the folder as it was: the old file byte for byte (also one with another
// name, written in place), no new file where there was none, and no temporary file.
TEST_F(DocumentLoad, aSaveStoppedAnywhereLeavesTheFolderAsItWas) {
    namespace fs = std::filesystem;
    const fs::path folder = m_path.string() + ".d";
    fs::create_directory(folder);
    const fs::path doc = folder / "doc.rtf";
    richtext::Document document;
    document.setText(std::u16string(17 << 20, u'y'));

    StopAt whole;
    ASSERT_EQ(document.saveFile((folder / "first.rtf").string(), whole.progress()), std::nullopt);
    ASSERT_GE(whole.told.size(), 3u);
    for (const auto& [done, total] : whole.told)
        EXPECT_LT(done, total); // the total is a guess: the bar never runs past its end
    fs::remove(folder / "first.rtf");

    const auto listing = [&] {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    };
    enum class Before { None, File, HardLinked };
    for (const Before before : {Before::None, Before::File, Before::HardLinked}) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        if (before != Before::None)
            std::ofstream(doc, std::ios::binary) << "{\\rtf1 old}";
        if (before == Before::HardLinked)
            fs::create_hard_link(doc, folder / "other.rtf");
        const auto was = listing();
        // Written in place, a save is stopped before it begins or not at all.
        const std::size_t reports = before == Before::HardLinked ? 1 : whole.told.size();
        for (std::size_t stopAt = 0; stopAt < reports; ++stopAt) {
            SCOPED_TRACE(testing::Message() << "before " << int(before) << ", stop " << stopAt);
            StopAt stop{stopAt};
            const auto error = document.saveFile(doc.string(), stop.progress());
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->cancelled);
            EXPECT_EQ(listing(), was);
        }
    }
    fs::remove_all(folder);
}

} // namespace
