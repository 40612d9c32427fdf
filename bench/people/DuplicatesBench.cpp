// The duplicate review: milliseconds from handing the compare sheet a pair of 50-page PDFs to the
// first drawn pane, cold (both files read and decrypted from the library) and stepping back to a
// pair whose files are cached, against reading, decrypting and loading the two files alone; the line
// comparison of two 500-page documents against reading their stored elements alone; and one
// 1400-pixel preview of a first page against pdftoppm scaling that page to 1400 pixels. Offscreen.

#include "appcore/AppTasks.h"
#include "appcore/NavSwitch.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "documentpage/RecentPDFs.h"
#include "duplicates/DuplicateCompareView.h"
#include "duplicates/DuplicateDiff.h"
#include "duplicates/PageCrop.h"

#include <QorPages/SamplePDF.h>
#include <intake/ImportIntake.h>
#include <services/JsonCoding.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <cstdlib>

namespace {

using namespace qor;

constexpr int runs = 7;

// Builds the text of count pages. Page index 2, line index 29 gives "2026-03-2 Card purchase 229
// Corner Market", a tab and "39.25": the day is 1 + 29 % 28, the purchase number 2 * 100 + 29 and
// the amount 10 + 29. With at most 100 lines a page no purchase number comes twice, so no two
// lines of a document are equal.
std::vector<SamplePDF::Lines> statementPages(int count, int lines) {
    std::vector<SamplePDF::Lines> pages;
    for (int p = 0; p < count; ++p) {
        SamplePDF::Lines page;
        for (int i = 0; i < lines; ++i)
            page.push_back("2026-03-" + std::to_string(1 + i % 28) + " Card purchase " + std::to_string(p * 100 + i) +
                           " Corner Market\t" + std::to_string(10 + i) + ".25");
        pages.push_back(page);
    }
    return pages;
}

// Returns the id of the first row with this name, or 0 when there is none. It relies on the names
// in the bench library being distinct.
std::int64_t idOf(ImportStore& store, const std::string& name) {
    for (const LibraryRow& row : store.rows().libraryRows())
        if (row.name == name) return row.id;
    return 0;
}

// Stores lines as page elements directly, without reading them from a PDF. The size must be the
// one given to SamplePDF::write, so that the boxes from lineBox fit where the lines are printed.
// Page numbers in the store start at 1, hence p + 1.
void savePages(ImportStore& store, std::int64_t id, const std::vector<SamplePDF::Lines>& pages, double size) {
    store.documents().setPageCount(std::int64_t(pages.size()), id);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<PageElement> elements;
        std::string text;
        for (std::size_t i = 0; i < pages[p].size(); ++i) {
            elements.push_back({pages[p][i], SamplePDF::lineBox(std::int64_t(i), size), "line"});
            text += pages[p][i] + "\n";
        }
        store.documents().savePage(id, std::int64_t(p + 1), text, std::nullopt, toJson(elements).dump(), "text",
                                   std::nullopt, 0, std::nullopt);
    }
}

// Returns a copy of the row, or a default row when the id is not found. Later changes in the store
// do not reach the copy.
LibraryRow rowOf(ImportStore& store, std::int64_t id) {
    for (const LibraryRow& row : store.rows().libraryRows())
        if (row.id == id) return row;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // The page service that shows the documents, unless one is named already.
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    // Has to come before QApplication, whose constructor chooses the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering shows each result as soon as it is printed, even into a pipe, while the
    // slower parts still run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    BenchLibrary library("duplicates");
    ImportStore& s = *library.store;
    const auto fifty = statementPages(50, 30);
    auto fiftyAgain = fifty;
    // One extra line on page 21 is the pair's single difference, and it also makes the bytes of
    // the two files differ.
    fiftyAgain[20].push_back("Interest charged 1.07");
    SamplePDF::write(fifty, library.folder / "a.pdf", 11, false);
    SamplePDF::write(fiftyAgain, library.folder / "b.pdf", 11, false);
    ImportIntake::intake({library.folder / "a.pdf", library.folder / "b.pdf"}, s, "picked");
    const std::int64_t a = idOf(s, "a.pdf"), b = idOf(s, "b.pdf");
    // Stores the same lines and the same size 11 that the two PDFs were written with, so stored
    // text and printed pages agree.
    savePages(s, a, fifty, 11);
    savePages(s, b, fiftyAgain, 11);
    // Two 500-page documents whose pages are only stored, for the line comparison.
    const auto many = statementPages(500, 40);
    auto manyAgain = many;
    // Replaces the fourth line of page 251, so each of the two documents has exactly one line that
    // the other lacks. The check on onlyY[250] below depends on this place.
    manyAgain[250][3] = "A line only the copy prints";
    // No PDF is written or taken in for these two. They get a row here and their pages from
    // savePages, which the line comparison looks up by id.
    s.documents().addDocument(std::string(64, 'c'), "c.pdf", 1, "saved", "picked", {});
    s.documents().addDocument(std::string(64, 'd'), "d.pdf", 1, "saved", "picked", {});
    const std::int64_t c = idOf(s, "c.pdf"), d = idOf(s, "d.pdf");
    savePages(s, c, many, 11);
    savePages(s, d, manyAgain, 11);
    // Taken after the pages are saved, because the rows are copies of the store's state at this
    // moment.
    const LibraryRow rowA = rowOf(s, a), rowB = rowOf(s, b);
    // Ownership moves out of the library here, so library.store must not be used from now on. The
    // reference s still names the same store.
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);

    // The sheet to its first drawn pane.
    DuplicateCompareView view;
    view.resize(1300, 900);
    view.show();
    QApplication::processEvents();
    // Measured as the page measures it: from the navigation's start to the first drawing of a pane.
    auto open = [&](const LibraryRow& n, const LibraryRow& e) {
        // The first row goes in as the new one and the second as the existing one, so swapping the
        // arguments makes a different pair and a different key.
        DuplicateCompareView::Inputs in;
        in.store = store;
        in.newRow = n;
        in.existing = e;
        const std::string key = "cmp:" + std::to_string(n.id);
        QElapsedTimer clock;
        clock.start();
        // The navigation has to be open under this key before the inputs are set, since the loop
        // below takes a key that is no longer open as the sign that a pane was drawn.
        NavSwitch::begin(key, "bench");
        view.setInputs(in);
        // Events are processed here because the view can draw only while the event loop runs. The
        // limit of 30 seconds keeps a pair that is never drawn from hanging the bench.
        while (NavSwitch::openKey() == key && clock.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // A timeout is reported but still returns its time, so such a run enters the samples with
        // about 30,000 ms.
        if (NavSwitch::openKey() == key) std::fprintf(stderr, "the pair was not drawn\n");
        return double(clock.nsecsElapsed()) / 1e6;
    };
    std::vector<double> cold, cached, files;
    for (int run = 0; run < runs; ++run) {
        // Shows the swapped pair first, untimed, so that the measured opening has to change what
        // the sheet shows.
        open(rowB, rowA);
        // The cache is cleared after the swapped opening, not before it, because that opening uses
        // the same two files and could fill it again.
        RecentPDFs::shared().clear();
        cold.push_back(open(rowA, rowB));
        // Steps away once more, this time without clearing, so the next opening finds the files as
        // the last ones left them.
        open(rowB, rowA);
        cached.push_back(open(rowA, rowB));
        QElapsedTimer clock;
        clock.start();
        // The baseline handles the two files one after the other, with no view and no drawing.
        for (const LibraryRow* row : {&rowA, &rowB}) {
            const auto bytes = store->fileData(row->sha256);
            QBuffer buffer;
            buffer.setData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            buffer.open(QIODevice::ReadOnly);
            // Declared after the buffer and so destroyed before it, since the document reads from
            // the buffer for as long as it lives.
            QPdfDocument document;
            document.load(&buffer);
        }
        files.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("compare sheet, two 50-page PDFs to the first drawn pane: cold %.1f ms, cached %.1f ms; "
                "reading, decrypting and loading both files %.1f ms (cold %.2fx, cached %.2fx)\n",
                median(cold), median(cached), median(files), median(cold) / median(files),
                median(cached) / median(files));

    std::vector<double> compares, reads, decodes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // The comparison's time covers everything from the store to the result: fetching and
        // decoding the lines, making their keys, and comparing in both directions.
        const DocumentLines x = documentLines(*store, c), y = documentLines(*store, d);
        const LineKeys kx = lineKeys(x), ky = lineKeys(y);
        const auto onlyX = differingLines(x, kx, ky), onlyY = differingLines(y, ky, kx);
        compares.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Index 250 is page 251, where one line was replaced. Any other count means that the time
        // above belongs to a wrong comparison.
        if (onlyY[250].size() != 1) std::printf("unexpected differences\n");
        clock.restart();
        // The results are dropped on purpose: this measures the store reads alone, and the next
        // block adds the decoding.
        store->documents().pageElements(c);
        store->documents().pageElements(d);
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        documentLines(*store, c);
        documentLines(*store, d);
        decodes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("line comparison of two 500-page documents (40 lines a page): %.1f ms; reading their stored elements "
                "%.1f ms (%.2fx); reading and decoding them %.1f ms (%.2fx)\n",
                median(compares), median(reads), median(compares) / median(reads), median(decodes),
                median(compares) / median(decodes));

    std::vector<double> previews, wholePreviews, references;
    const QString plain = QString::fromStdString((library.folder / "a.pdf").string());
    // Read once, before any clock starts, so the preview times leave out fetching the file and its
    // stored boxes.
    const PreviewSource source = readPreviewSource(*store, rowA);
    // The same PDF without stored boxes, which makes cropFirstPage find the printed area from the
    // page's ink.
    const PreviewSource noBoxes{std::nullopt, source.pdf};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto cropped = cropFirstPage(source, a);
        previews.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        const auto whole = cropFirstPage(noBoxes, a);
        wholePreviews.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!cropped || !whole) std::printf("no preview\n");
        clock.restart();
        // A height of -1 lets pdftoppm keep the page's proportions at 1400 pixels wide. The time
        // includes starting the process and writing the picture.
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                           QStringLiteral("-scale-to-x"), QStringLiteral("1400"), QStringLiteral("-scale-to-y"),
                           QStringLiteral("-1"), plain, temporary.filePath(QStringLiteral("page"))});
        references.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("first-page preview 1400 px: from the read boxes %.1f ms, from an ink probe %.1f ms; pdftoppm %.1f ms "
                "(%.2fx, %.2fx)\n",
                median(previews), median(wholePreviews), median(references), median(previews) / median(references),
                median(wholePreviews) / median(references));
    // The library is closed first and its remaining work finished next, both while the view, the
    // store and the library folder object still exist; these locals are destroyed only when main
    // returns.
    AppTasks::shared().closeLibrary();
    AppTasks::shared().finishLibraryWork();
    return 0;
}
