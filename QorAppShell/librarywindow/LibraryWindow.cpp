/*
 * Ties an open library to its window. The constructor builds the queue model over the store and
 * has the shared LibraryChanges follow that store until the destructor ends it. Pages hand their
 * loads to libraryTask(), which runs them at once, again on matching changes, and at the next show
 * if a change came while the page was hidden.
 */
#include "librarywindow/LibraryWindow.h"

#include "library/ImportQueueModel.h"
#include "library/LibraryReading.h"
#include "accounting/books/RecurringDuePrompt.h"

#include <documents/ImportBatch.h>

#include <QEvent>
#include <QWidget>

namespace qor {
namespace {

// Loads a page's data when it shows after a library change it missed while hidden.
class LibraryTask : public QObject {
public:
    // The task is a child of page and is deleted with it, so libraryTask() can drop the pointer.
    LibraryTask(QWidget* page, StoreChanges kinds, std::function<void()> l) : QObject(page), load(std::move(l)) {
        page->installEventFilter(this);
        LibraryChanges::onChange(this, kinds, [this, page] {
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
    // One flag stands for however many changes were missed, so the next show loads once.
    bool missed = false;
};

} // namespace

LibraryWindow::LibraryWindow(std::shared_ptr<ImportStore> store, std::shared_ptr<LibraryReading> r, QObject* parent)
    : QObject(parent), reading(std::move(r)),
      queue(new ImportQueueModel(store, std::make_shared<ImportBatch>(), reading, this)) {
    LibraryChanges::shared().follow(*store);
}

// The queue is a child object, deleted in ~QObject after this body, so its store can still be
// reached here.
LibraryWindow::~LibraryWindow() { LibraryChanges::shared().stopFollowing(*queue->store()); }

void LibraryWindow::appeared() {
    queue->startReading();
    queue->refresh(false);
    offerRecurringDueRuns(qobject_cast<QWidget*>(parent()));
}

void libraryTask(QWidget* page, StoreChanges kinds, std::function<void()> load) {
    new LibraryTask(page, kinds, std::move(load));
}

} // namespace qor

#include "moc_LibraryWindow.cpp"
