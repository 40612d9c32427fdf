#pragma once

// The library behind the library window, from one unlock to the next lock: its import queue
// model, its reading, and the loop that refreshes the counts every second while documents wait
// or are read and every ten seconds otherwise.

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace qor {

class ImportQueueModel;
class ImportStore;
class LibraryReading;

class LibraryWindow : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds busyPause{1000};
    static constexpr std::chrono::milliseconds idlePause{10000};

    LibraryWindow(std::shared_ptr<ImportStore> store, std::shared_ptr<LibraryReading> reading,
                  QObject* parent = nullptr);
    ImportQueueModel* model() const { return queue; }
    // The pause of the refresh loop now.
    std::chrono::milliseconds refreshPause() const;
    // Called whenever the window comes on screen.
    void appeared();

private:
    void followCounts();

    std::shared_ptr<LibraryReading> reading;
    ImportQueueModel* queue;
    QTimer* loop;
    bool working = false;
};

// Runs load now and again whenever the library changes, for as long as page lives; while the page
// is hidden a change is kept and loaded once it shows again.
void libraryTask(QWidget* page, std::function<void()> load);

} // namespace qor
