/*
 * Reads and adds ledger accounts and converts their enums to and from the texts stored in the
 * accounts table. A new account is inserted with its code, name and type, then an update derives
 * its cash flow section and current flag from type and code. Readers share one column list, which
 * ledgerAccount takes apart by position. requireActiveAccounts checks account ids against the
 * table, and the two trimming helpers work on UTF-16 text.
 */
#include "books/LedgerAccount.h"

#include "books/JournalEntry.h"
#include "base/Regex.h"

#include <set>

namespace qor {

namespace {

// The order must match the offsets in ledgerAccount; the trailing space lets a WHERE clause
// follow.
const char* const accountColumns = "SELECT id, code, name, type, active, cash_flow, current FROM accounts ";

// Cash accounts are assets 1000 to 1099, investing assets 1500 to 1599; long-term liabilities
// and equity are financing; assets below 1400 and liabilities outside 2600 to 2699 are current.
const char* const classification =
    "UPDATE accounts SET\n"
    "    cash_flow = CASE\n"
    "        WHEN type IN ('revenue', 'expense') THEN NULL\n"
    "        WHEN type = 'asset' AND CAST(code AS INTEGER) BETWEEN 1000 AND 1099 THEN 'cash'\n"
    "        WHEN type = 'asset' AND CAST(code AS INTEGER) BETWEEN 1500 AND 1599 THEN 'investing'\n"
    "        WHEN type = 'liability' AND CAST(code AS INTEGER) >= 2500 THEN 'financing'\n"
    "        WHEN type = 'equity' THEN 'financing'\n"
    "        ELSE 'operating' END,\n"
    "    current = CASE type\n"
    "        WHEN 'asset' THEN CAST(code AS INTEGER) < 1400\n"
    "        WHEN 'liability' THEN NOT CAST(code AS INTEGER) BETWEEN 2600 AND 2699\n"
    "        ELSE NULL END\n"
    "WHERE id = ?1";

// Line breaks are control characters in Unicode, not space separators, so they do not match, while
// a no-break space does.
bool spaceOrTab(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

} // namespace

// These texts are stored in the type column and compared in the classification SQL, so changing
// one here means changing both.
std::string rawValue(AccountType type) {
    switch (type) {
    case AccountType::asset:
        return "asset";
    case AccountType::liability:
        return "liability";
    case AccountType::equity:
        return "equity";
    case AccountType::revenue:
        return "revenue";
    case AccountType::expense:
        return "expense";
    }
    return "asset";
}

// Searching through rawValue keeps the two directions in step; a type missing from allAccountTypes
// would never be found.
std::optional<AccountType> accountType(const std::string& text) {
    for (AccountType type : allAccountTypes)
        if (rawValue(type) == text) return type;
    return std::nullopt;
}

int normalSign(AccountType type) { return type == AccountType::asset || type == AccountType::expense ? 1 : -1; }

std::string rawValue(CashFlowSection section) {
    switch (section) {
    case CashFlowSection::cash:
        return "cash";
    case CashFlowSection::operating:
        return "operating";
    case CashFlowSection::investing:
        return "investing";
    case CashFlowSection::financing:
        return "financing";
    }
    return "operating";
}

std::optional<CashFlowSection> cashFlowSection(const std::string& text) {
    for (CashFlowSection section :
         {CashFlowSection::cash, CashFlowSection::operating, CashFlowSection::investing, CashFlowSection::financing})
        if (rawValue(section) == text) return section;
    return std::nullopt;
}

// A start other than 0 reads an account out of a wider row. An unknown type falls back to asset,
// and an account is inactive only when the column holds 0, so NULL reads as active.
LedgerAccount ledgerAccount(const SQLRow& row, std::size_t at) {
    LedgerAccount account;
    account.id = row[at].intValue().value_or(0);
    account.code = row[at + 1].textValue().value_or("");
    account.name = row[at + 2].textValue().value_or("");
    account.type = accountType(row[at + 3].textValue().value_or("")).value_or(AccountType::asset);
    account.active = row[at + 4].intValue() != std::optional<std::int64_t>(0);
    if (auto section = row[at + 5].textValue()) account.cashFlow = cashFlowSection(*section);
    if (auto current = row[at + 6].intValue()) account.current = *current != 0;
    return account;
}

std::vector<LedgerAccount> readAccounts(const std::string& condition, const std::vector<SQLValue>& values,
                                        const SQLConnection& c) {
    std::vector<LedgerAccount> accounts;
    // Sorting by the number puts code 900 before 1000, which text order would reverse; the code
    // itself settles equal numbers.
    for (const SQLRow& row :
         c.query(std::string(accountColumns) + "WHERE " + condition + " ORDER BY CAST(code AS INTEGER), code", values))
        accounts.push_back(ledgerAccount(row));
    return accounts;
}

std::int64_t insertAccount(const std::string& code, const std::string& name, AccountType type, const SQLConnection& c) {
    c.execute("INSERT INTO accounts (code, name, type) VALUES (?1, ?2, ?3)", {code, name, rawValue(type)});
    // This must come right after the insert on the same connection, since another insert would
    // replace the row id.
    const std::int64_t id = c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
    // An asset with code 1050 becomes cash and current, one with 1550 investing and not current,
    // and a liability with 2650 financing and not current. Revenue and expense accounts get NULL
    // for both.
    c.execute(classification, {id});
    return id;
}

void requireActiveAccounts(const std::vector<std::int64_t>& accountIDs, const SQLConnection& c) {
    if (accountIDs.empty()) return;
    std::set<std::int64_t> active;
    // The active ids are read once, so a long list of lines costs one query; an empty list returns
    // before it.
    for (const SQLRow& row : c.query("SELECT id FROM accounts WHERE active = 1"))
        if (auto id = row[0].intValue()) active.insert(*id);
    for (std::int64_t id : accountIDs)
        if (!active.count(id)) throw LedgerError("Every line needs an active account.");
}

// Both ends move by whole code points, so a surrogate pair is not split. Text of nothing but
// spaces ends with start equal to end and gives an empty string.
std::string trimmedOfSpaces(const std::string& text) {
    UText16 t = u16(text);
    int32_t start = 0, end = t.length();
    while (start < end && spaceOrTab(t.char32At(start))) start = t.moveIndex32(start, 1);
    while (end > start && spaceOrTab(t.char32At(t.moveIndex32(end, -1)))) end = t.moveIndex32(end, -1);
    return utf8(slice(t, start, end));
}

std::string trimmedOfWhite(const std::string& text) { return utf8(trimmed(u16(text))); }

} // namespace qor
