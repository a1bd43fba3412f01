// Reading a whole file and replacing a file safely, with errors a user can act on. Linux (POSIX)
// calls only; knows nothing of RTF.
#pragma once

#include "io_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace richtext {

// Larger files are refused rather than read: a document of that size is not something this editor
// can show, and reading it would take the memory of several copies.
inline constexpr std::uint64_t maxDocumentFileSize = std::uint64_t{1} << 30;

// Reads the whole regular file at `path` into `bytes`. A missing or unreadable file, a folder or
// another kind of non-regular file, and a file over `maxDocumentFileSize` are errors naming `path`;
// `bytes` is then unspecified.
std::optional<IoError> readWholeFile(const std::string& path, std::string& bytes,
                                     const Progress& progress = {});

// The calls of a save that fail for reasons a test cannot cause on demand (a full disk, an I/O
// error, a file system that cannot set modes), and the moments a test stops a save at. Tests
// substitute them; everything else uses the system's.
struct SaveCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    // The rename of the temporary file over the target.
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to) = &::renameat;
    // Sets the mode of a file the save made.
    int (*fchmod)(int fd, mode_t mode) = &::fchmod;
};
SaveCalls systemSaveCalls();

// Replaces the file at `path` by `bytes` so that at every moment the file holds either its old
// content or all of the new: the bytes go to a new temporary file in the same folder, which is
// synced and renamed over the target, and the folder is synced. An existing file's permissions,
// extended attributes and ACLs (where the file system takes them) and owner and group (where
// this process may set them; the group alone when it may set only that) are kept, and every file
// the save makes has them before it holds a byte of text: nobody the old file shut out may read
// any of them. (A file system that cannot set modes gives the new file the mode it gives all.) A
// temporary file that a killed save of the same file left behind is removed; only files named
// exactly as this code names them, that this user owns, and that no save holds open.
//
// The file is written in place instead, after a copy of it is made beside it (removed again once
// the new text is synced), when replacing it would lose what it is: when it has other names (hard
// links), when others share it and neither its owner nor its group could be kept, when its group
// could not be kept and may do more with it than others, and when the folder takes no new file
// (then without the copy). A failed write puts the old text back.
//
// When `path` is a symbolic link, the file it finally points to is saved and the link stays; a
// link anywhere in the path that another user made in a sticky folder open to everyone is not
// followed (as the kernel's rule for such folders has it), and the save is refused. On error the
// old file is untouched, no temporary file remains, and the error names `path` and the reason. A
// file this process may not write is refused, although the folder would allow replacing it, and
// so are the kernel's files under /proc and /sys.
std::optional<IoError> replaceFile(const std::string& path, std::string_view bytes,
                                   const SaveCalls& calls = systemSaveCalls());

// The same, for bytes made as they are written (a large document's RTF, never held whole): the
// source hands each piece in turn to the function it is given. It may be asked more than once,
// and gives the same bytes each time. `progress` counts the bytes written; stopped, the save
// ends as a failed one does, with the old file untouched and no temporary file left.
using ByteSource = std::function<void(const std::function<void(std::string_view)>& piece)>;
std::optional<IoError> replaceFile(const std::string& path, const ByteSource& bytes,
                                   const SaveCalls& calls = systemSaveCalls(),
                                   const Progress& progress = {});

// The copies of `path`'s old text that in-place saves left when they were killed midway, with
// their paths, for telling the user where that text is.
std::vector<std::string> interruptedSaveCopies(const std::string& path);

} // namespace richtext
