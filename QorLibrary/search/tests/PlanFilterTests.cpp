// The conditions and bound values a question plan becomes: every value from the question is bound,
// each once, and the placeholders number on from the caller's own values.
#include "search/PlanFilter.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// With no merchant column, merchants are looked for in c.issuer and in the card's transactions.
// With both flags false the conditions are strict: a card without a total fails an amount bound,
// and unknown merchants become the condition "0", which no row meets.
const FilterColumns cardColumns{"c.date", "c.total_cents", std::nullopt, false, false};
// The same columns with both flags set. A NULL type or total then passes its condition, unknown
// merchants add no condition, and keywords are also looked for in the chunks.
const FilterColumns lenientCards{"c.date", "c.total_cents", std::nullopt, true, true};
// One row here is a transaction, dated by its card when it has no date of its own. The merchant
// column turns the merchant condition into a plain IN on t.merchant and makes the keyword
// condition depend on the card's type.
const FilterColumns transactionColumns{"coalesce(t.date, c.date)", "t.cents", "t.merchant", false, false};

// The parameter is a plain function pointer, so the lambdas passed to it can't capture anything.
// Each plan starts from the defaults, so the conditions expected of a case come from the fields
// its lambda sets.
QuestionPlan planWith(void (*change)(QuestionPlan&)) {
    QuestionPlan plan;
    change(plan);
    return plan;
}

TEST(PlanFilter, ConditionsAndBindings) {
    struct Case {
        const char* what;
        QuestionPlan plan;
        FilterColumns columns;
        // These names are what gets bound for merchants, not the plan's own spelling: the plan
        // says "müller" and "Bäckerei Müller" is bound. An empty list beside planned merchants
        // means that the library knows none of them.
        std::vector<std::string> names;
        std::vector<SQLValue> before;
        std::vector<std::string> conditions;
        // The whole list after the call, so it begins with the values in before.
        std::vector<SQLValue> values;
    };
    const Case cases[] = {
        {"types with a tax bill",
         planWith([](QuestionPlan& p) {
             // "tax_bill" is not compared with c.type but becomes a tax_document with a due date,
             // so three types bind only two values. When it is the only type, the list is left as
             // IN (), which SQLite accepts and which matches no row.
             p.types = {"receipt", "tax_bill", "invoice"};
         }),
         cardColumns,
         {},
         {},
         {"(c.type IN (?1,?2) OR (c.type = 'tax_document' AND c.due_date IS NOT NULL))"},
         {"receipt", "invoice"}},
        {"only a tax bill",
         planWith([](QuestionPlan& p) { p.types = {"tax_bill"}; }),
         lenientCards,
         {},
         {},
         {"(c.document_id IS NULL OR (c.type IN () OR (c.type = 'tax_document' AND c.due_date IS NOT NULL)))"},
         {}},
        {"placeholders continue after the caller's values",
         planWith([](QuestionPlan& p) { p.types = {"receipt"}; }),
         cardColumns,
         {},
         {"x", 7},
         {"(c.type IN (?3))"},
         {"x", 7, "receipt"}},
        {"two merchants on the card and its transactions, each bound once",
         planWith([](QuestionPlan& p) { p.merchants = {"müller"}; }),
         cardColumns,
         {"Bäckerei Müller", "Müller's; DROP TABLE cards"},
         {},
         {"(c.issuer IN (?1,?2) OR EXISTS (SELECT 1 FROM transactions m\n WHERE m.document_id = c.document_id AND "
          "m.merchant IN (?1,?2)))"},
         {"Bäckerei Müller", "Müller's; DROP TABLE cards"}},
        {"merchants on a merchant column",
         planWith([](QuestionPlan& p) { p.merchants = {"acme"}; }),
         transactionColumns,
         std::vector<std::string>{"ACME", "Acme Inc"},
         {},
         {"t.merchant IN (?1,?2)"},
         {"ACME", "Acme Inc"}},
        {"unknown merchants, strict",
         planWith([](QuestionPlan& p) { p.merchants = {"nobody"}; }),
         cardColumns,
         {},
         {},
         {"0"},
         {}},
        {"unknown merchants, lenient",
         planWith([](QuestionPlan& p) { p.merchants = {"nobody"}; }),
         lenientCards,
         {},
         {},
         {},
         {}},
        {"dates and years",
         planWith([](QuestionPlan& p) {
             // Both bounds include their day. Years are compared with the first four characters of
             // the date, so they are bound as the texts "2023" and "2024", not as numbers.
             p.dates = DateFilter{"2024-01-01", "2024-12-31", {2023, 2024}};
         }),
         cardColumns,
         {},
         {},
         {"c.date >= ?1", "c.date <= ?2", "substr(c.date, 1, 4) IN (?3,?4)"},
         {"2024-01-01", "2024-12-31", "2023", "2024"}},
        {"added days and since",
         planWith([](QuestionPlan& p) {
             // The day bound compares the local calendar day of d.added_at, while addedSince
             // compares the raw seconds. Neither gets a NULL alternative, even with the lenient
             // columns.
             p.added = DateFilter{"2025-03-01", std::nullopt, {}};
             p.addedSince = 1.7e9;
         }),
         lenientCards,
         {},
         {},
         {"date(d.added_at, 'unixepoch', 'localtime') >= ?1", "d.added_at >= ?2"},
         {"2025-03-01", 1.7e9}},
        {"amounts, lenient",
         planWith([](QuestionPlan& p) {
             p.minCents = 1000;
             p.maxCents = 5000;
         }),
         lenientCards,
         {},
         {},
         {"(c.total_cents IS NULL OR c.total_cents >= ?1)", "(c.total_cents IS NULL OR c.total_cents <= ?2)"},
         {std::int64_t{1000}, std::int64_t{5000}}},
        {"documents written, empty list",
         planWith([](QuestionPlan& p) { p.documents = std::vector<std::int64_t>{}; }),
         cardColumns,
         {},
         {},
         {"c.document_id IN ()"},
         {}},
        {"documents written",
         planWith([](QuestionPlan& p) {
             // Document ids are integers and are written into the SQL itself, so nothing is bound
             // for them. An empty list still gives a condition, IN (), and so finds nothing, where
             // an unset list would not filter at all.
             p.documents = std::vector<std::int64_t>{4, 12};
         }),
         cardColumns,
         {},
         {},
         {"c.document_id IN (4,12)"},
         {}},
        {"keywords: short ones dropped, each bound once",
         planWith([](QuestionPlan& p) {
             // Three characters are enough and two are not: "Gas" stays and "ab" goes. What stays
             // is lowercased, wrapped in percent signs and bound once, though its placeholder
             // appears in several places.
             p.keywords = {"Gas", "ab", "strom"};
         }),
         cardColumns,
         {},
         {},
         {"((lower(c.title || ' ' || c.summary || ' ' || c.issuer) LIKE ?1\n OR EXISTS (SELECT 1 FROM transactions "
          "k\n WHERE k.document_id = c.document_id AND lower(k.merchant) LIKE ?1)) OR (lower(c.title || ' ' || "
          "c.summary || ' ' || c.issuer) LIKE ?2\n OR EXISTS (SELECT 1 FROM transactions k\n WHERE k.document_id = "
          "c.document_id AND lower(k.merchant) LIKE ?2)))"},
         {"%gas%", "%strom%"}},
        {"a keyword in the chunks too",
         planWith([](QuestionPlan& p) { p.keywords = {"miete"}; }),
         lenientCards,
         {},
         {},
         {"(((lower(c.title || ' ' || c.summary || ' ' || c.issuer) LIKE ?1\n OR EXISTS (SELECT 1 FROM transactions "
          "k\n WHERE k.document_id = c.document_id AND lower(k.merchant) LIKE ?1)) OR EXISTS (SELECT 1 FROM chunks "
          "x\n WHERE x.document_id = d.id AND lower(x.text) LIKE ?1)))"},
         {"%miete%"}},
        {"a keyword on statement rows",
         planWith([](QuestionPlan& p) { p.keywords = {"Café"}; }),
         transactionColumns,
         {},
         {},
         {"((CASE WHEN c.type IN ('bank_statement','card_statement') THEN lower(t.merchant) LIKE ?1\n ELSE "
          "(lower(c.title || ' ' || c.summary || ' ' || c.issuer) LIKE ?1\n OR EXISTS (SELECT 1 FROM transactions "
          "k\n WHERE k.document_id = c.document_id AND lower(k.merchant) LIKE ?1)) END))"},
         {"%café%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> conditions;
        // The call appends to the caller's list and numbers its placeholders from the list's size:
        // with "x" and 7 already there, the first new one is ?3.
        std::vector<SQLValue> values = c.before;
        planFilterSQL(conditions, values, c.plan, c.columns, c.names);
        // The SQL is compared as exact text and in order, so a changed space, line break or order
        // of conditions fails here even where the query would mean the same.
        EXPECT_EQ(conditions, c.conditions);
        EXPECT_EQ(values, c.values);
    }
}

} // namespace
} // namespace qor
