// Reading a whole file and replacing a file safely, with errors a user can act on. Linux (POSIX)
// calls only; knows nothing of RTF.
#pragma once

#include "document.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace richtext {

// Larger files are refused rather than read: a document of that size is not something this editor
// can show, and reading it would take the memory of several copies.
inline constexpr std::uint64_t maxDocumentFileSize = std::uint64_t{1} << 30;

// Reads the whole regular file at `path` into `bytes`. A missing or unreadable file, a folder or
// another kind of non-regular file, and a file over `maxDocumentFileSize` are errors naming `path`;
// `bytes` is then unspecified.
std::optional<IoError> readWholeFile(const std::string& path, std::string& bytes);

// The calls of a save that fail for reasons a test cannot cause on demand (a full disk, an I/O
// error). Tests substitute them; everything else uses the system's.
struct SaveCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
};
SaveCalls systemSaveCalls();

// Replaces the file at `path` by `bytes` so that at every moment the file holds either its old
// content or all of the new: the bytes go to a new temporary file in the same folder, which is
// synced and renamed over the target, and the folder is synced. An existing file's permissions
// (and owner, where this process may set it) are kept. When `path` is a symbolic link, the file it
// finally points to is replaced and the link stays. On error the old file is untouched, no
// temporary file remains, and the error names `path` and the reason. A file this process may not
// write is refused, although the folder would allow replacing it.
std::optional<IoError> replaceFile(const std::string& path, std::string_view bytes,
                                   const SaveCalls& calls = systemSaveCalls());

} // namespace richtext
