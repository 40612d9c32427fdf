// Statement-fetch sites, the web agent's runs on them and the steps of each run. A run counts as
// successful once a file it downloaded is saved in the library.

#include "store/records/TriggerSiteStore.h"
#include "base/StoreTime.h"

namespace qor {

namespace {

// Builds the conflict tail of the upsert in addTriggerSite. For a source other than email the new
// values win and the site is listed again, but created_at moves only if the row was dismissed. A
// listed site added again thus keeps its date, and the runs since then still count in
// triggerSites. SQLite evaluates the right-hand sides against the old row, so CASE dismissed sees
// the value from before dismissed = 0 in the same statement.
std::string conflictClause(TriggerSite::Source source, bool created) {
    if (source != TriggerSite::Source::email)
        return "DO UPDATE SET title = excluded.title, detail = excluded.detail, day = excluded.day, dismissed = 0,\n"
               "created_at = CASE dismissed WHEN 1 THEN excluded.created_at ELSE created_at END";
    // Without a mail date addTriggerSite fills in the current time, which would look newer than
    // nearly any stored row. Leaving the row alone keeps an undated suggestion from renewing it.
    if (!created) return "DO NOTHING";
    // A newer mail suggestion renews a listed site; a dismissed one stays as the person left it.
    return "DO UPDATE SET title = excluded.title, detail = excluded.detail, created_at = excluded.created_at\n"
           "WHERE trigger_sites.dismissed = 0 AND excluded.created_at > trigger_sites.created_at";
}

// Takes the two document columns of the LEFT JOIN in triggerRuns. A step without a matching
// document has NULL in both and gives nullopt, and so does a status text that importStatus does
// not know.
std::optional<std::pair<std::int64_t, ImportStatus>> documentOf(const SQLValue& id, const SQLValue& status) {
    const auto documentID = id.intValue();
    const auto known = importStatus(status.textValue().value_or(""));
    if (!documentID || !known) return std::nullopt;
    return std::pair{*documentID, *known};
}

} // namespace

TriggerSiteStore::TriggerSiteStore(StoreCore& core) : core_(core) {}

// Lists the sites that are not dismissed, in id order. The first subquery finds the start of the
// latest successful run, but only among runs begun at or after created_at. With created_at 100 and
// successful runs at 90 and 120 it gives 120; once a newer mail moves created_at to 150 it gives
// NULL, as if the site had not been fetched. The EXISTS column tells whether a downloaded document
// is still queued or being read, whatever the age of its run.
std::vector<TriggerSite> TriggerSiteStore::triggerSites() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(
            "SELECT s.id, s.source, s.title, s.detail, s.url, s.day, s.created_at, s.last_run,\n"
            "(SELECT max(r.started_at) FROM trigger_runs r WHERE r.site_id = s.id AND r.started_at >= s.created_at\n"
            "   AND EXISTS (SELECT 1 FROM trigger_steps t JOIN documents d ON d.sha256 = t.sha256\n"
            "               WHERE t.run_id = r.id AND d.status = 'saved')),\n"
            "EXISTS (SELECT 1 FROM trigger_runs r JOIN trigger_steps t ON t.run_id = r.id\n"
            "        JOIN documents d ON d.sha256 = t.sha256\n"
            "        WHERE r.site_id = s.id AND d.status IN ('queued', 'reading'))\n"
            "FROM trigger_sites s WHERE s.dismissed = 0 ORDER BY s.id");
    });
    std::vector<TriggerSite> list;
    // Columns are read by position, so the SELECT list and this initializer must change together.
    // Numbers and texts that are missing get a default, while day, last run and last success stay
    // optional. A source text that is not known reads as manual.
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0),
                        triggerSiteSource(row[1].textValue().value_or("")).value_or(TriggerSite::Source::manual),
                        row[2].textValue().value_or(""), row[3].textValue().value_or(""),
                        row[4].textValue().value_or(""), row[5].intValue(), row[6].doubleValue().value_or(0),
                        row[7].doubleValue(), row[8].doubleValue(), row[9].intValue() == 1});
    return list;
}

// Source and url together identify a site, so the same url may be listed once per source. Returns
// the id of the new or existing row; for an email suggestion that can be a dismissed row, which
// triggerSites does not list.
std::int64_t TriggerSiteStore::addTriggerSite(TriggerSite::Source source, const std::string& title,
                                              const std::string& detail, const std::string& url,
                                              std::optional<std::int64_t> day, std::optional<double> created) {
    const std::string statement = "INSERT INTO trigger_sites (source, title, detail, url, day, created_at)\n"
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (source, url)\n" +
                                  conflictClause(source, created.has_value());
    return core_.database().transaction([&](const SQLConnection& c) {
        c.execute(statement,
                  {rawValue(source), title, detail, url, SQLValue(day), created.value_or(secondsSince1970())});
        // The id is looked up by its key because last_insert_rowid() is not set by an upsert that
        // updates a row or does nothing. Sharing the transaction with the insert keeps the two in
        // step.
        const SQLRows rows =
            c.query("SELECT id FROM trigger_sites WHERE source = ?1 AND url = ?2", {rawValue(source), url});
        return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
    });
}

// Only sets a flag. The row has to stay, since a later email suggestion is held back by
// conflicting with it; a deleted row would let the suggestion in again.
void TriggerSiteStore::dismissTriggerSite(std::int64_t siteID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("UPDATE trigger_sites SET dismissed = 1 WHERE id = ?1", {siteID}); });
}

// Leaves created_at as it was, unlike adding a dismissed manual site again, so runs that succeeded
// before the dismissal still count.
void TriggerSiteStore::restoreTriggerSite(std::int64_t siteID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("UPDATE trigger_sites SET dismissed = 0 WHERE id = ?1", {siteID}); });
}

// A run may belong to no site; it is then stored with a NULL site_id and no site is touched.
// Returns the run id that addTriggerStep expects.
std::int64_t TriggerSiteStore::startTriggerRun(std::optional<std::int64_t> siteID, const std::string& title) {
    return core_.database().transaction([&](const SQLConnection& c) {
        // One clock reading serves both tables, so the site's last_run equals the started_at of
        // its newest run exactly.
        const double time = secondsSince1970();
        c.execute("INSERT INTO trigger_runs (site_id, title, started_at) VALUES (?1, ?2, ?3)",
                  {SQLValue(siteID), title, time});
        // Must follow the insert on the same connection before another insert replaces the value.
        // The update below does not change it.
        const SQLRows rows = c.query("SELECT last_insert_rowid()");
        if (siteID) c.execute("UPDATE trigger_sites SET last_run = ?2 WHERE id = ?1", {*siteID, time});
        return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
    });
}

// Stores the file hash, not a document id or status. Readers join documents by that hash, so
// progress of the import shows up without the step being written again.
void TriggerSiteStore::addTriggerStep(const TriggerStep& step, std::int64_t runID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute(
            "INSERT INTO trigger_steps (run_id, at, kind, detail, result, sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {runID, step.at, rawValue(step.kind), step.detail, step.result, SQLValue(step.sha256)});
    });
}

// Newest runs first, with the higher id first when two started at the same time. A null siteID
// makes the first half of the condition true and returns runs of all sites, including those
// without one.
std::vector<TriggerRun> TriggerSiteStore::triggerRuns(std::optional<std::int64_t> siteID, std::int64_t limit) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        std::vector<TriggerRun> runs;
        for (const SQLRow& row : c.query("SELECT id, site_id, title, started_at FROM trigger_runs\n"
                                         "WHERE ?2 IS NULL OR site_id = ?2 ORDER BY started_at DESC, id DESC LIMIT ?1",
                                         {limit, SQLValue(siteID)})) {
            TriggerRun run{row[0].intValue().value_or(0),
                           row[1].intValue(),
                           row[2].textValue().value_or(""),
                           row[3].doubleValue().value_or(0),
                           {}};
            // Steps come back in the order they were added. The LEFT JOIN keeps clicks and other
            // steps that have no document; an inner join would drop them from the run.
            for (const SQLRow& step :
                 c.query("SELECT t.at, t.kind, t.detail, t.result, t.sha256, d.id, d.status FROM trigger_steps t\n"
                         "LEFT JOIN documents d ON d.sha256 = t.sha256 WHERE t.run_id = ?1 ORDER BY t.id",
                         {run.id}))
                run.steps.push_back(
                    {step[0].doubleValue().value_or(0),
                     triggerStepKind(step[1].textValue().value_or("")).value_or(TriggerStep::Kind::navigation),
                     step[2].textValue().value_or(""), step[3].textValue().value_or(""), step[4].textValue(),
                     documentOf(step[5], step[6])});
            runs.push_back(std::move(run));
        }
        return runs;
    });
}

// Gives the downloads whose document is still queued or being read; an entry drops out as soon as
// the status changes to another one. A file fetched in two runs appears twice, once per step, each
// with its own run title.
std::vector<TriggerDownload> TriggerSiteStore::triggerDownloads() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT t.sha256, t.detail, r.title, t.at FROM trigger_steps t\n"
                       "JOIN trigger_runs r ON r.id = t.run_id JOIN documents d ON d.sha256 = t.sha256\n"
                       "WHERE t.kind = 'download' AND d.status IN ('queued', 'reading') ORDER BY t.id");
    });
    std::vector<TriggerDownload> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].textValue().value_or(""), row[1].textValue().value_or(""),
                        row[2].textValue().value_or(""), row[3].doubleValue().value_or(0)});
    return list;
}

// Returns nullopt both for a hash with no document and for a status text that importStatus cannot
// map, so a caller cannot tell these two apart.
std::optional<std::pair<std::int64_t, ImportStatus>> TriggerSiteStore::documentStatus(const std::string& sha256) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT id, status FROM documents WHERE sha256 = ?1", {sha256});
    });
    if (rows.empty()) return std::nullopt;
    const auto status = importStatus(rows[0][1].textValue().value_or(""));
    if (!status) return std::nullopt;
    return std::pair{rows[0][0].intValue().value_or(0), *status};
}

// Steps go first, so no step is left pointing at a run that is gone, and the transaction makes
// both deletions succeed or fail together. Documents and the site's last_run stay as they are.
void TriggerSiteStore::deleteTriggerRun(std::int64_t runID) {
    core_.database().transaction([&](const SQLConnection& c) {
        c.execute("DELETE FROM trigger_steps WHERE run_id = ?1", {runID});
        c.execute("DELETE FROM trigger_runs WHERE id = ?1", {runID});
    });
}

// Sites remain with their last_run, but their last success is computed from runs and steps and
// therefore becomes empty. Documents still being read also vanish from triggerDownloads.
void TriggerSiteStore::clearTriggerHistory() {
    core_.database().transaction([](const SQLConnection& c) {
        c.execute("DELETE FROM trigger_steps");
        c.execute("DELETE FROM trigger_runs");
    });
}

} // namespace qor
