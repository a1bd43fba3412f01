#include "file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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
// (a link to a file still to be created is saved through, too). A link is followed only where
// the kernel's rule for links in shared folders would follow it for this user: not when it lies
// in a sticky folder that every user may write to and belongs to neither this user nor the
// folder's owner, as such a link may have been planted to make a save overwrite another file.
std::optional<IoError> finalTarget(const std::string& path, std::string& current) {
    current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return std::nullopt;
            return ioError(path, errno);
        }
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        struct stat folder {};
        if (::stat(folderOf(current).c_str(), &folder) != 0)
            return ioError(path, errno);
        constexpr mode_t shared = S_ISVTX | S_IWOTH;
        if ((folder.st_mode & shared) == shared && st.st_uid != ::geteuid() &&
            st.st_uid != folder.st_uid)
            return IoError{path, "Not saved through the symbolic link " + current +
                                     ", which another user made in a folder open to everyone"};
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0)
            return ioError(path, errno);
        if (static_cast<std::size_t>(length) >= link.size()) // the link changed under us: retry
            continue;
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : folderOf(current) + "/" + link;
    }
    return ioError(path, ELOOP);
}

// The files a save makes beside its target: a hidden temporary file that becomes the target,
// and a copy of the old file kept while the target is written in place. Both are named after the
// target (shortened, so that a name of the longest length still leaves room), then ten random
// letters or digits: ".doc.rtf.k2j4h6g8f0.tmp" and "doc.rtf.k2j4h6g8f0.bak". They are made
// relative to the open folder, so that their paths never have to fit where the target's did.
enum class Beside { Temporary, Copy };
constexpr std::size_t randomLength = 10;
constexpr char randomDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string besidePrefix(Beside kind, const std::string& name) {
    // Appended: GCC 12 warns falsely (-Wrestrict) on `"." + std::string` at -O3.
    std::string prefix = kind == Beside::Temporary ? "." : "";
    prefix.append(name, 0, 200).append(".");
    return prefix;
}

const char* besideSuffix(Beside kind) {
    return kind == Beside::Temporary ? ".tmp" : ".bak";
}

bool isBesideName(Beside kind, const std::string& name, std::string_view candidate) {
    const std::string prefix = besidePrefix(kind, name);
    const std::string_view suffix = besideSuffix(kind);
    if (candidate.size() != prefix.size() + randomLength + suffix.size() ||
        !candidate.starts_with(prefix) || !candidate.ends_with(suffix))
        return false;
    const std::string_view random = candidate.substr(prefix.size(), randomLength);
    return random.find_first_not_of(randomDigits) == std::string_view::npos;
}

std::string randomBesideName(Beside kind, const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::uint64_t value = random();
    std::string letters;
    for (std::size_t i = 0; i < randomLength; ++i, value /= 36)
        letters.push_back(randomDigits[value % 36]);
    return besidePrefix(kind, name) + letters + besideSuffix(kind);
}

// Creates a new file that nobody else has (O_EXCL) in the folder `dir`, locked for as long as it
// is open, so that the next save's clean-up can tell a file in use from one a killed save left.
int createBeside(int dir, Beside kind, const std::string& name, mode_t mode, std::string& created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = randomBesideName(kind, name);
        const int fd = ::openat(dir, created.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the file `from` in `dir` a new name of `kind`, never one that is taken; 0 or the reason
// it failed.
int renameBeside(int dir, const std::string& from, Beside kind, const std::string& name,
                 std::string& renamed) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = randomBesideName(kind, name);
        int result = ::renameat2(dir, from.c_str(), dir, candidate.c_str(), RENAME_NOREPLACE);
        // Some file systems cannot refuse to replace; ten random letters are then taken alone.
        if (result != 0 && errno == EINVAL)
            result = ::renameat(dir, from.c_str(), dir, candidate.c_str());
        if (result == 0) {
            renamed = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// The files of `kind` that earlier saves of `name` left in `dir` and that no save holds open:
// only this user's regular files of the exact pattern, never anything else.
std::vector<std::string> leftBeside(int dir, Beside kind, const std::string& name) {
    std::vector<std::string> left;
    const int listed = ::dup(dir);
    if (listed < 0)
        return left;
    DIR* const entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return left;
    }
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (!isBesideName(kind, name, entry->d_name))
            continue;
        Fd fd(::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        left.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    return left;
}

// Copies what extended attributes the new file can take, ACLs among them; the rest (another
// file system's, or ones only a privileged process may set) are left behind.
void copyAttributes(int from, int to) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::flistxattr(from, names.data(), names.size());
    if (listed <= 0)
        return;
    names.resize(static_cast<std::size_t>(listed));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* const attribute = names.c_str() + at;
        const ssize_t length = ::fgetxattr(from, attribute, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(from, attribute, value.data(), value.size());
        if (got >= 0)
            ::fsetxattr(to, attribute, value.data(), static_cast<std::size_t>(got), 0);
    }
}

// Writes all of `bytes` to `fd` from its current offset; 0 or the reason it failed.
int writeAll(int fd, std::string_view bytes, const SaveCalls& calls) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = calls.write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0) // a write that makes no progress would loop for ever
            return ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies the first `size` bytes of `from` over `to`, cut to that size, and syncs it; 0 or the
// reason it failed.
int copyContent(int from, int to, off_t size) {
    std::string buffer(std::size_t{1} << 20, '\0');
    for (off_t at = 0; at < size;) {
        const ssize_t got = ::pread(
            from, buffer.data(), std::min<std::size_t>(buffer.size(), std::size_t(size - at)), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(to, buffer.data() + done, std::size_t(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : ENOSPC;
            done += put;
        }
        at += got;
    }
    if (::ftruncate(to, size) != 0 || ::fsync(to) != 0)
        return errno;
    return 0;
}

// Writes `bytes` over the existing file `name` in `dir` (the open `folder`) itself, for when
// replacing it would lose something: its other names (hard links), its owner and group, or a folder
// that takes no new file. A copy of the old file is made beside it first where the folder allows,
// so that a crash midway leaves the old text there; without one, the old text is kept in memory. A
// write that fails puts the old text back, so nothing has changed then; only if that fails too does
// the message say where the old text is.
std::optional<IoError> writeInPlace(const std::string& path, int dir, const std::string& folder,
                                    const std::string& name, std::string_view bytes,
                                    const SaveCalls& calls) {
    Fd target(::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat old {};
    if (target.get() < 0 || ::fstat(target.get(), &old) != 0)
        return ioError(path, errno);

    // The copy is a temporary file until it holds all of the old text: a save killed while
    // copying leaves a file the next save removes, never a copy said to hold text it lacks.
    std::string copyName;
    Fd copy(createBeside(dir, Beside::Temporary, name, 0600, copyName));
    std::string oldBytes;
    if (copy.get() >= 0) {
        const auto dropCopy = [&](int failure) {
            copy.close();
            ::unlinkat(dir, copyName.c_str(), 0);
            return ioError(path, failure);
        };
        if (const int failure = copyContent(target.get(), copy.get(), old.st_size))
            return dropCopy(failure);
        // Readable by whoever could read the old file, should it outlive a crash. Best effort: a
        // group the user is not in stays the user's own.
        if (::fchown(copy.get(), -1, old.st_gid) != 0) {
        }
        ::fchmod(copy.get(), old.st_mode & 0666);
        std::string named;
        if (const int failure = renameBeside(dir, copyName, Beside::Copy, name, named))
            return dropCopy(failure);
        copyName = named;
        if (::fsync(dir) != 0)
            return dropCopy(errno);
    } else {
        oldBytes.resize(static_cast<std::size_t>(old.st_size));
        for (std::size_t got = 0; got < oldBytes.size();) {
            const ssize_t n =
                ::pread(target.get(), oldBytes.data() + got, oldBytes.size() - got, off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return ioError(path, n < 0 ? errno : EIO);
            got += std::size_t(n);
        }
    }

    int failure = ::lseek(target.get(), 0, SEEK_SET) != 0 ? errno : 0;
    if (failure == 0)
        failure = writeAll(target.get(), bytes, calls);
    if (failure == 0 && ::ftruncate(target.get(), off_t(bytes.size())) != 0)
        failure = errno;
    if (failure == 0 && calls.fsync(target.get()) != 0)
        failure = errno;
    if (failure == 0) {
        if (copy.get() >= 0) {
            copy.close();
            ::unlinkat(dir, copyName.c_str(), 0);
            ::fsync(dir);
        }
        return std::nullopt;
    }

    // Put the old text back; a write that failed for want of space fits the old text in the
    // blocks it had.
    int restored = 0;
    if (copy.get() >= 0) {
        restored = copyContent(copy.get(), target.get(), old.st_size);
    } else {
        restored = ::lseek(target.get(), 0, SEEK_SET) != 0 ? errno : 0;
        const SaveCalls system{&::write, &::fsync};
        if (restored == 0)
            restored = writeAll(target.get(), oldBytes, system);
        if (restored == 0 &&
            (::ftruncate(target.get(), old.st_size) != 0 || ::fsync(target.get()) != 0))
            restored = errno;
    }
    if (restored == 0) {
        if (copy.get() >= 0) {
            copy.close();
            ::unlinkat(dir, copyName.c_str(), 0);
        }
        return ioError(path, failure);
    }
    if (copy.get() >= 0)
        return IoError{path,
                       describe(failure) + "; the old text is kept in " + folder + "/" + copyName};
    return IoError{path, describe(failure) + "; the file may now be incomplete"};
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
    return replaceFile(
        path, [bytes](const std::function<void(std::string_view)>& piece) { piece(bytes); }, calls);
}

std::optional<IoError> replaceFile(const std::string& path, const ByteSource& source,
                                   const SaveCalls& calls) {
    // Writing in place needs the bytes whole; the usual replacement takes them as they come.
    const auto whole = [&] {
        std::string bytes;
        source([&](std::string_view piece) { bytes.append(piece); });
        return bytes;
    };
    std::string target;
    if (auto refused = finalTarget(path, target))
        return refused;
    const std::string name = nameOf(target);
    Fd dir(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return ioError(path, errno);

    struct stat old {};
    const bool exists = ::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return ioError(path, errno);
    if (exists && S_ISDIR(old.st_mode))
        return ioError(path, EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        return IoError{path, "Not a regular file"};
    // Renaming over a file needs only the folder's permission; a file the user may not write is
    // still not to be replaced, as writing into it in place would be refused.
    if (exists && ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
        return ioError(path, errno);

    // What killed saves of this file left: their temporary files go.
    for (const std::string& left : leftBeside(dir.get(), Beside::Temporary, name))
        ::unlinkat(dir.get(), left.c_str(), 0);

    // Every other name of the file is to see the new text.
    if (exists && old.st_nlink > 1)
        return writeInPlace(path, dir.get(), folderOf(target), name, whole(), calls);

    std::string temporary;
    Fd fd(createBeside(dir.get(), Beside::Temporary, name, 0666, temporary));
    if (fd.get() < 0) {
        // A folder that takes no new file still lets a writable file in it be written.
        if (exists && (errno == EACCES || errno == EPERM))
            return writeInPlace(path, dir.get(), folderOf(target), name, whole(), calls);
        return ioError(path, errno);
    }

    // From here every failure removes the temporary file before it reports.
    const auto fail = [&](int failure) {
        if (fd.get() >= 0)
            fd.close();
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return ioError(path, failure);
    };
    const auto inPlaceInstead = [&] {
        fd.close();
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return writeInPlace(path, dir.get(), folderOf(target), name, whole(), calls);
    };

    // Held open to copy its attributes and, after the rename, to defer freeing its blocks.
    Fd oldFile(exists ? ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (exists) {
        // The owner first: changing it clears set-user-ID bits that the mode then restores. A
        // user may not give a file away, but may keep its group when a member of it.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 &&
                ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Neither: the file stays the user's own, as a new file would be.
            }
        }
        struct stat made {};
        if (::fstat(fd.get(), &made) != 0)
            return fail(errno);
        // A file others share would be taken from them by a replacement owned by this user
        // alone: it is written in place instead.
        if (made.st_uid != old.st_uid && made.st_gid != old.st_gid && (old.st_mode & 066) != 0)
            return inPlaceInstead();
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
            return fail(errno);
        if (oldFile.get() >= 0)
            copyAttributes(oldFile.get(), fd.get());
    }

    int failure = 0;
    off_t started = 0;
    source([&](std::string_view piece) {
        if (failure != 0)
            return;
        failure = writeAll(fd.get(), piece, calls);
        // The disk starts on each piece while the next is being made, so that the fsync below
        // waits only for the last of them. Only a hint: the fsync is what makes it durable.
        if (failure == 0) {
            ::sync_file_range(fd.get(), started, off_t(piece.size()), SYNC_FILE_RANGE_WRITE);
            started += off_t(piece.size());
        }
    });
    if (failure != 0)
        return fail(failure);
    if (calls.fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close() != 0)
        return fail(errno);

    if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
        // A sticky folder lets only a file's owner replace it; the others who may write it
        // write it in place.
        if (exists && (errno == EPERM || errno == EACCES))
            return inPlaceInstead();
        return fail(errno);
    }

    // The rename is durable only once the folder is synced. The new file is in place by now, so a
    // failure here (some file systems cannot sync a folder) does not undo or fail the save.
    ::fsync(dir.get());
    // A rename over a large file frees the old file's blocks inside the call, which can cost as
    // much as writing the new one. Holding the old file open defers that to its last close, which
    // then runs on a thread of its own instead of the caller's.
    if (oldFile.get() >= 0)
        closeElsewhere(oldFile);
    return std::nullopt;
}

std::vector<std::string> interruptedSaveCopies(const std::string& path) {
    std::vector<std::string> copies;
    std::string target;
    if (finalTarget(path, target))
        return copies;
    Fd dir(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return copies;
    for (const std::string& left : leftBeside(dir.get(), Beside::Copy, nameOf(target)))
        copies.push_back(folderOf(target) + "/" + left);
    return copies;
}

} // namespace richtext
