#include "documentpage/DocumentPrint.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace qor {
namespace {

constexpr int renderDPI = 300;

// Renders at no more than renderDPI, so that a high-resolution printer doesn't ask for images of
// hundreds of megabytes; the painter scales them onto the paper.
void printPage(QPdfDocument& document, int page, QPainter& painter, int printerDPI) {
    const QRect paper = painter.viewport();
    QSizeF points = document.pagePointSize(page);
    const bool turn = (points.width() > points.height()) != (paper.width() > paper.height());
    if (turn) points.transpose();
    const QSize size = points.scaled(paper.size(), Qt::KeepAspectRatio).toSize();
    const double factor = printerDPI > renderDPI ? double(renderDPI) / printerDPI : 1.0;
    const QSize rendered = (QSizeF(size) * factor).toSize();
    QImage image = document.render(page, turn ? rendered.transposed() : rendered);
    if (turn) image = image.transformed(QTransform().rotate(90));
    painter.drawImage(QRect(QPoint(paper.x() + (paper.width() - size.width()) / 2, paper.y()), size), image);
}

} // namespace

void printDocument(QPdfDocument* document, QWidget* parent) {
    if (!document || document->pageCount() < 1) return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, document->pageCount());
    QPointer<QPdfDocument> shown(document);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, shown] {
        if (!shown) return;
        const int from = printer->fromPage() > 0 ? printer->fromPage() - 1 : 0;
        const int to = printer->toPage() > 0 ? printer->toPage() - 1 : shown->pageCount() - 1;
        QPainter painter(printer.get());
        for (int page = from; page <= to; ++page) {
            if (page > from) printer->newPage();
            printPage(*shown, page, painter, printer->resolution());
        }
    });
    dialog->open();
}

} // namespace qor
