#pragma once

// What a site's recent runs say about its automatic fetching: whether a run was automatic, how an
// automatic run ended, which runs make up the site's log, what the log asks of the person, whether
// the site was tried today, and how many saved downloads came by themselves. Pure functions of the
// runs given; runs are newest first.

#include "records/TriggerSite.h"

#include <unicode/timezone.h>

#include <optional>
#include <string>
#include <vector>

namespace qor::TriggersAutoLog {

// Stored as the detail of an automatic run's last step of kind scheduled.
enum class RunResult { fetched, signIn, chooseAccount, failed };
enum class Attention { signIn, chooseAccount, paused };

// "Fetched", "Sign-in needed", "Choose an account", "Failed".
const char* rawValue(RunResult outcome);
std::optional<RunResult> outcomeNamed(const std::string& rawValue);

// The detail of an automatic run's opening step.
inline constexpr const char* openingDetail = "Automatic run";
// Automatic runs in a row that failed before a site is paused.
inline constexpr int failuresBeforePause = 3;

// Some step is of kind scheduled.
bool isAutomatic(const TriggerRun& run);
// None for a run cut off before its outcome step, and for one made by the person.
std::optional<RunResult> outcome(const TriggerRun& run);
// The runs up to the first one the person made.
std::vector<TriggerRun> automaticRuns(const std::vector<TriggerRun>& runs);
// The runs that started at or after the site was added, order kept.
std::vector<TriggerRun> log(const TriggerSite& site, const std::vector<TriggerRun>& runs);
// A download step with a checksum.
bool savedDownload(const TriggerRun& run);
// Sign-in or account choice when the newest automatic outcome asks it, paused after three failures
// in a row; a run by the person clears them all.
std::optional<Attention> attention(const std::vector<TriggerRun>& log);
// An automatic run of the log started on the day of now.
bool ranToday(const std::vector<TriggerRun>& log, double now, const icu::TimeZone& zone);
// "2 of 5 automatic": of the ten newest runs with a saved download, those fetched by themselves;
// none when no run with a saved download was automatic.
std::optional<std::string> summary(const std::vector<TriggerRun>& log);

} // namespace qor::TriggersAutoLog
