#include "librarywindow/LibraryWindow.h"

#include "appcore/AppNotifications.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryReading.h"
#include "accounting/books/RecurringDuePrompt.h"

#include <documents/ImportBatch.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qor {
namespace {

// Loads a page's data when it shows after a library change it missed while hidden.
class LibraryTask : public QObject {
public:
    LibraryTask(QWidget* page, std::function<void()> l) : QObject(page), load(std::move(l)) {
        page->installEventFilter(this);
        connect(&AppNotifications::shared(), &AppNotifications::libraryChanged, this, [this, page] {
            if (page->isVisible())
                load();
            else
                missed = true;
        });
        load();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && missed) {
            missed = false;
            load();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> load;
    bool missed = false;
};

} // namespace

LibraryWindow::LibraryWindow(std::shared_ptr<ImportStore> store, std::shared_ptr<LibraryReading> r, QObject* parent)
    : QObject(parent), reading(std::move(r)),
      queue(new ImportQueueModel(std::move(store), std::make_shared<ImportBatch>(), reading, this)),
      loop(new QTimer(this)) {
    loop->setTimerType(Qt::PreciseTimer);
    loop->setInterval(idlePause);
    connect(loop, &QTimer::timeout, queue, [this] { queue->refresh(false); });
    connect(queue, &ImportQueueModel::countsChanged, this, &LibraryWindow::followCounts);
    loop->start();
}

std::chrono::milliseconds LibraryWindow::refreshPause() const { return working ? busyPause : idlePause; }

void LibraryWindow::appeared() {
    queue->startReading();
    queue->refresh(false);
    offerRecurringDueRuns(qobject_cast<QWidget*>(parent()));
}

// The loop starts afresh whenever work begins or ends.
void LibraryWindow::followCounts() {
    const bool nowWorking = queue->counts().queued + queue->counts().reading >= 1;
    if (nowWorking == working) return;
    working = nowWorking;
    loop->setInterval(refreshPause());
    loop->start();
}

void libraryTask(QWidget* page, std::function<void()> load) { new LibraryTask(page, std::move(load)); }

} // namespace qor
