// Bill payment matching: the payments the library has seen, the name, amount and day rules, the
// matching run with its custody events and the release of bills whose payment is gone.
#include "testing/DocumentStoreTestSupport.h"
#include "money/EventPaymentMatch.h"
#include "store/cards/CardStore.h"
#include "store/money/BillPaymentStore.h"
#include "store/money/CoverageStore.h"
#include "store/money/DueEventStore.h"

namespace qor::test {
namespace {

using K = CardTransaction::Kind;
namespace M = EventPaymentMatch;

// Takes its arguments in another order than PaymentLine, which starts with the document and the
// date. Kind and document stay empty unless a test is about them.
PaymentLine paymentLine(const std::string& description, Cents cents, const std::string& date,
                        std::optional<K> kind = std::nullopt, std::optional<std::int64_t> document = std::nullopt) {
    return {document, date, description, cents, kind};
}

// A candidate with its title as the only name. The statement flag matters for lines of kind
// payment, see the best-payment test.
EventCandidate candidate(std::int64_t id, const std::string& title, Cents cents, const std::string& due,
                         bool statement = false) {
    return EventCandidate({id, due}, title, {}, cents, due, true, statement);
}

TEST(EventPaymentMatchTest, NamesMatchByWordsAndPrefixes) {
    // Only the spaces split here: the ampersand, the dot and the tab are dropped and what stands
    // around them joins up, so "AMAZON.COM\tx" is one word. The double space gives no empty word.
    EXPECT_EQ(M::words("AT&T  AMAZON.COM\tx"), (std::set<std::string>{"att", "amazoncomx"}));
    // Lower case reaches beyond ASCII, and digits count as part of a word.
    EXPECT_EQ(M::words("Électricité 2ème"), (std::set<std::string>{"électricité", "2ème"}));
    EXPECT_TRUE(M::nameMatches("Pacific Gas and Electric", "PACIFIC GAS & ELEC"));
    EXPECT_FALSE(M::nameMatches("Pacific Gas and Electric", "PACIFIC BELL"));
    EXPECT_TRUE(M::nameMatches("Comcast", "COMCAST CABLE"));
    // Three letters are enough for a prefix, as "com" shows; the two of "co" in the next check are
    // not.
    EXPECT_TRUE(M::nameMatches("Comcast", "COM CABLE"));
    EXPECT_FALSE(M::nameMatches("Comcast", "CO CABLE"));
    // The description word must be the prefix, not the name word.
    EXPECT_FALSE(M::nameMatches("Elec", "ELECTRIC CO"));
    // A name made up of short words can still match when the same words stand in the description.
    EXPECT_TRUE(M::nameMatches("The Co", "THE CO PAYMENT"));
    EXPECT_FALSE(M::nameMatches("", "anything"));
    // The title comes first and is taken out of the other names. Those are not compared with one
    // another, so B stays twice.
    EXPECT_EQ(EventCandidate({1, ""}, "A", {"B", "A", "B"}, 1, std::nullopt, true, false).names,
              (std::vector<std::string>{"A", "B", "B"}));
}

TEST(EventPaymentMatchTest, BestPaymentKeepsToAmountDaysAndKind) {
    // The amount a payment may differ by depends on the home currency, so it is fixed before the
    // first match.
    HomeCurrency::setCachedCode("USD");
    const EventCandidate bill = candidate(1, "Pacific Gas and Electric", 5000, "2026-03-10");
    struct Case {
        PaymentLine line;
        bool matches;
    };
    // With a matching name, a line may lie up to seven days either side of the due day and up to
    // 100 cents off, and its sign does not count. A bill line with a strange name needs the exact
    // amount. A line without a date never matches, nor does the purchase from a document.
    // INT64_MIN has no positive counterpart in 64 bits, so it must be refused and not negated.
    const Case cases[] = {
        {paymentLine("PACIFIC GAS & ELEC", -5000, "2026-03-03"), true},
        {paymentLine("PACIFIC GAS & ELEC", 5000, "2026-03-17"), true},
        {paymentLine("PACIFIC GAS & ELEC", 5000, "2026-03-18"), false},
        {paymentLine("PACIFIC GAS & ELEC", 5000, ""), false},
        {paymentLine("PACIFIC GAS & ELEC", 5100, "2026-03-10"), true},
        {paymentLine("PACIFIC GAS & ELEC", 5101, "2026-03-10"), false},
        {paymentLine("PACIFIC GAS & ELEC", 5000, "2026-03-10", K::purchase, 1), false},
        {paymentLine("UNKNOWN", 5000, "2026-03-10", K::bill), true},
        {paymentLine("UNKNOWN", 5001, "2026-03-10", K::bill), false},
        {paymentLine("UNKNOWN", 5000, "2026-03-10", K::payment), false},
        {paymentLine("UNKNOWN", INT64_MIN, "2026-03-10", K::bill), false},
    };
    // Each line is offered alone, so no better line can hide its result.
    for (const Case& c : cases)
        EXPECT_EQ(M::bestPayment(bill, {c.line}).has_value(), c.matches) << c.line.description << c.line.cents;
    // The same line of kind payment was refused for the plain bill above; a statement accepts it
    // although the name says nothing.
    EXPECT_TRUE(M::bestPayment(candidate(1, "X", 5000, "2026-03-10", true),
                               {paymentLine("UNKNOWN", 5000, "2026-03-10", K::payment)}));
    EXPECT_DOUBLE_EQ(M::bestPayment(bill, {cases[0].line})->second, 0.5);
    // Equal scores keep the earlier line; a higher score replaces it.
    const auto first = paymentLine("PACIFIC GAS & ELEC", 5000, "2026-03-09");
    // Spells out "electric", where the first line has only the prefix "elec", and so scores
    // higher.
    const auto second = paymentLine("PACIFIC GAS ELECTRIC", 5000, "2026-03-09");
    // One line is a day off and the other two days, yet they tie: nearness to the due day does not
    // raise the score here.
    EXPECT_EQ(M::bestPayment(bill, {first, paymentLine("PACIFIC GAS & ELEC", 5000, "2026-03-08")})->first, first);
    EXPECT_EQ(M::bestPayment(bill, {first, second})->first, second);
    // The dinar has three decimals, so one whole unit is 1000 and not 100. 6000 is still within
    // one unit of 5000, 6001 is not.
    HomeCurrency::setCachedCode("KWD");
    EXPECT_TRUE(M::bestPayment(bill, {paymentLine("PACIFIC GAS & ELEC", 6000, "2026-03-10")}));
    EXPECT_FALSE(M::bestPayment(bill, {paymentLine("PACIFIC GAS & ELEC", 6001, "2026-03-10")}));
    // The cached code outlives the test, so it is cleared for the tests that run after this one.
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(EventPaymentMatchTest, UsedPaymentsTakeOutOneLineEach) {
    const auto a = paymentLine("A", 100, "2026-03-01"), b = paymentLine("B", 100, "2026-03-01");
    // Two uses of the same payment take two of the three equal lines, the earliest first. From a,
    // b, a, a the first and third go, which leaves b and the last a in their old order.
    EXPECT_EQ(remainingPaymentLines({a, b, a, a}, {{"A", "2026-03-01", 100}, {"A", "2026-03-01", 100}}),
              (std::vector<PaymentLine>{b, a}));
}

// A pool kept for the next run: the lines a run took go back, and each of its payments takes the
// first line left that pays it, as a pool made afresh with those payments used has it, also where
// lines alike in payment differ in kind or document.
TEST(EventPaymentMatchTest, APoolRetakenWithARunsPaymentsHoldsWhatAFreshOneHolds) {
    // a, other and last agree in description, day and amount, so payment A fits all three. Only
    // kind and document tell them apart, and thus show which one was taken.
    const auto a = paymentLine("A", 100, "2026-03-01", K::bill, 1), b = paymentLine("B", 100, "2026-03-01");
    const auto other = paymentLine("A", 100, "2026-03-01", K::payment),
               last = paymentLine("A", 100, "2026-03-01", {}, 3);
    const std::vector<PaymentLine> lines{a, b, other, last};
    const EventPayment payA{"A", "2026-03-01", 100}, payB{"B", "2026-03-01", 100};
    // Takes the pool by value, so emptying it here leaves the caller's pool as it was. It lists
    // the lines left for payment A and then those for B. Without the remove, firstPaying would
    // give the same line for ever.
    const auto left = [](PaymentLinePool pool) {
        std::vector<PaymentLine> in;
        for (const EventPayment& payment : {EventPayment{"A", "2026-03-01", 100}, EventPayment{"B", "2026-03-01", 100}})
            while (const auto line = pool.firstPaying(payment)) {
                in.push_back(pool[*line]);
                pool.remove(*line);
            }
        return in;
    };
    PaymentLinePool kept(lines);
    // Stands for a run that took last and b, which are not the lines a fresh pool would give up
    // for these payments.
    kept.remove(3);
    kept.remove(1);
    kept.retake({payA, payB});
    EXPECT_EQ(left(kept), left(PaymentLinePool(remainingPaymentLines(lines, {payA, payB}))));
    EXPECT_EQ(left(kept), (std::vector<PaymentLine>{other, last}));
    // Nothing was removed from kept since the last retake, so nothing goes back: a and b stay
    // used. A second payment A therefore takes other, the next line that fits.
    kept.retake({payA});
    EXPECT_EQ(left(kept), (std::vector<PaymentLine>{last}));
}

class BillPaymentTest : public DocumentStoreTest {
protected:
    // Adds a line to the bank account as an import would leave it and returns its id. Negative
    // cents are money going out. The number of rows so far serves as occurrence, so two otherwise
    // equal lines still differ.
    std::int64_t bankLine(const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (14, ?1, ?2, ?3, (SELECT count(*) FROM bank_imports), 0)",
                {date, description, cents});
        return value("SELECT max(id) FROM bank_imports");
    }
    // The saved card says 8000 cents, due or dated 2026-03-01, whatever amount a test then gives
    // its candidate.
    std::int64_t billDocument(const std::string& issuer) {
        return addSaved(issuer + ".pdf", cardOf("utility_bill", 8000, "2026-03-01", issuer));
    }
    // Throws when no state is stored for that day, so a missing state fails the test and does not
    // pass for a pending one.
    EventState state(std::int64_t id, const std::string& day) { return store->dueEvents().eventStates().at({id, day}); }
};

TEST_F(BillPaymentTest, PaymentLinesComeFromStatementsBankLinesAndReceipts) {
    bankLine("2026-03-02", "ONLINE PAYMENT THANK YOU", -4250);
    // Money coming in pays nothing, so this line must not appear below.
    bankLine("2026-03-03", "SALARY", 4250);
    bankLine("2026-03-04", "CORNER SHOP", -300);
    DocumentCard receipt = cardOf("receipt", 900, "2026-03-05", "Bakery");
    // Two ways of paying make two payment lines, 500 and 400. The receipt after this one names no
    // payment and gives a single line with its total.
    receipt.payments = {{"Visa", "1234", 500, std::nullopt}, {"Cash", std::nullopt, 400, std::nullopt}};
    addSaved("receipt.pdf", receipt);
    addSaved("total.pdf", cardOf("receipt", 700, "2026-03-06", "Deli"));
    DocumentCard refund = cardOf("receipt", 700, "2026-03-06", "Return desk");
    // A receipt that records a refund gives no payment line.
    refund.transactions = {line("Return desk", 700, K::refund, "2026-03-06")};
    addSaved("refund.pdf", refund);
    const auto lines = store->billPayments().paymentLines(false);
    ASSERT_EQ(lines.size(), 5u);
    // The bank's -4250 comes out as 4250, and the wording makes it a payment. The shop line below
    // keeps no kind.
    EXPECT_EQ(lines[0], paymentLine("ONLINE PAYMENT THANK YOU", 4250, "2026-03-02", K::payment));
    EXPECT_EQ(lines[1], paymentLine("CORNER SHOP", 300, "2026-03-04"));
    EXPECT_EQ(lines[2].description, "Bakery");
    // The sum is compared, since the order of the two parts is not fixed here.
    EXPECT_EQ(lines[2].cents + lines[3].cents, 900);
    EXPECT_EQ(lines[4], paymentLine("Deli", 700, "2026-03-06", std::nullopt, lines[4].documentID));
}

// The home currency reaches the queries as a value: whatever the setting holds, it only selects.
TEST_F(BillPaymentTest, TheHomeCurrencyIsAValueInTheQueries) {
    DocumentCard foreign = cardOf("receipt", 900, "2026-03-05", "Bäckerei");
    foreign.currency = "EUR";
    addSaved("euro.pdf", foreign);
    const std::int64_t local = addSaved("total.pdf", cardOf("receipt", 700, "2026-03-06", "Deli"));
    // The second code holds quotes and an OR. Bound as a value it equals no card's currency, so
    // the euro receipt stays out and the result is the same as for USD.
    for (const std::string code : {"USD", "EU'R') OR ('1'='1"}) {
        HomeCurrency::setCachedCode(code);
        const auto lines = store->billPayments().paymentLines(false);
        ASSERT_EQ(lines.size(), 1u) << code;
        EXPECT_EQ(lines[0].documentID, local);
        EXPECT_EQ(store->cards().transactionListing().size(), 0u);
        EXPECT_NO_THROW(store->coverage().bankLineCoverage(local));
        EXPECT_NO_THROW(store->coverage().statementBankLines());
    }
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST_F(BillPaymentTest, MarkingPaidFillsOnlyOpenUnpaidStates) {
    const std::int64_t bill = billDocument("City Water");
    const EventPayment payment{"CITY WATER", "2026-03-02", 8000};
    // No state is stored for this day yet; marking creates it.
    EXPECT_TRUE(store->billPayments().markPaid(bill, "2026-03-01", payment, true));
    // Once paid, the state keeps its first payment, whichever way the last argument is set.
    EXPECT_FALSE(store->billPayments().markPaid(bill, "2026-03-01", {"X", "2026-03-03", 1}, true));
    EXPECT_FALSE(store->billPayments().markPaid(bill, "2026-03-01", {"X", "2026-03-03", 1}, false));
    // An acknowledged bill is still open and can be paid. The dismissed one below is closed and
    // refuses the payment.
    store->dueEvents().writeEventState(EventState(EventStatus::acknowledged), {bill, "2026-04-01"});
    EXPECT_TRUE(store->billPayments().markPaid(bill, "2026-04-01", payment, false));
    store->dueEvents().writeEventState(EventState(EventStatus::dismissed), {bill, "2026-05-01"});
    EXPECT_FALSE(store->billPayments().markPaid(bill, "2026-05-01", payment, false));
    EXPECT_EQ(state(bill, "2026-04-01").paidBy, payment);

    // Only April holds a payment to take away. May is dismissed, so it is passed over and not
    // counted.
    EXPECT_EQ(store->billPayments().unmarkPaid({{bill, "2026-04-01"}, {bill, "2026-05-01"}}), 1);
    EXPECT_EQ(state(bill, "2026-04-01").status, EventStatus::pending);
    EXPECT_EQ(state(bill, "2026-04-01").paidBy, std::nullopt);
    EXPECT_EQ(custodyTypes(bill).back(), "payment_gone");
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

TEST_F(BillPaymentTest, TheRunPaysBillsInOrderWithTheirCustodyEvents) {
    // Both bills become candidates with the same name, amount and day, but only one bank line fits
    // them. The order of the candidates decides who gets it.
    const std::int64_t first = billDocument("City Water"), second = billDocument("City Water Two");
    const std::int64_t power = billDocument("Power Co");
    bankLine("2026-03-03", "CITY WATER AUTOPAY", -8000);
    // The candidate for Power Co asks for 6000 although its document says 8000: the run goes by
    // the candidate.
    bankLine("2026-03-04", "POWER CO", -6000);
    const std::vector<EventCandidate> candidates{candidate(first, "City Water", 8000, "2026-03-01"),
                                                 candidate(second, "City Water", 8000, "2026-03-01"),
                                                 candidate(power, "Power Co", 6000, "2026-03-05")};
    EXPECT_EQ(store->billPayments().matchBillPayments(candidates), 2);
    EXPECT_EQ(state(first, "2026-03-01").paidBy, (EventPayment{"CITY WATER AUTOPAY", "2026-03-03", 8000}));
    // The second bill found no line left, and the run writes no state at all for it.
    EXPECT_EQ(store->dueEvents().eventStates().count({second, "2026-03-01"}), 0u);
    EXPECT_EQ(custodyTypes(first).back(), "bill_paid_by_line");
    EXPECT_EQ(custodyTypes(power).back(), "bill_paid_by_line");
    // Each event tells the payment's amount and day and the bill's due day.
    for (const auto& [bill, expected] : {std::pair{first, SQLRow{"8000", "2026-03-03", "2026-03-01"}},
                                         {power, SQLRow{"6000", "2026-03-04", "2026-03-05"}}})
        EXPECT_EQ(store->database().withConnection([&, id = bill](const SQLConnection& c) {
            return c.query("SELECT json_extract(payload, '$.cents'), json_extract(payload, '$.date'),\n"
                           "    json_extract(payload, '$.due_date') FROM custody_events\n"
                           "WHERE document_id = ?1 AND type = 'bill_paid_by_line'",
                           {id});
        }),
                  SQLRows{expected});
    // The run's events follow one another in the chain, in the order of the bills.
    EXPECT_EQ(store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT document_id FROM custody_events WHERE type = 'bill_paid_by_line' ORDER BY sequence");
    }),
              (SQLRows{{first}, {power}}));
    // A payment already used is not offered again.
    EXPECT_EQ(store->billPayments().matchBillPayments(candidates), 0);

    // The payment line goes away: the bill is released, then matched again only in the next run.
    execute("DELETE FROM bank_imports WHERE description = 'POWER CO'");
    // Fits the bill as well as the deleted line did, so only the order of the steps keeps this run
    // from using it.
    bankLine("2026-03-06", "POWER CO", -6000);
    // The 1 is the release. The count covers bills released as well as bills paid.
    EXPECT_EQ(store->billPayments().matchBillPayments(candidates), 1);
    EXPECT_EQ(state(power, "2026-03-05").status, EventStatus::pending);
    EXPECT_EQ(custodyTypes(power).back(), "payment_gone");
    EXPECT_EQ(store->billPayments().matchBillPayments(candidates), 1);
    EXPECT_EQ(state(power, "2026-03-05").paidBy, (EventPayment{"POWER CO", "2026-03-06", 6000}));
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

// The marks of one run commit together: a mark that fails takes the run's earlier marks and
// their custody events with it.
TEST_F(BillPaymentTest, ARunThatFailsMarksNothing) {
    const std::int64_t water = billDocument("City Water"), power = billDocument("Power Co");
    bankLine("2026-03-03", "CITY WATER AUTOPAY", -8000);
    bankLine("2026-03-04", "POWER CO", -6000);
    // Refuses the state of the second candidate only, so the run fails after it has already marked
    // the first.
    execute("CREATE TRIGGER refuse_power BEFORE INSERT ON event_states WHEN NEW.document_id = " +
            std::to_string(power) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::vector<EventCandidate> candidates{candidate(water, "City Water", 8000, "2026-03-01"),
                                                 candidate(power, "Power Co", 6000, "2026-03-05")};
    // Saving the documents has written custody events too, so the count is compared with this one
    // and not with zero.
    const std::int64_t events = value("SELECT count(*) FROM custody_events");
    EXPECT_THROW(store->billPayments().matchBillPayments(candidates), SQLError);
    EXPECT_TRUE(store->dueEvents().eventStates().empty());
    EXPECT_EQ(value("SELECT count(*) FROM custody_events"), events);

    execute("DROP TRIGGER refuse_power");
    // Both bills match now, so the failed run has not left the water line counted as used.
    EXPECT_EQ(store->billPayments().matchBillPayments(candidates), 2);
    EXPECT_EQ(custodyTypes(water).back(), "bill_paid_by_line");
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

TEST_F(BillPaymentTest, ABillWhoseOwnLineAStatementPaysIsPaidByCoverage) {
    DocumentCard bill = cardOf("utility_bill", 8000, "2026-03-01", "City Water");
    bill.transactions = {line("City Water", 8000, K::bill, "2026-03-01")};
    const std::int64_t billID = addSaved("water.pdf", bill);
    // Two weeks after the due day: too late for the best-payment rule, not for coverage.
    DocumentCard statement = cardOf("card_statement", std::nullopt, "2026-03-31", "Chase");
    // Fourteen days after the due day, where the best-payment rule ends at seven.
    statement.transactions = {line("CITY WATER", 8000, K::purchase, "2026-03-15")};
    addSaved("statement.pdf", statement);
    const EventCandidate water = candidate(billID, "City Water", 8000, "2026-03-01");
    // Makes sure that the ordinary rule finds nothing, so the bill marked by the run below can
    // only come from coverage.
    EXPECT_FALSE(EventPaymentMatch::bestPayment(water, store->billPayments().paymentLines(false)));
    EXPECT_EQ(store->billPayments().matchBillPayments({water}), 1);
    EXPECT_EQ(state(billID, "2026-03-01").paidBy, (EventPayment{"CITY WATER", "2026-03-15", 8000}));
    EXPECT_EQ(custodyTypes(billID).back(), "bill_paid_by_line");
}

TEST_F(BillPaymentTest, APaymentNotedOnTheBillIsNeverReleased) {
    DocumentCard card = cardOf("invoice", 5000, "2026-03-01", "Studio");
    // 3000 and 2000 add up to the total of 5000, which is what makes the payments count as a noted
    // payment. Only the first has a day, and that becomes the day of the payment.
    card.payments = {{"Visa", "4242", 3000, CardDay::fromText("2026-03-02")},
                     {"Cash", std::nullopt, 2000, std::nullopt}};
    const std::int64_t invoice = addSaved("invoice.pdf", card);
    EXPECT_TRUE(store->billPayments().recordNotedPayment(invoice, card, DocumentKind::invoice));
    // The state is already paid, so noting the same payment again changes nothing.
    EXPECT_FALSE(store->billPayments().recordNotedPayment(invoice, card, DocumentKind::invoice));
    // The literal is split before 4242 because a hex escape runs on through every hex digit after
    // it and would swallow the number.
    EXPECT_EQ(state(invoice, "2026-03-01").paidBy, (EventPayment{"Visa \xE2\x80\xA2\xE2\x80\xA2"
                                                                 "4242, Cash \xC2\xB7 noted on the bill",
                                                                 "2026-03-02", 5000}));
    // No line in the library shows this payment, which would release a bill that had been matched
    // to a line.
    EXPECT_EQ(store->billPayments().releaseGonePayments(), 0);
    // One cent more than the payments add up to, so the bill no longer counts as paid in full.
    card.totalCents = 5001;
    EXPECT_FALSE(EventPaymentMatch::notedPayment(card, DocumentKind::invoice));
    // Payments whose sum does not fit note nothing rather than a wrapped amount.
    card.payments = {{"Visa", "4242", INT64_MIN, CardDay::fromText("2026-03-02")},
                     {"Cash", std::nullopt, -1, std::nullopt}};
    EXPECT_FALSE(EventPaymentMatch::notedPayment(card, DocumentKind::invoice));
}

} // namespace
} // namespace qor::test
