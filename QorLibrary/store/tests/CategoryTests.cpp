// Categories and the ledger accounts they lead to, merchant rules, budgets, account merges and
// anomaly dismissals.
#include "testing/DocumentStoreTestSupport.h"
#include "books/JournalEntry.h"
#include "store/money/CategoryStore.h"

namespace qor::test {
namespace {

// Looks up categories by name and accounts by code, so that the tests don't depend on the ids the
// database gave them.
class CategoryTest : public DocumentStoreTest {
protected:
    std::int64_t category(const std::string& name) {
        return value("SELECT id FROM categories WHERE name = ?1", {name});
    }
    std::int64_t account(const std::string& code) { return value("SELECT id FROM accounts WHERE code = ?1", {code}); }
};

TEST_F(CategoryTest, AFreshLibraryHasTheDefaultsInOrder) {
    const auto categories = store->categories().transactionCategories();
    ASSERT_EQ(categories.size(), 18u);
    // The id is taken from the result itself, so this checks the name, the icon and the colour but
    // not the id.
    EXPECT_EQ(categories.front(),
              (TransactionCategory{categories.front().id, "Groceries & Supplies", "\xF0\x9F\x9B\x92", "emerald"}));
    EXPECT_EQ(categories[16].name, "Transfer");
    EXPECT_EQ(categories.back().name, "Other");
    const std::int64_t transfers = account("1350");
    // The resolver reads through a connection, so it is built and used inside withConnection. The
    // empty merchant text leaves the category alone to decide.
    store->database().withConnection(
        [&](const SQLConnection& c) { EXPECT_EQ(categoryAccountResolver(c)(categories[16].id, ""), transfers); });
}

TEST_F(CategoryTest, AddsCategoriesWithUniqueNames) {
    // Spaces and tabs at both ends are trimmed before the name is stored.
    const TransactionCategory pets = store->categories().addCategory("  Pets\t");
    EXPECT_EQ(pets.name, "Pets");
    EXPECT_EQ(pets.icon, "\xF0\x9F\x93\xA6");
    // The 18 defaults come first, so the new category takes 19 and ends the list.
    EXPECT_EQ(value("SELECT sort_order FROM categories WHERE id = ?1", {pets.id}), 19);
    // A category added without an account leads to 6900, the account that Other also leads to.
    EXPECT_EQ(value("SELECT account_id FROM categories WHERE id = ?1", {pets.id}), account("6900"));
    EXPECT_EQ(store->categories().transactionCategories().back(), pets);
    // Uniqueness ignores case, so pets clashes with Pets; the message quotes the name as it was
    // typed.
    EXPECT_EQ(failureText([&] { store->categories().addCategory("pets"); }),
              "There's already a category \xE2\x80\x9Cpets\xE2\x80\x9D.");
    EXPECT_EQ(failureText([&] { store->categories().addCategory(" \t "); }), "Name the category.");
    EXPECT_EQ(store->categories().addCategory("Café").name, "Café");
}

TEST_F(CategoryTest, TheLongestContainedRuleWins) {
    // The empty rule is contained in every text, so it must be passed over, or the last lookup
    // would give 9 instead of nothing.
    const MerchantRules rules{{"amazon", 1}, {"amazon prime", 2}, {"abd", 4}, {"abc", 3}, {"", 9}, {"épicerie", 5}};
    // Both amazon and amazon prime are contained, and the longer one decides. Case is ignored.
    EXPECT_EQ(ruleCategory("AMAZON PRIME*2K4", rules), 2);
    EXPECT_EQ(ruleCategory("AMAZON.COM", rules), 1);
    // abc and abd are equally long and both contained. abc wins, which comes first both in the
    // text and in the alphabet.
    EXPECT_EQ(ruleCategory("xabcabdx", rules), 3);
    // Case folding has to reach beyond ASCII for É to match é.
    EXPECT_EQ(ruleCategory("ÉPICERIE DU COIN", rules), 5);
    EXPECT_EQ(ruleCategory("nothing", rules), std::nullopt);
    // The fields are joined with bars as they are: an empty date leaves two bars together, and a
    // bar in the description isn't escaped.
    EXPECT_EQ((TransactionKey{7, "", "A|B", 100}.text()), "7||A|B|100");
}

TEST_F(CategoryTest, ATransactionsOwnCategoryWinsOverARule) {
    const std::int64_t eating = category("Eating Out"), shopping = category("Shopping");
    store->categories().setMerchantRule("Starbucks", eating);
    // The merchant is stored in lower case, so this replaces the rule above instead of adding a
    // second one.
    store->categories().setMerchantRule("STARBUCKS", shopping);
    EXPECT_EQ(store->categories().merchantRules(), (MerchantRules{{"starbucks", shopping}}));
    const std::int64_t rent = category("Rent"), supplies = account("6140"), eatingOut = account("6170");
    // Takes the account away from Rent, to tell a category without an account from a transaction
    // without a category.
    execute("UPDATE categories SET account_id = NULL WHERE id = ?1", {rent});
    store->database().withConnection([&](const SQLConnection& c) {
        const auto resolve = categoryAccountResolver(c);
        EXPECT_EQ(resolve(std::nullopt, "STARBUCKS #12"), supplies);
        EXPECT_EQ(resolve(eating, "STARBUCKS #12"), eatingOut);
        // The transaction's own category decides even when it leads nowhere; the resolver doesn't
        // fall back to the rule's account.
        EXPECT_EQ(resolve(rent, "STARBUCKS #12"), std::nullopt);
        EXPECT_EQ(resolve(std::nullopt, "unknown"), std::nullopt);
    });
    // No category removes the rule, again whatever the case it was set with.
    store->categories().setMerchantRule("starbucks", std::nullopt);
    EXPECT_TRUE(store->categories().merchantRules().empty());
    // No category has the id 999, so the rule is refused.
    EXPECT_FALSE(failureText([&] { store->categories().setMerchantRule("x", 999); }).empty());
}

TEST_F(CategoryTest, ABatchOfChoicesIsAppliedWholeOrNotAtAll) {
    const std::int64_t doc = addSaved("statement.pdf", cardOf("bank_statement", std::nullopt, "2026-03-31"));
    // The import starts out as Rent, so that a batch wrongly applied in part would show in its
    // category.
    execute("INSERT INTO bank_imports (id, account_id, date, description, cents, occurrence, imported_at, "
            "category_id) VALUES (5, 14, '2026-03-01', 'x', -100, 0, 0, ?1)",
            {category("Rent")});
    const TransactionKey a{doc, "2026-03-01", "Shop", 100}, b{doc, "", "Café", 250};
    const std::int64_t eating = category("Eating Out");
    // The second choice names a category that doesn't exist. The valid first choice must not stay
    // behind, and the import must keep Rent.
    EXPECT_FALSE(failureText([&] {
                     store->categories().setCategories(
                         {{std::nullopt, a, eating}, {std::nullopt, b, 999}, {5, {}, std::nullopt}});
                 }).empty());
    EXPECT_TRUE(store->categories().categorizedTransactions().empty());
    EXPECT_EQ(value("SELECT category_id FROM bank_imports WHERE id = 5"), category("Rent"));

    // The third choice carries both an import id and the key a. The id takes precedence: import 5
    // is cleared while a keeps Eating Out.
    store->categories().setCategories({{std::nullopt, a, eating}, {std::nullopt, b, eating}, {5, a, std::nullopt}});
    EXPECT_EQ(store->categories().categorizedTransactions(),
              (std::map<TransactionKey, std::int64_t>{{a, eating}, {b, eating}}));
    EXPECT_TRUE(rows("SELECT category_id FROM bank_imports WHERE id = 5")[0][0].isNull());
    // Clearing a choice deletes its row, so only b is left.
    store->categories().setCategory(std::nullopt, a);
    EXPECT_EQ(store->categories().categorizedTransactions().size(), 1u);
}

TEST_F(CategoryTest, BudgetsArePositiveAndBounded) {
    const std::int64_t rent = category("Rent");
    store->categories().setBudget(50000, rent);
    // A category has one budget, so the second amount replaces the first.
    store->categories().setBudget(60000, rent);
    EXPECT_EQ(store->categories().budgets(), (std::map<std::int64_t, std::int64_t>{{rent, 60000}}));
    // Zero removes the budget, as no amount does; removing it again below is no error.
    store->categories().setBudget(0, rent);
    EXPECT_TRUE(store->categories().budgets().empty());
    store->categories().setBudget(std::nullopt, rent);
    EXPECT_EQ(failureText([&] { store->categories().setBudget(-1, rent); }), "A budget is a positive amount.");
    // The first amount refused for its size is 10^15. One less, 999999999999999, is accepted
    // below.
    EXPECT_EQ(failureText([&] { store->categories().setBudget(1'000'000'000'000'000, rent); }),
              "A budget is a positive amount.");
    EXPECT_EQ(failureText([&] { store->categories().setBudget(INT64_MAX, rent); }), "A budget is a positive amount.");
    store->categories().setBudget(999'999'999'999'999, rent);
    EXPECT_EQ(store->categories().budgets().at(rent), 999'999'999'999'999);
}

TEST_F(CategoryTest, MergedAccountsStayOneLevelDeep) {
    using Map = std::map<std::string, std::string>;
    store->categories().mergeAccounts({"B", "C"}, "A");
    EXPECT_EQ(store->categories().accountMerges(), (Map{{"B", "A"}, {"C", "A"}}));
    // B and C pointed to A, so they move on to D with it; otherwise they would lead to an account
    // that is itself merged.
    store->categories().mergeAccounts({"A"}, "D");
    EXPECT_EQ(store->categories().accountMerges(), (Map{{"A", "D"}, {"B", "D"}, {"C", "D"}}));
    // B was merged into D. As a target it leaves that merge and stands alone, and X doesn't follow
    // it on to D.
    store->categories().mergeAccounts({"X"}, "B");
    EXPECT_EQ(store->categories().accountMerges(), (Map{{"A", "D"}, {"C", "D"}, {"X", "B"}}));
    // Merging an account into itself just drops its own merge, A into D. Naming it twice changes
    // nothing.
    store->categories().mergeAccounts({"A", "A"}, "A");
    EXPECT_EQ(store->categories().accountMerges(), (Map{{"C", "D"}, {"X", "B"}}));
    // Releases the accounts merged into D, here C; a name that nothing is merged into is ignored
    // below.
    store->categories().unmergeAccounts("D");
    store->categories().unmergeAccounts("nothing");
    EXPECT_EQ(store->categories().accountMerges(), (Map{{"X", "B"}}));
}

TEST_F(CategoryTest, DismissalsRenewAndUndo) {
    EXPECT_TRUE(store->categories().dismissedAnomalyKeys().empty());
    store->categories().setAnomalyDismissed("fee|bank|2026-03-01|500", true);
    // Sets an old time, so that the renewal by the second dismissal can be seen.
    execute("UPDATE anomaly_dismissals SET dismissed_at = 1");
    store->categories().setAnomalyDismissed("fee|bank|2026-03-01|500", true);
    EXPECT_GT(value("SELECT CAST(dismissed_at AS INTEGER) FROM anomaly_dismissals"), 1);
    // Undoing a dismissal that was never made does nothing.
    store->categories().setAnomalyDismissed("asset|import:4", false);
    // A key stored as a blob isn't text. The list skips it, and the row is still there at the end,
    // as undoing deletes only the key named.
    execute("INSERT INTO anomaly_dismissals VALUES (X'00', 0)");
    EXPECT_EQ(store->categories().dismissedAnomalyKeys(), (std::set<std::string>{"fee|bank|2026-03-01|500"}));
    store->categories().setAnomalyDismissed("fee|bank|2026-03-01|500", false);
    EXPECT_EQ(value("SELECT count(*) FROM anomaly_dismissals"), 1);
}

} // namespace
} // namespace qor::test
