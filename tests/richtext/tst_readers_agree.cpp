// Independent readers agree: LibreOffice, unrtf and pandoc each read what saveFile writes, and
// give the very text that was saved, or, where a reader is known to fall short, exactly what the
// row states it gives instead and why. A reader that starts to agree where it did not fails too,
// so the table stays true.
//
// Each reader's own way of writing text is undone before comparing, nothing else:
//  - LibreOffice's text export ends every paragraph with a line feed and starts with a
//    byte-order mark. (It would also put U+2006 into runs of spaces, but not in a file that names
//    its generator, as the writer's do: that is checked here too.)
//  - unrtf (--html, its only complete output) writes <br> for a line break, entities for what is
//    not ASCII (named ones as its own html.conf names them, numeric ones per UTF-16 unit) and
//    &nbsp; (U+00A0) for a space it must keep; its text is what lies between the body's tags,
//    without the line breaks of the HTML source.
//  - pandoc's plain text (--wrap=none) separates paragraphs with an empty line and ends with a
//    line feed.
//
// soffice now and then dies at start-up without writing anything (an uncaught
// WrappedTargetRuntimeException, more often on a loaded machine); such a conversion is started
// again with a fresh profile, a few times at most, and the retries are reported.
#include "document.h"
#include "spawn_process.h"
#include "utf.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one reader must give for a text: the text itself, or what the row states instead.
struct Reading {
    std::optional<std::u16string> instead;
    const char* why = nullptr;
};
const Reading agrees{};
Reading gives(std::u16string text, const char* why) {
    return Reading{std::move(text), why};
}

struct TextCase {
    const char* name;
    std::u16string text;
    Reading libreOffice = agrees;
    Reading unrtf = agrees;
    Reading pandoc = agrees;
};

void PrintTo(const TextCase& row, std::ostream* os) {
    *os << row.name;
}

// The known shortcomings, named once.
constexpr const char* kPandocDropsEmptyParagraphs =
    "pandoc keeps no empty paragraph, so an empty line is lost";
constexpr const char* kPandocFoldsSpaces =
    "pandoc's plain text folds a tab or a run of spaces into one space and trims paragraphs";
constexpr const char* kPandocSurrogates =
    "pandoc 2.17 reads each \\uN of a surrogate pair alone, as U+FFFD";
constexpr const char* kUnrtfFoldsSpaces = "unrtf writes one space for a run of spaces";
constexpr const char* kUnrtfTabStops =
    "unrtf writes a tab as no-break spaces up to the next multiple of eight";

std::u16string noBreakSpaces(std::size_t count) {
    return std::u16string(count, u'\u00a0');
}

const std::vector<TextCase>& cases() {
    static const std::vector<TextCase> rows = {
        // Layout: lines, paragraphs, spaces and tabs.
        {"empty", u""},
        {"one_word", u"abc"},
        {.name = "only_line_break",
         .text = u"\n",
         .pandoc = gives(u"", kPandocDropsEmptyParagraphs)},
        {.name = "lone_trailing_line_break",
         .text = u"two lines\nand the end\n",
         .pandoc = gives(u"two lines\nand the end", kPandocDropsEmptyParagraphs)},
        {.name = "empty_lines",
         .text = u"first\n\n\nafter two empty lines",
         .pandoc = gives(u"first\nafter two empty lines", kPandocDropsEmptyParagraphs)},
        {"multi_line", u"First line of the note.\nSecond line.\nThird and last line."},
        {.name = "tabs",
         .text = u"name\tvalue\n\tindented\t\tdouble",
         .unrtf = gives(u"name" + noBreakSpaces(4) + u"value\n" + noBreakSpaces(8) + u"indented" +
                            noBreakSpaces(16) + u"double",
                        kUnrtfTabStops),
         .pandoc = gives(u"name value\nindented double", kPandocFoldsSpaces)},
        {.name = "tab_first",
         .text = u"\tstarts with a tab",
         .unrtf = gives(noBreakSpaces(8) + u"starts with a tab", kUnrtfTabStops),
         .pandoc = gives(u"starts with a tab", kPandocFoldsSpaces)},
        {.name = "runs_of_spaces",
         .text = u"a  b   c    d",
         .unrtf = gives(u"a b c d", kUnrtfFoldsSpaces),
         .pandoc = gives(u"a b c d", kPandocFoldsSpaces)},
        {.name = "leading_space_after_break",
         .text = u"line\n  indented",
         .unrtf = gives(u"line\n indented", kUnrtfFoldsSpaces),
         .pandoc = gives(u"line\nindented", kPandocFoldsSpaces)},
        {.name = "leading_spaces",
         .text = u"   three spaces first",
         .unrtf = gives(u" three spaces first", kUnrtfFoldsSpaces),
         .pandoc = gives(u"three spaces first", kPandocFoldsSpaces)},
        {.name = "trailing_spaces",
         .text = u"trailing spaces   \nnext",
         .unrtf = gives(u"trailing spaces \nnext", kUnrtfFoldsSpaces),
         .pandoc = gives(u"trailing spaces\nnext", kPandocFoldsSpaces)},
        {"no_break_spaces", u"10\u00a0km and 5\u00a0\u00a0m"},
        {"long_paragraph", std::u16string(40, u'x') + u" " + std::u16string(2000, u'y') + u" end"},
        // RTF's own characters, and text that looks like RTF.
        {"rtf_specials", u"C:\\path\\to {file} \\par not a paragraph"},
        {"backslashes", u"\\\\ two, \\ one, and one at the end \\"},
        {"braces", u"{}{{}} and }{"},
        {"brace_first", u"{starts with a brace}"},
        {"backslash_first", u"\\starts with a backslash"},
        {"looks_like_group", u"{\\b not bold} {\\*\\generator x;}"},
        {"looks_like_unicode", u"\\u233? is not \u00e9, \\uc0 is no count"},
        {"looks_like_hex", u"\\'e9 is not \u00e9 either"},
        {"looks_like_header", u"{\\rtf1\\ansi not a header}"},
        {"digits_after_escape", u"\\123 {456}"},
        {"question_marks", u"? ?? what?"},
        {"question_marks_beside_fallbacks", u"\u00e9?\u4e2d??"},
        {"ascii_punctuation", u"!\"#$%&'()*+,-./:;<=>?@[]^_`|~"},
        // Latin scripts: Windows-1252 and beyond it.
        {"latin1", u"Gr\u00fc\u00dfe, \u00e7a va? na\u00efve \u00bd \u00a9"},
        {"latin1_letters", u"\u00c0\u00c9\u00ce\u00d5\u00dc\u00dd\u00de\u00df \u00e0\u00e9\u00ee"
                           u"\u00f5\u00fc\u00fd\u00fe\u00ff"},
        {"windows1252_specials", u"\u20ac 5 \u2014 \u201cquoted\u201d \u2026 \u2122 \u0160\u017e"},
        {"polish", u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144"},
        {"czech", u"P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148"},
        {"turkish", u"\u0130stanbul \u0131\u011fd\u0131r \u015ei\u015fli"},
        // Other scripts.
        {"cyrillic_greek", u"\u041f\u0440\u0438\u0432\u0435\u0442 \u0391\u03b8\u03ae\u03bd\u03b1"},
        {"russian", u"\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 "
                    u"\u044d\u0442\u0438\u0445 \u043c\u044f\u0433\u043a\u0438\u0445"},
        {"ukrainian",
         u"\u0407\u0436\u0430\u043a \u0491\u0430\u0432\u0430 \u0454\u043d\u043e\u0442"},
        {"greek", u"\u039e\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 \u03c4\u03b7\u03bd "
                  u"\u03c8\u03c5\u03c7\u03bf\u03c6\u03b8\u03cc\u03c1\u03b1"},
        {"rtl", u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"},
        {"arabic", u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645"},
        {"hebrew_points", u"\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd"},
        {"mixed_bidi", u"Hebrew \u05e9\u05dc\u05d5\u05dd and English"},
        {"cjk", u"\u4e2d\u6587\u6587\u672c \u65e5\u672c\u8a9e \ud55c\uad6d\uc5b4"},
        {"chinese_sentence", u"\u6211\u80fd\u541e\u4e0b\u73bb\u7483\u800c\u4e0d\u4f24\u8eab"
                             u"\u4f53\u3002"},
        {"japanese_kana", u"\u3044\u308d\u306f \u30ab\u30bf\u30ab\u30ca \uff76\uff80\uff76\uff85"},
        {"thai", u"\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 \u0e2a\u0e27\u0e31\u0e2a\u0e14"
                 u"\u0e35"},
        {"devanagari", u"\u0928\u092e\u0938\u094d\u0924\u0947"},
        {"math_symbols", u"\u2200x \u2208 \u211d: x\u00b2 \u2265 0, \u2260 \u221e \u2248 "
                         u"\u221a2"},
        {.name = "emoji_astral",
         .text = u"smile \U0001F600 and \U0001F468\u200D\U0001F469 \U00010348",
         .pandoc = gives(u"smile \uFFFD\uFFFD and \uFFFD\uFFFD\u200D\uFFFD\uFFFD \uFFFD\uFFFD",
                         kPandocSurrogates)},
        {.name = "emoji_modifiers",
         .text = u"\U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA \u2764\uFE0F",
         .pandoc = gives(u"\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD \u2764\uFE0F",
                         kPandocSurrogates)},
        {"combining", u"e\u0301 a\u0308"},
        {"combining_stack", u"a\u0301\u0323 o\u0308\u0304 n\u0303"},
        {"invisible_format_characters", u"zero\u200bwidth soft\u00adhyphen"},
        {.name = "scripts_line_by_line",
         .text = u"English\n\u0420\u0443\u0441\u0441\u043a\u0438\u0439\n"
                 u"\u4e2d\u6587\n\u05e2\u05d1\u05e8\u05d9\u05ea\n\U0001F600",
         .pandoc = gives(u"English\n\u0420\u0443\u0441\u0441\u043a\u0438\u0439\n"
                         u"\u4e2d\u6587\n\u05e2\u05d1\u05e8\u05d9\u05ea\n\uFFFD\uFFFD",
                         kPandocSurrogates)},
    };
    return rows;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// LibreOffice --------------------------------------------------------------------------------

// What LibreOffice's export holds for a document whose text is `text`.
std::u16string libreOfficeExpects(std::u16string text) {
    if (text.empty() || text.back() != u'\n')
        text.push_back(u'\n');
    return text;
}

// Removes the byte-order mark.
std::u16string fromLibreOffice(std::u16string text) {
    if (!text.empty() && text.front() == u'\ufeff')
        text.erase(0, 1);
    return text;
}

// unrtf ----------------------------------------------------------------------------------------

// Entity names as unrtf's own html.conf spells them: a line with a decimal code point, the entity
// on the next.
const std::map<std::string, char32_t>& unrtfEntities() {
    static const std::map<std::string, char32_t> names = [] {
        std::map<std::string, char32_t> table = {
            {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}};
        std::ifstream conf("/usr/share/unrtf/html.conf");
        std::string line;
        std::optional<char32_t> code;
        while (std::getline(conf, line)) {
            if (code && line.size() > 3 && line[0] == '\t' && line[1] == '&' && line.back() == ';')
                table.emplace(line.substr(2, line.size() - 3), *code);
            code.reset();
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                code = char32_t(std::stoul(line));
        }
        return table;
    }();
    return names;
}

// The text of unrtf's HTML: its body without tags, <br> as a line feed, entities decoded.
std::u16string fromUnrtf(const std::string& html) {
    std::size_t begin = html.find("<body>");
    const std::size_t end = html.rfind("</body>");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return u"(no body in unrtf's output)";
    begin += 6;
    std::u16string out;
    for (std::size_t i = begin; i < end;) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t close = html.find('>', i);
            if (html.compare(i, 4, "<br>") == 0)
                out.push_back(u'\n');
            i = close == std::string::npos ? end : close + 1;
        } else if (c == '&') {
            const std::size_t semi = html.find(';', i);
            const std::string name = html.substr(i + 1, semi - i - 1);
            if (!name.empty() && name[0] == '#') {
                // One UTF-16 unit each: a surrogate pair comes as two entities.
                out.push_back(char16_t(std::stoul(name.substr(1))));
            } else if (const auto it = unrtfEntities().find(name); it != unrtfEntities().end()) {
                richtext::appendCodePoint(it->second, out);
            } else {
                out += u"&" + richtext::utf8ToUtf16(name) + u";";
            }
            i = semi + 1;
        } else if (c == '\n') {
            ++i; // the HTML source's own line breaks
        } else {
            std::size_t run = i;
            while (run < end && html[run] != '<' && html[run] != '&' && html[run] != '\n')
                ++run;
            richtext::appendUtf8AsUtf16(std::string_view(html).substr(i, run - i), out);
            i = run;
        }
    }
    return out;
}

// pandoc ---------------------------------------------------------------------------------------

// Paragraphs separated by one line feed, none at the end.
std::u16string fromPandoc(std::u16string text) {
    if (!text.empty() && text.back() == u'\n')
        text.pop_back();
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

// Running the readers ----------------------------------------------------------------------------

enum class Reader { LibreOffice, Unrtf, Pandoc };
constexpr Reader kReaders[] = {Reader::LibreOffice, Reader::Unrtf, Reader::Pandoc};

const char* readerName(Reader reader) {
    switch (reader) {
    case Reader::LibreOffice:
        return "LibreOffice";
    case Reader::Unrtf:
        return "unrtf";
    case Reader::Pandoc:
        return "pandoc";
    }
    return "?";
}

// Where each reader's output of a row goes, and its messages.
fs::path outputPath(const fs::path& work, const std::string& name, Reader reader) {
    switch (reader) {
    case Reader::LibreOffice:
        return work / "out" / (name + ".txt");
    case Reader::Unrtf:
        return work / "unrtf.html";
    case Reader::Pandoc:
        return work / "pandoc.txt";
    }
    return {};
}

fs::path logPath(const fs::path& work, Reader reader, int attempt) {
    return work / (std::string(readerName(reader)) + "-" + std::to_string(attempt) + ".log");
}

// Starts one reader on one file, its output in outputPath (soffice writes that itself), its
// messages in logPath. soffice gets a profile of its own for each attempt.
pid_t spawnReader(Reader reader, const fs::path& rtf, const std::string& name, int attempt) {
    const fs::path work = rtf.parent_path();
    const std::string input = rtf.string();
    const std::string log = logPath(work, reader, attempt).string();
    const std::string output = outputPath(work, name, reader).string();
    std::vector<std::string> args = {"timeout", "300"};
    switch (reader) {
    case Reader::LibreOffice:
        args.insert(args.end(), {"soffice",
                                 "-env:UserInstallation=file://" +
                                     (work / ("profile-" + std::to_string(attempt))).string(),
                                 "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                                 "--outdir", (work / "out").string(), input});
        break;
    case Reader::Unrtf:
        args.insert(args.end(), {"unrtf", "--html", input});
        break;
    case Reader::Pandoc:
        args.insert(args.end(), {"pandoc", "--from=rtf", "--to=plain", "--wrap=none", input});
        break;
    }
    // soffice writes its text to a file of its own; its messages all go to the log.
    testsupport::StandardStreams streams;
    if (reader == Reader::LibreOffice) {
        streams.output = log;
        streams.errorToOutput = true;
    } else {
        streams.output = output;
        streams.error = log;
    }
    return testsupport::spawnProcess(std::move(args), streams);
}

// One soffice for every file at once: its start-up, with a profile of its own to make, takes far
// longer than a conversion. It writes name.txt for each name.rtf into outdir.
pid_t spawnLibreOfficeOnAll(const std::vector<fs::path>& rtfs, const fs::path& outdir,
                            const fs::path& profile, const fs::path& log) {
    std::vector<std::string> args = {"timeout",
                                     "600",
                                     "soffice",
                                     "-env:UserInstallation=file://" + profile.string(),
                                     "--headless",
                                     "--convert-to",
                                     "txt:Text (encoded):UTF8",
                                     "--outdir",
                                     outdir.string()};
    for (const fs::path& rtf : rtfs)
        args.push_back(rtf.string());
    testsupport::StandardStreams streams;
    streams.output = log.string();
    streams.errorToOutput = true;
    return testsupport::spawnProcess(std::move(args), streams);
}

// A soffice that died without output is started again this many times at most.
constexpr int kRetries = 3;
// What timeout(1) returns when it had to stop a reader: a hang is a fault of its own, not retried.
constexpr int kTimedOut = 124;

class Readers : public testing::TestWithParam<TextCase> {
public:
    // Saves every text and runs each reader on each file, a few processes at a time.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "nimo-readers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        struct Job {
            std::string name;
            fs::path rtf;
            Reader reader;
        };
        std::vector<Job> queue;
        std::vector<fs::path> rtfs;
        for (const TextCase& row : cases()) {
            const fs::path work = s_root / row.name;
            fs::create_directories(work / "out");
            richtext::Document document;
            document.setText(row.text);
            const fs::path rtf = work / (std::string(row.name) + ".rtf");
            const auto error = document.saveFile(rtf.string());
            ASSERT_EQ(error, std::nullopt) << error->message();
            rtfs.push_back(rtf);
            for (const Reader reader : kReaders)
                if (reader != Reader::LibreOffice)
                    queue.push_back(Job{row.name, rtf, reader});
        }
        // LibreOffice first, on every file; a file it wrote nothing for gets a soffice of its own
        // below, as a retry, with that run's messages as its first attempt's.
        const fs::path allOut = s_root / "out";
        const fs::path allLog = s_root / "libreoffice-all.log";
        const pid_t all = spawnLibreOfficeOnAll(rtfs, allOut, s_root / "profile-all", allLog);
        ASSERT_GT(all, 0) << "cannot start soffice";
        int allStatus = 0;
        ASSERT_EQ(::waitpid(all, &allStatus, 0), all);
        for (std::size_t i = 0; i < rtfs.size(); ++i) {
            const std::string name = cases()[i].name;
            const fs::path work = rtfs[i].parent_path();
            const fs::path written = allOut / (name + ".txt");
            if (fs::exists(written)) {
                fs::rename(written, outputPath(work, name, Reader::LibreOffice));
            } else {
                fs::copy_file(allLog, logPath(work, Reader::LibreOffice, 0));
                queue.push_back(Job{name, rtfs[i], Reader::LibreOffice});
            }
        }
        constexpr std::size_t parallel = 4;
        struct Running {
            std::size_t job;
            int attempt;
        };
        std::map<pid_t, Running> running;
        std::size_t next = 0;
        const auto start = [&](std::size_t job, int attempt) {
            const Job& j = queue[job];
            const pid_t pid = spawnReader(j.reader, j.rtf, j.name, attempt);
            if (pid > 0)
                running.emplace(pid, Running{job, attempt});
            return pid > 0;
        };
        while (next < queue.size() || !running.empty()) {
            while (next < queue.size() && running.size() < parallel) {
                // soffice here is already a retry after the run on every file.
                const bool retry = queue[next].reader == Reader::LibreOffice;
                if (retry)
                    s_retries[queue[next].name] = 1;
                ASSERT_TRUE(start(next, retry ? 1 : 0))
                    << "cannot start " << readerName(queue[next].reader);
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
            const Job& job = queue[ended.job];
            const bool timedOut = WIFEXITED(status) && WEXITSTATUS(status) == kTimedOut;
            if (job.reader != Reader::LibreOffice ||
                fs::exists(outputPath(job.rtf.parent_path(), job.name, job.reader)) || timedOut ||
                ended.attempt == kRetries)
                continue;
            s_retries[job.name] = ended.attempt + 1;
            std::cout << "soffice wrote nothing for " << job.name << " (attempt "
                      << ended.attempt + 1 << "), starting it again with a fresh profile\n";
            ASSERT_TRUE(start(ended.job, ended.attempt + 1)) << "cannot start soffice";
        }
        int total = 0;
        for (const auto& [name, count] : s_retries)
            total += count;
        std::cout << "soffice retries: " << total << " in " << s_retries.size() << " of "
                  << cases().size() << " conversions\n";
    }

    static void TearDownTestSuite() {
        std::cout << "texts each reader gives exactly, of " << cases().size() << ":";
        for (const Reader reader : kReaders)
            std::cout << " " << readerName(reader) << " " << s_agreed[reader];
        std::cout << "\n";
        std::error_code ignored;
        fs::remove_all(s_root, ignored);
    }

    // All messages of one reader on one row, oldest attempt first.
    static std::string logs(const fs::path& work, Reader reader) {
        std::string text;
        for (int attempt = 0; attempt <= kRetries; ++attempt) {
            const fs::path log = logPath(work, reader, attempt);
            if (fs::exists(log))
                text += "attempt " + std::to_string(attempt + 1) + ":\n" + readBytes(log);
        }
        return text;
    }

    static fs::path s_root;
    static std::map<std::string, int> s_retries;
    static std::map<Reader, int> s_agreed;
};

fs::path Readers::s_root;
std::map<std::string, int> Readers::s_retries;
std::map<Reader, int> Readers::s_agreed;

TEST_P(Readers, GiveTheSavedText) {
    const TextCase& row = GetParam();
    const fs::path work = s_root / row.name;
    const auto retried = s_retries.find(row.name);
    RecordProperty("soffice_retries", retried == s_retries.end() ? 0 : retried->second);
    const std::string saved = readBytes(work / (std::string(row.name) + ".rtf"));
    for (const Reader reader : kReaders) {
        SCOPED_TRACE(readerName(reader));
        const fs::path output = outputPath(work, row.name, reader);
        ASSERT_TRUE(fs::exists(output))
            << readerName(reader) << " wrote nothing; its messages:\n"
            << logs(work, reader) << "(is it installed? see scripts/packages-test.txt)";
        const std::string bytes = readBytes(output);
        std::u16string got;
        std::u16string text = row.text;
        const Reading* expected = nullptr;
        switch (reader) {
        case Reader::LibreOffice:
            got = fromLibreOffice(richtext::utf8ToUtf16(bytes));
            text = libreOfficeExpects(text);
            expected = &row.libreOffice;
            break;
        case Reader::Unrtf:
            got = fromUnrtf(bytes);
            expected = &row.unrtf;
            break;
        case Reader::Pandoc:
            got = fromPandoc(richtext::utf8ToUtf16(bytes));
            expected = &row.pandoc;
            break;
        }
        if (got == text)
            ++s_agreed[reader];
        if (!expected->instead) {
            EXPECT_EQ(richtext::utf16ToUtf8(got), richtext::utf16ToUtf8(text))
                << "saved as:\n"
                << saved << "\n"
                << readerName(reader) << "'s messages:\n"
                << logs(work, reader);
        } else {
            EXPECT_EQ(richtext::utf16ToUtf8(got), richtext::utf16ToUtf8(*expected->instead))
                << "the stated shortcoming (" << expected->why << ") no longer holds; saved as:\n"
                << saved;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Readers, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TextCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
