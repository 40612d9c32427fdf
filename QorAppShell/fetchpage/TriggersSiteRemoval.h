#pragma once

// Removing a site from the Sites tab: the site leaves the fetch list, every approved host of its
// registrable domain goes with its recipes, and the browser forgets the sign-ins of every host of
// that domain. Documents, runs and steps stay.

#include "fetchpage/TriggersSiteRow.h"

#include <QObject>

#include <exception>
#include <functional>
#include <set>
#include <string>

namespace qor {

class AppTasks;
class ImportStore;

namespace TriggersSiteRemoval {

// The store's part, on the library lane: dismisses the row's site and removes the approved hosts of
// its domain (each with its recipes and one "site_removed" event). Gives the hosts whose sign-ins
// are to be forgotten, gathered before anything was deleted. A store error ends it; what was done
// stays done.
std::set<std::string> removeRecords(ImportStore& store, const TriggersSiteRow& row);

// The whole removal: the store's part on the library lane, then the sign-ins forgotten one host
// after another off the GUI thread. done gets none, or the store's error (sign-ins then stay).
void remove(QObject* owner, AppTasks& tasks, const TriggersSiteRow& row, std::function<void(std::exception_ptr)> done);

} // namespace TriggersSiteRemoval

} // namespace qor
