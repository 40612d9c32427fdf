/*
 * Turns a question plan into SQL conditions with bound values, and into a phrase that tells a
 * reader what the plan covers. The condition builders append to vectors the caller owns, and the
 * length of the values vector numbers the placeholders, so one statement must share one vector and
 * bind it whole and in order. The SQL relies on the caller's query to supply the alias c, and d as
 * well for full text and added dates. Groups holding an OR are parenthesised, so the conditions
 * can be joined with AND.
 */
#include "search/PlanFilter.h"

#include "base/HomeCurrency.h"
#include "base/Regex.h"

#include <algorithm>

namespace qor {

namespace {

// The value goes in first, so the new size is its 1-based number: with two values already held,
// the next one is "?3". A numbered placeholder can be repeated in the SQL without binding its
// value again.
std::string bound(std::vector<SQLValue>& values, SQLValue value) {
    values.push_back(std::move(value));
    return "?" + std::to_string(values.size());
}

std::string placeholders(std::vector<SQLValue>& values, const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& text : texts) list += (list.empty() ? "" : ",") + bound(values, text);
    return list;
}

// A comparison with NULL is not true in SQL, so a strict condition drops rows without a value; the
// lenient form lets them through.
std::string lenientOn(const std::string& column, const std::string& condition, bool lenient) {
    return lenient ? "(" + column + " IS NULL OR " + condition + ")" : condition;
}

void dateConditions(std::vector<std::string>& conditions, std::vector<SQLValue>& values, const DateFilter& dates,
                    const std::string& column, bool lenient) {
    if (dates.from) conditions.push_back(lenientOn(column, column + " >= " + bound(values, *dates.from), lenient));
    if (dates.to) conditions.push_back(lenientOn(column, column + " <= " + bound(values, *dates.to), lenient));
    if (dates.years.empty()) return;
    // Years are bound as text because substr yields text, which SQLite would not find equal to an
    // integer. Years and bounds given together must both hold.
    std::vector<std::string> years;
    for (int year : dates.years) years.push_back(std::to_string(year));
    conditions.push_back(
        lenientOn(column, "substr(" + column + ", 1, 4) IN (" + placeholders(values, years) + ")", lenient));
}

std::string keywordCondition(std::vector<SQLValue>& values, const std::string& keyword, const FilterColumns& columns) {
    const std::string p = bound(values, "%" + lowered(keyword) + "%");
    const std::string base = "(lower(c.title || ' ' || c.summary || ' ' || c.issuer) LIKE " + p +
                             "\n OR EXISTS (SELECT 1 FROM transactions k\n WHERE k.document_id = c.document_id AND "
                             "lower(k.merchant) LIKE " +
                             p + "))";
    if (columns.fullText)
        return "(" + base + " OR EXISTS (SELECT 1 FROM chunks x\n WHERE x.document_id = d.id AND lower(x.text) LIKE " +
               p + "))";
    // A statement carries many payees, so its rows are tested by their own merchant only.
    // Otherwise one "costco" line would let every other line of that statement match through the
    // EXISTS. Full text, when set, takes precedence over this.
    if (columns.merchant)
        return "(CASE WHEN c.type IN ('bank_statement','card_statement') THEN lower(" + *columns.merchant + ") LIKE " +
               p + "\n ELSE " + base + " END)";
    return base;
}

} // namespace

void planFilterSQL(std::vector<std::string>& conditions, std::vector<SQLValue>& values, const QuestionPlan& plan,
                   const FilterColumns& columns, const std::vector<std::string>& names) {
    std::vector<std::string> types;
    std::copy_if(plan.types.begin(), plan.types.end(), std::back_inserter(types),
                 [](const std::string& t) { return t != QuestionPlan::taxBills; });
    const bool taxBills = std::ranges::find(plan.types, QuestionPlan::taxBills) != plan.types.end();
    // With tax bills as the sole type the IN list is empty, which SQLite accepts as matching
    // nothing, and the OR branch alone selects tax documents that have a due date.
    if (!plan.types.empty()) {
        std::string condition = "(c.type IN (" + placeholders(values, types) + ")";
        if (taxBills) condition += " OR (c.type = 'tax_document' AND c.due_date IS NOT NULL)";
        conditions.push_back(lenientOn("c.document_id", condition + ")", columns.lenient));
    }
    // Merchants without any matching names make a strict search find nothing, through the constant
    // "0", while a lenient one ignores the merchant filter. Once there are names, rows with a NULL
    // merchant are dropped even in a lenient search.
    if (!plan.merchants.empty() && (!columns.lenient || !names.empty())) {
        if (names.empty()) {
            conditions.push_back("0");
        } else if (columns.merchant) {
            conditions.push_back(*columns.merchant + " IN (" + placeholders(values, names) + ")");
        } else {
            // Each name is bound once; both lists name the same placeholders.
            const std::string list = placeholders(values, names);
            conditions.push_back("(c.issuer IN (" + list +
                                 ") OR EXISTS (SELECT 1 FROM transactions m\n WHERE m.document_id = c.document_id AND "
                                 "m.merchant IN (" +
                                 list + ")))");
        }
    }
    dateConditions(conditions, values, plan.dates, columns.date, columns.lenient);
    // The stored Unix time becomes a local calendar day, so it compares with the filter's days as
    // text.
    if (plan.added)
        dateConditions(conditions, values, *plan.added, "date(d.added_at, 'unixepoch', 'localtime')", false);
    if (plan.addedSince) conditions.push_back("d.added_at >= " + bound(values, *plan.addedSince));
    if (plan.minCents)
        conditions.push_back(
            lenientOn(columns.amount, columns.amount + " >= " + bound(values, *plan.minCents), columns.lenient));
    if (plan.maxCents)
        conditions.push_back(
            lenientOn(columns.amount, columns.amount + " <= " + bound(values, *plan.maxCents), columns.lenient));
    // A list that is present but empty matches no document, unlike an absent one, which filters
    // nothing.
    if (plan.documents) {
        std::string ids;
        for (std::int64_t id : *plan.documents) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        conditions.push_back("c.document_id IN (" + ids + ")");
    }
    // Keywords of one or two characters are skipped, counted in code points rather than bytes; if
    // none remain, no keyword condition is added. Any one of the rest is enough for a match.
    std::vector<std::string> keywords;
    for (const std::string& keyword : plan.keywords)
        if (u16(keyword).countChar32() > 2) keywords.push_back(keywordCondition(values, keyword, columns));
    if (keywords.empty()) return;
    std::string joined;
    for (const std::string& k : keywords) joined += (joined.empty() ? "" : " OR ") + k;
    conditions.push_back("(" + joined + ")");
}

// A card without a currency counts as being in the home currency.
std::string homeCurrencyCondition(std::vector<SQLValue>& values) {
    return "(c.currency IS NULL OR c.currency = " + bound(values, HomeCurrency::cachedCode()) + ")";
}

std::string planScopeText(const QuestionPlan& plan, const std::vector<std::string>& names) {
    std::string scope;
    const std::vector<std::string>& merchants = names.empty() ? plan.merchants : names;
    auto joined = [](const std::vector<std::string>& list) {
        std::string text;
        // Three entries read "a, b or c" and two read "a or b".
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i == 0 ? "" : i + 1 == list.size() ? " or " : ", ") + list[i];
        return text;
    };
    if (!merchants.empty()) scope += " from " + joined(merchants);
    if (!plan.types.empty()) {
        std::vector<std::string> types;
        for (std::string type : plan.types) {
            std::replace(type.begin(), type.end(), '_', ' ');
            types.push_back(type);
        }
        scope += " of type " + joined(types);
    }
    const DateFilter& dates = plan.dates;
    if (dates.from && dates.to) scope += " dated " + *dates.from + " to " + *dates.to;
    if (dates.from && !dates.to) scope += " dated from " + *dates.from;
    if (!dates.from && dates.to) scope += " dated up to " + *dates.to;
    if (!dates.years.empty()) {
        std::vector<std::string> years;
        for (int year : dates.years) years.push_back(std::to_string(year));
        scope += " dated in " + joined(years);
    }
    return scope;
}

} // namespace qor
