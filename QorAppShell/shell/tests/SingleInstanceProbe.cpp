// A process that claims the single instance as the application does, for the tests that start
// several at once. It prints "serving" and then one line per file handed over to it (each as an
// encoded URL), or "handed over", and exits as the application would. QOR_PROBE_START_AT (ms
// since 1970) holds every probe back until the same moment. A serving probe quits as the
// application does, at QOR_PROBE_QUIT_AFTER (ms) or on a signal to end: it ends serving, prints
// "closing" once its library is closed and takes QOR_PROBE_CLOSING_MS more to end. Given
// QOR_PROBE_LIBRARY (a folder), it opens a library there first and queues QOR_PROBE_WRITES slow
// writes to it, each a row of the table "probe_writes".
#include "appcore/AppQuit.h"
#include "appcore/AppTasks.h"
#include "appcore/QuorrelAppDelegate.h"

#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Slow enough that a signal sent once "serving" is printed finds most of them still queued.
void queueWrites(const QString& folder, int count) {
    const std::filesystem::path root = QFile::encodeName(folder).toStdString();
    std::filesystem::create_directories(root / "Files");
    qor::SymmetricKey filesKey{};
    filesKey.fill(3);
    auto store = std::make_shared<qor::ImportStore>(
        std::make_shared<qor::LibraryDatabase>(root / "library.db", qor::DatabaseKey(32, 5)), root / "Files", filesKey);
    store->database().withConnection(
        [](const qor::SQLConnection& c) { c.execute("CREATE TABLE IF NOT EXISTS probe_writes (n INTEGER)"); });
    auto& tasks = qor::AppTasks::shared();
    tasks.openLibrary(std::move(store));
    for (int n = 0; n < count; ++n)
        tasks.library(
            qApp,
            [n](qor::ImportStore& s) {
                QThread::msleep(50);
                s.database().transaction(
                    [n](const qor::SQLConnection& c) { c.execute("INSERT INTO probe_writes (n) VALUES (?1)", {n}); });
            },
            [](const qor::Outcome<qor::Done>&) {});
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelTests"));
    qor::AppQuit quit;
    // Sleeps to just before the moment, then spins, so that probes start within a fraction of
    // a millisecond of each other.
    const qint64 startAt = QString::fromLatin1(qgetenv("QOR_PROBE_START_AT")).toLongLong();
    const qint64 wait = startAt - QDateTime::currentMSecsSinceEpoch() - 5;
    if (wait > 0) QThread::msleep(static_cast<unsigned long>(wait));
    while (QDateTime::currentMSecsSinceEpoch() < startAt) {}

    auto& delegate = qor::QuorrelAppDelegate::shared();
    const auto instance = delegate.claimSingleInstance(qor::QuorrelAppDelegate::commandLineArguments(argc, argv));
    if (instance == qor::QuorrelAppDelegate::Instance::handedOver) {
        std::printf("handed over\n");
        return 0;
    }
    if (instance == qor::QuorrelAppDelegate::Instance::unreachable) {
        std::printf("unreachable\n");
        return 1;
    }
    if (const QString library = qEnvironmentVariable("QOR_PROBE_LIBRARY"); !library.isEmpty())
        queueWrites(library, qEnvironmentVariableIntValue("QOR_PROBE_WRITES"));
    std::printf("serving\n");
    std::fflush(stdout);
    auto print = [] {
        for (const QUrl& url : qor::OpenedFiles::shared().take()) std::printf("%s\n", url.toEncoded().constData());
        std::fflush(stdout);
    };
    print();
    QObject::connect(&qor::OpenedFiles::shared(), &qor::OpenedFiles::changed, &app, print);
    if (qEnvironmentVariableIsSet("QOR_PROBE_QUIT_AFTER"))
        QTimer::singleShot(qEnvironmentVariableIntValue("QOR_PROBE_QUIT_AFTER"), &app, &QApplication::quit);
    qor::AppTasks::shared().whenFinished(&app, [] {
        std::printf("closing\n");
        std::fflush(stdout);
        QThread::msleep(static_cast<unsigned long>(qEnvironmentVariableIntValue("QOR_PROBE_CLOSING_MS")));
    });
    return quit.run();
}
