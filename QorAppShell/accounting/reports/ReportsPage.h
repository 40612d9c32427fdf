#pragma once

// The accounting area's Financial Reports: eight reports over the books, the transactions register
// and the bills, one chosen at a time. The page reads once what several reports share (the
// register's rows, with the journal to count the categorised bank lines not yet in the books, and
// the bills while Aging is chosen), keeps the report period and the as-of day, and shows its own
// profit and loss with the insights beside it. The other reports load and export themselves.

#include "helpers/LedgerCSVExport.h"
#include "helpers/PaperReport.h"
#include <insights/LedgerInsightFacts.h>
#include "accounting/insights/LedgerInsightsCard.h"
#include "accounting/reports/PayablesAgingReport.h"
#include "accounting/reports/PayablesCashFlow.h"
#include <ledger/PackedTransactions.h>

#include <books/JournalEntry.h>
#include <ledgerreports/LedgerProfitLoss.h>
#include <ledger/LedgerTransaction.h>
#include <accounting/payables/PayablesBill.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace qor {

class ImportStore;
class LoadedView;
class ReportChoice;
class ReportPeriodFields;

enum class PayablesReport { profitLoss, byPayee, taxYear, balanceSheet, trialBalance, cashFlow, aging, ratios };

namespace PayablesReports {
inline const QString storageKey = QStringLiteral("accountingReport");
inline const QString ranKey = QStringLiteral("accountingRanReport");
// Every report in the picker's order.
const QList<PayablesReport>& allCases();
// "Profit & Loss", …: the picker's title and what the setting stores.
QString rawValue(PayablesReport report);
// A text that is no report's reads as none.
std::optional<PayablesReport> fromRawValue(const QString& raw);
// The line under the picker saying what the report shows.
QString summary(PayablesReport report);
// Simple mode offers Profit & Loss, By Payee, Calendar Year, Balance Sheet and Aging.
QList<PayablesReport> available(bool simple);
// The stored report; Profit & Loss when nothing readable is stored.
PayablesReport stored();
// Whether the report is built from the books, so that lines not yet posted are missing from it.
bool readsBooks(PayablesReport report, bool simple);
// The note on categorised lines not yet in the books, singular for one.
QString unpostedText(std::int64_t count);
} // namespace PayablesReports

// What the page's full load reads.
struct ReportsBooks {
    std::shared_ptr<const PackedTransactions> ledger; // shared with the other pages that read the rows
    std::int64_t unposted = 0;
    LedgerInsightFacts::Context insightContext;

    // The rows outside the statement lines a bank line covers, unpacked for one computation: a
    // million of them are several times the packed size, so none is kept.
    std::vector<LedgerTransaction> rows() const { return ledger->uncovered(); }

    static ReportsBooks load(ImportStore& store, std::shared_ptr<const PackedTransactions> ledger,
                             std::stop_token stop = {});
    static ReportsBooks load(ImportStore& store, std::stop_token stop = {});
    // The categorised bank and card statement lines whose ids the journal does not hold; covered
    // statement lines, which the packed rows hold too, never count.
    static std::int64_t unpostedCount(const PackedTransactions& rows, const std::vector<JournalEntry>& entries);
};

class ReportsPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    // The insights column goes beside the profit and loss from this section width on.
    static constexpr int wideWidth = 896;
    static constexpr int insightsWidth = 360;

    explicit ReportsPage(Open open, QWidget* parent = nullptr);
    ~ReportsPage() override;

    PayablesReport report() const { return tab; }
    void choose(PayablesReport report);
    QDateTime start() const { return first; }
    QDateTime end() const { return last; }
    void setPeriod(const QDateTime& start, const QDateTime& end);
    QString startDay() const;
    QString endDay() const;
    QString spanText() const;
    QDate asOf() const { return asOfDay; }

    void load();
    void loadTransactions();
    void loadBills();
    // Moves the choice back to Profit & Loss, announcing it, when the mode no longer offers it.
    void keepReportInMode();
    // The period's category profit and loss in simple mode, worked out on the compute pool once the
    // rows are loaded and after each change of period; none until then, or when its sums are too large.
    const std::shared_ptr<const LedgerProfitLoss>& periodProfitLoss() const { return figures; }
    // The profit and loss on screen is the one of the rows and the period as they are.
    bool figuresSettled() const { return figuresReady; }
    void exportProfitAndLoss();
    static QString profitAndLossFileName(const QString& startDay, const QString& endDay);

    // What the page shows, for the tests.
    bool transactionsLoaded() const { return books != nullptr && figuresReady; }
    std::optional<QString> transactionsFailure() const { return failedMessage; }
    std::int64_t unposted() const { return books ? books->unposted : 0; }
    std::shared_ptr<const PackedTransactions> rows() const { return books ? books->ledger : nullptr; }
    int completedLoads() const { return loads; }
    const std::vector<InsightFact>& insightFacts() const;
    const std::shared_ptr<const std::vector<PayablesBill>>& bills() const { return billList; }
    bool isWide() const { return wide; }
    ReportChoice* picker() const { return reports; }
    QLabel* summaryLabel() const { return summary; }
    // The line that says the transactions are being read, and how far, or added up; hidden otherwise.
    QLabel* progressLabel() const { return progressNote; }
    QWidget* unpostedNote() const { return note; }
    // None until a report that shows them is made.
    ReportPeriodFields* periodFields() const { return fields; }
    QWidget* shownReport() const { return area; }
    // None while the report offers none.
    QPushButton* exportButton() const { return exporting && !exporting->isHidden() ? exporting : nullptr; }
    PrintReportButton* printButton() const { return paper ? printing : nullptr; }
    LedgerInsightsCard* insightsCard() const { return insights; }
    QWidget* insightsColumn() const { return insightsHolder; }

signals:
    void transactionsFinished();
    void billsFinished();
    void factsMade();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loaded(std::shared_ptr<const ReportsBooks> read);
    void unpackTransactionsReport();
    void dropTransactionsRows();
    void failed(const QString& message);
    void modeChanged();
    static QStringList pickerTitles();
    void rebuildPicker();
    void showReport();
    void showNote();
    void showProgress();
    QWidget* makeProfitLoss();
    QWidget* makeTransactionsReport(PayablesReport report);
    void refreshProfitLoss();
    // The rows unpacked once for the figures and the facts one change starts side by side.
    struct Unpacked;
    static std::shared_ptr<Unpacked> unpackOnce(std::shared_ptr<const ReportsBooks> books);
    void makeFigures(std::shared_ptr<Unpacked> rows = nullptr);
    void showBills();
    void refreshTransactionsReport();
    // The bar's print button for the shown profit and loss, before Export; none without paper.
    void offerPrinting(PaperContent paper);
    void showInRow(QWidget* button, QWidget* room, bool offered);
    // Export stays in the bar but is disabled, saying why, while the report shown has no line to write.
    void offerExport();
    void arrangeProfitLoss();
    void makeInsightFacts(std::shared_ptr<Unpacked> rows = nullptr);
    ReportPeriodFields* periodControls();
    void keepFields();

    Open open;
    PayablesReport tab;
    QDateTime first;
    QDateTime last;
    QDate asOfDay;
    bool wide = true;
    bool shown = false;
    bool reportPending = false; // the first report is made a turn after the page is shown
    std::shared_ptr<const ReportsBooks> books;
    // By Payee and Calendar Year read every row: unpacked while one of them is shown.
    std::shared_ptr<const std::vector<LedgerTransaction>> reportRows;
    int reportRowsLoad = -1; // the load they were unpacked from
    std::optional<QString> failedMessage;
    std::shared_ptr<const std::vector<PayablesBill>> billList;
    std::optional<QString> billsFailure;
    // As the compute pool made them: see makeInsightFacts.
    std::shared_ptr<const std::vector<InsightFact>> facts;
    bool factsPending = false; // the facts of the books and period in force are being worked out
    std::shared_ptr<const LedgerProfitLoss> figures;
    std::shared_ptr<const PackedTransactions> figuresRows; // the rows the figures' lines point into
    std::optional<QString> figuresFailure;
    bool figuresReady = false;
    bool finishPending = false; // a load is told once its figures are made
    int loads = 0;
    QObject* rowsTask;
    QObject* billsTask;
    QObject* factsTask;
    QObject* figuresTask;
    QObject* exportTask;
    QObject* unpackTask;
    QTimer* bodyTimer;
    std::shared_ptr<std::stop_source> loading;
    std::shared_ptr<std::atomic<bool>> billsCancelled;

    ReportChoice* reports;
    QLabel* summary;
    QLabel* progressNote;
    QTimer* progressTimer;
    bool readingRows = false;
    QVBoxLayout* noteHolder;
    QWidget* note = nullptr;
    QVBoxLayout* areaHolder;
    QWidget* area = nullptr;
    ReportPeriodFields* fields = nullptr; // made with the first report that shows them
    // Parts of the shown report the page fills in as its data comes.
    QPointer<QWidget> section;
    QPointer<QBoxLayout> sectionRow;
    QPointer<QBoxLayout> reportColumn;
    QPointer<QBoxLayout> barButtons;
    QPointer<QWidget> profitLossContent;
    QPointer<QWidget> insightsHolder;
    QPointer<LedgerInsightsCard> insights;
    // The bar's buttons are made with the section and kept: a change of period may come while Tab
    // moves the focus onto them. Print prints what paper makes.
    QPointer<QPushButton> exporting;
    QPointer<PrintReportButton> printing;
    PaperContent paper;
    // The room print and Export take, held while they are not there.
    QPointer<QWidget> printRoom;
    QPointer<QWidget> exportRoom;
    QPointer<LoadedView> transactionsView;
    QPointer<QWidget> transactionsReport;
    QPointer<PayablesCashFlow> cashFlow;
    QPointer<PayablesAgingReport> aging;
};

} // namespace qor
