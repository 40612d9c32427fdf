#pragma once

// Looks at the open library's watched folder every 30 seconds, and soon after inotify reports a
// change in it, for the whole life of the app. Scans run one at a time, their store steps on the
// library lane and the hashing and sealing of new files on the compute pool; a locked library has
// nothing to scan. What a scan took in is told in the import model's message line when the library
// window of that library is open.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace qor {

class FolderWatch;
class ImportStore;
struct WatchedFile;

class WatchedFolderPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int wakeDelayMilliseconds = 5500; // a written file settles first

    static WatchedFolderPoller& shared();
    // Starts the loop; a second start changes nothing.
    void start();
    // One scan now, unless one is running.
    void scanNow();
    bool scanning() const { return running; }

signals:
    void scanned(); // a scan ended, whatever it found

private:
    WatchedFolderPoller();
    ~WatchedFolderPoller() override;
    void watch(const QString& folder);
    void takeIn(const std::vector<WatchedFile>& fresh);
    void ended();

    QTimer* poll;
    QTimer* wake;
    std::unique_ptr<FolderWatch> folderWatch;
    std::unique_ptr<QSocketNotifier> notifier;
    QString watched;
    bool running = false;
};

} // namespace qor
