/*
 * Builds an in-memory TriggerSite from the fields a test cares about; day defaults to none,
 * created to 0, and fields it doesn't take keep TriggerSite's defaults.
 */
#pragma once

#include <records/TriggerSite.h>

#include <optional>
#include <string>

namespace qor::test {

inline TriggerSite fetchSite(std::int64_t id, TriggerSite::Source source, const std::string& title,
                             const std::string& url, std::optional<std::int64_t> day = std::nullopt,
                             double created = 0) {
    TriggerSite made;
    made.id = id;
    made.source = source;
    made.title = title;
    made.url = url;
    made.day = day;
    made.created = created;
    return made;
}

} // namespace qor::test
