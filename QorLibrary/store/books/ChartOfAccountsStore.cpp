// The chart of accounts: listing, adding, renaming and switching accounts, the bank and card accounts,
// the category map, new bank and card accounts made from a name the person typed, and the join of a
// statement's account into the typed account it duplicates, with its bank lines, reconciliations and
// mapping.

#include "store/books/ChartOfAccountsStore.h"
#include "bank/FundingAccounts.h"
#include "bank/AccountJoin.h"
#include "store/books/ReconciliationStore.h"
#include "store/money/CategoryStore.h"
#include "store/money/CoverageStore.h"
#include "books/JournalEntry.h"
#include "base/Regex.h"

#include <algorithm>
#include <set>

namespace qor {

// Accounts, category links and funding mappings are kept in the library database, and a
// funding_accounts row ties a kind and an issuer key to a ledger account. Plain reads and single
// updates borrow the connection, while adding an account runs in a transaction so that the check
// and the insert see the same state. A join starts from findSuggestions, which pairs accounts
// holding bank lines with statements of a like name and matching lines. join then moves the
// statement account's rows step by step in one custody transaction, where later steps rely on
// earlier ones having moved their rows.
ChartOfAccountsStore::ChartOfAccountsStore(StoreCore& core) : core_(core) {}

std::vector<LedgerAccount> ChartOfAccountsStore::accounts() {
    // The condition "1" is true for every row, so inactive accounts are listed too.
    return core_.database().withConnection([](const SQLConnection& c) { return readAccounts("1", {}, c); });
}

std::int64_t ChartOfAccountsStore::addAccount(const std::string& code, const std::string& name, AccountType type) {
    const std::string trimmedCode = trimmedOfSpaces(code), trimmedName = trimmedOfSpaces(name);
    if (trimmedCode.empty() || trimmedName.empty()) throw LedgerError("An account needs a code and a name.");
    // The code is compared after trimming, so " 1000 " clashes with an existing "1000".
    return core_.database().transaction([&](const SQLConnection& c) {
        if (!c.query("SELECT 1 FROM accounts WHERE code = ?1", {trimmedCode}).empty())
            throw LedgerError("Account code " + trimmedCode + " is taken.");
        return insertAccount(trimmedCode, trimmedName, type, c);
    });
}

void ChartOfAccountsStore::renameAccount(std::int64_t id, const std::string& name) {
    const std::string trimmedName = trimmedOfSpaces(name);
    if (trimmedName.empty()) throw LedgerError("An account needs a name.");
    // An id that matches no account updates nothing and raises no error.
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE accounts SET name = ?2 WHERE id = ?1", {id, trimmedName});
    });
}

void ChartOfAccountsStore::setAccountActive(std::int64_t id, bool active) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE accounts SET active = ?2 WHERE id = ?1", {id, active ? 1 : 0});
    });
}

std::vector<LedgerAccount> ChartOfAccountsStore::bankAccounts() {
    return core_.database().withConnection([](const SQLConnection& c) {
        // An account needs to meet only one of the three conditions, so one with imported lines
        // counts even when it has no funding mapping.
        return readAccounts("cash_flow = 'cash' OR id IN (SELECT account_id FROM funding_accounts)\n"
                            "    OR id IN (SELECT account_id FROM bank_imports)",
                            {}, c);
    });
}

// Categories without an account are left out of the map, so a failed lookup means the category is
// unmapped.
std::map<std::int64_t, std::int64_t> ChartOfAccountsStore::categoryAccounts() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, account_id FROM categories WHERE account_id IS NOT NULL");
    });
    std::map<std::int64_t, std::int64_t> map;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue(), account = row[1].intValue(); id && account) map[*id] = *account;
    return map;
}

// Passing no account clears the link, and categoryAccounts then leaves the category out.
void ChartOfAccountsStore::setCategoryAccount(std::int64_t categoryID, std::optional<std::int64_t> accountID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE categories SET account_id = ?2 WHERE id = ?1", {categoryID, SQLValue(accountID)});
    });
}

namespace {

std::string trimmedOfBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\v\f");
    // Text of blanks alone has to return here, because substr throws when it starts at npos. For "
    // Main\t" the first kept position is 2 and the last 5, which gives the four letters.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\v\f") - first + 1);
}

} // namespace

// The transaction keeps the search for a free key and the creation of the account together.
std::int64_t ChartOfAccountsStore::addFundingAccount(const std::string& typed, bool card) {
    return core_.database().transaction([&](const SQLConnection& c) { return newFundingAccount(typed, card, c); });
}

// Runs inside the caller's transaction, so an import that makes its account here can undo both
// together.
std::int64_t ChartOfAccountsStore::newFundingAccount(const std::string& typed, bool card, const SQLConnection& c) {
    const std::string name = trimmedOfBlanks(typed);
    const std::string key = FundingAccounts::nameKey(name);
    // Only keys of the same kind are gathered, so a bank account and a card may share a name
    // without either being numbered.
    std::set<std::string> used;
    for (const SQLRow& row :
         c.query("SELECT lower(issuer) FROM funding_accounts WHERE source = ?1", {std::string(card ? "card" : "bank")}))
        used.insert(row[0].textValue().value_or(""));
    // The first account takes the bare key and later ones a number. With "main" and "main #2"
    // taken, n ends at 3 and the new key is "main #3".
    std::int64_t n = 1;
    while (used.count(n == 1 ? key : key + " #" + std::to_string(n))) ++n;
    // The account name carries the number without the "#": a card typed as "Main" becomes "Main
    // Card", and the third one "Main Card 3". With nothing typed, a general name stands in.
    std::string accountName =
        name.empty() ? (card ? "Credit Card" : "Bank Account") : name + (card ? " Card" : " Account");
    if (n > 1) accountName += " " + std::to_string(n);
    return FundingAccounts::createAccount(n == 1 ? key : key + " #" + std::to_string(n), accountName, card, c);
}

namespace {

// Marks where the last-four part of an issuer text begins.
const std::string bullets = "\xE2\x80\xA2\xE2\x80\xA2"; // "••"
constexpr const char* noLongerOne = "These accounts no longer look like one; nothing was joined.";

// These words are the values of the source column in funding_accounts, so mapping rows and
// statement keys can be compared as text.
std::string kindWord(const FundingAccounts::Statement& statement) { return statement.card ? "card" : "bank"; }

// The issuer text of a typed account's mapping, less a last-four part and a trailing "#12".
std::string rootKeyOfIssuer(const FundingAccounts& funding, const std::string& issuer) {
    static const Regex number(R"(\s#\d+$)", u"#");
    // Without bullets find gives npos and the whole text is kept. "main #2" loses its number and
    // "main ••1234" its last four, so both come down to the root key of "main".
    const std::string cut = issuer.substr(0, issuer.find(bullets));
    return funding.rootKey(utf8(trimmed(number.replacingAll(u16(cut), u""))));
}

// Accounts with bank lines whose mappings carry no last four, each with its name keys.
std::map<std::int64_t, std::set<std::string>> typedAccountKeys(const SQLConnection& c, const FundingAccounts& funding) {
    std::map<std::int64_t, std::set<std::string>> keys;
    // Accounts are taken out only after the loop. One account can have several mappings, and a
    // later row without a last four would otherwise bring it back.
    std::set<std::int64_t> withLastFour;
    for (const SQLRow& row : c.query("SELECT f.account_id, f.source, f.issuer FROM funding_accounts f\n"
                                     "WHERE EXISTS (SELECT 1 FROM bank_imports b WHERE b.account_id = f.account_id)")) {
        const std::int64_t account = row[0].intValue().value_or(0);
        const std::string issuer = row[2].textValue().value_or("");
        if (issuer.find(bullets) != std::string::npos) withLastFour.insert(account);
        // The kind in front keeps a bank name from matching a card of the same name.
        keys[account].insert(row[1].textValue().value_or("") + "|" + rootKeyOfIssuer(funding, issuer));
    }
    for (std::int64_t account : withLastFour) keys.erase(account);
    return keys;
}

// The institution is preferred to the issuer, and a general name is used when both are empty. A
// card of "North" with last four 1234 reads "North Card ••1234".
std::string displayName(const FundingAccounts::Statement& statement) {
    const std::string& known = statement.institution.empty() ? statement.issuer : statement.institution;
    std::string name = known.empty() ? (statement.card ? "Credit Card" : "Bank Account")
                                     : known + (statement.card ? " Card" : " Account");
    if (statement.lastFour) name += " " + bullets + *statement.lastFour;
    return name;
}

// The lines of all statements that share a key, gathered across documents so that they are matched
// against the bank lines together.
struct StatementGroup {
    FundingAccounts::Statement statement;
    std::vector<BankLine> lines;
};

// This text identifies a statement's account in the groups and in a suggestion's card field.
// mapStatement finds the statement again by building the same text, so both must keep using this
// function. Without issuer keys only the kind and the bar remain.
std::string statementKey(const FundingAccounts& funding, const FundingAccounts::Statement& statement) {
    const std::vector<std::string> keys = funding.issuerKeys(statement);
    return kindWord(statement) + "|" + (keys.empty() ? "" : keys.front());
}

std::vector<JoinSuggestion> findSuggestions(const SQLConnection& c) {
    FundingAccounts funding(c, false);
    const auto typed = typedAccountKeys(c, funding);
    // Without a typed account there is nothing to suggest, and the statement lines needn't be
    // read.
    if (typed.empty()) return {};
    std::map<std::string, StatementGroup> groups;
    for (StatementLine& line : CoverageStore::statementLines(c, nullptr)) {
        StatementGroup& group = groups[statementKey(funding, line.statement)];
        // Each line overwrites the group's statement, so the last one read supplies the names and
        // last four used further down.
        group.statement = line.statement;
        group.lines.push_back(std::move(line.line));
    }
    // The description is left empty, so matching has only the date and the amount of a bank line
    // to go on.
    std::map<std::int64_t, std::vector<BankLine>> bankLines;
    for (const SQLRow& row : c.query("SELECT account_id, date, cents FROM bank_imports ORDER BY id"))
        bankLines[row[0].intValue().value_or(0)].push_back(
            {row[1].textValue().value_or(""), "", row[2].intValue().value_or(0), std::nullopt});
    std::map<std::int64_t, std::string> names;
    for (const SQLRow& row : c.query("SELECT id, name FROM accounts"))
        names[row[0].intValue().value_or(0)] = row[1].textValue().value_or("");
    std::vector<JoinSuggestion> out;
    for (const auto& [account, keys] : typed) {
        std::vector<JoinSuggestion> found;
        for (const auto& [key, group] : groups) {
            const auto statementNames = group.statement.names();
            // One shared name is enough, compared by kind and root key in the form
            // typedAccountKeys stores.
            const bool shared = std::any_of(statementNames.begin(), statementNames.end(), [&](const std::string& name) {
                return keys.count(kindWord(group.statement) + "|" + funding.rootKey(name)) > 0;
            });
            if (!shared) continue;
            // A statement without an account yet gives an empty value, which never equals the
            // typed account, so it can still be suggested. One already mapped to the typed account
            // has nothing to join.
            const auto cardAccount = funding.account(group.statement);
            if (cardAccount == account) continue;
            const auto pairs = std::int64_t(matchBankLines(bankLines[account], group.lines, 3).size());
            // A like name alone is not enough: at least one line has to match.
            if (pairs == 0) continue;
            const auto cardName = cardAccount ? names.find(*cardAccount) : names.end();
            found.push_back({account, names[account], key, cardAccount,
                             cardName == names.end() ? displayName(group.statement) : cardName->second, pairs});
        }
        // Only the groups with the most matched lines stay for each typed account, and ties all
        // stay: of 8, 8 and 3 pairs, both with 8 are suggested.
        std::int64_t most = 0;
        for (const JoinSuggestion& s : found) most = std::max(most, s.pairs);
        for (JoinSuggestion& s : found)
            if (s.pairs == most) out.push_back(std::move(s));
    }
    return out;
}

// D's bank lines that K already holds: K's copy takes D's category when it has none and D's
// records under its own key; then every line left on D goes. The number deleted.
std::int64_t mergeDuplicateBankLines(std::int64_t kept, std::int64_t dropped, const SQLConnection& c) {
    // Two lines are the same when date, description, cents and occurrence agree. The occurrence
    // keeps apart equal lines that appear more than once.
    const SQLRows pairs = c.query("SELECT o.id, t.id FROM bank_imports o JOIN bank_imports t\n"
                                  "    ON t.account_id = ?1 AND t.date = o.date AND t.description = o.description\n"
                                  "    AND t.cents = o.cents AND t.occurrence = o.occurrence\n"
                                  "WHERE o.account_id = ?2 ORDER BY o.id",
                                  {kept, dropped});
    // A category already set on the kept line wins. This and the rekeying must run before the
    // delete, since the subquery reads the line that is about to go.
    for (const SQLRow& row : pairs)
        c.execute("UPDATE bank_imports SET category_id = (SELECT category_id FROM bank_imports WHERE id = ?1)\n"
                  "WHERE id = ?2 AND category_id IS NULL",
                  {row[0], row[1]});
    for (const SQLRow& row : pairs)
        CategoryStore::rekeyTransaction(c, "import:" + std::to_string(row[0].intValue().value_or(0)),
                                        "import:" + std::to_string(row[1].intValue().value_or(0)), false);
    // This removes every line still on the dropped account, paired or not, so the caller must
    // first move those that can move. changes() reports on the latest statement and has to be read
    // directly after it.
    c.execute("DELETE FROM bank_imports WHERE account_id = ?1", {dropped});
    return c.changes();
}

// Reconciliation entries of K with a line on D, reversed and posted again on K; their events.
std::vector<CustodyEvent> moveReconciliationEntries(std::int64_t kept, std::int64_t dropped, const SQLConnection& c) {
    // Looks for reconciliations under the kept account, so they must have been moved there
    // already. An entry can be found both as an opening entry and through its custody event, and
    // the grouping makes sure it is moved once. Reversals, entries already reversed and entries
    // listed in ledger_sources are left out.
    const SQLRows rows = c.query(
        "WITH owned (entry, reconciliation) AS (\n"
        "    SELECT opening_entry, id FROM reconciliations WHERE account_id = ?1 AND opening_entry IS NOT NULL\n"
        "    UNION ALL\n"
        "    SELECT CAST(json_extract(v.payload, '$.entry') AS INTEGER), r.id FROM custody_events v\n"
        "        JOIN reconciliations r ON r.account_id = ?1\n"
        "            AND json_extract(v.payload, '$.reconciliation') = CAST(r.id AS TEXT)\n"
        "    WHERE v.type = 'ledger_entry')\n"
        "SELECT o.entry, min(o.reconciliation) FROM owned o JOIN journal_entries e ON e.id = o.entry\n"
        "WHERE e.reverses IS NULL\n"
        "    AND NOT EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses = e.id)\n"
        "    AND NOT EXISTS (SELECT 1 FROM ledger_sources s WHERE s.entry_id = e.id)\n"
        "    AND EXISTS (SELECT 1 FROM journal_lines l WHERE l.entry_id = e.id AND l.account_id = ?2)\n"
        "GROUP BY o.entry ORDER BY o.entry",
        {kept, dropped});
    std::vector<CustodyEvent> events;
    for (const SQLRow& row : rows) {
        const std::int64_t old = row[0].intValue().value_or(0);
        const std::string reconciliation = std::to_string(row[1].intValue().value_or(0));
        const std::vector<JournalEntry> read = readJournalEntries("e.id = ?1", {old}, c);
        if (read.empty()) continue;
        const JournalEntry& entry = read.front();
        events.push_back(insertReversal(old, std::nullopt, c).second);
        // The new entry keeps the date, the memo and all amounts, and only the account on the
        // dropped account's lines changes. A debit of 500 on the dropped account becomes a debit
        // of 500 on the kept one, so the entry balances as before.
        EntryDraft draft{entry.date, entry.memo, std::nullopt, std::nullopt, entry.lines};
        for (JournalLine& line : draft.lines)
            if (line.accountID == dropped) line.accountID = kept;
        auto [posted, event] = insertEntry(draft, c);
        // Stored as text because the query above compares it with the reconciliation's id cast to
        // text.
        event.data["reconciliation"] = reconciliation;
        events.push_back(std::move(event));
        ReconciliationStore::carryTicks(old, posted, c);
        // Without this the reconciliation would go on naming an opening entry that has just been
        // reversed.
        c.execute("UPDATE reconciliations SET opening_entry = ?2 WHERE opening_entry = ?1", {old, posted});
    }
    return events;
}

// The statement's funding keys, every one of them, now name the kept account.
void mapStatement(const std::string& card, std::int64_t kept, const SQLConnection& c) {
    // Lines that share the first key can differ in their other keys, so every line of the
    // statement is visited. A key that already names another account is replaced, and writing the
    // same key again for a later line changes nothing.
    FundingAccounts funding(c, false);
    for (const StatementLine& line : CoverageStore::statementLines(c, nullptr)) {
        if (statementKey(funding, line.statement) != card) continue;
        for (const std::string& key : funding.issuerKeys(line.statement))
            c.execute("INSERT OR REPLACE INTO funding_accounts (source, issuer, account_id) VALUES (?1, ?2, ?3)",
                      {kindWord(line.statement), key, kept});
    }
}

} // namespace

std::vector<JoinSuggestion> ChartOfAccountsStore::joinSuggestions() {
    return core_.database().withConnection([](const SQLConnection& c) { return findSuggestions(c); });
}

void ChartOfAccountsStore::join(const JoinSuggestion& suggestion) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        // The suggestions are worked out again inside the transaction, so one that no longer holds
        // throws before anything is written.
        const std::vector<JoinSuggestion> current = findSuggestions(c);
        if (std::find(current.begin(), current.end(), suggestion) == current.end()) throw LedgerError(noLongerOne);
        std::vector<CustodyEvent> events;
        // A statement without an account has no rows to move, and the join then only writes its
        // mapping. With one, its rows move to the typed account, while the emptied account itself
        // stays in the chart.
        if (suggestion.cardAccount) {
            const std::int64_t kept = suggestion.typed, dropped = *suggestion.cardAccount;
            c.execute("UPDATE funding_accounts SET account_id = ?1 WHERE account_id = ?2", {kept, dropped});
            // Rows that would break a uniqueness rule on the kept account stay behind, and the
            // merge below deals with them. The order matters: run first, the merge would delete
            // every line of the dropped account, including those the kept one lacks.
            c.execute("UPDATE OR IGNORE bank_imports SET account_id = ?1 WHERE account_id = ?2", {kept, dropped});
            // The copies K already had go, and their going is on record like any deleted bank line.
            if (const std::int64_t deleted = mergeDuplicateBankLines(kept, dropped, c))
                events.push_back({"bank_rows_deleted", std::nullopt, {{"count", std::to_string(deleted)}}, {}});
            // Must come before moveReconciliationEntries, which finds its entries through
            // reconciliations of the kept account.
            c.execute("UPDATE reconciliations SET account_id = ?1 WHERE account_id = ?2", {kept, dropped});
            for (CustodyEvent& event : moveReconciliationEntries(kept, dropped, c)) events.push_back(std::move(event));
        }
        mapStatement(suggestion.card, suggestion.typed, c);
        return events;
    });
}

} // namespace qor
