/*
 * Reads stored runs and works out how a site's automatic fetching is going. Everything hangs on
 * the steps of kind scheduled: rawValue gives the words stored as their detail, outcomeNamed turns
 * them back, and outcome does that for one run. attention, ranToday and summary then judge a whole
 * list, the first two only up to the newest run by the person. No state is kept between calls, but
 * lists must come newest first, or the front of the list would not be the latest run.
 */
#include "fetching/TriggersAutoLog.h"

#include "fetching/FetchList.h"

#include <algorithm>

namespace qor::TriggersAutoLog {

const char* rawValue(RunResult outcome) {
    switch (outcome) {
    case RunResult::fetched:
        return "Fetched";
    case RunResult::signIn:
        return "Sign-in needed";
    case RunResult::chooseAccount:
        return "Choose an account";
    case RunResult::failed:
        return "Failed";
    }
    // Reached only by a value outside the four enumerators, which would otherwise run off the end
    // of the function.
    return "Failed";
}

std::optional<RunResult> outcomeNamed(const std::string& rawValue) {
    // The parameter hides the function of the same name, hence the qualified call. A new outcome
    // must join this list too, or its stored words read back as none.
    for (const RunResult o : {RunResult::fetched, RunResult::signIn, RunResult::chooseAccount, RunResult::failed})
        if (rawValue == TriggersAutoLog::rawValue(o)) return o;
    return std::nullopt;
}

bool isAutomatic(const TriggerRun& run) {
    return std::any_of(run.steps.begin(), run.steps.end(),
                       [](const TriggerStep& step) { return step.kind == TriggerStep::Kind::scheduled; });
}

std::optional<RunResult> outcome(const TriggerRun& run) {
    // Searched from the end because the opening step is of the same kind. In a run cut off early
    // the opening step is the one found, and its detail names no outcome.
    const auto last = std::find_if(run.steps.rbegin(), run.steps.rend(),
                                   [](const TriggerStep& step) { return step.kind == TriggerStep::Kind::scheduled; });
    if (last == run.steps.rend()) return std::nullopt;
    return outcomeNamed(last->detail);
}

std::vector<TriggerRun> automaticRuns(const std::vector<TriggerRun>& runs) {
    // Stops at the first manual run instead of filtering, so automatic runs behind it are dropped
    // too.
    const auto manual = std::find_if_not(runs.begin(), runs.end(), isAutomatic);
    return {runs.begin(), manual};
}

std::vector<TriggerRun> log(const TriggerSite& site, const std::vector<TriggerRun>& runs) {
    std::vector<TriggerRun> kept;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(kept),
                 [&](const TriggerRun& run) { return run.started >= site.created; });
    return kept;
}

bool savedDownload(const TriggerRun& run) {
    return std::any_of(run.steps.begin(), run.steps.end(), [](const TriggerStep& step) {
        return step.kind == TriggerStep::Kind::download && step.sha256.has_value();
    });
}

std::optional<Attention> attention(const std::vector<TriggerRun>& log) {
    std::vector<RunResult> outcomes;
    // Cut-off runs add nothing here, so two failures, a cut-off run and a third failure still
    // count as three in a row.
    for (const TriggerRun& run : automaticRuns(log))
        if (const auto o = outcome(run)) outcomes.push_back(*o);
    if (outcomes.empty()) return std::nullopt;
    if (outcomes.front() == RunResult::signIn) return Attention::signIn;
    if (outcomes.front() == RunResult::chooseAccount) return Attention::chooseAccount;
    // The size test must come first: with fewer than three outcomes, begin() + failuresBeforePause
    // would lie past the end.
    if (outcomes.size() >= static_cast<std::size_t>(failuresBeforePause) &&
        std::all_of(outcomes.begin(), outcomes.begin() + failuresBeforePause,
                    [](RunResult o) { return o == RunResult::failed; }))
        return Attention::paused;
    return std::nullopt;
}

bool ranToday(const std::vector<TriggerRun>& log, double now, const icu::TimeZone& zone) {
    const std::vector<TriggerRun> automatic = automaticRuns(log);
    return std::any_of(automatic.begin(), automatic.end(),
                       [&](const TriggerRun& run) { return sameDay(run.started, now, zone); });
}

std::optional<std::string> summary(const std::vector<TriggerRun>& log) {
    std::vector<const TriggerRun*> saved;
    for (const TriggerRun& run : log)
        if (savedDownload(run)) saved.push_back(&run);
    // Looks at all saved runs, not just the ten counted below, so ten manual runs before an older
    // automatic one give "0 of 10 automatic".
    if (std::none_of(saved.begin(), saved.end(), [](const TriggerRun* run) { return isAutomatic(*run); }))
        return std::nullopt;
    const std::size_t taken = std::min<std::size_t>(saved.size(), 10);
    const auto fetched = std::count_if(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(taken),
                                       [](const TriggerRun* run) { return outcome(*run) == RunResult::fetched; });
    return std::to_string(fetched) + " of " + std::to_string(taken) + " automatic";
}

} // namespace qor::TriggersAutoLog
