// Bank lines that stand for statement transactions take over their category and their records;
// bank lines whose category leads to a ledger account are ready to post.

#include "store/money/MoneyStore.h"

namespace qor {

void MoneyStore::categorizeCoveredBankLines(const std::vector<CoveredLine>& covered, const SQLConnection& c) {
    const MerchantRules rules = merchantRuleMap(c);
    std::map<std::int64_t, std::string> uncategorised;
    for (const SQLRow& row : c.query("SELECT id, description FROM bank_imports WHERE category_id IS NULL"))
        uncategorised[row[0].intValue().value_or(0)] = row[1].textValue().value_or("");
    for (const CoveredLine& line : covered) {
        if (!line.importID) continue;
        rekeyTransaction(c, line.linkKey, "import:" + std::to_string(*line.importID), false);
        const auto bank = uncategorised.find(*line.importID);
        // A rule for the bank line's own text decides at posting time; the statement's choice waits.
        if (bank == uncategorised.end() || matchingRuleMerchant(bank->second, rules)) continue;
        const auto category = line.category ? line.category : ruleCategory(line.merchant, rules);
        if (!category) continue;
        c.execute("UPDATE bank_imports SET category_id = ?2 WHERE id = ?1", {*line.importID, *category});
    }
}

std::vector<Postable> MoneyStore::bankPostables(const SQLConnection& c) {
    const CategoryAccountResolver resolve = categoryAccountResolver(c);
    std::vector<Postable> postables;
    for (const SQLRow& row :
         c.query("SELECT b.id, b.account_id, b.date, b.description, b.cents, b.category_id, a.name\n"
                 "FROM bank_imports b JOIN accounts a ON a.id = b.account_id")) {
        const std::string description = row[3].textValue().value_or("");
        const auto account = resolve(row[5].intValue(), description);
        if (!account) continue;
        const std::int64_t cents = row[4].intValue().value_or(0);
        Postable p;
        p.source = "import:" + std::to_string(row[0].intValue().value_or(0));
        p.date = row[2].textValue().value_or("");
        p.memo = description;
        p.origin = row[6].textValue().value_or("");
        // The one amount without a positive twin is left at the largest, which posting refuses as too large.
        p.cents = cents == INT64_MIN ? INT64_MAX : (cents < 0 ? -cents : cents);
        p.inflow = cents > 0;
        p.funding = row[1].intValue().value_or(0);
        p.account = *account;
        postables.push_back(std::move(p));
    }
    return postables;
}

} // namespace qor
