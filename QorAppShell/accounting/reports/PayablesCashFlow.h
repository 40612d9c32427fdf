#pragma once

// The cash flow statement of a period by the indirect method: the net income, each balance-sheet
// account's cash effect in operating, investing and financing, the net change and the cash at
// both ends, warned about when the sections miss what the cash accounts did; the month-end cash
// chart above it, its CSV file and its printout.

#include "helpers/PaperReport.h"
#include <store/ImportStore.h> // brings the cash flow statement (a library header of this file's name)
#include <money/CashFlowStatement.h>
#include <books/LedgerAccount.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace qor {

class LedgerReportBar;
class LoadedView;
class PayablesCashChart;

// A statement with every figure the view shows, summed once with overflow checked.
struct CashFlowFigures {
    CashFlowStatement statement;
    std::int64_t operating = 0; // the net income included
    std::int64_t investing = 0;
    std::int64_t financing = 0;
    std::int64_t netChange = 0;
    bool mismatch = false; // the beginning cash and the net change miss the ending cash

    // Throws "The amounts are too large." when a figure does not fit.
    explicit CashFlowFigures(CashFlowStatement statement);
    std::int64_t total(CashFlowSection section) const;
};

class PayablesCashFlow : public QWidget {
    Q_OBJECT
public:
    // Days "yyyy-MM-dd"; the period text heads the statement; fields (the page's period controls,
    // may be null) stand in the report bar.
    PayablesCashFlow(QString firstDay, QString lastDay, QString periodText, QWidget* fields, QWidget* parent = nullptr);
    void setPeriod(const QString& firstDay, const QString& lastDay, const QString& periodText);

    // No lines in any section and no net income or cash at either end.
    static bool isEmptyStatement(const CashFlowStatement& statement);
    // "Operating Activities", "Investing Activities" or "Financing Activities".
    static QString sectionTitle(CashFlowSection section);
    static QStringList csvHeader();
    static QList<QStringList> csvRows(const CashFlowFigures& figures);
    static QString fileName(const CashFlowStatement& statement);
    // Asks where to save the loaded statement's CSV file and writes it there.
    void exportCSV();

    const std::shared_ptr<const CashFlowFigures>& figures() const { return current; }
    bool isLoaded() const { return loaded; }
    int reloadCount() const { return reloads; }
    LedgerReportBar* bar() const { return reportBar; }
    PayablesCashChart* chart() const { return cashChart; }
    LoadedView* contentView() const { return view; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void display(std::shared_ptr<const CashFlowFigures> figures);
    void fail(const QString& message);

    QString first;
    QString last;
    QString span;
    bool shown = false;
    bool loaded = false;
    int reloads = 0;
    std::shared_ptr<const CashFlowFigures> current;
    LedgerReportBar* reportBar;
    PayablesCashChart* cashChart;
    LoadedView* view;
};

// The statement card as shown and printed: the heading, the three sections and the totals.
QWidget* makeCashFlowCard(const CashFlowFigures& figures, const QString& span, QWidget* parent = nullptr);
// The same statement as it is printed.
PaperReport cashFlowPaper(const CashFlowFigures& figures, const QString& span);

} // namespace qor
