// Loading and saving files: every failure names the path and why, and a failed or interrupted
// save leaves the old file exactly as it was.
#include "document.h"
#include "file_io.h"
#include "rtf_writer.h"
#include "spawn_process.h"
#include "utf.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using richtext::Document;
using richtext::IoError;

namespace {

// Names each generated test after its row.
template <class Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// A fresh folder per test, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "nimo-file-io-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(m_path, ignored)) {
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, std::string_view bytes, fs::perms mode = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fs::permissions(path, mode);
}

// Every name under `dir` with its bytes, so that a comparison before and after shows both a changed
// file and a left-over temporary file.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        entries.emplace_back(name, entry.is_regular_file() ? readBytes(entry.path()) : "<dir>");
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

constexpr uid_t nobody = 65534;

// Runs `action` as a user without privileges, so that permission bits refuse access also when
// the tests run as root (as they do in CI). As root, `dir` is first given to that user, so that
// the files in it are that user's own, as they would be for a user running the editor.
// `inChild` runs `action` in a child process also when no privileges need dropping, for actions
// that change the process (its limits) first.
std::optional<IoError> unprivileged(const fs::path& dir,
                                    const std::function<std::optional<IoError>()>& action,
                                    bool inChild = false) {
    const bool root = ::geteuid() == 0;
    if (!root && !inChild)
        return action();
    if (root) {
        ::lchown(dir.c_str(), nobody, nobody);
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            ::lchown(entry.path().c_str(), nobody, nobody);
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return IoError{"", "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(3);
        if (::access(dir.c_str(), X_OK) != 0) // TMPDIR inside a folder only root may enter
            ::_exit(4);
        // Nothing may leave the child but its exit: an exception would run the remaining tests
        // in it.
        std::optional<IoError> error;
        try {
            error = action();
        } catch (...) {
            ::_exit(5);
        }
        if (error) {
            const std::string report =
                std::to_string(error->code) + '\n' + error->path + '\n' + error->reason;
            [[maybe_unused]] const auto written = ::write(fds[1], report.data(), report.size());
        }
        ::_exit(error ? 1 : 0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 4)
        return IoError{"", "user " + std::to_string(nobody) + " cannot enter " + dir.string()};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5)
        return IoError{"", "an exception left the child"};
    if (WIFSIGNALED(status))
        return IoError{"", "the child ended on signal " + std::to_string(WTERMSIG(status))};
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return IoError{"", "the unprivileged child failed"};
    if (WEXITSTATUS(status) == 0)
        return std::nullopt;
    const auto first = report.find('\n');
    const auto second = report.find('\n', first + 1);
    return IoError{.path = report.substr(first + 1, second - first - 1),
                   .reason = report.substr(second + 1),
                   .code = std::stoi(report.substr(0, first))};
}

const std::string oldBytes = "{\\rtf1 the document as it was before\\par}";
const std::u16string newText = [] {
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"a new line with \u00e9 and {braces}\n";
    return text;
}();

// The new text of an interrupted save: long enough for many writes.
const std::string& interruptedBytes() {
    static const std::string bytes = [] {
        std::u16string text;
        while (text.size() < 200'000)
            text += newText;
        return richtext::writeDocument(text);
    }();
    return bytes;
}

// --- Save failures
// --------------------------------------------------------------------------------

ssize_t noSpaceAtOnce(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

// Takes the first 100 bytes in short writes, then reports a full disk.
ssize_t noSpaceAfter100Bytes(int fd, const void* data, std::size_t size) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 100) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, std::min<std::size_t>(size, 30));
}

int fsyncIoError(int) {
    errno = EIO;
    return -1;
}

// Reports a full disk after spoiling the copy of the old text that an in-place save made beside
// the file, so that putting the old text back fails too.
ssize_t noSpaceAndCopySpoilt(int fd, const void*, std::size_t) {
    const fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().extension() == ".bak")
            fs::resize_file(entry.path(), 0);
    errno = ENOSPC;
    return -1;
}

struct SaveFailureCase {
    const char* name;
    // Prepares `dir` and returns the path to save to.
    fs::path (*setUp)(const fs::path& dir);
    richtext::SaveCalls calls;
    bool asUnprivilegedUser;
    int code; // the errno the error carries, 0 for a cause that is no system call's
    const char* reason;
};

void PrintTo(const SaveFailureCase& row, std::ostream* os) {
    *os << row.name;
}

fs::path existingDocument(const fs::path& dir) {
    writeBytes(dir / "doc.rtf", oldBytes);
    return dir / "doc.rtf";
}

class SaveFailure : public testing::TestWithParam<SaveFailureCase> {};

TEST_P(SaveFailure, NamesPathAndReasonAndLeavesEverythingAsItWas) {
    const SaveFailureCase& row = GetParam();
    const TempDir dir;
    const fs::path path = row.setUp(dir.path());
    const auto before = snapshot(dir.path());

    const std::string bytes = richtext::writeDocument(newText);
    const auto save = [&] { return richtext::replaceFile(path.string(), bytes, row.calls); };
    const auto error = row.asUnprivilegedUser ? unprivileged(dir.path(), save) : save();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, path.string());
    EXPECT_EQ(error->reason, row.reason);
    EXPECT_EQ(error->code, row.code);
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    testing::Values(SaveFailureCase{"missing_folder",
                                    [](const fs::path& d) { return d / "missing" / "doc.rtf"; },
                                    richtext::systemSaveCalls(), false, ENOENT,
                                    "No such file or directory"},
                    SaveFailureCase{"path_is_a_folder",
                                    [](const fs::path& d) {
                                        fs::create_directory(d / "doc.rtf");
                                        writeBytes(d / "doc.rtf" / "inside.txt", "kept");
                                        return d / "doc.rtf";
                                    },
                                    richtext::systemSaveCalls(), false, EISDIR, "Is a directory"},
                    SaveFailureCase{"read_only_file",
                                    [](const fs::path& d) {
                                        writeBytes(d / "doc.rtf", oldBytes, fs::perms(0444));
                                        return d / "doc.rtf";
                                    },
                                    richtext::systemSaveCalls(), true, EACCES, "Permission denied"},
                    // Written in place, and the old text put back when the disk fills.
                    SaveFailureCase{"no_space_in_read_only_folder",
                                    [](const fs::path& d) {
                                        fs::create_directory(d / "ro");
                                        writeBytes(d / "ro" / "doc.rtf", oldBytes);
                                        fs::permissions(d / "ro", fs::perms(0555));
                                        return d / "ro" / "doc.rtf";
                                    },
                                    {noSpaceAfter100Bytes, ::fsync},
                                    true,
                                    ENOSPC,
                                    "No space left on device"},
                    SaveFailureCase{"no_space_for_hard_linked_file",
                                    [](const fs::path& d) {
                                        fs::create_hard_link(existingDocument(d), d / "other.rtf");
                                        return d / "doc.rtf";
                                    },
                                    {noSpaceAfter100Bytes, ::fsync},
                                    false,
                                    ENOSPC,
                                    "No space left on device"},
                    SaveFailureCase{"new_file_in_read_only_folder",
                                    [](const fs::path& d) {
                                        fs::create_directory(d / "ro");
                                        fs::permissions(d / "ro", fs::perms(0555));
                                        return d / "ro" / "doc.rtf";
                                    },
                                    richtext::systemSaveCalls(), true, EACCES, "Permission denied"},
                    SaveFailureCase{"no_space_at_first_write",
                                    existingDocument,
                                    {noSpaceAtOnce, ::fsync},
                                    false,
                                    ENOSPC,
                                    "No space left on device"},
                    SaveFailureCase{"no_space_after_short_writes",
                                    existingDocument,
                                    {noSpaceAfter100Bytes, ::fsync},
                                    false,
                                    ENOSPC,
                                    "No space left on device"},
                    SaveFailureCase{"no_space_for_a_new_file",
                                    [](const fs::path& d) { return d / "new.rtf"; },
                                    {noSpaceAfter100Bytes, ::fsync},
                                    false,
                                    ENOSPC,
                                    "No space left on device"},
                    SaveFailureCase{"fsync_reports_io_error",
                                    existingDocument,
                                    {::write, fsyncIoError},
                                    false,
                                    EIO,
                                    "Input/output error"},
                    SaveFailureCase{"file_of_the_kernel",
                                    [](const fs::path&) { return fs::path("/proc/self/comm"); },
                                    richtext::systemSaveCalls(), false, 0,
                                    "Not a document: a file the system makes under /proc or /sys"},
                    SaveFailureCase{"folder_of_the_kernel",
                                    [](const fs::path&) { return fs::path("/proc/self/new.rtf"); },
                                    richtext::systemSaveCalls(), false, 0,
                                    "Not a document: a file the system makes under /proc or /sys"}),
    rowName<SaveFailureCase>);

// A real full file system, where the kernel lets this process mount one.
// When the old text cannot be put back, the message names its copy where it is: beside the file
// itself, not beside the link the document was reached through.
TEST(SaveFailureOfTheRestore, NamesTheCopyBesideTheFile) {
    const TempDir dir;
    fs::create_directory(dir.path() / "real");
    const fs::path doc = existingDocument(dir.path() / "real");
    fs::create_hard_link(doc, dir.path() / "real" / "other.rtf");
    fs::create_symlink("real/doc.rtf", dir.path() / "link.rtf");

    const auto error =
        richtext::replaceFile((dir.path() / "link.rtf").string(), richtext::writeDocument(newText),
                              richtext::SaveCalls{&noSpaceAndCopySpoilt, &::fsync});
    ASSERT_TRUE(error.has_value());
    const auto copies = richtext::interruptedSaveCopies(doc.string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(error->reason, "No space left on device; the old text is kept in " + copies[0]);
    EXPECT_EQ(error->code, ENOSPC);
}

TEST(PrivilegedSaveFailure, FullTmpfsLeavesOldFile) {
    const TempDir dir;
    const fs::path small = dir.path() / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::unique_ptr<const char, void (*)(const char*)> unmount(
        small.c_str(), [](const char* p) { ::umount2(p, MNT_DETACH); });
    writeBytes(small / "doc.rtf", oldBytes);
    const auto before = snapshot(small);

    Document document;
    document.setText(std::u16string(200000, u'x'));
    const auto error = document.saveFile((small / "doc.rtf").string());

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->reason, "No space left on device");
    EXPECT_EQ(snapshot(small), before);
}

// --- Successful saves
// ------------------------------------------------------------------------------

class SaveKeepsMode : public testing::TestWithParam<unsigned> {};

TEST_P(SaveKeepsMode, OfExistingFile) {
    const TempDir dir;
    const fs::path path = dir.path() / "doc.rtf";
    writeBytes(path, oldBytes, fs::perms(GetParam()));
    Document document;
    document.setText(newText);

    ASSERT_EQ(document.saveFile(path.string()), std::nullopt);
    EXPECT_EQ(readBytes(path), richtext::writeDocument(newText));
    EXPECT_EQ(modeOf(path), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveKeepsMode, testing::Values(0600u, 0640u, 0604u, 0755u, 02664u));

TEST(Save, NewFileFollowsUmask) {
    const TempDir dir;
    const mode_t previous = ::umask(027);
    Document document;
    document.setText(u"abc");
    const auto error = document.saveFile((dir.path() / "new.rtf").string());
    ::umask(previous);

    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(modeOf(dir.path() / "new.rtf"), 0640u);
    EXPECT_EQ(snapshot(dir.path()).size(), 1u); // no temporary file left beside it
}

TEST(Save, FileNameOfTheLongestLength) {
    const TempDir dir;
    const fs::path path = dir.path() / std::string(255, 'n');
    Document document;
    document.setText(u"abc");

    ASSERT_EQ(document.saveFile(path.string()), std::nullopt);
    EXPECT_EQ(readBytes(path), richtext::writeDocument(u"abc"));
}

TEST(PrivilegedSave, KeepsOwnerWherePermitted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may keep another user's ownership";
    const TempDir dir;
    const fs::path path = dir.path() / "doc.rtf";
    writeBytes(path, oldBytes);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    Document document;
    document.setText(u"abc");

    ASSERT_EQ(document.saveFile(path.string()), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nobody);
}

struct LinkCase {
    const char* name;
    // Makes `dir`/link and returns the file the save must end up in.
    fs::path (*setUp)(const fs::path& dir);
};

void PrintTo(const LinkCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveThroughLink : public testing::TestWithParam<LinkCase> {};

TEST_P(SaveThroughLink, ReplacesTargetAndKeepsLink) {
    const TempDir dir;
    // A new target gets 0666 less the umask: the same 0640 as the existing targets here.
    const mode_t previousUmask = ::umask(027);
    const std::unique_ptr<const mode_t, void (*)(const mode_t*)> restore(
        &previousUmask, [](const mode_t* m) { ::umask(*m); });
    const fs::path target = GetParam().setUp(dir.path());
    const fs::path link = dir.path() / "link.rtf";
    const fs::path linkText = fs::read_symlink(link);
    Document document;
    document.setText(newText);

    ASSERT_EQ(document.saveFile(link.string()), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), linkText);
    EXPECT_EQ(readBytes(target), richtext::writeDocument(newText));
    EXPECT_EQ(modeOf(target), 0640u);
    for (const auto& [name, bytes] : snapshot(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveThroughLink,
    testing::Values(LinkCase{"relative",
                             [](const fs::path& d) {
                                 writeBytes(d / "doc.rtf", oldBytes, fs::perms(0640));
                                 fs::create_symlink("doc.rtf", d / "link.rtf");
                                 return d / "doc.rtf";
                             }},
                    LinkCase{"chain_into_other_folder",
                             [](const fs::path& d) {
                                 fs::create_directories(d / "a" / "b");
                                 writeBytes(d / "a" / "b" / "doc.rtf", oldBytes, fs::perms(0640));
                                 fs::create_symlink("b/doc.rtf", d / "a" / "middle.rtf");
                                 fs::create_symlink("a/middle.rtf", d / "link.rtf");
                                 return d / "a" / "b" / "doc.rtf";
                             }},
                    LinkCase{"absolute",
                             [](const fs::path& d) {
                                 fs::create_directory(d / "elsewhere");
                                 writeBytes(d / "elsewhere" / "doc.rtf", oldBytes, fs::perms(0640));
                                 fs::create_symlink(d / "elsewhere" / "doc.rtf", d / "link.rtf");
                                 return d / "elsewhere" / "doc.rtf";
                             }},
                    LinkCase{"dangling_creates_target",
                             [](const fs::path& d) {
                                 fs::create_symlink("new.rtf", d / "link.rtf");
                                 return d / "new.rtf";
                             }}),
    rowName<LinkCase>);

// A save whose old file would be closed on a thread of its own still succeeds, and the program
// goes on, when no thread can be started (the user is at the limit of processes).
TEST(Save, SucceedsWhenNoThreadCanBeStarted) {
    const TempDir dir;
    const fs::path path = existingDocument(dir.path());
    const std::string bytes = richtext::writeDocument(newText);
    const auto error = unprivileged(
        dir.path(),
        [&]() -> std::optional<IoError> {
            const rlimit none{0, 0};
            if (::setrlimit(RLIMIT_NPROC, &none) != 0)
                return IoError{"", "setrlimit failed"};
            try {
                std::thread([] {}).join();
                return IoError{"", "a thread could still be started"};
            } catch (const std::system_error&) {
            }
            return richtext::replaceFile(path.string(), bytes);
        },
        true);

    EXPECT_EQ(error, std::nullopt) << error->message();
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Names in `dir`, for checking that a save left nothing beside its target.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : snapshot(dir))
        names.push_back(name);
    return names;
}

// Where replacing would lose the file's other names, or the folder takes no new file, the file
// itself is written: the same file (inode) holds the new text, and nothing is left beside it.
struct InPlaceCase {
    const char* name;
    fs::path (*setUp)(const fs::path& dir); // returns the path to save to
    const char* otherName;                  // a hard link that must see the new text, or ""
    bool asUnprivilegedUser;
};

void PrintTo(const InPlaceCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveInPlace : public testing::TestWithParam<InPlaceCase> {};

TEST_P(SaveInPlace, SameFileGetsTheNewText) {
    const InPlaceCase& row = GetParam();
    const TempDir dir;
    const fs::path path = row.setUp(dir.path());
    const ino_t inode = inodeOf(path);
    const auto names = namesIn(dir.path());
    const std::string bytes = richtext::writeDocument(newText);
    const auto save = [&] { return richtext::replaceFile(path.string(), bytes); };

    const auto error = row.asUnprivilegedUser ? unprivileged(dir.path(), save) : save();
    ASSERT_EQ(error, std::nullopt) << error->message();
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(inodeOf(path), inode);
    if (*row.otherName != '\0') {
        EXPECT_EQ(readBytes(dir.path() / row.otherName), bytes);
    }
    EXPECT_EQ(namesIn(dir.path()), names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveInPlace,
    testing::Values(InPlaceCase{"hard_link",
                                [](const fs::path& d) {
                                    fs::create_hard_link(existingDocument(d), d / "other.rtf");
                                    return d / "doc.rtf";
                                },
                                "other.rtf", false},
                    InPlaceCase{"read_only_folder",
                                [](const fs::path& d) {
                                    fs::create_directory(d / "ro");
                                    writeBytes(d / "ro" / "doc.rtf", oldBytes);
                                    fs::permissions(d / "ro", fs::perms(0555));
                                    return d / "ro" / "doc.rtf";
                                },
                                "", true},
                    InPlaceCase{"longer_old_file_is_cut",
                                [](const fs::path& d) {
                                    fs::create_hard_link(existingDocument(d), d / "other.rtf");
                                    writeBytes(d / "doc.rtf", std::string(100000, 'x'));
                                    return d / "doc.rtf";
                                },
                                "other.rtf", false}),
    rowName<InPlaceCase>);

int fchmodNotImplemented(int, mode_t) {
    errno = ENOSYS;
    return -1;
}

int fchmodNotPermitted(int, mode_t) {
    errno = EPERM;
    return -1;
}

// A file system that cannot set modes (FAT through FUSE) still saves: the new file has the mode
// that file system gives, never one wider than the old file's.
struct NoModesCase {
    const char* name;
    int (*fchmod)(int fd, mode_t mode);
    bool inPlace;
};

void PrintTo(const NoModesCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveWithoutModes : public testing::TestWithParam<NoModesCase> {};

TEST_P(SaveWithoutModes, Saves) {
    const NoModesCase& row = GetParam();
    const TempDir dir;
    const fs::path path = existingDocument(dir.path());
    if (row.inPlace)
        fs::create_hard_link(path, dir.path() / "other.rtf");
    const auto names = namesIn(dir.path());
    const std::string bytes = richtext::writeDocument(newText);

    const auto error =
        richtext::replaceFile(path.string(), bytes, {::write, ::fsync, ::renameat, row.fchmod});
    ASSERT_EQ(error, std::nullopt) << error->message();
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(modeOf(path) & ~0644u, 0u);
    EXPECT_EQ(namesIn(dir.path()), names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveWithoutModes,
    testing::Values(NoModesCase{"not_implemented", fchmodNotImplemented, false},
                    NoModesCase{"not_permitted", fchmodNotPermitted, false},
                    NoModesCase{"not_implemented_in_place", fchmodNotImplemented, true}),
    rowName<NoModesCase>);

// A user's note on the file and an ACL that gives one more user access both stay.
TEST(Save, KeepsExtendedAttributesAndAcl) {
    const TempDir dir;
    const fs::path path = existingDocument(dir.path());
    const std::string note = "reviewed by Ana";
    if (::setxattr(path.c_str(), "user.note", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    // An access ACL in the kernel's form: version 2, then (tag, permissions, id) entries for the
    // owner, user 4242, the group, the mask and others.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 6, 4242}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::string acl(4, '\0');
    acl[0] = 2;
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    const bool hasAcl =
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    Document document;
    document.setText(newText);

    ASSERT_EQ(document.saveFile(path.string()), std::nullopt);
    EXPECT_EQ(readBytes(path), richtext::writeDocument(newText));
    std::string got(256, '\0');
    const ssize_t length = ::getxattr(path.c_str(), "user.note", got.data(), got.size());
    ASSERT_GE(length, 0) << std::strerror(errno);
    EXPECT_EQ(got.substr(0, std::size_t(length)), note);
    if (hasAcl) {
        const ssize_t aclLength =
            ::getxattr(path.c_str(), "system.posix_acl_access", got.data(), got.size());
        ASSERT_GE(aclLength, 0) << std::strerror(errno);
        EXPECT_EQ(got.substr(0, std::size_t(aclLength)), acl);
    }
}

// A file at a path of nearly the longest length the system takes still saves, and so does
// a new one there.
TEST(Save, PathOfNearlyTheLongestLength) {
    const TempDir dir;
    fs::path folder = dir.path();
    const std::string name(59, 'n');
    while (folder.string().size() + 1 + 250 + 1 + name.size() < 4090)
        fs::create_directory(folder /= std::string(250, 'd'));
    const std::size_t room = 4090 - folder.string().size() - 1 - name.size() - 1;
    fs::create_directory(folder /= std::string(room, 'd'));
    const fs::path path = folder / name;
    ASSERT_EQ(path.string().size(), 4090u);
    Document document;
    document.setText(u"abc");

    ASSERT_EQ(document.saveFile(path.string()), std::nullopt);
    ASSERT_EQ(document.saveFile(path.string()), std::nullopt);
    EXPECT_EQ(readBytes(path), richtext::writeDocument(u"abc"));
    EXPECT_EQ(namesIn(folder).size(), 1u);
}

// What a killed save left beside the file goes with the next save of that file, but only what
// this program's own pattern and this user's ownership mark as such, and not what a save still
// in progress holds.
struct LeftOverCase {
    const char* name;
    const char* file;
    bool anotherUsers;
    bool inUse;
    bool removed;
};

void PrintTo(const LeftOverCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveLeftOver : public testing::TestWithParam<LeftOverCase> {};

TEST_P(SaveLeftOver, RemovedOnlyWhenOursAndStale) {
    const LeftOverCase& row = GetParam();
    if (row.anotherUsers && ::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may make another user's file";
    const TempDir dir;
    const fs::path path = existingDocument(dir.path());
    const fs::path left = dir.path() / row.file;
    writeBytes(left, "left over");
    if (row.anotherUsers) {
        ASSERT_EQ(::chown(left.c_str(), nobody, nobody), 0);
    }
    const int held = row.inUse ? ::open(left.c_str(), O_RDONLY) : -1;
    if (row.inUse) {
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    Document document;
    document.setText(newText);

    const auto error = document.saveFile(path.string());
    if (held >= 0)
        ::close(held);
    ASSERT_EQ(error, std::nullopt) << error->message();
    EXPECT_EQ(readBytes(path), richtext::writeDocument(newText));
    EXPECT_EQ(fs::exists(left), !row.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveLeftOver,
    testing::Values(
        LeftOverCase{"stale_temporary", ".doc.rtf.nimo-k2j4h6g8f0.tmp", false, false, true},
        LeftOverCase{"in_use", ".doc.rtf.nimo-k2j4h6g8f0.tmp", false, true, false},
        LeftOverCase{"other_letters", ".doc.rtf.nimo-K2J4H6G8F0.tmp", false, false, false},
        LeftOverCase{"shorter_random", ".doc.rtf.nimo-k2j4h6g8f.tmp", false, false, false},
        LeftOverCase{"longer_random", ".doc.rtf.nimo-k2j4h6g8f0a.tmp", false, false, false},
        LeftOverCase{"other_document", ".other.rtf.nimo-k2j4h6g8f0.tmp", false, false, false},
        LeftOverCase{"longer_name_of_the_document",
                     ".doc.rtf.nimo-k2j4h6g8f0.tmp.nimo-k2j4h6g8f0.tmp", false, false, false},
        LeftOverCase{"copy_of_old_text", "doc.rtf.nimo-k2j4h6g8f0.bak", false, false, false},
        // The user's own files that look like a temporary file of the document.
        LeftOverCase{"users_backup", ".doc.rtf.backup2024.tmp", false, false, false}),
    rowName<LeftOverCase>);

INSTANTIATE_TEST_SUITE_P(Privileged, SaveLeftOver,
                         testing::Values(LeftOverCase{
                             "another_users", ".doc.rtf.nimo-k2j4h6g8f0.tmp", true, false, false}),
                         rowName<LeftOverCase>);

// The copy of the old text that a killed in-place save left is named for the user, until it is
// moved away; files of other patterns or saves are not.
TEST(Save, NamesCopiesThatInterruptedSavesLeft) {
    const TempDir dir;
    const fs::path path = existingDocument(dir.path());
    writeBytes(dir.path() / "doc.rtf.nimo-k2j4h6g8f0.bak", oldBytes);
    writeBytes(dir.path() / ".doc.rtf.nimo-k2j4h6g8f1.tmp", oldBytes);
    writeBytes(dir.path() / "other.rtf.nimo-k2j4h6g8f2.bak", oldBytes);
    writeBytes(dir.path() / "doc.rtf.backup2024.bak", oldBytes);
    fs::create_symlink("doc.rtf", dir.path() / "link.rtf");

    const std::vector<std::string> expected{(dir.path() / "doc.rtf.nimo-k2j4h6g8f0.bak").string()};
    EXPECT_EQ(richtext::interruptedSaveCopies(path.string()), expected);
    EXPECT_EQ(richtext::interruptedSaveCopies((dir.path() / "link.rtf").string()), expected);
    fs::remove(dir.path() / "doc.rtf.nimo-k2j4h6g8f0.bak");
    EXPECT_TRUE(richtext::interruptedSaveCopies(path.string()).empty());
}

// Runs `action` in a child process as `uid` with `gid` and the supplementary `groups`.
std::optional<IoError> asUser(uid_t uid, gid_t gid, std::vector<gid_t> groups,
                              const std::function<std::optional<IoError>()>& action) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
            ::setuid(uid) != 0)
            ::_exit(3);
        try {
            ::_exit(action() ? 1 : 0);
        } catch (...) {
            ::_exit(5);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return IoError{"", "the save as user " + std::to_string(uid) + " failed (status " +
                               std::to_string(status) + ")"};
    return std::nullopt;
}

// Another member of a shared file's group (or its owner) saves it; the file's readers must
// still read it, and nobody else.
struct SharedCase {
    const char* name;
    uid_t by; // the user who saves
    unsigned folderMode;
    unsigned fileMode;
    std::vector<gid_t> saverGroups;
    // Afterwards: owner and group, and whether the file is still the same one (written in place).
    uid_t uid;
    gid_t gid;
    bool inPlace;
};

void PrintTo(const SharedCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveShared : public testing::TestWithParam<SharedCase> {};

constexpr uid_t owner = 1001, saver = 1002;
constexpr gid_t team = 1234;

TEST_P(SaveShared, KeepsTheFileForItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may play several users";
    const SharedCase& row = GetParam();
    const TempDir dir;
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), row.folderMode);
    const fs::path path = existingDocument(folder);
    ASSERT_EQ(::chown(path.c_str(), owner, team), 0);
    ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);
    const ino_t inode = inodeOf(path);
    const std::string bytes = richtext::writeDocument(newText);

    const auto error = asUser(row.by, row.by, row.saverGroups,
                              [&] { return richtext::replaceFile(path.string(), bytes); });
    ASSERT_EQ(error, std::nullopt) << error->message();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(st.st_uid, row.uid);
    EXPECT_EQ(st.st_gid, row.gid);
    EXPECT_EQ(st.st_mode & 07777, row.fileMode);
    EXPECT_EQ(st.st_ino == inode, row.inPlace);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"doc.rtf"});
}

INSTANTIATE_TEST_SUITE_P(
    Privileged, SaveShared,
    testing::Values(
        SharedCase{"group_member_keeps_group", saver, 0777, 0660, {team}, saver, team, false},
        SharedCase{"outsider_writes_in_place", saver, 0777, 0666, {}, owner, team, true},
        SharedCase{"sticky_folder_writes_in_place", saver, 01777, 0660, {team}, owner, team, true},
        // A replacement would have the owner's own group, which the file's group bits would let in.
        SharedCase{
            "owner_outside_the_group_writes_in_place", owner, 0777, 0640, {}, owner, team, true},
        SharedCase{"owner_outside_a_group_with_what_others_have",
                   owner,
                   0777,
                   0644,
                   {},
                   owner,
                   owner,
                   false}),
    rowName<SharedCase>);

// --- Who may read what a save makes

// An ACL in the kernel's form: version 2, then (tag, permissions, id) entries.
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};
constexpr std::uint16_t aclOwner = 0x01, aclUser = 0x02, aclGroup = 0x04, aclMask = 0x10,
                        aclOthers = 0x20;
constexpr std::uint32_t noId = ~0u;

std::string aclBytes(const std::vector<AclEntry>& entries) {
    std::string acl(4, '\0');
    acl[0] = 2;
    for (const AclEntry& entry : entries)
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return acl;
}

// The file's access ACL, empty when it has none.
std::string accessAclOf(const fs::path& path) {
    std::string acl(1024, '\0');
    const ssize_t length =
        ::getxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    acl.resize(length < 0 ? 0 : std::size_t(length));
    return acl;
}

constexpr uid_t reader = 1003;

// The ends of the pipes between the save and the reader who watches its folder.
int askReader = -1;
int readerLooked = -1;

// Lets the reader try to open every file in the folder, and waits until it has.
void letTheReaderLook() {
    char c = 0;
    if (::write(askReader, &c, 1) != 1 || ::read(readerLooked, &c, 1) != 1)
        ::_exit(6);
}

// The moments the reader looks: when the mode of a new file is set, and at each write.
int fchmodWatched(int fd, mode_t mode) {
    letTheReaderLook();
    return ::fchmod(fd, mode);
}

ssize_t writeWatched(int fd, const void* data, std::size_t size) {
    letTheReaderLook();
    return ::write(fd, data, size);
}

// In the reader's process: opens every file of `folder` the moment it appears (inotify), and
// again whenever the save asks, until `stop` is readable; then reads all it could open. Exits
// with 0 when it read nothing and could open nothing, 1 otherwise.
[[noreturn]] void watchAsReader(const fs::path& folder, int ask, int looked, int stop, int ready) {
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (events < 0 || ::inotify_add_watch(events, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        ::_exit(7);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<int> opened;
    const auto tryOpen = [&](const char* name) {
        const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            opened.push_back(fd);
    };
    const auto openNew = [&] {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    tryOpen(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
    };
    const auto openAll = [&] {
        openNew();
        for (const auto& entry : fs::directory_iterator(folder))
            tryOpen(entry.path().filename().c_str());
    };
    char c = 0;
    if (::write(ready, &c, 1) != 1)
        ::_exit(7);
    for (;;) {
        pollfd waits[] = {{events, POLLIN, 0}, {ask, POLLIN, 0}, {stop, POLLIN, 0}};
        ::poll(waits, 3, -1);
        openNew();
        if ((waits[1].revents & POLLIN) != 0 && ::read(ask, &c, 1) == 1) {
            openAll();
            if (::write(looked, &c, 1) != 1)
                ::_exit(7);
        }
        if (waits[2].revents != 0)
            break;
    }
    openAll();
    std::size_t read = 0;
    for (const int fd : opened) {
        char buffer[4096];
        for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, off_t(read))) > 0;)
            read += std::size_t(n);
    }
    ::_exit(opened.empty() && read == 0 ? 0 : 1);
}

// A reader whom the file shuts out watches the folder while its owner saves it, and opens every
// file the moment it appears: the temporary file, the copy of the old text, the new file.
struct ShutOutCase {
    const char* name;
    unsigned mode;                   // of the file, when it has no ACL
    std::vector<AclEntry> acl;       // of the file
    std::vector<AclEntry> folderAcl; // the folder's default ACL
    bool inPlace;                    // the file has a second name
    std::vector<gid_t> readerGroups;
};

void PrintTo(const ShutOutCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveShutsOut : public testing::TestWithParam<ShutOutCase> {};

TEST_P(SaveShutsOut, AReaderTheFileShutsOut) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may play several users";
    const ShutOutCase& row = GetParam();
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, team), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    if (!row.folderAcl.empty()) {
        const std::string acl = aclBytes(row.folderAcl);
        ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
                  0)
            << std::strerror(errno);
    }
    const fs::path path = existingDocument(folder);
    ASSERT_EQ(::chown(path.c_str(), owner, team), 0);
    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
    if (!row.acl.empty()) {
        const std::string acl = aclBytes(row.acl);
        ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
            << std::strerror(errno);
    } else {
        ::removexattr(path.c_str(), "system.posix_acl_access"); // what the folder's ACL gave it
    }
    if (row.inPlace)
        fs::create_hard_link(path, folder / "other.rtf");
    const unsigned mode = modeOf(path);
    const std::string acl = accessAclOf(path);
    const std::string bytes = richtext::writeDocument(newText);

    int ask[2], looked[2], stop[2], ready[2];
    ASSERT_EQ(::pipe(ask) | ::pipe(looked) | ::pipe(stop) | ::pipe(ready), 0);
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        if (::setgroups(row.readerGroups.size(), row.readerGroups.data()) != 0 ||
            ::setgid(reader) != 0 || ::setuid(reader) != 0)
            ::_exit(3);
        watchAsReader(folder, ask[0], looked[1], stop[0], ready[1]);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the reader did not start";
    askReader = ask[1];
    readerLooked = looked[0];
    const auto error = asUser(owner, team, {team}, [&] {
        return richtext::replaceFile(path.string(), bytes,
                                     {writeWatched, ::fsync, ::renameat, fchmodWatched});
    });
    ASSERT_EQ(::write(stop[1], &c, 1), 1);
    int status = 0;
    ::waitpid(watcher, &status, 0);
    for (const int fd :
         {ask[0], ask[1], looked[0], looked[1], stop[0], stop[1], ready[0], ready[1]})
        ::close(fd);

    ASSERT_EQ(error, std::nullopt) << error->message();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the reader opened a file of the save (status " << status << ")";
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(modeOf(path), mode);
    EXPECT_EQ(accessAclOf(path), acl);
}

// The owner's group (team) and the reader: the file's ACL gives user 1002 access and the group
// none, its mode bits are then the ACL's mask.
const std::vector<AclEntry> aclShutsOutTheGroup = {{aclOwner, 6, noId},
                                                   {aclUser, 6, saver},
                                                   {aclGroup, 0, noId},
                                                   {aclMask, 6, noId},
                                                   {aclOthers, 0, noId}};
const std::vector<AclEntry> folderLetsTheReaderIn = {{aclOwner, 7, noId},
                                                     {aclUser, 4, reader},
                                                     {aclGroup, 5, noId},
                                                     {aclMask, 5, noId},
                                                     {aclOthers, 5, noId}};

INSTANTIATE_TEST_SUITE_P(
    Privileged, SaveShutsOut,
    testing::Values(
        ShutOutCase{"private_file", 0600, {}, {}, false, {team}},
        ShutOutCase{"private_file_in_place", 0600, {}, {}, true, {team}},
        ShutOutCase{"acl_shuts_out_the_group", 0600, aclShutsOutTheGroup, {}, false, {team}},
        ShutOutCase{
            "acl_shuts_out_the_group_in_place", 0600, aclShutsOutTheGroup, {}, true, {team}},
        ShutOutCase{"folder_default_acl", 0640, {}, folderLetsTheReaderIn, false, {}},
        ShutOutCase{"folder_default_acl_in_place", 0640, {}, folderLetsTheReaderIn, true, {}},
        ShutOutCase{"folder_default_acl_and_file_acl",
                    0600,
                    aclShutsOutTheGroup,
                    folderLetsTheReaderIn,
                    false,
                    {team}}),
    rowName<ShutOutCase>);

// A link is followed where the kernel's rule for links in shared folders would follow it.
struct PlantedLinkCase {
    const char* name;
    unsigned folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
    bool toFolder; // the link is a folder of the path, not the file itself
};

void PrintTo(const PlantedLinkCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveThroughSharedFolder : public testing::TestWithParam<PlantedLinkCase> {};

TEST_P(SaveThroughSharedFolder, FollowsOnlyWhereTheKernelWould) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may make another user's link";
    const PlantedLinkCase& row = GetParam();
    const TempDir dir;
    fs::create_directory(dir.path() / "victim");
    const fs::path secret = dir.path() / "victim" / "secret.conf";
    writeBytes(secret, "password=1", fs::perms(0600));
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), row.folderOwner, row.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
    const fs::path link = folder / (row.toFolder ? "docs" : "report.rtf");
    fs::create_symlink(row.toFolder ? secret.parent_path() : secret, link);
    ASSERT_EQ(::lchown(link.c_str(), row.linkOwner, row.linkOwner), 0);
    const fs::path path = row.toFolder ? link / "secret.conf" : link;
    Document document;
    document.setText(newText);

    const auto error = document.saveFile(path.string());
    EXPECT_TRUE(fs::is_symlink(link));
    if (row.followed) {
        EXPECT_EQ(error, std::nullopt) << error->message();
        EXPECT_EQ(readBytes(secret), richtext::writeDocument(newText));
    } else {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path, path.string());
        EXPECT_EQ(error->reason, "Not saved through the symbolic link " + link.string() +
                                     ", which another user made in a folder open to everyone");
        EXPECT_EQ(readBytes(secret), "password=1");
    }
    EXPECT_EQ(namesIn(dir.path() / "victim"), std::vector<std::string>{"secret.conf"});
}

INSTANTIATE_TEST_SUITE_P(
    Privileged, SaveThroughSharedFolder,
    testing::Values(PlantedLinkCase{"planted_by_another_user", 01777, 0, owner, false, false},
                    PlantedLinkCase{"own_link", 01777, 0, 0, true, false},
                    PlantedLinkCase{"folder_owners_link", 01777, owner, owner, true, false},
                    PlantedLinkCase{"folder_not_sticky", 0777, 0, owner, true, false},
                    PlantedLinkCase{"sticky_but_not_open_to_all", 01775, 0, owner, true, false},
                    PlantedLinkCase{"folder_planted_by_another_user", 01777, 0, owner, false, true},
                    PlantedLinkCase{"own_link_to_a_folder", 01777, 0, 0, true, true},
                    PlantedLinkCase{"folder_link_not_sticky", 0777, 0, owner, true, true}),
    rowName<PlantedLinkCase>);

// What a save writes, a load reads back, a text with a lone trailing line break included.
TEST(Save, ThenLoadGivesTheText) {
    const TempDir dir;
    const std::u16string text = u"first {line}\n\tsecond \u00e9\u20ac\U0001F600\n";
    Document saved;
    saved.setText(text);
    ASSERT_EQ(saved.saveFile((dir.path() / "doc.rtf").string()), std::nullopt);

    Document loaded;
    ASSERT_EQ(loaded.loadFile((dir.path() / "doc.rtf").string()), std::nullopt);
    EXPECT_TRUE(richtext::toString(loaded.text()) == text);
}

// --- Interrupted saves
// ------------------------------------------------------------------------------

// Where a save is stopped: its process is killed there, as by a crash or a power cut.
enum class StopAt {
    BeforeFirstWrite, // in place: the copy of the old text is made by then
    AfterFirstWrite,  // of the temporary file, or in place of the file itself
    MiddleOfTheWrite, // half the bytes written
    BeforeRename,
    AfterRename,
};

// The save's calls with the stop in them; set in the child that saves before it saves.
StopAt stopAt;
int writesSoFar = 0;

// Writes at most 4 KiB a call, so that a save has a middle to be stopped in.
ssize_t stoppingWrite(int fd, const void* data, std::size_t size) {
    const bool middle = ::lseek(fd, 0, SEEK_CUR) >= off_t(interruptedBytes().size() / 2);
    if ((stopAt == StopAt::BeforeFirstWrite && writesSoFar == 0) ||
        (stopAt == StopAt::AfterFirstWrite && writesSoFar == 1) ||
        (stopAt == StopAt::MiddleOfTheWrite && middle))
        ::raise(SIGKILL);
    ++writesSoFar;
    return ::write(fd, data, std::min<std::size_t>(size, 4096));
}

int stoppingRename(int fromDir, const char* from, int toDir, const char* to) {
    if (stopAt == StopAt::BeforeRename)
        ::raise(SIGKILL);
    const int result = ::renameat(fromDir, from, toDir, to);
    if (stopAt == StopAt::AfterRename)
        ::raise(SIGKILL);
    return result;
}

// Saves `bytes` to `doc` in a child process that is killed at `stop`; false when the save
// ended before it got there.
bool stoppedSave(const fs::path& doc, const std::string& bytes, StopAt stop) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        stopAt = stop;
        richtext::replaceFile(doc.string(), bytes,
                              richtext::SaveCalls{stoppingWrite, ::fsync, stoppingRename});
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct InterruptedCase {
    const char* name;
    bool inPlace; // the file has a second name
    StopAt stop;
    // What the file holds once the save is stopped: the old text, the new, or neither (cut).
    enum { Old, New, Cut } holds;
    bool leavesCopy; // of the old text, named for the user
};

void PrintTo(const InterruptedCase& row, std::ostream* os) {
    *os << row.name;
}

class SaveInterrupted : public testing::TestWithParam<InterruptedCase> {};

// A save killed at each chosen moment leaves the target either as it was or completely new; one
// written in place (the file has a second name) may be cut, but then the copy beside it holds
// the old text byte for byte and is named for the user. The next save clears the rest.
TEST_P(SaveInterrupted, LeavesOldNewOrTheCopy) {
    const InterruptedCase& row = GetParam();
    const TempDir dir;
    const fs::path doc = existingDocument(dir.path());
    if (row.inPlace)
        fs::create_hard_link(doc, dir.path() / "other.rtf");
    const auto names = namesIn(dir.path());
    const std::string& bytes = interruptedBytes();

    ASSERT_TRUE(stoppedSave(doc, bytes, row.stop))
        << "the save ended before it got where it was to be stopped";

    const std::string now = readBytes(doc);
    switch (row.holds) {
    case InterruptedCase::Old:
        EXPECT_TRUE(now == oldBytes) << now.size() << " bytes";
        break;
    case InterruptedCase::New:
        EXPECT_TRUE(now == bytes) << now.size() << " bytes";
        break;
    case InterruptedCase::Cut:
        EXPECT_TRUE(now != oldBytes && now != bytes);
        break;
    }
    if (row.inPlace) {
        EXPECT_TRUE(readBytes(dir.path() / "other.rtf") == now);
    }
    const auto copies = richtext::interruptedSaveCopies(doc.string());
    ASSERT_EQ(copies.size(), row.leavesCopy ? 1u : 0u);
    if (row.leavesCopy) {
        EXPECT_EQ(readBytes(copies[0]), oldBytes);
    }

    // What the killed save left beside the target goes with the next save, but for the copy,
    // which stays until the user moves it away.
    ASSERT_EQ(richtext::replaceFile(doc.string(), bytes), std::nullopt);
    EXPECT_TRUE(readBytes(doc) == bytes);
    auto expected = names;
    if (row.leavesCopy)
        expected.push_back(fs::path(copies[0]).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveInterrupted,
    testing::Values(
        InterruptedCase{"after_first_write", false, StopAt::AfterFirstWrite, InterruptedCase::Old,
                        false},
        InterruptedCase{"middle_of_the_write", false, StopAt::MiddleOfTheWrite,
                        InterruptedCase::Old, false},
        InterruptedCase{"before_rename", false, StopAt::BeforeRename, InterruptedCase::Old, false},
        InterruptedCase{"after_rename", false, StopAt::AfterRename, InterruptedCase::New, false},
        InterruptedCase{"in_place_after_the_copy", true, StopAt::BeforeFirstWrite,
                        InterruptedCase::Old, true},
        InterruptedCase{"in_place_after_first_write", true, StopAt::AfterFirstWrite,
                        InterruptedCase::Cut, true},
        InterruptedCase{"in_place_middle_of_the_overwrite", true, StopAt::MiddleOfTheWrite,
                        InterruptedCase::Cut, true}),
    rowName<InterruptedCase>);

// Two documents whose names are alike for longer than a temporary file's name can hold keep
// their files apart: neither is told of the other's copy of its old text, nor has its temporary
// files removed by the other's save; and every name made is whole UTF-8 that fits.
TEST(SaveInterrupted, LongNamesKeepTheirFilesApart) {
    const TempDir dir;
    // Two-byte characters where the names must be cut.
    std::string alike(214, 'n');
    for (int i = 0; i < 8; ++i)
        alike += "\xc3\xa9";
    const fs::path one = dir.path() / (alike + "-one.rtf");
    const fs::path two = dir.path() / (alike + "-two.rtf");
    writeBytes(one, oldBytes);
    writeBytes(two, oldBytes);
    fs::create_hard_link(one, dir.path() / "other.rtf");
    const std::string& bytes = interruptedBytes();
    ASSERT_TRUE(stoppedSave(one, bytes, StopAt::BeforeFirstWrite)); // leaves a copy
    ASSERT_TRUE(stoppedSave(two, bytes, StopAt::BeforeRename));     // leaves a temporary file
    ASSERT_EQ(namesIn(dir.path()).size(), 5u);
    for (const std::string& name : namesIn(dir.path())) {
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(richtext::utf16ToUtf8(richtext::utf8ToUtf16(name)) == name)
            << "not whole UTF-8: " << name;
    }

    const auto copies = richtext::interruptedSaveCopies(one.string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readBytes(copies[0]), oldBytes);
    EXPECT_EQ(richtext::interruptedSaveCopies(two.string()), std::vector<std::string>{});

    // One's save leaves two's temporary file; two's own save removes it.
    ASSERT_EQ(richtext::replaceFile(one.string(), bytes), std::nullopt);
    EXPECT_EQ(namesIn(dir.path()).size(), 5u);
    ASSERT_EQ(richtext::replaceFile(two.string(), bytes), std::nullopt);
    auto expected = std::vector<std::string>{one.filename().string(), two.filename().string(),
                                             "other.rtf", fs::path(copies[0]).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
}

// A save killed while it copies the old text (here by the limit on a file's size, whose signal
// ends the process) has changed nothing: no copy is named to the user as holding text that it
// lacks, and the next save clears what the killed one left.
TEST(SaveInterrupted, WhileCopyingTheOldTextLeavesNoCopy) {
    const TempDir dir;
    const fs::path doc = dir.path() / "doc.rtf";
    const std::string old(std::size_t{4} << 20, 'o');
    writeBytes(doc, old);
    fs::create_hard_link(doc, dir.path() / "other.rtf");
    const std::string bytes = richtext::writeDocument(newText);

    const auto killed = unprivileged(
        dir.path(),
        [&] {
            const rlimit limit{std::size_t{3} << 19, std::size_t{3} << 19};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return richtext::replaceFile(doc.string(), bytes);
        },
        true);
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->reason, "the child ended on signal " + std::to_string(SIGXFSZ));
    EXPECT_TRUE(readBytes(doc) == old);

    const auto named = unprivileged(dir.path(), [&]() -> std::optional<IoError> {
        for (const std::string& copy : richtext::interruptedSaveCopies(doc.string()))
            return IoError{copy, "named as a copy of the old text"};
        return richtext::replaceFile(doc.string(), bytes);
    });
    EXPECT_EQ(named, std::nullopt) << named->message();
    EXPECT_TRUE(readBytes(dir.path() / "other.rtf") == bytes);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"doc.rtf", "other.rtf"}));
}

// --- The rtftext tool
// -------------------------------------------------------------------------------

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun runRtfText(const fs::path& work, std::vector<std::string> args, std::string_view input) {
    writeBytes(work / "stdin", input);
    args.insert(args.begin(), RTFTEXT_PATH);
    ToolRun run;
    testsupport::StandardStreams streams;
    streams.input = (work / "stdin").string();
    streams.output = (work / "stdout").string();
    streams.error = (work / "stderr").string();
    const pid_t pid = testsupport::spawnProcess(std::move(args), streams);
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = readBytes(work / "stdout");
    run.err = readBytes(work / "stderr");
    return run;
}

TEST(RtfText, PrintsTheLoadedTextAsUtf8) {
    const TempDir dir;
    Document document;
    document.setText(u"caf\u00e9 \u20ac\t\U0001F600\n{x}\n");
    ASSERT_EQ(document.saveFile((dir.path() / "doc.rtf").string()), std::nullopt);

    const ToolRun run = runRtfText(dir.path(), {(dir.path() / "doc.rtf").string()}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "caf\xc3\xa9 \xe2\x82\xac\t\xf0\x9f\x98\x80\n{x}\n");
    EXPECT_EQ(run.err, "");
}

TEST(RtfText, WritesStandardInputWithInvalidUtf8AsReplacement) {
    const TempDir dir;
    const fs::path out = dir.path() / "out.rtf";
    const ToolRun run = runRtfText(dir.path(), {"--write", out.string()},
                                   "a\xff\xe2\x82"
                                   "b\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    Document document;
    ASSERT_EQ(document.loadFile(out.string()), std::nullopt);
    EXPECT_TRUE(richtext::toString(document.text()) == u"a\ufffd\ufffdb\n");
}

// The text saved is what the text area would hold: each of its breaks one '\n', as the
// document writes it, never a CR of its own.
TEST(RtfText, WritesLineBreaksAsTheTextAreaHoldsThem) {
    struct Row {
        const char* input;
        const char16_t* text;
    };
    const Row rows[] = {
        {"a\rb\r", u"a\nb\n"},
        {"a\r\nb\r\n\r\n", u"a\nb\n\n"},
        {"a\r\r\nb\n\rc", u"a\n\nb\n\nc"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c\xef\xb7\x90"
         "d",
         u"a\nb\nc\nd"},
        {"a\xc2\x85"
         "b\x0b\x0c"
         "c",
         u"a\u0085b\v\fc"}, // no breaks of the text area
    };
    const TempDir dir;
    const fs::path out = dir.path() / "out.rtf";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        const ToolRun run = runRtfText(dir.path(), {"--write", out.string()}, row.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readBytes(out).find("\\u13\\'"), std::string::npos);
        Document document;
        ASSERT_EQ(document.loadFile(out.string()), std::nullopt);
        EXPECT_TRUE(richtext::toString(document.text()) == row.text);
    }
}

struct ToolErrorCase {
    const char* name;
    std::vector<std::string> args; // "DIR" stands for the test's folder
    int status;
    const char* err; // "DIR" as above
};

void PrintTo(const ToolErrorCase& row, std::ostream* os) {
    *os << row.name;
}

class RtfTextError : public testing::TestWithParam<ToolErrorCase> {};

TEST_P(RtfTextError, GoesToStandardErrorWithNonZeroStatus) {
    const TempDir dir;
    const auto expand = [&](std::string text) {
        if (const auto at = text.find("DIR"); at != std::string::npos)
            text.replace(at, 3, dir.path().string());
        return text;
    };
    std::vector<std::string> args;
    for (const auto& a : GetParam().args)
        args.push_back(expand(a));

    const ToolRun run = runRtfText(dir.path(), args, "text");
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, expand(GetParam().err));
}

constexpr const char* usage = "usage: rtftext FILE\n       rtftext --write OUT < TEXT\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfTextError,
    testing::Values(ToolErrorCase{"missing_file",
                                  {"DIR/missing.rtf"},
                                  1,
                                  "rtftext: DIR/missing.rtf: No such file or directory\n"},
                    ToolErrorCase{"folder", {"DIR"}, 1, "rtftext: DIR: Is a directory\n"},
                    ToolErrorCase{"write_into_missing_folder",
                                  {"--write", "DIR/no/out.rtf"},
                                  1,
                                  "rtftext: DIR/no/out.rtf: No such file or directory\n"},
                    ToolErrorCase{"no_arguments", {}, 2, usage},
                    ToolErrorCase{"write_without_path", {"--write"}, 2, usage},
                    ToolErrorCase{"unknown_option", {"--print", "x"}, 2, usage}),
    rowName<ToolErrorCase>);

// --- Load failures
// --------------------------------------------------------------------------------

struct LoadFailureCase {
    const char* name;
    fs::path (*setUp)(const fs::path& dir);
    bool asUnprivilegedUser;
    int code;           // the errno the error carries, 0 for a cause that is no system call's
    const char* reason; // empty: any reason will do, as long as there is one
};

void PrintTo(const LoadFailureCase& row, std::ostream* os) {
    *os << row.name;
}

class LoadFailure : public testing::TestWithParam<LoadFailureCase> {};

TEST_P(LoadFailure, NamesPathAndReasonAndKeepsText) {
    const LoadFailureCase& row = GetParam();
    const TempDir dir;
    const fs::path path = row.setUp(dir.path());
    Document document;
    document.setText(u"kept");

    const auto load = [&]() -> std::optional<IoError> {
        auto error = document.loadFile(path.string());
        if (!error && richtext::toString(document.text()) != u"kept")
            return IoError{"", "loaded and changed the text"};
        if (error && richtext::toString(document.text()) != u"kept")
            return IoError{"", "failed but changed the text"};
        return error;
    };
    const auto error = row.asUnprivilegedUser ? unprivileged(dir.path(), load) : load();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, path.string());
    if (*row.reason != '\0')
        EXPECT_EQ(error->reason, row.reason);
    else
        EXPECT_NE(error->reason, "");
    EXPECT_EQ(error->code, row.code);
    EXPECT_EQ(richtext::toString(document.text()), u"kept");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailure,
    testing::Values(LoadFailureCase{"missing", [](const fs::path& d) { return d / "missing.rtf"; },
                                    false, ENOENT, "No such file or directory"},
                    LoadFailureCase{"folder", [](const fs::path& d) { return d; }, false, EISDIR,
                                    "Is a directory"},
                    LoadFailureCase{"unreadable",
                                    [](const fs::path& d) {
                                        writeBytes(d / "doc.rtf", oldBytes, fs::perms(0200));
                                        return d / "doc.rtf";
                                    },
                                    true, EACCES, "Permission denied"},
                    LoadFailureCase{"fifo",
                                    [](const fs::path& d) {
                                        ::mkfifo((d / "fifo").c_str(), 0644);
                                        return d / "fifo";
                                    },
                                    false, 0, "Not a regular file"},
                    LoadFailureCase{"over_1_GiB",
                                    [](const fs::path& d) {
                                        writeBytes(d / "big.rtf", "{\\rtf1 ");
                                        fs::resize_file(d / "big.rtf",
                                                        (std::uintmax_t{1} << 30) + 1);
                                        return d / "big.rtf";
                                    },
                                    false, 0, "File too large (over 1 GiB)"},
                    LoadFailureCase{"nul_bytes_in_plain_text",
                                    [](const fs::path& d) {
                                        writeBytes(d / "doc.txt",
                                                   std::string("text\0with\0nuls", 14));
                                        return d / "doc.txt";
                                    },
                                    false, 0, ""}),
    rowName<LoadFailureCase>);

} // namespace
