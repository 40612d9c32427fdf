// Issuer and merchant names: the person's decisions, the library's resolver and confirmed names.

#include "store/cards/EntityNameStore.h"
#include "base/StoreTime.h"
#include "base/Regex.h"

#include <chrono>

namespace qor {

EntityNameStore::EntityNameStore(StoreCore& core) : core_(core) {}

std::vector<EntityDecision> EntityNameStore::entityDecisions() {
    return core_.database().withConnection([](const SQLConnection& c) { return storedEntityDecisions(c); });
}

// A single decision goes through the list version, so it gets its seq in the same way.
void EntityNameStore::recordEntityDecision(const EntityDecision& decision) { recordEntityDecisions({decision}); }

// The subquery runs anew for each insert, so seq rises within a batch: with a highest seq of 7,
// three decisions get 8, 9 and 10 even when decided_at is the same. The names are stored in the
// order given, while removeEntityDecision searches in the order of EntityDecision::ordered, so
// decisions should arrive ordered that way.
void EntityNameStore::recordEntityDecisions(const std::vector<EntityDecision>& decisions) {
    core_.database().transaction([&](const SQLConnection& c) {
        for (const EntityDecision& d : decisions)
            c.execute("INSERT OR REPLACE INTO entity_decisions\n"
                      "    (first, second, merged, decided_at, seq)\n"
                      "VALUES (?1, ?2, ?3, ?4,\n"
                      "    (SELECT coalesce(max(seq), 0) + 1 FROM entity_decisions))",
                      {d.first, d.second, d.merged ? 1 : 0, secondsSince1970()});
    });
}

void EntityNameStore::removeEntityDecision(const std::string& a, const std::string& b) {
    // Ordering makes the call work whichever name comes first. The false only fills the merged
    // field, which the delete does not use.
    const EntityDecision pair = EntityDecision::ordered(a, b, false);
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("DELETE FROM entity_decisions WHERE first = ?1 AND second = ?2", {pair.first, pair.second});
    });
}

// Issuer counts, confirmed names and decisions are read in one go on one connection, and the
// resolver is built after the connection has been given back.
EntityResolver EntityNameStore::entityResolver() {
    struct Reads {
        std::map<std::string, std::int64_t, TextLess> counts;
        TextMap confirmed;
        std::vector<EntityDecision> decisions;
    };
    const Reads reads = core_.database().withConnection([](const SQLConnection& c) {
        Reads r;
        // Grouping by the trimmed issuer counts " Water Board" and "Water Board" as one name.
        for (const SQLRow& row :
             c.query("SELECT trim(c.issuer), count(*) FROM cards c JOIN documents d ON d.id = c.document_id\n"
                     "WHERE d.status = 'saved' AND trim(c.issuer) != '' GROUP BY trim(c.issuer)"))
            if (auto issuer = row[0].textValue()) r.counts[*issuer] += row[1].intValue().value_or(0);
        for (const SQLRow& row : c.query("SELECT name_key, name FROM entities\n"
                                         "WHERE kind = 'organization' AND confirmed = 1 AND hidden = 0"))
            r.confirmed.emplace(row[0].textValue().value_or(""), row[1].textValue().value_or(""));
        r.decisions = storedEntityDecisions(c);
        return r;
    });
    return EntityResolver(reads.counts, reads.decisions, reads.confirmed);
}

// Only the first key can gain a new row; it is confirmed whether inserted or updated. The other
// keys are renamed only where a confirmed organization already exists. A blank name or an empty
// key list changes nothing.
void EntityNameStore::saveOrganizationName(const std::string& name, const std::vector<std::string>& keys) {
    const std::string trimmedName = utf8(trimmed(u16(name)));
    if (trimmedName.empty() || keys.empty()) return;
    core_.database().transaction([&](const SQLConnection& c) {
        // On a conflict, only the name and the confirmed flag change; hidden and created_at keep
        // their values.
        c.execute("INSERT INTO entities (kind, name, name_key, confirmed, created_at)\n"
                  "VALUES ('organization', ?1, ?2, 1, ?3)\n"
                  "ON CONFLICT (kind, name_key) DO UPDATE SET name = excluded.name, confirmed = 1",
                  {trimmedName, keys[0], secondsSince1970()});
        for (std::size_t i = 1; i < keys.size(); ++i)
            c.execute("UPDATE entities SET name = ?1\nWHERE kind = 'organization' AND confirmed = 1 AND name_key = ?2",
                      {trimmedName, keys[i]});
    });
}

// UNION drops repeats across statement lines and bank imports. Trimming serves only to leave out
// blank names, so two spellings that differ in outer spaces both appear.
std::vector<std::string> EntityNameStore::merchantNames() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT DISTINCT t.merchant FROM transactions t\n"
                       "JOIN cards c ON c.document_id = t.document_id\n"
                       "  AND c.type IN ('bank_statement', 'card_statement')\n"
                       "JOIN documents d ON d.id = t.document_id AND d.status = 'saved'\n"
                       "WHERE trim(t.merchant) != ''\n"
                       "UNION SELECT description FROM bank_imports WHERE trim(description) != ''");
    });
    std::vector<std::string> names;
    for (const SQLRow& row : rows)
        if (auto name = row[0].textValue()) names.push_back(*name);
    return names;
}

} // namespace qor
