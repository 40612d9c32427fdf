// The lines elsewhere that record the same payments as a document's own: other documents' lines,
// imported bank lines and the statement lines those bank lines stand for; and the journal entries
// that a deletion reverses.
#include "testing/DocumentStoreTestSupport.h"

#include "money/EventRecurrence.h"
#include "books/JournalEntry.h"
#include "store/money/CoverageStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Each helper writes one kind of record and returns its id, so a test can lay out documents and
// bank lines and then ask coverage() which of them match. Matches are worked out from the stored
// rows when asked, so tests may change rows with plain SQL between two questions.
class CoverageTest : public DocumentStoreTest {
protected:
    // The card carries no total of its own, just its lines. The account number ends in 1234, the
    // digits by which fundStatements() ties these statements to the account.
    std::int64_t statement(const std::string& name, std::vector<CardTransaction> lines,
                           const std::string& type = "card_statement") {
        DocumentCard card = cardOf(type, std::nullopt, "2026-03-31", "Chase");
        card.transactions = std::move(lines);
        card.statement = CardStatement{};
        card.statement->accountNumber = "4111 1234";
        return addSaved(name, card);
    }
    // The card and its one line share amount, date and merchant, so a match can be traced to a
    // single line, the one at position 0.
    std::int64_t receipt(const std::string& name, Cents cents, const std::string& date) {
        DocumentCard card = cardOf("receipt", cents, date, "Corner Market");
        card.transactions = {line("Corner Market", cents, K::purchase, date)};
        return addSaved(name, card);
    }
    // Negative cents are money going out. The occurrence is fixed at 0, so lines a test wants to
    // keep apart need a different date, text or amount.
    std::int64_t bankLine(const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (?1, ?2, ?3, ?4, 0, 0)",
                {account, date, description, cents});
        return value("SELECT max(id) FROM bank_imports");
    }
    // Takes the id from the caller so that a test can place a line in a chosen run of 65,536 ids.
    void bankLineWithID(std::int64_t id, const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (id, account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (?1, ?2, ?3, ?4, ?5, 0, 0)",
                {id, account, date, description, cents});
    }
    void fundStatements() {
        // The issuer text is the lower-case name, a space, two bullet characters in UTF-8 and the
        // last four digits. The literal is split before 1234 because a hex escape takes in all hex
        // digits that follow it: \xA21234 would be read as one escape.
        execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
                {"chase \xE2\x80\xA2\xE2\x80\xA2"
                 "1234",
                 account});
    }
    std::vector<std::string> coverage(std::int64_t id) {
        std::vector<std::string> ids;
        for (const StatementMatch& m : store->coverage().bankLineCoverage(id)) ids.push_back(m.id());
        return ids;
    }

    // bankLine() and fundStatements() read this at each call. A test may point it at another
    // account for a while, but must set it back before adding lines for the first.
    std::int64_t account = 14; // a liability account of the default chart
};

TEST(CoverageHelpersTest, DayNumbersRunsAndTheLargestPairing) {
    // 2024 is a leap year: the step from 28 February to 1 March passes the 29th, so it is 2 days,
    // and the year ending 1 March 2024 has 366.
    EXPECT_EQ(*dayNumber("2024-03-01") - *dayNumber("2024-02-28"), 2);
    EXPECT_EQ(*dayNumber("2024-03-01") - *dayNumber("2023-03-01"), 366);
    // Both the shape and the calendar are strict: a one-digit month, a leading sign, a trailing
    // time or a day the month doesn't have gives no number, never a nearby date.
    for (const char* impossible : {"2026-01-40", "2025-10-99", "2025-10-00", "2025-02-30", "2026-02-29", "2026/03/01",
                                   "2026-13-01", "2026-3-01", "+2026-03-01", "2026-03-01T00:00"})
        EXPECT_EQ(dayNumber(impossible), std::nullopt) << impossible;
    // The unreadable "x" and the repeated 1 March add nothing. From the 1st to the 9th is 8 days,
    // which starts a new run; from the 9th to the 16th is 7, which stays in one. The second run
    // therefore spans 7 days.
    const auto runs = dateRuns({"2026-03-09", "2026-03-01", "x", "2026-03-01", "2026-03-16"});
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].second - runs[1].first, 7);
    // The first bank line may take either candidate; the second only the first: both get one.
    const std::vector<BankLine> bank{{"2026-03-05", "", -500, {}}, {"2026-03-10", "", -500, {}}};
    // The 5th is within 3 days of both the 7th and the 4th, the 10th of the 7th alone. Giving the
    // 7th to the first bank line would leave the second with none, so the pairing must be 0 to 1
    // and 1 to 0. The third candidate has the right date but the opposite sign.
    const std::vector<BankLine> candidates{
        {"2026-03-07", "", -500, {}}, {"2026-03-04", "", -500, {}}, {"2026-03-07", "", 500, {}}};
    EXPECT_EQ(matchBankLines(bank, candidates, 3), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 0}}));
    // The candidate has two dates, the 5th and the 6th. They lie 4 and 5 days from the bank line,
    // so neither comes within the 3 allowed.
    EXPECT_TRUE(matchBankLines({{"2026-03-01", "", -500, {}}}, {{"2026-03-05", "", -500, "2026-03-06"}}, 3).empty());
    // ATM counts as a word of its own. The same three letters inside Satmar or BATMAN must not
    // turn a shop into a cash withdrawal.
    EXPECT_TRUE(isPaymentOrTransferText("AUTOPAY CITI CARD") && isPaymentOrTransferText("ATM WITHDRAWAL #123"));
    EXPECT_FALSE(isPaymentOrTransferText("Satmar Deli") || isPaymentOrTransferText("BATMAN TOYS"));
}

TEST(EventRecurrenceTest, StepsNeverDriftPastMonthEnds) {
    using R = RecurrenceRule;
    // The first argument is the number of steps, each time counted from the start date. Two months
    // after 31 January is 31 March; stepping on from the shortened 28 February would have given 28
    // March and lost the month end for good.
    EXPECT_EQ(EventRecurrence::nextDate(1, "2026-01-31", R::monthly, 1, std::nullopt), "2026-02-28");
    EXPECT_EQ(EventRecurrence::nextDate(2, "2026-01-31", R::monthly, 1, std::nullopt), "2026-03-31");
    EXPECT_EQ(EventRecurrence::nextDate(4, "2024-02-29", R::annually, 1, std::nullopt), "2028-02-29");
    // One step of a weekly rule with interval 2 is 14 days.
    EXPECT_EQ(EventRecurrence::nextDate(1, "2026-03-10", R::weekly, 2, std::nullopt), "2026-03-24");
    // The end date is inclusive: a next date of 10 June is kept when the rule ends on the 10th and
    // dropped when it ends on the 9th.
    EXPECT_EQ(EventRecurrence::nextDate(1, "2026-03-10", R::quarterly, 1, std::string("2026-06-10")), "2026-06-10");
    EXPECT_EQ(EventRecurrence::nextDate(1, "2026-03-10", R::quarterly, 1, std::string("2026-06-09")), std::nullopt);
    // An impossible start date rolls over instead of failing: 30 February 2026 counts as 2 March,
    // and one day later is the 3rd.
    EXPECT_EQ(EventRecurrence::nextDate(1, "2026-02-30", R::daily, 1, std::nullopt), "2026-03-03");
    // The step count times the interval would overflow 64 bits here. The answer is no date, not a
    // wrapped one.
    EXPECT_EQ(EventRecurrence::nextDate(INT64_MAX, "2026-01-01", R::daily, 2, std::nullopt), std::nullopt);
}

TEST_F(CoverageTest, AReceiptAndAStatementLineWithinThreeDaysCoverEachOther) {
    const std::int64_t a = receipt("a.pdf", 4250, "2026-03-10");
    const std::int64_t b = statement("b.pdf", {line("CORNER MARKET #12", 4250, K::purchase, "2026-03-12")});
    EXPECT_EQ(coverage(a), (std::vector<std::string>{std::to_string(b) + "-0"}));
    EXPECT_EQ(coverage(b), (std::vector<std::string>{std::to_string(a) + "-0"}));
    // Moves the statement line from 2 days after the receipt to 5 days after, past the three-day
    // limit. The document's detail must agree with the direct lookup.
    execute("UPDATE transactions SET date = '2026-03-15' WHERE document_id = ?1", {b});
    EXPECT_TRUE(coverage(a).empty());
    EXPECT_EQ(store->rows().documentDetail(a)->statementMatches.size(), 0u);
}

TEST_F(CoverageTest, LinesOfOneDocumentNeverCoverEachOther) {
    // The two lines agree in date, text and amount, so they would pair at once if a document's own
    // lines were among the candidates.
    const std::int64_t a = statement(
        "a.pdf", {line("Shop", 900, K::purchase, "2026-03-10"), line("Shop", 900, K::purchase, "2026-03-10")});
    EXPECT_TRUE(coverage(a).empty());
    const std::int64_t bank = statement("bank.pdf", {line("Deposit", 100, K::deposit, "2026-03-10")}, "bank_statement");
    EXPECT_TRUE(coverage(bank).empty());
}

TEST_F(CoverageTest, ABillIsPaidUpToFortyFiveDaysAfterItsDueDayWhenTheNamesAgree) {
    DocumentCard bill = cardOf("utility_bill", 8800, "2026-03-01", "Springfield Water Department");
    bill.dueDate = CardDay::fromText("2026-03-20");
    bill.transactions = {line("Springfield Water Department", 8800, K::bill, "2026-03-01")};
    const std::int64_t id = addSaved("water.pdf", bill);
    // 25 April is 36 days after the due day of 20 March, inside the 45. The bill's amount is
    // positive and the payment's negative, and the two texts share the words Springfield and
    // Water.
    const std::int64_t paid = bankLine("2026-04-25", "PAYMENT SPRINGFIELD WATER", -8800);
    EXPECT_EQ(coverage(id), (std::vector<std::string>{"import-" + std::to_string(paid)}));
    // With the due day moved to 5 March the same payment comes 51 days after it, too late to
    // count.
    execute("UPDATE cards SET due_date = '2026-03-05'");
    EXPECT_TRUE(coverage(id).empty());
    // The due day goes back first, so that the payment is in time again and the missing match can
    // be put down to the name alone.
    execute("UPDATE cards SET due_date = '2026-03-20'");
    execute("UPDATE bank_imports SET description = 'PAYMENT CITY POWER'");
    EXPECT_TRUE(coverage(id).empty());
}

// Bank lines are looked up by amount in each run of 65,536 ids: a payment is found in the first run,
// in a later one after a run without lines and in the last; money coming in pays nothing.
TEST_F(CoverageTest, ABankLinePaysAReceiptInEveryRunOfIds) {
    struct Case {
        std::int64_t id;
        Cents cents;
    };
    // The ids fall in run 0 (5), run 1 (65,543) and run 3 (196,608 and 262,143, its first and last
    // ids). Run 2 stays empty, so a search that stops at a run without lines would miss the last
    // two.
    const std::vector<Case> cases{{5, 1250}, {65536 + 7, 2250}, {3 * 65536, 3250}, {3 * 65536 + 65535, 4250}};
    std::vector<std::int64_t> receipts;
    // Each receipt has an amount of its own, so each can match just the one bank line written
    // beside it.
    for (const Case& c : cases) {
        receipts.push_back(receipt("r" + std::to_string(c.cents) + ".pdf", c.cents, "2026-03-10"));
        bankLineWithID(c.id, "2026-03-11", "CORNER MARKET", -c.cents);
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(coverage(receipts[i]), (std::vector<std::string>{"import-" + std::to_string(cases[i].id)}))
            << "line " << cases[i].id;
    // The signs are opposite, as in a real payment, and the dates are a day apart. The match must
    // fail because the bank line is money coming in.
    const std::int64_t credited = receipt("credited.pdf", -1250, "2026-03-10");
    bankLineWithID(9, "2026-03-11", "CORNER MARKET", 1250);
    EXPECT_TRUE(coverage(credited).empty());
}

TEST_F(CoverageTest, AStatementLineABankLineStandsForShowsAsThatBankLine) {
    fundStatements();
    const std::int64_t a = receipt("a.pdf", 4250, "2026-03-10");
    // The first line has a bank line of the same amount a day later. The second has no partner and
    // is dated before the earliest bank line, so it isn't covered by date either.
    const std::int64_t b = statement(
        "b.pdf", {line("CORNER MARKET", 4250, K::purchase, "2026-03-11"), line("Old", 100, K::purchase, "2026-02-01")});
    const std::int64_t stands = bankLine("2026-03-12", "CORNER MARKET 0042", -4250);
    bankLine("2026-03-20", "Later", -7);
    const auto covered = store->coverage().coveredLines();
    ASSERT_EQ(covered.size(), 1u);
    EXPECT_EQ(covered[0].document, b);
    EXPECT_EQ(covered[0].importID, stands);
    // The link key is document, date, description and amount as the statement has them, so the
    // cents are positive although the bank line's are negative.
    EXPECT_EQ(covered[0].linkKey, std::to_string(b) + "|2026-03-11|CORNER MARKET|4250");
    // One payment must show once. The receipt matches both the statement line and the bank line
    // that stands for it, and the bank line's id is the one reported.
    EXPECT_EQ(coverage(a), (std::vector<std::string>{"import-" + std::to_string(stands)}));
}

// Covered lines of several accounts come by document and position, and a statement line repeated
// within its document is told apart by its count there, which starts again in the next document.
TEST_F(CoverageTest, CoveredLinesComeInStatementOrderWithRepeatsCountedPerDocument) {
    fundStatements();
    const std::int64_t credit = value("SELECT id FROM accounts WHERE code = '2700'");
    execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
            {"amex \xE2\x80\xA2\xE2\x80\xA2"
             "9876",
             credit});
    const auto x = [] { return line("X", 100, K::purchase, "2026-03-02"); };
    const std::int64_t a = statement("a.pdf", {x(), x(), line("Y", 200, K::purchase, "2026-03-03")});
    DocumentCard amex = cardOf("card_statement", std::nullopt, "2026-03-31", "Amex");
    amex.transactions = {line("Z", 300, K::purchase, "2026-03-02")};
    amex.statement = CardStatement{};
    amex.statement->accountNumber = "3700 9876";
    const std::int64_t b = addSaved("b.pdf", amex);
    const std::int64_t c = statement("c.pdf", {x()});
    // Sends the next bank line to the second account, so that Z is covered there and not by a line
    // of the first account.
    account = credit;
    bankLine("2026-03-02", "Z", -300);
    account = 14;
    // Three bank lines for the three X lines of two documents. Their texts differ because
    // bankLine() gives them all the same occurrence.
    for (const std::string description : {"X 1", "X 2", "X 3"}) bankLine("2026-03-02", description, -100);
    bankLine("2026-03-03", "Y", -200);

    std::vector<std::string> sources;
    for (const CoveredLine& covered : store->coverage().coveredLines()) {
        EXPECT_TRUE(covered.importID) << covered.source;
        sources.push_back(covered.source);
    }
    const auto sha = [&](std::int64_t id) { return text("SELECT sha256 FROM documents WHERE id = ?1", {id}); };
    // The number after "doc:" counts equal lines, not positions: Y is the third line of its
    // document but gets 0. The file's hash stands in for the document id. Z, from the other
    // account, still comes between the first and third documents.
    EXPECT_EQ(sources, (std::vector<std::string>{
                           "doc:0|" + sha(a) + "|2026-03-02|100|X", "doc:1|" + sha(a) + "|2026-03-02|100|X",
                           "doc:0|" + sha(a) + "|2026-03-03|200|Y", "doc:0|" + sha(b) + "|2026-03-02|300|Z",
                           "doc:0|" + sha(c) + "|2026-03-02|100|X"}));
}

TEST_F(CoverageTest, AnIncompletelyReadOrForeignStatementOffersNothing) {
    const std::int64_t a = receipt("a.pdf", 4250, "2026-03-10");
    const std::int64_t b = statement("b.pdf", {line("CORNER MARKET", 4250, K::purchase, "2026-03-11")});
    // The note says the page was cut off. A statement that may lack lines is no longer used as a
    // match, although the line itself would fit.
    execute("UPDATE pages SET note = 'Cut off after line 40' WHERE document_id = ?1", {b});
    EXPECT_TRUE(coverage(a).empty());
    // Clears the note again, so the next check rests on the currency alone.
    execute("UPDATE pages SET note = NULL");
    execute("UPDATE cards SET currency = 'EUR' WHERE document_id = ?1", {b});
    EXPECT_TRUE(coverage(a).empty());
}

TEST(JournalEntryTest, DraftsAreCheckedAndDigestsNameEveryStoredValue) {
    // Gives the text of the refusal, or an empty string when the draft passes, as the balanced
    // entry at the end does.
    const auto refusal = [](EntryDraft draft) { return failureText([&] { draft.validate(); }); };
    EXPECT_EQ(refusal({"2026-3-5", "m", {}, {}, {{1, 5, 0}, {2, 0, 5}}}), "Dates are yyyy-MM-dd.");
    EXPECT_EQ(refusal({"2026-02-30", "m", {}, {}, {{1, 5, 0}, {2, 0, 5}}}), "Dates are yyyy-MM-dd.");
    // This draft breaks two rules, having one line and no amount on it. The number of lines is
    // checked first, so that is the message given.
    EXPECT_EQ(refusal({"2026-03-05", "m", {}, {}, {{1, 0, 0}}}), "An entry needs two lines.");
    EXPECT_EQ(refusal({"2026-03-05", "m", {}, {}, {{1, 0, 0}, {2, 0, 0}}}),
              "Each line takes a positive debit or credit, not both.");
    // The debits come to INT64_MAX + 1. The sum must be caught as it overflows, before the totals
    // are compared, or a wrapped total would be reported as out of balance.
    EXPECT_EQ(refusal({"2026-03-05", "m", {}, {}, {{1, INT64_MAX, 0}, {2, 1, 0}, {3, 0, 1}}}),
              "The amounts are too large.");
    EXPECT_EQ(refusal({"2026-03-05", "m", {}, {}, {{1, 500, 0}, {2, 0, 400}}}),
              "Debits (500) and credits (400) don't balance.");
    // Balance is a matter of the totals, not of pairs of lines: 500 against 300 + 200.
    EXPECT_EQ(refusal({"2026-03-05", "m", {}, {}, {{1, 500, 0}, {2, 0, 300}, {3, 0, 200}}}), "");
    const JournalEntry rent{42, "2026-03-15", "Rent", {}, {}, {}, {{45, 150000, 0}, {1, 0, 150000}}, false, {}};
    // The digested text holds the version, id, date and memo, then each line as
    // account:debit:credit. Empty fields keep their separators, hence the three bars after Rent.
    // Changing the order or dropping an empty field would give another digest for the same entry.
    EXPECT_EQ(rent.digest(), test::sha256Hex("v1|42|2026-03-15|Rent|||45:150000:0;1:0:150000"));
}

} // namespace
} // namespace qor::test
