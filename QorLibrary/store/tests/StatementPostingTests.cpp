// The statement side of the posting run: statement transactions as movements, their funding accounts,
// and what reconciliation reads of them.
#include "testing/BooksTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/JournalStore.h"
#include "store/books/PostingStore.h"
#include "store/books/ReconciliationStore.h"

#include <algorithm>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

class StatementPostingTest : public DocumentStoreTest {
protected:
    void TearDown() override {
        if (store) expectBooksHold(*store);
        DocumentStoreTest::TearDown();
    }
    std::int64_t account(const std::string& code) { return value("SELECT id FROM accounts WHERE code = ?1", {code}); }
    std::int64_t statement(const std::vector<CardTransaction>& lines) {
        DocumentCard card = cardOf("card_statement", std::nullopt, "2024-03-31", "Acme Bank");
        card.transactions = lines;
        card.statement = CardStatement{};
        card.statement->accountNumber = "4111 1111 1111 1234";
        return addSaved("Acme März.pdf", card);
    }
};

TEST_F(StatementPostingTest, StatementTransactionsFindTheirAccountLikeBankLines) {
    // No category chosen for the coffee shop's line, but a merchant rule names one, as it would for a bank line.
    execute("INSERT INTO merchant_rules (merchant, category_id) VALUES ('Corner Coffee',\n"
            "    (SELECT id FROM categories WHERE name = 'Eating Out'))");
    const std::int64_t document = statement(
        {line("Corner Coffee", 450, K::purchase, "2024-03-05"), line("Mystery", 999, K::purchase, "2024-03-06")});
    EXPECT_EQ(store->reconciling().statementAccount(document), std::nullopt) << "no account before the first posting";
    EXPECT_EQ(store->posting().postToBooks().posted, 1);
    const std::int64_t card = account("2110");
    EXPECT_EQ(text("SELECT name FROM accounts WHERE id = ?1", {card}), "Acme Bank Card \xE2\x80\xA2\xE2\x80\xA2"
                                                                       "1234");
    const JournalEntry posted = store->journal().journalEntries().at(0);
    EXPECT_EQ(posted.lines, (std::vector<JournalLine>{{account("6170"), 450, 0}, {card, 0, 450}}));
    EXPECT_EQ(store->reconciling().statementAccount(document), card);
    EXPECT_EQ(store->reconciling().unpostedLineCount(card, "2024-12-31"), 1) << "the uncategorised line";
    EXPECT_EQ(store->reconciling().unpostedLineCount(card, "2024-03-05"), 0);
    const auto banks = store->chart().bankAccounts();
    EXPECT_TRUE(std::any_of(banks.begin(), banks.end(), [&](const LedgerAccount& a) { return a.id == card; }));
    EXPECT_TRUE(std::any_of(banks.begin(), banks.end(), [&](const LedgerAccount& a) { return a.code == "1000"; }));
}

// The first line of a statement without an account makes it; the statement's other lines post to
// that account rather than make it again.
TEST_F(StatementPostingTest, AStatementsLinesShareTheAccountItsFirstLineMade) {
    execute("INSERT INTO merchant_rules (merchant, category_id) VALUES ('Corner Coffee',\n"
            "    (SELECT id FROM categories WHERE name = 'Eating Out'))");
    statement({line("Corner Coffee", 450, K::purchase, "2024-03-05"),
               line("Corner Coffee", 380, K::purchase, "2024-03-12"),
               line("Corner Coffee", 520, K::purchase, "2024-03-19")});
    EXPECT_EQ(store->posting().postToBooks().posted, 3);
    EXPECT_EQ(value("SELECT count(*) FROM accounts WHERE code BETWEEN '2110' AND '2199'"), 1);
    const std::int64_t card = account("2110");
    for (const JournalEntry& entry : store->journal().journalEntries())
        EXPECT_EQ(entry.lines.at(1).accountID, card) << entry.memo;
}

} // namespace
} // namespace qor::test
