#pragma once

// Sites that statements are fetched from, and the runs of the web agent on them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

enum class ImportStatus;

// Times are seconds since 1970.
struct TriggerSite {
    enum class Source { email, schedule, manual };

    std::int64_t id = 0;
    Source source = Source::manual;
    std::string title;
    std::string detail;
    std::string url;
    std::optional<std::int64_t> day;
    double created = 0;
    std::optional<double> lastRun;
    std::optional<double> lastDone; // the start of the last run that brought in a saved document
    bool importing = false;         // a document fetched for this site is still queued or being read
    bool operator==(const TriggerSite&) const = default;
};

struct TriggerStep {
    enum class Kind { navigation, download, failed, action, handoff, scheduled };

    double at = 0;
    Kind kind = Kind::navigation;
    std::string detail;
    std::string result;
    std::optional<std::string> sha256;
    // Looked up by sha256 when runs are read; never stored.
    std::optional<std::pair<std::int64_t, ImportStatus>> document;
    bool operator==(const TriggerStep&) const = default;
};

struct TriggerRun {
    std::int64_t id = 0;
    std::optional<std::int64_t> siteID;
    std::string title;
    double started = 0;
    std::vector<TriggerStep> steps;
    bool operator==(const TriggerRun&) const = default;
};

struct TriggerDownload {
    std::string sha256;
    std::string name;
    std::string site;
    double at = 0;
    bool operator==(const TriggerDownload&) const = default;
};

const char* rawValue(TriggerSite::Source source);
const char* rawValue(TriggerStep::Kind kind);
std::optional<TriggerSite::Source> triggerSiteSource(const std::string& text);
std::optional<TriggerStep::Kind> triggerStepKind(const std::string& text);

// A file the watched-folder poller found: its path and modification time (seconds since 1970).
struct WatchedFile {
    std::string path;
    double modified = 0;
    bool operator==(const WatchedFile&) const = default;
};

} // namespace qor
