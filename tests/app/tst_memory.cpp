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

void tst_Memory::cgroupRoom_data() {
    QTest::addColumn<QByteArray>("groups"); // /proc/self/cgroup
    QTest::addColumn<Files>("files");
    QTest::addColumn<std::optional<std::uint64_t>>("room");
    const std::optional<std::uint64_t> none;

    QTest::newRow("v2: the process's group") << QByteArray("0::/user/app\n")
                                             << Files{{u"user/app/memory.max"_s, "1000000\n"},
                                                      {u"user/app/memory.current"_s, "400000\n"}}
                                             << std::optional<std::uint64_t>(600'000);
    QTest::newRow("v2: a parent's limit is tighter") << QByteArray("0::/a/b\n")
                                                     << Files{{u"a/b/memory.max"_s, "max\n"},
                                                              {u"a/b/memory.current"_s, "10\n"},
                                                              {u"a/memory.max"_s, "500\n"},
                                                              {u"a/memory.current"_s, "300\n"}}
                                                     << std::optional<std::uint64_t>(200);
    QTest::newRow("v2: no limit anywhere")
        << QByteArray("0::/a\n")
        << Files{{u"a/memory.max"_s, "max\n"}, {u"a/memory.current"_s, "10\n"}} << none;
    QTest::newRow("v2: the process at the hierarchy's root")
        << QByteArray("0::/\n")
        << Files{{u"memory.max"_s, "4096\n"}, {u"memory.current"_s, "1024\n"}}
        << std::optional<std::uint64_t>(3072);
    QTest::newRow("v2: more in use than the limit leaves nothing")
        << QByteArray("0::/a\n")
        << Files{{u"a/memory.max"_s, "100\n"}, {u"a/memory.current"_s, "150\n"}}
        << std::optional<std::uint64_t>(0);
    QTest::newRow("v1: the memory controller's group, its root unlimited")
        << QByteArray("5:cpu:/\n4:memory:/process_api/x\n0::/\n")
        << Files{{u"memory/process_api/x/memory.limit_in_bytes"_s, "2000\n"},
                 {u"memory/process_api/x/memory.usage_in_bytes"_s, "500\n"},
                 {u"memory/memory.limit_in_bytes"_s, "9223372036854771712\n"},
                 {u"memory/memory.usage_in_bytes"_s, "13207887872\n"}}
        << std::optional<std::uint64_t>(1500);
    QTest::newRow("v1: listed with other controllers")
        << QByteArray("3:cpu,memory:/g\n")
        << Files{{u"memory/g/memory.limit_in_bytes"_s, "800\n"},
                 {u"memory/g/memory.usage_in_bytes"_s, "300\n"}}
        << std::optional<std::uint64_t>(500);
    QTest::newRow("v1: \"no limit\" is a number near 2^63")
        << QByteArray("4:memory:/\n")
        << Files{{u"memory/memory.limit_in_bytes"_s, "9223372036854771712\n"},
                 {u"memory/memory.usage_in_bytes"_s, "1000\n"}}
        << none;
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
        << Files{{u"user/app/memory.max"_s, "2000000000\n"},
                 {u"user/app/memory.current"_s, "1970000000\n"},
                 {u"user/app/memory.stat"_s, v2Stat}}
        << std::optional<std::uint64_t>(2'000'000'000 - 1'970'000'000 + 1'200'000'000 +
                                        430'000'000 - 30'000'000 + 15'000'000);
    QTest::newRow("v2: a parent's cache counts for the parent's limit")
        << QByteArray("0::/a/b\n")
        << Files{{u"a/b/memory.max"_s, "max\n"},
                 {u"a/b/memory.current"_s, "10\n"},
                 {u"a/memory.max"_s, "5000\n"},
                 {u"a/memory.current"_s, "4900\n"},
                 {u"a/memory.stat"_s, "inactive_file 1000\nactive_file 500\n"}}
        << std::optional<std::uint64_t>(1600);
    QTest::newRow("v2: a malformed memory.stat gives nothing back")
        << QByteArray("0::/a\n")
        << Files{{u"a/memory.max"_s, "1000\n"},
                 {u"a/memory.current"_s, "900\n"},
                 {u"a/memory.stat"_s, "inactive_file\nactive_file many\nslab_reclaimable -5\n"}}
        << std::optional<std::uint64_t>(100);
    QTest::newRow("v2: more cache than use is no more than the limit")
        << QByteArray("0::/a\n")
        << Files{{u"a/memory.max"_s, "1000\n"},
                 {u"a/memory.current"_s, "900\n"},
                 {u"a/memory.stat"_s, "inactive_file 5000\n"}}
        << std::optional<std::uint64_t>(1000);
    QTest::newRow("v1: the hierarchy's totals, not the group's own fields")
        << QByteArray("4:memory:/g\n")
        << Files{{u"memory/g/memory.limit_in_bytes"_s, "10000\n"},
                 {u"memory/g/memory.usage_in_bytes"_s, "9000\n"},
                 {u"memory/g/memory.stat"_s,
                  "cache 4000\nmapped_file 100\ninactive_file 1\nactive_file 1\n"
                  "total_cache 6000\ntotal_mapped_file 500\ntotal_inactive_file 4000\n"
                  "total_active_file 2000\n"}}
        << std::optional<std::uint64_t>(10000 - 9000 + 4000 + 2000 - 500);
    QTest::newRow("a group without its files (as in a container) sets nothing")
        << QByteArray("0::/elsewhere\n4:memory:/other\n") << Files{} << none;
}

void tst_Memory::cgroupRoom() {
    QFETCH(QByteArray, groups);
    QFETCH(Files, files);
    QFETCH(std::optional<std::uint64_t>, room);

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
