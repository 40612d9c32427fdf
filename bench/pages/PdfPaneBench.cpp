// Opening a 100-page statement in the PDF pane: milliseconds from asking for the sealed file to
// the first painted page (decrypt, load, render), against pdftoppm rendering the first page of
// the same plain file at 96 dpi; then the time of one page flip at 100% zoom. Offscreen platform.

#include "bench/BenchMedian.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"

#include <QorPages/BenchPDFs.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace qor;

// The first page is opened, and pages 2 to 11 are flipped through, so this must stay at 11 or
// more.
constexpr int pages = 100;
constexpr int runs = 9;

} // namespace

int main(int argc, char** argv) {
    // The page service that shows the documents, unless one is named already.
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    const std::filesystem::path folder = temporary.path().toStdString();
    std::filesystem::create_directories(folder / "Files");
    const auto pdf = folder / "statement.pdf";
    BenchPDFs::write(pages, BenchPDFs::Kind::digital, pdf);
    SymmetricKey filesKey{};
    filesKey.fill(7);
    ImportStore store(std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)), folder / "Files",
                      filesKey);
    ImportIntake::intake({pdf}, store, "picked");
    // One PDF was taken in, so the front row is its row. Its sha256 is what fileData later uses to
    // find the file.
    const std::string sha256 = store.rows().libraryRows().front().sha256;

    std::vector<double> opens, references, flips;
    for (int run = 0; run < runs; ++run) {
        // A new controller and pane for each run keep one run's loaded document and zoom out of
        // the next.
        PdfController controller;
        PdfPane pane(&controller);
        pane.resize(900, 860);
        pane.show();
        // Handles the events that showing the window queued, so that window setup falls outside
        // the measured time.
        QApplication::processEvents();
        bool drawn = false;
        // Connected before showDocument, so the signal cannot arrive unheard. The lambda writes to
        // a local of this run, which outlives the wait below.
        QObject::connect(pane.view(), &PdfDocumentView::firstDrawn, [&] { drawn = true; });
        QElapsedTimer clock;
        clock.start();
        // Fetched after the clock starts, because getting the plain bytes out of the store is part
        // of opening.
        const auto bytes = store.fileData(sha256);
        pane.showDocument({QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                           {},
                           {},
                           0,
                           QStringLiteral("doc")});
        while (!drawn) QApplication::processEvents(QEventLoop::AllEvents, 5);
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);

        // Sets the zoom before the flips, outside their timing, since the clock is restarted for
        // each page.
        controller.actualSize();
        // Ten flips a run, over nine runs, give 90 samples for the flip median.
        for (int page = 2; page <= 11; ++page) {
            clock.restart();
            controller.goToPage(page);
            // repaint() paints before it returns, so the drawing is inside the measured time;
            // update() would merely queue it.
            pane.view()->viewport()->repaint();
            flips.push_back(double(clock.nsecsElapsed()) / 1e6);
        }

        clock.restart();
        // execute() waits for the program to end, so the reference also includes starting the
        // process and writing its picture.
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                           QStringLiteral("-r"), QStringLiteral("96"), QString::fromStdString(pdf.string()),
                           temporary.filePath(QStringLiteral("first"))});
        references.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double open = median(opens), reference = median(references);
    std::printf("open %d-page PDF to first painted page: %.1f ms (median of %d)\n", pages, open, runs);
    std::printf("pdftoppm -f 1 -l 1 -r 96, same file:     %.1f ms\n", reference);
    std::printf("ratio: %.2f\n", open / reference);
    std::printf("page flip at 100%%: %.1f ms (median of %zu)\n", median(flips), flips.size());
    store.close();
    return 0;
}
