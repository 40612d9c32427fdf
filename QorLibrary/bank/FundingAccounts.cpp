/*
 * Finds the ledger account behind a bank or card statement through text keys made of its
 * institution and issuer names, with the last four digits added when known. The constructor loads
 * the stored mappings, the entity roots and the accounts that have imported bank lines, and
 * account() searches those maps without asking the database. What it finds goes through
 * remember(), which spreads the account over the statement's other keys and stores the new ones
 * only when writes are on. createAccount() is static and changes no instance, so its result has to
 * be handed to remember() before an existing instance knows it.
 */
#include "bank/FundingAccounts.h"

#include "base/DocumentKind.h"
#include "cards/DocumentCard.h"
#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"
#include "base/Regex.h"

#include <algorithm>

namespace qor {

namespace {

// Part of the stored keys as well as of account names: with other characters here, rows already in
// funding_accounts would no longer match.
const std::string bullets = "\xE2\x80\xA2\xE2\x80\xA2"; // "••"

// Lower-cased, letters, digits and white space only, re-spaced.
std::string plainName(const std::string& text) {
    std::string out;
    for (const UText16& word :
         runsOf(u16(filteredScalars(utf8(lowered(u16(text))))), [](UChar32 c) { return !isWhite(c); }))
        out += (out.empty() ? "" : " ") + utf8(word);
    return out;
}

std::string source(bool card) { return card ? "card" : "bank"; }

} // namespace

namespace {

// A statement from its card's type, issuer, institution and account number.
FundingAccounts::Statement statementOf(const std::optional<std::string>& type, const std::optional<std::string>& issuer,
                                       const std::optional<std::string>& institution,
                                       std::optional<std::string> accountNumber) {
    FundingAccounts::Statement statement;
    // A missing type compares unequal, so such a statement counts as a bank's.
    statement.card = type == DocumentKind::cardStatement;
    statement.issuer = trimmedOfSpaces(issuer.value_or(""));
    statement.institution = trimmedOfSpaces(institution.value_or(""));
    // Filled only to borrow accountLastFour(); without an account number the digits stay unset.
    CardStatement card;
    card.accountNumber = std::move(accountNumber);
    if (card.accountNumber) statement.lastFour = card.accountLastFour();
    return statement;
}

} // namespace

FundingAccounts::Statement FundingAccounts::Statement::fromRow(const SQLRow& row, std::size_t column) {
    return statementOf(row[column].textValue(), row[column + 1].textValue(), row[column + 2].textValue(),
                       row[column + 3].textValue());
}

FundingAccounts::Statement FundingAccounts::Statement::fromStep(const SQLStep& row, int column) {
    return statementOf(row.textValue(column), row.textValue(column + 1), row.textValue(column + 2),
                       row.textValue(column + 3));
}

// Never returns an empty list, so a statement without names still yields a key. The institution
// comes first, which gives its keys precedence in account().
std::vector<std::string> FundingAccounts::Statement::names() const {
    std::vector<std::string> out;
    if (!institution.empty()) out.push_back(institution);
    if (!issuer.empty()) out.push_back(issuer);
    if (out.empty()) out.push_back("");
    return out;
}

std::string FundingAccounts::nameKey(const std::string& text) { return plainName(EntityName::key(text)); }

FundingAccounts::FundingAccounts(const SQLConnection& connection, bool writes)
    : connection_(connection), writes_(writes) {
    // createAccount() stores the issuer as its caller passed it, so it is lowered here to meet the
    // lower-cased lookup keys.
    for (const SQLRow& row : connection.query("SELECT source, lower(issuer), account_id FROM funding_accounts"))
        accounts_[row[0].textValue().value_or("") + "|" + row[1].textValue().value_or("")] =
            row[2].intValue().value_or(0);
    for (const auto& [name, root] : EntityResolver::rootsOf({}, storedEntityDecisions(connection)))
        roots_[plainName(name)] = plainName(root);
    // The inverse of roots_, by which nameKeys() reaches all the names decided to be one entity.
    for (const auto& [name, root] : roots_) groups_[root].push_back(name);
    // Asked of each account, one look in the bank lines' index each, rather than read off every line.
    for (const SQLRow& row : connection.query("SELECT id FROM accounts a\n"
                                              "WHERE EXISTS (SELECT 1 FROM bank_imports b WHERE b.account_id = a.id)"))
        withCSV_.insert(row[0].intValue().value_or(0));
}

// A name without an entity decision is its own root.
std::string FundingAccounts::rootKey(const std::string& name) const {
    const std::string key = nameKey(name);
    const auto it = roots_.find(key);
    return it == roots_.end() ? key : it->second;
}

// The order counts, since account() falls back on the first match: for each name its root, then
// its own key, then the rest of the group. A repeated key keeps its earliest place.
std::vector<std::string> FundingAccounts::nameKeys(const Statement& statement) const {
    std::vector<std::string> keys;
    auto add = [&keys](const std::string& key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    for (const std::string& name : statement.names()) {
        const std::string root = rootKey(name);
        add(root);
        add(nameKey(name));
        if (auto group = groups_.find(root); group != groups_.end())
            for (const std::string& member : group->second) add(member);
    }
    return keys;
}

std::vector<std::string> FundingAccounts::issuerKeys(const Statement& statement) const {
    std::vector<std::string> keys = nameKeys(statement);
    if (!statement.lastFour) return keys;
    // With the digits 1234, "first bank" becomes "first bank ••1234" and an empty key becomes
    // "••1234", with no leading space.
    for (std::string& key : keys) key = (key.empty() ? "" : key + " ") + bullets + *statement.lastFour;
    return keys;
}

std::optional<std::int64_t> FundingAccounts::account(const Statement& statement) {
    if (auto settled = settled_.find(statement); settled != settled_.end()) return settled->second;
    std::vector<std::int64_t> found;
    for (const std::string& key : issuerKeys(statement))
        if (auto it = accounts_.find(source(statement.card) + "|" + key); it != accounts_.end())
            found.push_back(it->second);
    // A miss is not kept in settled_, so a mapping remembered later under a shared key is still
    // found.
    if (found.empty()) return std::nullopt;
    // The keys can lead to different accounts; the first with imported bank lines wins, else the
    // first found.
    const auto withLines =
        std::find_if(found.begin(), found.end(), [&](std::int64_t id) { return withCSV_.count(id) > 0; });
    return remember(statement, withLines == found.end() ? found.front() : *withLines);
}

std::int64_t FundingAccounts::remember(const Statement& statement, std::int64_t account) {
    settled_[statement] = account;
    for (const std::string& key : issuerKeys(statement)) {
        // emplace leaves a key that already has an account as it is. Only keys new to the map are
        // written, and OR IGNORE lets a row stored since loading pass.
        const auto [it, added] = accounts_.emplace(source(statement.card) + "|" + key, account);
        if (!added || !writes_) continue;
        connection_.execute("INSERT OR IGNORE INTO funding_accounts (source, issuer, account_id) VALUES (?1, ?2, ?3)",
                            {source(statement.card), key, account});
    }
    return account;
}

// "First Bank" with the digits 1234 gives "First Bank Card ••1234" for a card; a bank statement
// with no names or digits gives "Bank Account".
std::string FundingAccounts::accountName(const Statement& statement) {
    const std::string base = statement.institution.empty() ? statement.issuer : statement.institution;
    std::string name = base.empty() ? (statement.card ? "Credit Card" : "Bank Account")
                                    : base + (statement.card ? " Card" : " Account");
    if (statement.lastFour) name += " " + bullets + *statement.lastFour;
    return name;
}

std::int64_t FundingAccounts::createAccount(const std::string& issuer, const std::string& name, bool card,
                                            const SQLConnection& c) {
    // Both ends are included. With 1030, 1031 and 1033 taken, the next bank account gets 1032.
    const std::int64_t first = card ? 2110 : 1030, last = card ? 2199 : 1099;
    // The lowest code of the range that no account holds, so one taken top code does not end the range.
    const SQLRows free =
        c.query("WITH RECURSIVE range(code) AS (SELECT ?1 UNION ALL SELECT code + 1 FROM range WHERE code < ?2)\n"
                "SELECT min(code) FROM range WHERE code NOT IN\n"
                "    (SELECT CAST(code AS INTEGER) FROM accounts WHERE CAST(code AS INTEGER) BETWEEN ?1 AND ?2)",
                {first, last});
    // min() over no rows still returns one row, holding null, so a full range shows as a missing
    // value and not as an empty result.
    const auto code = free.empty() ? std::nullopt : free[0][0].intValue();
    if (!code) throw LedgerError("No account codes left for " + name + ".");
    const std::int64_t id =
        insertAccount(std::to_string(*code), name, card ? AccountType::liability : AccountType::asset, c);
    c.execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES (?1, ?2, ?3)",
              {source(card), issuer, id});
    return id;
}

} // namespace qor
