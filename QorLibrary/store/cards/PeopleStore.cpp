// The people, organisations and places each document names, and the people pass's reading state.

#include "store/cards/PeopleStore.h"
#include "base/StoreTime.h"
#include "base/Regex.h"

#include <algorithm>
#include <chrono>

namespace qor {

// A reading's names become rows shared by all documents that mention them, and its relations link
// those rows. Saving replaces everything the document said before, settles for each name whether
// it is a person or an organisation, and then removes entities that nothing mentions. The user's
// renames, confirmations and hidden names live on the entity rows and outlast new readings. The
// people_read column of a card drives the queue: NULL and -2 wait, -1 and -3 are the same two
// while being read, 0 ended without a result and 1 is done.
PeopleStore::PeopleStore(StoreCore& core) : core_(core) {}

namespace {

// The entity of a kind and key, with the user's decisions on it.
struct Row {
    // The row's id, which mentions and relations refer to.
    std::int64_t id = 0;
    // A confirmed organisation keeps its kind against readings that call the name a person, and a
    // confirmed entity survives without mentions.
    bool confirmed = false;
    // A hidden entity takes no mentions or relations, but its row stays so that the name is
    // recognised when it is read again.
    bool hidden = false;
};

std::optional<Row> entityRow(const SQLConnection& c, const char* kind, const std::string& key) {
    const SQLRows rows =
        c.query("SELECT id, confirmed, hidden FROM entities WHERE kind = ?1 AND name_key = ?2", {kind, key});
    if (rows.empty() || !rows[0][0].intValue()) return std::nullopt;
    // The two flags treat a missing value differently: confirmed needs exactly 1, while hidden is
    // true for anything but 0, a NULL included.
    return Row{*rows[0][0].intValue(), rows[0][1].intValue() == 1, rows[0][2].intValue() != 0};
}

// The readings of an organisation move onto the person of the same name, and it goes.
void mergeInto(const SQLConnection& c, std::int64_t from, std::int64_t into) {
    // OR IGNORE leaves a row where it is when moving it would break a uniqueness rule, as when the
    // person already has the same mention. Without it one such row would fail the whole save.
    c.execute("UPDATE OR IGNORE entity_mentions SET entity_id = ?2 WHERE entity_id = ?1", {from, into});
    c.execute("UPDATE OR IGNORE entity_relations SET subject_id = ?2 WHERE subject_id = ?1", {from, into});
    c.execute("UPDATE OR IGNORE entity_relations SET object_id = ?2 WHERE object_id = ?1", {from, into});
    // A relation between the two merged entities now points from the person to itself. Merging 7
    // into 4 turns 7-to-4 into 4-to-4, which says nothing and is removed.
    c.execute("DELETE FROM entity_relations WHERE subject_id = object_id");
    c.execute("DELETE FROM entities WHERE id = ?1", {from});
}

// The entity id of a name, or none when the entity is hidden. One name is one person or one
// organisation, never both: a reading checks a person's name against the page that prints it and
// turns one with a company's words into an organisation, where a small model files a bill's reader
// as a company on a guess. So a person's name that other readings filed as a company is that
// person, unless the user confirmed the company or this document names it too ("Lee Park" of "Lee
// Park Ltd"), and a company's reading of a person's name lands on the person.
std::optional<std::int64_t> mention(const SQLConnection& c, DocumentPeople::Name name, std::int64_t documentID,
                                    const std::vector<std::optional<std::int64_t>>& named) {
    // This is filled only when the reading called the name a person; the merge further down
    // depends on it.
    std::optional<Row> other;
    if (name.kind == EntityKind::person) {
        other = entityRow(c, "organization", DocumentPeople::nameKey(name.name, EntityKind::organization));
        if (other && other->confirmed) name.kind = EntityKind::organization;
    } else if (name.kind == EntityKind::organization) {
        const std::optional<Row> person = entityRow(c, "person", DocumentPeople::plainNameKey(name.name));
        const std::optional<Row> company =
            entityRow(c, "organization", DocumentPeople::nameKey(name.name, EntityKind::organization));
        // A hidden person does not draw the company's name to itself, for the name would then be
        // lost with it. A confirmed company keeps its own kind.
        if (person && !person->hidden && !(company && company->confirmed)) name.kind = EntityKind::person;
    }
    const std::string kind(rawValue(name.kind));
    // The key depends on the kind, so it is made only after the kind is settled.
    const std::string key = DocumentPeople::nameKey(name.name, name.kind);
    // An entity that exists keeps its row, and with it the name the user may have given it.
    // Renaming leaves name_key alone, so later readings of the old name still arrive here.
    c.execute("INSERT OR IGNORE INTO entities (kind, name, name_key, created_at)\nVALUES (?1, ?2, ?3, ?4)",
              {kind, name.name, key, secondsSince1970()});
    // The row is read back because an ignored insert yields no new id, and because the user's
    // flags are needed.
    const std::optional<Row> row = entityRow(c, kind.c_str(), key);
    if (!row || row->hidden) return std::nullopt;
    // The list holds the ids this document has named so far. If the organisation is among them,
    // the document means both, and they stay apart.
    if (name.kind == EntityKind::person && other && !other->confirmed && !other->hidden &&
        std::ranges::find(named, std::optional(other->id)) == named.end())
        mergeInto(c, other->id, row->id);
    c.execute("INSERT OR IGNORE INTO entity_mentions VALUES (?1, ?2, ?3)", {row->id, documentID, SQLValue(name.role)});
    return row->id;
}

} // namespace

void PeopleStore::savePeople(const std::optional<DocumentPeople>& people, std::int64_t documentID) {
    core_.database().transaction([&](const SQLConnection& c) {
        // The document's earlier mentions and relations go first, so that names a new reading no
        // longer finds do not linger.
        for (const char* table : {"entity_mentions", "entity_relations"})
            c.execute(std::string("DELETE FROM ") + table + " WHERE document_id = ?1", {documentID});
        // One entry is kept for each name, with none for a hidden one, so that positions in the
        // relations still fit. With the second of three names hidden, a relation from 0 to 2 is
        // stored and one from 0 to 1 is passed over.
        std::vector<std::optional<std::int64_t>> entities;
        if (people)
            for (const DocumentPeople::Name& name : people->names)
                entities.push_back(mention(c, name, documentID, entities));
        for (const DocumentPeople::Relation& relation :
             people ? people->relations : std::vector<DocumentPeople::Relation>{}) {
            // Positions come from a model's reply: one outside the names is passed over.
            const auto at = [&](std::int64_t position) {
                return position >= 0 && position < static_cast<std::int64_t>(entities.size())
                           ? entities[static_cast<std::size_t>(position)]
                           : std::nullopt;
            };
            const auto subject = at(relation.subject), object = at(relation.object);
            // Two names of one reading can end on the same entity, and a relation of an entity to
            // itself is not kept.
            if (!subject || !object || *subject == *object) continue;
            c.execute("INSERT OR IGNORE INTO entity_relations VALUES (?1, ?2, ?3, ?4)",
                      {*subject, relation.predicate, *object, documentID});
        }
        // A reading that found no names still counts as done with 1; only one without a result
        // gets 0, which requeueEmptyPeopleReads can send back.
        c.execute("UPDATE cards SET people_read = ?2 WHERE document_id = ?1", {documentID, people ? 1 : 0});
        // This must run after the new mentions are in, or names that the document still holds
        // would be deleted and lose their ids. Confirmed and hidden rows stay without a mention,
        // because they carry a decision of the user.
        c.execute("DELETE FROM entities WHERE confirmed = 0 AND hidden = 0\n"
                  "  AND id NOT IN (SELECT entity_id FROM entity_mentions)");
    });
}

std::vector<GraphEntity> PeopleStore::entityGraph() {
    const auto [mentions, entities] = core_.database().withConnection([](const SQLConnection& c) {
        return std::make_pair(c.query("SELECT m.entity_id, m.document_id, m.role FROM entity_mentions m\n"
                                      "JOIN documents d ON d.id = m.document_id WHERE d.status = 'saved'\n"
                                      "ORDER BY m.document_id"),
                              c.query("SELECT id, kind, name, name_key, confirmed FROM entities WHERE hidden = 0"));
    });
    // The map points into the rows of mentions, which must stay alive and unchanged until the
    // graph is built.
    std::map<std::int64_t, std::vector<const SQLRow*>> byEntity;
    for (const SQLRow& row : mentions) byEntity[row[0].intValue().value_or(0)].push_back(&row);
    std::vector<GraphEntity> graph;
    for (const SQLRow& row : entities) {
        const auto id = row[0].intValue();
        const auto kind = entityKind(row[1].textValue().value_or(""));
        if (!id || !kind) continue;
        const auto found = byEntity.find(*id);
        const bool confirmed = row[4].intValue() == 1;
        // An entity that no saved document mentions is shown only if the user confirmed it.
        if (found == byEntity.end() && !confirmed) continue;
        GraphEntity entity{*id, *kind, row[2].textValue().value_or(""), row[3].textValue().value_or(""), confirmed,
                           {},  {}};
        if (found != byEntity.end())
            for (const SQLRow* m : found->second) {
                const auto document = (*m)[1].intValue();
                if (!document) continue;
                entity.documents.push_back(*document);
                // A mention without a role adds its document but no entry to the roles, so a
                // lookup there may find nothing.
                if (auto role = (*m)[2].textValue()) entity.roles[*document] = *role;
            }
        graph.push_back(std::move(entity));
    }
    return graph;
}

std::vector<GraphRelation> PeopleStore::entityRelations() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // The joins drop a relation when its document is not saved or when either end is hidden.
        return c.query("SELECT r.subject_id, r.predicate, r.object_id, r.document_id\n"
                       "FROM entity_relations r\n"
                       "JOIN documents d ON d.id = r.document_id AND d.status = 'saved'\n"
                       "JOIN entities s ON s.id = r.subject_id AND s.hidden = 0\n"
                       "JOIN entities o ON o.id = r.object_id AND o.hidden = 0");
    });
    std::vector<GraphRelation> relations;
    for (const SQLRow& row : rows)
        relations.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""),
                             row[2].intValue().value_or(0), row[3].intValue().value_or(0)});
    return relations;
}

void PeopleStore::renameEntity(std::int64_t entityID, const std::string& name) { renameEntities({entityID}, name); }

void PeopleStore::renameEntities(const std::vector<std::int64_t>& entityIDs, const std::string& name) {
    const std::string trimmedName = utf8(trimmed(u16(name)));
    // A name of nothing but white space changes no row.
    if (trimmedName.empty() || entityIDs.empty()) return;
    core_.database().transaction([&](const SQLConnection& c) {
        for (const std::int64_t id : entityIDs)
            c.execute("UPDATE entities SET name = ?2 WHERE id = ?1", {id, trimmedName});
    });
}

void PeopleStore::setEntityConfirmed(std::int64_t entityID, bool confirmed) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE entities SET confirmed = ?2 WHERE id = ?1", {entityID, confirmed ? 1 : 0});
    });
}

void PeopleStore::hideEntity(std::int64_t entityID) {
    core_.database().transaction([&](const SQLConnection& c) {
        // The row is marked and not deleted: a deleted one would be created afresh, and visible,
        // by the next reading of the name.
        c.execute("UPDATE entities SET hidden = 1 WHERE id = ?1", {entityID});
        c.execute("DELETE FROM entity_mentions WHERE entity_id = ?1", {entityID});
        c.execute("DELETE FROM entity_relations WHERE subject_id = ?1 OR object_id = ?1", {entityID});
    });
}

std::vector<std::int64_t> PeopleStore::documentsWaitingForPeople(std::int64_t limit) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // Cards being read (-1 and -3) are not handed out, so a second caller does not start them
        // again.
        return c.query("SELECT c.document_id FROM cards c JOIN documents d ON d.id = c.document_id\n"
                       "WHERE d.status = 'saved' AND (c.people_read IS NULL OR c.people_read = -2)\n"
                       "ORDER BY c.document_id LIMIT ?1",
                       {limit});
    });
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.push_back(*id);
    return ids;
}

std::int64_t PeopleStore::peopleWaitingCount() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // Cards being read are counted as well, so starting one does not lower the number; only
        // its saved result does.
        return c.query("SELECT COUNT(*) FROM cards c JOIN documents d ON d.id = c.document_id\n"
                       "WHERE d.status = 'saved'\n"
                       "    AND (c.people_read IS NULL OR c.people_read IN (-1, -2, -3))");
    });
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

void PeopleStore::setPeopleReading(std::int64_t documentID, bool started) {
    core_.database().withConnection([&](const SQLConnection& c) {
        if (started) {
            // Two separate started states remember where the card came from, so that stopping can
            // restore it: NULL goes to -1 and back, -2 to -3 and back.
            c.execute(
                "UPDATE cards SET people_read = CASE WHEN people_read = -2 THEN -3 ELSE -1 END\nWHERE document_id = ?1",
                {documentID});
            return;
        }
        // Only started cards are put back. A result saved in the meantime has set 0 or 1, and that
        // stands.
        c.execute("UPDATE cards SET people_read = CASE people_read WHEN -1 THEN NULL ELSE -2 END\n"
                  "WHERE people_read IN (-1, -3) AND (?1 IS NULL OR document_id = ?1)",
                  {documentID});
    });
}

void PeopleStore::requeueEmptyPeopleReads() {
    core_.database().withConnection(
        [](const SQLConnection& c) { c.execute("UPDATE cards SET people_read = NULL WHERE people_read = 0"); });
}

} // namespace qor
