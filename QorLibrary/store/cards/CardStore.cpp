// Stored cards: the card write with all its lines, card reads and lists, the re-queue by type and
// first saved dates.

#include "cards/CardColumns.h"
#include "people/EntityName.h"
#include "cards/FileNamer.h"
#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "store/cards/CardStore.h"
#include "store/cards/EventStateStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>

namespace qor {

namespace {

// The result stays optional, so each reader below decides per column whether a gap survives: a
// holding without a name gets "", one without a symbol keeps the gap.
std::optional<std::string> text(const SQLValue& v) { return v.textValue(); }
std::optional<std::int64_t> integer(const SQLValue& v) { return v.intValue(); }
std::optional<double> real(const SQLValue& v) { return v.doubleValue(); }

// A missing column counts as "[]" and gives no numbers. Parsing runs without exceptions: malformed
// text becomes a discarded value, which is no array, so it ends in the same error as a mixed list
// such as ["12", 7].
std::vector<std::string> keyNumbers(const SQLValue& value, std::int64_t documentID) {
    const auto json = nlohmann::json::parse(value.textValue().value_or("[]"), nullptr, false);
    std::vector<std::string> numbers;
    const bool strings =
        json.is_array() && std::all_of(json.begin(), json.end(), [](const auto& n) { return n.is_string(); });
    // The error leaves the whole read, not just this card: in a list, one damaged card makes the
    // list fail instead of silently dropping out of it.
    if (!strings) throw SQLError("The stored card of document " + std::to_string(documentID) + " is damaged.");
    for (const auto& number : json) numbers.push_back(number.get<std::string>());
    return numbers;
}

// Text that is no valid UTF-8 fails the encoding, and so the write.
std::string compactJSON(const std::vector<std::string>& texts) { return nlohmann::json(texts).dump(); }

// The braces fill CardHolding by position, so the column order of the query and the field order of
// the struct must change together. Ordering by ord gives back the sequence that writeInvestments
// stored.
std::vector<CardHolding> holdingsOf(const SQLConnection& c, std::int64_t documentID) {
    std::vector<CardHolding> holdings;
    for (const SQLRow& r :
         c.query("SELECT symbol, cusip, name, security_type, shares, price_cents, value_cents, cost_cents,\n"
                 "    gain_cents, gain_pct FROM investment_holdings WHERE document_id = ?1 ORDER BY ord",
                 {documentID}))
        holdings.push_back({text(r[0]), text(r[1]), text(r[2]).value_or(""), text(r[3]), real(r[4]), integer(r[5]),
                            integer(r[6]), integer(r[7]), integer(r[8]), real(r[9])});
    return holdings;
}

// Type and description fall back to "", while symbol, shares and the two cent amounts keep the
// difference between absent and zero.
std::vector<CardActivity> activityOf(const SQLConnection& c, std::int64_t documentID) {
    std::vector<CardActivity> activity;
    for (const SQLRow& r :
         c.query("SELECT date, settle_date, activity_type, description, symbol, shares, price_cents,\n"
                 "    amount_cents FROM investment_activity WHERE document_id = ?1 ORDER BY ord",
                 {documentID}))
        activity.push_back({CardDay::fromText(text(r[0])), CardDay::fromText(text(r[1])), text(r[2]).value_or(""),
                            text(r[3]).value_or(""), text(r[4]), real(r[5]), integer(r[6]), integer(r[7])});
    return activity;
}

// The row must hold the eleven columns selected by storedCards, in that order, from document_id at
// 0 to due_date at 10. Items, payments, lines, holdings and activity come from further queries on
// the same connection, so a list costs several queries for each card.
StoredCard storedCardOf(const SQLConnection& c, const SQLRow& row) {
    const std::int64_t id = row[0].intValue().value_or(0);
    StoredCard stored{id, row[1].textValue().value_or(""), DocumentCard{}, row[9].doubleValue().value_or(0)};
    DocumentCard& card = stored.card;
    std::tie(card.items, card.payments) = cardItemsAndPayments(id, c);
    card.keyNumbers = keyNumbers(row[8], id);
    for (const SQLRow& line : c.query("SELECT date, merchant, cents, kind, post_date, reference, type, balance_cents\n"
                                      "FROM transactions WHERE document_id = ?1 ORDER BY ord",
                                      {id}))
        card.transactions.push_back(CardStore::transactionOf(line, 0));
    card.type = DocumentKind::namedOrOther(row[2].textValue().value_or(""));
    card.date = CardDay::fromText(row[3].textValue());
    card.totalCents = row[4].intValue();
    card.issuer = row[5].textValue().value_or("");
    card.title = row[6].textValue().value_or("");
    card.summary = row[7].textValue().value_or("");
    card.dueDate = CardDay::fromText(row[10].textValue());
    readCardColumns(card, id, c);
    card.holdings = holdingsOf(c, id);
    card.activity = activityOf(c, id);
    return stored;
}

// Old lines are deleted before the new ones go in, since a shorter card would otherwise keep its
// tail: three lines written over five would leave the old ords 3 and 4. The document's
// released_lines go too, and nothing here writes them back. The position in the card becomes ord,
// counted from 0, and readers sort by it.
void writeLines(const SQLConnection& c, const DocumentCard& card, std::int64_t documentID) {
    c.execute("DELETE FROM transactions WHERE document_id = ?1", {documentID});
    c.execute("DELETE FROM released_lines WHERE document_id = ?1", {documentID});
    for (std::size_t ord = 0; ord < card.transactions.size(); ++ord) {
        const CardTransaction& t = card.transactions[ord];
        std::optional<std::string> type;
        // A line without a bank type binds the empty optional, and transactionFrom reads that back
        // as no type.
        if (t.type) type = std::string(rawValue(*t.type));
        c.execute(
            "INSERT INTO transactions (document_id, ord, date, merchant, cents, kind, post_date, reference, type,\n"
            "    balance_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            {documentID, static_cast<std::int64_t>(ord), textOf(t.date), t.merchant, t.cents,
             std::string(rawValue(t.kind)), textOf(t.postDate), t.reference, type, t.balanceCents});
    }
}

// Moves the document's calendar state onto the new card's due day, or its date.
void carryDueEvent(const SQLConnection& c, const DocumentCard& card, std::int64_t documentID,
                   const std::optional<std::string>& previous) {
    // The due day comes before the date, the same choice EventStateStore::eventDate makes for the
    // stored card, so the old and new days can be compared. A card with neither leaves the states
    // where they are.
    const auto newDate = textOf(card.dueDate ? card.dueDate : card.date);
    if (!newDate) return;
    // The replaced card had a day, so its states are moved from exactly there. An unchanged day
    // ends at once inside carryEventStates.
    if (previous) {
        EventStateStore::carryEventStates(c, documentID, *previous, documentID, *newDate, false);
        return;
    }
    // Without a previous day, as after requeueDocuments has deleted the card, the old day is
    // looked for among the states themselves. A state on the start day is passed over, and an
    // expiry day limits the search to the new day's side of it: with a new day of 2024-05-10 and
    // expiry on 2024-06-01, a state on 2024-05-03 counts and one on 2024-06-01 does not. IS NOT
    // keeps the test true when there is no start day, where != would give NULL and drop every row.
    const SQLRows rows =
        c.query("SELECT MIN(due_date) FROM event_states WHERE document_id = ?1 AND due_date IS NOT ?4\n"
                "AND (?3 IS NULL OR (?3 >= ?2 AND due_date < ?3) OR (?3 < ?2 AND due_date > ?3))",
                {documentID, *newDate, textOf(card.expiresAt), textOf(card.startsAt)});
    if (rows.empty()) return;
    // MIN without grouping returns one row even when nothing matched, with NULL in it, so this
    // test is the one that tells whether a state was found.
    if (auto earlier = rows[0][0].textValue())
        EventStateStore::carryEventStates(c, documentID, *earlier, documentID, *newDate, false);
}

// The ids 4, 9 and 12 become "4, 9, 12", ready for an IN list. Being integers, they need no
// quoting.
std::string idList(const std::vector<std::int64_t>& ids) {
    std::string list;
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? ", " : "") + std::to_string(ids[i]);
    return list;
}

} // namespace

// Only a reference is kept, so the core must outlive this store.
CardStore::CardStore(StoreCore& core) : core_(core) {}

namespace {

// The columns of a kept row or of the row a statement stands on, read alike.
struct KeptColumns {
    // The row is borrowed, so this wrapper must not outlive it. transactionOf makes one for a
    // single call.
    const SQLRow& row;
    std::optional<std::string> text(std::size_t at) const { return row[at].textValue(); }
    std::optional<std::int64_t> integer(std::size_t at) const { return row[at].intValue(); }
};

struct SteppedColumns {
    // This refers to the row the statement stands on now, so the wrapper belongs inside the
    // callback that received the step.
    const SQLStep& step;
    std::optional<std::string> text(std::size_t at) const { return step.textValue(static_cast<int>(at)); }
    std::optional<std::int64_t> integer(std::size_t at) const { return step.integer(static_cast<int>(at)); }
};

// One reader serves both kinds of row, which keeps the column order in one place. The offset skips
// leading columns: storedCardOf reads from 0, while transactionListing passes 1 because the
// document id comes first, which puts the merchant in column 2 and the balance in column 8.
template <class Columns>
CardTransaction transactionFrom(const Columns& row, std::size_t at) {
    CardTransaction t;
    t.date = CardDay::fromText(row.text(at));
    t.merchant = row.text(at + 1).value_or("");
    t.cents = row.integer(at + 2).value_or(0);
    // A missing or unknown kind reads as a purchase, whereas an unknown bank type further down
    // leaves the type empty. A new kind therefore has to be known to fromRawValue before it is
    // stored, or it comes back as a purchase.
    t.kind =
        fromRawValue<CardTransaction::Kind>(row.text(at + 3).value_or("")).value_or(CardTransaction::Kind::purchase);
    t.postDate = CardDay::fromText(row.text(at + 4));
    t.reference = row.text(at + 5);
    if (auto type = row.text(at + 6)) t.type = fromRawValue<CardTransaction::BankType>(*type);
    t.balanceCents = row.integer(at + 7);
    return t;
}

} // namespace

CardTransaction CardStore::transactionOf(const SQLRow& row, std::size_t at) {
    return transactionFrom(KeptColumns{row}, at);
}

// The clause becomes part of the SQL text and can use the aliases c and d; data belongs in the
// values, bound to its ?1, ?2 and so on. The inner join leaves out a card whose document row is
// gone. The rows are all collected before storedCardOf starts its own queries.
std::vector<StoredCard> CardStore::storedCards(const SQLConnection& c, const std::string& clause,
                                               const std::vector<SQLValue>& values) {
    const SQLRows rows = c.query(
        "SELECT c.document_id, d.name, c.type, c.date, c.total_cents, c.issuer, c.title, c.summary, c.key_numbers,\n"
        "    c.seconds, c.due_date FROM cards c JOIN documents d ON d.id = c.document_id WHERE " +
            clause + " ORDER BY d.name",
        values);
    std::vector<StoredCard> cards;
    for (const SQLRow& row : rows) cards.push_back(storedCardOf(c, row));
    return cards;
}

// Gives nothing when the document has no card; a damaged one throws instead, as in keyNumbers.
std::optional<DocumentCard> CardStore::card(std::int64_t documentID) {
    std::vector<StoredCard> found = core_.database().withConnection(
        [&](const SQLConnection& c) { return storedCards(c, "c.document_id = ?1", {documentID}); });
    if (found.empty()) return std::nullopt;
    return std::move(found[0].card);
}

// The clause "1" is true for every row, so documents of any status are included, unlike in
// transactionListing.
std::vector<StoredCard> CardStore::storedCards() {
    return core_.database().withConnection([](const SQLConnection& c) { return storedCards(c, "1", {}); });
}

// The list returned by storedCards lives until the loop ends, so each card can be moved out with
// its lines rather than copied.
std::map<std::int64_t, DocumentCard> CardStore::cardsByDocument() {
    std::map<std::int64_t, DocumentCard> cards;
    for (StoredCard& stored : storedCards()) cards[stored.id] = std::move(stored.card);
    return cards;
}

// The entries are only partly filled: heading fields, institution and account number, at most one
// payment, and the transactions. Items, key numbers, holdings and activity stay at their defaults,
// so an entry must not be handed to writeCard, which would replace the stored card with this
// reduced one.
std::vector<StoredCard> CardStore::transactionListing() {
    // The documents are ordered alone and their transactions read in the table's own order, then put
    // under them: ordering every transaction row by its document's day had a large library's rows
    // sorted through temporary files. The rows are made as the statements step.
    std::vector<StoredCard> listing;
    core_.database().withConnection([&](const SQLConnection& c) {
        // The listing is ordered by day, not by id, so this remembers at which index each document
        // landed.
        std::vector<std::pair<std::int64_t, std::size_t>> positions; // by document id
        // The subquery picks one payment position for each document, the lowest with a last_four,
        // and the LEFT JOIN keeps documents that have none. Undated cards count as '' and so come
        // last in the descending order; d.id settles ties. EXISTS leaves out documents without any
        // transaction.
        c.each(
            "SELECT d.id, d.name, c.type, c.date, c.issuer, c.category, c.institution, c.account_number, "
            "p.method, p.last_four, c.due_date\n"
            "FROM cards c JOIN documents d ON d.id = c.document_id\n"
            "LEFT JOIN card_payments p ON p.document_id = d.id AND p.ord = (\n"
            "    SELECT min(ord) FROM card_payments WHERE document_id = d.id AND last_four IS NOT NULL)\n"
            "WHERE d.status = 'saved' AND d.duplicate_of IS NULL AND " +
                HomeCurrency::cardsCurrencyFilterSQL(1) +
                "\n    AND EXISTS (SELECT 1 FROM transactions t WHERE t.document_id = d.id)\n"
                "ORDER BY coalesce(c.date, '') DESC, d.added_at DESC, d.id",
            {HomeCurrency::cachedCode()}, [&](const SQLStep& step) {
                const SteppedColumns row{step};
                const std::int64_t id = row.integer(0).value_or(0);
                // The size before the append is the index the new entry is about to get. An index
                // stays right when the vector grows and moves its entries; the reference taken
                // below is good only until the next append.
                positions.emplace_back(id, listing.size());
                StoredCard& entry = listing.emplace_back(StoredCard{id, row.text(1).value_or(""), DocumentCard{}, 0});
                entry.card.type = DocumentKind::namedOrOther(row.text(2).value_or(""));
                entry.card.date = CardDay::fromText(row.text(3));
                entry.card.issuer = row.text(4).value_or("");
                entry.card.category = row.text(5);
                entry.card.dueDate = CardDay::fromText(row.text(10));
                entry.card.statement = CardStatement{};
                entry.card.statement->institution = row.text(6);
                entry.card.statement->accountNumber = row.text(7);
                // The 0 and the empty optional are fixed here and not read from the row, so they
                // say nothing about what was paid.
                if (auto method = row.text(8)) entry.card.payments.push_back({*method, row.text(9), 0, std::nullopt});
            });
        // With nothing listed, the walk over the whole transactions table is spared.
        if (listing.empty()) return;
        // Pairs sort by document id first, matching the order of the second statement. With
        // positions (3, 1) and (7, 0), a line of document 5 moves next on to 7 and is skipped, and
        // a line of document 7 then goes to listing[0].
        std::sort(positions.begin(), positions.end());
        // Both walks go up by document, so the one listed next is found by stepping on.
        auto next = positions.begin();
        c.each("SELECT t.document_id, t.date, t.merchant, t.cents, t.kind, t.post_date, t.reference, t.type, "
               "t.balance_cents\nFROM transactions t ORDER BY t.document_id, t.ord",
               {}, [&](const SQLStep& step) {
                   const SteppedColumns row{step};
                   const std::int64_t id = row.integer(0).value_or(0);
                   while (next != positions.end() && next->first < id) ++next;
                   // The second statement has no filter, so lines of documents that were not
                   // listed also arrive and are dropped here.
                   if (next == positions.end() || next->first != id) return;
                   listing[next->second].card.transactions.push_back(transactionFrom(row, 1));
               });
    });
    return listing;
}

// One line of kind 'bill' is enough, unless the card's type is one of the statements, a quote or a
// notice. The document's status is not looked at.
std::set<std::int64_t> CardStore::billDocumentIDs() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(
            "SELECT DISTINCT t.document_id FROM transactions t JOIN cards c ON c.document_id = t.document_id\n"
            "WHERE t.kind = 'bill' AND c.type NOT IN ('bank_statement', 'card_statement', 'investment_statement',\n"
            "    'account_statement', 'quote', 'notice')");
    });
    std::set<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.insert(*id);
    return ids;
}

// The set holds the keys made by EntityName::key, not the names as written, so spellings with the
// same key fall together. Compare a name with it only after turning that name into its key.
std::set<std::string> CardStore::accountHolders() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(
            "SELECT DISTINCT c.account_holder FROM cards c WHERE trim(coalesce(c.account_holder, '')) != ''");
    });
    std::set<std::string> keys;
    for (const SQLRow& row : rows)
        if (auto holder = row[0].textValue()) keys.insert(EntityName::key(*holder));
    return keys;
}

// True needs both a card and no step_parts row for "earlier card". A document without a card
// therefore gives false, the same answer as one that has the part.
bool CardStore::hasCardWithoutEarlierPart(std::int64_t documentID) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        return !c.query("SELECT 1 FROM cards WHERE document_id = ?1 AND NOT EXISTS (\n"
                        "    SELECT 1 FROM step_parts WHERE document_id = ?1 AND step = ?2)",
                        {documentID, "earlier card"})
                    .empty();
    });
}

// Choosing, clearing, re-queueing and the events all happen inside one custodyTransaction call. An
// empty set of types matches nothing, unlike a missing set. event_states is not among the tables
// cleared here, and carryDueEvent looks there when the new card is written.
std::vector<std::int64_t> CardStore::requeueDocuments(const std::optional<std::set<std::string>>& types) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        Custodied<std::vector<std::int64_t>> outcome;
        for (const SQLRow& row : c.query("SELECT d.id, c.type FROM documents d LEFT JOIN cards c ON c.document_id = "
                                         "d.id WHERE d.status = 'saved'")) {
            const auto id = row[0].intValue();
            if (id && (!types || types->count(row[1].textValue().value_or("")))) outcome.result.push_back(*id);
        }
        if (outcome.result.empty()) return outcome;
        // Writing the ids into the text lets one statement for each table cover them all, without
        // a bound value for each document.
        const std::string ids = idList(outcome.result);
        for (const char* table : {"cards", "chunks", "transactions", "card_items", "card_payments",
                                  "investment_holdings", "investment_activity"})
            c.execute(std::string("DELETE FROM ") + table + " WHERE document_id IN (" + ids + ")");
        c.execute("UPDATE documents SET status = 'queued', attempts = 0 WHERE id IN (" + ids + ")");
        for (std::int64_t id : outcome.result)
            outcome.events.push_back({"document_reprocessed", id, {{"scope", "index"}}, std::nullopt});
        return outcome;
    });
}

// The inserts name no columns, so the values must follow the tables' own column order and number.
// Adding or moving a column in either table means changing its insert here too.
void CardStore::writeInvestments(const SQLConnection& c, const DocumentCard& card, std::int64_t documentID) {
    for (const char* table : {"investment_holdings", "investment_activity"})
        c.execute(std::string("DELETE FROM ") + table + " WHERE document_id = ?1", {documentID});
    for (std::size_t ord = 0; ord < card.holdings.size(); ++ord) {
        const CardHolding& h = card.holdings[ord];
        c.execute("INSERT INTO investment_holdings VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                  {documentID, static_cast<std::int64_t>(ord), h.symbol, h.cusip, h.name, h.securityType, h.shares,
                   h.priceCents, h.valueCents, h.costCents, h.gainCents, h.gainPct});
    }
    for (std::size_t ord = 0; ord < card.activity.size(); ++ord) {
        const CardActivity& a = card.activity[ord];
        c.execute("INSERT INTO investment_activity VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                  {documentID, static_cast<std::int64_t>(ord), textOf(a.date), textOf(a.settleDate), a.type,
                   a.description, a.symbol, a.shares, a.priceCents, a.amountCents});
    }
}

// This touches several tables and opens no transaction itself, so the caller should hold one;
// otherwise a failure midway leaves new lines beside the old card row.
void CardStore::writeCard(const SQLConnection& c, const DocumentCard& card, std::int64_t documentID, double seconds) {
    writeLines(c, card, documentID);
    replaceCardItemsAndPayments(card, documentID, c);
    writeInvestments(c, card, documentID);
    const SQLRows document = c.query("SELECT kind, name FROM documents WHERE id = ?1", {documentID});
    // The file name is built from a copy that carries the stored type, so that it agrees with the
    // type column even where the card's own type differs.
    DocumentCard named = card;
    // The column keeps the document's recorded kind as written.
    const std::string storedType =
        storedCardType(document.empty() ? std::nullopt : document[0][0].textValue(), card.type.text());
    named.type = DocumentKind::namedOrOther(storedType);
    const std::string name = document.empty() ? "" : document[0][1].textValue().value_or("");
    const std::string fileName = FileNamer::fileName(named, name, StoreCore::handwritingFlags(c, documentID));
    std::vector<std::pair<std::string, SQLValue>> columns{{"document_id", documentID},
                                                          {"type", storedType},
                                                          {"file_name", fileName},
                                                          {"date", textOf(card.date)},
                                                          {"total_cents", card.totalCents},
                                                          {"issuer", card.issuer},
                                                          {"title", card.title},
                                                          {"summary", card.summary},
                                                          {"key_numbers", compactJSON(card.keyNumbers)},
                                                          {"seconds", seconds},
                                                          {"due_date", textOf(card.dueDate)},
                                                          {"figures_checked", std::int64_t{1}}};
    for (auto& pair : cardColumnValues(card)) columns.push_back(std::move(pair));
    std::string names, marks;
    std::vector<SQLValue> values;
    // Names, marks and values grow in the same pass, which keeps them aligned however many columns
    // cardColumnValues adds. SQL parameters count from 1, so the first added column, after the
    // twelve fixed ones, is ?13.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + columns[i].first;
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
        values.push_back(columns[i].second);
    }
    // The old day has to be read before the replace. Read afterwards, it would be the new day, and
    // carryDueEvent would find nothing to move.
    const auto previous = EventStateStore::eventDate(c, documentID);
    // A replace deletes the old row and inserts a fresh one, so a column missing from the list
    // falls back to its default instead of keeping its value.
    c.execute("INSERT OR REPLACE INTO cards (" + names + ") VALUES (" + marks + ")", values);
    carryDueEvent(c, card, documentID, previous);
}

std::map<std::int64_t, double> CardStore::savedDocumentTimes() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT id, updated_at FROM documents WHERE status = 'saved'"); });
    std::map<std::int64_t, double> times;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) times[*id] = row[1].doubleValue().value_or(0);
    return times;
}

// Every saved document starts with its last change as a fallback, which its earliest
// document_saved event then overwrites. A document without such an event, or with a timestamp that
// cannot be read, keeps the fallback.
std::map<std::int64_t, double> CardStore::firstSavedDates() {
    std::map<std::int64_t, double> dates = savedDocumentTimes();
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT document_id, min(created_at) FROM custody_events\n"
                       "WHERE type = 'document_saved' AND document_id IS NOT NULL GROUP BY document_id");
    });
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue();
        // A missing id and a document that is not saved now both end up at end(), so events never
        // add a document to the result.
        const auto it = id ? dates.find(*id) : dates.end();
        if (it == dates.end()) continue;
        if (const auto at = DayReading::storedTimestamp(row[1].textValue().value_or("")))
            it->second = static_cast<double>(at->time_since_epoch().count());
    }
    return dates;
}

} // namespace qor
