#include "fetching/TriggersAutoLog.h"

#include "fetching/tests/FetchTestClock.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using namespace TriggersAutoLog;
using Kind = TriggerStep::Kind;

// A log written newest first, one letter a run: "X" fetched by itself with a saved download, "F"
// failed, "S" signed out, "C" an account to choose, "-" an automatic run cut off before its outcome,
// "M" a run of the person, "D" a run of the person that saved a download. Runs are a day apart.
std::vector<TriggerRun> runs(const std::string& letters, double newest = 1'800'000'000) {
    std::vector<TriggerRun> list;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        TriggerRun run;
        run.id = static_cast<std::int64_t>(letters.size() - i);
        run.started = newest - 86'400.0 * static_cast<double>(i);
        const char letter = letters[i];
        const auto step = [&](Kind kind, std::string detail, std::optional<std::string> sha = std::nullopt) {
            run.steps.push_back({run.started, kind, std::move(detail), "", std::move(sha), std::nullopt});
        };
        if (letter != 'M' && letter != 'D') step(Kind::scheduled, openingDetail);
        step(Kind::navigation, "bank.example/login");
        if (letter == 'X' || letter == 'D') step(Kind::download, "statement.pdf", "ab12");
        if (letter == 'X') step(Kind::scheduled, rawValue(RunResult::fetched));
        if (letter == 'F') step(Kind::scheduled, rawValue(RunResult::failed));
        if (letter == 'S') step(Kind::scheduled, rawValue(RunResult::signIn));
        if (letter == 'C') step(Kind::scheduled, rawValue(RunResult::chooseAccount));
        list.push_back(std::move(run));
    }
    return list;
}

TEST(TriggersAutoLog, AttentionReadsTheNewestAutomaticOutcomes) {
    struct Case {
        const char* log;
        std::optional<Attention> attention;
    };
    const Case cases[] = {
        {"", std::nullopt},          {"FFF", Attention::paused},
        {"FF", std::nullopt},        {"FFMF", std::nullopt},      // a run by the person starts the count again
        {"FF-F", Attention::paused}, {"-FFF", Attention::paused}, // cut-off runs have no outcome and are passed over
        {"---", std::nullopt},       {"SFFF", Attention::signIn},
        {"FS", std::nullopt},        {"CFFF", Attention::chooseAccount},
        {"XFFF", std::nullopt},      {"MS", std::nullopt},
        {"FFFX", Attention::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(attention(runs(c.log)), c.attention);
    }
}

TEST(TriggersAutoLog, TheOutcomeIsTheLastScheduledStep) {
    EXPECT_EQ(outcome(runs("X")[0]), RunResult::fetched);
    EXPECT_EQ(outcome(runs("-")[0]), std::nullopt);
    EXPECT_EQ(outcome(runs("M")[0]), std::nullopt);
    TriggerRun odd = runs("F")[0];
    odd.steps.back().detail = "failed"; // only the exact words count
    EXPECT_EQ(outcome(odd), std::nullopt);
    for (const RunResult o : {RunResult::fetched, RunResult::signIn, RunResult::chooseAccount, RunResult::failed})
        EXPECT_EQ(outcomeNamed(rawValue(o)), o);
    EXPECT_EQ(automaticRuns(runs("XF-MXF")).size(), 3u);
    EXPECT_TRUE(isAutomatic(runs("-")[0]));
    EXPECT_FALSE(isAutomatic(runs("D")[0]));

    TriggerRun unsaved = runs("D")[0];
    unsaved.steps.back().sha256.reset(); // a download without its checksum was not kept
    EXPECT_FALSE(savedDownload(unsaved));
    EXPECT_TRUE(savedDownload(runs("D")[0]));
}

TEST(TriggersAutoLog, TheSummaryCountsTheTenNewestSavedRuns) {
    struct Case {
        const char* log;
        std::optional<std::string> summary;
    };
    const Case cases[] = {
        {"XDX", "2 of 3 automatic"},
        {"XFDS-X", "2 of 3 automatic"},
        {"DDD", std::nullopt},
        {"FFF", std::nullopt},
        {"", std::nullopt},
        {"DDXXXXXXXXXX", "8 of 10 automatic"}, // twelve saved runs: the ten newest
        {"XXXXXXXXXXDD", "10 of 10 automatic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(summary(runs(c.log)), c.summary);
    }
}

TEST(TriggersAutoLog, TheLogStartsWhenTheSiteWasAdded) {
    TriggerSite site;
    const std::vector<TriggerRun> all = runs("XFDF");
    site.created = all[2].started;
    const std::vector<TriggerRun> kept = log(site, all);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.back().id, all[2].id);
}

TEST(TriggersAutoLog, TriedTodayIsTheCalendarDayInTheZone) {
    const auto berlin = zoneNamed("Europe/Berlin");
    const double now = wallTime(*berlin, 2026, 3, 10, 8);
    struct Case {
        const char* name;
        const char* letters;
        double newest;
        bool today;
    };
    const Case cases[] = {
        {"failed this morning", "F", wallTime(*berlin, 2026, 3, 10, 0, 5), true},
        {"cut off this morning", "-", wallTime(*berlin, 2026, 3, 10, 7), true},
        {"just before midnight", "X", wallTime(*berlin, 2026, 3, 9, 23, 59), false},
        {"by the person today", "D", wallTime(*berlin, 2026, 3, 10, 7), false},
        {"behind a run of the person", "MF", wallTime(*berlin, 2026, 3, 10, 7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ranToday(runs(c.letters, c.newest), now, *berlin), c.today);
    }
    // Just after midnight in Berlin, the run of 23:59 was yesterday there and today in UTC.
    const double early = wallTime(*berlin, 2026, 3, 10, 0, 30);
    const std::vector<TriggerRun> late = runs("X", wallTime(*berlin, 2026, 3, 9, 23, 59));
    EXPECT_FALSE(ranToday(late, early, *berlin));
    EXPECT_TRUE(ranToday(late, early, *zoneNamed("UTC")));
}

} // namespace
} // namespace qor::test
