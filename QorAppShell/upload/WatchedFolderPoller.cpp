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
    std::optional<WatchedFolder::Scan> scan;
    QString folder;
    std::shared_ptr<ImportStore> store;
};

} // namespace

WatchedFolderPoller& WatchedFolderPoller::shared() {
    static auto* poller = new WatchedFolderPoller;
    return *poller;
}

WatchedFolderPoller::WatchedFolderPoller() : poll(new QTimer(this)), wake(new QTimer(this)) {
    poll->setInterval(WatchedFolder::pollSeconds * 1000);
    connect(poll, &QTimer::timeout, this, &WatchedFolderPoller::scanNow);
    wake->setSingleShot(true);
    wake->setInterval(wakeDelayMilliseconds);
    connect(wake, &QTimer::timeout, this, &WatchedFolderPoller::scanNow);
}

WatchedFolderPoller::~WatchedFolderPoller() = default;

void WatchedFolderPoller::start() {
    if (!poll->isActive()) poll->start();
}

void WatchedFolderPoller::scanNow() {
    if (running || !AppTasks::shared().hasLibrary()) return;
    running = true;
    AppTasks::shared().library(
        this,
        [](ImportStore& store) {
            Looked looked;
            const auto folder = WatchedFolder::resolve(store);
            if (folder) looked.folder = QString::fromStdString(folder->string());
            looked.scan = WatchedFolder::scan(store, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000);
            return looked;
        },
        [this](const Outcome<Looked>& outcome) {
            running = false;
            if (outcome.ok()) {
                watch(outcome.value().folder);
                const auto& scan = outcome.value().scan;
                if (ImportQueueModel* model = ImportQueueModel::current(); scan && model) {
                    model->showMessage(QStringLiteral("From the watched folder: ") +
                                       ImportQueueModel::summaryText(scan->summary));
                    model->startReading();
                    model->refresh(true);
                }
            }
            emit scanned();
        });
}

// inotify only wakes the scan early; the scan's own rules decide what is new.
void WatchedFolderPoller::watch(const QString& folder) {
    if (folder == watched && (!folderWatch || !folderWatch->lost())) return;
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
