#pragma once

// The statements of the books on screen and on paper: the report bar, the balance sheet, the
// profit and loss of the books and the trial balance, with the sections, lines and balance check
// they share.

#include "helpers/LedgerCSVExport.h"
#include "helpers/PaperReport.h"
#include "controls/QorCard.h"

#include "books/LedgerReports.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPainter;
class QPushButton;

namespace qor {

class LoadedView;
class PayablesDateField;

// Above a report: its fields at the leading edge, then "Export…" and Print at the trailing edge,
// each only while the report offers it.
class LedgerReportBar : public QWidget {
    Q_OBJECT
public:
    LedgerReportBar(std::function<void()> exportAction, QString title, PaperContent printing, QWidget* fields,
                    QWidget* parent = nullptr);
    // What the report offers now; absent actions hide their buttons. The buttons stay and take
    // the new actions, since a change of the report's day may come while Tab moves the focus onto them.
    void setOffers(std::function<void()> exportAction, PaperContent printing);
    QPushButton* exportButton() const { return exportAction ? exporting : nullptr; }
    PrintReportButton* printButton() const { return paper ? printing : nullptr; }

private:
    QString title;
    QHBoxLayout* row;
    std::function<void()> exportAction;
    PaperContent paper;
    QPushButton* exporting = nullptr;
    PrintReportButton* printing = nullptr;
};

// A titled block of account lines with their total.
struct LedgerReportSection {
    struct Line {
        QString code; // empty for a line that is no account
        QString name;
        std::int64_t cents = 0;
        bool operator==(const Line&) const = default;
    };
    QString title;
    std::int64_t total = 0;
    std::vector<Line> lines;
    bool operator==(const LedgerReportSection&) const = default;

    // One line per balance on its normal side, then the extra lines; throws "The amounts are too
    // large." when the total does not fit.
    LedgerReportSection(QString title, const std::vector<AccountBalance>& balances, std::vector<Line> extra = {});
    // [title, code, name, amount] per line, then [title, "", "Total " + title, total].
    QList<QStringList> csvRows() const;
};

// The band behind a statement's section heads and table heads: the muted colour at half strength.
QColor halfMuted();
// The money of a CSV cell: the plain amount in the home currency.
QString plainAmountCell(std::int64_t cents);
// A stored day as the statements' titles show it; a text that is no day stays as it is.
QString statementDayText(const QString& day);

// A balance sheet with every figure it shows, summed once with overflow checked.
struct BalanceSheetStatement {
    BalanceSheet sheet;
    std::vector<LedgerReportSection> sections; // Assets, Liabilities, Equity
    std::int64_t totalAssets = 0;
    std::int64_t totalLiabilities = 0;
    std::int64_t totalEquity = 0; // the equity accounts and the earnings
    std::int64_t liabilitiesAndEquity = 0;
    std::int64_t off = 0; // zero when the books balance
    bool empty = false;

    // Throws "The amounts are too large." when a figure does not fit.
    explicit BalanceSheetStatement(BalanceSheet sheet);
    static QStringList csvHeader();
    QList<QStringList> csvRows() const;
    QString fileName() const;
};

// A profit and loss of the books with its sections and net income, overflow checked.
struct ProfitLossStatement {
    ProfitAndLoss report;
    std::vector<LedgerReportSection> sections; // Revenue, Expenses
    std::int64_t netIncome = 0;
    bool empty = false;

    explicit ProfitLossStatement(ProfitAndLoss report);
    // The sections' rows, then ["", "", "Net Income", net income]; the page that writes them adds
    // its own header.
    QList<QStringList> csvRows() const;
};

// A trial balance with its column totals, overflow checked.
struct TrialBalanceStatement {
    TrialBalance balance;
    std::int64_t totalDebits = 0;
    std::int64_t totalCredits = 0;
    std::int64_t off = 0;

    explicit TrialBalanceStatement(TrialBalance balance);
    static QStringList csvHeader();
    QList<QStringList> csvRows() const;
    QString fileName() const;
};

// What a screen reader says for one row of the trial balance.
QString trialBalanceLabel(const AccountBalance& balance);

// An account code in a column of its own, so that names line up; blank for no code.
struct LedgerCode {
    static constexpr int width = 36;
    static void draw(QPainter& painter, const QRect& row, const QString& code);
};

// One line of a statement: code, name and amount, drawn as one piece.
class LedgerLineRow : public QWidget {
    Q_OBJECT
public:
    LedgerLineRow(QString code, QString name, std::int64_t cents, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code;
    QString name;
    std::int64_t cents;
};

// "Balanced" in green, or "Off by" and the difference in red, after an optional label.
class LedgerBalanceCheck : public QWidget {
    Q_OBJECT
public:
    LedgerBalanceCheck(std::optional<QString> label, std::int64_t off, QWidget* parent = nullptr);
    QString statusText() const { return statusText(off); }
    // "Balanced", or "Off by " and the difference.
    static QString statusText(std::int64_t off);
    QColor statusColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> label;
    std::int64_t off;
};

// A statement in a card: its title, its sections and, under a double rule, its totals.
class LedgerStatementCard : public QorCard {
    Q_OBJECT
public:
    LedgerStatementCard(const QString& title, const std::vector<LedgerReportSection>& sections,
                        const QList<QWidget*>& totals, QWidget* parent = nullptr);
};

// The balance sheet's view once loaded: the own and owe strip over the statement card.
QWidget* makeBalanceSheetView(const BalanceSheetStatement& statement, QWidget* parent = nullptr);
// The profit and loss statement card.
QWidget* makeProfitLossCard(const ProfitLossStatement& statement, QWidget* parent = nullptr);
// The trial balance card: its title, its table and its balance check.
QWidget* makeTrialBalanceCard(const TrialBalanceStatement& statement, QWidget* parent = nullptr);

// The same statements as they are printed.
PaperReport balanceSheetPaper(const BalanceSheetStatement& statement);
PaperReport profitLossPaper(const ProfitLossStatement& statement);
PaperReport trialBalancePaper(const TrialBalanceStatement& statement);
// A statement's sections as rows of code, name and amount, each under its title and total.
std::vector<PaperRow> statementPaperRows(const std::vector<LedgerReportSection>& sections);
// The columns of those rows.
std::vector<PaperColumn> statementPaperColumns();

// A report over the books loaded on the library's worker: a load key of its own inputs and a
// reload count, loaded again when the library changes; the last result stays until the next one.
class LedgerStatementReport : public QWidget {
    Q_OBJECT
public:
    bool isLoaded() const { return loaded; }
    int reloadCount() const { return reloads; }
    LoadedView* contentView() const { return view; }

signals:
    void loadFinished();

protected:
    LedgerStatementReport(const QString& failureTitle, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    void load();
    virtual void startLoad() = 0;
    void finish(QWidget* content);
    void fail(const QString& message);

    LoadedView* view;
    bool loaded = false;

private:
    bool shown = false;
    int reloads = 0;
};

// A report of the books as of a day: its date field above it in the report bar, loaded again
// whenever the day changes.
class LedgerAsOfReport : public LedgerStatementReport {
    Q_OBJECT
public:
    QDate asOf() const;
    void setAsOf(const QDate& day);
    LedgerReportBar* bar() const { return reportBar; }
    PayablesDateField* dateField() const { return field; }

signals:
    void asOfChanged(const QDate& day);

protected:
    LedgerAsOfReport(QDate asOf, const QString& failureTitle, const QString& title, QWidget* parent);
    // A failed load offers neither export nor printing.
    void failLoad(const QString& message);

    PayablesDateField* field;
    LedgerReportBar* reportBar;
};

// The balance sheet as of a day, with its date field, export and printing.
class LedgerBalanceSheetReport : public LedgerAsOfReport {
    Q_OBJECT
public:
    explicit LedgerBalanceSheetReport(QDate asOf, QWidget* parent = nullptr);
    const std::shared_ptr<const BalanceSheetStatement>& statement() const { return current; }
    // Asks where to save the loaded sheet's CSV file and writes it there.
    void exportCSV();

protected:
    void startLoad() override;

private:
    void display(std::shared_ptr<const BalanceSheetStatement> statement);
    std::shared_ptr<const BalanceSheetStatement> current;
};

// The profit and loss of the books for a span of days; the host gives it its fields, export and
// printing, in one bar.
class LedgerProfitLossReport : public LedgerStatementReport {
    Q_OBJECT
public:
    LedgerProfitLossReport(QString start, QString end, QWidget* parent = nullptr);
    void setSpan(const QString& start, const QString& end);
    const std::shared_ptr<const ProfitLossStatement>& statement() const { return current; }
    // The loaded statement on paper; none while loading, after a failure or for empty books.
    PaperContent paper() const;

protected:
    void startLoad() override;

private:
    void display(std::shared_ptr<const ProfitLossStatement> statement);
    QString start;
    QString end;
    std::shared_ptr<const ProfitLossStatement> current;
};

// The trial balance as of a day, with its date field, export and printing.
class LedgerTrialBalanceReport : public LedgerAsOfReport {
    Q_OBJECT
public:
    explicit LedgerTrialBalanceReport(QDate asOf, QWidget* parent = nullptr);
    const std::shared_ptr<const TrialBalanceStatement>& statement() const { return current; }
    void exportCSV();

protected:
    void startLoad() override;

private:
    void display(std::shared_ptr<const TrialBalanceStatement> statement);
    std::shared_ptr<const TrialBalanceStatement> current;
};

} // namespace qor
