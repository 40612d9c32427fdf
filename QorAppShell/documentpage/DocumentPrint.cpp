#include "documentpage/DocumentPrint.h"

#include "documentpage/PageViewer.h"
#include "documentpage/PdfDocumentView.h"

#include "controls/QorProgressBar.h"

#include "helpers/LedgerCSVExport.h"
#include "helpers/PrintPanel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace qor {
namespace {

constexpr int renderDPI = 300;

// Held by the request on its way; a print the lock ends goes with its request, and with it its
// progress.
struct PrintRun {
    const PrintPanelFunctions* printing = nullptr;
    std::shared_ptr<QPagedPaintDevice> printer;
    std::unique_ptr<QPainter> painter;
    QPointer<PageViewer> viewer; // may be inside its own call when the run goes
    QPointer<QDialog> progress;
    int from = 0;
    int to = 0;
    int next = 0;
    bool stopped = false;

    ~PrintRun() {
        if (viewer) viewer->deleteLater();
        if (progress) progress->deleteLater();
    }
};

// Ends the print: a stopped one throws away what it drew, so that nothing half printed comes out.
// The page being drawn is given up with its viewer.
void finish(PrintRun& run) {
    if (run.stopped) run.printing->abort(run.printer.get());
    if (run.painter->isActive()) run.painter->end();
    if (run.progress) run.progress->deleteLater();
    if (run.viewer) run.viewer->deleteLater();
}

QString progressText(const PrintRun& run) {
    return QStringLiteral("Printing page %1 of %2\u2026").arg(run.next - run.from + 1).arg(run.to - run.from + 1);
}

// The print's progress with its stop, over the window it was asked from, while the pages are drawn.
QDialog* progressOf(const std::shared_ptr<PrintRun>& run, QWidget* window) {
    auto* progress = new QDialog(window);
    progress->setObjectName(QStringLiteral("print.progress"));
    progress->setWindowTitle(QStringLiteral("Printing"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(progress);
    auto* label = new QLabel(progressText(*run), progress);
    label->setObjectName(QStringLiteral("print.progress.page"));
    auto* bar = new QorProgressBar(progress);
    bar->setProgress(0, run->to - run->from + 1);
    auto* buttons = new QDialogButtonBox(progress);
    buttons->addButton(QStringLiteral("Stop Printing"), QDialogButtonBox::RejectRole);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(buttons);
    // Escape and closing the window stop the print as the button does.
    QObject::connect(progress, &QDialog::rejected, progress, [weak = std::weak_ptr<PrintRun>(run)] {
        if (const auto held = weak.lock()) {
            held->stopped = true;
            finish(*held);
        }
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, progress, &QDialog::reject);
    progress->show();
    return progress;
}

// Says which page is being printed, and how far the print has come.
void showProgress(const PrintRun& run) {
    if (!run.progress) return;
    if (auto* label = run.progress->findChild<QLabel*>(QStringLiteral("print.progress.page")))
        label->setText(progressText(run));
    if (auto* bar = run.progress->findChild<QorProgressBar*>())
        bar->setProgress(run.next - run.from, run.to - run.from + 1);
}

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
    if (run->stopped || run->next > run->to || !run->viewer) return finish(*run);
    showProgress(*run);
    // Drawn at no more than renderDPI, so that a high-resolution printer doesn't ask for pictures
    // of hundreds of megabytes; the painter scales them onto the paper. The page fits a square of
    // the paper's longer side, whichever way it is turned.
    const QRect paper = run->painter->viewport();
    const int printerDPI = run->printing->resolution(run->printer.get());
    const double factor = printerDPI > renderDPI ? double(renderDPI) / printerDPI : 1.0;
    const int side = std::max(1, int(std::max(paper.width(), paper.height()) * factor));
    const int page = run->next;
    run->viewer->picture(page, QSize(side, side), [run, page](const ViewAnswer& answer) {
        if (run->stopped) return;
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
    QPointer<QWidget> window(parent ? parent->window() : nullptr);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printing, printer, shown, window] {
        if (!shown || shown->pageCount() < 1) return;
        auto run = std::make_shared<PrintRun>();
        run->printing = printing;
        run->printer = printer;
        const int first = printing->firstPage(printer.get()), last = printing->lastPage(printer.get());
        run->from = first > 0 ? first - 1 : 0;
        run->to = std::min(last > 0 ? last - 1 : shown->pageCount() - 1, shown->pageCount() - 1);
        run->next = run->from;
        if (const int pages = run->to - run->from + 1; pages > mostPrintedPages)
            return showFileAlert(window, QStringLiteral("The document couldn\u2019t be printed."),
                                 QStringLiteral("%1 pages were chosen, and a print takes at most %2. Print again "
                                                "with a range of pages.")
                                     .arg(QLocale().toString(pages), QLocale().toString(mostPrintedPages)));
        run->painter = std::make_unique<QPainter>(printer.get());
        run->progress = progressOf(run, window);
        run->viewer = new PageViewer;
        run->viewer->open(shown->shown().data);
        printNext(run);
    });
    dialog->open();
}

} // namespace qor
