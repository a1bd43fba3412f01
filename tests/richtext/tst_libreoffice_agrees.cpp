// An independent reader agrees: LibreOffice extracts from what saveFile writes the very text that
// was saved. Its text export ends every paragraph with a line feed, starts with a byte-order mark
// and marks runs of spaces with U+2006; those are undone before comparing, nothing else.
#include "document.h"
#include "utf.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TextCase {
    const char* name;
    std::u16string text;
};

void PrintTo(const TextCase& row, std::ostream* os) {
    *os << row.name;
}

const std::vector<TextCase>& cases() {
    static const std::vector<TextCase> rows = {
        {"empty", u""},
        {"one_word", u"abc"},
        {"only_line_break", u"\n"},
        {"lone_trailing_line_break", u"two lines\nand the end\n"},
        {"empty_lines", u"first\n\n\nafter two empty lines"},
        {"rtf_specials", u"C:\\path\\to {file} \\par not a paragraph"},
        {"tabs", u"name\tvalue\n\tindented\t\tdouble"},
        {"runs_of_spaces", u"a  b   c    d"},
        {"leading_space_after_break", u"line\n  indented"},
        {"latin1", u"Gr\u00fc\u00dfe, \u00e7a va? na\u00efve \u00bd \u00a9"},
        {"windows1252_specials", u"\u20ac 5 \u2014 \u201cquoted\u201d \u2026 \u2122 \u0160\u017e"},
        {"question_marks_beside_fallbacks", u"\u00e9?\u4e2d??"},
        {"cjk", u"\u4e2d\u6587\u6587\u672c \u65e5\u672c\u8a9e \ud55c\uad6d\uc5b4"},
        {"cyrillic_greek", u"\u041f\u0440\u0438\u0432\u0435\u0442 \u0391\u03b8\u03ae\u03bd\u03b1"},
        {"rtl", u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"},
        {"emoji_astral", u"smile \U0001F600 and \U0001F468\u200D\U0001F469 \U00010348"},
        {"combining", u"e\u0301 a\u0308"},
    };
    return rows;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What LibreOffice's export should hold for a document whose text is `text`.
std::u16string asExported(std::u16string text) {
    if (text.empty() || text.back() != u'\n')
        text.push_back(u'\n');
    return text;
}

// Removes the byte-order mark and turns each U+2006 + space back into the space it stands for.
std::u16string normalized(std::u16string text) {
    if (!text.empty() && text.front() == u'\ufeff')
        text.erase(0, 1);
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\u2006' && i + 1 < text.size() && text[i + 1] == u' ')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

pid_t spawnConversion(const fs::path& rtf, const fs::path& work) {
    const std::string profile = "-env:UserInstallation=file://" + (work / "profile").string();
    const std::string outdir = (work / "out").string();
    const std::string log = (work / "soffice.log").string();
    const std::string input = rtf.string();
    std::vector<std::string> args = {"timeout",
                                     "300",
                                     "soffice",
                                     profile,
                                     "--headless",
                                     "--convert-to",
                                     "txt:Text (encoded):UTF8",
                                     "--outdir",
                                     outdir,
                                     input};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int result = ::posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

class LibreOffice : public testing::TestWithParam<TextCase> {
public:
    // Saves every text and converts each file in its own soffice process with its own fresh
    // profile (one process for many files was seen to stop part-way), a few at a time.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "nimo-lo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        std::vector<std::pair<std::string, fs::path>> queue;
        for (const TextCase& row : cases()) {
            const fs::path work = s_root / row.name;
            fs::create_directories(work / "out");
            richtext::Document document;
            document.setText(row.text);
            const fs::path rtf = work / (std::string(row.name) + ".rtf");
            const auto error = document.saveFile(rtf.string());
            ASSERT_EQ(error, std::nullopt) << error->message();
            queue.emplace_back(row.name, rtf);
        }
        constexpr std::size_t parallel = 4;
        std::map<pid_t, std::string> running;
        std::size_t next = 0;
        while (next < queue.size() || !running.empty()) {
            while (next < queue.size() && running.size() < parallel) {
                const auto& [name, rtf] = queue[next++];
                const pid_t pid = spawnConversion(rtf, rtf.parent_path());
                ASSERT_GT(pid, 0) << "cannot start soffice";
                running.emplace(pid, name);
            }
            int status = 0;
            const pid_t done = ::waitpid(-1, &status, 0);
            if (done < 0)
                break;
            running.erase(done);
        }
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(s_root, ignored);
    }

    static fs::path s_root;
};

fs::path LibreOffice::s_root;

TEST_P(LibreOffice, ExtractsTheSavedText) {
    const fs::path work = s_root / GetParam().name;
    const fs::path txt = work / "out" / (std::string(GetParam().name) + ".txt");
    ASSERT_TRUE(fs::exists(txt)) << "soffice wrote no text; its output:\n"
                                 << readBytes(work / "soffice.log")
                                 << "(is soffice installed? see scripts/packages-test.txt)";
    const std::u16string exported = normalized(richtext::utf8ToUtf16(readBytes(txt)));
    EXPECT_EQ(richtext::utf16ToUtf8(exported), richtext::utf16ToUtf8(asExported(GetParam().text)))
        << "saved as:\n"
        << readBytes(work / (std::string(GetParam().name) + ".rtf"));
}

INSTANTIATE_TEST_SUITE_P(Texts, LibreOffice, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TextCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
