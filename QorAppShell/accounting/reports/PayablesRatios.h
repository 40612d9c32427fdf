#pragma once

// Five ratios of the books on a day beside the same ratios on a day to compare with: liquidity,
// profitability and solvency. Read on the library's worker, one reading a day; a ratio whose
// divisor is zero shows as "-".

#include "helpers/PaperReport.h"
#include <money/CashFlowStatement.h> // FinancialRatios

#include <QDate>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

namespace qor {

class LedgerReportBar;
class LoadedView;
class PayablesDateField;

class PayablesRatios : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString name;
        QString help;
        std::optional<double> (FinancialRatios::*value)() const;
        bool percent;
    };
    struct Group {
        QString title;
        std::vector<Row> rows;
    };
    // The as-of day's figures, then the comparison day's.
    using Records = std::array<FinancialRatios, 2>;

    // Compared with the same day a year earlier.
    explicit PayablesRatios(QDate asOf, QWidget* parent = nullptr);

    QDate asOf() const;
    QDate compareTo() const;
    void setAsOf(const QDate& day);
    void setCompareTo(const QDate& day);

    bool isLoaded() const { return records.has_value(); }
    const std::optional<Records>& loadedRecords() const { return records; }
    int reloadCount() const { return reloads; }
    LedgerReportBar* bar() const { return reportBar; }
    PayablesDateField* asOfField() const { return asOfDate; }
    PayablesDateField* compareField() const { return compareDate; }
    LoadedView* contentView() const { return view; }
    // Asks where to save the loaded ratios and writes them there.
    void exportCSV();

    // Liquidity, Profitability and Solvency with their rows, made once.
    static const std::vector<Group>& groups();
    // "-" when missing; a percentage with one fraction digit, else two fraction digits.
    static QString ratioText(std::optional<double> ratio, bool percent);
    static QString ratioText(std::optional<double> ratio, bool percent, const QString& locale);
    // None of the five ratios can be worked out.
    static bool allMissing(const FinancialRatios& figures);
    static QString fileName(const Records& records);
    static QStringList csvHeader(const Records& records);
    static QList<QStringList> csvRows(const Records& records);
    // "Current Ratio: 1.50, compared with -".
    static QString spokenRow(const Row& row, const Records& records);
    // The report as it is printed, its columns headed by the days of their figures.
    static PaperReport paper(const Records& records);

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void display(const Records& loaded);
    void fail(const QString& message);
    void datesChanged();

    PayablesDateField* asOfDate;
    PayablesDateField* compareDate;
    LedgerReportBar* reportBar;
    LoadedView* view;
    QPointer<QLabel> asOfHead;
    QPointer<QLabel> compareHead;
    std::optional<Records> records;
    bool shown = false;
    int reloads = 0;
};

} // namespace qor
