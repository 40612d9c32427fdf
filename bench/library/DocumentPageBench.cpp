// The document page over an opened library: milliseconds from choosing a 100-page statement to
// its first page shown (the store read and decrypt on the task layer, load, render, paint),
// against pdftoppm rendering the first page of the same plain file at 96 dpi and against loading
// and rendering it in this process with QtPdf (no process start); then one page flip at 100% (next
// page shown) against the same two for that one page. Offscreen platform.

#include "appcore/AppTasks.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "documentpage/DocumentPageView.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "documentpage/RecentPDFs.h"

#include <QorPages/BenchPDFs.h>
#include <intake/ImportIntake.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <cstdlib>

namespace {

using namespace qor;

constexpr int pages = 100;
constexpr int runs = 9;
constexpr int flipsPerRun = 10;

double pdftoppm(const QString& pdf, int page, const QString& out) {
    QElapsedTimer clock;
    clock.start();
    const QString number = QString::number(page);
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                                   QStringLiteral("-r"), QStringLiteral("96"), pdf, out});
    return double(clock.nsecsElapsed()) / 1e6;
}

// The page drawn at 96 dpi by QtPdf in this process: a PDF engine's own cost, with no process between.
double renderInProcess(QPdfDocument& document, int page) {
    QElapsedTimer clock;
    clock.start();
    const QSizeF points = document.pagePointSize(page - 1);
    const QImage image = document.render(page - 1, (points * 96.0 / 72.0).toSize());
    if (image.isNull()) std::abort();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Loading the plain file and drawing its first page, both in this process.
double openInProcess(const QString& pdf) {
    QElapsedTimer clock;
    clock.start();
    QPdfDocument document;
    if (document.load(pdf) != QPdfDocument::Error::None) std::abort();
    renderInProcess(document, 1);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // The page service that shows the documents, unless one is named already.
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    BenchLibrary library("document-page");
    const auto pdf = library.folder / "statement.pdf";
    BenchPDFs::write(pages, BenchPDFs::Kind::digital, pdf);
    ImportIntake::intake({pdf}, *library.store, "picked");
    const std::int64_t id = library.store->rows().libraryRows().front().id;
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    const QString plain = QString::fromStdString(pdf.string());
    const QString out = temporary.filePath(QStringLiteral("page"));

    std::vector<double> opens, openReferences, openInProcessReferences, flips, flipReferences, flipInProcessReferences;
    QPdfDocument plainDocument;
    if (plainDocument.load(plain) != QPdfDocument::Error::None) std::abort();
    for (int run = 0; run < runs; ++run) {
        DocumentPageView page({}, {});
        page.resize(900, 860);
        page.show();
        QApplication::processEvents();
        // Each open reads and decrypts the file from the library, as the first one after unlocking does.
        RecentPDFs::shared().clear();
        bool drawn = false;
        QObject::connect(page.pdfPane()->view(), &PdfDocumentView::firstDrawn, [&] { drawn = true; });
        QElapsedTimer clock;
        clock.start();
        page.setDocument(id);
        while (!drawn) QApplication::processEvents(QEventLoop::AllEvents, 5);
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);
        openReferences.push_back(pdftoppm(plain, 1, out));
        openInProcessReferences.push_back(openInProcess(plain));

        PdfController& controller = page.model()->pdfController();
        controller.actualSize();
        QApplication::processEvents();
        for (int next = 2; next < 2 + flipsPerRun; ++next) {
            clock.restart();
            controller.goToPage(next);
            page.pdfPane()->view()->viewport()->repaint();
            flips.push_back(double(clock.nsecsElapsed()) / 1e6);
            flipReferences.push_back(pdftoppm(plain, next, out));
            flipInProcessReferences.push_back(renderInProcess(plainDocument, next));
        }
    }
    const double open = median(opens), openReference = median(openReferences);
    const double openInProcessReference = median(openInProcessReferences);
    const double flip = median(flips), flipReference = median(flipReferences);
    const double flipInProcessReference = median(flipInProcessReferences);
    std::printf("document page, %d-page PDF to first page shown: %.1f ms (median of %d)\n", pages, open, runs);
    std::printf("pdftoppm -f 1 -l 1 -r 96, same file:           %.1f ms\n", openReference);
    std::printf("ratio: %.2f\n", open / openReference);
    std::printf("QtPdf load and render in this process:        %.1f ms\n", openInProcessReference);
    std::printf("ratio: %.2f\n", open / openInProcessReference);
    std::printf("page flip at 100%% (next page shown):           %.1f ms (median of %zu)\n", flip, flips.size());
    std::printf("pdftoppm of that one page at 96 dpi:           %.1f ms\n", flipReference);
    std::printf("ratio: %.2f\n", flip / flipReference);
    std::printf("QtPdf render of that page in this process:    %.1f ms\n", flipInProcessReference);
    std::printf("ratio: %.2f\n", flip / flipInProcessReference);

    bool closed = false;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    while (!closed) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return 0;
}
