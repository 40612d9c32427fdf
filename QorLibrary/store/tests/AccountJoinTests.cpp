// Typed bank and card accounts that a statement's account duplicates: the suggestions, and the
// join with its bank lines, records, reconciliations and custody events.
#include "testing/DocumentStoreTestSupport.h"
#include "books/JournalEntry.h"
#include "store/books/ChartOfAccountsStore.h"

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Stands between the issuer and the last four digits in the name of a statement account. Escaped
// bytes keep the value independent of the encoding of this source file.
const std::string bullets = "\xE2\x80\xA2\xE2\x80\xA2";

// Gives each test one typed liability account and helpers that put bank lines and card statements
// beside it. Account, lines and mappings are inserted by SQL, so a test can set up a state without
// going through an import.
class AccountJoinTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        typed = newAccount("2150", "Acme Card");
        // This mapping carries no masked digits. One that does would tie the account to a certain
        // statement card and take it out of the suggestions, as a later test checks.
        execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', 'Acme #2', ?1)", {typed});
    }
    std::int64_t newAccount(const std::string& code, const std::string& name) {
        execute("INSERT INTO accounts (code, name, type) VALUES (?1, ?2, 'liability')", {code, name});
        return value("SELECT id FROM accounts WHERE code = ?1", {code});
    }
    // Saves a card statement whose number ends in 1234. With the issuer Acme this yields the
    // statement account named by the card constant below.
    std::int64_t statement(const std::string& issuer, std::vector<CardTransaction> lines) {
        DocumentCard card = cardOf("card_statement", std::nullopt, "2024-03-31", issuer);
        card.transactions = std::move(lines);
        card.statement = CardStatement{};
        card.statement->accountNumber = "4111 1234";
        return addSaved(issuer + ".pdf", card);
    }
    // The occurrence is fixed at 0, so the helper is meant for lines that differ within an
    // account. Amounts follow the bank's sign: a purchase of 4510 on the statement is -4510 here.
    std::int64_t bankLine(std::int64_t account, const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (?1, ?2, ?3, ?4, 0, 0)",
                {account, date, description, cents});
        return value("SELECT max(id) FROM bank_imports");
    }
    // Returns types in the order they were recorded, so a test can compare the tail added by one
    // operation.
    std::vector<std::string> eventTypes() {
        std::vector<std::string> types;
        for (const SQLRow& row : rows("SELECT type FROM custody_events ORDER BY sequence"))
            types.push_back(row[0].textValue().value_or(""));
        return types;
    }
    // The argument is whatever follows FROM, which may include joins and a WHERE clause.
    std::int64_t count(const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
        return value("SELECT count(*) FROM " + sql, arguments);
    }

    std::int64_t typed = 0;
    // The key of a statement account: source, a bar, the issuer in lower case and the masked last
    // four digits.
    const std::string card = "card|acme " + bullets + "1234";
};

// The bank line of -4510 on 4 March and the purchase of 4510 on 6 March have opposite signs and
// lie two days apart, which makes one pair. No ledger account is mapped to the statement yet, so
// the suggestion has no card account and builds a name from the typed account and the digits.
TEST_F(AccountJoinTest, ASharedNameAndAMatchingTransactionMakeASuggestion) {
    bankLine(typed, "2024-03-04", "ACME PURCHASE", -4510);
    const std::int64_t doc = statement("Acme", {line("Shop", 4510, K::purchase, "2024-03-06")});
    EXPECT_EQ(store->chart().joinSuggestions(), (std::vector<JoinSuggestion>{{typed, "Acme Card", card, std::nullopt,
                                                                              "Acme Card " + bullets + "1234", 1}}));
    // Four days apart is no pair.
    execute("UPDATE transactions SET date = '2024-03-08' WHERE document_id = ?1", {doc});
    EXPECT_TRUE(store->chart().joinSuggestions().empty());
}

// Both statements match the typed account by name and amount, the first with two purchases and the
// second with one. Only the first is suggested.
TEST_F(AccountJoinTest, OnlyTheStatementsWithTheMostPairsAreSuggested) {
    for (const char* day : {"2024-03-04", "2024-03-05", "2024-03-06"}) bankLine(typed, day, "X", -100);
    statement("Acme", {line("A", 100, K::purchase, "2024-03-04"), line("B", 100, K::purchase, "2024-03-05")});
    DocumentCard other = cardOf("card_statement", std::nullopt, "2024-03-31", "Acme");
    other.transactions = {line("C", 100, K::purchase, "2024-03-06")};
    other.statement = CardStatement{};
    other.statement->accountNumber = "9999";
    addSaved("other.pdf", other);
    const auto suggestions = store->chart().joinSuggestions();
    ASSERT_EQ(suggestions.size(), 1u);
    // Both purchases fall within two days of all three bank lines, so counting every combination
    // would give 6. The expected 2 shows that a purchase is paired with one line only.
    EXPECT_EQ(suggestions[0].pairs, 2);
    EXPECT_EQ(suggestions[0].id(), std::to_string(typed) + "-" + card);
    // A typed account with a last-four mapping is no typed account.
    execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
            {"acme x " + bullets + "5555", typed});
    EXPECT_TRUE(store->chart().joinSuggestions().empty());
}

// The suggestion is taken while only the 4510 purchase has a bank line. The added line of -700
// raises the pairs from 1 to 2, so the held suggestion no longer equals a current one and join
// refuses it.
TEST_F(AccountJoinTest, ASuggestionThatChangedIsRefused) {
    bankLine(typed, "2024-03-04", "A", -4510);
    statement("Acme", {line("Shop", 4510, K::purchase, "2024-03-04"), line("Shop", 700, K::purchase, "2024-03-05")});
    const JoinSuggestion suggestion = store->chart().joinSuggestions().at(0);
    bankLine(typed, "2024-03-05", "B", -700);
    EXPECT_EQ(failureText([&] { store->chart().join(suggestion); }),
              "These accounts no longer look like one; nothing was joined.");
    // The one mapping is that of SetUp, so the refused join left none behind.
    EXPECT_EQ(count("funding_accounts WHERE account_id = ?1", {typed}), 1);
}

// With no ledger account on the statement side there are no rows or entries to move. The join adds
// a mapping from the statement to the typed account, which records no custody event and also ends
// the suggestion.
TEST_F(AccountJoinTest, AJoinWithoutAStatementAccountOnlyMapsTheStatement) {
    bankLine(typed, "2024-03-04", "A", -4510);
    statement("Acme", {line("Shop", 4510, K::purchase, "2024-03-04")});
    const auto before = eventTypes().size();
    store->chart().join(store->chart().joinSuggestions().at(0));
    EXPECT_EQ(value("SELECT account_id FROM funding_accounts WHERE issuer = ?1", {"acme " + bullets + "1234"}), typed);
    EXPECT_EQ(eventTypes().size(), before);
    EXPECT_TRUE(store->chart().joinSuggestions().empty());
}

// Covers the full join, where the statement already has its own ledger account. Its lines,
// category, link decision and finished reconciliation all have to reach the typed account before
// nothing refers to the dropped one.
TEST_F(AccountJoinTest, AJoinFoldsTheStatementsAccountIntoTheTypedOne) {
    const std::int64_t dropped = newAccount("2160", "Acme Statement Card");
    execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
            {"acme " + bullets + "1234", dropped});
    const std::int64_t kept = bankLine(typed, "2024-03-04", "COFFEE", -4510);
    // Same date, description and amount as the kept line, so the join must delete this row. The
    // BOOKS line has no counterpart and must move instead.
    const std::int64_t copy = bankLine(dropped, "2024-03-04", "COFFEE", -4510);
    const std::int64_t own = bankLine(dropped, "2024-03-09", "BOOKS", -800);
    // The category and the rejected link below sit only on the copy, so they survive only if the
    // join carries them over to the kept line before deleting it.
    execute("UPDATE bank_imports SET category_id = (SELECT id FROM categories WHERE name = 'Eating Out') WHERE id = ?1",
            {copy});
    const std::int64_t doc = statement("Acme", {line("Coffee", 4510, K::purchase, "2024-03-05")});
    execute("INSERT INTO transaction_links (key, document_id, kind, created_at) VALUES (?1, ?2, 'rejected', 1)",
            {"import:" + std::to_string(copy), doc});
    // A finished reconciliation of the dropped account, its opening entry ticked.
    std::int64_t opening = 0;
    const std::int64_t equity = value("SELECT id FROM accounts WHERE code = '3000'");
    store->custodyTransaction([&](const SQLConnection& c) {
        // The dropped account is the second line of the entry, a credit of 2000. Debit minus
        // credit gives -2000, the ending balance of the reconciliation.
        auto [id, event] = insertEntry(
            {"2024-01-01", "Opening", std::nullopt, std::nullopt, {{equity, 2000, 0}, {dropped, 0, 2000}}}, c);
        opening = id;
        c.execute("INSERT INTO reconciliations (id, account_id, statement_date, ending_cents, opening_entry, "
                  "finished_at) VALUES (7, ?1, '2024-01-31', -2000, ?2, 1)",
                  {dropped, id});
        // Lines are numbered from 0, so 1 ticks the line on the dropped account and not the one on
        // equity.
        c.execute("INSERT INTO cleared_lines (reconciliation_id, entry_id, ord) VALUES (7, ?1, 1)", {id});
        return std::vector{event};
    });
    const auto suggestions = store->chart().joinSuggestions();
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(suggestions[0].cardAccount, dropped);
    EXPECT_EQ(suggestions[0].cardName, "Acme Statement Card");
    const auto before = eventTypes().size();
    store->chart().join(suggestions[0]);

    EXPECT_EQ(count("bank_imports WHERE account_id = ?1", {dropped}), 0);
    EXPECT_EQ(value("SELECT account_id FROM bank_imports WHERE id = ?1", {own}), typed);
    EXPECT_EQ(value("SELECT category_id FROM bank_imports WHERE id = ?1", {kept}),
              value("SELECT id FROM categories WHERE name = 'Eating Out'"));
    EXPECT_EQ(count("transaction_links WHERE key = ?1", {"import:" + std::to_string(kept)}), 1);
    EXPECT_EQ(count("funding_accounts WHERE account_id = ?1", {dropped}), 0);
    // The opening entry is posted again on the kept account and keeps the reconciliation cleared.
    const std::int64_t reposted = value("SELECT opening_entry FROM reconciliations WHERE id = 7");
    // The posted entry is not edited in place: it is reversed, and a new one takes over as the
    // opening entry of the reconciliation.
    EXPECT_NE(reposted, opening);
    EXPECT_EQ(value("SELECT account_id FROM reconciliations WHERE id = 7"), typed);
    EXPECT_EQ(count("journal_entries WHERE reverses = ?1", {opening}), 1);
    // Whatever lines are ticked after the join must still add up to the ending balance of -2000,
    // or the finished reconciliation would no longer hold.
    EXPECT_EQ(value("SELECT coalesce(sum(l.debit - l.credit), 0) FROM cleared_lines t\n"
                    "JOIN journal_lines l ON l.entry_id = t.entry_id AND l.ord = t.ord WHERE t.reconciliation_id = 7"),
              -2000);
    EXPECT_EQ(count("cleared_lines c JOIN journal_lines l ON l.entry_id = c.entry_id AND l.ord = c.ord\n"
                    "WHERE c.entry_id = ?1 AND l.account_id = ?2",
                    {reposted, typed}),
              1);
    const auto types = eventTypes();
    // One event covers the deleted bank row and two cover the reversal and the new posting. The
    // count in the first is 1 because only the copy was deleted; the moved line does not count.
    ASSERT_EQ(types.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(types.end() - 3, types.end()),
              (std::vector<std::string>{"bank_rows_deleted", "ledger_entry", "ledger_entry"}));
    EXPECT_EQ(count("custody_events WHERE type = 'bank_rows_deleted' AND json_extract(payload, '$.count') = '1'"), 1);
    // Only one of the two ledger events names the reconciliation. Payload values are compared as
    // text, hence the quoted 7.
    EXPECT_EQ(count("custody_events WHERE type = 'ledger_entry' AND json_extract(payload, '$.reconciliation') = '7'"),
              1);
    EXPECT_TRUE(store->chart().joinSuggestions().empty());
}

} // namespace
} // namespace qor::test
