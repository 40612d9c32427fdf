#pragma once

// The accounting area's first tab: the books of a chosen period at a glance. A sentence sums up
// the period, then come the set-up checklist, the transactions still to categorise, the figures,
// quick links to other sections and, in Advanced mode, the month's budgets, the charts and the
// insights. Every row of the books is read once per load; what depends on the period is worked out
// from those rows off the GUI thread, so choosing another period reads no store.

#include "accounting/budgets/LedgerBudgetLine.h"
#include "accounting/dashboard/LedgerCharts.h"
#include "accounting/dashboard/LedgerFigures.h"
#include <insights/LedgerDayIndex.h>
#include <insights/LedgerInsightFacts.h>
#include "accounting/dashboard/LedgerRange.h"
#include "appcore/ShellPage.h"
#include "theme/Theme.h"

#include <ledger/LedgerTransaction.h>
#include <money/TransactionCategory.h>

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

class QDateEdit;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qor {

class ImportStore;
class LedgerChecklist;
class LedgerFigureStrip;
class LedgerFilters;
class LedgerTabLink;
class QueryError;

// What one load reads of the library.
struct DashboardBooks {
    // Covered statement lines left out; read once with the other tasks that read them at the time.
    std::shared_ptr<const std::vector<LedgerTransaction>> held =
        std::make_shared<const std::vector<LedgerTransaction>>();
    const std::vector<LedgerTransaction>& rows() const { return *held; }
    bool hasAccounts = false;
    std::map<std::int64_t, std::int64_t> budgets; // category id to monthly budget
    std::vector<TransactionCategory> categories;
    LedgerInsightFacts::Context insightContext;

    static DashboardBooks load(ImportStore& store, std::stop_token stop = {});

    // What every period of these rows shares, worked out by the first period that needs it and kept
    // for the next: the card payments paired over every row, the month's budget lines, and the
    // counts of rows to categorise. Safe from several threads at once; copies share it, so the rows
    // stay as they are once a period was worked out.
    struct Shared {
        std::once_flag pairing, counting, indexing;
        LedgerDayIndex days;                     // when no patterns were learned
        LedgerProfitLoss::PairedPayments paired; // when no patterns were learned
        std::int64_t toCategorize = 0;
        bool hasCategorized = false;
        std::mutex budgetsLock;
        std::optional<std::pair<std::string, std::vector<LedgerBudgetLine>>> budgetLines; // by month
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    const LedgerProfitLoss::PairedPayments& paired() const;
    std::vector<LedgerBudgetLine> budgetLines(const std::string& month) const;
    const Shared& counted() const;
    const LedgerDayIndex& days() const;
    // The figures from start to end, summed over that period's rows alone.
    LedgerFigures figures(const QDateTime& start, const QDateTime& end) const;
};

// Everything the page shows for one period, worked out from the loaded rows alone.
struct DashboardPeriod {
    LedgerFigures figures;
    LedgerTrend trend;
    std::int64_t toCategorize = 0; // over every row, whatever the period
    bool hasTransactions = false;
    bool hasCategorized = false;
    std::vector<LedgerBudgetLine> budgetLines; // this month's, in Advanced mode with budgets set
    std::vector<InsightFact> facts;            // for the insights card, in Advanced mode

    // start and end: the period's bounds; simple leaves out what only Advanced mode shows.
    static DashboardPeriod compute(const DashboardBooks& books, const LedgerRanges::Bounds& bounds, bool simple,
                                   std::stop_token stop = {});
    // The trend's own window when the period has fewer than two months: the six calendar months
    // that end with the period's.
    static LedgerTrend trendOf(const DashboardBooks& books, const LedgerFigures& figures, const QDateTime& end);
};

class AccountingDashboardPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    enum class SummaryOutcome { brokeEven, profit, loss };
    // A piece of the summary sentence; amounts carry the colour they are drawn in, semibold.
    struct SentenceRun {
        QString text;
        std::optional<Theme::Color> tone;
        bool operator==(const SentenceRun&) const = default;
    };
    struct QuickLink {
        QString title;
        QString icon;
        AccountingTab tab;
    };

    explicit AccountingDashboardPage(Open open, QWidget* parent = nullptr);
    ~AccountingDashboardPage() override;

    // None when nothing was earned or spent; a difference that shows as no whole unit breaks even.
    // The two are a period's totals, whose difference fits.
    static std::optional<SummaryOutcome> summaryOutcome(std::int64_t revenue, std::int64_t expenses);
    static QList<SentenceRun> summarySentence(std::int64_t revenue, std::int64_t expenses, const QString& phrase);
    static QString plainText(const QList<SentenceRun>& sentence);
    static const QList<QuickLink>& quickLinks();

    void reload();
    LedgerRange effectiveRange() const;
    LedgerRanges::Bounds periodBounds(const QDateTime& now) const;
    void setCustomDates(const QDate& start, const QDate& end);

    // What the page shows, for the tests.
    bool isLoaded() const { return books != nullptr; }
    std::optional<QString> failure() const;
    const std::optional<DashboardPeriod>& shownPeriod() const { return period; }
    QString sentence() const;
    LedgerFilters* periodPicker() const { return picker; }
    QDateEdit* startField() const { return startEdit; }
    QDateEdit* endField() const { return endEdit; }
    QWidget* placeholder() const { return skeleton; }
    QWidget* attentionRow() const;
    LedgerChecklist* checklist() const;
    LedgerFigureStrip* figureStrip() const { return strip; }
    QList<LedgerTabLink*> shownQuickLinks() const;
    LedgerCharts* charts() const { return chartSection; }
    QWidget* budgets() const { return budgetCard; }

signals:
    // A load's answer was taken in: the rows, or the failure.
    void loadFinished();
    // The period's content is on the page.
    void periodShown();

private:
    void loaded(std::shared_ptr<const DashboardBooks> books);
    void failed(const QString& message);
    void refreshControls();
    void computePeriod();
    void display(const DashboardPeriod& period);
    void showState();

    // What the cards under the sentence were made from, which no period changes.
    struct Standing {
        bool hasAccounts = false;
        bool hasTransactions = false;
        bool hasCategorized = false;
        std::int64_t toCategorize = 0;
        bool budgets = false;
        std::vector<LedgerBudgetLine> budgetLines;
        std::tuple<bool, bool, bool> checklist() const { return {hasAccounts, hasTransactions, hasCategorized}; }
    };
    std::optional<Standing> standing;

    Open open;
    QDate customStart;
    QDate customEnd;
    std::shared_ptr<const DashboardBooks> books;
    std::optional<DashboardPeriod> period;
    std::optional<QString> failedMessage;
    QObject* loads;
    QObject* periods;
    std::shared_ptr<std::stop_source> loading;
    std::shared_ptr<std::stop_source> computing;

    LedgerFilters* picker;
    QWidget* customDates;
    QDateEdit* startEdit;
    QDateEdit* endEdit;
    QStackedWidget* stateStack;
    QWidget* skeleton;
    QWidget* skeletonChart;
    QueryError* failurePanel;
    QWidget* content;
    class SentenceLabel;
    SentenceLabel* sentenceLabel;
    QVBoxLayout* contentColumn;
    QPointer<LedgerChecklist> shownChecklist;
    QPointer<QWidget> attention;
    QPointer<QWidget> budgetCard;
    LedgerFigureStrip* strip;
    QList<LedgerTabLink*> links;
    LedgerCharts* chartSection;
};

} // namespace qor
