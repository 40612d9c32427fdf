#include "documentpage/DocumentPrint.h"

#include "documentpage/PageViewer.h"
#include "documentpage/PdfDocumentView.h"

#include "helpers/LedgerCSVExport.h"
#include "helpers/PrintPanel.h"

#include <QDialog>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace qor {
namespace {

constexpr int renderDPI = 300;

// Held by the request on its way; a print the lock ends goes with its request.
struct PrintRun {
    const PrintPanelFunctions* printing = nullptr;
    std::shared_ptr<QPagedPaintDevice> printer;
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
    const int printerDPI = run->printing->resolution(run->printer.get());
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
    QString failure;
    const PrintPanelFunctions* printing = PrintPanel::functions(failure);
    if (!printing) return showFileAlert(parent, QStringLiteral("The document couldn\u2019t be printed."), failure);
    std::shared_ptr<QPagedPaintDevice> printer(printing->printer(true));
    auto* dialog = printing->panel(printer.get(), parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    printing->setPageRange(dialog, 1, view->pageCount());
    QPointer<PdfDocumentView> shown(view);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printing, printer, shown] {
        if (!shown || shown->pageCount() < 1) return;
        auto run = std::make_shared<PrintRun>();
        run->printing = printing;
        run->printer = printer;
        const int first = printing->firstPage(printer.get()), last = printing->lastPage(printer.get());
        run->from = first > 0 ? first - 1 : 0;
        run->to = std::min(last > 0 ? last - 1 : shown->pageCount() - 1, shown->pageCount() - 1);
        run->next = run->from;
        run->painter = std::make_unique<QPainter>(printer.get());
        run->viewer = new PageViewer;
        run->viewer->open(shown->shown().data);
        printNext(run);
    });
    dialog->open();
}

} // namespace qor
