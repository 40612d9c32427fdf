// One event's identity, label and due rules, and the events one document's card makes.
#include "calendar/CalendarDerivation.h"
#include "calendar/CalendarEvent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qor::test {
namespace {

using namespace std::chrono;

// Noon of a day in the pinned zone.
CalendarClock::time_point at(const std::string& day) { return CalendarClock::time_point(*dayDate(day)) + hours(12); }

// Days are judged in local time, so the expected values hold only with a fixed zone.
class CalendarEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        // A changed TZ is only sure to count for localtime_r and the like after this call.
        tzset();
    }
};

// Leaves occurrence, printed, ruleFrom and state unset, so that a test sees what the event falls
// back on.
CalendarEvent event(std::int64_t id, const std::string& type, const std::string& due,
                    std::optional<std::int64_t> cents = std::nullopt) {
    CalendarEvent e;
    e.id = id;
    e.title = "Power Co";
    e.cardType = type;
    e.dueDate = due;
    e.cents = cents;
    return e;
}

TEST_F(CalendarEventTest, KeysNameTheOccurrenceAndTheSeries) {
    CalendarEvent e = event(7, "invoice", "2025-03-01");
    EXPECT_EQ(e.key(), "7-2025-03-01");
    // The suffix keeps a projected repeat's key apart from that of a real event on the same day.
    e.projected = true;
    EXPECT_EQ(e.key(), "7-2025-03-01-next");
    // The id keeps its sign, so a key can begin with a dash and cannot simply be split at the
    // first one.
    EXPECT_EQ(event(-12, "manual", "2025-03-01").key(), "-12-2025-03-01");
    // Three different days show which one each key takes: the occurrence's, the printed one for
    // the stored state, and the rule's first for the series.
    e.occurrence = "2025-04-01";
    e.printed = "2025-03-01";
    e.ruleFrom = "2025-02-01";
    EXPECT_EQ(e.occurrenceKey(), (EventKey{7, "2025-04-01"}));
    EXPECT_EQ(e.stateKey(), (EventKey{7, "2025-03-01"}));
    EXPECT_EQ(e.seriesKey(), (EventKey{7, "2025-02-01"}));
}

// The first match decides. A date kind other than plain expiry names the event even when expiry is
// false, as the invoice row with subscriptionEnds shows; then comes the expiry flag, as in the
// second tax row; only then the card type, where an amount turns an insurance's Renewal into
// Premium Due.
TEST_F(CalendarEventTest, LabelsFollowTheDateKindThenTheCardType) {
    struct Case {
        std::string type;
        std::optional<std::int64_t> cents;
        bool expiry;
        ExpiryKind kind;
        std::string title, symbol;
    };
    const Case cases[] = {
        {"insurance", 5000, false, ExpiryKind::expires, "Premium Due", "receipt"},
        {"insurance", std::nullopt, false, ExpiryKind::expires, "Renewal", "arrow.triangle.2.circlepath"},
        {"tax_document", 100, false, ExpiryKind::expires, "Tax Deadline", "building.columns"},
        {"tax_document", 100, true, ExpiryKind::expires, "Expires", "calendar.badge.exclamationmark"},
        {"invoice", 100, false, ExpiryKind::subscriptionEnds, "Subscription ends", "calendar.badge.exclamationmark"},
        {"receipt", std::nullopt, true, ExpiryKind::subscriptionStarts, "Subscription starts", "calendar.badge.plus"},
        {"receipt", std::nullopt, true, ExpiryKind::renews, "Renewal", "arrow.triangle.2.circlepath"},
        {"manual", std::nullopt, false, ExpiryKind::expires, "Event", "calendar"},
        {"card_statement", 100, false, ExpiryKind::expires, "Payment Due", "creditcard"},
        {"account_statement", 100, false, ExpiryKind::expires, "Payment Due", "doc.text"},
        {"medical", std::nullopt, false, ExpiryKind::expires, "Deadline", "calendar.badge.clock"},
        {"medical", 100, false, ExpiryKind::expires, "Bill Due", "receipt"},
        {"other", 100, false, ExpiryKind::expires, "Bill Due", "receipt"},
    };
    for (const Case& c : cases) {
        CalendarEvent e = event(1, c.type, "2025-03-01", c.cents);
        e.expiry = c.expiry;
        e.dateKind = c.kind;
        EXPECT_EQ(e.kindTitle(), c.title) << c.type;
        EXPECT_EQ(e.kindSymbol(), c.symbol) << c.type;
    }
}

TEST_F(CalendarEventTest, DueUntilClosedAndFromTheSnoozeDayOn) {
    CalendarEvent e = event(1, "invoice", "2025-03-01");
    // Without a state an event is due, even two months before its day.
    EXPECT_TRUE(e.isDue(at("2025-01-01")));
    e.state = EventState(EventStatus::acknowledged);
    e.state->snoozedUntil = "2025-03-05";
    // Snoozed until the 5th means hidden through the 4th.
    EXPECT_FALSE(e.isDue(at("2025-03-04")));
    EXPECT_TRUE(e.isDue(at("2025-03-05")));
    // Late in the evening of the day before, local time, it is still the day before.
    EXPECT_FALSE(e.isDue(CalendarClock::time_point(*dayDate("2025-03-05")) + hours(3)));
    // The snooze is over by the 6th, so only the dismissal can make this false.
    e.state->status = EventStatus::dismissed;
    EXPECT_FALSE(e.isDue(at("2025-03-06")));
}

TEST_F(CalendarEventTest, CompletedInAMonthByItsPaymentDay) {
    CalendarEvent e = event(1, "invoice", "2025-01-20", 100);
    e.state = EventState(EventStatus::completed);
    // The due day lies in January, yet it does not count: the test has set neither a payment nor
    // an update time so far.
    EXPECT_FALSE(e.completedInMonthOf(at("2025-01-31")));
    e.state->paidBy = EventPayment{"POWER", "2025-01-31", 100};
    // Asked on the 2nd about a payment on the 31st: the month matters, not which day came first.
    EXPECT_TRUE(e.completedInMonthOf(at("2025-01-02")));
    EXPECT_FALSE(e.completedInMonthOf(at("2025-02-01")));
    // An empty payment day gives way to the time in updatedAt, here in February.
    e.state->paidBy->date = "";
    e.state->updatedAt = system_clock::time_point(*dayDate("2025-02-10"));
    EXPECT_TRUE(e.completedInMonthOf(at("2025-02-28")));
}

TEST_F(CalendarEventTest, RepeatsOnlyWhileDueAndNotTakenOver) {
    CalendarEvent e = event(1, "invoice", "2025-01-31", 100);
    e.occurrence = e.printed = "2025-01-31";
    e.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    const auto repeats = e.nextRepeats(3, at("2025-01-01"));
    ASSERT_EQ(repeats.size(), 3u);
    // Each repeat is counted from the 31st and cut to the month's length; counted from the one
    // before, February's 28 would make the next 2025-03-28.
    EXPECT_EQ(repeats[0].dueDate, "2025-02-28");
    EXPECT_EQ(repeats[1].dueDate, "2025-03-31");
    EXPECT_TRUE(repeats[2].projected);
    EXPECT_EQ(repeats[2].key(), "1-2025-04-30-next");
    CalendarEvent snoozed = e;
    snoozed.state = EventState(EventStatus::pending);
    // Later than the moment asked about, so the event is not due then.
    snoozed.state->snoozedUntil = "2025-02-01";
    CalendarEvent completed = e, takenOver = e;
    completed.state = EventState(EventStatus::completed);
    takenOver.takenOver = true;
    // Three reasons for no repeats, each tested alone on a copy of the event that just gave three.
    for (const CalendarEvent& none : {snoozed, completed, takenOver})
        EXPECT_TRUE(none.nextRepeats(3, at("2025-01-01")).empty());
}

TEST_F(CalendarEventTest, EventsByCardType) {
    struct Case {
        std::string what;
        DocumentCard card;
        // Passed on to documentEvents; it decides whether an expiry on the due day keeps its
        // amount, as the two insurance rows with the same card show.
        bool bill;
        // due day, amount, expiry, label of every event made
        std::vector<std::tuple<std::string, std::optional<std::int64_t>, bool, std::string>> events;
    };
    // The document date is fixed, since the subscription part below compares the start day with
    // it.
    const auto card = [](const std::string& type, std::optional<Cents> total, std::optional<std::string> due,
                         std::optional<std::string> expires = std::nullopt,
                         std::optional<std::string> kind = std::nullopt) {
        DocumentCard c;
        c.type = DocumentKind::namedOrOther(type);
        c.date = CardDay::fromText("2025-01-01");
        c.totalCents = total;
        // A letter outside ASCII shows that the printed name comes through unchanged.
        c.issuer = "Ætna Mutual";
        c.dueDate = CardDay::fromText(due);
        c.expiresAt = CardDay::fromText(expires);
        c.expiresKind = kind;
        return c;
    };
    const Case cases[] = {
        {"a financial report makes nothing", card("financial_report", 100, "2025-02-01"), false, {}},
        {"a receipt's warranty only",
         card("receipt", 100, "2025-02-01", "2026-01-01", "warranty"),
         false,
         {{"2026-01-01", std::nullopt, true, "Warranty ends"}}},
        {"a receipt's plain expiry is ignored", card("receipt", 100, std::nullopt, "2026-01-01"), false, {}},
        {"an insurance expiry counts",
         card("insurance", 100, std::nullopt, "2026-01-01"),
         false,
         {{"2026-01-01", std::nullopt, true, "Expires"}}},
        {"expiry on the due day: one amountless event",
         card("insurance", 9000, "2026-01-01", "2026-01-01"),
         false,
         {{"2026-01-01", std::nullopt, true, "Expires"}}},
        {"the same as a bill keeps its amount",
         card("insurance", 9000, "2026-01-01", "2026-01-01"),
         true,
         {{"2026-01-01", 9000, true, "Expires"}}},
        {"a credit makes no due event, its expiry still counts",
         card("legal", -500, "2025-02-01", "2026-01-01"),
         false,
         {{"2026-01-01", std::nullopt, true, "Expires"}}},
        {"nothing owed makes no due event", card("invoice", 0, "2025-02-01"), false, {}},
        {"an invoice", card("invoice", 4200, "2025-02-01"), true, {{"2025-02-01", 4200, false, "Invoice Due"}}},
        {"a bank statement has no due event", card("bank_statement", 100, "2025-02-01"), false, {}},
    };
    for (const Case& c : cases) {
        // The fourth argument is empty here, while the subscription below passes Aetna, which
        // becomes the title.
        const auto events = CalendarModel::documentEvents(c.card, 5, "scan.pdf", "", c.bill);
        // An ASSERT, because the loop indexes the expected list by the position of the made
        // events.
        ASSERT_EQ(events.size(), c.events.size()) << c.what;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto& [due, cents, expiry, label] = c.events[i];
            EXPECT_EQ(events[i].dueDate, due) << c.what;
            EXPECT_EQ(events[i].cents, cents) << c.what;
            EXPECT_EQ(events[i].expiry, expiry) << c.what;
            EXPECT_EQ(events[i].kindTitle(), label) << c.what;
            EXPECT_EQ(events[i].printedName, "Ætna Mutual");
        }
    }
    // A subscription's start day makes its own event unless it is the document's date.
    DocumentCard sub = card("other", 999, "2025-02-01", "2025-12-31", "subscription_renews");
    sub.startsAt = CardDay::fromText("2025-01-15");
    const auto events = CalendarModel::documentEvents(sub, 5, "x", "Aetna", false);
    // Due day, renewal and start are three different days, so each makes an event.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kindTitle(), "Subscription renews");
    EXPECT_EQ(events[0].title, "Aetna");
    // The start comes last although 2025-01-15 is the earliest day, so the list is not in date
    // order.
    EXPECT_EQ(events[2].kindTitle(), "Subscription starts");
    sub.startsAt = sub.date;
    EXPECT_EQ(CalendarModel::documentEvents(sub, 5, "x", "", false).size(), 2u);
}

} // namespace
} // namespace qor::test
