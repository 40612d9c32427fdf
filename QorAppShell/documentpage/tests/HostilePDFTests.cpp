// Hostile PDFs, and PDFs of a page that declares more than drawing it may cost (operators nested
// or repeated past their bounds, fonts and their maps, inline images), shown as a person shows
// them: imported into a library, listed with their thumbnails in the documents table, clicked
// through in the document page and cropped for the duplicates, all read by the real page service.
// The application holds only what the service answers: its memory grows by less than one small
// page's read, its GUI thread answers a ping within half a second while it waits for the service,
// and the document's page, or its first page, says why it can't be shown. Then a good document
// still opens.

#include "guitesting/TestSupport.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "documentpage/DocumentPageView.h"
#include "documentpage/PageViewer.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "documentslist/DocumentRowDelegate.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsPage.h"
#include "documentslist/ThumbnailCache.h"
#include "duplicates/DuplicatePreview.h"
#include "library/DocumentMenu.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryReading.h"

#include <QorPages/SamplePDF.h>
#include <QorPages/tests/HostilePDFs.h>
#include <QorPages/tests/PeakMemory.h>
#include <documents/ImportBatch.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace qor {
namespace {

using test::MiB;
using test::peakResident;
using test::resetPeak;

// How late the GUI thread answers a timer of 10 ms at worst, while watched.
class GuiPing : public QObject {
public:
    static constexpr int interval = 10;

    GuiPing() {
        timer.setInterval(interval);
        connect(&timer, &QTimer::timeout, this, [this] {
            // On a machine with more work than cores part of a gap is the scheduler's, not the
            // application's: the time the thread stood ready to run is taken off.
            const qint64 queued = test::queuedMilliseconds();
            const qint64 late = clock.elapsed() - interval - (queued - queuedAt);
            if (watching && clock.isValid() && late > worst) {
                worst = late;
                worstWhile = phase;
            }
            clock.start();
            queuedAt = queued;
        });
        timer.start();
    }
    // Watches while the test waits for the service: what the test itself does between waits is
    // the test's, not the application's.
    bool waitFor(const std::function<bool()>& condition, int milliseconds) {
        clock.start();
        queuedAt = test::queuedMilliseconds();
        watching = true;
        const bool met = test::waitFor(condition, milliseconds);
        watching = false;
        return met;
    }
    qint64 worst = 0;
    std::string phase; // what the test waits for
    std::string worstWhile;

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 queuedAt = 0;
    bool watching = false;
};

struct Case {
    std::string what;
    std::string bytes;
    std::optional<QString> says;     // the document page's sentence; none for a file that is shown
    std::optional<QString> pageSays; // the sentence on its first page, for a page that isn't drawn
    bool drawn() const { return !says && !pageSays; }
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (auto& tree : test::hostilePageTrees())
        out.push_back({tree.what, std::move(tree.bytes),
                       tree.refusal
                           ? std::optional(PageViewer::failureText(
                                 *tree.refusal == "the PDF has no pages" ? ErrorCode::noPages : ErrorCode::tooLarge,
                                 pageFailure(*tree.refusal)))
                           : std::nullopt,
                       std::nullopt});
    for (auto& file : test::hostilePDFs())
        out.push_back({file.what, std::move(file.bytes),
                       file.beyondLimits ? std::optional(PageViewer::tooLargeText) : std::nullopt, std::nullopt});
    // Pages whose operators, fonts or inline images declare more than drawing them may cost: the
    // document opens, and its page says why it isn't drawn.
    for (auto& hostile : test::hostilePages())
        out.push_back({hostile.what, std::move(hostile.bytes), std::nullopt, PdfDocumentView::tooLargePageText});
    return out;
}

TEST(HostilePDFs, AreShownThroughThePageServiceAtTheCostOfASmallPage) {
    test::app();
    test::resetShellState();
    auto store = test::makeLibraryStore();
    AppTasks::shared().openLibrary(store);
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    ThumbnailCache::shared().removeAll();
    QTemporaryDir folder;
    const auto all = cases();
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < all.size(); ++i) {
        paths.push_back(folder.filePath(QStringLiteral("hostile %1.pdf").arg(i)).toStdString());
        std::ofstream(paths.back(), std::ios::binary) << all[i].bytes;
    }
    const std::filesystem::path good = folder.filePath(QStringLiteral("good.pdf")).toStdString();
    SamplePDF::write({"Stromrechnung", "Betrag 12,50 EUR"}, good);
    paths.push_back(good);
    ImportIntake::intake(paths, *store, "picked");
    std::map<std::string, LibraryRow> rows;
    for (const LibraryRow& row : store->rows().libraryRows()) rows[row.name] = row;
    ASSERT_EQ(rows.size(), all.size() + 1);
    const auto rowOf = [&](std::size_t i) { return rows.at(QStringLiteral("hostile %1.pdf").arg(i).toStdString()); };

    // The document page, warmed up on the good document before anything is measured.
    DocumentPageView page({}, {});
    page.resize(900, 700);
    page.show();
    PdfController& pdf = page.model()->pdfController();
    auto* failure = page.pdfPane()->findChild<QLabel*>(QStringLiteral("document.pdfFailed"));
    ASSERT_TRUE(failure);
    page.setDocument(rows.at("good.pdf").id);
    ASSERT_TRUE(test::waitFor([&] { return page.pdfPane()->view()->ready(); }, 60000));

    // The table shows every row with its thumbnail, or with an empty tile where none can be drawn;
    // its rows are there before anything is watched, their thumbnails not yet.
    resetPeak();
    const std::size_t before = peakResident();
    ImportQueueModel model(store, std::make_shared<ImportBatch>(), nullptr);
    DocumentMenu menus(&model, DocumentMenu::Hooks{});
    DocumentsPage table(&model, &menus, DocumentsPage::Hooks{}, false);
    table.resize(1200, 2000);
    table.show();
    model.refresh(true);
    ASSERT_TRUE(test::waitFor([&] { return !model.busy(); }, 10000));
    GuiPing ping;
    const QSize tile = DocumentRowDelegate::tileSize(false) * 2;
    const auto thumbnailsDecided = [&] {
        for (const auto& [name, row] : rows)
            if (ThumbnailCache::shared().image(store, row.sha256, tile).isNull() &&
                !ThumbnailCache::shared().failed(ThumbnailCache::key(row.sha256, tile)))
                return false;
        return true;
    };
    ping.phase = "thumbnails";
    EXPECT_TRUE(ping.waitFor(thumbnailsDecided, 240000)) << "not every thumbnail was drawn or given up";

    DuplicatePreview crop(store);
    crop.resize(400, 500);
    crop.show();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].what);
        ping.phase = all[i].what;
        page.setDocument(rowOf(i).id);
        PdfDocumentView* view = page.pdfPane()->view();
        // The page shows this document, not the one before, once it has its bytes and their answer.
        const bool answered = ping.waitFor(
            [&] {
                const bool shown = page.model()->detail() && page.model()->detail()->row.id == rowOf(i).id &&
                                   view->shown().data.size() == qsizetype(all[i].bytes.size()) && !view->loading();
                if (!shown) return false;
                if (all[i].says) return pdf.failed();
                return view->ready() && (view->pageDrawn(0) || view->pageFailure(0));
            },
            120000);
        ASSERT_TRUE(answered) << "no answer: failed " << pdf.failed() << ", pages " << pdf.pages();
        if (all[i].says) {
            EXPECT_TRUE(failure->isVisible());
            EXPECT_EQ(failure->text(), *all[i].says);
        } else {
            EXPECT_FALSE(pdf.failed()) << pdf.failure().toStdString();
            EXPECT_EQ(pdf.pages(), 1);
            EXPECT_FALSE(failure->isVisible());
            EXPECT_EQ(view->pageFailure(0), all[i].pageSays);
        }
        // Cropped for the duplicates as their page crops it, off the GUI thread, while the ping watches.
        QSignalSpy cropped(&crop, &DuplicatePreview::loaded);
        crop.setRow(rowOf(i), QString::fromStdString(all[i].what));
        ASSERT_TRUE(ping.waitFor([&] { return cropped.count() > 0; }, 120000)) << "the crop never ended";
        EXPECT_EQ(crop.state() == DuplicatePreview::State::loaded, all[i].drawn());
        EXPECT_EQ(ThumbnailCache::shared().failed(ThumbnailCache::key(rowOf(i).sha256, tile)), !all[i].drawn());
    }
    const std::size_t cost = peakResident() - before;
    EXPECT_LT(cost, test::smallReadCost) << peakResident() / MiB << " MiB at the peak, " << cost / MiB << " MiB more";
    // A page drawn on the GUI thread froze it for seconds; on a loaded machine its timer is late by
    // tens of milliseconds anyway, so the bound is a freeze's and the figure is recorded.
    EXPECT_LT(ping.worst, 500) << "the GUI thread answered " << ping.worst << " ms late, showing " << ping.worstWhile;
    RecordProperty("applicationMiB", int(cost / MiB));
    RecordProperty("worstPingMilliseconds", int(ping.worst));

    page.setDocument(rows.at("good.pdf").id);
    ASSERT_TRUE(ping.waitFor(
        [&] { return !pdf.failed() && page.pdfPane()->view()->ready() && page.pdfPane()->view()->pageDrawn(0); },
        60000));
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_FALSE(failure->isVisible());

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    LibraryLock::shared().setState(LibraryLock::State::locked);
    ASSERT_TRUE(closed.wait(60000));
    LibraryReading::setPaused(false);
}

} // namespace
} // namespace qor
