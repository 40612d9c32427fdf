// The document page over an opened library: milliseconds from choosing a 100-page statement to
// its first page shown (the store read and decrypt on the task layer, load, render, paint),
// against pdftoppm rendering the first page of the same plain file at 96 dpi; then one page flip
// at 100% (next page shown) against pdftoppm rendering that one page. Offscreen platform.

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

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    BenchLibrary library("document-page");
    const auto pdf = library.folder / "statement.pdf";
    BenchPDFs::write(pages, BenchPDFs::Kind::digital, pdf);
    ImportIntake::intake({pdf}, *library.store, "picked");
    const std::int64_t id = library.store->documents().libraryRows().front().id;
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    const QString plain = QString::fromStdString(pdf.string());
    const QString out = temporary.filePath(QStringLiteral("page"));

    std::vector<double> opens, openReferences, flips, flipReferences;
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

        PdfController& controller = page.model()->pdfController();
        controller.actualSize();
        QApplication::processEvents();
        for (int next = 2; next < 2 + flipsPerRun; ++next) {
            clock.restart();
            controller.goToPage(next);
            page.pdfPane()->view()->viewport()->repaint();
            flips.push_back(double(clock.nsecsElapsed()) / 1e6);
            flipReferences.push_back(pdftoppm(plain, next, out));
        }
    }
    const double open = median(opens), openReference = median(openReferences);
    const double flip = median(flips), flipReference = median(flipReferences);
    std::printf("document page, %d-page PDF to first page shown: %.1f ms (median of %d)\n", pages, open, runs);
    std::printf("pdftoppm -f 1 -l 1 -r 96, same file:           %.1f ms\n", openReference);
    std::printf("ratio: %.2f\n", open / openReference);
    std::printf("page flip at 100%% (next page shown):           %.1f ms (median of %zu)\n", flip, flips.size());
    std::printf("pdftoppm of that one page at 96 dpi:           %.1f ms\n", flipReference);
    std::printf("ratio: %.2f\n", flip / flipReference);

    bool closed = false;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    while (!closed) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return 0;
}
