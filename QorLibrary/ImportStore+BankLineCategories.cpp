// Bank lines that stand for statement transactions take over their category and their records.

#include "ImportStore.h"

namespace qor {

void ImportStore::categorizeCoveredBankLines(const std::vector<CoveredLine>& covered, const SQLConnection& c) {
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

} // namespace qor
