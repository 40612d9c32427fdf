#pragma once

// The chart of accounts: every account in five collapsible groups, one per account type, with
// balances and group totals; accounts are added, edited, deactivated and reactivated here, and
// the category section under the groups points each spending category at its account.

#include "accounting/ledgerkit/NextTurn.h"

#include <books/LedgerAccount.h>
#include <money/TransactionCategory.h>

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QVBoxLayout;

namespace qor {

class BuiltInTurns;
class ImportStore;
class LedgerCategoryAccounts;
class LoadedView;
class RowKeys;

// What one load of the chart brings.
struct LedgerChart {
    std::vector<LedgerAccount> accounts;           // the store's order: code as a number, then code
    std::map<std::int64_t, std::int64_t> balances; // normal-side balances that do not net to zero
    std::vector<TransactionCategory> categories;
    std::map<std::int64_t, std::int64_t> mapping; // category id to account id

    static LedgerChart load(ImportStore& store);
    std::int64_t balance(std::int64_t accountID) const;
    // None when the type's balances add up past 64 bits.
    std::optional<std::int64_t> total(AccountType type) const;
};

// "Asset", "Liability" ...: the raw value with a capital first letter.
QString accountTypeLabel(AccountType type);
// "Assets", "Liabilities", "Equity", "Revenue", "Expenses".
QString accountGroupTitle(AccountType type);

class ChartOfAccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit ChartOfAccountsPage(QWidget* parent = nullptr);

    void reload();
    void toggleGroup(AccountType type);
    bool isOpen(AccountType type) const { return !collapsed.contains(type); }
    // The accounts of the open groups in display order: the rows of the keyboard cursor.
    std::vector<LedgerAccount> visibleAccounts() const;
    // Opens the dialog for the loaded account with that id; nothing when there is none.
    void openAccount(std::int64_t id);
    // Opens the dialog for a new account, or for the given one.
    void edit(std::optional<LedgerAccount> account);
    void setActive(const LedgerAccount& account);
    const std::optional<LedgerChart>& chart() const { return loaded; }
    RowKeys& rowKeys() const { return *keys; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ShownAccount {
        AccountType type;
        std::int64_t id;
        QWidget* row;
    };
    void showChart(const LedgerChart& chart);
    void rebuild();
    void placePending();
    void swapIn();
    void attachKeys();

    LoadedView* view;
    QObject* writes;
    RowKeys* keys;
    QWidget* content = nullptr;
    LedgerCategoryAccounts* categories = nullptr;
    std::optional<LedgerChart> loaded;
    NextTurn<LedgerChart> arrivals{this, [this](const LedgerChart& chart) { showChart(chart); }};
    std::set<AccountType> collapsed;
    BuiltInTurns* building;
    QWidget* pending = nullptr; // the table being made, off screen
    std::map<AccountType, QWidget*> pendingGroups, groupRows;
    std::vector<ShownAccount> pendingAccounts, accountRows;
    QWidget* shownTable = nullptr;
};

} // namespace qor
