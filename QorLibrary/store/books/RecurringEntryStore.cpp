// Recurring entries: saving templates and posting their due runs as journal entries.

#include "store/books/RecurringEntryStore.h"

#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"

#include <algorithm>

namespace qor {

namespace {

// Handed to dueDates for each template separately, so the limit applies per template and not to a
// whole call.
constexpr std::int64_t runsPerCall = 60;

// The filter is pasted into the SQL as it stands, so pass only fixed conditions such as the two
// used below, never user input.
std::vector<RecurringEntry> readTemplates(const SQLConnection& c, const char* filter) {
    std::vector<RecurringEntry> entries;
    for (const SQLRow& row :
         c.query(std::string("SELECT id, name, frequency, start_date, end_date, lines, active, runs\n"
                             "FROM recurring_entries WHERE ") +
                 filter + " ORDER BY name COLLATE NOCASE, id"))
        entries.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""),
                           recurringFrequency(row[2].textValue().value_or("")), row[3].textValue().value_or(""),
                           row[4].textValue(), linesFromText(row[5].textValue().value_or("")),
                           row[6].intValue() != std::optional<std::int64_t>(0), row[7].intValue().value_or(0)});
    return entries;
}

std::vector<std::int64_t> accountsOf(const std::vector<JournalLine>& lines) {
    std::vector<std::int64_t> ids;
    for (const JournalLine& line : lines) ids.push_back(line.accountID);
    return ids;
}

} // namespace

RecurringEntryStore::RecurringEntryStore(StoreCore& core) : core_(core) {}

std::vector<RecurringEntry> RecurringEntryStore::recurringEntries() {
    // The condition 1 holds for each row, so paused templates are listed too.
    return core_.database().withConnection([](const SQLConnection& c) { return readTemplates(c, "1"); });
}

std::int64_t RecurringEntryStore::saveRecurringEntry(const RecurringEntry& entry) {
    const std::string name = trimmedOfWhite(entry.name);
    if (name.empty()) throw LedgerError("A recurring entry needs a name.");
    // Checked as if the first run were being posted, so a template whose lines would not make a
    // valid entry is refused now instead of on its due date.
    EntryDraft{entry.start, name, std::nullopt, std::nullopt, entry.lines}.validate();
    // An end equal to the start is accepted.
    if (entry.end && *entry.end < entry.start) throw LedgerError("The end date is before the first run.");
    // The order matches placeholders 1 to 6 in both statements below; the update adds the id as
    // the seventh.
    const std::vector<SQLValue> values{name,
                                       rawValue(entry.frequency),
                                       entry.start,
                                       SQLValue(entry.end),
                                       linesText(entry.lines),
                                       entry.active ? 1 : 0};
    return core_.database().transaction([&](const SQLConnection& c) {
        requireActiveAccounts(accountsOf(entry.lines), c);
        // An id of 0 marks a template that is not stored yet.
        if (entry.id == 0) {
            c.execute("INSERT INTO recurring_entries (name, frequency, start_date, end_date, lines, active)\n"
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      values);
            return c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
        }
        std::vector<SQLValue> update = values;
        update.push_back(entry.id);
        // runs is left out on purpose of the columns set here: editing a template keeps its count
        // of runs already posted or skipped.
        c.execute("UPDATE recurring_entries SET name = ?1, frequency = ?2, start_date = ?3, end_date = ?4,\n"
                  "    lines = ?5, active = ?6 WHERE id = ?7",
                  update);
        return entry.id;
    });
}

// Pausing leaves runs untouched, so it does not count any run as done.
void RecurringEntryStore::setRecurringEntryActive(std::int64_t id, bool active) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE recurring_entries SET active = ?2 WHERE id = ?1", {id, active ? 1 : 0});
    });
}

// Counts one run as done without posting an entry. The increment happens inside the statement, so
// no earlier read can make it stale.
void RecurringEntryStore::skipRecurringRun(std::int64_t id) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("UPDATE recurring_entries SET runs = runs + 1 WHERE id = ?1", {id}); });
}

std::vector<RecurringRun> RecurringEntryStore::dueRecurringRuns(const std::string& through) {
    std::vector<RecurringRun> runs;
    for (const RecurringEntry& entry : recurringEntries())
        for (const std::string& date : entry.dueDates(through, runsPerCall)) runs.push_back({entry, date});
    // Merges the templates' runs into one list by date, then by id, so runs due on the same day
    // keep a fixed order.
    std::stable_sort(runs.begin(), runs.end(), [](const RecurringRun& a, const RecurringRun& b) {
        return std::tie(a.date, a.entry.id) < std::tie(b.date, b.entry.id);
    });
    return runs;
}

std::pair<std::int64_t, std::vector<std::string>>
RecurringEntryStore::postDueRecurringRuns(const std::string& through) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        Custodied<std::pair<std::int64_t, std::vector<std::string>>> outcome{{}, {0, {}}};
        for (const RecurringEntry& entry : readTemplates(c, "active = 1")) {
            const std::vector<std::string> dates = entry.dueDates(through, runsPerCall);
            if (dates.empty()) continue;
            try {
                // Checked per template, so one with an unusable account is reported by name while
                // the others still post. Its runs count is not advanced, so the skipped dates are
                // not marked as done.
                requireActiveAccounts(accountsOf(entry.lines), c);
            } catch (const LedgerError&) {
                outcome.result.second.push_back(entry.name);
                continue;
            }
            // Errors from insertEntry are not caught here, unlike the account check above, and
            // leave the whole callback.
            for (const std::string& date : dates)
                outcome.events.push_back(
                    insertEntry({date, entry.name, std::nullopt, std::nullopt, entry.lines}, c).second);
            // Advanced in the same transaction as the entries; otherwise the same dates could be
            // posted again. Three dates posted move runs from 4 to 7.
            c.execute("UPDATE recurring_entries SET runs = runs + ?2 WHERE id = ?1",
                      {entry.id, static_cast<std::int64_t>(dates.size())});
        }
        // Each posted entry adds exactly one event, so the number of events is the number of
        // entries.
        outcome.result.first = static_cast<std::int64_t>(outcome.events.size());
        return outcome;
    });
}

} // namespace qor
