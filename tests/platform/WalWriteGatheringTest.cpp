// The write-gathering file layer: whatever a connection through it commits is in the log file
// before any other connection can see the commit, in this process or another.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <thread>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "database/SqliteDb.h"
#include "database/WalWriteGathering.h"

namespace {

qint64 countRows(db::Connection& c) {
    db::Rows rows;
    if (auto e = c.exec(QStringLiteral("SELECT count(*) FROM t"), {}, &rows)) {
        ADD_FAILURE() << e->message.toStdString();
        return -1;
    }
    return rows.data.value(0).value(0).toLongLong();
}

void exec(db::Connection& c, const QString& sql, const QVariantList& values = {}) {
    auto e = c.exec(sql, values);
    ASSERT_FALSE(e.has_value()) << sql.toStdString() << ": " << e->message.toStdString();
}

QString integrity(db::Connection& c) {
    db::Rows rows;
    if (auto e = c.exec(QStringLiteral("PRAGMA integrity_check"), {}, &rows)) return e->message;
    return rows.data.value(0).value(0).toString();
}

class WalWriteGathering : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("data.mdb"));
        // An empty database file to open (opening never creates one).
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_FALSE(writer.open(file, db::walWriteGatheringVfs()).has_value());
        exec(writer, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        exec(writer, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, uid TEXT UNIQUE, body BLOB)"));
        ASSERT_FALSE(reader.open(file).has_value());
    }

    QTemporaryDir dir;
    QString file;
    db::Connection writer;  // through the layer
    db::Connection reader;  // the default layer, with file handles of its own
};

// Transactions of several shapes; after each commit a reader with its own handles sees it.
struct Shape {
    const char* name;
    int transactions;
    int rowsEach;
    int bodyBytes;
    int cachePages;  // small: pages spill to the log before the commit
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }
const Shape kShapes[] = {
    {"ManySmallCommits", 300, 1, 200, 2000},
    {"CommitLargerThanTheGatheringLimit", 3, 40, 64 * 1024, 2000},
    {"SpilledPagesBeforeTheCommit", 5, 200, 8 * 1024, 10},
};

class WalWriteGatheringShape : public WalWriteGathering, public ::testing::WithParamInterface<Shape> {};

TEST_P(WalWriteGatheringShape, EveryCommitIsReadableAtOnce) {
    const Shape& s = GetParam();
    exec(writer, QStringLiteral("PRAGMA cache_size=%1").arg(s.cachePages));
    qint64 expected = 0;
    for (int t = 0; t < s.transactions; ++t) {
        exec(writer, QStringLiteral("BEGIN IMMEDIATE"));
        for (int r = 0; r < s.rowsEach; ++r)
            exec(writer, QStringLiteral("INSERT INTO t (uid, body) VALUES (?, zeroblob(?))"),
                 {QStringLiteral("1.2.%1.%2").arg(t).arg(r), s.bodyBytes});
        exec(writer, QStringLiteral("COMMIT"));
        expected += s.rowsEach;
        ASSERT_EQ(expected, countRows(reader)) << "after commit " << t;
    }
    EXPECT_EQ(QString("ok"), integrity(reader));
    writer.close();
    EXPECT_EQ(expected, countRows(reader));
    EXPECT_EQ(QString("ok"), integrity(reader));
}

INSTANTIATE_TEST_SUITE_P(, WalWriteGatheringShape, ::testing::ValuesIn(kShapes),
                         [](const auto& i) { return std::string(i.param.name); });

// A transaction that spilled pages and then rolled back leaves nothing behind, and the commits
// after it are whole.
TEST_F(WalWriteGathering, RolledBackSpillLeavesNothing) {
    exec(writer, QStringLiteral("PRAGMA cache_size=10"));
    exec(writer, QStringLiteral("BEGIN IMMEDIATE"));
    for (int r = 0; r < 200; ++r)
        exec(writer, QStringLiteral("INSERT INTO t (uid, body) VALUES (?, zeroblob(8192))"), {QString::number(r)});
    exec(writer, QStringLiteral("ROLLBACK"));
    EXPECT_EQ(0, countRows(reader));
    for (int r = 0; r < 20; ++r) {
        exec(writer, QStringLiteral("INSERT INTO t (uid) VALUES (?)"), {QStringLiteral("after.%1").arg(r)});
        ASSERT_EQ(r + 1, countRows(reader));
    }
    EXPECT_EQ(QString("ok"), integrity(reader));
}

// Another process reads every commit as soon as it is made: the sqlite3 program.
TEST_F(WalWriteGathering, AnotherProcessReadsEachCommit) {
    for (int r = 1; r <= 15; ++r) {
        exec(writer, QStringLiteral("INSERT INTO t (uid, body) VALUES (?, randomblob(3000))"), {QString::number(r)});
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {file, QStringLiteral("SELECT count(*) FROM t;")});
        ASSERT_TRUE(cli.waitForFinished(10000));
        ASSERT_EQ(0, cli.exitCode()) << cli.readAllStandardError().toStdString();
        EXPECT_EQ(QByteArray::number(r), cli.readAllStandardOutput().trimmed());
    }
}

// Commits while another connection checkpoints over and over, and a reader watches: the count
// never goes back, and the file is whole at the end.
TEST_F(WalWriteGathering, CommitsDuringCheckpoints) {
    constexpr int kRows = 600;
    std::atomic<bool> done{false};
    std::thread checkpointer([&] {
        db::Connection c;
        if (c.open(file)) return;
        while (!done.load()) c.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    });
    std::thread writing([&] {
        for (int r = 0; r < kRows; ++r)
            if (writer.exec(QStringLiteral("INSERT INTO t (uid, body) VALUES (?, randomblob(500))"), {QString::number(r)}))
                break;
        done.store(true);
    });
    qint64 last = 0;
    while (!done.load()) {
        const qint64 now = countRows(reader);
        if (now < last) {
            ADD_FAILURE() << "count went back from " << last << " to " << now;
            break;
        }
        last = now;
    }
    writing.join();
    checkpointer.join();
    EXPECT_EQ(kRows, countRows(reader));
    EXPECT_EQ(QString("ok"), integrity(reader));
}

// Commits made durable with syncLog: each caller returns once its commit is synced, and commits
// of several threads that come while a sync runs share the next one.
TEST_F(WalWriteGathering, SyncLogIsSharedByConcurrentCommits) {
    constexpr int kThreads = 8, kEach = 40;
    std::mutex writerMutex;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                {
                    std::lock_guard lock(writerMutex);
                    if (writer.exec(QStringLiteral("INSERT INTO t(uid) VALUES(?)"), {QStringLiteral("%1-%2").arg(t).arg(i)}))
                        ++failures;
                }
                if (db::syncLog(writer.handle())) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(kThreads * kEach, countRows(reader));
    const unsigned long long syncs = db::logSyncCount(writer.handle());
    EXPECT_GE(syncs, 1u);
    EXPECT_LT(syncs, static_cast<unsigned long long>(kThreads * kEach)) << "no commit shared a sync";
    // Nothing new: no sync at all.
    ASSERT_FALSE(db::syncLog(writer.handle()).has_value());
    EXPECT_EQ(syncs, db::logSyncCount(writer.handle()));
}

}  // namespace
