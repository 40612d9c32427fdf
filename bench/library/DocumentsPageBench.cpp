// The documents page with 10,000 documents: the time to paint one frame while scrolling the table
// a screen at a time, and the time from a changed sort or filter to the repainted table (which
// reorders and refilters the rows in memory: the store is not asked), against the floor of
// painting the same frame without any change; then the time until the thumbnails of a screen of
// real sealed PDFs are painted, against pdftoppm rendering the same first pages. Offscreen.

#include "appcore/AppTasks.h"
#include "bench/BenchMedian.h"
#include "library/DocumentMenu.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsPage.h"
#include "library/ImportQueueModel.h"
#include "documentslist/ThumbnailCache.h"

#include <custody/Custody.h>
#include <documents/ImportBatch.h>
#include <intake/ImportPreparation.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <database/LibraryDatabase.h>
#include <QorPages/SamplePDF.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <cstdlib>

namespace {

using namespace qor;

constexpr int documentCount = 10000;
constexpr int frames = 200;
constexpr int runs = 15;
constexpr int realCount = 24; // more than a screen of rows

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string hexOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// Documents as intake adds them, two thirds saved with a card's title, issuer, kind, day and amount.
void fill(ImportStore& store) {
    store.database().withConnection([](const SQLConnection& c) {
        c.execute("BEGIN IMMEDIATE");
        for (int n = 0; n < documentCount; ++n) {
            auto outcome = DocumentStore::documentAddition(c, hexOf(n), "Document " + std::to_string(n) + ".pdf",
                                                           123456, "queued", "bench", {});
            appendCustodyEvents(outcome.events, c);
        }
        c.execute("UPDATE documents SET status = 'saved' WHERE id % 3 != 0");
        c.execute("UPDATE documents SET added_at = added_at - 86400"); // older than the real ones below
        c.execute("COMMIT");
    });
}

double paintMilliseconds(DocumentTable& table) {
    QElapsedTimer clock;
    clock.start();
    const QPixmap frame = table.viewport()->grab(); // paints the visible rows now
    return frame.isNull() ? 0 : static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // The page service that shows the documents, unless one is named already.
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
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
    // Real sealed PDFs, added last so that the newest-added order shows them first.
    std::vector<std::filesystem::path> real;
    for (int n = 0; n < realCount; ++n) {
        real.push_back(folder / ("Rechnung " + std::to_string(n) + ".pdf"));
        SamplePDF::write(
            {"Stadtwerke Rechnung " + std::to_string(n), "Kundennummer 4711-" + std::to_string(n), "Betrag 12,50 EUR"},
            real.back());
    }
    ImportPreparation::takeIn(real, *store, "bench");
    AppTasks::shared().openLibrary(store);
    {
        ImportQueueModel model(store, std::make_shared<ImportBatch>(), nullptr);
        waitUntil([&] { return !model.busy() && model.rows().size() == documentCount + realCount; });
        DocumentMenu menus(&model, {});
        DocumentsPage page(&model, &menus, {}, false);
        page.resize(1280, 900);
        page.show();
        waitUntil([&] { return page.table()->isVisible(); });
        DocumentTable& table = *page.table();

        std::vector<double> scrolled, still;
        QScrollBar* bar = table.verticalScrollBar();
        for (int frame = 0; frame < frames; ++frame) {
            bar->setValue((frame * bar->pageStep()) % std::max(1, bar->maximum()));
            scrolled.push_back(paintMilliseconds(table));
            still.push_back(paintMilliseconds(table));
        }

        // A changed order or filter, through to the repainted table; the store is never asked.
        const auto change = [&](const std::function<void()>& step) {
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer clock;
                clock.start();
                step();
                if (model.busy()) std::printf("the store was asked\n");
                table.viewport()->grab();
                times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            }
            return times;
        };
        int turn = 0;
        const auto sorts = change([&] { model.setSort(++turn % 2 ? LibrarySort::name : LibrarySort::amount); });
        const auto reversals = change([&] { model.setReversed(!model.reversed()); });
        const auto filters = change(
            [&] { model.setStatus(model.status() ? std::nullopt : std::optional<ImportStatus>(ImportStatus::saved)); });

        // Thumbnails of the screen of real documents, from an empty cache.
        model.setStatus(std::nullopt);
        model.setReversed(false);
        model.setSort(LibrarySort::added);
        std::vector<double> thumbs;
        int shown = 0;
        for (int run = 0; run < 5; ++run) {
            ThumbnailCache::shared().removeAll();
            bar->setValue(0);
            QElapsedTimer clock;
            clock.start();
            table.viewport()->grab();
            shown = 0;
            for (int at = 0; at < realCount; ++at)
                if (table.visualRect(table.model()->index(at, 0)).top() < table.viewport()->height()) ++shown;
            QElapsedTimer limit;
            limit.start();
            waitUntil([&] {
                return ThumbnailCache::shared().count() >= static_cast<std::size_t>(shown) || limit.elapsed() > 30000;
            });
            table.viewport()->grab();
            thumbs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        QElapsedTimer poppler;
        poppler.start();
        for (int at = 0; at < shown; ++at)
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                               QStringLiteral("-scale-to"), QStringLiteral("160"), QStringLiteral("-png"),
                               QString::fromStdString(real[static_cast<std::size_t>(at)].string()),
                               QString::fromStdString((folder / "thumb").string())});
        const double reference = static_cast<double>(poppler.nsecsElapsed()) / 1e6;

        const double frame = median(scrolled), floor = median(still);
        std::printf("documents: %d, frames: %d, runs: %d\n", documentCount, frames, runs);
        std::printf("scrolling a screen and painting the frame: %.2f ms (median; worst %.2f ms)\n", frame,
                    *std::max_element(scrolled.begin(), scrolled.end()));
        std::printf("reference, painting the same frame again without scrolling: %.2f ms (median)\n", floor);
        std::printf("ratio: %.2f\n", frame / floor);
        std::printf("changed sort to repainted table: %.1f ms (median; worst %.1f ms)\n", median(sorts),
                    *std::max_element(sorts.begin(), sorts.end()));
        std::printf("reversed order to repainted table: %.1f ms (median)\n", median(reversals));
        std::printf("changed status filter to repainted table: %.1f ms (median; worst %.1f ms)\n", median(filters),
                    *std::max_element(filters.begin(), filters.end()));
        std::printf("thumbnails of a screen (%d rows) painted from an empty cache: %.1f ms (median of 5)\n", shown,
                    median(thumbs));
        std::printf("reference, pdftoppm -f 1 -l 1 -scale-to 160 on the same %d files: %.1f ms\n", shown, reference);
        std::printf("ratio: %.2f\n", median(thumbs) / reference);
    }
    AppTasks::shared().closeLibrary();
    waitUntil([] { return !AppTasks::shared().hasLibrary(); });
    return 0;
}
