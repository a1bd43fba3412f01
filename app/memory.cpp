#include "memory.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <sys/resource.h>

namespace forms {

namespace {

// What the window needs besides the text while it takes it in: painting, the message box, and
// on the address space an arena that the allocator may reserve for a thread (64 MB). Opening the
// same document grows the peak address space by the same amount from run to run but for such
// arenas: none, one or two more (bench_open_memory 4000000 0, three runs: 17.0, 67.1, 17.0 MB).
constexpr MemoryNeed reserve{.resident = std::uint64_t{32} << 20,
                             .address = std::uint64_t{64} << 20};

std::uint64_t minus(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// A value in bytes from the first line of a small file, or nothing (unreadable, "max").
std::optional<std::uint64_t> readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const std::uint64_t value = file.readLine().trimmed().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A field of a /proc file such as "MemAvailable:   21283244 kB", in bytes.
std::optional<std::uint64_t> procField(const QString& path, const QByteArray& field) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(field))
            continue;
        bool ok = false;
        const std::uint64_t kib =
            line.mid(field.size()).trimmed().split(' ').value(0).toULongLong(&ok);
        if (ok)
            return kib * 1024;
    }
    return std::nullopt;
}

// What the kernel can take back from a group before its limit makes an allocation fail, from its
// memory.stat: the page cache of files that no process has mapped (on either list of the page
// reclaim: the kernel moves active pages to the inactive list as it needs to), and the kernel's
// own caches of names and inodes. `prefix` is "total_" in v1, whose plain fields leave out the
// groups below. Mapped pages are left in use, as taking them would only have them read back.
std::uint64_t reclaimable(const QString& statFile, const QByteArray& prefix) {
    QFile file(statFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::uint64_t inactive = 0, active = 0, mapped = 0, slab = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2 || !parts[0].startsWith(prefix))
            continue;
        const QByteArray name = parts[0].mid(prefix.size());
        bool ok = false;
        const std::uint64_t value = parts[1].toULongLong(&ok);
        if (!ok)
            continue;
        if (name == "inactive_file")
            inactive = value;
        else if (name == "active_file")
            active = value;
        else if (name == "file_mapped" || name == "mapped_file") // v2, v1
            mapped = value;
        else if (name == "slab_reclaimable")
            slab = value;
    }
    return minus(inactive + active, mapped) + slab;
}

} // namespace

std::optional<std::uint64_t> cgroupRoom(const QString& groupsFile, const QString& root) {
    QFile file(groupsFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<std::uint64_t> room;
    // Each group from this process's up to the mount's root: a parent's limit holds for its
    // children too. What a group uses counts its page cache, which the kernel gives back when
    // the limit is near rather than failing.
    const auto consider = [&](const QString& mount, QString group, const QString& limitFile,
                              const QString& usageFile, const QByteArray& statPrefix) {
        for (;;) {
            const QString folder = mount + group + u'/';
            const auto limit = readBytes(folder + limitFile);
            const auto usage = readBytes(folder + usageFile);
            // v1 spells "no limit" as a number near 2^63.
            if (limit && usage && *limit < (std::uint64_t{1} << 62)) {
                const std::uint64_t inUse =
                    minus(*usage, reclaimable(folder + QStringLiteral("memory.stat"), statPrefix));
                room = std::min(room.value_or(UINT64_MAX), minus(*limit, inUse));
            }
            if (group.isEmpty())
                return;
            group.truncate(group.lastIndexOf(u'/'));
        }
    };
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(':'); // hierarchy:controllers:path
        if (parts.size() < 3)
            continue;
        QString group = QString::fromLocal8Bit(parts[2]);
        if (group.endsWith(u'/'))
            group.chop(1);
        if (parts[0] == "0" && parts[1].isEmpty())
            consider(root, group, QStringLiteral("memory.max"), QStringLiteral("memory.current"),
                     QByteArray());
        else if (parts[1].split(',').contains("memory"))
            consider(root + QStringLiteral("/memory"), group,
                     QStringLiteral("memory.limit_in_bytes"),
                     QStringLiteral("memory.usage_in_bytes"), QByteArrayLiteral("total_"));
    }
    return room;
}

// Measured with bench/open_memory.cpp (File > Open of generated plain text into the text view,
// offscreen, Qt 6.4.2 on Debian 12, `QT_QPA_PLATFORM=offscreen bench_open_memory LINES LENGTH`,
// load 6-8 on 15 cores), the growth of the peak resident set and of the peak address space, in
// bytes a character (the line breaks count), against what this estimate gives:
//     lines × characters   resident          address space
//     4,000,000 × 0        4.23  (est. 4.41) 23.97 (est. 4.38)
//    24,000,000 × 0        4.16  (est. 4.41) 10.57 (est. 4.38)
//     3,000,000 × 9        4.13  (est. 4.41)  6.78 (est. 4.38)
//     1,000,000 × 99       4.13  (est. 4.41)  5.67 (est. 4.38)
//     1,000,000 × 129      4.17  (est. 4.40)  5.36 (est. 4.37)
//         2,000 × 10,000   4.10  (est. 4.25)  8.04 (est. 4.22)
//             1 × 20 M     4.23  (est. 4.25)  8.16 (est. 4.22)
// That is the buffer's copy of the text and the text view's, 2 bytes a character each, kept in
// blocks (of a megabyte and of 256 KB) that an edit fills or splits, with no room to type taken
// ahead; and the view's index of lines, which keeps a start for a block of lines of 256 units at
// most or for one longer line: 16 bytes each. The view lays out only the lines on screen, so the
// longest line adds nothing measurable. The address space grows besides by the allocator's
// arenas, 64 MB each for the threads that allocate during an Open (four to six of them here, as
// much before the text was kept in blocks), whatever the document's size: the estimate leaves
// one of them to the reserve above. Under a limit of 512 MiB of address space
// (tst_open_memory_limit's), this refuses from about 110 MB of 100-character lines.
MemoryNeed textBoxNeed(std::uint64_t characters, std::uint64_t lines, std::uint64_t) {
    const std::uint64_t marks = std::min(lines, characters / 128 + 2);
    return {.resident = 425 * characters / 100 + 20 * marks,
            .address = 422 * characters / 100 + 20 * marks};
}

std::optional<MemoryRoom> tooLittleRoom(MemoryNeed need, MemoryNeed freed) {
    const std::uint64_t resident = minus(need.resident + reserve.resident, freed.resident);
    const std::uint64_t address = minus(need.address + reserve.address, freed.address);

    if (rlimit limit{}; getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used =
            procField(QStringLiteral("/proc/self/status"), "VmSize:").value_or(0);
        if (const std::uint64_t room = minus(limit.rlim_cur, used); address > room)
            return MemoryRoom{room, QStringLiteral("the limit on its address space (ulimit -v)"),
                              address};
    }
    if (const auto room = cgroupRoom(); room && resident > *room)
        return MemoryRoom{*room, QStringLiteral("the memory limit of its control group"), resident};
    if (const auto room = procField(QStringLiteral("/proc/meminfo"), "MemAvailable:");
        room && resident > *room)
        return MemoryRoom{*room, QStringLiteral("the memory the system has available"), resident};
    return std::nullopt;
}

QString shortage(std::uint64_t lines, std::uint64_t characters, const MemoryRoom& room) {
    const QLocale english(QLocale::English);
    const auto size = [&](std::uint64_t bytes) {
        return english.formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
    };
    return QStringLiteral("its %1 lines and %2 characters would take about %3 more memory, and "
                          "this program may take only %4 more, by %5.")
        .arg(english.toString(qulonglong(lines)), english.toString(qulonglong(characters)),
             size(room.needed), size(room.bytes), room.limit);
}

} // namespace forms
