#pragma once

// The rules of the statement fetch list: when a site is due, which day a monthly site falls due,
// which site a calendar bill belongs to, which bills count as due soon, and how bill links found in
// mail become sites. Moments are seconds since 1970, as the records keep them; days are those of a
// Gregorian calendar in the given time zone (the machine's own in the application, any in tests).

#include "calendar/CalendarEvent.h"
#include "records/TriggerSite.h"

#include <unicode/timezone.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class TriggerSiteStore;
struct IntakeProcessed;

// The machine's time zone as it is now.
std::unique_ptr<icu::TimeZone> fetchTimeZone();

// The start of the moment's day in the zone.
double startOfDay(double moment, const icu::TimeZone& zone);
// "yyyy-MM-dd" of the moment's day in the zone.
std::string dayString(double moment, const icu::TimeZone& zone);
bool sameDay(double a, double b, const icu::TimeZone& zone);

// A monthly site with a day is due from that day of each month until a run saves a document, and
// never for a day before the site was added; any other site until its first document is saved.
bool isDue(const TriggerSite& site, double now, const icu::TimeZone& zone);
// The start of the latest occurrence of the day on or before today; day 31 falls on the last day of
// shorter months, a day below 1 counts as 1.
double monthlyDueDate(std::int64_t day, double now, const icu::TimeZone& zone);
// The start of the first occurrence of the day after today.
double nextMonthlyDueDate(std::int64_t day, double now, const icu::TimeZone& zone);

// The site (not from mail) whose title has the bill's words, else the first whose words and the
// bill's hold each other as a run.
std::optional<TriggerSite> matchingSite(const CalendarEvent& event, const std::vector<TriggerSite>& sites);
// Per title, the open bill of the newest date when it is a repeat that falls due within two weeks
// or is overdue; in the given order.
std::vector<CalendarEvent> billsDueSoon(const std::vector<CalendarEvent>& events, double now,
                                        const icu::TimeZone& zone);

// Each bill link of the e-mails not skipped becomes a site from mail (the same link again renews its
// site); a failed addition is passed over.
void addBillLinkSites(const std::vector<IntakeProcessed>& emails, TriggerSiteStore& store, double now);

} // namespace qor
