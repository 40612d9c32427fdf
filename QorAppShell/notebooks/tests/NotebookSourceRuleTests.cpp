// The find and except rule, the query split and the result line, over texts shaped as people type
// them: mixed case, hyphenated years, accents composed and decomposed, signs and stray spaces.

#include "notebooks/NotebookSourceRule.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using namespace NotebookSourceRule;

// One source and one rule: the source's title and summary, the two fields as typed, and whether
// the source is picked.
struct RuleCase {
    const char* find;
    const char* except;
    const char* title;
    const char* summary;
    bool matches;
};

TEST(NotebookSourceRule, WholeWordsCaseAsideAndNothingElseFolded) {
    // The rule is cut at white space, a title also at punctuation: "2023" finds "Tax-2023", while
    // "tax-2023" stays one word and finds nothing there. One found word is enough, as in "rent
    // lease". An except word wins over a find word, and it is looked for in the summary too. A
    // rule without find words, such as "+-", picks whatever is not excepted.
    const RuleCase cases[] = {
        {"Tax", "", "2023 TAX return", "", true},
        {"tax", "", "Taxes 2023", "", false},
        {"tax", "", "Surtax", "", false},
        {"2023", "", "Tax-2023", "", true},
        {"tax-2023", "", "Tax-2023", "", false},
        {"café", "", "Cafe receipt", "", false},
        {"café", "", "Cafe\u0301 receipt", "", true},
        {"cafe\u0301", "", "Café receipt", "", true},
        {"rent lease", "", "Lease of the flat", "", true},
        {"tax", "void", "Tax 2023", "Void.", false},
        {"+void", "", "Tax 2023", "Void.", false},
        {"+void", "", "Tax 2023", "Paid in full", true},
        {"-rent", "", "Rent 2024", "", true},
        {"+-", "", "Anything", "", true},
        {"tax", "tax", "Tax 2023", "", false},
        {"straße", "", "STRASSE", "", false},
        {"ödeme", "", "ÖDEME makbuzu", "", true},
        {"½", "", "½ share", "", true},
        {"receipt", "", "receipt😀2023", "", true},
        {"", "", "Anything", "", true},
    };
    for (const RuleCase& c : cases) {
        // terms() moves words with a plus from the find field to the except list, so "+void" works
        // without anything typed in the second field.
        const Terms rule = terms(c.find, c.except);
        const std::vector<NotebookSource> sources{{1, c.title, c.summary, true}};
        EXPECT_EQ(matchingSources(sources, rule.find, rule.except).size(), c.matches ? 1u : 0u)
            << "find \"" << c.find << "\" except \"" << c.except << "\" on \"" << c.title << "\"";
    }
}

// A sign counts at the start of a word, so "a+b" and "tax-2023" stay whole, and a lone "+" gives
// no word. parse() lowers the case; words(), which cuts up a source's text, keeps it and also
// splits at the dash, the no-break space and the apostrophe.
TEST(NotebookSourceRule, SignsAreStrippedAndSortTheWordsIntoTwoLists) {
    EXPECT_EQ(parse("+-+Tax -rent a+b  tax-2023\n+"), std::make_pair(Words{"rent", "a+b", "tax-2023"}, Words{"tax"}));
    EXPECT_EQ(terms("rent +old", "void  paid"), (Terms{{"rent"}, {"old", "void", "paid"}}));
    EXPECT_EQ(words("Miete—März\u00A02024, l'été"), (Words{"Miete", "März", "2024", "l", "été"}));
}

// Words with a minus go into the first list, those with a plus into the second, and neither stays
// in the plain text. A plus without a minus beside it is dropped: "rent +lease" leaves "rent" and
// no lists. "--" holds no word and so counts as no minus.
TEST(NotebookSourceRule, AQueryKeepsItsPlainTextAndCarriesWordsOnlyWithAMinus) {
    struct Case {
        const char* query;
        const char* plain;
        std::optional<std::pair<Words, Words>> marked;
    };
    const Case cases[] = {
        {"Rent +Lease -old", "Rent", std::make_pair(Words{"old"}, Words{"lease"})},
        {"rent +lease", "rent", std::nullopt},
        {"-old", "", std::make_pair(Words{"old"}, Words{})},
        {"a   b", "a b", std::nullopt},
        {"+x", "", std::nullopt},
        {"--", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(splitQuery(c.query), (SplitQuery{c.plain, c.marked})) << c.query;
}

// The outer spaces go but the inner ones stay, so "  tax  return " is quoted with its two spaces
// in the middle. A blank field is left out of the line, and a count of zero leaves out both.
TEST(NotebookSourceRule, TheResultLineQuotesTheFieldsAsTyped) {
    struct Case {
        long long count;
        const char* find;
        const char* except;
        const char* line;
    };
    const Case cases[] = {
        {3, "tax", "void", "3 sources match “tax”, except “void”."},
        {12, "", "old", "12 sources match, except “old”."},
        {0, "tax", "void", "No sources match."},
        {2, "  tax  return ", "", "2 sources match “tax  return”."},
        {5, "   ", "\t", "5 sources match."},
        {1, "Café", "", "1 source matches “Café”."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(c.count, QString::fromUtf8(c.find), QString::fromUtf8(c.except)), QString::fromUtf8(c.line));
}

} // namespace
} // namespace qor::test
