// The chart of accounts: listing, adding, renaming and switching accounts, the bank and card
// accounts, and the category map.

#include "store/books/BookStore.h"

namespace qor {

// Keeps the chart of accounts and the mapping from categories to accounts. Both account listings
// go through readAccounts, which takes an SQL condition and its values, so they differ only in the
// condition they pass. Adding an account checks its code and inserts it in one transaction; the
// other writes are single updates by id.
BookStore::BookStore(StoreCore& core) : core_(core) {}

std::vector<LedgerAccount> BookStore::accounts() {
    // The condition "1" is true for every row, so inactive accounts are listed too.
    return core_.database().withConnection([](const SQLConnection& c) { return readAccounts("1", {}, c); });
}

std::int64_t BookStore::addAccount(const std::string& code, const std::string& name, AccountType type) {
    const std::string trimmedCode = trimmedOfSpaces(code), trimmedName = trimmedOfSpaces(name);
    if (trimmedCode.empty() || trimmedName.empty()) throw LedgerError("An account needs a code and a name.");
    return core_.database().transaction([&](const SQLConnection& c) {
        // Only the code has to be unique; two accounts may share a name as far as this check goes.
        if (!c.query("SELECT 1 FROM accounts WHERE code = ?1", {trimmedCode}).empty())
            throw LedgerError("Account code " + trimmedCode + " is taken.");
        return insertAccount(trimmedCode, trimmedName, type, c);
    });
}

void BookStore::renameAccount(std::int64_t id, const std::string& name) {
    const std::string trimmedName = trimmedOfSpaces(name);
    if (trimmedName.empty()) throw LedgerError("An account needs a name.");
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE accounts SET name = ?2 WHERE id = ?1", {id, trimmedName});
    });
}

void BookStore::setAccountActive(std::int64_t id, bool active) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE accounts SET active = ?2 WHERE id = ?1", {id, active ? 1 : 0});
    });
}

std::vector<LedgerAccount> BookStore::bankAccounts() {
    return core_.database().withConnection([](const SQLConnection& c) {
        // An account qualifies by any one of three signs: a cash flow of 'cash', a funding account
        // row, or bank lines already imported into it. The last keeps an account with imported
        // lines listed even when the other two do not hold.
        return readAccounts("cash_flow = 'cash' OR id IN (SELECT account_id FROM funding_accounts)\n"
                            "    OR id IN (SELECT account_id FROM bank_imports)",
                            {}, c);
    });
}

std::map<std::int64_t, std::int64_t> BookStore::categoryAccounts() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, account_id FROM categories WHERE account_id IS NOT NULL");
    });
    std::map<std::int64_t, std::int64_t> map;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue(), account = row[1].intValue(); id && account) map[*id] = *account;
    return map;
}

// An absent account writes null, which categoryAccounts filters out, so an unmapped category is
// missing from that map and not mapped to 0.
void BookStore::setCategoryAccount(std::int64_t categoryID, std::optional<std::int64_t> accountID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE categories SET account_id = ?2 WHERE id = ?1", {categoryID, SQLValue(accountID)});
    });
}

} // namespace qor
