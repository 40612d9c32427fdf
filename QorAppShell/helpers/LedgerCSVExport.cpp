/*
 * Builds CSV text and writes export files, with alerts for failures. A save runs from the file
 * dialog to writeCSVFile and on to writeExportFile, which checks the library lock, then hands the
 * making and writing of the bytes to a background task. The outcome comes back to a callback that
 * shows an alert on failure and then calls done. The dialog and the alerts are opened without
 * blocking, so the functions return before the user has answered.
 */
#include "helpers/LedgerCSVExport.h"

#include "appcore/LibraryLock.h"
#include "appcore/UserMessage.h"
#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <cerrno>
#include <system_error>

namespace qor {
namespace {

// Accepts an optional minus, digits, and optionally a point with more digits. "-12.50" passes;
// "-", "1.", ".5" and "+5" don't.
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
    // Plain numbers are exempt so that negative amounts stay numbers: "-12.50" is kept, while
    // "-A1" becomes "'-A1".
    if (startsLikeFormula(cell) && !isPlainNumber(cell)) cell.prepend(QLatin1Char('\''));
    // Inner quotes are doubled before the outer pair is added; the other way round, the outer pair
    // would be doubled too.
    cell.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

} // namespace

void showFileAlert(QWidget* parent, const QString& text, const QString& informative) {
    // Lives on the heap because open() returns at once; the delete-on-close attribute frees it
    // when the user dismisses it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("alert"));
    box->open();
}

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

QList<QStringList> csvRowsOf(const std::vector<std::vector<std::string>>& rows) {
    QList<QStringList> out;
    for (const std::vector<std::string>& cells : rows) {
        QStringList row;
        for (const std::string& cell : cells) row << QString::fromStdString(cell);
        out << row;
    }
    return out;
}

QByteArray csvFileData(const QString& text) { return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8(); }

bool ensureLibraryUnlocked(QWidget* parent) {
    if (LibraryLock::shared().isUnlocked()) return true;
    showFileAlert(parent, QStringLiteral("Nothing was saved: the library locked."),
                  QStringLiteral("Unlock it and try again."));
    return false;
}

void writeExportFile(QWidget* parent, const QString& path, std::function<QByteArray()> bytes, bool whole,
                     std::function<void(bool written)> done) {
    // On a locked library done is called before this function returns, otherwise later from the
    // task's outcome. Callers must cope with both.
    if (!ensureLibraryUnlocked(parent)) {
        if (done) done(false);
        return;
    }
    // Each write has an owner of its own, so a second export doesn't silence the first one's alert.
    auto* owner = new QObject(qApp);
    computeTask(
        owner,
        [path, bytes = std::move(bytes), whole] {
            // Runs in the background task, so the function must own copies of what it reads and
            // must not touch widgets.
            const QByteArray data = bytes();
            QSaveFile atomic(path);
            QFile direct(path);
            // QSaveFile writes to a temporary file and replaces the target on commit. The direct
            // file is truncated on opening, so a failed write can leave it partly written. Just
            // the chosen one is opened.
            QFileDevice& file = whole ? static_cast<QFileDevice&>(atomic) : direct;
            // The order matters: commit is reached after a successful open and a full write, so a
            // short write leaves the old file in place when whole is set.
            const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 file.write(data) == data.size() && (!whole || atomic.commit());
            // A missing permission is told apart from other failures, which all become EIO; the
            // error's code is what reaches the outcome callback.
            if (!written)
                throw std::system_error(file.error() == QFileDevice::PermissionsError ? EACCES : EIO,
                                        std::generic_category());
            return Done{};
        },
        [owner, alertParent = QPointer<QWidget>(parent), done](const Outcome<Done>& outcome) {
            // Deleted later, not at once, because the owner's own callback is still running. The
            // parent is held in a QPointer since its window may close during the write; the alert
            // then opens without a parent.
            owner->deleteLater();
            if (!outcome.ok()) showFileAlert(alertParent, userMessage(outcome.error()), QString());
            if (done) done(outcome.ok());
        });
}

void writeCSVFile(QWidget* parent, const QString& path, const QStringList& header, const QList<QStringList>& rows,
                  std::function<void(bool written)> done) {
    // The lambda captures copies of the header and rows, so the task doesn't depend on the
    // caller's lists. Passing false selects the direct write.
    writeExportFile(
        parent, path, [header, rows] { return csvFileData(csvText(header, rows)); }, false, std::move(done));
}

void saveCSVFile(QWidget* parent, const QString& suggestedName, const QStringList& header,
                 const QList<QStringList>& rows) {
    auto* dialog = new QFileDialog(parent, QString(), suggestedName, QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(suggestedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // parent is the connection's context: it must not be null, and once it is destroyed a chosen
    // path no longer starts a write.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [parent, header, rows](const QString& path) {
        if (path.isEmpty()) return;
        writeCSVFile(parent, path, header, rows);
    });
    dialog->open();
}

} // namespace qor
