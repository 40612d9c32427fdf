// The delay from a document's commit to its row showing in the library window, with 100,000
// documents in the library (or as many as the first argument says): a thread finishes the document
// as the importer does, and the clock stops once the list shows the row as saved and has repainted.
// Nothing polls; the row comes with the store's change feed. Offscreen platform.

#include "bench/BenchMedian.h"
#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryRows.h"
#include "librarywindow/LibraryWindow.h"

#include <storage/Custody.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <storage/LibraryDatabase.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

int documentCount = 100000;
constexpr int runs = 60;

class RepaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void spinUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string digestOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// The library's documents, all saved, in one transaction.
void fillLibrary(ImportStore& store) {
    store.database().withConnection([](const SQLConnection& c) {
        c.execute("BEGIN IMMEDIATE");
        for (int n = 0; n < documentCount; ++n) {
            auto outcome = DocumentStore::documentAddition(c, digestOf(n), "Document " + std::to_string(n) + ".pdf",
                                                           123456, "queued", "bench", {});
            appendCustodyEvents(outcome.events, c);
        }
        c.execute("UPDATE documents SET status = 'saved'");
        c.execute("COMMIT");
    });
}

bool showsSaved(const LibraryRows& rows, std::int64_t id) {
    const int index = rows.indexOf(id);
    return index >= 0 && rows.row(index)->status == ImportStatus::saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) documentCount = std::max(1, std::atoi(argv[1]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(7);
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)), folder / "Files", filesKey);
    fillLibrary(*store);
    AppTasks::shared().openLibrary(store);

    std::vector<double> delays;
    std::vector<double> commits; // the commit alone, on the importer's thread
    std::vector<double> after;   // from the commit's end to the row shown
    {
        LibraryWindow window(store, nullptr);
        ImportQueueModel& model = *window.model();
        LibraryRows rows(&model);
        QTreeView view;
        view.setModel(&rows);
        view.setUniformRowHeights(true);
        view.resize(1000, 700);
        view.show();
        RepaintWatch paint;
        view.viewport()->installEventFilter(&paint);
        spinUntil([&] { return !model.busy() && rows.rowCount() == documentCount && paint.painted; });

        for (int run = 0; run < runs; ++run) {
            // Read and waiting to be saved, as the importer leaves a document before its last step.
            const std::string name = "Arrived " + std::to_string(run) + ".pdf";
            store->documents().addDocument(digestOf(documentCount + run), name, 2048, "queued", "bench", {});
            const std::int64_t id = *store->database().withConnection([&](const SQLConnection& c) {
                return c.query("SELECT id FROM documents WHERE name = ?1", {name})[0][0].intValue();
            });
            store->documents().setPageCount(1, id);
            store->documents().savePage(id, 0, "Corner Market", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                        std::nullopt);
            spinUntil([&] { return !model.busy() && rows.indexOf(id) >= 0; });

            Clock::time_point committing, committed;
            std::thread importer([&] {
                committing = Clock::now();
                store->documents().finishDocument(id);
                committed = Clock::now();
            });
            paint.painted = false;
            spinUntil([&] { return showsSaved(rows, id) && paint.painted; });
            const auto shown = Clock::now();
            importer.join();
            delays.push_back(std::chrono::duration<double, std::milli>(shown - committing).count());
            commits.push_back(std::chrono::duration<double, std::milli>(committed - committing).count());
            after.push_back(std::chrono::duration<double, std::milli>(shown - committed).count());
            if (std::getenv("QOR_BENCH_EACH"))
                std::fprintf(stderr, "run %d: %.1f ms, commit %.1f ms\n", run, delays.back(), commits.back());
        }
    }
    // The reference: the whole-list read that each commit's refresh did before, the same store and size.
    std::vector<double> reloads;
    for (int run = 0; run < 9; ++run) {
        const auto start = Clock::now();
        const LibraryRowList list(store->documents().libraryRows());
        reloads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (list.size() < static_cast<std::size_t>(documentCount)) return 1;
    }
    std::printf("documents: %d, runs: %d\n", documentCount, runs);
    std::printf("commit to the saved row shown and repainted: %.1f ms (median; best %.1f ms, worst %.1f ms)\n",
                median(delays), *std::min_element(delays.begin(), delays.end()),
                *std::max_element(delays.begin(), delays.end()));
    std::printf("the commit alone: %.1f ms (median; worst %.1f ms)\n", median(commits),
                *std::max_element(commits.begin(), commits.end()));
    std::printf("from the commit's end to the row shown: %.1f ms (median; worst %.1f ms)\n", median(after),
                *std::max_element(after.begin(), after.end()));
    std::printf("reference, the whole list read again: %.1f ms (median; worst %.1f ms)\n", median(reloads),
                *std::max_element(reloads.begin(), reloads.end()));
    AppTasks::shared().closeLibrary();
    spinUntil([] { return !AppTasks::shared().hasLibrary(); });
    return 0;
}
