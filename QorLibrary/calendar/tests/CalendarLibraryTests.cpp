// The calendar on a real library: events derived from saved documents, payments applied with
// their custody events, the changes to event states and their undo.
#include "calendar/CalendarChanges.h"
#include "calendar/CalendarDerivation.h"
#include "calendar/CalendarDueItems.h"
#include "calendar/CalendarFetch.h"
#include "ledger/LedgerTransaction.h"
#include "store/books/BookRecordStore.h"
#include "store/documents/DocumentStore.h"
#include "store/money/DueEventStore.h"
#include "store/records/ManualEventStore.h"
#include "store/records/TodoStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/cards/EntityNameStore.h"
#include "testing/DocumentStoreTestSupport.h"
#include "testing/StorageTestSupport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Fixture for calendar tests on a store opened by DocumentStoreTest. The helpers save bills and
// bank lines and hand back document ids, since events and their states are found by id and day.
// Some helpers write to the library and some fetch, so the order of the calls in a test is part of
// what it checks.
class CalendarLibraryTest : public DocumentStoreTest {
protected:
    // Zone and home currency are set before the base fixture sets up, so whatever it opens already
    // sees them. setenv alone is not enough: tzset makes the C library take the new zone. The
    // currency goes through a static call and would outlive this test's store, which is why
    // TearDown clears it.
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        HomeCurrency::setCachedCode("USD");
        DocumentStoreTest::SetUp();
    }
    void TearDown() override {
        HomeCurrency::setCachedCode(std::nullopt);
        DocumentStoreTest::TearDown();
    }
    // Saves a bill whose card carries one bill transaction for its full amount, and returns the
    // document id. The due text becomes the day of the bill's state key, so tests write states
    // under {id, due}. The file is named from issuer and date, as in "City Power-2025-02-20.pdf",
    // which the due items test compares.
    std::int64_t bill(const std::string& issuer, Cents cents, const std::string& date, const std::string& due,
                      const std::string& type = "utility_bill") {
        DocumentCard card = cardOf(type, cents, date, issuer);
        card.dueDate = CardDay::fromText(due);
        card.transactions = {line(issuer, cents, K::bill, date)};
        return addSaved(issuer + "-" + date + ".pdf", card);
    }
    // Inserts straight into the table, past the import code. The occurrence is the number of rows
    // present before the insert, so the first line gets 0 and the next 1, and two lines alike in
    // day, text and amount still differ. Money going out is negative: -8000 pays a bill of 8000.
    void bankLine(const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (14, ?1, ?2, ?3, (SELECT count(*) FROM bank_imports), 0)",
                {date, description, cents});
    }
    // Runs a whole fetch, which matches payments and writes states and custody events, so each
    // call can change the library and is more than a look at it. Tests that must not apply
    // payments call deriveEvents instead. The result holds the repeats and the expiry of the
    // document as well as the bill.
    std::vector<CalendarEvent> eventsOf(std::int64_t id) {
        std::vector<CalendarEvent> out;
        for (const CalendarEvent& e : CalendarModel::fetchEvents(*store))
            if (e.id == id) out.push_back(e);
        return out;
    }
    // Counts exact type names among the document's custody events, so a repeated fetch that
    // recorded a payment twice would show as 2.
    std::int64_t custodyCount(std::int64_t id, const std::string& type) {
        const auto types = custodyTypes(id);
        return std::count(types.begin(), types.end(), type);
    }
};

// The documents are set up so that each one meets a different rule of the derivation: a copy, a
// like amount from another payee, vendor terms and a tax document.
TEST_F(CalendarLibraryTest, DerivationMergesCopiesAppliesTermsAndDropsOwnInvoices) {
    const std::int64_t first = bill("City Power", 8000, "2025-01-01", "2025-02-01");
    const std::int64_t copy = bill("City Power", 8000, "2025-01-03", "2025-02-01");
    // Another payee's bill of the same day and amount (dated apart, or the store takes it for a copy).
    const std::int64_t other = bill("Blue Water Works", 8000, "2025-01-02", "2025-02-01");
    Vendor vendor;
    vendor.name = "Studio Nord";
    // The invoice has no due date of its own, so its day comes from these terms: 2025-01-15 plus
    // 30 days is 2025-02-14.
    vendor.termsDays = 30;
    store->bookRecords().saveVendor(vendor);
    DocumentCard invoice = cardOf("invoice", 20000, "2025-01-15", "Studio Nord");
    const std::int64_t terms = addSaved("studio.pdf", invoice);
    // Same issuer, day and amount as the invoice, but of a type that is expected to give no event.
    // Only the type tells the two apart here.
    DocumentCard tax = cardOf("tax_document", 20000, "2025-01-15", "Studio Nord");
    const std::int64_t taxID = addSaved("tax.pdf", tax);

    // With false the derivation stores nothing it settles on the way; passing true lets it save
    // payments carried from a repeat to a real bill.
    const auto events = CalendarModel::deriveEvents(*store, false);
    const auto of = [&](std::int64_t id) {
        return std::count_if(events.begin(), events.end(), [&](const CalendarEvent& e) { return e.id == id; });
    };
    // One bill read twice shows once, the later document; another payee stays its own.
    EXPECT_EQ(of(first), 0);
    EXPECT_EQ(of(copy), 1);
    EXPECT_EQ(of(other), 1);
    EXPECT_EQ(of(taxID), 0);
    const auto studio =
        std::find_if(events.begin(), events.end(), [&](const CalendarEvent& e) { return e.id == terms; });
    ASSERT_NE(studio, events.end());
    EXPECT_EQ(studio->dueDate, "2025-02-14");
    // The state key stays on the document's own date although the event shows on 2025-02-14. A
    // state looked up under the shown day would miss it.
    EXPECT_EQ(studio->stateKey(), (EventKey{terms, "2025-01-15"}));
    // Only the day is compared, so events of one day may stand in any order here.
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                               [](const CalendarEvent& a, const CalendarEvent& b) { return a.dueDate < b.dueDate; }));

    // A manual event with a rule expands under its negated id.
    const std::int64_t gym = store->manualEvents().addManualEvent({0, "Gym", "2025-01-05", std::nullopt, ""});
    // The head is completed on purpose. A repeat comes out only once the occurrence before it is
    // settled, so 2025-01-05 done brings 2025-02-05, and that open one ends the list. With a
    // pending head the list would hold one day.
    EventState monthly(EventStatus::completed);
    monthly.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    store->dueEvents().writeEventState(monthly, {-gym, "2025-01-05"});
    std::vector<std::string> gymDays;
    for (const CalendarEvent& e : CalendarModel::deriveEvents(*store, false))
        if (e.id == -gym) gymDays.push_back(e.dueDate);
    EXPECT_EQ(gymDays, (std::vector<std::string>{"2025-01-05", "2025-02-05"}));
}

// A derivation that keeps what the last one settled gives what a fresh one gives, whichever states
// changed in between: a rule, a repeat's next month paid, a state that makes the other copy of a
// bill read twice the one kept, states taken away.
TEST_F(CalendarLibraryTest, ADerivationKeepingTheLastSettlingMatchesAFreshOne) {
    const std::int64_t first = bill("City Power", 8000, "2025-01-01", "2025-02-01");
    bill("City Power", 8000, "2025-01-03", "2025-02-01");
    const std::int64_t water = bill("Blue Water Works", 5000, "2025-01-02", "2025-01-10");
    // Built once, after the bills are saved, and used for all the steps. Event states are not
    // frozen in it: the steps below change them and expect the next derivation to show that.
    const CalendarModel::DerivationSources sources(*store);
    // Starts empty, so the first derivation has nothing to keep. Later calls get the same object
    // back and work from what the call before them left in it.
    CalendarModel::SettledEvents last;
    // The step's text is printed when the lists differ. The kept list is returned so that a step
    // can also check what it shows, because two equal lists could both lack the event.
    const auto derivedAlike = [&](const char* step) {
        const auto kept = CalendarModel::deriveEvents(*store, false, sources, last);
        EXPECT_EQ(kept, CalendarModel::deriveEvents(*store, false, sources)) << step;
        return kept;
    };
    derivedAlike("first");
    EventState monthly(EventStatus::pending);
    monthly.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    store->dueEvents().writeEventState(monthly, {water, "2025-01-10"});
    derivedAlike("a rule");
    // The head must be completed before February can come out, so this step changes two states
    // between two derivations: the head on 2025-01-10 and the repeat on 2025-02-10.
    monthly.status = EventStatus::completed;
    store->dueEvents().writeEventState(monthly, {water, "2025-01-10"});
    EventState paid(EventStatus::completed);
    paid.paidBy = EventPayment{"BLUE WATER", "2025-02-09", 5000};
    store->dueEvents().writeEventState(paid, {water, "2025-02-10"});
    derivedAlike("the next month paid");
    // Without a state the later document of the pair is the one shown. A state under the earlier
    // copy's key makes that copy the one kept, so the choice settled in the steps before has to be
    // made again.
    store->dueEvents().writeEventState(EventState(EventStatus::acknowledged), {first, "2025-02-01"});
    const auto copies = derivedAlike("the earlier copy stated");
    EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const CalendarEvent& e) { return e.id == first; }));
    // Deleted by SQL and not through the state store, so the kept settling must find out from the
    // table itself that the states are gone.
    execute("DELETE FROM event_states");
    derivedAlike("states gone");
}

// The same when what a pass changed is merged into the kept order: ties of day and title across
// groups and with a manual event keep the fresh order, an expiry goes and comes back as a repeat
// reaches its day, and a move under vendor terms takes the event to its new day.
TEST_F(CalendarLibraryTest, AKeptOrderWithTheChangedGroupsMergedInMatchesAFreshOne) {
    const std::int64_t water = bill("Blue Water Works", 5000, "2025-03-01", "2025-03-10");
    const std::int64_t power = bill("City Power", 8000, "2025-03-02", "2025-03-10");
    // The same name and day in another group.
    const std::int64_t cover = bill("City Power", 3000, "2025-03-03", "2025-03-10", "insurance");
    DocumentCard policy = cardOf("insurance", 12000, "2025-02-01", "Harbor Mutual");
    policy.dueDate = CardDay::fromText("2025-03-10");
    // One month after the due date to the day, so the first monthly repeat of 2025-03-10 lands
    // exactly on the expiry, 2025-04-10.
    policy.expiresAt = CardDay::fromText("2025-04-10");
    const std::int64_t insurance = addSaved("policy.pdf", policy);
    Vendor vendor;
    vendor.name = "Studio Nord";
    vendor.termsDays = 30;
    store->bookRecords().saveVendor(vendor);
    const std::int64_t invoice = addSaved("studio.pdf", cardOf("invoice", 20000, "2025-02-08", "Studio Nord"));
    // A repeat that reaches its document's expiry day hides the expiry, until the payee's next bill
    // takes the repeat over.
    DocumentCard energy = cardOf("utility_bill", 6000, "2025-03-01", "Lakeside Energy");
    energy.dueDate = CardDay::fromText("2025-03-10");
    energy.expiresAt = CardDay::fromText("2025-04-10");
    energy.expiresKind = "warranty";
    const std::int64_t lakeside = addSaved("lakeside.pdf", energy);
    // Due two days after the repeat of the first Lakeside bill, which falls on 2025-04-10. That is
    // near enough for this bill to stand in for the repeat.
    const std::int64_t next = bill("Lakeside Energy", 6100, "2025-04-01", "2025-04-12");
    const std::int64_t gym = store->manualEvents().addManualEvent({0, "City Power", "2025-03-10", std::nullopt, ""});
    const CalendarModel::DerivationSources sources(*store);
    CalendarModel::SettledEvents last;
    // Makes a check for one document. The inner function copies the id, since it is used after
    // this call has returned. The expiry flag is needed because the document's bill event has the
    // same id.
    const auto expiryOf = [&](std::int64_t id) {
        return [id](const std::vector<CalendarEvent>& events) {
            return std::any_of(events.begin(), events.end(),
                               [&](const CalendarEvent& e) { return e.id == id && e.expiry; });
        };
    };
    const auto expiryShown = expiryOf(insurance);
    const auto energyExpiryShown = expiryOf(lakeside);
    // A pending head with the rule. Steps that need it completed change a copy, so this one stays
    // as it is for the steps after them.
    EventState monthly(EventStatus::pending);
    monthly.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    // A step without a change looks at the library as set up.
    struct Step {
        const char* what;
        std::function<void()> change;
        // Run on the kept list, after it was compared with the fresh one. Left empty where
        // equality is all the step checks.
        std::function<void(const std::vector<CalendarEvent>&)> shows;
    };
    // The steps build on each other: states written by one stay for the next until the last step
    // deletes them. Moving or dropping a step changes what the later ones start from.
    const Step steps[] = {
        {"as set up", {}, [&](const auto& events) { EXPECT_TRUE(expiryShown(events)); }},
        {"a rule on one bill",
         [&] {
             store->dueEvents().writeEventState(monthly, {water, "2025-03-10"});
         },
         {}},
        {"its next month paid between passes",
         [&] {
             // Writes the head and its April repeat before the next derivation, so one pass has to
             // take in both. The rule stays on the head alone, which is why it is reset before the
             // second write.
             EventState paid(EventStatus::completed);
             paid.paidBy = EventPayment{"BLUE WATER", "2025-03-09", 5000};
             paid.recurrence = monthly.recurrence;
             store->dueEvents().writeEventState(paid, {water, "2025-03-10"});
             paid.paidBy = EventPayment{"BLUE WATER", "2025-04-09", 5000};
             paid.recurrence.reset();
             store->dueEvents().writeEventState(paid, {water, "2025-04-10"});
         },
         {}},
        {"one of the bills tied on day and name done",
         [&] {
             // This bill and the insurance one share the name "City Power" and the day 2025-03-10
             // but belong to different groups. Settling first one and then the other replaces each
             // group in turn while its twin stays put.
             store->dueEvents().writeEventState(EventState(EventStatus::acknowledged), {power, "2025-03-10"});
         },
         {}},
        {"the other one done",
         [&] {
             store->dueEvents().writeEventState(EventState(EventStatus::completed), {cover, "2025-03-10"});
         },
         {}},
        {"the tied manual event repeating",
         [&] {
             store->dueEvents().writeEventState(monthly, {-gym, "2025-03-10"});
         },
         {}},
        {"a repeat reaching the expiry day",
         [&] {
             // Completing 2025-03-10 brings out the repeat of 2025-04-10. The document now has a
             // repeat on its expiry day, so the expiry must leave the kept list.
             EventState done = monthly;
             done.status = EventStatus::completed;
             store->dueEvents().writeEventState(done, {insurance, "2025-03-10"});
         },
         [&](const auto& events) { EXPECT_FALSE(expiryShown(events)); }},
        {"the repeat gone again",
         [&] {
             // A default state overwrites the one before it and carries no rule. No repeat comes
             // out any more, and the expiry has to return to its place.
             store->dueEvents().writeEventState(EventState(), {insurance, "2025-03-10"});
         },
         [&](const auto& events) { EXPECT_TRUE(expiryShown(events)); }},
        {"a repeat paid up to its expiry day",
         [&] {
             // Here the repeat on the expiry day is itself completed and not just offered: the
             // head of 2025-03-10 and the occurrence of 2025-04-10 are both done. The expiry is
             // hidden all the same.
             EventState done = monthly;
             done.status = EventStatus::completed;
             store->dueEvents().writeEventState(done, {lakeside, "2025-03-10"});
             store->dueEvents().writeEventState(EventState(EventStatus::completed), {lakeside, "2025-04-10"});
         },
         [&](const auto& events) { EXPECT_FALSE(energyExpiryShown(events)); }},
        {"the payee's next bill stated",
         [&] {
             // The state goes on the other document, yet it is the first Lakeside document whose
             // expiry comes back. A change to one bill can alter the events of another bill of the
             // same payee, so a pass that reworked only the stated document would fail here.
             store->dueEvents().writeEventState(EventState(EventStatus::acknowledged), {next, "2025-04-12"});
         },
         [&](const auto& events) { EXPECT_TRUE(energyExpiryShown(events)); }},
        {"the invoice under terms moved",
         [&] {
             EventState moved;
             moved.rescheduledTo = "2025-03-10";
             store->dueEvents().writeEventState(moved, {invoice, "2025-02-08"});
         },
         [&](const auto& events) {
             EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const CalendarEvent& e) {
                 return e.id == invoice && e.dueDate == "2025-03-10";
             }));
         }},
        {"states gone", [&] { execute("DELETE FROM event_states"); }, {}},
    };
    // One settling runs through all the steps, so a mistake in one merge would also be carried
    // into the passes after it.
    for (const Step& step : steps) {
        if (step.change) step.change();
        const auto kept = CalendarModel::deriveEvents(*store, false, sources, last);
        EXPECT_EQ(kept, CalendarModel::deriveEvents(*store, false, sources)) << step.what;
        if (step.shows) step.shows(kept);
    }
}

TEST_F(CalendarLibraryTest, OlderStatementsCompleteAndPaidOffOnesShowNothing) {
    DocumentCard older = cardOf("card_statement", 30000, "2025-01-01", "Chase");
    older.dueDate = CardDay::fromText("2025-01-25");
    // A copy of the older statement with only its two dates moved on a month. Issuer, type and
    // amount stay equal, so the dates alone decide which one is the newer.
    DocumentCard newer = older;
    newer.date = CardDay::fromText("2025-02-01");
    newer.dueDate = CardDay::fromText("2025-02-25");
    const std::int64_t a = addSaved("jan.pdf", older), b = addSaved("feb.pdf", newer);
    // Saving is switched on here so that the check at the end means something: even a derivation
    // that may write leaves no state for the older statement.
    const auto events = CalendarModel::deriveEvents(*store, true);
    for (const CalendarEvent& e : events) {
        if (e.id == a) {
            EXPECT_EQ(e.status(), EventStatus::completed);
        }
        if (e.id == b) {
            EXPECT_TRUE(e.isOpen());
        }
    }
    // Never stored: it follows from the newer statement.
    EXPECT_TRUE(store->dueEvents().eventStates().empty());
}

// The February repeat is paid before the real February bill arrives. The repeat stands on
// 2025-02-10 and the bill is due 2025-02-13, three days apart, so the bill takes the repeat's
// place and its payment.
TEST_F(CalendarLibraryTest, APaidRepeatCompletesTheRealBillWhenSaving) {
    const std::int64_t jan = bill("City Power", 5000, "2025-01-01", "2025-01-10");
    EventState head(EventStatus::completed);
    head.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    store->dueEvents().writeEventState(head, {jan, "2025-01-10"});
    EventState repeat(EventStatus::completed);
    repeat.paidBy = EventPayment{"CITY POWER", "2025-02-09", 5000};
    store->dueEvents().writeEventState(repeat, {jan, "2025-02-10"});
    const std::int64_t feb = bill("City Power", 5000, "2025-02-01", "2025-02-13");

    // Run first without saving: it must leave no state under the real bill's key. The same call
    // with true then writes the repeat's payment there.
    CalendarModel::deriveEvents(*store, false);
    EXPECT_FALSE(store->dueEvents().eventStates().count({feb, "2025-02-13"}));
    const auto events = CalendarModel::deriveEvents(*store, true);
    EXPECT_EQ(store->dueEvents().eventStates().at({feb, "2025-02-13"}).paidBy, repeat.paidBy);
    const auto real = std::find_if(events.begin(), events.end(), [&](const CalendarEvent& e) { return e.id == feb; });
    ASSERT_NE(real, events.end());
    // Marks that the event's state came over from the repeat and was not set on the bill itself.
    EXPECT_TRUE(real->carried);
    EXPECT_EQ(real->status(), EventStatus::completed);
}

TEST_F(CalendarLibraryTest, FetchPassesMarkEachBillOnceAndLowerWhatIsStillOwed) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    const std::int64_t water = bill("Blue Water Works", 10000, "2025-03-01", "2025-03-20");
    bankLine("2025-03-09", "CITY POWER AUTOPAY", -8000);
    // A payment noted by hand that covers only part of the bill. It lowers what is shown but does
    // not complete it: 10000 less 2500 leaves 7500.
    EventState part(EventStatus::pending);
    part.recorded = EventPayment{"Check", "2025-03-02", 2500};
    store->dueEvents().writeEventState(part, {water, "2025-03-20"});

    const auto first = eventsOf(power);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].status(), EventStatus::completed);
    EXPECT_EQ(first[0].state->paidBy, (EventPayment{"CITY POWER AUTOPAY", "2025-03-09", 8000}));
    // A paid bill keeps its full amount; an open one shows what is left.
    EXPECT_EQ(first[0].cents, 8000);
    EXPECT_EQ(eventsOf(water).at(0).cents, 7500);
    EXPECT_EQ(custodyCount(power, "bill_paid_by_line"), 1);
    // Fetching again must not record the payment again. The water bill gets no such custody event
    // at all, since no bank line pays it.
    CalendarModel::fetchEvents(*store);
    EXPECT_EQ(custodyCount(power, "bill_paid_by_line"), 1);
    EXPECT_EQ(custodyCount(water, "bill_paid_by_line"), 0);

    // More is recorded than the bill asks for, 12000 against 10000. What is left stops at 0 and
    // does not become -2000, and the bill is still listed.
    part.recorded->cents = 12000;
    store->dueEvents().writeEventState(part, {water, "2025-03-20"});
    EXPECT_EQ(eventsOf(water).at(0).cents, 0);
}

// The register's "Matched" and the calendar's "Paid" are one decision about a bank line and a
// bill: a line the register pairs with the bill pays it, and one it does not pair leaves it due.
TEST_F(CalendarLibraryTest, ABankLineMatchedToABillInTheRegisterPaysItOnTheCalendar) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    // The amount is the bill's own in each case. The three unpaid ones even have the same day as
    // the first paid one, so only the description keeps them from matching: equal amount and a
    // near day are not enough.
    const struct {
        const char* description;
        const char* day;
        bool paid;
    } cases[] = {
        {"CITY POWER AUTOPAY", "2025-03-09", true},
        {"CITY POWER", "2025-04-12", true}, // a month late: only the pairing of the bill's own line finds it
        {"ACH DEBIT 4471", "2025-03-09", false},
        {"ONLINE PAYMENT 4471", "2025-03-09", false},
        {"CITY PWR", "2025-03-09", false},
    };
    for (const auto& c : cases) {
        execute("DELETE FROM bank_imports");
        // The paid state of the case before would otherwise still be in the table and could make
        // this bill look paid without its own line.
        execute("DELETE FROM event_states");
        bankLine(c.day, c.description, -8000);
        // The register names a bank line's row by its table id after "import-". The table was just
        // emptied, so the highest id is this case's only line.
        const std::string id = "import-" + std::to_string(value("SELECT max(id) FROM bank_imports"));
        bool matched = false;
        // The register is read before the fetch below writes anything, so its answer cannot rest
        // on a state the calendar has just stored.
        for (const LedgerTransaction& row : loadLedgerTransactions(*store, false))
            if (row.id == id) matched = row.matchedDocument == power;
        const auto events = eventsOf(power);
        ASSERT_EQ(events.size(), 1u) << c.description;
        const bool paid = events[0].status() == EventStatus::completed;
        EXPECT_EQ(matched, c.paid) << c.description << ": register";
        EXPECT_EQ(paid, c.paid) << c.description << ": calendar";
    }
}

// A monthly bill paid by autopay for fourteen months: each pass pays one occurrence, and only
// then does the next one come out of the derivation for the following pass to pay.
TEST_F(CalendarLibraryTest, EachOfTheTwelvePassesPaysTheNextMonthOfARepeatingBill) {
    const std::int64_t power = bill("City Power", 5000, "2025-01-01", "2025-01-10");
    EventState rule(EventStatus::pending);
    rule.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    store->dueEvents().writeEventState(rule, {power, "2025-01-10"});
    std::vector<std::string> months;
    for (int i = 0; i < 14; ++i) {
        char month[16];
        // Counts on over the year's end: i = 11 gives 2025-12 and i = 12 gives 2026-01. Each line
        // falls on the 9th, one day before that month's occurrence.
        std::snprintf(month, sizeof month, "%04d-%02d", 2025 + i / 12, i % 12 + 1);
        months.emplace_back(month);
        bankLine(months.back() + "-09", "CITY POWER AUTOPAY", -5000);
    }
    // Looks in the stored states and not at the events, because it asks what the passes wrote. A
    // missing state, one not completed and a completed one without a payment all give nothing.
    const auto paidBy = [&](const std::string& month) -> std::optional<EventPayment> {
        const auto states = store->dueEvents().eventStates();
        const auto found = states.find({power, month + "-10"});
        if (found == states.end() || found->second.status != EventStatus::completed) return std::nullopt;
        return found->second.paidBy;
    };

    // A single fetch, so the months found paid below are the work of its passes alone.
    const auto events = eventsOf(power);
    for (std::size_t i = 0; i < months.size(); ++i) {
        const auto payment = paidBy(months[i]);
        // Pass by pass the index moves on one month, so months[0] to months[11] are paid, January
        // to December 2025. The lines of 2026-01 and 2026-02 are in the table but wait for the
        // next fetch.
        if (i < std::size_t(CalendarModel::maxMatchingPasses))
            EXPECT_EQ(payment, (EventPayment{"CITY POWER AUTOPAY", months[i] + "-09", 5000})) << months[i];
        else
            EXPECT_FALSE(payment) << months[i] << " was paid past the last pass";
    }
    // The last pass's derivation ends the list on the first month left open, with its full amount.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().occurrence, "2026-01-10");
    EXPECT_TRUE(events.back().isOpen());
    EXPECT_EQ(events.back().cents, 5000);
    // Only the printed bill day is the bill itself.
    EXPECT_EQ(custodyCount(power, "bill_paid_by_line"), 1);

    // The next fetch goes on where the passes stopped, and ends on a month without a payment.
    const auto later = eventsOf(power);
    EXPECT_TRUE(paidBy("2026-01"));
    EXPECT_TRUE(paidBy("2026-02"));
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back().occurrence, "2026-03-10");
    EXPECT_TRUE(later.back().isOpen());
    EXPECT_EQ(custodyCount(power, "bill_paid_by_line"), 1);
}

// What the passes of a fetch leave equals what a fetch from scratch finds once nothing is left to
// pay: months of a repeating bill paid one pass after another beside bills and a manual event tied
// on day and name, then a new bill with its line, a bill removed, and a line gone.
TEST_F(CalendarLibraryTest, TheFetchPassesEndOnWhatAFetchFromScratchFinds) {
    const std::int64_t power = bill("City Power", 5000, "2025-01-01", "2025-01-10");
    // The insurance type keeps this bill out of the group of the repeating one, though both have
    // the name and the day in common.
    const std::int64_t cover = bill("City Power", 3000, "2025-01-02", "2025-01-10", "insurance");
    bill("Blue Water Works", 4000, "2025-01-03", "2025-01-10");
    store->manualEvents().addManualEvent({0, "City Power", "2025-01-10", std::nullopt, ""});
    EventState rule(EventStatus::pending);
    rule.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    store->dueEvents().writeEventState(rule, {power, "2025-01-10"});
    // Lines for January to June only. July has no line, so the repeat must come to rest on
    // 2025-07-10.
    for (int month = 1; month <= 6; ++month)
        bankLine("2025-0" + std::to_string(month) + "-09", "CITY POWER AUTOPAY", -5000);
    bankLine("2025-01-09", "BLUE WATER WORKS", -4000);
    // A step without a change fetches the library as set up.
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Each step leaves its change in the library for the next. Unlike the derivation tests, these
    // also add and remove documents and bank lines.
    const Step steps[] = {
        {"months paid pass by pass, as set up", {}},
        {"a new bill with its line",
         [&] {
             bill("Harbor Gas", 2500, "2025-02-01", "2025-02-10");
             bankLine("2025-02-09", "HARBOR GAS", -2500);
         }},
        {"a bill removed", [&] { store->duplicates().deleteDocument(cover); }},
        {"a line gone", [&] { execute("DELETE FROM bank_imports WHERE description = 'BLUE WATER WORKS'"); }},
    };
    for (const Step& step : steps) {
        if (step.change) step.change();
        // The second fetch starts from the states the first one stored. If the first had stopped
        // with a payment still to apply or with a stale order, the two lists would differ.
        const auto fetched = CalendarModel::fetchEvents(*store);
        EXPECT_EQ(fetched, CalendarModel::fetchEvents(*store)) << step.what;
    }
    // The passes paid every month a line pays, and the next one stays open.
    const auto events = eventsOf(power);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().occurrence, "2025-07-10");
    EXPECT_TRUE(events.back().isOpen());
}

// A state written while a fetch runs, right after its first pass's marks committed, is what the
// derivation after them reads: written through another connection to the file, or through this
// store from another thread. The month of an autopaid bill that pass would offer next, dismissed
// then, is left unpaid and shows dismissed, and the months after it are paid.
TEST_F(CalendarLibraryTest, AStateWrittenBetweenPassesIsReadByThePassesAfterIt) {
    const std::int64_t power = bill("City Power", 5000, "2025-01-01", "2025-01-10");
    for (int month = 1; month <= 6; ++month)
        bankLine("2025-0" + std::to_string(month) + "-09", "CITY POWER AUTOPAY", -5000);
    // Replaces whatever state the February occurrence has, payment included. It is plain SQL so
    // that both writers below can run it on their own connection.
    const std::string dismiss = "INSERT OR REPLACE INTO event_states (document_id, due_date, status, updated_at)\n"
                                "VALUES (?1, '2025-02-10', 'dismissed', 0)";
    const std::shared_ptr<LibraryDatabase> other = openDatabase();
    std::thread writer;
    std::mutex lock;
    std::condition_variable written;
    // Guarded by the lock. The wait tests this flag and not the signal alone, so a signal sent
    // before the wait begins is not lost and a stray wake does not count as a commit.
    bool done = false;
    const struct {
        const char* writer;
        std::function<void()> write;
    } cases[] = {
        {"another connection",
         [&] { other->withConnection([&](const SQLConnection& c) { c.execute(dismiss, {power}); }); }},
        {"this store on another thread",
         [&] {
             // The fetch waits in its wake until the write committed; the write's own wake then waits
             // for the feed, which the fetch's wake holds.
             writer = std::thread([&] {
                 // The flag is set inside the connection call, as soon as the statement has run.
                 // Signalling only after the call returned would deadlock: it returns after its
                 // own wake, which waits for the feed the fetch is holding.
                 store->database().withConnection([&](const SQLConnection& c) {
                     c.execute(dismiss, {power});
                     const std::lock_guard held(lock);
                     done = true;
                     written.notify_all();
                 });
             });
             std::unique_lock held(lock);
             // The limit turns a write that never commits into a failed test instead of a hanging
             // one. Joining the thread here is not possible for the same reason as above, so that
             // is left until the fetch has returned.
             EXPECT_TRUE(written.wait_for(held, std::chrono::seconds(30), [&] { return done; }))
                 << "the write had not committed after 30 s";
         }},
    };
    for (const auto& c : cases) {
        execute("DELETE FROM event_states");
        EventState rule(EventStatus::pending);
        rule.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
        // Written before the subscription is made. A wake from this write would otherwise use up
        // the one call, and the dismissal would land before the fetch began.
        store->dueEvents().writeEventState(rule, {power, "2025-01-10"});
        // The passes wake the subscriber again after later commits. Only the first wake may write,
        // or the dismissal would be repeated over what the later passes stored.
        std::once_flag once;
        const auto changes = store->changes().subscribe([&] { std::call_once(once, c.write); });
        const auto events = CalendarModel::fetchEvents(*store);
        // Only the second case starts a thread. It must be joined before the states are read, and
        // before its variable goes away, since destroying a running std::thread ends the process.
        if (writer.joinable()) writer.join();
        std::map<std::string, std::string_view> statuses;
        for (const CalendarEvent& e : events)
            if (e.id == power) statuses[e.occurrence] = rawValue(e.status());
        // January is paid by the first pass and February was dismissed before it could be offered.
        // March to June are paid by their lines, and July, which has none, is the open end.
        const std::map<std::string, std::string_view> expected{{"2025-01-10", "completed"}, {"2025-02-10", "dismissed"},
                                                               {"2025-03-10", "completed"}, {"2025-04-10", "completed"},
                                                               {"2025-05-10", "completed"}, {"2025-06-10", "completed"},
                                                               {"2025-07-10", "pending"}};
        EXPECT_EQ(statuses, expected) << c.writer;
        // February has a matching bank line too, so a pass working from old states would have put
        // its payment here.
        EXPECT_FALSE(store->dueEvents().eventStates().at({power, "2025-02-10"}).paidBy) << c.writer;
    }
}

// With no bill left open there is nothing to offer, but the fetch still sets back a bill whose
// payment line was taken away.
TEST_F(CalendarLibraryTest, AFetchWithNothingOpenSetsBackABillWhoseLineIsGone) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    bankLine("2025-03-09", "CITY POWER AUTOPAY", -8000);
    ASSERT_EQ(eventsOf(power).at(0).status(), EventStatus::completed);
    // Takes away the only line, after the first fetch has stored the bill as paid. The next fetch
    // has to undo its own earlier mark with no open bill to start it off.
    execute("DELETE FROM bank_imports");
    const auto events = eventsOf(power);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isOpen());
    // Holds whether the state was removed or only lost its payment; both count as set back.
    EXPECT_FALSE(events[0].state && events[0].state->paidBy);
}

TEST_F(CalendarLibraryTest, TwoFetchesAtOnceRecordOneCustodyEventPerBill) {
    std::vector<std::int64_t> bills;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Payee" + std::string(1, char('A' + i)) + " Services";
        // Names and amounts both differ, from 1000 up to 1500, so each line can belong to one bill
        // only and a doubled custody event cannot come from a mixed-up match.
        bills.push_back(bill(name, 1000 + i * 100, "2025-03-01", "2025-03-10"));
        bankLine("2025-03-09", name, -(1000 + i * 100));
    }
    std::vector<std::thread> fetches;
    // Counted by both threads at once, so it has to be atomic.
    std::atomic<int> failures{0};
    for (int i = 0; i < 2; ++i)
        fetches.emplace_back([&] {
            // An exception that left the thread's function would end the whole test program, so it
            // is caught and counted, and the check follows after the joins.
            try {
                CalendarModel::fetchEvents(*store);
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (std::thread& t : fetches) t.join();
    EXPECT_EQ(failures, 0);
    for (std::int64_t id : bills) EXPECT_EQ(custodyCount(id, "bill_paid_by_line"), 1) << id;
}

TEST_F(CalendarLibraryTest, StatusChangesRecordCustodyForPrintedBillDaysOnly) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    const std::int64_t gym = store->manualEvents().addManualEvent({0, "Gym", "2025-03-05", std::nullopt, ""});
    // Derives anew on each call, so the event carries the state as it is stored now. An event kept
    // from an earlier case would still show the old status.
    const auto find = [&](std::int64_t id) {
        for (const CalendarEvent& e : CalendarModel::deriveEvents(*store, false))
            if (e.id == id) return e;
        throw std::runtime_error("no event");
    };
    // Made by hand from the bill: same document, but an occurrence the bill does not print. Its
    // state is stored under 2025-04-10 and the document's custody must stay untouched.
    CalendarEvent repeat = find(power);
    repeat.occurrence = "2025-04-10";
    repeat.dueDate = "2025-04-10";
    struct Case {
        std::string what;
        EventStatus status;
        // A function, so the event is looked up when its case runs, after the writes of the cases
        // before it.
        std::function<CalendarEvent()> event;
        std::vector<std::string> custody; // the bill's custody types after the document's own
    };
    // The lists add up from case to case. Only a crossing between paid and unpaid adds an entry:
    // done again adds none, dismissing a paid bill adds bill_marked_unpaid, and reopening the
    // dismissed one adds none because it was unpaid already.
    const Case cases[] = {
        {"done", EventStatus::completed, [&] { return find(power); }, {"bill_marked_paid"}},
        {"done again", EventStatus::completed, [&] { return find(power); }, {"bill_marked_paid"}},
        {"dismissed", EventStatus::dismissed, [&] { return find(power); }, {"bill_marked_paid", "bill_marked_unpaid"}},
        {"reopened", EventStatus::pending, [&] { return find(power); }, {"bill_marked_paid", "bill_marked_unpaid"}},
        {"a repeat", EventStatus::completed, [&] { return repeat; }, {"bill_marked_paid", "bill_marked_unpaid"}},
        {"a manual event",
         EventStatus::completed,
         [&] { return find(-gym); },
         {"bill_marked_paid", "bill_marked_unpaid"}},
    };
    const std::size_t own = custodyTypes(power).size();
    for (const Case& c : cases) {
        const CalendarEvent event = c.event();
        // The same event is passed twice in one call and must still be recorded once.
        CalendarModel::writeStatus(*store, c.status, {event, event});
        auto types = custodyTypes(power);
        // Drops the entries that saving the document made, so only those of the status changes are
        // compared.
        types.erase(types.begin(), types.begin() + std::ptrdiff_t(own));
        EXPECT_EQ(types, c.custody) << c.what;
        EXPECT_EQ(store->dueEvents().eventStates().at(event.occurrenceKey()).status, c.status) << c.what;
    }
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);

    // Completing by hand clears a matched payment, and it stays cleared when reopened.
    EventState matched(EventStatus::pending);
    // A pending state that still holds a payment, written directly to the store. Completing it
    // through the calendar has to clear the payment, or reopening would bring it back.
    matched.paidBy = EventPayment{"CITY POWER", "2025-03-09", 8000};
    store->dueEvents().writeEventState(matched, {power, "2025-03-10"});
    CalendarModel::writeStatus(*store, EventStatus::completed, {find(power)});
    CalendarModel::writeStatus(*store, EventStatus::pending, {find(power)});
    EXPECT_FALSE(store->dueEvents().eventStates().at({power, "2025-03-10"}).paidBy);
}

TEST_F(CalendarLibraryTest, UndoRestoresOnlyStatesStillShowingTheChange) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    const std::int64_t water = bill("Blue Water Works", 3000, "2025-03-01", "2025-03-12");
    const auto events = CalendarModel::deriveEvents(*store, false);
    // The undo keeps the events as they were before the change, both open here, and that is what
    // restore goes back to.
    const auto undo = CalendarModel::setStatus(*store, EventStatus::completed, events);
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text, "Completed 2 events.");
    // One event is named by its title in curly quotes, given here as UTF-8 bytes. Any other
    // number, zero included, gives the count.
    EXPECT_EQ(CalendarUndo(EventStatus::completed, {events[0]}).text,
              "Completed \xE2\x80\x9C" + events[0].title + "\xE2\x80\x9D.");
    EXPECT_EQ(CalendarUndo(EventStatus::dismissed, {}).text, "Dismissed 0 events.");
    // Without events there is nothing to take back, so no undo is made.
    EXPECT_FALSE(CalendarModel::setStatus(*store, EventStatus::pending, {}));
    // Two undos of the same change on the same events still have different ids.
    EXPECT_NE(undo->id, CalendarUndo(EventStatus::completed, events).id);

    // The water bill is dismissed again before the undo: it keeps that.
    for (const CalendarEvent& e : CalendarModel::deriveEvents(*store, false))
        if (e.id == water) CalendarModel::writeStatus(*store, EventStatus::dismissed, {e});
    // Each event is compared with the status the change gave it. The power bill still shows
    // completed and goes back to pending; the water bill shows dismissed by now and is left alone.
    undo->restore(*store);
    const auto states = store->dueEvents().eventStates();
    EXPECT_EQ(states.at({power, "2025-03-10"}).status, EventStatus::pending);
    EXPECT_EQ(states.at({water, "2025-03-12"}).status, EventStatus::dismissed);
    EXPECT_EQ(custodyTypes(power).back(), "bill_marked_unpaid");
    const std::size_t before = custodyTypes(power).size();
    // Nothing shows the change any more after the first restore, so a second one writes no state
    // and adds no custody event.
    undo->restore(*store);
    EXPECT_EQ(custodyTypes(power).size(), before);

    // A dismissal of a bill completed before it: undoing it marks it paid again.
    CalendarModel::writeStatus(*store, EventStatus::completed, {events[0]});
    // Derived again after the completion, because the undo restores the status its events carry.
    // The first list still has the bill open and would bring back the wrong one.
    const auto completedEvents = CalendarModel::deriveEvents(*store, false);
    const auto dismissal = CalendarModel::setStatus(*store, EventStatus::dismissed, {completedEvents[0]});
    dismissal->restore(*store);
    EXPECT_EQ(custodyTypes(completedEvents[0].id).back(), "bill_marked_paid");
}

TEST_F(CalendarLibraryTest, ALockedLibraryFailsEveryChangeAndMakesNoUndo) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    const auto events = CalendarModel::deriveEvents(*store, false);
    // Closed only after the events were derived, so the calls below fail on the lock and not for
    // want of events.
    store->close();
    std::optional<CalendarUndo> undo;
    // The call throws before the assignment, so the undo stays empty and there is nothing to offer
    // the user for a change that was not made.
    EXPECT_EQ(failureText([&] { undo = CalendarModel::setStatus(*store, EventStatus::completed, events); }),
              "The library is locked.");
    EXPECT_FALSE(undo);
    EXPECT_EQ(failureText([&] { CalendarModel::fetchEvents(*store); }), "The library is locked.");
    EXPECT_EQ(failureText([&] {
                  CalendarModel::writeSnooze(*store, {power, "2025-03-10"}, "2025-03-11");
              }),
              "The library is locked.");
}

TEST_F(CalendarLibraryTest, RepeatRulesEndWhereTheyAreTakenAwayAndSeriesMoveTogether) {
    const std::int64_t power = bill("City Power", 8000, "2025-03-01", "2025-03-10");
    // Events come sorted by day, so the first one with the id is the earliest, the head. It is
    // derived anew each time to carry the rule and the move written before.
    const auto head = [&] {
        for (const CalendarEvent& e : CalendarModel::deriveEvents(*store, false))
            if (e.id == power) return e;
        throw std::runtime_error("no event");
    };
    const EventRecurrence monthly{RecurrenceRule::monthly, 1, std::nullopt};
    EXPECT_TRUE(CalendarModel::setRecurrence(*store, monthly, head()));
    // The head already has this rule, so nothing changes and the call says so.
    EXPECT_FALSE(CalendarModel::setRecurrence(*store, monthly, head()));
    CalendarModel::writeStatus(*store, EventStatus::completed, {head()});
    CalendarModel::writeStatus(*store, EventStatus::pending, {}); // nothing to write
    // Moving the head from the 10th to the 12th moves the stored later occurrence with it.
    EventState later(EventStatus::dismissed);
    store->dueEvents().writeEventState(later, {power, "2025-04-10"});
    // The move is two days, so the stored 2025-04-10 becomes 2025-04-12. The head's own state
    // keeps its key of 2025-03-10 and notes the new day in rescheduledTo; only the later
    // occurrence gets a new key.
    CalendarModel::reschedule(*store, head(), "2025-03-12");
    auto states = store->dueEvents().eventStates();
    EXPECT_EQ(states.at({power, "2025-03-10"}).rescheduledTo, "2025-03-12");
    EXPECT_TRUE(states.count({power, "2025-04-12"}));
    // Going back to the printed day clears the move instead of storing a move to the same day.
    CalendarModel::reschedule(*store, head(), "2025-03-10");
    EXPECT_FALSE(store->dueEvents().eventStates().at({power, "2025-03-10"}).rescheduledTo);

    // Taking the rule away does not erase it. It is kept with an end on the occurrence where it
    // was removed, 2025-03-10, so that day stays and nothing comes after it.
    EXPECT_TRUE(CalendarModel::setRecurrence(*store, std::nullopt, head()));
    EXPECT_EQ(store->dueEvents().eventStates().at({power, "2025-03-10"}).recurrence,
              (EventRecurrence{RecurrenceRule::monthly, 1, std::string("2025-03-10")}));
}

TEST_F(CalendarLibraryTest, DueItemsForTheAssistant) {
    // Noon on a fixed day, so the dates expected below do not depend on when the test runs, nor on
    // the hours around midnight.
    const auto now = CalendarClock::time_point(*dayDate("2025-03-01")) + std::chrono::hours(12);
    const std::int64_t power = bill("City Power", 8000, "2025-02-20", "2025-03-10");
    const std::int64_t water = bill("Blue Water Works", 3000, "2025-02-21", "2025-03-12");
    const std::int64_t phone = bill("Telco Mobile", 2000, "2025-02-22", "2025-03-14");
    const std::int64_t snoozed = bill("Gym Club", 4000, "2025-02-23", "2025-03-16");
    EventState monthly(EventStatus::pending);
    monthly.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    store->dueEvents().writeEventState(monthly, {power, "2025-03-10"});
    // The same monthly rule as the power bill, plus a snooze. It is expected to be listed once,
    // while the power bill is listed with its repeats.
    monthly.snoozedUntil = "2025-03-08";
    store->dueEvents().writeEventState(monthly, {snoozed, "2025-03-16"});
    store->dueEvents().writeEventState(EventState(EventStatus::dismissed), {water, "2025-03-12"});
    store->dueEvents().writeEventState(EventState(EventStatus::completed), {phone, "2025-03-14"});
    const std::int64_t gym = store->manualEvents().addManualEvent({0, "Dentist", "2025-03-20", std::nullopt, ""});
    store->todos().addTodo("Renew passport", std::nullopt, Todo::Priority::p2, "2025-03-05", "");
    store->todos().addTodo("Undated", std::nullopt, Todo::Priority::p2, std::nullopt, "");
    // A streaming charge seen monthly with no event, and one whose bill is on the calendar 3 days off.
    for (const std::string day : {"2024-12-05", "2025-01-05", "2025-02-05"}) bankLine(day, "NETFLIX.COM", -1599);
    for (const std::string day : {"2024-12-11", "2025-01-11", "2025-02-11"}) bankLine(day, "CITY POWER", -7700);
    // Last seen on 2024-11-01. Its next month would be long past on 2025-03-01, so it counts as
    // stopped and is not expected.
    for (const std::string day : {"2024-09-01", "2024-10-01", "2024-11-01"}) bankLine(day, "OLD SPORTS CLUB", -999);

    const std::vector<DueItem> items = calendarDueItems(*store, now);
    std::map<std::string, std::vector<DueItem>> byName;
    for (const DueItem& item : items) byName[item.name].push_back(item);
    // The repeats reach a year ahead with both ends included: 2025-03-10 to 2026-03-10 makes 13
    // items, the last at index 12.
    ASSERT_EQ(byName["City Power"].size(), 13u);
    EXPECT_EQ(byName["City Power"][12].date, "2026-03-10");
    EXPECT_EQ(byName["City Power"][12].kind, "Bill Due");
    EXPECT_EQ(byName["City Power"][0].file, "City Power-2025-02-20.pdf");
    EXPECT_EQ(byName["City Power"][0].dated, "2025-02-20");
    // Absent names are checked with count, because operator[] would add an empty entry for the
    // name.
    EXPECT_EQ(byName.count("Blue Water Works"), 0u);
    ASSERT_EQ(byName["Telco Mobile"].size(), 1u);
    // A completed bill is still listed, under its own kind, while the dismissed one above is left
    // out altogether.
    EXPECT_EQ(byName["Telco Mobile"][0].kind, "paid or done");
    EXPECT_EQ(byName["Gym Club"].size(), 1u);
    ASSERT_EQ(byName["Dentist"].size(), 1u);
    // A manual event keeps its negated id here too. It has no document behind it, hence the empty
    // file and no date.
    EXPECT_EQ(byName["Dentist"][0].documentID, -gym);
    EXPECT_EQ(byName["Dentist"][0].file, "");
    EXPECT_FALSE(byName["Dentist"][0].dated);
    ASSERT_EQ(byName["NETFLIX.COM"].size(), 1u);
    const DueItem& expected = byName["NETFLIX.COM"][0];
    // Seen on the 5th of December, January and February, so the next is expected on 2025-03-05. It
    // belongs to no document, and its id is 0.
    EXPECT_EQ(std::tie(expected.date, expected.kind, expected.documentID), std::tuple("2025-03-05", "expected", 0));
    // Compared without its sign. A missing amount turns into 0 and fails the check.
    EXPECT_EQ(std::llabs(expected.cents.value_or(0)), 1599);
    EXPECT_EQ(byName.count("OLD SPORTS CLUB"), 0u);
    ASSERT_EQ(byName["Renew passport"].size(), 1u);
    EXPECT_EQ(byName["Renew passport"][0].kind, "todo");
    EXPECT_EQ(byName.count("Undated"), 0u);
    EXPECT_EQ(items.back().kind, "todo");
    // The charge read from the bank lines would be listed under its own capitals, so this shows
    // that the bill on the calendar has taken its place.
    EXPECT_EQ(byName.count("CITY POWER"), 0u);

    // Twelve days apart the same charge is expected after all.
    CalendarEvent far;
    far.id = 99;
    far.title = far.printedName = "City Power";
    // The charge was last seen on 2025-02-11, so it is expected about 2025-03-11. A bill twelve
    // days later is too far off to be the same payment, and the charge stays listed.
    far.dueDate = "2025-03-23";
    RecurringCharge charge{"city power", "CITY POWER", -7700, "2025-02-11", 3, std::nullopt};
    EXPECT_EQ(expectedChargeItems({charge}, {far}, store->entityNames().entityResolver(), {}, now).size(), 1u);
    // Now three days from the expected day: the bill covers the charge, and listing both would
    // count one payment twice.
    far.dueDate = "2025-03-14";
    EXPECT_TRUE(expectedChargeItems({charge}, {far}, store->entityNames().entityResolver(), {}, now).empty());
}

} // namespace
} // namespace qor::test
