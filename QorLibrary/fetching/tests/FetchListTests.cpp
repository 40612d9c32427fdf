/*
 * Checks the fetch list's rules, mostly through tables of cases run in a loop, with SCOPED_TRACE
 * naming the case that failed. Moments are built from Berlin wall times and results are compared
 * as day strings, so the outcome does not depend on the machine's own zone or clock. The due-date,
 * title and bill tests work on values in memory, while the mail link test writes to a real store
 * through its fixture.
 */
#include "fetching/FetchList.h"

#include "base/SearchTerms.h"
#include "fetching/tests/FetchTestClock.h"
#include "mail/IntakeLog.h"
#include "store/records/TriggerSiteStore.h"
#include "testing/DocumentStoreTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Source = TriggerSite::Source;

// Shared by on and dayOf and kept for the whole run of the program, since the functions under test
// take the zone by reference.
const auto berlin = zoneNamed("Europe/Berlin");

// Noon by default keeps a moment well inside its day. Cases about the edge of a day pass hour 0 or
// 23 instead.
double on(int year, int month, int day, int hour = 12) { return wallTime(*berlin, year, month, day, hour); }
std::string dayOf(double moment) { return dayString(moment, *berlin); }

TEST(FetchList, MonthlyDatesFollowTheDayOfTheMonth) {
    struct Case {
        std::int64_t day;
        double now;
        const char* due;
        const char* next;
    };
    // due is the latest occurrence up to today and next the first one after it, so on the day
    // itself due is today and next a month on. Day 31 on 1 May shows both steps: 31 May is still
    // ahead, so the search goes back to April, which has 30 days, and gives 30 April.
    const Case cases[] = {
        {31, on(2026, 4, 30), "2026-04-30", "2026-05-31"}, // day 31 in a 30-day month
        {31, on(2026, 5, 1), "2026-04-30", "2026-05-31"},
        {31, on(2026, 5, 31), "2026-05-31", "2026-06-30"},
        {31, on(2026, 2, 15), "2026-01-31", "2026-02-28"},
        {30, on(2026, 3, 1), "2026-02-28", "2026-03-30"},
        {29, on(2024, 2, 29), "2024-02-29", "2024-03-29"},
        {15, on(2026, 4, 15, 0), "2026-04-15", "2026-05-15"}, // on the day itself, from its first minute
        {15, on(2026, 4, 14, 23), "2026-03-15", "2026-04-15"},
        {0, on(2026, 4, 1), "2026-04-01", "2026-05-01"}, // below 1 counts as 1
        {-3, on(2026, 4, 2), "2026-04-01", "2026-05-01"},
        {20, on(2026, 1, 5), "2025-12-20", "2026-01-20"},
        {20, on(2025, 12, 25), "2025-12-20", "2026-01-20"},
        {31, on(2026, 3, 29, 12), "2026-02-28", "2026-03-31"}, // across the change to summer time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " on " + dayOf(c.now));
        const double due = monthlyDueDate(c.day, c.now, *berlin);
        EXPECT_EQ(dayOf(due), c.due);
        // dayOf drops the hour, so a result at noon would pass the check above. Comparing the
        // seconds catches it.
        EXPECT_EQ(due, startOfDay(due, *berlin)); // the day's start
        EXPECT_EQ(dayOf(nextMonthlyDueDate(c.day, c.now, *berlin)), c.next);
    }
}

TEST(FetchList, ASiteIsDueUntilARunSavesADocumentForItsDueDate) {
    struct Case {
        const char* name;
        Source source;
        std::optional<std::int64_t> day;
        double created;
        std::optional<double> lastDone;
        double now;
        bool due;
    };
    const double april = on(2026, 4, 1);
    // A monthly site is due when its latest due date is not before the day it was added and
    // nothing was saved since that date began. Saved on 30 April at 9, day 31 is settled on 1 May,
    // because the due date is still 30 April at 0:00; on 31 May the due date has moved past the
    // save. A site added at 22:00 on its day is still due, since days are compared and not hours.
    // For mail and manual sites the day plays no part.
    const Case cases[] = {
        {"day 31 from the last day of April", Source::schedule, 31, april, {}, on(2026, 4, 30, 0), true},
        {"March's day 31 lies before the site", Source::schedule, 31, april, {}, on(2026, 4, 29, 23), false},
        {"still due on 1 May", Source::schedule, 31, april, {}, on(2026, 5, 1), true},
        {"done on 30 April", Source::schedule, 31, april, on(2026, 4, 30, 9), on(2026, 5, 1), false},
        {"due again on 31 May", Source::schedule, 31, april, on(2026, 4, 30, 9), on(2026, 5, 31), true},
        {"added after its day", Source::schedule, 15, on(2026, 3, 20), {}, on(2026, 3, 25), false},
        {"due next month", Source::schedule, 15, on(2026, 3, 20), {}, on(2026, 4, 15), true},
        {"added late on its day", Source::schedule, 15, on(2026, 3, 15, 22), {}, on(2026, 3, 15, 23), true},
        {"done the day after", Source::schedule, 15, on(2026, 1, 1), on(2026, 3, 16), on(2026, 4, 1), false},
        {"then due on the 15th", Source::schedule, 15, on(2026, 1, 1), on(2026, 3, 16), on(2026, 4, 15), true},
        {"done at the due day's start", Source::schedule, 15, on(2026, 1, 1), on(2026, 4, 15, 0), on(2026, 4, 20),
         false},
        {"done just before it", Source::schedule, 15, on(2026, 1, 1), on(2026, 4, 15, 0) - 1, on(2026, 4, 20), true},
        {"day 0 as day 1", Source::schedule, 0, on(2026, 1, 1), on(2026, 3, 31), on(2026, 4, 1), true},
        {"manual, never fetched", Source::manual, {}, on(2026, 1, 1), {}, on(2026, 4, 1), true},
        {"manual with a saved document", Source::manual, {}, on(2026, 1, 1), on(2026, 1, 2), on(2027, 1, 1), false},
        {"mail link with a saved document", Source::email, 15, on(2026, 1, 1), on(2026, 1, 2), on(2026, 4, 15), false},
        {"monthly without a day", Source::schedule, {}, on(2026, 1, 1), on(2026, 1, 2), on(2026, 4, 15), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerSite site;
        site.source = c.source;
        site.day = c.day;
        site.created = c.created;
        site.lastDone = c.lastDone;
        EXPECT_EQ(isDue(site, c.now, *berlin), c.due);
    }
}

TEST(FetchList, DaysAreTheZonesDays) {
    // 00:30 in Berlin is still the day before in UTC.
    const double now = on(2026, 3, 10, 0) + 1800;
    // Berlin is one hour ahead of UTC in early March, so this moment is 23:30 on 9 March in UTC.
    EXPECT_EQ(dayOf(now), "2026-03-10");
    EXPECT_EQ(dayString(now, *zoneNamed("UTC")), "2026-03-09");
    EXPECT_FALSE(sameDay(now, on(2026, 3, 9, 23), *berlin));
    EXPECT_TRUE(sameDay(now, on(2026, 3, 9, 23), *zoneNamed("UTC")));
    // Day 10 is due from Berlin's midnight, not from UTC's.
    TriggerSite site{1, Source::schedule, "Bank", "", "https://bank.example", 10, on(2026, 1, 1), {}, {}, false};
    // Saved after February's due date and before March's. In Berlin today is the 10th, so March's
    // date has come and the site is due. In UTC it is still the 9th, the latest due date is 10
    // February, and the save covers it.
    site.lastDone = on(2026, 2, 11);
    EXPECT_TRUE(isDue(site, now, *berlin));
    EXPECT_FALSE(isDue(site, now, *zoneNamed("UTC")));
}

TriggerSite titled(std::int64_t id, const char* title, Source source = Source::manual) {
    TriggerSite site;
    site.id = id;
    site.title = title;
    site.source = source;
    return site;
}

TEST(FetchList, ABillFindsTheSiteOfItsTitle) {
    struct Case {
        const char* bill;
        std::vector<TriggerSite> sites;
        std::optional<std::int64_t> match;
    };
    // An equal title wins from any place in the list; only without one does the first overlap
    // count. Overlap works both ways: the bill may hold the site's words or the site the bill's.
    // The words must stand next to each other, so "Alpha Gamma" does not match "Alpha Beta Gamma".
    // A title without words must match nothing, though an empty run of words could be said to lie
    // within any title.
    const Case cases[] = {
        {"Stadtwerke München", {titled(1, "Stadtwerke"), titled(2, "stadtwerke-MUNCHEN!")}, 2}, // exact first
        {"Élan Bank", {titled(1, "ELAN BANK", Source::schedule)}, 1},
        {"Alpha Beta Gamma", {titled(1, "Alpha Beta")}, 1},
        {"Alpha Beta Gamma", {titled(1, "Beta Gamma")}, 1},
        {"Alpha Beta Gamma", {titled(1, "Alpha Gamma")}, std::nullopt},
        {"Beta", {titled(1, "Alpha Beta Gamma")}, 1},
        {"Bet", {titled(1, "Alpha Beta Gamma")}, std::nullopt}, // words, not letters
        {"Alpha Beta", {titled(1, "Alpha Beta", Source::email)}, std::nullopt},
        {"Alpha Beta", {titled(1, "Alpha Beta", Source::email), titled(2, "Beta")}, 2},
        {"Visa 2026", {titled(1, "visa"), titled(2, "VISA 2026")}, 2},
        {"— · —", {titled(1, "Alpha")}, std::nullopt}, // a title without words
        {"Alpha", {titled(1, "···")}, std::nullopt},
        {"Alpha", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill);
        CalendarEvent event;
        event.title = c.bill;
        const auto site = matchingSite(event, c.sites);
        EXPECT_EQ(site ? std::optional(site->id) : std::nullopt, c.match);
    }
    // Accents and case go, ß becomes ss, and hyphens and double spaces separate words without
    // leaving empty ones.
    EXPECT_EQ(foldedWords("Ünïcödé  café-Straße 12"), (std::vector<std::string>{"unicode", "cafe", "strasse", "12"}));
}

// An occurrence later than the printed date makes the event a repeat; when the two are equal, as
// for "Tax", it is the printed bill itself. Dates stay plain strings so that cases can hold
// impossible ones.
CalendarEvent bill(std::int64_t id, const char* title, const char* due, const char* occurrence, const char* printed) {
    CalendarEvent event;
    event.id = id;
    event.title = title;
    event.dueDate = due;
    event.occurrence = occurrence;
    event.printed = printed;
    return event;
}

TEST(FetchList, BillsDueSoonAreTheNewestRepeatsWithinTwoWeeks) {
    // Two weeks from here end on 24 April, so "Card" is the last day inside and "Loan" the first
    // outside.
    const double now = on(2026, 4, 10);
    auto projected = bill(1, "Power", "2026-05-10", "2026-05-10", "2026-03-10");
    projected.projected = true;
    // Due in two days and so within the window; only the snooze, which ends tomorrow, keeps it
    // out.
    auto snoozed = bill(3, "Water", "2026-04-12", "2026-04-12", "2026-03-12");
    snoozed.state = EventState(EventStatus::pending);
    snoozed.state->snoozedUntil = "2026-04-11";
    // A snooze that ends today is over, and an acknowledged bill is still open, so this one is
    // listed.
    auto snoozedToToday = bill(4, "Gas", "2026-04-12", "2026-04-12", "2026-03-12");
    snoozedToToday.state = EventState(EventStatus::acknowledged);
    snoozedToToday.state->snoozedUntil = "2026-04-10";
    // Overdue just like "Insurance"; being completed is what leaves it out.
    auto paid = bill(5, "Rent", "2026-04-01", "2026-04-01", "2026-03-01");
    paid.state = EventState(EventStatus::completed);
    // Its dates would put it on the list, so the negative id is what sets it apart.
    auto manual = bill(-6, "Club", "2026-04-11", "2026-04-11", "2026-03-11");
    auto older = bill(7, "Phone", "2026-04-12", "2026-04-12", "2026-02-12");
    auto newer = bill(8, "Phone", "2026-04-20", "2026-04-20", "2026-03-12");
    // Printed later than both other "Phone" bills. If it counted as the newest of its title, bill
    // 8 would wrongly drop out.
    auto expiry = bill(9, "Phone", "2026-06-01", "", "2026-09-01");
    expiry.expiry = true;
    // The last two entries hold dates that do not exist. Read leniently, 40 March would roll over
    // to 9 April, one day overdue, and "Lease" would be listed.
    const std::vector<CalendarEvent> events = {
        bill(10, "Power", "2026-04-10", "2026-04-10", "2026-03-10"), // due today, listed despite the projection
        projected,
        bill(11, "Card", "2026-04-24", "2026-04-24", "2026-03-24"),      // 14 days: listed
        bill(12, "Loan", "2026-04-25", "2026-04-25", "2026-03-25"),      // 15 days: not
        bill(13, "Tax", "2026-04-01", "2026-04-01", "2026-04-01"),       // not a repeat
        bill(14, "Insurance", "2026-02-01", "2026-02-01", "2026-01-01"), // overdue: listed
        snoozed,
        snoozedToToday,
        paid,
        manual,
        older, // a newer printed date of its title exists
        newer,
        expiry, // an expiry never counts as the newest date
        bill(15, "Broken", "2026-13-45x", "2026-04-12", "2026-03-12"),
        bill(16, "Lease", "2026-03-40", "2026-03-40", "2026-02-10"), // no day, not 9 April
    };
    std::vector<std::int64_t> listed;
    for (const CalendarEvent& event : billsDueSoon(events, now, *berlin)) listed.push_back(event.id);
    // The order is that of the input, not of the due dates: 14, due in February, comes after 11,
    // due on 24 April.
    EXPECT_EQ(listed, (std::vector<std::int64_t>{10, 11, 14, 4, 8}));
}

class BillLinkSitesTest : public DocumentStoreTest {};

// Builds a processed e-mail with one entry per link. The link's text repeats its address, so a
// site's detail shows which link it came from.
IntakeProcessed email(const char* subject, std::optional<std::string> from, std::optional<double> date,
                      std::vector<const char*> links, bool skipped = false) {
    IntakeProcessed processed;
    processed.subject = subject;
    processed.from = std::move(from);
    // Cases give seconds, while the e-mail's date is built from milliseconds.
    if (date) processed.date = IntakeEmail::Date(std::chrono::milliseconds(std::int64_t(*date * 1000)));
    // Each link must be one that parses, since the result is dereferenced straight away.
    for (const char* link : links)
        processed.links.push_back({*WebAddress::parse(link), std::string("Rechnung ") + link});
    processed.skipped = skipped;
    return processed;
}

TEST_F(BillLinkSitesTest, BillLinksBecomeSitesFromMailOnce) {
    const double now = 1'800'000'000;
    // The three e-mails not skipped carry four links between them. They cover a date in the
    // future, one in the past and none at all, with and without a sender.
    const std::vector<IntakeProcessed> emails = {
        email("Ihre Rechnung März", "Stadtwerke <rechnung@stadtwerke.example>", now + 86'400,
              {"https://stadtwerke.example/r/1?kunde=M%C3%BCller", "https://portal.example/bill"}),
        email("Skipped", "spam@example.com", now - 10, {"https://spam.example/"}, true),
        email("Kontoauszug", std::nullopt, now - 3600, {"https://bank.example/statements"}),
        email("Undated", std::nullopt, std::nullopt, {"https://undated.example/"}),
    };
    addBillLinkSites(emails, store->triggers(), now);
    addBillLinkSites(emails, store->triggers(), now); // found again: the same sites
    const std::vector<TriggerSite> sites = store->triggers().triggerSites();
    // Two links from the first e-mail and one each from the third and fourth. Adding on the second
    // call instead of renewing would give eight.
    ASSERT_EQ(sites.size(), 4u);
    EXPECT_EQ(sites[0].source, Source::email);
    EXPECT_EQ(sites[0].title, "Ihre Rechnung März");
    // The address is kept as written, with the percent-encoded ü neither decoded nor encoded
    // again.
    EXPECT_EQ(sites[0].url, "https://stadtwerke.example/r/1?kunde=M%C3%BCller");
    EXPECT_EQ(
        sites[0].detail,
        "Rechnung https://stadtwerke.example/r/1?kunde=M%C3%BCller · from Stadtwerke <rechnung@stadtwerke.example>");
    EXPECT_EQ(sites[0].created, now); // a date in the future counts as now
    // The second link of the same e-mail is held to now in the same way.
    EXPECT_EQ(sites[1].created, now);
    // Without a sender the detail is the link's text alone, with no separator left hanging.
    EXPECT_EQ(sites[2].detail, "Rechnung https://bank.example/statements");
    EXPECT_EQ(sites[2].created, now - 3600);
    EXPECT_EQ(sites[3].url, "https://undated.example/");
    // Sites from mail get no day, so they are due until their first saved document and not each
    // month.
    EXPECT_EQ(sites[3].day, std::nullopt);
}

} // namespace
} // namespace qor::test
