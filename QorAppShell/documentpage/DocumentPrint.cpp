#include "documentpage/DocumentPrint.h"

#include "documentpage/PageViewer.h"
#include "documentpage/PdfDocumentView.h"

#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <memory>

namespace qor {
namespace {

constexpr int renderDPI = 300;

// Held by the request on its way; a print the lock ends goes with its request.
struct PrintRun {
    std::shared_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    QPointer<PageViewer> viewer; // may be inside its own call when the run goes
    int from = 0;
    int to = 0;
    int next = 0;

    ~PrintRun() {
        if (viewer) viewer->deleteLater();
    }
};

// Puts one page on the paper: fitted, centred across and from the top, turned to the paper's way.
void putOnPaper(PrintRun& run, const ViewAnswer& answer) {
    QPainter& painter = *run.painter;
    const QRect paper = painter.viewport();
    if (!answer.ok()) {
        painter.drawText(paper, Qt::AlignCenter | Qt::TextWordWrap, *answer.failure);
        return;
    }
    QImage image = answer.picture;
    if ((image.width() > image.height()) != (paper.width() > paper.height()))
        image = image.transformed(QTransform().rotate(90));
    const QSize size = image.size().scaled(paper.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(paper.x() + (paper.width() - size.width()) / 2, paper.y()), size), image);
}

void printNext(const std::shared_ptr<PrintRun>& run) {
    if (run->next > run->to || !run->viewer) {
        run->painter->end();
        return;
    }
    // Drawn at no more than renderDPI, so that a high-resolution printer doesn't ask for pictures
    // of hundreds of megabytes; the painter scales them onto the paper. The page fits a square of
    // the paper's longer side, whichever way it is turned.
    const QRect paper = run->painter->viewport();
    const int printerDPI = run->printer->resolution();
    const double factor = printerDPI > renderDPI ? double(renderDPI) / printerDPI : 1.0;
    const int side = std::max(1, int(std::max(paper.width(), paper.height()) * factor));
    const int page = run->next;
    run->viewer->picture(page, QSize(side, side), [run, page](const ViewAnswer& answer) {
        if (page > run->from) run->printer->newPage();
        putOnPaper(*run, answer);
        run->next = page + 1;
        printNext(run);
    });
}

} // namespace

void printDocument(PdfDocumentView* view, QWidget* parent) {
    if (!view || view->pageCount() < 1) return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, view->pageCount());
    QPointer<PdfDocumentView> shown(view);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, shown] {
        if (!shown || shown->pageCount() < 1) return;
        auto run = std::make_shared<PrintRun>();
        run->printer = printer;
        run->from = printer->fromPage() > 0 ? printer->fromPage() - 1 : 0;
        run->to =
            std::min(printer->toPage() > 0 ? printer->toPage() - 1 : shown->pageCount() - 1, shown->pageCount() - 1);
        run->next = run->from;
        run->painter = std::make_unique<QPainter>(printer.get());
        run->viewer = new PageViewer;
        run->viewer->open(shown->shown().data);
        printNext(run);
    });
    dialog->open();
}

} // namespace qor
