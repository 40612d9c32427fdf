// Reload of the library list with 10,000 documents: milliseconds from the store's change reaching
// the GUI thread to the repainted list, against reading the same rows straight from the store (the floor of any
// reload), and the resident memory the window's model and list add. Offscreen platform.

#include "bench/BenchMedian.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryRows.h"

#include <custody/Custody.h>
#include <documents/ImportBatch.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qor;

constexpr int documentCount = 10000;
constexpr int runs = 15;

// Reads the VmRSS line, whose value is in kB: substr drops the six-character label, and stol skips
// the padding and stops before the unit. Returns 0 if the line is not found.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Notes paint events without consuming them, so the watched widget still draws. The flag goes up
// just before the widget handles the event, but waitUntil looks at it between rounds of event
// processing, when that paint is done.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Call it on the GUI thread, since it is what delivers the events being waited for. It has no time
// limit: a condition that stays false keeps it looping.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// 64 zero-padded digits plus the terminator fill the buffer exactly; 255 becomes 62 zeros and ff.
// Different n give different strings.
std::string hexOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// Documents added as intake adds them, a third of them saved, in one transaction.
void fill(ImportStore& store) {
    store.database().withConnection([](const SQLConnection& c) {
        c.execute("BEGIN IMMEDIATE");
        for (int n = 0; n < documentCount; ++n) {
            // The addition hands back its custody events rather than storing them; appending them
            // on the same connection commits them together with the document.
            auto outcome = DocumentStore::documentAddition(c, hexOf(n), "Document " + std::to_string(n) + ".pdf",
                                                           123456, "queued", "bench", {});
            appendCustodyEvents(outcome.events, c);
        }
        c.execute("UPDATE documents SET status = 'saved' WHERE id % 3 = 0");
        c.execute("COMMIT");
    });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(7);
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)), folder / "Files", filesKey);
    fill(*store);
    AppTasks::shared().openLibrary(store);

    // Taken after filling, so the memory used to build the library is not charged to the model and
    // list.
    const long before = residentKiB();
    ImportQueueModel model(store, std::make_shared<ImportBatch>(), nullptr);
    // The row count is checked too, because an idle model may simply not have loaded yet.
    waitUntil([&] { return !model.busy() && model.rows().size() == documentCount; });
    LibraryRows rows(&model);
    QTreeView view;
    view.setModel(&rows);
    // Lets the view take one row's height for all instead of measuring each.
    view.setUniformRowHeights(true);
    view.resize(1000, 700);
    view.show();
    PaintWatch paint;
    // A scroll area paints through its viewport, so a filter on the view itself would miss the
    // list's repaints.
    view.viewport()->installEventFilter(&paint);
    waitUntil([&] { return paint.painted; });
    const long after = residentKiB();

    // The change: one more document saved, as the importer would finish it.
    std::vector<double> reloads, reads;
    QElapsedTimer clock;
    bool announced = false;
    LibraryChanges::shared().follow(*store);
    // Starts the clock at the signal, leaving the database write out of the figure, and clears
    // painted so that a paint from before the change cannot count.
    QObject::connect(&LibraryChanges::shared(), &LibraryChanges::changed, [&] {
        announced = true;
        clock.start();
        paint.painted = false;
    });
    // Ids 2, 5, 8 up to 44 are not multiples of 3, so fill() left them queued and each run changes
    // a row's status for real.
    for (int run = 0; run < runs; ++run) {
        store->database().withConnection([run](const SQLConnection& c) {
            c.execute("UPDATE documents SET status = 'saved' WHERE id = ?1", {static_cast<std::int64_t>(run * 3 + 2)});
        });
        // Cleared after the write, which relies on the signal arriving through the event loop
        // inside waitUntil and not during withConnection.
        announced = false;
        waitUntil([&] { return announced && !model.busy() && paint.painted; });
        reloads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

        clock.start();
        const auto read = store->rows().libraryRows();
        reads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // A short read would make the reference meaningless, so the bench ends with a failing exit
        // code.
        if (read.size() != documentCount) return 1;
    }
    const double reload = median(reloads), read = median(reads);
    std::printf("documents: %d, runs: %d\n", documentCount, runs);
    std::printf("change signal to repainted list: %.1f ms (median; worst %.1f ms)\n", reload,
                *std::max_element(reloads.begin(), reloads.end()));
    std::printf("reference, the same rows read from the store: %.1f ms (median)\n", read);
    std::printf("ratio: %.2f\n", reload / read);
    std::printf("resident memory added by the model and the list: %.1f MiB (%.1f MiB in all)\n",
                static_cast<double>(after - before) / 1024.0, static_cast<double>(after) / 1024.0);
    AppTasks::shared().closeLibrary();
    // Closing finishes through the event loop, so events are pumped until the library is gone,
    // while the store and its temporary folder still exist.
    waitUntil([] { return !AppTasks::shared().hasLibrary(); });
    return 0;
}
