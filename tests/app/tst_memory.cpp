// The room a memory control group leaves this process, read from a made-up /proc/self/cgroup and
// cgroup hierarchy: cgroup v2 and the v1 memory controller, a parent's limit, "no limit", and the
// page cache that the kernel gives back before a limit fails an allocation.
#include "memory.h"

#include <QtTest>
#include <map>

using namespace Qt::Literals::StringLiterals;

using Files = std::map<QString, QByteArray>; // path under the hierarchy's root, content
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

class tst_Memory : public QObject {
    Q_OBJECT
private slots:
    void cgroupRoom_data();
    void cgroupRoom();
};

namespace {

using Room = std::optional<std::uint64_t>;

// A cgroup v2 group's files: its limit, its use and, when given, its memory.stat; `path` "" is
// the hierarchy's root.
Files v2Group(const QString& path, const QByteArray& max, const QByteArray& current,
              const QByteArray& stat = {}) {
    const QString in = path.isEmpty() ? QString() : path + u'/';
    Files files{{in + u"memory.max"_s, max + '\n'}, {in + u"memory.current"_s, current + '\n'}};
    if (!stat.isEmpty())
        files[in + u"memory.stat"_s] = stat;
    return files;
}

// The same for the v1 memory controller, whose hierarchy is mounted at memory/.
Files v1Group(const QString& path, const QByteArray& limit, const QByteArray& usage,
              const QByteArray& stat = {}) {
    const QString in = u"memory/"_s + (path.isEmpty() ? QString() : path + u'/');
    Files files{{in + u"memory.limit_in_bytes"_s, limit + '\n'},
                {in + u"memory.usage_in_bytes"_s, usage + '\n'}};
    if (!stat.isEmpty())
        files[in + u"memory.stat"_s] = stat;
    return files;
}

// A group and its parent.
Files withParent(Files group, const Files& parent) {
    group.insert(parent.begin(), parent.end());
    return group;
}

} // namespace

void tst_Memory::cgroupRoom_data() {
    QTest::addColumn<QByteArray>("groups"); // /proc/self/cgroup
    QTest::addColumn<Files>("files");
    QTest::addColumn<Room>("room");
    const std::uint64_t unlimitedV1 = 9223372036854771712; // "no limit": a number near 2^63

    QTest::newRow("v2: the process's group")
        << QByteArray("0::/user/app\n") << v2Group(u"user/app"_s, "1000000", "400000")
        << Room(600'000);
    QTest::newRow("v2: a parent's limit is tighter")
        << QByteArray("0::/a/b\n")
        << withParent(v2Group(u"a/b"_s, "max", "10"), v2Group(u"a"_s, "500", "300")) << Room(200);
    QTest::newRow("v2: no limit anywhere")
        << QByteArray("0::/a\n") << v2Group(u"a"_s, "max", "10") << Room();
    QTest::newRow("v2: the process at the hierarchy's root")
        << QByteArray("0::/\n") << v2Group(QString(), "4096", "1024") << Room(3072);
    QTest::newRow("v2: more in use than the limit leaves nothing")
        << QByteArray("0::/a\n") << v2Group(u"a"_s, "100", "150") << Room(0);
    QTest::newRow("v1: the memory controller's group, its root unlimited")
        << QByteArray("5:cpu:/\n4:memory:/process_api/x\n0::/\n")
        << withParent(v1Group(u"process_api/x"_s, "2000", "500"),
                      v1Group(QString(), QByteArray::number(unlimitedV1), "13207887872"))
        << Room(1500);
    QTest::newRow("v1: listed with other controllers")
        << QByteArray("3:cpu,memory:/g\n") << v1Group(u"g"_s, "800", "300") << Room(500);
    QTest::newRow("v1: \"no limit\" is a number near 2^63")
        << QByteArray("4:memory:/\n") << v1Group(QString(), QByteArray::number(unlimitedV1), "1000")
        << Room();
    // Page cache counts as in use, and the kernel gives it back before the limit fails anything:
    // 2 GB with 1.6 GB of it cache leaves far more than 400 MB.
    const QByteArray v2Stat = "anon 300000000\nfile 1650000000\nkernel 20000000\n"
                              "file_mapped 30000000\nfile_dirty 1000000\nshmem 0\n"
                              "inactive_anon 290000000\nactive_anon 10000000\n"
                              "inactive_file 1200000000\nactive_file 430000000\n"
                              "unevictable 0\nslab_reclaimable 15000000\n"
                              "slab_unreclaimable 4000000\nslab 19000000\n";
    QTest::newRow("v2: cache, unmapped, and reclaimable slab are given back")
        << QByteArray("0::/user/app\n")
        << v2Group(u"user/app"_s, "2000000000", "1970000000", v2Stat)
        << Room(2'000'000'000 - 1'970'000'000 + 1'200'000'000 + 430'000'000 - 30'000'000 +
                15'000'000);
    QTest::newRow("v2: a parent's cache counts for the parent's limit")
        << QByteArray("0::/a/b\n")
        << withParent(v2Group(u"a/b"_s, "max", "10"),
                      v2Group(u"a"_s, "5000", "4900", "inactive_file 1000\nactive_file 500\n"))
        << Room(1600);
    QTest::newRow("v2: a malformed memory.stat gives nothing back")
        << QByteArray("0::/a\n")
        << v2Group(u"a"_s, "1000", "900", "inactive_file\nactive_file many\nslab_reclaimable -5\n")
        << Room(100);
    QTest::newRow("v2: more cache than use is no more than the limit")
        << QByteArray("0::/a\n") << v2Group(u"a"_s, "1000", "900", "inactive_file 5000\n")
        << Room(1000);
    QTest::newRow("v1: the hierarchy's totals, not the group's own fields")
        << QByteArray("4:memory:/g\n")
        << v1Group(u"g"_s, "10000", "9000",
                   "cache 4000\nmapped_file 100\ninactive_file 1\nactive_file 1\n"
                   "total_cache 6000\ntotal_mapped_file 500\ntotal_inactive_file 4000\n"
                   "total_active_file 2000\n")
        << Room(10000 - 9000 + 4000 + 2000 - 500);
    QTest::newRow("a group without its files (as in a container) sets nothing")
        << QByteArray("0::/elsewhere\n4:memory:/other\n") << Files{} << Room();
}

void tst_Memory::cgroupRoom() {
    QFETCH(QByteArray, groups);
    QFETCH(Files, files);
    QFETCH(Room, room);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = folder.filePath(u"cgroup"_s);
    for (const auto& [path, content] : files) {
        const QString file = root + u'/' + path;
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    QFile groupsFile(folder.filePath(u"self-cgroup"_s));
    QVERIFY(groupsFile.open(QIODevice::WriteOnly));
    groupsFile.write(groups);
    groupsFile.close();

    QCOMPARE(forms::cgroupRoom(groupsFile.fileName(), root), room);
}

QTEST_APPLESS_MAIN(tst_Memory)
#include "tst_memory.moc"
