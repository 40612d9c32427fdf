/*
 * Exports report tables as CSV files and prints report widgets. A save runs from the file dialog
 * through the lock check to the text and its bytes, with failures shown in an alert. Printing lays
 * the widget out at page width and paints it in page-high slices. The print button offers the same
 * job on click and, while visible, through the window's document actions.
 */
#include "LedgerCSVExport.h"

#include "LibraryLock.h"
#include "PageAction.h"
#include "QorButtonStyle.h"
#include "Symbols.h"
#include "UserMessage.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

namespace qor {
namespace {

// Accepts an optional minus, digits, and optionally a point with more digits: "-12.50" and "7"
// pass, while "-", "1.", ".5", "+5" and "1e5" don't. The helper moves the index past the digits
// and reports whether there were any.
bool isPlainNumber(QStringView cell) {
    qsizetype i = 0;
    if (cell.startsWith(QLatin1Char('-'))) ++i;
    auto digitsFrom = [&](qsizetype& at) {
        const qsizetype start = at;
        while (at < cell.size() && cell[at] >= QLatin1Char('0') && cell[at] <= QLatin1Char('9')) ++at;
        return at > start;
    };
    if (!digitsFrom(i)) return false;
    if (i == cell.size()) return true;
    if (cell[i] != QLatin1Char('.')) return false;
    ++i;
    return digitsFrom(i) && i == cell.size();
}

bool startsLikeFormula(const QString& cell) {
    if (cell.isEmpty()) return false;
    const char32_t first = cell.at(0).unicode();
    switch (first) {
    case U'=':
    case U'+':
    case U'-':
    case U'@':
    case U'\t':
    case U'\r':
        return true;
    default:
        return false;
    }
}

// Negative amounts start like a formula but must remain numbers, so "-12.50" is only quoted, while
// "-A1" becomes "'-A1". Quotes inside a cell are doubled, as CSV requires, so they don't end it
// early.
QString csvCell(QString cell) {
    if (startsLikeFormula(cell) && !isPlainNumber(cell)) cell.prepend(QLatin1Char('\''));
    cell.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

void showAlert(QWidget* parent, const QString& text, const QString& informative) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("alert"));
    box->open();
}

} // namespace

QString csvText(const QStringList& header, const QList<QStringList>& rows) {
    QStringList lines;
    auto line = [](const QStringList& cells) {
        QStringList quoted;
        for (const QString& cell : cells) quoted.append(csvCell(cell));
        return quoted.join(QLatin1Char(','));
    };
    lines.append(line(header));
    for (const QStringList& row : rows) lines.append(line(row));
    return lines.join(QLatin1Char('\n'));
}

QByteArray csvFileData(const QString& text) { return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8(); }

// The alert doesn't block: false is returned while it is still on screen, and the caller must stop
// there.
bool ensureLibraryUnlocked(QWidget* parent) {
    if (LibraryLock::shared().isUnlocked()) return true;
    showAlert(parent, QStringLiteral("Nothing was saved: the library locked."),
              QStringLiteral("Unlock it and try again."));
    return false;
}

void writeCSVFile(QWidget* parent, const QString& path, const QStringList& header, const QList<QStringList>& rows) {
    // Checked here rather than before the dialog, because the library can lock while the person is
    // choosing a destination.
    if (!ensureLibraryUnlocked(parent)) return;
    QFile file(path);
    const QByteArray bytes = csvFileData(csvText(header, rows));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        // The file error is reduced to two system codes, permission denied or a general
        // input/output error, so that userMessage can word it.
        const std::error_code code(file.error() == QFileDevice::PermissionsError ? EACCES : EIO,
                                   std::generic_category());
        showAlert(parent, userMessage(std::system_error(code)), QString());
    }
}

void saveCSVFile(QWidget* parent, const QString& suggestedName, const QStringList& header,
                 const QList<QStringList>& rows) {
    auto* dialog = new QFileDialog(parent, QString(), suggestedName, QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(suggestedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog stays open after this function returns, so header and rows are copied into the
    // handler. The parent is also the connection's context: it must not be null, and if it is
    // destroyed nothing is written.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [parent, header, rows](const QString& path) {
        if (path.isEmpty()) return;
        writeCSVFile(parent, path, header, rows);
    });
    dialog->open();
}

void printReport(QWidget* parent, const QString& title, QWidget* content) {
    if (!content) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // Letter is 612 by 792 points; margins of 36 on each side leave the 540 by 720 used for the
    // slices below.
    printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted) return;
    // The report is laid out 540 points wide on white and cut into 720-point slices.
    const int width = 540;
    // heightForWidth gives -1 for a widget whose height doesn't depend on its width, in which case
    // the size hint decides.
    const int height = std::max(content->heightForWidth(width), content->sizeHint().height());
    const QSize old = content->size();
    content->resize(width, std::max(height, 1));
    QPainter painter(&printer);
    const QRectF page = printer.pageLayout().paintRect(QPageLayout::Point);
    // Converts points to device dots: at 1200 dots per inch one point is about 16.7 dots.
    const double scale = printer.resolution() / 72.0;
    for (int offset = 0;; offset += 720) {
        // Scale and clip are set anew for each slice; without save and restore the scale would
        // multiply from page to page.
        painter.save();
        painter.scale(scale, scale);
        painter.fillRect(QRectF(0, 0, page.width(), page.height()), Qt::white);
        painter.setClipRect(QRectF(0, 0, width, 720));
        content->render(&painter, QPoint(), QRegion(0, offset, width, 720), QWidget::DrawChildren);
        painter.restore();
        // Tested before newPage, so no blank page follows: a height of 720 gives one page, and
        // 1500 gives three, at offsets 0, 720 and 1440.
        if (offset + 720 >= content->height()) break;
        printer.newPage();
    }
    painter.end();
    // The live widget was resized for printing, so it gets its former size back.
    content->resize(old);
}

PrintReportButton::PrintReportButton(QString title, QWidget* content, QWidget* parent)
    : QPushButton(parent), jobTitle(std::move(title)), report(content) {
    setIcon(symbolIcon(QStringLiteral("printer")));
    setToolTip(QStringLiteral("Print this report, or save it as a PDF from the print panel"));
    setAccessibleName(QStringLiteral("Print"));
    styleButton(this, ButtonVariant::outline, true, true);
    connect(this, &QPushButton::clicked, this, [this] { printReport(window(), jobTitle, report); });
}

void PrintReportButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    DocumentActions actions;
    // The action captures this button, so hideEvent has to withdraw it. Both replace the window's
    // whole set of document actions, not just the print entry.
    actions.printDocument = [this] { printReport(window(), jobTitle, report); };
    FocusedValues::of(this)->setDocumentActions(actions);
}

void PrintReportButton::hideEvent(QHideEvent* event) {
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
    QPushButton::hideEvent(event);
}

} // namespace qor
