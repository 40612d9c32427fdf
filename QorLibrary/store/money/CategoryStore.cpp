// Categories, merchant rules and budgets; account merges and anomaly dismissals.

#include "store/money/CategoryStore.h"
#include "money/EventState.h"
#include "books/JournalEntry.h"
#include "base/Regex.h"
#include "base/StoreTime.h"

#include <unicode/unistr.h>

namespace qor {

namespace {

// Strips spaces and tabs at both ends and keeps those inside. A name of nothing else becomes
// empty, which addCategory refuses.
std::string trimmedName(const std::string& name) {
    const std::size_t start = name.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return name.substr(start, name.find_last_not_of(" \t") - start + 1);
}

// Counts code points rather than bytes, so an accented letter that takes two bytes in UTF-8
// doesn't make a merchant rule look longer than it reads.
std::int64_t characterCount(const std::string& text) { return icu::UnicodeString::fromUTF8(text).countChar32(); }

} // namespace

CategoryStore::CategoryStore(StoreCore& core) : core_(core) {}

std::string TransactionKey::text() const {
    return std::to_string(documentID) + "|" + date + "|" + merchant + "|" + std::to_string(cents);
}

// Keys are lower-cased to suit the lower-cased descriptions they are searched in. When two stored
// merchants fold to the same key, emplace keeps the one read first.
MerchantRules merchantRuleMap(const SQLConnection& c) {
    MerchantRules rules;
    for (const SQLRow& row : c.query("SELECT merchant, category_id FROM merchant_rules"))
        rules.emplace(lowered(row[0].textValue().value_or("")), row[1].intValue().value_or(0));
    return rules;
}

// The longest rule found anywhere in the description wins: with rules for "market" and "market
// hall", the text "MARKET HALL 12" takes "market hall".
std::optional<std::string> matchingRuleMerchant(const std::string& description, const MerchantRules& rules) {
    const std::string text = lowered(description);
    std::optional<std::string> best;
    std::int64_t bestLength = 0;
    // Rules are in text order, so the first of equally long keys is kept.
    for (const auto& [merchant, category] : rules) {
        // An empty key is found in every text, so it would match all descriptions that no other
        // rule fits.
        if (merchant.empty() || text.find(merchant) == std::string::npos) continue;
        const std::int64_t length = characterCount(merchant);
        if (best && length <= bestLength) continue;
        best = merchant;
        bestLength = length;
    }
    return best;
}

std::optional<std::int64_t> ruleCategory(const std::string& description, const MerchantRules& rules) {
    const auto merchant = matchingRuleMerchant(description, rules);
    if (!merchant) return std::nullopt;
    // The merchant came out of this same map, so the lookup can't throw.
    return rules.at(*merchant);
}

// Reads the rules and the categories' accounts once and returns a function that owns both, so it
// can resolve many transactions without further queries. Rules or accounts changed afterwards are
// seen only by a new resolver.
CategoryAccountResolver categoryAccountResolver(const SQLConnection& c) {
    MerchantRules rules = merchantRuleMap(c);
    std::map<std::int64_t, std::optional<std::int64_t>> accounts;
    for (const SQLRow& row : c.query("SELECT id, account_id FROM categories"))
        accounts[row[0].intValue().value_or(0)] = row[1].intValue();
    return [rules = std::move(rules), accounts = std::move(accounts)](std::optional<std::int64_t> category,
                                                                      const std::string& description) {
        // A category chosen for the transaction goes before any rule, and the description is
        // searched only when there is none.
        const auto chosen = category ? category : ruleCategory(description, rules);
        // No category, an unknown category and a category without an account all end in no
        // account.
        const auto found = chosen ? accounts.find(*chosen) : accounts.end();
        return found == accounts.end() ? std::nullopt : found->second;
    };
}

std::vector<TransactionCategory> CategoryStore::transactionCategories() {
    return core_.database().withConnection([](const SQLConnection& c) {
        std::vector<TransactionCategory> categories;
        for (const SQLRow& row : c.query("SELECT id, name, icon, color FROM categories ORDER BY sort_order"))
            categories.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""),
                                  row[2].textValue().value_or(""), row[3].textValue().value_or("")});
        return categories;
    });
}

std::map<TransactionKey, std::int64_t> CategoryStore::categorizedTransactions() {
    return core_.database().withConnection([](const SQLConnection& c) {
        std::map<TransactionKey, std::int64_t> chosen;
        for (const SQLRow& row :
             c.query("SELECT document_id, date, merchant, cents, category_id FROM transaction_categories"))
            chosen[{row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue().value_or(""),
                    row[3].intValue().value_or(0)}] = row[4].intValue().value_or(0);
        return chosen;
    });
}

MerchantRules CategoryStore::merchantRules() {
    return core_.database().withConnection([](const SQLConnection& c) { return merchantRuleMap(c); });
}

void CategoryStore::setMerchantRule(const std::string& merchant, std::optional<std::int64_t> category) {
    // Removing a rule takes a read and possibly several deletes, which the transaction keeps
    // together.
    core_.database().transaction([&](const SQLConnection& c) {
        if (category) {
            c.execute("INSERT OR REPLACE INTO merchant_rules (merchant, category_id) VALUES (?1, ?2)",
                      {merchant, *category});
            return;
        }
        // Rules are listed and matched lower-cased beyond ASCII, which the column's collation does not
        // fold: the rule goes whose stored text lower-cases to the same text.
        const std::string key = lowered(merchant);
        // Each stored spelling is folded and compared here, so all rows that fold to the key go,
        // not just the first. The binary comparison in the delete then removes exactly the
        // spelling that was read.
        for (const SQLRow& row : c.query("SELECT merchant FROM merchant_rules")) {
            const std::string stored = row[0].textValue().value_or("");
            if (lowered(stored) == key)
                c.execute("DELETE FROM merchant_rules WHERE merchant = ?1 COLLATE BINARY", {stored});
        }
    });
}

// A choice with an import ID is written on that bank import's own row and its transaction key
// isn't used. Otherwise the key's row is replaced, or deleted when the category is none. It opens
// no transaction itself, so setCategories can run many choices in one.
void CategoryStore::applyCategory(const SQLConnection& c, const CategoryChoice& choice) {
    const TransactionKey& k = choice.key;
    if (choice.importID)
        c.execute("UPDATE bank_imports SET category_id = ?2 WHERE id = ?1", {*choice.importID, choice.category});
    else if (choice.category)
        c.execute("INSERT OR REPLACE INTO transaction_categories (document_id, date, merchant, cents, category_id)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5)",
                  {k.documentID, k.date, k.merchant, k.cents, *choice.category});
    else
        c.execute("DELETE FROM transaction_categories\n"
                  "WHERE document_id = ?1 AND date = ?2 AND merchant = ?3 AND cents = ?4",
                  {k.documentID, k.date, k.merchant, k.cents});
}

void CategoryStore::setCategories(const std::vector<CategoryChoice>& choices) {
    core_.database().transaction([&](const SQLConnection& c) {
        // Choices are applied in order, so the last of several for the same transaction stands.
        for (const CategoryChoice& choice : choices) applyCategory(c, choice);
    });
}

void CategoryStore::setCategory(std::optional<std::int64_t> category, const TransactionKey& key) {
    // Without an import ID the choice can only touch the row kept under the transaction key.
    core_.database().withConnection([&](const SQLConnection& c) { applyCategory(c, {std::nullopt, key, category}); });
}

TransactionCategory CategoryStore::addCategory(const std::string& name) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty()) throw LedgerError("Name the category.");
    return core_.database().transaction([&](const SQLConnection& c) {
        // The check and the insert share a transaction, so both see the same list of names. The
        // trimmed name is used for both.
        if (!c.query("SELECT 1 FROM categories WHERE name = ?1", {trimmed}).empty())
            throw LedgerError("There's already a category \xE2\x80\x9C" + trimmed + "\xE2\x80\x9D.");
        // The new category goes to the end: after a highest sort order of 7 it gets 8, and in an
        // empty table 1. Its account is the one with code 6900, or null when there is no such
        // account, which the account resolver reports as none.
        const SQLRows rows =
            c.query("INSERT INTO categories (name, icon, color, sort_order, account_id)\n"
                    "VALUES (?1, ?2, 'slate', (SELECT coalesce(max(sort_order), 0) + 1 FROM categories),\n"
                    "    (SELECT id FROM accounts WHERE code = '6900'))\nRETURNING id",
                    {trimmed, "\xF0\x9F\x93\xA6"});
        const std::int64_t id = rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
        return TransactionCategory{id, trimmed, "\xF0\x9F\x93\xA6", "slate"};
    });
}

std::map<std::int64_t, std::int64_t> CategoryStore::budgets() {
    return core_.database().withConnection([](const SQLConnection& c) {
        std::map<std::int64_t, std::int64_t> budgets;
        for (const SQLRow& row : c.query("SELECT category_id, monthly_cents FROM budgets"))
            budgets[row[0].intValue().value_or(0)] = row[1].intValue().value_or(0);
        return budgets;
    });
}

void CategoryStore::setBudget(std::optional<std::int64_t> monthlyCents, std::int64_t category) {
    // Zero passes this check on purpose, as it stands for removing the budget. The upper limit
    // itself is still allowed.
    if (monthlyCents && (*monthlyCents < 0 || *monthlyCents > 999'999'999'999'999))
        throw LedgerError("A budget is a positive amount.");
    core_.database().withConnection([&](const SQLConnection& c) {
        if (!monthlyCents || *monthlyCents == 0)
            return c.execute("DELETE FROM budgets WHERE category_id = ?1", {category});
        // On conflict only the amount is updated and the existing row stays, where a replace would
        // delete and insert it again.
        c.execute("INSERT INTO budgets (category_id, monthly_cents) VALUES (?1, ?2)\n"
                  "ON CONFLICT (category_id) DO UPDATE SET monthly_cents = excluded.monthly_cents",
                  {category, *monthlyCents});
    });
}

std::map<std::string, std::string> CategoryStore::accountMerges() {
    return core_.database().withConnection([](const SQLConnection& c) {
        std::map<std::string, std::string> merges;
        for (const SQLRow& row : c.query("SELECT account, into_account FROM account_merges"))
            merges[row[0].textValue().value_or("")] = row[1].textValue().value_or("");
        return merges;
    });
}

// Keeps merges one level deep, so a reader needs a single lookup. With A already merged into B,
// merging B into C leaves A and B both pointing at C.
void CategoryStore::mergeAccounts(const std::vector<std::string>& accounts, const std::string& target) {
    core_.database().transaction([&](const SQLConnection& c) {
        for (const std::string& account : accounts) {
            // An account merged into itself would gain a row that points nowhere new.
            if (account == target) continue;
            // Accounts merged into this one earlier are sent on to the target first, or they would
            // point at an account that is itself merged.
            c.execute("UPDATE account_merges SET into_account = ?2 WHERE into_account = ?1", {account, target});
            c.execute("INSERT OR REPLACE INTO account_merges VALUES (?1, ?2)", {account, target});
        }
        // The target must not be merged elsewhere, and this has to come last: if C was merged into
        // A and A now goes into C, the update above turns C's row into C pointing at C, which is
        // removed here.
        c.execute("DELETE FROM account_merges WHERE account = ?1", {target});
    });
}

// Frees every account that points at the target. Those that came by way of an earlier merge become
// separate too and don't return to their former target.
void CategoryStore::unmergeAccounts(const std::string& target) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM account_merges WHERE into_account = ?1", {target}); });
}

std::set<std::string> CategoryStore::dismissedAnomalyKeys() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT key FROM anomaly_dismissals"); });
    std::set<std::string> keys;
    for (const SQLRow& row : rows)
        if (auto key = row[0].textValue()) keys.insert(*key);
    return keys;
}

void CategoryStore::setAnomalyDismissed(const std::string& key, bool dismissed) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Dismissing a key again replaces its row and so renews the time.
        if (dismissed)
            c.execute("INSERT OR REPLACE INTO anomaly_dismissals (key, dismissed_at) VALUES (?1, ?2)",
                      {key, unixSecondsNow()});
        else
            c.execute("DELETE FROM anomaly_dismissals WHERE key = ?1", {key});
    });
}

// The text after the old key is carried over: with prefix set, "12|" to "40|" turns
// "12|2024-03-05|Cafe|450" into "40|2024-03-05|Cafe|450". Without prefix only the exact key
// matches and nothing is left to carry. The statements run on the caller's connection with no
// transaction of their own, so they stand or fall together only inside one the caller opened.
void CategoryStore::rekeyTransaction(const SQLConnection& c, const std::string& from, const std::string& to,
                                     bool prefix) {
    const std::vector<SQLValue> keys{from, to, prefix ? 1 : 0};
    // Comparing with substr takes the prefix literally, where LIKE would treat a percent sign or
    // underscore in a merchant's name as a wildcard.
    const std::string matches = "(key = ?1 OR (?3 AND substr(key, 1, length(?1)) = ?1))";
    // The old rows stay, and a record already kept under the new key wins over the copied one.
    c.execute("INSERT OR IGNORE INTO transaction_links (key, document_id, kind, created_at)\n"
              "SELECT ?2 || substr(key, length(?1) + 1), document_id, kind, created_at FROM transaction_links WHERE " +
                  matches,
              keys);
    c.execute("INSERT OR IGNORE INTO transaction_classes (key, class_id)\n"
              "SELECT ?2 || substr(key, length(?1) + 1), class_id FROM transaction_classes WHERE " +
                  matches,
              keys);
    // Asset dismissals carry "asset|" before the transaction key, so the marker counts in the
    // length: for "12|" nine characters are matched and the copy resumes at the tenth.
    c.execute("INSERT OR IGNORE INTO anomaly_dismissals (key, dismissed_at)\n"
              "SELECT 'asset|' || ?2 || substr(key, length('asset|' || ?1) + 1), dismissed_at FROM anomaly_dismissals\n"
              "WHERE key = 'asset|' || ?1 OR (?3 AND substr(key, 1, length('asset|' || ?1)) = 'asset|' || ?1)",
              keys);
    // Fixed assets are moved rather than copied: each keeps its row and only its source is
    // rewritten.
    if (prefix) {
        c.execute("UPDATE fixed_assets SET source = ?2 || substr(source, length(?1) + 1)\n"
                  "WHERE substr(source, 1, length(?1)) = ?1",
                  {from, to});
        return;
    }
    // For a single key the asset keeps its old source. If one exists, the new key's asset anomaly
    // is recorded as dismissed instead, and a dismissal already there, such as one copied above,
    // keeps its time.
    c.execute("INSERT OR IGNORE INTO anomaly_dismissals (key, dismissed_at)\n"
              "SELECT 'asset|' || ?2, ?3 WHERE EXISTS (SELECT 1 FROM fixed_assets WHERE source = ?1)",
              {from, to, secondsSince1970()});
}

} // namespace qor
