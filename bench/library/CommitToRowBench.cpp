// The delay from a document's commit to its row showing in the library window, with 100,000
// documents in the library (or as many as the first argument says): a thread finishes the document
// as the importer does, and the clock stops once the list shows the row as saved and has repainted.
// Nothing polls; the row comes with the store's change feed. The commits go in turns without a
// search, with a search that a few rows match ("arrived", the documents the bench adds) and with
// one that every row matches ("pdf"), each search typed before its commit's document is added.
// Offscreen platform.

#include "bench/BenchMedian.h"
#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryRows.h"
#include "librarywindow/LibraryWindow.h"

#include <storage/Custody.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <storage/LibraryDatabase.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <array>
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

// The load averages over 1, 5 and 15 minutes.
std::string loadAverage() {
    double one = 0, five = 0, fifteen = 0;
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    const bool read = file && std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    if (file) std::fclose(file);
    if (!read) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

struct Case {
    const char* name;
    const char* query;
    std::vector<double> delays;
    std::vector<double> commits; // the commit alone, on the importer's thread
    std::vector<double> after;   // from the commit's end to the row shown
};

double worst(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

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

    std::array<Case, 3> cases{Case{"without a search", ""}, Case{"with a search a few rows match", "arrived"},
                              Case{"with a search every row matches", "pdf"}};
    const std::string loadBefore = loadAverage();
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

        for (int turn = 0; turn < runs * static_cast<int>(cases.size()); ++turn) {
            Case& now = cases[static_cast<std::size_t>(turn) % cases.size()];
            const QString query = QString::fromUtf8(now.query);
            if (model.query() != query) {
                model.setQuery(query);
                spinUntil([&] { return !model.busy() && !model.searchingByMeaning(); });
            }
            // Read and waiting to be saved, as the importer leaves a document before its last step.
            const std::string name = "Arrived " + std::to_string(turn) + ".pdf";
            store->documents().addDocument(digestOf(documentCount + turn), name, 2048, "queued", "bench", {});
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
            now.delays.push_back(std::chrono::duration<double, std::milli>(shown - committing).count());
            now.commits.push_back(std::chrono::duration<double, std::milli>(committed - committing).count());
            now.after.push_back(std::chrono::duration<double, std::milli>(shown - committed).count());
            if (std::getenv("QOR_BENCH_EACH"))
                std::fprintf(stderr, "turn %d, %s: %.1f ms, commit %.1f ms\n", turn, now.name, now.delays.back(),
                             now.commits.back());
        }
    }
    // The reference: the whole-list read that each commit's refresh did before, the same store and size.
    std::vector<double> reloads;
    for (int run = 0; run < 9; ++run) {
        const auto start = Clock::now();
        const LibraryRowList list(store->rows().libraryRows());
        reloads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (list.size() < static_cast<std::size_t>(documentCount)) return 1;
    }
    std::printf("documents: %d, runs: %d of each case, in turns; load average %s before, %s after\n", documentCount,
                runs, loadBefore.c_str(), loadAverage().c_str());
    const Case& plain = cases[0];
    for (const Case& c : cases) {
        const std::string title = *c.query ? std::string(c.name) + ", \"" + c.query + "\"" : c.name;
        std::printf("%s:\n", title.c_str());
        std::printf("  commit to the saved row shown and repainted: %.1f ms (median; best %.1f ms, worst %.1f ms)",
                    median(c.delays), *std::min_element(c.delays.begin(), c.delays.end()), worst(c.delays));
        if (&c != &plain)
            std::printf("; %.2fx the median, %.2fx the worst without a search", median(c.delays) / median(plain.delays),
                        worst(c.delays) / worst(plain.delays));
        std::printf("\n  the commit alone: %.1f ms (median; worst %.1f ms)\n", median(c.commits), worst(c.commits));
        std::printf("  from the commit's end to the row shown: %.1f ms (median; worst %.1f ms)\n", median(c.after),
                    worst(c.after));
    }
    std::printf("reference, the whole list read again: %.1f ms (median; worst %.1f ms)\n", median(reloads),
                *std::max_element(reloads.begin(), reloads.end()));
    AppTasks::shared().closeLibrary();
    spinUntil([] { return !AppTasks::shared().hasLibrary(); });
    return 0;
}
