#pragma once

// The To fetch list: a row per bill due soon, then a row per site that is due now, each with its
// source and status pills, its texts and its buttons. Pure: the page hands in the data, the
// moment and the automatic runner's status texts.

#include "fetchpage/TriggersInboxRow.h"

#include <calendar/CalendarEvent.h>
#include <fetching/TriggersData.h>

#include <unicode/timezone.h>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace qor {

struct TriggersQueueEntry {
    std::variant<CalendarEvent, TriggerSite> item;
    std::optional<TriggerSite> site; // of a bill: the site that matches it
    TriggersInboxRow row;
};

struct TriggersQueueClock {
    double now = 0; // seconds since 1970
    const icu::TimeZone* zone = nullptr;
};

namespace TriggersQueueRows {

QString siteDetail(const TriggerSite& site);
// "Every month on day 5 · next Mar 5 · Last done Feb 5, 2026", "Added Jan 3, 2026".
QString siteSchedule(const TriggerSite& site, const TriggersQueueClock& clock);
QString siteCaption(const TriggerSite& site, const std::vector<TriggerRun>& log, const TriggersQueueClock& clock);
TriggersInboxRow::Status siteStatus(const TriggerSite& site, const std::vector<TriggerRun>& log,
                                    const std::optional<QString>& running);
std::optional<QString> siteWarning(const std::vector<TriggerRun>& log);

TriggersInboxRow billRow(const CalendarEvent& bill, const std::optional<TriggerSite>& site,
                         const TriggersQueueClock& clock);
TriggersInboxRow siteRow(const TriggerSite& site, const std::vector<TriggerRun>& log,
                         const std::optional<QString>& running, const TriggersQueueClock& clock);

// Bills first, in their order, then the due sites in list order. running holds the automatic
// runner's status text per site id.
std::vector<TriggersQueueEntry> entries(const TriggersData& data, const std::vector<CalendarEvent>& bills,
                                        const std::map<std::int64_t, QString>& running,
                                        const TriggersQueueClock& clock);

} // namespace TriggersQueueRows

} // namespace qor
