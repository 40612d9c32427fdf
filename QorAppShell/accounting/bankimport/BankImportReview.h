#pragma once

// What the import sheet tells before anything is written: the counts, the warnings and the
// preview of every readable row with its status.

#include <bank/BankCSV.h>
#include <bank/BankCSVStatus.h>
#include <bankfiles/BankFileReading.h>
#include <books/LedgerAccount.h>

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

struct ReviewCounts {
    std::int64_t fresh = 0;
    std::int64_t duplicates = 0;
    std::int64_t flipped = 0;
    std::int64_t total = 0; // lines, rejected rows, foreign rows and rows set aside
    std::int64_t setAside = 0;
};
ReviewCounts importCounts(const BankCSVLines& parsed, const std::vector<BankCSV::Status>& statuses);

// The first eight numbers, then "…" when there are more.
QString rowListText(const std::vector<std::int64_t>& rows);
QString heldRowsWarning(const HeldLines& held, const std::vector<LedgerAccount>& accounts);
// What the rejected rows lack, named alike when they all lack the same; the columns are blamed only
// when no row could be read with them.
QString rejectedRowsWarning(const BankCSVLines& parsed, const BankCSVMapping& mapping);
// Why the row couldn't be read, naming the cell at fault: "can't read the date “Mar 32, 2026”".
QString rowProblemText(BankRowProblem problem, const std::vector<std::string>& row, const BankCSVMapping& mapping);
// "Row 3: can't read the amount “12.3.4” — a | b | 12.3.4" for the first three rejected rows the
// file has; without a known reason the cells alone.
QStringList rejectedRowSamples(const BankCSVLines& parsed, const BankRows& rows, const BankCSVMapping& mapping);
// "Rows 2, 14 are set aside, not imported:", before a sample line of each with its reason.
QString setAsideRowsWarning(const BankCSVLines& parsed);
// Why a row is set aside: "the opening balance", "an amount of 0".
QString asideReasonText(BankRowAside reason);
// "Row 2: the opening balance — 01.03.2024 | Anfangssaldo |  | 1.000,00" for the first rows set aside.
QStringList setAsideRowSamples(const BankCSVLines& parsed, const BankRows& rows);
// What the file's running balance says of the amounts read, a warning when they stray from it (or, for
// a bank account, all move it the other way), else a note that each amount matches it.
struct ReviewCheck {
    QString text;
    bool warns = false;
};
ReviewCheck balanceCheckText(const BankBalanceCheck& check, const QString& column, bool card);
// What the lines add up to against what the file states of them.
ReviewCheck statedCheckText(const BankStatedCheck& check);
// The money columns are a guess from the cells alone, with nothing in the file to check them by.
QString unsureMoneyWarning(const BankCSVMapping& mapping);
// A fee column read into the amounts with nothing in the file to check it by, named by its column.
QString unsureFeeWarning(const BankCSVMapping& mapping, const QString& column);
// The question of a direction column whose words this computer doesn't know.
QString directionQuestionText(const QString& column);
// The question of which way the rows run, where the dates do not show it and the balance in the
// column fits the amounts either way round with every sign the other way.
QString rowOrderQuestionText(const QString& column);
// The question of whether amounts that carry no sign are money out or money in.
QString signQuestionText(std::size_t lines);
QString foreignRowsWarning(const std::map<std::int64_t, std::string>& foreign, const QString& home);
// The import's summary; a condition ("once …") follows what will be imported, before the rows skipped.
QString importSummaryText(const ReviewCounts& counts, const QString& condition = {});
QString flippedRowsWarning(std::int64_t flipped);
QString importButtonTitle(std::int64_t fresh, bool committing);
QString countedRows(std::int64_t count);

// The preview's rows: date, description, amount and status of each readable line. The lines are
// shared with the read that made them, never copied: a file can hold a million.
class BankPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setLines(std::shared_ptr<const BankCSVLines> parsed,
                  std::shared_ptr<const std::vector<BankCSV::Status>> statuses);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const BankCSVLines> parsed = std::make_shared<const BankCSVLines>();
    std::shared_ptr<const std::vector<BankCSV::Status>> statuses =
        std::make_shared<const std::vector<BankCSV::Status>>();
};

} // namespace qor
