// Stored cards with all their lines, the carry of due-event states, step parts, the re-queue by type
// and the once-only figure re-check of old cards.
#include "testing/DocumentStoreTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/cards/EventStateStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/PageStore.h"

namespace qor::test {
namespace {

using StoredCardTest = DocumentStoreTest;
using K = CardTransaction::Kind;

// Fills each table that holds a card's lines with at least one row, so that a round trip or a
// rewrite that forgets one of them shows up. The values are otherwise independent of each other.
DocumentCard fullStatement() {
    DocumentCard card = cardOf("card_statement", 53050, "2026-03-31", "Chase");
    card.title = "March statement";
    card.summary = "Card statement for March.";
    card.keyNumbers = {"Account ••1234", "Limit 5000"};
    card.dueDate = CardDay::fromText("2026-04-25");
    card.tags = {"card", "März"};
    card.transactions = {line("Corner Market", 1250, K::purchase, "2026-03-05"),
                         line("Refund", 500, K::refund, "2026-03-09")};
    card.transactions[0].type = CardTransaction::BankType::pos;
    card.transactions[0].balanceCents = -1250;
    card.items = {CardItem{"Milk", 2.0, 398, 199, "Dairy", "A1", 450, 52, "T", "Groceries & Supplies"}};
    card.payments = {CardPayment{"Visa", "4242", 1250, CardDay::fromText("2026-03-05")}};
    card.statement = CardStatement{};
    card.statement->accountNumber = "4111 1111 1111 1234";
    card.statement->closingCents = 53050;
    card.statement->purchaseAPR = 21.99;
    card.holdings = {CardHolding{"AAPL", std::nullopt, "Apple", "stock", 1.5, 17000, 25500, 20000, 5500, 27.5}};
    card.activity = {
        CardActivity{CardDay::fromText("2026-03-02"), std::nullopt, "buy", "Bought Apple", "AAPL", 1.5, 17000, 25500}};
    return card;
}

// Writes the state row directly, so a test can set up series and leftovers without going through
// the event code. A missing rule is stored as NULL, meaning the state starts no series.
void setState(DocumentStoreTest& t, std::int64_t id, const std::string& day, const std::string& status,
              const std::optional<std::string>& rule = std::nullopt, std::int64_t interval = 1) {
    t.execute("INSERT INTO event_states (document_id, due_date, status, recurrence, recurrence_interval, updated_at)\n"
              "VALUES (?1, ?2, ?3, ?4, ?5, 0)",
              {id, day, status, SQLValue(rule), interval});
}

// Sorting by text is sorting by date, because the days are written year first with padded months
// and days.
std::vector<std::string> stateDays(DocumentStoreTest& t, std::int64_t id) {
    std::vector<std::string> days;
    for (const SQLRow& row : t.rows("SELECT due_date FROM event_states WHERE document_id = ?1 ORDER BY due_date", {id}))
        days.push_back(*row[0].textValue());
    return days;
}

TEST_F(StoredCardTest, ACardReadsBackAsWrittenSavePaymentDatesAndTheKind) {
    const DocumentCard card = fullStatement();
    const std::int64_t id = addSaved("statement.pdf", card);
    // The payment's date is the one field of this card that isn't stored, so it is cleared in the
    // expected copy; everything else has to compare equal.
    DocumentCard expected = card;
    expected.payments[0].date.reset();
    EXPECT_EQ(store->cards().card(id), expected);
    EXPECT_EQ(store->cards().storedCards()[0].seconds, 1.5);
    // A card written now counts as checked from the start, so the later re-check of old cards
    // passes over it.
    EXPECT_EQ(value("SELECT figures_checked FROM cards"), 1);
    EXPECT_EQ(text("SELECT file_name FROM cards").ends_with(".pdf"), true);

    // The document's own kind can overrule the type in the card. Under "financial_report" the more
    // specific investment statement stands, but under "receipt" the same card reads back as a
    // receipt.
    execute("UPDATE documents SET kind = 'financial_report'");
    DocumentCard investment = card;
    investment.type = DocumentKind::investmentStatement;
    index(id, investment);
    EXPECT_EQ(store->cards().card(id)->type, "investment_statement");
    execute("UPDATE documents SET kind = 'receipt'");
    index(id, investment);
    EXPECT_EQ(store->cards().card(id)->type, "receipt");
}

TEST_F(StoredCardTest, StoredDaysTheCalendarLacksReadAndWriteBackUnchanged) {
    const std::int64_t id = addSaved("statement.pdf", fullStatement());
    // The days fail in different ways: February 2025 ends on the 28th, day 00 and day 99 don't
    // exist, "soon" is no date, 2023 has no leap day, and "2025-2-28" lacks its padding.
    execute("UPDATE cards SET date = '2025-02-30', due_date = '2025-10-00', expires_at = '2025-10-99',\n"
            "    starts_at = 'soon', period_start = '2023-02-29', period_end = '2025-2-28'");
    execute("UPDATE transactions SET date = '2025-04-31', post_date = '2025-06-31' WHERE ord = 0");
    execute("UPDATE investment_activity SET date = '2025-09-31', settle_date = '2025-11-31'");
    // Reads the raw columns and not the card, so a value that the reading code had altered can't
    // hide behind an equal alteration in the expected result. NULL columns stay in the list as
    // empty values and keep the positions aligned.
    const auto days = [&] {
        std::vector<std::optional<std::string>> out;
        for (const char* sql : {"SELECT date, due_date, expires_at, starts_at, period_start, period_end FROM cards",
                                "SELECT date, post_date FROM transactions ORDER BY ord",
                                "SELECT date, settle_date FROM investment_activity ORDER BY ord"})
            for (const SQLRow& row : rows(sql))
                for (const SQLValue& value : row) out.push_back(value.textValue());
        return out;
    };
    const auto stored = days();
    const DocumentCard card = *store->cards().card(id);
    // A stored day has two faces: its text, which is kept as it was, and a calendar day, which is
    // absent when the calendar has no such date. Code that calculates with the day has to allow
    // for the absence.
    EXPECT_EQ(textOf(card.date), "2025-02-30");
    EXPECT_EQ(dayOf(card.date), std::nullopt);
    EXPECT_EQ(dayOf(card.statement->periodStart), std::nullopt);
    EXPECT_EQ(dayOf(card.transactions[1].date), CalendarDay::of(2026, 3, 9));

    // Writing the card back is the risky step: had the text been normalised or dropped on reading,
    // the stored columns would now differ from the snapshot.
    index(id, card);
    EXPECT_EQ(days(), stored);
    EXPECT_EQ(store->cards().card(id), card);
}

TEST_F(StoredCardTest, ARewriteReplacesEveryLineAndClearsWhatBelongedToTheOldCard) {
    const std::int64_t id = addSaved("statement.pdf", fullStatement());
    // A released line refers to a transaction by its position, so it would point at a different
    // line once the transactions are replaced. It has to go with them.
    execute("INSERT INTO released_lines VALUES (?1, 0)", {id});
    execute("UPDATE cards SET checks_dismissed = 'x', people_read = 1");
    index(id, cardOf("other"));
    for (const char* table : {"transactions", "card_items", "card_payments", "investment_holdings",
                              "investment_activity", "released_lines"})
        EXPECT_EQ(value(std::string("SELECT count(*) FROM ") + table), 0) << table;
    // Both marks were set for the old reading, and go back to NULL so that the new card isn't
    // taken as already dealt with.
    EXPECT_EQ(rows("SELECT checks_dismissed, people_read FROM cards"), (SQLRows{{SQLValue(), SQLValue()}}));
    EXPECT_EQ(store->cards().card(id)->statement, std::nullopt);
}

TEST_F(StoredCardTest, ABadKeyNumbersValueFailsTheWholeList) {
    addSaved("a.pdf", cardOf("receipt", 100));
    // Valid JSON with numbers in place of strings. The error reaches the caller of the listing;
    // the card is neither skipped nor shown with an empty list.
    execute("UPDATE cards SET key_numbers = '[1, 2]'");
    EXPECT_THROW(store->cards().storedCards(), SQLError);
    execute("UPDATE cards SET key_numbers = x'07'"); // not text: read as no numbers
    EXPECT_TRUE(store->cards().storedCards()[0].card.keyNumbers.empty());
}

TEST_F(StoredCardTest, ListingsKeepToSavedHomeCurrencyDocuments) {
    DocumentCard bill = cardOf("invoice", 4200, "2026-03-01", "Acme");
    bill.transactions = {line("Acme", 4200, K::bill), line("Acme", 100, K::fee), line("Acme", 50, K::fee)};
    bill.payments = {CardPayment{"cash", std::nullopt, 1, {}}, CardPayment{"Visa", "4242", 2, {}}};
    const std::int64_t a = addSaved("bill.pdf", bill);
    DocumentCard euro = bill;
    euro.currency = "EUR";
    addSaved("euro.pdf", euro);
    const std::int64_t statement = addSaved("statement.pdf", fullStatement());
    const std::int64_t copy = addSaved("copy.pdf", bill);
    // The duplicate is a saved document in the home currency, so its mark is the one thing that
    // keeps it out of the listing. The queued document below has a card too, but was never
    // finished.
    execute("UPDATE documents SET duplicate_of = ?1 WHERE id = ?2", {a, copy});
    const std::int64_t queued = addDocument("queued.pdf");
    index(queued, bill);

    const auto listing = store->cards().transactionListing();
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].id, statement); // latest card day first
    EXPECT_EQ(listing[1].id, a);
    EXPECT_EQ(listing[1].card.transactions.size(), 3u);
    // The listing carries reduced payments: the cash one, which has no card number, is left out,
    // and the Visa one comes without its amount of 2.
    EXPECT_EQ(listing[1].card.payments, (std::vector<CardPayment>{{"Visa", "4242", 0, std::nullopt}}));
    // The set of bills is wider than the listing: it includes the duplicate, the queued document
    // and the euro bill, whose id follows the first one's. The card statement is no bill.
    EXPECT_EQ(store->cards().billDocumentIDs(), (std::set<std::int64_t>{a, copy, queued, a + 1}));
    // Holder names are compared in a reduced form: lower case, without punctuation and without the
    // endings "Co." and "Inc.". The leading "The" stays.
    execute("UPDATE cards SET account_holder = 'The Acme Co., Inc.' WHERE document_id = ?1", {a});
    EXPECT_EQ(store->cards().accountHolders(), (std::set<std::string>{"the acme"}));
}

// The documents are listed by card day, latest first and undated last, then latest added, then by
// id; each with its own lines in their order, and one without lines not at all.
TEST_F(StoredCardTest, AListingOrdersItsDocumentsAndKeepsEachOnesLinesUnderIt) {
    // Told apart by their totals, so that none is taken for another's duplicate.
    Cents total = 100;
    // The total is captured by reference and goes up by one cent with each receipt, giving 100,
    // 101, 102 and so on.
    const auto receipt = [&total](std::optional<std::string> day, const std::vector<std::string>& merchants) {
        DocumentCard card = cardOf("receipt", total++, std::move(day), "Shop");
        for (const std::string& merchant : merchants) card.transactions.push_back(line(merchant, 100, K::purchase));
        return card;
    };
    const std::int64_t undated = addSaved("undated.pdf", receipt(std::nullopt, {"u0", "u1"}));
    const std::int64_t early = addSaved("early.pdf", receipt("2026-02-01", {"a0", "a1", "a2"}));
    const std::int64_t latest = addSaved("latest.pdf", receipt("2026-03-01", {"d0"}));
    const std::int64_t sameAdded = addSaved("same.pdf", receipt("2026-02-01", {"c0", "c1"}));
    // It has the latest day of them all and would come first if documents without lines were
    // listed.
    addSaved("empty.pdf", receipt("2026-04-01", {}));
    const std::int64_t lateAdded = addSaved("late.pdf", receipt("2026-02-01", {"b0"}));
    // Puts all the documents on the same added time before one is moved later, so the order can't
    // depend on how fast the test ran. Three receipts share 1 February: the one added at 9 comes
    // first, and the two at 5 fall back to their ids.
    execute("UPDATE documents SET added_at = 5");
    execute("UPDATE documents SET added_at = 9 WHERE id = ?1", {lateAdded});

    std::vector<std::pair<std::int64_t, std::vector<std::string>>> listed;
    for (const StoredCard& stored : store->cards().transactionListing()) {
        std::vector<std::string> merchants;
        for (const CardTransaction& t : stored.card.transactions) merchants.push_back(t.merchant);
        listed.emplace_back(stored.id, merchants);
    }
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::int64_t, std::vector<std::string>>>{{latest, {"d0"}},
                                                                              {lateAdded, {"b0"}},
                                                                              {early, {"a0", "a1", "a2"}},
                                                                              {sameAdded, {"c0", "c1"}},
                                                                              {undated, {"u0", "u1"}}}));
}

TEST_F(StoredCardTest, ARequeueByTypeDropsTheReadingAndKeepsTheRest) {
    const std::int64_t receipt = addSaved("r.pdf", cardOf("receipt", 100), {"p"}, "Receipt text.");
    const std::int64_t statement = addSaved("s.pdf", fullStatement());
    // Finished without ever getting a card. The empty type in the request below stands for such
    // documents.
    const std::int64_t bare = addDocument("bare.pdf");
    finish(bare);
    // An empty set asks for no type and re-queues nothing, whereas no set at all, used at the end,
    // asks for every type. Mixing up the two would re-queue a whole library.
    EXPECT_TRUE(store->cards().requeueDocuments(std::set<std::string>{}).empty());
    EXPECT_EQ(store->cards().requeueDocuments(std::set<std::string>{"", "receipt"}),
              (std::vector<std::int64_t>{receipt, bare}));
    EXPECT_EQ(rows("SELECT id, status, attempts FROM documents ORDER BY id"),
              (SQLRows{{receipt, "queued", 0}, {statement, "saved", 0}, {bare, "queued", 0}}));
    // The card goes because it will be read anew, while the page stays.
    EXPECT_EQ(value("SELECT count(*) FROM cards WHERE document_id = ?1", {receipt}), 0);
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE document_id = ?1", {receipt}), 1);
    EXPECT_EQ(custodyTypes(bare).back(), "document_reprocessed");
    // The receipt and the bare document are waiting already, so just the statement is returned.
    EXPECT_EQ(store->cards().requeueDocuments(std::nullopt), (std::vector<std::int64_t>{statement}));
}

TEST_F(StoredCardTest, AMonthlyStateSeriesMovesWithItsDueDateLatestFirst) {
    DocumentCard bill = cardOf("utility_bill", 5000, "2026-01-01", "Water");
    bill.dueDate = CardDay::fromText("2026-01-15");
    const std::int64_t id = addSaved("water.pdf", bill);
    // The rule sits on the first state alone, and the two later ones belong to its series by their
    // dates. Moving the due date from the 15th to the 20th moves each within its own month, with
    // its status; the gap in March stays a gap.
    setState(*this, id, "2026-01-15", "completed", "monthly");
    setState(*this, id, "2026-02-15", "snoozed");
    setState(*this, id, "2026-04-15", "pending");
    bill.dueDate = CardDay::fromText("2026-01-20");
    index(id, bill);
    EXPECT_EQ(stateDays(*this, id), (std::vector<std::string>{"2026-01-20", "2026-02-20", "2026-04-20"}));
    EXPECT_EQ(text("SELECT status FROM event_states WHERE due_date = '2026-02-20'"), "snoozed");
}

TEST_F(StoredCardTest, EventStatesMoveOnlyToFreeDaysAndCompletedOnlyCopies) {
    DocumentCard bill = cardOf("utility_bill", 5000, "2026-01-01", "Water");
    bill.dueDate = CardDay::fromText("2026-01-15");
    const std::int64_t a = addSaved("a.pdf", bill), b = addSaved("b.pdf", bill);
    setState(*this, a, "2026-01-15", "completed");
    setState(*this, a, "2026-01-20", "pending");
    // The final argument chooses between moving a state (false) and copying completed ones (true).
    // The first call finds the 20th occupied and leaves both rows alone; the second gives the
    // other document its own copy, and the first document keeps its row.
    store->database().transaction([&](const SQLConnection& c) {
        EventStateStore::carryEventStates(c, a, "2026-01-15", a, "2026-01-20", false); // target taken: stays
        EventStateStore::carryEventStates(c, a, "2026-01-15", b, "2026-01-15", true);
        EventStateStore::carryEventStates(c, a, "2026-01-20", b, "2026-01-20", true); // pending: not copied
    });
    EXPECT_EQ(stateDays(*this, a), (std::vector<std::string>{"2026-01-15", "2026-01-20"}));
    EXPECT_EQ(stateDays(*this, b), (std::vector<std::string>{"2026-01-15"}));

    execute("INSERT INTO manual_events (title, due_date, created_at) VALUES ('Rent', '2026-05-01', 0)");
    execute(
        "INSERT INTO manual_event_states (event_id, due_date, status, recurrence, recurrence_interval, updated_at)\n"
        "VALUES (1, '2026-05-01', 'pending', 'weekly', 0, 0), (1, '2026-05-08', 'completed', NULL, 1, 0)");
    // A negative id addresses a manual event, so -1 is event 1 in the other table. Its weekly
    // series moves by two days, 1 May to 3 May and 8 May to 10 May, although the stored interval
    // is 0: it is treated as one week.
    store->database().transaction([&](const SQLConnection& c) {
        EventStateStore::carryEventStates(c, -1, "2026-05-01", -1, "2026-05-03", false);
    });
    EXPECT_EQ(rows("SELECT due_date FROM manual_event_states ORDER BY due_date"),
              (SQLRows{{"2026-05-03"}, {"2026-05-10"}}));
}

TEST_F(StoredCardTest, ANewCardPicksUpTheStateAnEarlierCardLeft) {
    const std::int64_t id = addSaved("a.pdf", cardOf("other"));
    // Left over from a card that had a due day; the current one has none, so the state belongs to
    // no event until a new card provides a day.
    setState(*this, id, "2026-02-01", "completed");
    setState(*this, id, "2026-01-01", "pending"); // the start date: never taken over
    DocumentCard card = cardOf("insurance", std::nullopt, "2026-03-01");
    card.startsAt = CardDay::fromText("2026-01-01");
    // The insurance card has no due date, so its own date takes that place, and the completed
    // state moves from 1 February to 1 March.
    index(id, card);
    EXPECT_EQ(stateDays(*this, id), (std::vector<std::string>{"2026-01-01", "2026-03-01"}));
    index(id, cardOf("other")); // neither due date nor date: nothing moves
    EXPECT_EQ(stateDays(*this, id), (std::vector<std::string>{"2026-01-01", "2026-03-01"}));
}

TEST_F(StoredCardTest, StepPartsKeepOnePerPartAndStepAndGoWithTheirStep) {
    const std::int64_t id = addDocument("a.pdf");
    EXPECT_TRUE(store->pages().stepParts(id, "prose").empty());
    // The arguments are the step, the document, the part's name, its text and its seconds. Saving
    // the same step again replaces the earlier result and its time, so repeating a step leaves no
    // second row.
    store->pages().saveStepPart(2, id, "prose", "first", 1.5);
    store->pages().saveStepPart(2, id, "prose", "second", 2.5);
    store->pages().saveStepPart(0, id, "card", "{}", 0);
    EXPECT_EQ(store->pages().stepParts(id, "prose"), (std::map<std::int64_t, ProseResult>{{2, {"second", 2.5}}}));
    EXPECT_EQ(store->pages().stepParts(id, "card").size(), 1u);
    // Saving the finished prose makes its steps obsolete and clears them, but the card's steps are
    // still needed and stay. They go when the card itself is written.
    store->documents().saveProse("# Prose", id, 3);
    EXPECT_TRUE(store->pages().stepParts(id, "prose").empty());
    EXPECT_EQ(store->pages().stepParts(id, "card").size(), 1u);
    // False while no card exists, true once a card is written and its parts are gone, and false
    // again after a new reading is asked for.
    EXPECT_FALSE(store->cards().hasCardWithoutEarlierPart(id));
    index(id, cardOf("receipt", 100));
    EXPECT_TRUE(store->pages().stepParts(id, "card").empty());
    EXPECT_TRUE(store->cards().hasCardWithoutEarlierPart(id));
    store->edits().readAgain(id);
    EXPECT_FALSE(store->cards().hasCardWithoutEarlierPart(id));
}

TEST_F(StoredCardTest, OldCardsOfEveryKindAreCheckedOnce) {
    DocumentCard receipt = cardOf("receipt", 999, "2026-03-05", "Corner Market");
    receipt.summary = "Paid 9.99 at Corner Market.";
    // The card claims 9.99 but the page prints 4.50, so its figure has no support in the text. The
    // next receipt has the same page with a matching total.
    const std::int64_t unprinted = addSaved("a.pdf", receipt, {"Corner Market\nMilk 4.50\nTOTAL 4.50"});
    DocumentCard good = cardOf("receipt", 450, "2026-03-05", "Corner Market");
    const std::int64_t printed = addSaved("b.pdf", good, {"Corner Market\nMilk 4.50\nTOTAL 4.50"});
    const std::int64_t statement = addSaved("s.pdf", fullStatement());
    // Of the balances, the page prints the opening 1,200.00 but neither the closing 999.00 nor the
    // line's 310.00; beside the rent it shows 250.00.
    DocumentCard bank = cardOf("bank_statement", std::nullopt, "2026-03-31", "First Harbor Bank");
    bank.statement = CardStatement{};
    bank.statement->openingCents = 120000;
    bank.statement->closingCents = 99900;
    bank.transactions = {line("Rent", 95000, K::payment, "2026-03-01")};
    bank.transactions[0].type = CardTransaction::BankType::ach;
    bank.transactions[0].balanceCents = 31000;
    const std::int64_t account =
        addSaved("bank.pdf", bank, {"First Harbor Bank\nOpening balance 1,200.00\n03/01 Rent -950.00 250.00"});
    // Puts the summary with the unsupported 9.99 into the search index, so the re-check has an
    // indexed text to keep in step with the card.
    execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
            "VALUES (?1, 0, 'summary', 0, '', 'Document: ', ?2, x'')",
            {unprinted, receipt.summary});
    // A total corrected by hand outranks the page: 10.00 isn't printed either, yet it must survive
    // the re-check.
    store->corrections().correctCard(CardField::total, std::int64_t{1000}, unprinted);
    // Makes all the cards look as if they had been written before the check existed. It has to
    // come after the saves, which set the mark themselves.
    execute("UPDATE cards SET figures_checked = NULL");
    // Back in the queue, the statement will get a new card anyway, so the re-check passes it over
    // and its mark stays NULL.
    store->edits().readAgain(statement);

    EXPECT_EQ(store->figureRechecks().recheckFigures(), std::make_pair(std::int64_t{3}, std::int64_t{3}));
    EXPECT_EQ(
        rows("SELECT document_id, figures_checked, total_cents FROM cards ORDER BY document_id"),
        (SQLRows{{unprinted, 2, 1000}, {printed, 1, 450}, {statement, SQLValue(), 53050}, {account, 2, SQLValue()}}));
    // The statement's unprinted balances are written out; its line keeps its row but the balance.
    EXPECT_EQ(rows("SELECT opening_cents, closing_cents FROM cards WHERE document_id = ?1", {account}),
              (SQLRows{{120000, SQLValue()}}));
    EXPECT_EQ(
        rows("SELECT ord, merchant, cents, type, balance_cents FROM transactions WHERE document_id = ?1", {account}),
        (SQLRows{{0, "Rent", 95000, "ach", SQLValue()}}));
    // The printed receipt had no line: its purchase is added.
    EXPECT_EQ(rows("SELECT merchant, cents, kind FROM transactions WHERE document_id = ?1", {printed}),
              (SQLRows{{"Corner Market", 450, "purchase"}}));
    EXPECT_TRUE(store->figureRechecks().figuresChecked(unprinted));
    expectIndexInStep();
    // The marks make the second run find nothing. The statement still has none, but is skipped for
    // as long as it is queued.
    EXPECT_EQ(store->figureRechecks().recheckFigures(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
}

TEST_F(StoredCardTest, FirstSavedDatesComeFromTheFirstSavedEvent) {
    const std::int64_t twice = addSaved("a.pdf", cardOf("receipt", 100));
    // Adds a saved event with a fixed time, which the result must report for this document even
    // though it is finished once more afterwards.
    store->appendCustody({{"document_saved", twice, {}, CustodyClock::from_time_t(1577836800)}});
    finish(twice);
    const std::int64_t quiet = addDocument("b.pdf");
    // Setting the status by SQL leaves no saved event behind, so the date falls back to the
    // document's last update, 1234.
    execute("UPDATE documents SET status = 'saved', updated_at = 1234 WHERE id = ?1", {quiet});
    EXPECT_EQ(store->cards().firstSavedDates(), (std::map<std::int64_t, double>{{twice, 1577836800}, {quiet, 1234}}));
}

} // namespace
} // namespace qor::test
