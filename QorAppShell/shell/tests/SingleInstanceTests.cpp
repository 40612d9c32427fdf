// Single instance across real processes: each probe claims the instance as the application does.
#include "guitesting/TestSupport.h"

#include <database/LibraryDatabase.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <memory>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { qor::test::app(); }
    void TearDown() override {
        for (auto& probe : probes) {
            probe->kill();
            probe->waitForFinished(5000);
        }
    }

    // A probe in the runtime folder given; startAt holds it back until that moment.
    QProcess* start(const QString& runtime, const QStringList& files, qint64 startAt = 0,
                    const QProcessEnvironment& more = {}) {
        return run(runtime, QStringLiteral(QOR_SINGLE_INSTANCE_PROBE), files, startAt, more);
    }
    // A probe given the names a shell prints, which may be any bytes: QProcess passes only text.
    QProcess* startWithNames(const QString& runtime, const QStringList& printfNames) {
        QString script = QStringLiteral("exec \"$0\"");
        for (const QString& name : printfNames) script += QStringLiteral(" \"$(printf '%1')\"").arg(name);
        QProcess* probe = run(runtime, QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), script, QStringLiteral(QOR_SINGLE_INSTANCE_PROBE)});
        return probe;
    }
    QProcess* run(const QString& runtime, const QString& program, const QStringList& arguments, qint64 startAt = 0,
                  const QProcessEnvironment& more = {}) {
        auto probe = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(more);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QOR_TEST_MODELS"), QStringLiteral("/nonexistent"));
        environment.insert(QStringLiteral("QOR_PROBE_START_AT"), QString::number(startAt));
        probe->setProcessEnvironment(environment);
        probe->setProcessChannelMode(QProcess::SeparateChannels);
        probe->setWorkingDirectory(runtime);
        probe->start(program, arguments);
        probes.push_back(std::move(probe));
        return probes.back().get();
    }
    // The probe's next line of output, without its line feed; empty when none came in time.
    static QString line(QProcess* probe, int milliseconds = 10000) {
        while (!probe->canReadLine())
            if (!probe->waitForReadyRead(milliseconds)) return {};
        return QString::fromUtf8(probe->readLine()).chopped(1);
    }
    // Whether the probe has ended, seen already while its output was read or within the time.
    static bool ended(QProcess* probe, int milliseconds) {
        return probe->state() == QProcess::NotRunning || probe->waitForFinished(milliseconds);
    }
    static QString encoded(const QString& path) { return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()); }
    static QString socketPath(const QString& runtime) {
        return runtime + QStringLiteral("/quorreltests-%1.socket").arg(getuid());
    }

    QTemporaryDir runtime;
    std::vector<std::unique_ptr<QProcess>> probes;
};

TEST_F(SingleInstanceTest, OfTwoStartsAtOnceExactlyOneServesAndTheOtherHandsItsFilesOver) {
    for (int round = 0; round < 12; ++round) {
        const QString folder = runtime.filePath(QString::number(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        // A runtime folder others can read is refused for the shared /tmp/runtime-<user>, where
        // every test process running at the time would claim one instance.
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 300;
        const QString first = folder + QStringLiteral("/first.pdf"), second = folder + QStringLiteral("/second.pdf");
        QProcess* a = start(folder, {first}, startAt);
        QProcess* b = start(folder, {second}, startAt);
        const QString aSays = line(a), bSays = line(b);
        ASSERT_EQ((std::multiset<std::string>{aSays.toStdString(), bSays.toStdString()}),
                  (std::multiset<std::string>{"handed over", "serving"}))
            << "round " << round;
        QProcess* server = aSays == QLatin1String("serving") ? a : b;
        QProcess* client = server == a ? b : a;
        ASSERT_TRUE(client->waitForFinished(10000));
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        EXPECT_EQ(line(server), encoded(server == a ? first : second)); // its own file
        EXPECT_EQ(line(server), encoded(server == a ? second : first)); // the one handed over
        server->kill();
        server->waitForFinished(5000);
    }
}

// Many long names with spaces, accents and a line feed: far more than one read of the socket.
TEST_F(SingleInstanceTest, AHandOverLargerThanOneReadArrivesWholeAndInOrder) {
    QProcess* server = start(runtime.path(), {});
    ASSERT_EQ(line(server), QStringLiteral("serving"));
    QStringList files;
    for (int i = 0; i < 2000; ++i)
        files.append(runtime.filePath(QStringLiteral("\u00DCberweisung M\u00E4rz %1 \u2013 ").arg(i) +
                                      QString(200, u'x') + QStringLiteral(".pdf")));
    files.append(runtime.filePath(QStringLiteral("two\nlines.pdf")));
    QProcess* client = start(runtime.path(), files);
    // Read as they come: a hand-over this long takes several messages, each read before the next.
    for (const QString& file : files) ASSERT_EQ(line(server), encoded(file));
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_EQ(line(client), QStringLiteral("handed over"));
}

// A name whose bytes are not UTF-8 (Latin-1 "café", given relative to where the start was made)
// reaches the import with those bytes, from the start that serves and from one that hands over.
TEST_F(SingleInstanceTest, ANameThatIsNotUtf8KeepsItsBytes) {
    const QString folder = QString::fromLatin1(QUrl::fromLocalFile(runtime.path()).toEncoded());
    QProcess* server = startWithNames(runtime.path(), {QStringLiteral("caf\\351.pdf")});
    ASSERT_EQ(line(server), QStringLiteral("serving"));
    EXPECT_EQ(line(server), folder + QStringLiteral("/caf%E9.pdf"));
    QProcess* client =
        startWithNames(runtime.path(), {QStringLiteral("/tmp/r\\351sum\\351.pdf"), QStringLiteral("plain.pdf")});
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(line(client), QStringLiteral("handed over"));
    EXPECT_EQ(line(server), QStringLiteral("file:///tmp/r%E9sum%E9.pdf"));
    EXPECT_EQ(line(server), folder + QStringLiteral("/plain.pdf"));
}

TEST_F(SingleInstanceTest, AStaleSocketAndLockOfAKilledInstanceDontStopTheNextStart) {
    QProcess* killed = start(runtime.path(), {});
    ASSERT_EQ(line(killed), QStringLiteral("serving"));
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(5000));
    ASSERT_TRUE(QFile::exists(socketPath(runtime.path()))); // left behind, as after a crash
    QProcess* next = start(runtime.path(), {});
    ASSERT_EQ(line(next), QStringLiteral("serving"));
    const QString file = runtime.filePath(QStringLiteral("scan.pdf"));
    QProcess* client = start(runtime.path(), {file});
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_EQ(line(next), encoded(file));
}

TEST_F(SingleInstanceTest, AnOversizedHandOverIsDroppedAndTheInstanceKeepsServing) {
    QProcess* server = start(runtime.path(), {});
    ASSERT_EQ(line(server), QStringLiteral("serving"));
    {
        QLocalSocket peer;
        peer.connectToServer(socketPath(runtime.path()));
        ASSERT_TRUE(peer.waitForConnected(5000));
        peer.write(QByteArray(17 * 1024 * 1024, 'a'));
        while (peer.bytesToWrite() > 0 && peer.waitForBytesWritten(5000)) {}
        peer.disconnectFromServer();
    }
    const QString file = runtime.filePath(QStringLiteral("after.pdf"));
    QProcess* client = start(runtime.path(), {file});
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(line(server), encoded(file)); // nothing of the oversized message came first
}

// Whether the instance has closed its end of the connection (it never writes to it): an end closed
// before all that was sent was read shows as a reset.
bool closedByTheInstance(const QLocalSocket& peer) {
    pollfd watched{int(peer.socketDescriptor()), POLLIN, 0};
    if (::poll(&watched, 1, 0) != 1) return false;
    char byte;
    const ssize_t got = ::recv(int(peer.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Hand-overs left open hold their messages only eight at a time: each one past them drops the
// oldest, and a start still hands its file over.
TEST_F(SingleInstanceTest, HandOversLeftOpenAreDroppedOldestFirstAndKeepNoStartOut) {
    QProcess* server = start(runtime.path(), {});
    ASSERT_EQ(line(server), QStringLiteral("serving"));
    QElapsedTimer since;
    since.start();
    std::vector<std::unique_ptr<QLocalSocket>> held;
    for (int i = 0; i < 12; ++i) {
        auto& peer = held.emplace_back(std::make_unique<QLocalSocket>());
        peer->connectToServer(socketPath(runtime.path()));
        ASSERT_TRUE(peer->waitForConnected(5000));
        peer->write(QByteArray(64 * 1024, 'a'));
        while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(5000)) {}
    }
    const QString file = runtime.filePath(QStringLiteral("after.pdf"));
    QProcess* client = start(runtime.path(), {file});
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(line(server), encoded(file));
    // The instance took the start's connection after the twelve, and dropped one for each past eight.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(closedByTheInstance(*held[i])) << "connection " << i << " still open";
    // Left alone, the others end only at the time a hand-over may take (10 s).
    if (since.elapsed() < 9000) {
        for (int i = 5; i < 12; ++i) EXPECT_FALSE(closedByTheInstance(*held[i])) << "connection " << i << " closed";
    }
}

// One hand-over holds a few paths: one that runs past that bound is dropped as soon as it does,
// not held until its time ends, and a start still hands its file over.
TEST_F(SingleInstanceTest, AHandOverPastItsBoundIsDroppedAtOnce) {
    QProcess* server = start(runtime.path(), {});
    ASSERT_EQ(line(server), QStringLiteral("serving"));
    QLocalSocket peer;
    peer.connectToServer(socketPath(runtime.path()));
    ASSERT_TRUE(peer.waitForConnected(5000));
    QElapsedTimer since;
    since.start();
    peer.write(QByteArray(64 * 1024 + 1, '/'));
    while (peer.bytesToWrite() > 0 && peer.waitForBytesWritten(5000)) {}
    // Left open, it would end at the time a hand-over may take (10 s).
    while (!closedByTheInstance(peer) && since.elapsed() < 8000) QThread::msleep(10);
    EXPECT_TRUE(closedByTheInstance(peer)) << "still open after " << since.elapsed() << " ms";
    const QString file = runtime.filePath(QStringLiteral("after.pdf"));
    QProcess* client = start(runtime.path(), {file});
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(line(server), encoded(file));
}

// A start while the instance is quitting hands nothing to it: it waits until that one has ended,
// then serves with its own file.
TEST_F(SingleInstanceTest, AStartWhileTheInstanceQuitsWaitsForItToEndAndThenServes) {
    QProcessEnvironment quitting;
    quitting.insert(QStringLiteral("QOR_PROBE_QUIT_AFTER"), QStringLiteral("100"));
    quitting.insert(QStringLiteral("QOR_PROBE_CLOSING_MS"), QStringLiteral("2000"));
    QProcess* first = start(runtime.path(), {}, 0, quitting);
    ASSERT_EQ(line(first), QStringLiteral("serving"));
    ASSERT_EQ(line(first), QStringLiteral("closing"));
    QElapsedTimer waited;
    waited.start();
    const QString file = runtime.filePath(QStringLiteral("Kontoauszug M\u00E4rz.pdf"));
    QProcess* next = start(runtime.path(), {file});
    ASSERT_EQ(line(next, 15000), QStringLiteral("serving"));
    EXPECT_GT(waited.elapsed(), 1000);
    ASSERT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(line(first, 0), QString()); // nothing was handed to the instance that quit
    EXPECT_EQ(line(next), encoded(file));
}

// A logout's TERM, a terminal's INT or HUP: the instance quits as its Quit command does. The writes
// queued before the signal are stored, the library closes clean (its write-ahead log folded in and
// gone) and opens again, the exit code is 0, and the instance leaves nothing in the runtime folder.
TEST_F(SingleInstanceTest, ASignalToEndQuitsInOrderAndLeavesNothingInTheRuntimeFolder) {
    constexpr int writes = 40;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir folder;
        const QString runtimeFolder = folder.filePath(QStringLiteral("runtime")),
                      library = folder.filePath(QStringLiteral("library"));
        ASSERT_TRUE(QDir().mkpath(runtimeFolder));
        ASSERT_TRUE(QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment withLibrary;
        withLibrary.insert(QStringLiteral("QOR_PROBE_LIBRARY"), library);
        withLibrary.insert(QStringLiteral("QOR_PROBE_WRITES"), QString::number(writes));
        QProcess* probe = start(runtimeFolder, {}, 0, withLibrary);
        ASSERT_EQ(line(probe, 30000), QStringLiteral("serving"));
        ASSERT_EQ(::kill(static_cast<pid_t>(probe->processId()), signal), 0);
        EXPECT_EQ(line(probe, 60000), QStringLiteral("closing"));
        ASSERT_TRUE(ended(probe, 60000)) << "still running a minute after the signal";
        ASSERT_EQ(probe->exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(probe->exitCode(), 0) << probe->readAllStandardError().toStdString();
        EXPECT_EQ(QDir(runtimeFolder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_FALSE(QFile::exists(library + QStringLiteral("/library.db-wal")));
        qor::LibraryDatabase reopened(QFile::encodeName(library).toStdString() + "/library.db",
                                      qor::DatabaseKey(32, 5));
        reopened.withConnection([&](const qor::SQLConnection& c) {
            EXPECT_EQ(*c.query("PRAGMA quick_check")[0][0].textValue(), "ok");
            EXPECT_EQ(*c.query("SELECT count(*) FROM probe_writes")[0][0].intValue(), writes);
        });
    }
}

// Asked to end again while it quits (here while its last step runs), the instance ends at once.
TEST_F(SingleInstanceTest, ASecondSignalWhileQuittingEndsTheProcessAtOnce) {
    QProcessEnvironment slowToClose;
    slowToClose.insert(QStringLiteral("QOR_PROBE_CLOSING_MS"), QStringLiteral("600000"));
    QProcess* probe = start(runtime.path(), {}, 0, slowToClose);
    ASSERT_EQ(line(probe, 30000), QStringLiteral("serving"));
    const auto pid = static_cast<pid_t>(probe->processId());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(line(probe, 60000), QStringLiteral("closing"));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(ended(probe, 30000)) << "still running 30 s after the second signal";
    EXPECT_EQ(probe->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(probe->exitCode(), SIGTERM);
}

// An instance that holds the lock but never answers: the second start gives up in bounded time.
TEST_F(SingleInstanceTest, ASecondStartGivesUpOnAnInstanceThatNeverListens) {
    const QByteArray lockPath =
        QFile::encodeName(runtime.path() + QStringLiteral("/quorreltests-%1.lock").arg(getuid()));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QProcess* client = start(runtime.path(), {runtime.filePath(QStringLiteral("a.pdf"))});
    ASSERT_TRUE(client->waitForFinished(15000));
    EXPECT_EQ(line(client), QStringLiteral("unreachable"));
    EXPECT_EQ(client->exitCode(), 1);
    ::close(fd);
}

} // namespace
