#pragma once

// The library behind the library window, from one unlock to the next lock: its import queue
// model, which follows the library's commits, and its reading.

#include "appcore/LibraryChanges.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace qor {

class ImportQueueModel;
class ImportStore;
class LibraryReading;

class LibraryWindow : public QObject {
    Q_OBJECT
public:
    LibraryWindow(std::shared_ptr<ImportStore> store, std::shared_ptr<LibraryReading> reading,
                  QObject* parent = nullptr);
    ~LibraryWindow() override;
    ImportQueueModel* model() const { return queue; }
    // Called whenever the window comes on screen.
    void appeared();

private:
    std::shared_ptr<LibraryReading> reading;
    ImportQueueModel* queue;
};

// Runs load now and again whenever commits change one of kinds, for as long as page lives; while
// the page is hidden a change is kept and loaded once it shows again.
void libraryTask(QWidget* page, StoreChanges kinds, std::function<void()> load);

} // namespace qor
