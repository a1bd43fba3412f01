#include "file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

IoError ioError(const std::string& path, int error, const std::string& more = {}) {
    return IoError{.path = path, .reason = describe(error) + more, .code = error};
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

// The path walked so far with `part` after it.
std::string joined(const std::string& walked, std::string_view part) {
    if (walked.empty())
        return std::string(part);
    std::string path = walked;
    if (!path.ends_with('/'))
        path += '/';
    return path.append(part);
}

// Follows symbolic links from `path` to the file they finally name, which need not exist yet
// (a link to a file still to be created is saved through, too). Every part of the path is
// looked at, folders too. A link is followed only where the kernel's rule for links in shared
// folders would follow it for this user, whatever the kernel is set to do: not when it lies in a
// sticky folder that every user may write to and belongs to neither this user nor the folder's
// owner, as such a link may have been planted to make a save overwrite another file.
std::optional<IoError> finalTarget(const std::string& path, std::string& current) {
    // The parts still to walk, the next one last.
    std::vector<std::string> rest;
    const auto push = [&rest](std::string_view text) {
        std::vector<std::string> parts;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t slash = std::min(text.find('/', at), text.size());
            if (slash > at)
                parts.emplace_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    // What has been walked holds no link: each part of it is a real folder (or the target).
    std::string walked = path.starts_with('/') ? "/" : "";
    push(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        const std::string next = joined(walked, part);
        if (part == "." || part == "..") {
            walked = next;
            continue;
        }
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return ioError(path, errno);
            // A new file, or a missing folder that the save then reports.
            current = next;
            for (auto it = rest.rbegin(); it != rest.rend(); ++it)
                current = joined(current, *it);
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            walked = next;
            continue;
        }
        if (++links > 40)
            return ioError(path, ELOOP);
        struct stat folder {};
        if (::stat(walked.empty() ? "." : walked.c_str(), &folder) != 0)
            return ioError(path, errno);
        constexpr mode_t shared = S_ISVTX | S_IWOTH;
        if ((folder.st_mode & shared) == shared && st.st_uid != ::geteuid() &&
            st.st_uid != folder.st_uid)
            return IoError{path, "Not saved through the symbolic link " + next +
                                     ", which another user made in a folder open to everyone"};
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(next.c_str(), link.data(), link.size());
        if (length < 0)
            return ioError(path, errno);
        if (static_cast<std::size_t>(length) >= link.size()) { // the link changed under us: retry
            rest.push_back(part);
            continue;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.starts_with('/')) { // push_back: GCC 12 warns falsely (-Wrestrict) on `= "/"`
            walked.clear();
            walked.push_back('/');
        }
        push(link);
    }
    current = walked.empty() ? "." : walked;
    return std::nullopt;
}

// The files a save makes beside its target: a hidden temporary file that becomes the target,
// and a copy of the old file kept while the target is written in place. Both are named after the
// whole target's name, then "nimo-" and ten random letters or digits:
// ".doc.rtf.nimo-k2j4h6g8f0.tmp" and "doc.rtf.nimo-k2j4h6g8f0.bak". A name too long for that
// is cut where a character starts and followed by a hash of all of it, so that the names stay
// those of one target. They are made relative to the open folder, so that their paths never have
// to fit where the target's did.
enum class Beside { Temporary, Copy };
constexpr std::size_t randomLength = 10;
constexpr char randomDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view besideMark = ".nimo-";
constexpr std::size_t longestName = 255;

// FNV-1a: the same on every machine and in every build, as the names it makes outlive them.
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// The target's name as beside-file names begin with it.
std::string besideStem(const std::string& name) {
    // "." + stem + mark + random + ".tmp" fits in the longest name.
    constexpr std::size_t room = longestName - 1 - besideMark.size() - randomLength - 4;
    if (name.size() <= room)
        return name;
    constexpr std::size_t hashLength = 16;
    std::size_t cut = room - 1 - hashLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
        --cut;
    char hash[hashLength + 1];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(nameHash(name)));
    return name.substr(0, cut) + "~" + hash;
}

std::string besidePrefix(Beside kind, const std::string& name) {
    // Appended: GCC 12 warns falsely (-Wrestrict) on `"." + std::string` at -O3.
    std::string prefix = kind == Beside::Temporary ? "." : "";
    prefix.append(besideStem(name)).append(besideMark);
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

// A file's access ACL, as the kernel keeps it: a version, then entries of a tag, permissions and
// an id. Copied byte for byte; only the owning group's entry is ever read.
constexpr char accessAcl[] = "system.posix_acl_access";
constexpr std::uint16_t aclGroupObject = 0x04;

// Whether `error` says that a file system keeps no extended attributes (a FUSE one may answer
// that it has no such call) or that the file has none of the name.
bool noAttribute(int error) {
    return error == ENODATA || error == ENOTSUP || error == ENOSYS;
}

// Reads the access ACL of the file `fd` (or of `path`, when the file could not be opened) into
// `acl`, empty when it has none or its file system keeps none; 0 or the reason it failed.
int aclOf(int fd, const std::string& path, std::string& acl) {
    const auto get = [&](void* data, std::size_t size) {
        return fd >= 0 ? ::fgetxattr(fd, accessAcl, data, size)
                       : ::lgetxattr(path.c_str(), accessAcl, data, size);
    };
    acl.clear();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return noAttribute(errno) ? 0 : errno;
        acl.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) // ERANGE: the ACL grew since it was measured
            return noAttribute(errno) ? 0 : errno;
    }
    return ERANGE;
}

// What the owning group may do with a file of `mode` and `acl`: with an ACL the mode's group bits
// are its mask, which limits the group's own entry.
mode_t groupAccess(mode_t mode, std::string_view acl) {
    const mode_t bits = (mode >> 3) & 7;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(acl[at + i]); };
        if ((byte(0) | byte(1) << 8) == aclGroupObject)
            return bits & static_cast<mode_t>(byte(2) | byte(3) << 8);
    }
    return bits;
}

// Gives `fd`, a file this save made, the owner and group of the old file where this process may
// (a user may not give a file away, but may keep its group when a member of it). `made` is what
// the file then has. 0 or the reason it failed.
int takeOwner(int fd, const struct stat& old, struct stat& made) {
    if (::fstat(fd, &made) != 0)
        return errno;
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid)
        return 0;
    // Where neither is allowed the file stays the user's own, as a new file would be; `made`
    // tells the caller.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    return ::fstat(fd, &made) != 0 ? errno : 0;
}

// Modes that a file system cannot set (FAT through FUSE, some network file systems) are the
// ones it gives every file; a save there goes on with those.
bool cannotSetModes(int error) {
    return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// Gives `fd`, a file this save made with mode 0600 and an owner already, exactly `acl` (an empty
// one: none, whatever the folder's default ACL gave it) and then `mode`, so that it lets read it
// those the old file let, and only those. The owner first: changing it clears set-user-ID bits
// that the mode restores. 0 or the reason it failed.
int takeAccess(int fd, mode_t mode, const std::string& acl, const SaveCalls& calls) {
    if (!acl.empty()) {
        if (::fsetxattr(fd, accessAcl, acl.data(), acl.size(), 0) != 0) {
            if (!noAttribute(errno))
                return errno;
            // No ACL can be had: the group gets what its entry and the mask both allowed.
            mode = (mode & ~mode_t{070}) | groupAccess(mode, acl) << 3;
        }
    } else if (::fremovexattr(fd, accessAcl) != 0 && !noAttribute(errno)) {
        return errno;
    }
    if (calls.fchmod(fd, mode) != 0 && !cannotSetModes(errno))
        return errno;
    return 0;
}

// Copies what other extended attributes the new file can take; the rest (another file system's,
// or ones only a privileged process may set) are left behind. The ACL has been set already.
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
        if (std::string_view(attribute) == accessAcl)
            continue;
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
        // Readable by whoever could read the old file, should it outlive a crash, and by nobody
        // else: given the old file's access before the text goes in. A copy whose group is
        // another lets that group do what others could, and has no ACL.
        std::string acl;
        struct stat made {};
        if (const int failure = aclOf(target.get(), path, acl))
            return dropCopy(failure);
        if (const int failure = takeOwner(copy.get(), old, made))
            return dropCopy(failure);
        mode_t mode = old.st_mode & 0777;
        if (made.st_gid != old.st_gid) {
            acl.clear();
            mode = (mode & 0707) | (mode & 07) << 3;
        }
        if (const int failure = takeAccess(copy.get(), mode, acl, calls))
            return dropCopy(failure);
        if (const int failure = copyContent(target.get(), copy.get(), old.st_size))
            return dropCopy(failure);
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
        return ioError(path, failure, "; the old text is kept in " + folder + "/" + copyName);
    return ioError(path, failure, "; the file may now be incomplete");
}

// Whether the folder `dir` is one of the kernel's: what its files hold is made when they are read
// and taken when they are written, and no file can be made there.
bool isKernelFolder(int dir) {
    struct statfs where {};
    if (::fstatfs(dir, &where) != 0)
        return false;
    switch (static_cast<unsigned long>(where.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
        return true;
    default:
        return false;
    }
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

// How often a long read or write tells its progress: often enough for a bar that moves, and
// rarely enough to cost nothing beside the work.
constexpr std::size_t progressStep = std::size_t{8} << 20;

} // namespace

std::optional<IoError> readWholeFile(const std::string& path, std::string& bytes,
                                     const Progress& progress) {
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
        // In steps, so that a caller that watches the progress hears of it as the file comes.
        const std::size_t step =
            progress ? std::min(capacity - used, progressStep) : capacity - used;
        const ssize_t got = ::read(fd.get(), bytes.data() + used, step);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ioError(path, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
        if (progress && !progress(used, std::uint64_t(st.st_size)))
            return IoError::stopped(path);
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
                                   const SaveCalls& calls, const Progress& progress) {
    // Writing in place needs the bytes whole; the usual replacement takes them as they come.
    // Such a write is not stopped once it has begun: it would have to put the old text back.
    const auto whole = [&] {
        std::string bytes;
        source([&](std::string_view piece) { bytes.append(piece); });
        return bytes;
    };
    const auto inPlace = [&](int dir, const std::string& folder,
                             const std::string& name) -> std::optional<IoError> {
        const std::string bytes = whole();
        if (progress && !progress(0, bytes.size()))
            return IoError::stopped(path);
        return writeInPlace(path, dir, folder, name, bytes, calls);
    };
    std::string target;
    if (auto refused = finalTarget(path, target))
        return refused;
    const std::string name = nameOf(target);
    Fd dir(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return ioError(path, errno);
    if (isKernelFolder(dir.get()))
        return IoError{path, "Not a document: a file the system makes under /proc or /sys"};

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
        return inPlace(dir.get(), folderOf(target), name);

    // A new file is made with the mode it keeps (0666 less the umask, or what the folder's default
    // ACL gives); a replacement with none at first, until it has the old file's.
    std::string temporary;
    Fd fd(createBeside(dir.get(), Beside::Temporary, name, exists ? 0600 : 0666, temporary));
    if (fd.get() < 0) {
        // A folder that takes no new file still lets a writable file in it be written.
        if (exists && (errno == EACCES || errno == EPERM))
            return inPlace(dir.get(), folderOf(target), name);
        return ioError(path, errno);
    }

    // From here every failure removes the temporary file before it reports.
    const auto removeTemporary = [&] {
        if (fd.get() >= 0)
            fd.close();
        ::unlinkat(dir.get(), temporary.c_str(), 0);
    };
    const auto fail = [&](int failure) {
        removeTemporary();
        return ioError(path, failure);
    };
    const auto inPlaceInstead = [&] {
        fd.close();
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return inPlace(dir.get(), folderOf(target), name);
    };

    // Held open to copy its attributes and, after the rename, to defer freeing its blocks.
    Fd oldFile(exists ? ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (exists) {
        std::string acl;
        struct stat made {};
        if (const int failure = aclOf(oldFile.get(), target, acl))
            return fail(failure);
        if (const int failure = takeOwner(fd.get(), old, made))
            return fail(failure);
        // A file others share would be taken from them by a replacement owned by this user
        // alone, and a group that is not the file's would get what the file's group had: it is
        // written in place instead.
        const bool keptGroup = made.st_gid == old.st_gid;
        if (made.st_uid != old.st_uid && !keptGroup && (old.st_mode & 066) != 0)
            return inPlaceInstead();
        if (!keptGroup && (groupAccess(old.st_mode, acl) & ~old.st_mode & 07) != 0)
            return inPlaceInstead();
        if (const int failure = takeAccess(fd.get(), old.st_mode & 07777, acl, calls))
            return fail(failure);
        if (oldFile.get() >= 0)
            copyAttributes(oldFile.get(), fd.get());
    }

    int failure = 0;
    bool stopped = false;
    off_t started = 0;
    std::uint64_t toldAt = 0;
    source([&](std::string_view piece) {
        if (failure != 0 || stopped)
            return;
        failure = writeAll(fd.get(), piece, calls);
        // The disk starts on each piece while the next is being made, so that the fsync below
        // waits only for the last of them. Only a hint: the fsync is what makes it durable.
        if (failure == 0) {
            ::sync_file_range(fd.get(), started, off_t(piece.size()), SYNC_FILE_RANGE_WRITE);
            started += off_t(piece.size());
        }
        if (failure == 0 && progress && std::uint64_t(started) - toldAt >= progressStep) {
            toldAt = std::uint64_t(started);
            stopped = !progress(toldAt, 0);
        }
    });
    if (failure != 0)
        return fail(failure);
    // Told once more when all is written: the last moment a stop leaves the old file as it was.
    if (stopped || (progress && !progress(std::uint64_t(started), 0))) {
        removeTemporary();
        return IoError::stopped(path);
    }
    if (calls.fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close() != 0)
        return fail(errno);

    if (calls.renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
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
