/*
 * Finds new files in the watched folder and brings them into the library. A scan begins in
 * scanNow, called by either timer or from outside; its library task looks for fresh files, then
 * watch follows the folder and takeIn seals and adds what was found. The running flag covers that
 * whole chain, and each way out of it must go through ended, or no later scan could start.
 */
#include "upload/WatchedFolderPoller.h"

#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"

#include <platform/FolderWatch.h>
#include <store/ImportStore.h>
#include <intake/WatchedFolder.h>

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

namespace qor {
namespace {

struct Looked {
    std::vector<WatchedFile> fresh;
    QString folder;
    std::shared_ptr<ImportStore> store;
};

} // namespace

WatchedFolderPoller& WatchedFolderPoller::shared() {
    // Made on first use and never deleted, so no static destructor takes its timers down at exit.
    static auto* poller = new WatchedFolderPoller;
    return *poller;
}

WatchedFolderPoller::WatchedFolderPoller() : poll(new QTimer(this)), wake(new QTimer(this)) {
    poll->setInterval(WatchedFolder::pollSeconds * 1000);
    connect(poll, &QTimer::timeout, this, &WatchedFolderPoller::scanNow);
    // Starting a running timer begins its delay again, so a burst of changes gives one scan, 5.5
    // seconds after the last of them.
    wake->setSingleShot(true);
    wake->setInterval(wakeDelayMilliseconds);
    connect(wake, &QTimer::timeout, this, &WatchedFolderPoller::scanNow);
}

WatchedFolderPoller::~WatchedFolderPoller() = default;

void WatchedFolderPoller::start() {
    if (!poll->isActive()) poll->start();
}

void WatchedFolderPoller::scanNow() {
    // A call made during a scan is dropped, not queued; a later poll looks again.
    if (running || !AppTasks::shared().hasLibrary()) return;
    running = true;
    AppTasks::shared().library(
        this,
        [](ImportStore& store) {
            Looked looked;
            const auto folder = WatchedFolder::resolve(store);
            if (folder) looked.folder = QString::fromStdString(folder->string());
            // Dividing as a double keeps the fraction: 1500 milliseconds become 1.5 seconds.
            looked.fresh = WatchedFolder::fresh(store, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000);
            return looked;
        },
        [this](const Outcome<Looked>& outcome) {
            if (!outcome.ok()) return ended();
            // Done before the test for new files, so that a changed or vanished folder is followed
            // even when nothing is new.
            watch(outcome.value().folder);
            if (outcome.value().fresh.empty()) return ended();
            takeIn(outcome.value().fresh);
        });
}

// Hashing and sealing run on the compute pool; the library lane only adds the rows.
void WatchedFolderPoller::takeIn(const std::vector<WatchedFile>& fresh) {
    AppTasks::shared().computeThenLibrary(
        this, [fresh](const ImportStore& store) { return WatchedFolder::seal(fresh, store); },
        [fresh](ImportStore& store, const ImportPreparation::Sealed& sealed) {
            return WatchedFolder::taken(fresh, sealed, store);
        },
        [this](const Outcome<WatchedFolder::Scan>& outcome) {
            // Without a current model the files are still taken in; only the message, the start of
            // reading and the refresh are left out.
            if (ImportQueueModel* model = ImportQueueModel::current(); outcome.ok() && model) {
                model->showMessage(QStringLiteral("From the watched folder: ") +
                                   ImportQueueModel::summaryText(outcome.value().summary));
                model->startReading();
                model->refresh(true);
            }
            ended();
        });
}

void WatchedFolderPoller::ended() {
    // Cleared before the signal, so that a slot on scanned may start the next scan.
    running = false;
    emit scanned();
}

// inotify only wakes the scan early; the scan's own rules decide what is new.
void WatchedFolderPoller::watch(const QString& folder) {
    // The same folder is left as it is, even when no watch could be made for it; only another
    // folder or a lost watch goes on.
    if (folder == watched && (!folderWatch || !folderWatch->lost())) return;
    // The notifier goes first, because it listens on a descriptor that belongs to the watch.
    notifier.reset();
    folderWatch.reset();
    watched = folder;
    if (folder.isEmpty()) return;
    try {
        folderWatch = std::make_unique<FolderWatch>(folder.toStdString());
    } catch (const std::exception&) {
        return; // the 30-second look still finds the files
    }
    notifier = std::make_unique<QSocketNotifier>(folderWatch->descriptor(), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (folderWatch->drain()) wake->start();
    });
}

} // namespace qor

#include "moc_WatchedFolderPoller.cpp"
