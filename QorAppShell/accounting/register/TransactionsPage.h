#pragma once

// The Transactions tab: every bank line and statement transaction of the library, narrowed by
// status, search, account, type, category and days, sorted and shown fifty to a page. From here a
// person accepts suggestions, categorises checked rows in one step with undo, posts to the books,
// exports the rows shown, imports a bank file, deletes imported rows and joins two accounts that
// look like one. Opening a row's detail sheet and picking a row's category are hooks its host sets
// (TransactionsDetail); without them their controls are hidden.

#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/register/LedgerRuleOffer.h"
#include "accounting/register/TransactionsFilters.h"
#include "accounting/register/TransactionsLoader.h"
#include "accounting/register/TransactionsNotice.h"
#include "accounting/register/TransactionsSelection.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QUndoStack;
class QVBoxLayout;

namespace qor {

class LedgerFilters;
class LedgerPager;
class LedgerTitle;
class QueryError;
class TransactionsTable;

class TransactionsPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    struct Hooks {
        std::function<void(const LedgerTransaction&)> openDetail;
        // The row's category cell; the page refreshes after the hook changed it.
        std::function<void(const LedgerTransaction&)> pickCategory;
    };

    TransactionsPage(Open open, const TransactionsOpening& opening, QWidget* parent = nullptr);
    ~TransactionsPage() override;
    void setHooks(Hooks hooks);

    // State.
    TransactionsLoader* loader() const { return rows; }
    const TransactionsFilters& filters() const { return filter; }
    void setFilters(const TransactionsFilters& filters);
    void setPage(int page);
    int pageInUse() const;
    // The filtered, sorted rows and the page's rows are worked out off the GUI thread: they follow
    // the rows and filters once derived() has been emitted.
    const std::vector<int>& filtered() const { return *matching; }
    std::vector<const TransactionRow*> pageRows() const;
    TransactionsSelection& selection() { return checks; }
    // What is checked among the filtered rows, worked out with them or after each change of checks.
    struct Checked {
        std::vector<int> rows; // into the loader's rows, in the filtered order
        std::int64_t categorisable = 0;
        std::vector<std::int64_t> imported; // the bank lines' ids
    };
    const Checked& checked() const { return checkedNow; }
    // The page shows the rows, filters and checks as they are: nothing is being worked out for it.
    bool settled() const;
    const std::optional<TransactionsNotice>& notice() const { return shownNotice; }
    void setNotice(std::optional<TransactionsNotice> notice);
    TransactionsTable* table() const { return grid; }
    // The merchant rule offered after a category was picked by hand; a new offer replaces the old.
    const std::optional<LedgerPendingRule>& pendingRule() const { return offeredRule; }
    void setPendingRule(std::optional<LedgerPendingRule> rule);
    LedgerRuleOffer* ruleOffer() const { return offer; }
    QAction* rulesMenuItem() const { return rulesAction; }

    // Actions.
    void reload();
    // After a ledger write of the page's own has committed: the change feed tells the shared rows a
    // lane turn later, and a reload before then would be answered with the rows from before it.
    void reloadWritten();
    // Writes the target choices, then (once the write succeeded) registers one undo step under
    // the name and runs after.
    void applyCategoryChoices(const std::vector<CategoryChoice>& targets, const std::vector<CategoryChoice>& before,
                              const QString& actionName, std::function<void()> after = {});
    void categorize(const std::vector<const TransactionRow*>& rows, std::optional<std::int64_t> category,
                    const QString& actionName, std::function<void()> after = {});
    void acceptSuggestions();
    // Checks every filtered row, the other pages' too.
    void selectAllMatching();
    void categorizeChecked(const TransactionCategory& category);
    void undoFromNotice();
    void exportTo(const QString& path);
    void importCSV();
    void askToPost();
    void post();
    void askToDelete();
    void deleteImported(const std::vector<std::int64_t>& ids);
    void join(const JoinSuggestion& suggestion);
    // The offer's rule, for the text as the person trimmed it; the loaded rows follow it in place.
    void acceptRuleOffer(const QString& merchant);
    void showRules();

signals:
    // The derived rows were worked out again and the page drawn from them.
    void derived();
    // The selection bar was drawn for the checks as they are.
    void checksCounted();
    void posted();
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(const TransactionsOpening& opening);
    QWidget* filterRow();
    void derive();
    void redraw();
    void countChecks();
    // The category choices for the rows, made on the library lane from the rows as they were when
    // asked, then written; once written, an undo step and after.
    struct Choices {
        std::vector<CategoryChoice> targets, before;
        std::int64_t hadCategory = 0;
    };
    void applyChoices(std::function<Choices(const PackedTransactions&)> make,
                      std::function<QString(const Choices&)> name, std::function<void(const Choices&)> after);
    void filtersChanged();
    void drawNotice();
    void drawRuleOffer();
    void drawJoins();
    void drawSelectionBar();
    void drawTitleActions();
    void drawBody();
    void fillMenu(QToolButton* button, const QString& all, const QStringList& values, const QStringList& labels,
                  const QString& chosen, const std::function<void(const QString&)>& choose);
    bool someNeedReview() const;
    void registerUndo(const QString& name, std::vector<CategoryChoice> before, std::vector<CategoryChoice> targets);

    Open open;
    Hooks hooks;
    TransactionsLoader* rows;
    TransactionsFilters filter;
    int page = 0;
    // What the filtered rows and the page were last worked out for.
    struct Derived {
        std::uint64_t version = 0;
        TransactionsFilters filter;
    };
    std::optional<Derived> derivedFor;
    std::shared_ptr<const PackedTransactions> derivedRows; // the rows matching indexes
    std::shared_ptr<const std::vector<int>> matching = std::make_shared<const std::vector<int>>();
    int shownPage = 0;
    std::vector<TransactionRow> shownRows;
    TransactionsSelection checks;
    Checked checkedNow;
    bool counting = false;
    QObject* views = nullptr;
    QObject* counts = nullptr;
    std::optional<TransactionsNotice> shownNotice;
    bool noticeOffersReview = false; // whether the notice was drawn with its "Review" button
    std::optional<LedgerPendingRule> offeredRule;
    bool posting = false;
    bool chooserPlanned = false;
    std::uint64_t readTicket = 0; // the newest bank file chosen to import
    QPointer<QUndoStack> registeredOn;

    LedgerTitle* title = nullptr;
    QPushButton* acceptButton = nullptr;
    QPushButton* moreButton = nullptr;
    QAction* exportAction = nullptr;
    QAction* rulesAction = nullptr;
    QPushButton* postButton = nullptr;
    QVBoxLayout* noticeSlot = nullptr;
    QVBoxLayout* ruleSlot = nullptr;
    LedgerRuleOffer* offer = nullptr;
    QVBoxLayout* joinSlot = nullptr;
    QWidget* progress = nullptr;
    QLabel* progressText = nullptr;
    QWidget* progressBar = nullptr;
    LedgerFilters* statusPicker = nullptr;
    QLineEdit* searchField = nullptr;
    QToolButton* accountMenu = nullptr;
    QToolButton* typeMenu = nullptr;
    QToolButton* categoryMenu = nullptr;
    QLineEdit* startField = nullptr;
    QLineEdit* endField = nullptr;
    QLabel* rangeWarning = nullptr;
    QWidget* selectionBar = nullptr;
    QPushButton* selectionBarRoom = nullptr;
    // The selection bar's controls as last drawn: a change of the checks that keeps the same
    // controls only sets their texts, where making them again restyled each on every click.
    struct SelectionBarControls {
        QLabel* count = nullptr;
        QPushButton* all = nullptr;
        QPushButton* categorize = nullptr;
        QPushButton* remove = nullptr;
        std::vector<TransactionCategory> categories;
    } barControls;
    QueryError* failure = nullptr;
    TransactionsTable* grid = nullptr;
    QWidget* empty = nullptr;
    QVBoxLayout* emptySlot = nullptr;
    LedgerPager* pager = nullptr;
    QObject* writes = nullptr;
};

} // namespace qor
