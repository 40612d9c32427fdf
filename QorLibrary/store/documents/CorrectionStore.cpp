// Page notes of incomplete reading, the document kind, and the person's corrections of card fields.

#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"
#include "cards/CardField.h"
#include "store/cards/CardStore.h"
#include "store/cards/EventStateStore.h"
#include "base/PlainError.h"
#include "cards/PrintedType.h"

#include <nlohmann/json.hpp>

namespace qor {

namespace {

// Thrown by correctCard when the document has no row in cards, since there is then no read value
// to correct.
const char* const notReadYetText = "It hasn't been read yet. Try again once it is.";

// The classifier's answers of one page: question to option to probability; none when malformed.
std::optional<std::map<std::string, std::map<std::string, double>>> pageClasses(const std::string& text) {
    // With exceptions turned off, unparsable text gives a discarded value instead of a throw, and
    // that value fails the object check below.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    std::map<std::string, std::map<std::string, double>> classes;
    for (const auto& [question, options] : json.items()) {
        // One malformed entry rejects the whole page, so a partly valid answer never adds to the
        // vote in updateDocumentKind.
        if (!options.is_object()) return std::nullopt;
        for (const auto& [option, probability] : options.items()) {
            if (!probability.is_number()) return std::nullopt;
            // A question enters the map only with its first option, so one with an empty object of
            // options leaves no entry at all.
            classes[question][option] = probability.get<double>();
        }
    }
    return classes;
}

// The two kinds of emptiness differ here: nullopt means the document has no card, while a NULL
// inside the SQLValue means the card exists and the field is blank. The column name is
// concatenated because SQL can't bind an identifier; it comes from the enum, never from typed
// text.
std::optional<SQLValue> cardValue(const SQLConnection& c, CardField field, std::int64_t documentID) {
    const SQLRows rows =
        c.query(std::string("SELECT ") + cardColumn(field) + " FROM cards WHERE document_id = ?1", {documentID});
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
}

// Returns what the reading gave before the person changed it. Nullopt means the field has no
// correction; a contained NULL means it is corrected and was read as blank. Callers rely on that
// difference.
std::optional<SQLValue> readValue(const SQLConnection& c, CardField field, std::int64_t documentID) {
    const SQLRows rows = c.query("SELECT read_value FROM card_corrections WHERE document_id = ?1 AND field = ?2",
                                 {documentID, std::string(rawValue(field))});
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
}

void removeCorrection(const SQLConnection& c, CardField field, std::int64_t documentID) {
    c.execute("DELETE FROM card_corrections WHERE document_id = ?1 AND field = ?2",
              {documentID, std::string(rawValue(field))});
}

// The event names the field only; neither the old nor the new value goes into it.
CustodyEvent editedEvent(CardField field, std::int64_t documentID) {
    return {"document_edited", documentID, {{"field", std::string(rawValue(field))}}, std::nullopt};
}

} // namespace

CorrectionStore::CorrectionStore(StoreCore& core) : core_(core) {}

// Keeps at most one note of incomplete reading per document. It must be called with nullopt too,
// as that is how an earlier note gets cleared after a complete reading.
void CorrectionStore::setPageNote(const SQLConnection& c, const std::optional<std::string>& note,
                                  std::int64_t documentID) {
    // Clearing comes first, so the page that held the old note counts as free again below. Notes
    // without this prefix are left alone.
    c.execute("UPDATE pages SET note = NULL WHERE document_id = ?1 AND note LIKE 'read incompletely:%'", {documentID});
    if (!note) return;
    // The note goes to the lowest-numbered page without one: if page 1 has another note, page 2
    // gets it. When no page is free, min yields NULL, which equals no page, and nothing is
    // written.
    c.execute("UPDATE pages SET note = ?2 WHERE document_id = ?1 AND page =\n"
              "    (SELECT min(page) FROM pages WHERE document_id = ?1 AND note IS NULL)",
              {documentID, *note});
}

// Nullopt covers both an unknown document and one whose kind is still NULL, as readAgain leaves
// it.
std::optional<std::string> CorrectionStore::documentKind(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT kind FROM documents WHERE id = ?1", {documentID}); });
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

void CorrectionStore::updateDocumentKind(const SQLConnection& c, std::int64_t documentID) {
    std::map<std::string, double> totals;
    for (const SQLRow& row :
         c.query("SELECT classes FROM pages WHERE document_id = ?1 AND classes IS NOT NULL", {documentID})) {
        const auto classes = pageClasses(row[0].textValue().value_or(""));
        if (!classes) continue;
        // A page that lacks the is_document answer, or its "true" option, counts in full.
        double weight = 1;
        if (auto isDocument = classes->find("is_document"); isDocument != classes->end())
            if (auto yes = isDocument->second.find("true"); yes != isDocument->second.end()) weight = yes->second;
        if (auto types = classes->find("document_type"); types != classes->end())
            for (const auto& [kind, probability] : types->second) totals[kind] += weight * probability;
    }
    // With no usable vote the stored kind stays as it is rather than being cleared.
    if (totals.empty()) return;
    // The comparison is strict and the map is sorted, so a tie goes to the kind that comes first
    // in key order, which keeps the result repeatable.
    auto top = totals.begin();
    for (auto it = totals.begin(); it != totals.end(); ++it)
        if (it->second > top->second) top = it;
    const SQLRows first = c.query("SELECT text FROM pages WHERE document_id = ?1 ORDER BY page LIMIT 1", {documentID});
    const std::string firstPage = first.empty() ? "" : first[0][0].textValue().value_or("");
    // What gets stored is the answer of resolvedKind, given the winner and the first page's text,
    // so it need not be the winner itself. The text is empty when there is no page or its text is
    // NULL.
    const auto kind = PrintedType::resolvedKind(top->first, firstPage);
    c.execute("UPDATE documents SET kind = ?2 WHERE id = ?1", {documentID, kind});
}

// Brings what depends on a card field in line after the field changed. Callers must update the
// cards row first, because the file name and the new event date are read back from the database,
// and must take oldEvent before that update.
void CorrectionStore::correctionFollowUps(const SQLConnection& c, CardField field, std::int64_t documentID,
                                          const SQLValue& current, const SQLValue& value,
                                          const std::optional<std::string>& oldEvent) {
    switch (field) {
    case CardField::total:
    case CardField::payee: {
        const std::string column = field == CardField::total ? "cents" : "merchant";
        // The bill follows the card only if it is the document's single bill and still holds the
        // old value. With a total going from 1200 to 1250, a lone bill of 1200 becomes 1250, while
        // a bill of 400, or either of two bills, stays. A NULL old value matches no row, as SQL
        // equality with NULL is never true.
        c.execute("UPDATE transactions SET " + column + " = ?3\nWHERE document_id = ?1 AND kind = 'bill' AND " +
                      column +
                      " = ?2\n    AND (SELECT count(*) FROM transactions WHERE document_id = ?1 AND kind = 'bill') = 1",
                  {documentID, current, value});
        DocumentEditStore::refreshFileName(c, documentID);
        return;
    }
    case CardField::dueDate:
        // Without an event date before the change there is no day to carry states from; without
        // one after it, no day to carry them to.
        if (!oldEvent) return;
        if (auto newEvent = EventStateStore::eventDate(c, documentID))
            EventStateStore::carryEventStates(c, documentID, *oldEvent, documentID, *newEvent, false);
        return;
    case CardField::expiry: {
        const auto from = current.textValue(), to = value.textValue();
        // Both days must be present. If the old expiry was also the document's event date, nothing
        // is carried: with both on 2026-03-15, the states of that day stay where they are.
        if (!from || !to || (oldEvent && *oldEvent == *from)) return;
        EventStateStore::carryEventStates(c, documentID, *from, documentID, *to, false);
        return;
    }
    }
}

// Keeps the value as read beside the person's own. If 1200 was read and 1250 typed, the row holds
// value 1250 and read_value 1200. Typing 1300 later changes only value, and typing 1200 deletes
// the row, since the card then agrees with the reading again.
void CorrectionStore::correctCard(CardField field, const SQLValue& typed, std::int64_t documentID) {
    const SQLValue value = validate(field, typed);
    core_.custodyTransaction([&](const SQLConnection& c) {
        std::vector<CustodyEvent> events;
        const auto current = cardValue(c, field, documentID);
        if (!current) throw PlainError(notReadYetText);
        // An unchanged value writes nothing and yields no event.
        if (*current == value) return events;
        // On a first correction the card still shows the reading, so its current value is the read
        // value. On later ones the card shows an earlier correction, and the saved read value has
        // to be used.
        const SQLValue read = readValue(c, field, documentID).value_or(*current);
        if (read == value) {
            removeCorrection(c, field, documentID);
        } else {
            // The conflict clause leaves read_value out on purpose of keeping the original reading
            // through repeated corrections.
            c.execute("INSERT INTO card_corrections (document_id, field, value, read_value) VALUES (?1, ?2, ?3, ?4)\n"
                      "ON CONFLICT (document_id, field) DO UPDATE SET value = excluded.value",
                      {documentID, std::string(rawValue(field)), value, read});
        }
        // Has to be read before the card changes, because the event date may depend on the field
        // being updated.
        const auto oldEvent = EventStateStore::eventDate(c, documentID);
        c.execute(std::string("UPDATE cards SET ") + cardColumn(field) + " = ?2 WHERE document_id = ?1",
                  {documentID, value});
        correctionFollowUps(c, field, documentID, *current, value, oldEvent);
        events.push_back(editedEvent(field, documentID));
        return events;
    });
}

// Undoes a correction by putting the saved reading back on the card; without a correction it does
// nothing. The read value is fetched before the row that holds it is deleted.
void CorrectionStore::useReadValue(CardField field, std::int64_t documentID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        std::vector<CustodyEvent> events;
        const auto read = readValue(c, field, documentID);
        if (!read) return events;
        removeCorrection(c, field, documentID);
        // If the card is gone, the correction is still removed and the event still returned; only
        // the card update and its follow-ups are skipped.
        if (const auto current = cardValue(c, field, documentID)) {
            const auto oldEvent = EventStateStore::eventDate(c, documentID);
            c.execute(std::string("UPDATE cards SET ") + cardColumn(field) + " = ?2 WHERE document_id = ?1",
                      {documentID, *read});
            correctionFollowUps(c, field, documentID, *current, *read, oldEvent);
        }
        events.push_back(editedEvent(field, documentID));
        return events;
    });
}

// Has an entry for corrected fields only, so a missing key means the card shows the field as it
// was read. Rows whose field name isn't recognised are skipped.
std::map<CardField, SQLValue> CorrectionStore::readValues(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT field, read_value FROM card_corrections WHERE document_id = ?1", {documentID});
    });
    std::map<CardField, SQLValue> values;
    for (const SQLRow& row : rows)
        if (auto field = cardField(row[0].textValue().value_or(""))) values[*field] = row[1];
    return values;
}

// Lays the stored corrections over a card held in memory and changes no row in cards. Each
// correction's read_value is renewed from that card, so useReadValue later returns to this reading
// and not to an older one.
void CorrectionStore::applyCorrections(const SQLConnection& c, DocumentCard& card, std::int64_t documentID) {
    for (const SQLRow& row :
         c.query("SELECT field, value FROM card_corrections WHERE document_id = ?1", {documentID})) {
        const auto field = cardField(row[0].textValue().value_or(""));
        if (!field) continue;
        // Taken before the switch overwrites the field; afterwards the card would give back the
        // person's value as if it had been read.
        const SQLValue newRead = fieldValue(*field, card);
        c.execute("UPDATE card_corrections SET read_value = ?3 WHERE document_id = ?1 AND field = ?2",
                  {documentID, std::string(rawValue(*field)), newRead});
        const SQLValue& value = row[1];
        switch (*field) {
        case CardField::total:
            card.totalCents = value.intValue();
            break;
        case CardField::dueDate:
            card.dueDate = CardDay::fromText(value.textValue());
            break;
        case CardField::expiry:
            card.expiresAt = CardDay::fromText(value.textValue());
            break;
        case CardField::payee:
            // A blank payee correction leaves the issuer as read, unlike the other three fields,
            // which take over whatever the stored value converts to.
            if (auto payee = value.textValue()) card.issuer = *payee;
            break;
        }
        if (*field != CardField::total && *field != CardField::payee) continue;
        // The pointers reach into card.transactions, so that vector must not grow or shrink while
        // they are in use.
        std::vector<CardTransaction*> bills;
        for (CardTransaction& t : card.transactions)
            if (t.kind == CardTransaction::Kind::bill) bills.push_back(&t);
        if (bills.size() != 1) continue;
        // The in-memory counterpart of the bill update in correctionFollowUps: a lone bill changes
        // only if it agreed with the new reading. If 1200 was read and corrected to 1250, a bill
        // of 1200 becomes 1250 and one of 400 stays.
        if (*field == CardField::total && newRead.intValue() && bills[0]->cents == *newRead.intValue() &&
            value.intValue())
            bills[0]->cents = *value.intValue();
        if (*field == CardField::payee && newRead.textValue() &&
            canonicallyEqual(bills[0]->merchant, *newRead.textValue()) && value.textValue())
            bills[0]->merchant = *value.textValue();
    }
}

// Copies corrections from one document to another without touching the source. The caller gets the
// events back, one for each field changed, and has to record them itself.
std::vector<CustodyEvent> CorrectionStore::carryCorrections(const SQLConnection& c, std::int64_t from,
                                                            std::int64_t to) {
    std::vector<CustodyEvent> events;
    for (const SQLRow& row : c.query("SELECT field, value FROM card_corrections WHERE document_id = ?1", {from})) {
        const auto field = cardField(row[0].textValue().value_or(""));
        // A correction the target already has wins. This check also keeps the plain INSERT below
        // from meeting an existing row for the same field.
        if (!field || readValue(c, *field, to)) continue;
        const auto current = cardValue(c, *field, to);
        const SQLValue& value = row[1];
        if (!current || *current == value) continue;
        // The read value saved is the target's own, not the source's, so undoing the correction
        // there restores what was read from that document.
        c.execute("INSERT INTO card_corrections (document_id, field, value, read_value) VALUES (?1, ?2, ?3, ?4)",
                  {to, std::string(rawValue(*field)), value, *current});
        const auto oldEvent = EventStateStore::eventDate(c, to);
        c.execute(std::string("UPDATE cards SET ") + cardColumn(*field) + " = ?2 WHERE document_id = ?1", {to, value});
        correctionFollowUps(c, *field, to, *current, value, oldEvent);
        events.push_back(editedEvent(*field, to));
    }
    return events;
}

} // namespace qor
