#include "helpers/LedgerCSVExport.h"

#include "appearance/AppStyle.h"
#include "appcore/LibraryLock.h"
#include "controls/PageAction.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"
#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace qor {
namespace {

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

bool ensureLibraryUnlocked(QWidget* parent) {
    if (LibraryLock::shared().isUnlocked()) return true;
    showAlert(parent, QStringLiteral("Nothing was saved: the library locked."),
              QStringLiteral("Unlock it and try again."));
    return false;
}

void writeCSVFile(QWidget* parent, const QString& path, const QStringList& header, const QList<QStringList>& rows,
                  std::function<void(bool written)> done) {
    if (!ensureLibraryUnlocked(parent)) {
        if (done) done(false);
        return;
    }
    // Each write has an owner of its own, so a second export doesn't silence the first one's alert.
    auto* owner = new QObject(qApp);
    computeTask(
        owner,
        [path, header, rows] {
            QFile file(path);
            const QByteArray bytes = csvFileData(csvText(header, rows));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                throw std::system_error(file.error() == QFileDevice::PermissionsError ? EACCES : EIO,
                                        std::generic_category());
            return Done{};
        },
        [owner, alertParent = QPointer<QWidget>(parent), done](const Outcome<Done>& outcome) {
            owner->deleteLater();
            if (!outcome.ok()) showAlert(alertParent, userMessage(outcome.error()), QString());
            if (done) done(outcome.ok());
        });
}

void saveCSVFile(QWidget* parent, const QString& suggestedName, const QStringList& header,
                 const QList<QStringList>& rows) {
    auto* dialog = new QFileDialog(parent, QString(), suggestedName, QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(suggestedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [parent, header, rows](const QString& path) {
        if (path.isEmpty()) return;
        writeCSVFile(parent, path, header, rows);
    });
    dialog->open();
}

namespace {

constexpr int paperWidth = 540;  // US Letter's 612 points less two 36-point margins
constexpr int paperHeight = 720; // 792 less the margins

QPageLayout letterLayout() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                       QPageLayout::Point);
}

// Paper is light whatever the screen shows: the theme's light colours, its style sheet and palette
// on the report, for as long as the report is drawn. The screen keeps its own appearance.
class PaperLook {
public:
    PaperLook() : screen(Theme::currentAppearance()) { Theme::setCurrentAppearance({false, false}); }
    ~PaperLook() { Theme::setCurrentAppearance(screen); }
    PaperLook(const PaperLook&) = delete;
    PaperLook& operator=(const PaperLook&) = delete;

private:
    Theme::Appearance screen;
};

constexpr const char* keepTogetherProperty = "qor.keepTogetherOnPaper";

// Rows of the laid-out report where a page may end: none that cuts through a widget drawing text
// or a line, found from the widgets that hold no others, nor through a block kept together.
std::vector<bool> breakable(QWidget* content) {
    std::vector<bool> open(static_cast<std::size_t>(content->height()) + 1, true);
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(content)) continue;
        const auto children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const bool holdsOthers =
            std::any_of(children.begin(), children.end(), [w](QWidget* c) { return c->isVisibleTo(w); });
        if (holdsOthers && !w->property(keepTogetherProperty).toBool()) continue;
        const int top = w->mapTo(content, QPoint(0, 0)).y();
        for (int y = std::max(top + 1, 0); y < std::min(top + w->height(), content->height()); ++y)
            open[static_cast<std::size_t>(y)] = false;
    }
    return open;
}

// Where the page that starts at offset ends: the lowest row that may break within the page.
int pageEnd(const std::vector<bool>& open, int offset, int total) {
    if (offset + paperHeight >= total) return total;
    for (int y = offset + paperHeight; y > offset; --y)
        if (open[static_cast<std::size_t>(y)]) return y;
    return offset + paperHeight;
}

// The report laid out off screen at the paper's width, at its full height.
void layOut(QWidget* content) {
    content->setAttribute(Qt::WA_DontShowOnScreen);
    content->ensurePolished();
    content->resize(paperWidth, std::max(content->height(), 1));
    content->show();
    if (QLayout* layout = content->layout()) layout->activate();
    int height = content->hasHeightForWidth() ? content->heightForWidth(paperWidth) : -1;
    height = std::max(height, content->sizeHint().height());
    content->resize(paperWidth, std::max(height, 1));
    if (QLayout* layout = content->layout()) layout->activate();
}

// Runs paint with a report that is light and laid out for paper: a copy built for it, or the given
// widget dressed for the while and given back as it was.
void onPaper(QWidget* given, const ReportContent& build, const std::function<void(QWidget*)>& paint) {
    PaperLook look;
    if (build) {
        std::unique_ptr<QWidget> content(build());
        if (!content) return;
        content->setPalette(themePalette());
        content->setStyleSheet(appStyleSheet());
        layOut(content.get());
        paint(content.get());
        return;
    }
    if (!given) return;
    const QString sheet = given->styleSheet();
    const QPalette palette = given->palette();
    const bool ownPalette = given->testAttribute(Qt::WA_SetPalette);
    const QSize size = given->size();
    given->setPalette(themePalette());
    given->setStyleSheet(appStyleSheet());
    given->resize(paperWidth, std::max(given->heightForWidth(paperWidth), given->sizeHint().height()));
    if (QLayout* layout = given->layout()) layout->activate();
    paint(given);
    given->setStyleSheet(sheet);
    given->setPalette(ownPalette ? palette : QPalette());
    given->resize(size);
}

bool headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void printThrough(QWidget* parent, const QString& title, QWidget* given, const ReportContent& build) {
    if (headless()) {
        if (qEnvironmentVariableIsEmpty("QOR_PRINT_TO")) return;
        const QString path = QDir(qEnvironmentVariable("QOR_PRINT_TO")).filePath(title + QStringLiteral(".pdf"));
        onPaper(given, build, [&](QWidget* content) { writeReportPdf(path, title, content); });
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(letterLayout());
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted) return;
    onPaper(given, build, [&](QWidget* content) { paintReportPages(printer, content); });
}

} // namespace

void keepTogetherOnPaper(QWidget* block) { block->setProperty(keepTogetherProperty, true); }

void paintReportPages(QPagedPaintDevice& device, QWidget* content) {
    const std::vector<bool> open = breakable(content);
    const int total = content->height();
    QPainter painter(&device);
    const double scale = device.logicalDpiX() / 72.0;
    for (int offset = 0;;) {
        const int end = pageEnd(open, offset, total);
        painter.save();
        painter.scale(scale, scale);
        painter.fillRect(QRectF(0, 0, paperWidth, paperHeight), Qt::white);
        painter.setClipRect(QRectF(0, 0, paperWidth, end - offset));
        content->render(&painter, QPoint(0, 0), QRegion(0, offset, paperWidth, end - offset), QWidget::DrawChildren);
        painter.restore();
        offset = end;
        if (offset >= total) break;
        device.newPage();
    }
}

bool writeReportPdf(const QString& path, const QString& title, QWidget* content) {
    QPdfWriter writer(path);
    if (!writer.setPageLayout(letterLayout())) return false;
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quorrel"));
    if (!content) return false;
    paintReportPages(writer, content);
    return QFileInfo(path).size() > 0;
}

bool writeReportPdf(const QString& path, const QString& title, const ReportContent& content) {
    bool written = false;
    onPaper(nullptr, content, [&](QWidget* laidOut) { written = writeReportPdf(path, title, laidOut); });
    return written;
}

void printReport(QWidget* parent, const QString& title, QWidget* content) { printThrough(parent, title, content, {}); }

void printReport(QWidget* parent, const QString& title, const ReportContent& content) {
    printThrough(parent, title, nullptr, content);
}

PrintReportButton::PrintReportButton(QString title, QWidget* content, QWidget* parent)
    : QPushButton(parent), jobTitle(std::move(title)), report(content) {
    setIcon(symbolIcon(QStringLiteral("printer")));
    setToolTip(QStringLiteral("Print this report, or save it as a PDF from the print panel"));
    setAccessibleName(QStringLiteral("Print"));
    styleButton(this, ButtonVariant::outline, true, true);
    connect(this, &QPushButton::clicked, this, &PrintReportButton::print);
}

PrintReportButton::PrintReportButton(QString title, ReportContent content, QWidget* parent)
    : PrintReportButton(std::move(title), static_cast<QWidget*>(nullptr), parent) {
    build = std::move(content);
}

// A button taken away while on screen leaves the window's print action with it.
PrintReportButton::~PrintReportButton() {
    if (!isVisible()) return;
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
}

void PrintReportButton::print() {
    if (build) {
        printReport(window(), jobTitle, build);
    } else {
        printReport(window(), jobTitle, report);
    }
}

void PrintReportButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    DocumentActions actions;
    actions.printDocument = [this] { print(); };
    FocusedValues::of(this)->setDocumentActions(actions);
}

void PrintReportButton::hideEvent(QHideEvent* event) {
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
    QPushButton::hideEvent(event);
}

} // namespace qor
