// How much memory a text takes in the text box, and how much more this process may take, so that
// a document too large for either is refused before it gets there: when an allocation fails
// inside Qt, the program ends and the user's unsaved text with it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace forms {

// Bytes of memory: resident, and of address space, which the allocator reserves ahead of use.
struct MemoryNeed {
    std::uint64_t resident = 0;
    std::uint64_t address = 0;
};

// What a text of `characters` UTF-16 units in `lines` lines takes at the peak of being read into
// the document buffer and set into the text view. (The view lays out only what it shows: the
// length of the longest line, `longestLine`, costs nothing more.)
MemoryNeed textBoxNeed(std::uint64_t characters, std::uint64_t lines,
                       std::uint64_t longestLine = 0);

// A limit on the memory this process may still take.
struct MemoryRoom {
    std::uint64_t bytes;
    QString limit;        // which limit, in words for a message
    std::uint64_t needed; // what would have to fit into it
};

// The least room any memory control group of this process leaves it, or nothing when none
// sets a limit: the groups `groupsFile` (/proc/self/cgroup) names, cgroup v2 and the v1 memory
// controller, each with its ancestors up to the hierarchy's root under `root`.
std::optional<std::uint64_t>
cgroupRoom(const QString& groupsFile = QStringLiteral("/proc/self/cgroup"),
           const QString& root = QStringLiteral("/sys/fs/cgroup"));

// The tightest room that `need` does not fit into, counting `freed` (what the new text
// replaces) as given back first; nothing when it fits. The rooms are the memory the system has
// available, the address space left under RLIMIT_AS, and what the memory limit of this process's
// control group leaves, where one is set.
std::optional<MemoryRoom> tooLittleRoom(MemoryNeed need, MemoryNeed freed);

// Why a text of `lines` lines and `characters` characters does not fit into `room`, in words for
// a message: "its 3 lines and 20 characters would take about 1.2 GB more memory, and this program
// may take only 800 MB more, by the limit on its address space (ulimit -v)."
QString shortage(std::uint64_t lines, std::uint64_t characters, const MemoryRoom& room);

} // namespace forms
