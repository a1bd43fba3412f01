#include "file_io.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace richtext {

namespace {

std::string describe(int error) {
    return std::error_code(error, std::generic_category()).message();
}

IoError ioError(const std::string& path, int error) {
    return IoError{path, describe(error)};
}

// A file descriptor closed on every path out.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now, as a failing close may be the first report of a failed write.
    int close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the file they finally name, which need not exist yet
// (a link to a file still to be created is saved through, too).
std::optional<std::string> finalTarget(const std::string& path, int& error) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return current;
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) >= link.size()) { // the link changed under us: retry
            continue;
        }
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : folderOf(current) + "/" + link;
    }
    error = ELOOP;
    return std::nullopt;
}

// Creates a new file that nobody else has (O_EXCL) next to `target`, hidden by a leading dot.
// The target's name is shortened in it, so that a target whose name has the longest length a
// folder allows still gets a temporary file.
int createTemporary(const std::string& target, std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string stem = folderOf(target) + "/." + nameOf(target).substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::uint64_t value = random();
        std::string suffix;
        for (int i = 0; i < 10; ++i, value /= 36)
            suffix.push_back(digits[value % 36]);
        name = stem + suffix + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Closes `file` on a thread of its own, or here when no thread can be had (a process or user at
// its limit of threads): the save has succeeded by then, and only the time of the close is at
// stake.
void closeElsewhere(Fd& file) {
    try {
        std::thread([old = file.get()] { ::close(old); }).detach();
        file.release();
    } catch (const std::system_error&) {
        file.close();
    }
}

} // namespace

std::optional<IoError> readWholeFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like any other
    // file that is not a regular one.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return ioError(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return ioError(path, errno);
    if (S_ISDIR(st.st_mode))
        return ioError(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        return IoError{path, "Not a regular file"};
    if (static_cast<std::uint64_t>(st.st_size) > maxDocumentFileSize)
        return IoError{path, "File too large (over 1 GiB)"};

    bytes.clear();
    // One byte more than the size, so that a file which grew since fstat is noticed at once.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    bytes.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity > maxDocumentFileSize)
                return IoError{path, "File too large (over 1 GiB)"};
            capacity *= 2;
            bytes.resize(capacity);
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, capacity - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ioError(path, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > maxDocumentFileSize)
        return IoError{path, "File too large (over 1 GiB)"};
    bytes.resize(used);
    return std::nullopt;
}

SaveCalls systemSaveCalls() {
    return SaveCalls{&::write, &::fsync};
}

std::optional<IoError> replaceFile(const std::string& path, std::string_view bytes,
                                   const SaveCalls& calls) {
    int error = 0;
    const std::optional<std::string> target = finalTarget(path, error);
    if (!target)
        return ioError(path, error);

    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return ioError(path, errno);
    if (exists && S_ISDIR(old.st_mode))
        return ioError(path, EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        return IoError{path, "Not a regular file"};
    // Renaming over a file needs only the folder's permission; a file the user may not write is
    // still not to be replaced, as writing into it in place would be refused.
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return ioError(path, errno);

    std::string temporary;
    Fd fd(createTemporary(*target, temporary));
    if (fd.get() < 0)
        return ioError(path, errno);

    // From here every failure removes the temporary file before it reports.
    const auto fail = [&](int failure) {
        if (fd.get() >= 0)
            fd.close();
        ::unlink(temporary.c_str());
        return ioError(path, failure);
    };

    if (exists) {
        // The owner first: changing it clears set-user-ID bits that the mode then restores. A
        // user may not give a file away, so a failure to keep the owner is not an error.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
        }
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
            return fail(errno);
    }

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = calls.write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0) // a write that makes no progress would loop for ever
            return fail(ENOSPC);
        written += static_cast<std::size_t>(n);
    }
    if (calls.fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close() != 0)
        return fail(errno);

    // A rename over a large file frees the old file's blocks inside the call, which can cost as
    // much as writing the new one. Holding the old file open defers that to its last close, which
    // then runs on a thread of its own instead of the caller's.
    Fd oldFile(exists ? ::open(target->c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (::rename(temporary.c_str(), target->c_str()) != 0)
        return fail(errno);

    // The rename is durable only once the folder is synced. The new file is in place by now, so a
    // failure here (some file systems cannot sync a folder) does not undo or fail the save.
    Fd folder(::open(folderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    if (oldFile.get() >= 0)
        closeElsewhere(oldFile);
    return std::nullopt;
}

} // namespace richtext
