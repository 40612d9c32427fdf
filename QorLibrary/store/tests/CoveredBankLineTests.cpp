// Statement lines that imported bank lines stand for: releases, the lines of each account, and the
// category and records a covering bank line takes over.
#include "testing/DocumentStoreTestSupport.h"
#include "store/money/CategoryStore.h"
#include "store/money/CoverageStore.h"

#include <algorithm>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// The statements here belong to an account from the start: SetUp() links the card ending in 1234
// to it, and bankLine() writes to the same account, so the two sides can be matched without
// further steps in a test.
class CoveredBankLineTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
                {"chase \xE2\x80\xA2\xE2\x80\xA2"
                 "1234",
                 account});
    }
    std::int64_t statement(std::vector<CardTransaction> lines) {
        DocumentCard card = cardOf("card_statement", std::nullopt, "2026-03-31", "Chase");
        card.transactions = std::move(lines);
        card.statement = CardStatement{};
        card.statement->accountNumber = "4111 1234";
        return addSaved("statement.pdf", card);
    }
    // The occurrence is the number of bank lines stored so far, so it differs from row to row even
    // when date, text and amount are the same.
    std::int64_t bankLine(const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (?1, ?2, ?3, ?4, (SELECT count(*) FROM bank_imports), 0)",
                {account, date, description, cents});
        return value("SELECT max(id) FROM bank_imports");
    }
    std::int64_t category(const std::string& name) {
        return value("SELECT id FROM categories WHERE name = ?1", {name});
    }
    // The step works on a connection handed to it, so the caller opens the transaction and all its
    // changes are kept or dropped together.
    void categorize(const std::vector<CoveredLine>& covered) {
        store->database().transaction(
            [&](const SQLConnection& c) { CoverageStore::categorizeCoveredBankLines(covered, c); });
    }
    // Returns the raw value, because a missing category (null) is one of the results to check. A
    // missing row throws instead.
    SQLValue bankCategory(std::int64_t id) {
        return rows("SELECT category_id FROM bank_imports WHERE id = ?1", {id}).at(0).at(0);
    }

    std::int64_t account = 14;
};

TEST_F(CoveredBankLineTest, AReleaseLiftsDateCoverageOnly) {
    const std::int64_t doc =
        statement({line("Shop", 900, K::purchase, "2026-03-05"), line("Shop", 900, K::purchase, "2026-03-05"),
                   line("Cafe", 300, K::purchase, "2026-03-06")});
    // The bank lines run from the 3rd to the 8th, which takes in all three statement lines. The
    // single line of -900 can stand for one Shop line; the other Shop and the Cafe are covered by
    // their dates alone and so have no import id.
    bankLine("2026-03-03", "SHOP", -900);
    bankLine("2026-03-08", "OTHER", -1);
    auto covered = store->coverage().coveredLines();
    ASSERT_EQ(covered.size(), 3u);
    EXPECT_TRUE(covered[0].importID && !covered[1].importID && !covered[2].importID);
    store->coverage().releaseLine(doc, 0);
    store->coverage().releaseLine(doc, 1);
    store->coverage().releaseLine(doc, 1);
    covered = store->coverage().coveredLines();
    ASSERT_EQ(covered.size(), 2u);
    EXPECT_EQ(covered[0].ord, 0);
    EXPECT_EQ(covered[1].ord, 2);
    // All three lines are listed, covered or not. Purchases turn negative here, 900 becoming -900,
    // so that they compare directly with bank lines. An account without statements gives an empty
    // list.
    const auto lines = store->coverage().statementBankLines(account);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (BankLine{"2026-03-05", "Shop", -900, std::nullopt}));
    EXPECT_TRUE(store->coverage().statementBankLines(99).empty());
}

TEST_F(CoveredBankLineTest, ACoveringBankLineTakesTheCategoryAndTheRecords) {
    const std::int64_t doc = statement({line("Corner Market", 4250, K::purchase, "2026-03-11"),
                                        line("AMZN Mktp", 1999, K::purchase, "2026-03-12"),
                                        line("Book Shop", 500, K::purchase, "2026-03-12")});
    // Three ways for a category to be decided: one set on this very transaction, a rule that fits
    // the statement's text, and a rule that fits only the bank line's text.
    store->categories().setCategory(category("Groceries & Supplies"), {doc, "2026-03-11", "Corner Market", 4250});
    store->categories().setMerchantRule("amzn", category("Shopping"));
    store->categories().setMerchantRule("rule text", category("Travel"));
    const std::string key = std::to_string(doc) + "|2026-03-11|Corner Market|4250";
    // The records hang on the statement line's key. A dismissal's key has a prefix before it,
    // which must survive when the record is taken over under the bank line's key.
    execute("INSERT INTO transaction_links (key, document_id, kind, created_at) VALUES (?1, ?2, 'attached', 5)",
            {key, doc});
    execute("INSERT INTO classes (id, name) VALUES (3, 'Shop')");
    execute("INSERT INTO transaction_classes (key, class_id) VALUES (?1, 3)", {key});
    execute("INSERT INTO anomaly_dismissals (key, dismissed_at) VALUES (?1, 9)", {"asset|" + key});
    // The amounts pair the lines: 4250, 1999 and 500 each occur once on either side, so the texts
    // are free to differ.
    const std::int64_t market = bankLine("2026-03-12", "CORNER MARKET 0042", -4250);
    const std::int64_t amazon = bankLine("2026-03-12", "AMAZON", -1999);
    const std::int64_t books = bankLine("2026-03-13", "RULE TEXT BOOKS", -500);
    categorize(store->coverage().coveredLines());
    EXPECT_EQ(bankCategory(market), SQLValue(category("Groceries & Supplies")));
    // The rule is for "amzn", which AMAZON doesn't contain. The category can come only through the
    // statement line's text.
    EXPECT_EQ(bankCategory(amazon), SQLValue(category("Shopping")));
    // The bank line's own text has a rule: it stays for posting to decide.
    EXPECT_TRUE(bankCategory(books).isNull());
    const std::string importKey = "import:" + std::to_string(market);
    // The link is copied, not moved: one row under the old key and one under the new.
    EXPECT_EQ(value("SELECT count(*) FROM transaction_links WHERE key IN (?1, ?2)", {key, importKey}), 2);
    EXPECT_EQ(value("SELECT class_id FROM transaction_classes WHERE key = ?1", {importKey}), 3);
    EXPECT_EQ(
        value("SELECT CAST(dismissed_at AS INTEGER) FROM anomaly_dismissals WHERE key = ?1", {"asset|" + importKey}),
        9);
    // A category already set is kept, and running again changes nothing.
    execute("UPDATE bank_imports SET category_id = ?2 WHERE id = ?1", {market, category("Rent")});
    categorize(store->coverage().coveredLines());
    EXPECT_EQ(bankCategory(market), SQLValue(category("Rent")));
    EXPECT_EQ(value("SELECT count(*) FROM transaction_links"), 2);
}

TEST_F(CoveredBankLineTest, BankLinesWhoseCategoryLeadsToAnAccountArePostable) {
    store->categories().setMerchantRule("coffee", category("Eating Out"));
    // The text doesn't fit the coffee rule, so this line can be posted only through the category
    // set on it directly.
    const std::int64_t meal = bankLine("2026-03-02", "Caf\xC3\xA9 du Coin", -1200);
    execute("UPDATE bank_imports SET category_id = ?2 WHERE id = ?1", {meal, category("Eating Out")});
    // No category is stored here; the rule for "coffee" supplies it, whatever the case of the
    // letters. The amount is positive, so this is money coming in.
    const std::int64_t coffee = bankLine("2026-03-03", "COFFEE BAR", 450);
    bankLine("2026-03-04", "UNKNOWN", -99);
    // INT64_MIN has no positive counterpart in 64 bits, so simply changing its sign would
    // overflow.
    const std::int64_t huge = bankLine("2026-03-05", "COFFEE", INT64_MIN);
    const std::int64_t meals = value("SELECT account_id FROM categories WHERE name = 'Eating Out'");
    const std::string origin =
        rows("SELECT name FROM accounts WHERE id = ?1", {account}).at(0).at(0).textValue().value();
    std::vector<Postable> postables;
    store->database().withConnection([&](const SQLConnection& c) { postables = CoverageStore::bankPostables(c); });
    // Sorting makes the comparison independent of the order in which the lines are returned. The
    // dates all differ, so the order is settled.
    std::sort(postables.begin(), postables.end(), [](const Postable& a, const Postable& b) { return a.date < b.date; });
    const auto key = [](std::int64_t id) { return "import:" + std::to_string(id); };
    // The amount has no sign; the flag after it is true for money in. Then come the bank line's
    // account and the category's. UNKNOWN has neither category nor rule and is absent.
    EXPECT_EQ(
        postables,
        (std::vector<Postable>{
            {key(meal), std::nullopt, std::nullopt, "2026-03-02", "Caf\xC3\xA9 du Coin", origin, 1200, false, account,
             meals},
            {key(coffee), std::nullopt, std::nullopt, "2026-03-03", "COFFEE BAR", origin, 450, true, account, meals},
            // No positive twin: left at the largest amount, which posting refuses.
            {key(huge), std::nullopt, std::nullopt, "2026-03-05", "COFFEE", origin, INT64_MAX, false, account, meals},
        }));
}

} // namespace
} // namespace qor::test
