/*
 * Reads the page's data and its due bills as library tasks, one owner object for each kind, and
 * keeps the outcomes in members that the page reads after dataChanged() or billsChanged(). load()
 * asks for both; the timer's pass() repeats only the data half, through reload().
 */
#include "fetchruns/TriggersRefresh.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appcore/UserMessage.h"
#include "fetchruns/ContinuousTimer.h"

#include <base/StoreTime.h>
#include <calendar/CalendarFetch.h>
#include <fetching/FetchList.h>
#include <mail/IntakeLog.h>
#include <store/ImportStore.h>

namespace qor {

TriggersRefresh::TriggersRefresh(AppTasks& tasks, QObject* parent)
    : QObject(parent), clock(secondsSince1970), tasks_(tasks),
      timer_(std::make_unique<ContinuousTimer>([this] { pass(); })) {}

TriggersRefresh::~TriggersRefresh() = default;

void TriggersRefresh::reload() {
    // The e-mails and the time are taken here, before the task is queued, so that the task itself
    // touches no member.
    std::vector<IntakeProcessed> emails = mailEmails ? mailEmails() : std::vector<IntakeProcessed>{};
    const double now = clock();
    tasks_.library(
        &dataReads_,
        [emails = std::move(emails), now](ImportStore& store) {
            // Sites from bill links go in before the load, so that this same read lists them.
            addBillLinkSites(emails, store.triggers(), now);
            return TriggersData::load(store.triggers());
        },
        [this](const Outcome<TriggersData>& outcome) {
            // A failure empties the data, where load() leaves the old bills standing.
            if (outcome.ok())
                data_ = {TriggersLoad::Phase::loaded, outcome.value(), {}};
            else
                data_ = {TriggersLoad::Phase::failed, {}, userMessage(outcome.error())};
            emit dataChanged();
        });
}

void TriggersRefresh::load() {
    reload();
    const double now = clock();
    tasks_.library(
        &billReads_,
        [now](ImportStore& store) { return billsDueSoon(CalendarModel::fetchEvents(store), now, *fetchTimeZone()); },
        [this](const Outcome<std::vector<CalendarEvent>>& outcome) {
            if (!outcome.ok()) return;
            bills_ = outcome.value();
            emit billsChanged();
        });
}

void TriggersRefresh::start() {
    following_ = std::make_unique<QObject>();
    LibraryChanges::onChange(following_.get(), StoreChange::documents, [this] { load(); });
    load();
    timer_->start(period);
}

void TriggersRefresh::stop() {
    timer_->stop();
    following_.reset();
    tasks_.drop(&dataReads_);
    tasks_.drop(&billReads_);
}

void TriggersRefresh::setBrowsing(bool open) {
    // Only the change from open to closed loads: a second setBrowsing(false) does nothing.
    const bool closed = browsing_ && !open;
    browsing_ = open;
    if (closed) load();
}

void TriggersRefresh::pass() {
    // After a failure the passes stay idle too, until a reload() or load() from elsewhere
    // succeeds.
    if (browsing_ || !data_.loaded()) return;
    reload();
}

} // namespace qor

#include "moc_TriggersRefresh.cpp"
