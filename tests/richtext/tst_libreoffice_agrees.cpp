// An independent reader agrees: LibreOffice extracts from what saveFile writes the very text that
// was saved. Its text export ends every paragraph with a line feed, starts with a byte-order mark
// and marks runs of spaces with U+2006; those are undone before comparing, nothing else.
// soffice now and then dies at start-up without writing anything (an uncaught
// WrappedTargetRuntimeException, more often on a loaded machine); such a conversion is started
// again with a fresh profile, a few times at most, and the retries are reported.
#include "document.h"
#include "utf.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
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

// Starts soffice with a profile of its own for this attempt, its output going to
// soffice-ATTEMPT.log.
pid_t spawnConversion(const fs::path& rtf, const fs::path& work, int attempt) {
    const std::string suffix = std::to_string(attempt);
    const std::string profile =
        "-env:UserInstallation=file://" + (work / ("profile-" + suffix)).string();
    const std::string outdir = (work / "out").string();
    const std::string log = (work / ("soffice-" + suffix + ".log")).string();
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

// A process that died without output is started again this many times at most.
constexpr int kRetries = 3;
// What timeout(1) returns when it had to stop soffice: a hang is a fault of its own, not retried.
constexpr int kTimedOut = 124;

fs::path exportedPath(const fs::path& work, const std::string& name) {
    return work / "out" / (name + ".txt");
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
        struct Running {
            std::size_t row;
            int attempt;
        };
        std::map<pid_t, Running> running;
        std::size_t next = 0;
        const auto start = [&](std::size_t row, int attempt) {
            const fs::path& rtf = queue[row].second;
            const pid_t pid = spawnConversion(rtf, rtf.parent_path(), attempt);
            if (pid > 0)
                running.emplace(pid, Running{row, attempt});
            return pid > 0;
        };
        while (next < queue.size() || !running.empty()) {
            while (next < queue.size() && running.size() < parallel) {
                ASSERT_TRUE(start(next, 0)) << "cannot start soffice";
                ++next;
            }
            int status = 0;
            const pid_t done = ::waitpid(-1, &status, 0);
            if (done < 0)
                break;
            const auto found = running.find(done);
            if (found == running.end())
                continue;
            const Running ended = found->second;
            running.erase(found);
            const auto& [name, rtf] = queue[ended.row];
            const bool timedOut = WIFEXITED(status) && WEXITSTATUS(status) == kTimedOut;
            if (fs::exists(exportedPath(rtf.parent_path(), name)) || timedOut ||
                ended.attempt == kRetries)
                continue;
            s_retries[name] = ended.attempt + 1;
            std::cout << "soffice wrote nothing for " << name << " (attempt " << ended.attempt + 1
                      << "), starting it again with a fresh profile\n";
            ASSERT_TRUE(start(ended.row, ended.attempt + 1)) << "cannot start soffice";
        }
        int total = 0;
        for (const auto& [name, count] : s_retries)
            total += count;
        std::cout << "soffice retries: " << total << " in " << s_retries.size() << " of "
                  << queue.size() << " conversions\n";
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(s_root, ignored);
    }

    // All logs of one conversion, oldest first.
    static std::string logs(const fs::path& work) {
        std::string text;
        for (int attempt = 0; attempt <= kRetries; ++attempt) {
            const fs::path log = work / ("soffice-" + std::to_string(attempt) + ".log");
            if (fs::exists(log))
                text += "attempt " + std::to_string(attempt + 1) + ":\n" + readBytes(log);
        }
        return text;
    }

    static fs::path s_root;
    static std::map<std::string, int> s_retries;
};

fs::path LibreOffice::s_root;
std::map<std::string, int> LibreOffice::s_retries;

TEST_P(LibreOffice, ExtractsTheSavedText) {
    const fs::path work = s_root / GetParam().name;
    const fs::path txt = exportedPath(work, GetParam().name);
    const auto retried = s_retries.find(GetParam().name);
    const int retries = retried == s_retries.end() ? 0 : retried->second;
    RecordProperty("soffice_retries", retries);
    ASSERT_TRUE(fs::exists(txt)) << "soffice wrote no text in " << retries + 1
                                 << " attempts; its output:\n"
                                 << logs(work)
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
