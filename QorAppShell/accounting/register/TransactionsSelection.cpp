/*
 * Changes the register's checks behind a shared pointer. Edits in place go through edited(), which
 * copies the set first when someone else still holds it, while set() swaps in a new one. A holder
 * of shared() therefore keeps the checks as they were when handed out.
 */
#include "accounting/register/TransactionsSelection.h"

#include "accounting/register/TransactionsFilters.h"
#include "appcore/AppTasks.h"

#include <utility>

namespace qor {

std::set<QString>& TransactionsSelection::edited() {
    if (checks.use_count() > 1) checks = std::make_shared<std::set<QString>>(*checks);
    return *checks;
}

void TransactionsSelection::set(std::set<QString> ids) {
    // A count of 1 below means this was the last holder; otherwise whoever still shares the old
    // set frees it.
    std::shared_ptr<std::set<QString>> old = std::exchange(checks, std::make_shared<std::set<QString>>(std::move(ids)));
    // A million checks take longer than a frame to free: the compute pool lets them go, unless its
    // queue is full.
    if (old.use_count() == 1 && old->size() > 10000) releaseOffWindow(std::move(old));
}

void TransactionsSelection::toggle(const QString& id) {
    std::set<QString>& ids = edited();
    if (!ids.erase(id)) ids.insert(id);
}

void TransactionsSelection::click(const QString& id, Qt::KeyboardModifiers modifiers, const QStringList& page) {
    if (modifiers & Qt::ControlModifier) {
        toggle(id);
    } else if (modifiers & Qt::ShiftModifier && at) {
        // indexOf gives -1 for an id that is not on the page, and then nothing is added. Direction
        // does not matter: on a page a, b, c, d with the cursor on d, a click on b gives 3 and 1
        // and adds b, c and d.
        const qsizetype from = page.indexOf(*at), to = page.indexOf(id);
        if (from >= 0 && to >= 0)
            for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) edited().insert(page[i]);
    }
    at = id;
}

void TransactionsSelection::checkPage(const QStringList& page) { edited().insert(page.begin(), page.end()); }

bool TransactionsSelection::pageChecked(const std::set<QString>& selected, const QStringList& page) {
    if (page.isEmpty()) return false;
    for (const QString& id : page)
        if (!selected.contains(id)) return false;
    return true;
}

void TransactionsSelection::toggleHeader(const QStringList& page) {
    if (!pageChecked(*checks, page)) return checkPage(page);
    std::set<QString>& ids = edited();
    for (const QString& id : page) ids.erase(id);
}

bool TransactionsSelection::offersAllMatching(const std::set<QString>& selected, const QStringList& page, int filtered,
                                              int checked) {
    return filtered > TransactionsFilters::pageSize && pageChecked(selected, page) && checked < filtered;
}

} // namespace qor
