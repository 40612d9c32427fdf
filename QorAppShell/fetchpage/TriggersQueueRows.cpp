/*
 * Turns bills, sites and their run logs into finished rows for the To fetch list, with texts,
 * pills and button labels worked out in advance. entries drives it: it pairs bills with matching
 * sites through billRow, then passes the due sites to siteRow, which assembles the smaller site
 * texts. The same clock is handed down through every step, so all rows of one list are worked out
 * at one moment. A site's log feeds both its status pill and its warning line.
 */
#include "fetchpage/TriggersQueueRows.h"

#include "fetchpage/TriggersListEdits.h"
#include "fetchpage/TriggersParts.h"
#include "fetchpage/TriggersSiteRow.h"
#include "helpers/CalendarLogic.h"

#include <fetching/FetchList.h>
#include <fetching/TriggersAutoLog.h>

#include <QDateTime>
#include <QTimeZone>

namespace qor {

namespace {

// Seconds become whole milliseconds, so 1.5 gives 1500; the result is in the machine's own time
// zone.
QDateTime local(double moment) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(moment * 1000)); }

// The zone decides which day a moment falls on: moment 0 is January 1, 1970 in UTC but December
// 31, 1969 in New York. Without a zone the machine's own is used.
QDate dayIn(double moment, const icu::TimeZone* zone) {
    if (!zone) return local(moment).date();
    return QDate::fromString(QString::fromStdString(dayString(moment, *zone)), Qt::ISODate);
}

QString dateText(double moment, const TriggersQueueClock& clock) {
    return formatDateSkeleton(dayIn(moment, clock.zone), "yMMMd");
}

// There is no default case, so a compiler can warn when a new source is added without a text here.
QString sourceText(TriggerSite::Source source) {
    switch (source) {
    case TriggerSite::Source::email:
        return QStringLiteral("Email link");
    case TriggerSite::Source::schedule:
        return QStringLiteral("Schedule");
    case TriggerSite::Source::manual:
        break;
    }
    return QStringLiteral("Site");
}

// Returns a reference, so a site without a log needs an empty list that outlives the call.
// Otherwise the reference points into data and holds only as long as data does.
const std::vector<TriggerRun>& logOf(const TriggersData& data, std::int64_t id) {
    static const std::vector<TriggerRun> none;
    const auto found = data.logs.find(id);
    return found == data.logs.end() ? none : found->second;
}

} // namespace

namespace TriggersQueueRows {

// An email link shows its title first and leaves the address out; other sites end with the
// address. An empty detail also drops its separator.
QString siteDetail(const TriggerSite& site) {
    if (site.source == TriggerSite::Source::email) {
        QString text = qtext(site.title);
        if (!site.detail.empty()) text += QStringLiteral(" · ") + qtext(site.detail);
        return text;
    }
    const QString address = qtext(displayAddress(QUrl(qtext(site.url))));
    return site.detail.empty() ? address : qtext(site.detail) + QStringLiteral(" · ") + address;
}

QString siteSchedule(const TriggerSite& site, const TriggersQueueClock& clock) {
    QString first;
    // Both the day and the zone are needed to find the next date. A site with a day but no zone
    // falls back to the date it was added.
    if (site.day && clock.zone)
        first = QStringLiteral("Every month on day %1 · next ").arg(*site.day) +
                formatDateSkeleton(dayIn(nextMonthlyDueDate(*site.day, clock.now, *clock.zone), clock.zone), "MMMd");
    else
        first = QStringLiteral("Added ") + dateText(site.created, clock);
    // A finished fetch wins over a mere run, so when both dates exist only "Last done" is shown.
    if (site.lastDone) return first + QStringLiteral(" · Last done ") + dateText(*site.lastDone, clock);
    if (site.lastRun) return first + QStringLiteral(" · Last run ") + dateText(*site.lastRun, clock);
    return first;
}

QString siteCaption(const TriggerSite& site, const std::vector<TriggerRun>& log, const TriggersQueueClock& clock) {
    const QString schedule = siteSchedule(site, clock);
    const auto summary = TriggersAutoLog::summary(log);
    return summary ? schedule + QStringLiteral(" · ") + qtext(*summary) : schedule;
}

// The order of the checks is the priority. A site whose log asks for a sign-in but which has the
// running text "Fetching by itself" shows that text, and "Sign-in needed" appears only once there
// is no such text and no import.
TriggersInboxRow::Status siteStatus(const TriggerSite& site, const std::vector<TriggerRun>& log,
                                    const std::optional<QString>& running) {
    if (site.importing) return {QStringLiteral("Importing"), PillStyle::secondary};
    if (running) return {*running, PillStyle::secondary};
    if (const auto attention = TriggersAutoLog::attention(log)) switch (*attention) {
        case TriggersAutoLog::Attention::signIn:
            return {QStringLiteral("Sign-in needed"), PillStyle::warning};
        case TriggersAutoLog::Attention::chooseAccount:
            return {QStringLiteral("Choose an account"), PillStyle::warning};
        case TriggersAutoLog::Attention::paused:
            return {QStringLiteral("Paused"), PillStyle::destructive};
        }
    // Nothing special in the log means plain "Due", which fits because entries makes rows only for
    // sites that are due.
    return {QStringLiteral("Due"), PillStyle::warning};
}

// Looks at the log alone and spells out what the user has to do for each state that siteStatus
// names in its pill.
std::optional<QString> siteWarning(const std::vector<TriggerRun>& log) {
    const auto attention = TriggersAutoLog::attention(log);
    if (!attention) return std::nullopt;
    switch (*attention) {
    case TriggersAutoLog::Attention::signIn:
        return QStringLiteral("Signed out: press Run and sign in.");
    case TriggersAutoLog::Attention::chooseAccount:
        return QStringLiteral("A bank file is waiting: press Run and choose its account.");
    case TriggersAutoLog::Attention::paused:
        return QStringLiteral("Paused after 3 failed fetches in a row: press Run to start again.");
    }
    return std::nullopt;
}

TriggersInboxRow billRow(const CalendarEvent& bill, const std::optional<TriggerSite>& site,
                         const TriggersQueueClock& clock) {
    const QDateTime now = local(clock.now);
    TriggersInboxRow row;
    // The suffix keeps a projected bill's id apart from that of an actual bill with the same key.
    row.id = QStringLiteral("bill.") + qtext(bill.key()) + (bill.projected ? QStringLiteral("-next") : QString());
    row.source = QStringLiteral("Calendar");
    const auto days = daysUntil(qtext(bill.dueDate), now);
    // Only a negative count is overdue: -1 gives "Overdue", 0 gives "Due". A date that yields no
    // count also stays "Due".
    row.status = days && *days < 0 ? TriggersInboxRow::Status{QStringLiteral("Overdue"), PillStyle::destructive}
                                   : TriggersInboxRow::Status{QStringLiteral("Due"), PillStyle::warning};
    row.title = qtext(bill.title);
    if (site) row.detail = qtext(displayAddress(QUrl(qtext(site->url))));
    row.caption = qtext(bill.kindTitle()) + u' ' + calendarDayText(qtext(bill.dueDate), now) +
                  QStringLiteral(" · no statement for this period yet");
    // Without a matching site there is nothing to open, so the button offers to add one and the
    // detail stays empty.
    row.runLabel = site ? QStringLiteral("Run") : QStringLiteral("Add Site");
    row.dismissLabel = QStringLiteral("Dismiss");
    return row;
}

TriggersInboxRow siteRow(const TriggerSite& site, const std::vector<TriggerRun>& log,
                         const std::optional<QString>& running, const TriggersQueueClock& clock) {
    TriggersInboxRow row;
    // The "site." prefix keeps these ids from clashing with the "bill." ids in the same list.
    row.id = QStringLiteral("site.%1").arg(site.id);
    row.source = sourceText(site.source);
    row.status = siteStatus(site, log, running);
    row.title = triggersSiteTitle(site);
    row.detail = siteDetail(site);
    row.caption = siteCaption(site, log, clock);
    row.warning = siteWarning(log);
    row.runLabel = QStringLiteral("Run");
    row.dismissLabel =
        site.source == TriggerSite::Source::schedule ? QStringLiteral("Remove") : QStringLiteral("Dismiss");
    return row;
}

std::vector<TriggersQueueEntry> entries(const TriggersData& data, const std::vector<CalendarEvent>& bills,
                                        const std::map<std::int64_t, QString>& running,
                                        const TriggersQueueClock& clock) {
    std::vector<TriggersQueueEntry> list;
    for (const CalendarEvent& bill : bills) {
        const std::optional<TriggerSite> site = matchingSite(bill, data.sites);
        // The entry holds its own copies of the bill and the site, so it stays usable after data
        // is replaced.
        list.push_back({bill, site, billRow(bill, site, clock)});
    }
    for (const TriggerSite& site : data.sites) {
        // Whether a site is due depends on the zone, so without one no site is listed, while bills
        // still are.
        if (!clock.zone || !isDue(site, clock.now, *clock.zone)) continue;
        const auto status = running.find(site.id);
        list.push_back(
            {site, std::nullopt,
             siteRow(site, logOf(data, site.id),
                     status == running.end() ? std::nullopt : std::optional<QString>(status->second), clock)});
    }
    return list;
}

} // namespace TriggersQueueRows

} // namespace qor
