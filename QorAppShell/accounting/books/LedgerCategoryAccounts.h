#pragma once

// The section of the chart of accounts that points each spending category at the account its
// transactions post to; every change is stored at once, noted, and can be undone and redone.

#include "accounting/books/ChartOfAccountsPage.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStandardItemModel;

namespace qor {

class BuiltInTurns;
class LedgerTable;
class PopupSelect;

class LedgerCategoryAccounts : public QWidget {
    Q_OBJECT
public:
    LedgerCategoryAccounts(LedgerChart chart, std::function<void()> reload, QWidget* parent = nullptr);

    // A reload hands the section the new chart; the note stays. The categories show at once, their
    // account selects a few a turn, then done.
    void setChart(LedgerChart chart, std::function<void()> done = {});
    // Stores the category's new account (none: not posted), then notes and registers the change.
    void change(const TransactionCategory& category, std::optional<std::int64_t> account);
    QString note() const;
    LedgerTable* table() const { return grid; }
    PopupSelect* select(std::int64_t categoryID) const;

    // "5100 Office Supplies"; "Not posted" for no account or one the list lacks.
    static QString label(const std::vector<LedgerAccount>& accounts, std::optional<std::int64_t> account);
    // The accounts a category's select offers: active ones, and the one it posts to.
    static std::vector<LedgerAccount> offered(const LedgerChart& chart, std::int64_t categoryID);
    // A decimal integer with an optional sign; anything else is no account.
    static std::optional<std::int64_t> chosenAccount(const QString& value);

signals:
    void stored();

private:
    void fill(std::function<void()> done);
    void store(std::int64_t categoryID, std::optional<std::int64_t> account, std::function<void()> done);
    void setNote(const std::optional<QString>& text);

    LedgerChart chart;
    std::function<void()> reload;
    QLabel* noteLabel;
    LedgerTable* grid;
    QStandardItemModel* rows;
    BuiltInTurns* building;
};

} // namespace qor
