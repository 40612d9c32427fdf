#pragma once

// What was still owed on the bills on a chosen day, vendor by vendor, spread over five age buckets
// by how long each bill had been due, with a total per vendor, per bucket and in all. Worked out
// from the bills the reports page loaded; nothing here reads the library.

#include "accounting/payables/PayablesBill.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor {

class AgingCard;
class LedgerReportBar;
class LoadedView;
class PayablesDateField;

// One vendor's open amounts: "0–30", "31–60", "61–90", "91–120", "120+" days past due, then their
// sum. Bills not yet due count in the first bucket.
struct PayablesAgingRow {
    static constexpr std::size_t places = 6;
    std::string vendor;
    std::array<std::int64_t, places> buckets{};
    bool operator==(const PayablesAgingRow&) const = default;
};

// Shows a table at least minWidth wide: across the whole width when there is room, else at exactly
// minWidth, scrolling sideways. The wrapper takes the content's height.
QWidget* fitOrScroll(QWidget* content, int minWidth, QWidget* parent = nullptr);

class PayablesAgingReport : public QWidget {
    Q_OBJECT
public:
    explicit PayablesAgingReport(QDate asOf, QWidget* parent = nullptr);

    // The bills to age; nullptr while they are still loading.
    void setBills(std::shared_ptr<const std::vector<PayablesBill>> bills);
    // The bills could not be read: the failure panel with the message and "Try Again".
    void setFailed(const QString& message);
    void setAsOf(const QDate& day);
    QDate asOf() const;

    const std::vector<PayablesAgingRow>& rows() const { return current; }
    LedgerReportBar* bar() const { return reportBar; }
    PayablesDateField* dateField() const { return field; }
    LoadedView* contentView() const { return view; }
    // Asks where to save the rows shown and writes them there.
    void exportCSV();

    // The rows as of a "yyyy-MM-dd" day, sorted by vendor text; none when the day is no day.
    // Throws "The amounts are too large." when a sum does not fit.
    static std::vector<PayablesAgingRow> agingRows(const std::vector<PayablesBill>& bills, const std::string& day);
    // The bucket a bill falls in when it has been due for age days (negative: not yet due).
    static std::size_t place(std::int64_t age);
    static std::array<std::int64_t, PayablesAgingRow::places> bucketTotals(const std::vector<PayablesAgingRow>& rows);
    // What a screen reader says for a row: the label, then each bucket that holds an amount.
    static QString spokenRow(const QString& label, const std::array<std::int64_t, PayablesAgingRow::places>& buckets);
    static QStringList csvHeader();
    // A row per vendor, then "Total" with the bucket totals; amounts as plain numbers.
    static QList<QStringList> csvRows(const std::vector<PayablesAgingRow>& rows);
    static QString fileName(const std::string& day);
    static const std::array<QString, PayablesAgingRow::places>& columnTitles();

signals:
    void asOfChanged(const QDate& day);
    // "Try Again" on the failure panel: the bills are to be read once more.
    void retryRequested();
    // The rows were worked out again and are on screen.
    void redrawn();

private:
    void redraw();
    std::string day() const;

    PayablesDateField* field;
    LedgerReportBar* reportBar;
    LoadedView* view;
    std::shared_ptr<const std::vector<PayablesBill>> bills;
    std::vector<PayablesAgingRow> current;
    AgingCard* screen = nullptr; // made on the first redraw, then shown again
};

} // namespace qor
