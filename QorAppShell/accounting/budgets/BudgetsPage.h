#pragma once

// The accounting area's budgets: a monthly amount for each spending category against what the
// chosen month's transactions show as spent, with six months of history where no budget is set.
// Amounts are typed straight into the table and saved when their field is left or submitted.

#include "accounting/budgets/LedgerBudgetLine.h"
#include "accounting/ledgerkit/LedgerTable.h"

#include <money/TransactionCategory.h>

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QStandardItemModel;
class QToolButton;
class QVBoxLayout;

namespace qor {

class ImportStore;
class LedgerFilters;
class LoadedView;

// What a load reads: every register row, the categories and the stored budgets.
struct BudgetsData {
    std::shared_ptr<const std::vector<LedgerTransaction>> transactions;
    std::vector<TransactionCategory> categories;
    std::map<std::int64_t, std::int64_t> budgets;
};

class BudgetsPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    explicit BudgetsPage(Open open, QWidget* parent = nullptr);
    ~BudgetsPage() override;

    struct Totals {
        std::int64_t budget = 0;
        std::int64_t spent = 0;
    };

    // "All", "Budgeted" or "Over Budget".
    static std::vector<LedgerBudgetLine> visibleLines(const std::vector<LedgerBudgetLine>& lines,
                                                      const QString& filter);
    static std::vector<LedgerBudgetLine> sorted(std::vector<LedgerBudgetLine> lines,
                                                const std::optional<LedgerSort>& sort);
    // The whole-number key of a column other than "Category".
    static std::int64_t sortKey(const LedgerBudgetLine& line, const QString& column);
    // Over the lines with a budget; none when no line has one.
    static std::optional<Totals> totals(const std::vector<LedgerBudgetLine>& lines);
    static QString monthTitle(const QDate& monthStart);

    void load();
    // Moves the month by n, saving the focused field first; the lines are worked out again from
    // the rows already loaded.
    void step(int months);
    void setFilter(const QString& filter);
    void setSort(const std::optional<LedgerSort>& sort);
    // Saves the category's typed amount, or marks the text as no amount.
    void commit(std::int64_t category);

    QDate month() const { return monthStart; }
    // "yyyy-MM" of the chosen month.
    std::string monthKey() const;
    const std::optional<std::vector<LedgerBudgetLine>>& lines() const { return shownLines; }
    std::vector<LedgerBudgetLine> visibleRows() const;
    const std::map<std::int64_t, QString>& draftTexts() const { return drafts; }
    const std::set<std::int64_t>& invalidFields() const { return invalid; }
    LedgerTable* table() const { return grid; }
    QLineEdit* field(std::int64_t category) const;
    QLabel* monthLabel() const { return monthText; }
    QWidget* emptyState() const { return empty; }
    LoadedView* loadedView() const { return view; }

signals:
    void loadFinished();
    void linesShown();
    void committed();

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void compute();
    void display(std::vector<LedgerBudgetLine> lines);
    void fillRows();
    void commitFocused();
    void typed(std::int64_t category, const QString& text);
    // The field's red border, hint and spoken value follow whether its text is an amount.
    void markField(std::int64_t category, bool relayout = true);
    void refreshFigures();
    void setFigures(int row, const LedgerBudgetLine& line);
    void setTotals(int row);
    void setAllFigures();
    void askForRoom();
    void refreshStored();

    Open open;
    std::optional<BudgetsData> data;
    std::optional<std::vector<LedgerBudgetLine>> shownLines;
    QDate monthStart;
    QString filter = QStringLiteral("All");
    std::map<std::int64_t, QString> drafts;
    std::set<std::int64_t> invalid;
    std::optional<std::int64_t> editing;
    std::optional<LedgerSort> sort;
    std::vector<LedgerBudgetLine> visible; // the rows drawn, in their order
    std::optional<Totals> visibleTotals;

    LedgerFilters* filters;
    QLabel* monthText;
    LoadedView* view;
    QWidget* content;
    LedgerTable* grid;
    QStandardItemModel* rows;
    QWidget* empty = nullptr;
    std::map<std::int64_t, QPointer<QLineEdit>> fields;
    QObject* computing;
    QObject* writes;
};

} // namespace qor
