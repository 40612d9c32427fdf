/*
 * Checks the words, status and order of the queue's rows as plain values, with no window shown.
 * Two tests pass siteRow a single site with a hand-made log of runs; the last passes entries a set
 * of sites and bills and reads the merged queue. The day is a shared input: the fixture's clock
 * fixes it at March 18, 2026, and the sites' dates are placed around it, so the expected texts
 * don't change with the day the tests run.
 */
#include "fetchpage/TriggersQueueRows.h"

#include "fetchpage/tests/FetchPageTestSupport.h"
#include "guitesting/TestSupport.h"

#include <fetching/FetchList.h>
#include <fetching/TriggersAutoLog.h>

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace qor {
namespace {

using Kind = TriggerStep::Kind;
using Source = TriggerSite::Source;

// Noon in the tests' zone (Europe/Berlin).
double noon(int year, int month, int day) {
    // QDateTime without a zone takes the process's local time, so this matches the clock's zone
    // only while the two agree. Noon keeps the calendar day the same if they differ by a few
    // hours.
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch());
}

const double today = noon(2026, 3, 18);
const double added = noon(2026, 1, 2);

// An automatic run opens and closes with a scheduled step. The outcome is kept nowhere but in the
// last step's detail, as its raw value, so a row can learn it only from the log.
TriggerRun automaticRun(double started, TriggersAutoLog::RunResult outcome, bool saved = false) {
    TriggerRun run{0, std::nullopt, "Bank", started, {}};
    run.steps.push_back({started, Kind::scheduled, TriggersAutoLog::openingDetail, "", std::nullopt, std::nullopt});
    if (saved) run.steps.push_back({started, Kind::download, "a.pdf", "", "abc", std::nullopt});
    run.steps.push_back({started, Kind::scheduled, TriggersAutoLog::rawValue(outcome), "", std::nullopt, std::nullopt});
    return run;
}

TriggerRun manualRun(double started) {
    return TriggerRun{0, std::nullopt, "Bank", started, {{started, Kind::navigation, "bank.example/", "", {}, {}}}};
}

class TriggersQueueRowsTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
    std::unique_ptr<icu::TimeZone> zone = fetchTimeZone();
    // Hands out a bare pointer to the fixture's zone, so a clock is good only as long as the
    // fixture lives.
    TriggersQueueClock clock() const { return {today, zone.get()}; }
};

// Status and warning are worked out apart from each other: while importing or fetching, the status
// says so, yet the warning still asks for the sign-in that the newest run needed.
TEST_F(TriggersQueueRowsTest, SiteStatusWarningAndCaption) {
    using Fetched = TriggersAutoLog::RunResult;
    struct Case {
        const char* name;
        bool importing;
        std::optional<QString> running;
        std::vector<TriggerRun> log; // newest first
        TriggersInboxRow::Status status;
        std::optional<QString> warning;
    };
    const TriggersInboxRow::Status due{QStringLiteral("Due"), PillStyle::warning};
    const QString signedOut = QStringLiteral("Signed out: press Run and sign in.");
    const QString paused = QStringLiteral("Paused after 3 failed fetches in a row: press Run to start again.");
    // Three automatic failures at 0, 24 and 48 hours back make a pause. In the last case a manual
    // run 90000 seconds (25 hours) back lies between the second and third, so the series counts
    // two and the site is plainly due, without a warning.
    const std::vector<Case> cases{
        {"nothing asked", false, {}, {}, due, {}},
        {"importing wins over all",
         true,
         QStringLiteral("Fetching…"),
         {automaticRun(today, Fetched::signIn)},
         {QStringLiteral("Importing"), PillStyle::secondary},
         signedOut},
        {"the runner's status next",
         false,
         QStringLiteral("Fetching…"),
         {automaticRun(today, Fetched::signIn)},
         {QStringLiteral("Fetching…"), PillStyle::secondary},
         signedOut},
        {"signed out",
         false,
         {},
         {automaticRun(today, Fetched::signIn), automaticRun(today - 86400, Fetched::failed)},
         {QStringLiteral("Sign-in needed"), PillStyle::warning},
         signedOut},
        {"bank file waiting",
         false,
         {},
         {automaticRun(today, Fetched::chooseAccount)},
         {QStringLiteral("Choose an account"), PillStyle::warning},
         QStringLiteral("A bank file is waiting: press Run and choose its account.")},
        {"three failures pause",
         false,
         {},
         {automaticRun(today, Fetched::failed), automaticRun(today - 86400, Fetched::failed),
          automaticRun(today - 2 * 86400, Fetched::failed)},
         {QStringLiteral("Paused"), PillStyle::destructive},
         paused},
        {"a manual run between clears the pause",
         false,
         {},
         {automaticRun(today, Fetched::failed), automaticRun(today - 86400, Fetched::failed), manualRun(today - 90000),
          automaticRun(today - 2 * 86400, Fetched::failed)},
         due,
         {}},
    };
    TriggerSite bank = test::fetchSite(1, Source::manual, "Bank", "https://bank.example/", std::nullopt, added);
    for (const Case& c : cases) {
        bank.importing = c.importing;
        const TriggersInboxRow row = TriggersQueueRows::siteRow(bank, c.log, c.running, clock());
        EXPECT_EQ(row.status, c.status) << c.name;
        EXPECT_EQ(row.warning, c.warning) << c.name;
    }
}

// Titles depend on the source: an e-mail site is named by its host and moves its own title to the
// detail, while scheduled and manual sites keep their title and show the address without scheme or
// closing slash.
TEST_F(TriggersQueueRowsTest, SiteTexts) {
    struct Case {
        const char* name;
        TriggerSite site;
        std::vector<TriggerRun> log;
        QString title, detail, caption, source, dismiss;
    };
    // The capitals show that the host is lowered for the title: Billing.Power.example becomes
    // billing.power.example, and path and query are left out.
    TriggerSite mail = test::fetchSite(1, Source::email, "Your March bill", "https://Billing.Power.example/bill?id=9",
                                       std::nullopt, added);
    mail.detail = "from Stadtwerke";
    // Text with no host in it must not leave the title empty, so the site's own title serves as
    // both title and detail.
    TriggerSite hostless =
        test::fetchSite(2, Source::email, "Bill from Ärztekammer", "not an address", std::nullopt, added);
    // Day 31 with a last run on February 28: seen from March 18, the next date is March 31, not
    // the 28th.
    TriggerSite monthly = test::fetchSite(3, Source::schedule, "Rent", "https://rent.example/", 31, added);
    monthly.lastRun = noon(2026, 2, 28);
    TriggerSite done =
        test::fetchSite(4, Source::manual, "Card", "https://card.example/statements", std::nullopt, added);
    done.detail = "Visa";
    done.lastRun = noon(2026, 3, 1);
    // Older than the last run of March 1, yet the caption shows this date: a finished fetch is
    // preferred by kind, not by which date is later.
    done.lastDone = noon(2026, 2, 1);
    // The summary reads 1 of 1 automatic: the manual run ten seconds earlier enters neither
    // number.
    const std::vector<TriggerRun> saved{automaticRun(today, TriggersAutoLog::RunResult::fetched, true),
                                        manualRun(today - 10)};
    const std::vector<Case> cases{
        {"e-mail site: the host, the title and detail",
         mail,
         {},
         QStringLiteral("billing.power.example"),
         QStringLiteral("Your March bill · from Stadtwerke"),
         QStringLiteral("Added Jan 2, 2026"),
         QStringLiteral("Email link"),
         QStringLiteral("Dismiss")},
        {"e-mail site without a host keeps its title",
         hostless,
         {},
         QStringLiteral("Bill from Ärztekammer"),
         QStringLiteral("Bill from Ärztekammer"),
         QStringLiteral("Added Jan 2, 2026"),
         QStringLiteral("Email link"),
         QStringLiteral("Dismiss")},
        {"monthly: the next day and the last run",
         monthly,
         {},
         QStringLiteral("Rent"),
         QStringLiteral("rent.example"),
         QStringLiteral("Every month on day 31 · next Mar 31 · Last run Feb 28, 2026"),
         QStringLiteral("Schedule"),
         QStringLiteral("Remove")},
        {"last done wins over last run, with the summary", done, saved, QStringLiteral("Card"),
         QStringLiteral("Visa · card.example/statements"),
         QStringLiteral("Added Jan 2, 2026 · Last done Feb 1, 2026 · 1 of 1 automatic"), QStringLiteral("Site"),
         QStringLiteral("Dismiss")},
    };
    for (const Case& c : cases) {
        const TriggersInboxRow row = TriggersQueueRows::siteRow(c.site, c.log, std::nullopt, clock());
        EXPECT_EQ(row.title, c.title) << c.name;
        EXPECT_EQ(row.detail, c.detail) << c.name;
        EXPECT_EQ(row.caption, c.caption) << c.name;
        EXPECT_EQ(row.source, c.source) << c.name;
        EXPECT_EQ(row.dismissLabel, c.dismiss) << c.name;
    }
}

CalendarEvent bill(std::int64_t id, const std::string& title, const std::string& due) {
    CalendarEvent event;
    event.id = id;
    event.title = title;
    event.dueDate = due;
    return event;
}

// Four sites and three bills give five rows. The Stadtwerke site appears twice, as the target of
// its bill's Run and as a row of its own.
TEST_F(TriggersQueueRowsTest, BillsComeFirstAndOnlyDueSitesFollow) {
    TriggersData data;
    TriggerSite monthly = test::fetchSite(1, Source::schedule, "Stadtwerke", "https://stadtwerke.example/", 5, added);
    TriggerSite later = test::fetchSite(2, Source::schedule, "Miete", "https://miete.example/", 25, added);
    later.lastDone = noon(2026, 3, 1); // done for February's 25th: due again from the 25th
    test::fetchSite(2, Source::schedule, "Miete", "https://miete.example/", 25, added); // not due before the 25th
    // A site without a monthly day is finished once it has a last done date, so this one leaves
    // the queue, while the phone bill below has none and stays.
    TriggerSite fetched = test::fetchSite(3, Source::manual, "Card", "https://card.example/", std::nullopt, added);
    fetched.lastDone = noon(2026, 3, 1);
    TriggerSite fresh = test::fetchSite(4, Source::email, "Phone bill", "https://phone.example/", std::nullopt, added);
    data.sites = {monthly, later, fetched, fresh};
    // Against March 18, the 17th is overdue and the 18th is due. A date that can't be read doesn't
    // drop the bill: Gym is still listed, as due.
    const std::vector<CalendarEvent> bills{bill(10, "Stadtwerke", "2026-03-17"), bill(11, "Insurance", "2026-03-18"),
                                           bill(12, "Gym", "someday")};
    const auto entries = TriggersQueueRows::entries(data, bills, {}, clock());
    std::vector<QString> titles, statuses, runs;
    for (const TriggersQueueEntry& entry : entries) {
        titles.push_back(entry.row.title);
        statuses.push_back(entry.row.status->text);
        runs.push_back(entry.row.runLabel);
    }
    EXPECT_EQ(titles,
              (std::vector<QString>{QStringLiteral("Stadtwerke"), QStringLiteral("Insurance"), QStringLiteral("Gym"),
                                    QStringLiteral("Stadtwerke"), QStringLiteral("phone.example")}));
    EXPECT_EQ(statuses, (std::vector<QString>{QStringLiteral("Overdue"), QStringLiteral("Due"), QStringLiteral("Due"),
                                              QStringLiteral("Due"), QStringLiteral("Due")}));
    // A bill with a site runs it; one without offers to add a site.
    EXPECT_EQ(runs, (std::vector<QString>{QStringLiteral("Run"), QStringLiteral("Add Site"), QStringLiteral("Add Site"),
                                          QStringLiteral("Run"), QStringLiteral("Run")}));
    // The bill finds its site by name, Stadtwerke on both sides, and takes over its address as
    // detail; Insurance has no such site, so its detail is empty.
    ASSERT_TRUE(entries[0].site.has_value());
    EXPECT_EQ(entries[0].site->id, 1);
    EXPECT_EQ(entries[0].row.detail, QStringLiteral("stadtwerke.example"));
    EXPECT_EQ(entries[1].row.detail, QString());
    EXPECT_TRUE(entries[0].row.caption.endsWith(QStringLiteral(" · no statement for this period yet")));
}

} // namespace
} // namespace qor
