// Payments seen in the library, and the bills they settled: marking paid, setting bills back
// to pending when their payment is gone, and the matching run of the calendar.

#include "money/BillCards.h"
#include "money/EventPaymentMatch.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "store/money/BillPaymentStore.h"
#include "store/money/DueEventStore.h"
#include "store/money/CoverageStore.h"
#include "store/money/DueEventTables.h"

#include <algorithm>
#include <iterator>

namespace qor {

namespace {

using DueEventTables::idColumn;
using DueEventTables::magnitude;
using DueEventTables::stateTable;

// Builds one query over four sources of outgoing money: statement transactions, bank imports, card
// payments on receipts, and receipt totals. Each part yields document, date, description, cents,
// kind and position in this order, which paymentLines reads by index. The currency filter is built
// for parameter 1 wherever it appears, so the caller binds one value.
std::string paymentQuery(bool includingUnsaved) {
    const std::string saved = includingUnsaved ? "" : "d.status = 'saved' AND ";
    const std::string currency = HomeCurrency::cardsCurrencyFilterSQL(1);
    // Leaves out a receipt that has any refund transaction, both for its card payments and for its
    // total.
    const std::string noRefund =
        "NOT EXISTS (SELECT 1 FROM transactions r WHERE r.document_id = d.id AND r.kind = 'refund')";
    // An import has no document and puts its own id in the position column; its negative amount is
    // turned positive. A receipt counts by its total only when it has no card payment rows at all,
    // so that one purchase is not listed both ways.
    return "SELECT t.document_id, coalesce(t.date, c.date), t.merchant, t.cents, t.kind, t.ord\n"
           "FROM transactions t JOIN cards c ON c.document_id = t.document_id JOIN documents d ON d.id = "
           "t.document_id\nWHERE " +
           saved + "d.duplicate_of IS NULL AND " + incompleteReadingFilter +
           "\n    AND c.type IN ('bank_statement', 'card_statement') AND t.kind IN ('purchase', 'bill', 'fee', "
           "'payment')\n    AND coalesce(t.date, c.date) IS NOT NULL AND " +
           currency +
           "\nUNION ALL\nSELECT NULL, date, description, -cents, NULL, id FROM bank_imports WHERE cents < 0\n"
           "UNION ALL\nSELECT p.document_id, c.date, c.issuer, p.cents, NULL, p.ord\n"
           "FROM card_payments p JOIN cards c ON c.document_id = p.document_id JOIN documents d ON d.id = "
           "p.document_id\nWHERE " +
           saved + "d.duplicate_of IS NULL AND c.type = 'receipt' AND c.date IS NOT NULL AND p.cents > 0 AND " +
           currency + " AND " + noRefund +
           "\nUNION ALL\nSELECT c.document_id, c.date, c.issuer, c.total_cents, NULL, 0\n"
           "FROM cards c JOIN documents d ON d.id = c.document_id\nWHERE " +
           saved + "d.duplicate_of IS NULL AND c.type = 'receipt' AND c.date IS NOT NULL AND c.total_cents > 0 AND " +
           currency + " AND " + noRefund +
           "\n    AND NOT EXISTS (SELECT 1 FROM card_payments p WHERE p.document_id = c.document_id)";
}

// A bill completed without a recorded payment does not count here, so releaseGonePayments leaves
// it completed.
bool completedWithPayment(const EventState& state) { return state.status == EventStatus::completed && state.paidBy; }

// After a run's commit, the states it read with its own marks in them stand for the library when
// nothing else committed in between; otherwise the next run reads them again.
void keepMarks(EventStatesReading& reading, std::vector<std::pair<EventKey, EventState>>& marked, bool current,
               const SQLConnection& connection) {
    // Moves the states out of marked, so a caller that still needs their payments must copy them
    // first. Without a mark, the states are not taken as current by the next run.
    if (current) {
        for (auto& [key, state] : marked) reading.states.insert_or_assign(key, std::move(state));
        try {
            reading.mark = connection.writeMark();
            return;
        } catch (const SQLError&) {
            // The commit stands; the next run reads the states again.
        }
    }
    reading.mark.reset();
}

// The same four kinds that paymentQuery takes from statement transactions.
bool countsAsKind(CardTransaction::Kind kind) {
    using K = CardTransaction::Kind;
    return kind == K::purchase || kind == K::bill || kind == K::fee || kind == K::payment;
}

} // namespace

BillPaymentStore::BillPaymentStore(StoreCore& core, CoverageStore& coverage, DueEventStore& dueEvents)
    : core_(core), coverage_(coverage), dueEvents_(dueEvents) {}

std::vector<PaymentLine> BillPaymentStore::paymentLines(bool includingUnsaved) {
    return paymentLines(includingUnsaved, coverage_.coveredLines());
}

// Lists the payments that can settle a bill, leaving out statement lines that coverage already
// accounts for. With includingUnsaved, a line covered by a bank import stays in the list, so a
// payment recorded earlier from that line is still found when releaseGonePayments looks for it.
std::vector<PaymentLine> BillPaymentStore::paymentLines(bool includingUnsaved,
                                                        const std::vector<CoveredLine>& covered) {
    // The dash keeps document and position apart: document 1 with position 23 and document 12 with
    // position 3 would otherwise both read 123.
    std::set<std::string> coveredKeys;
    std::map<std::int64_t, CardTransaction::Kind> importKinds;
    for (const CoveredLine& line : covered) {
        if (!includingUnsaved || !line.importID)
            coveredKeys.insert(std::to_string(line.document) + "-" + std::to_string(line.ord));
        // The import takes over the kind of the statement line it covers. Should several lines
        // name one import, emplace keeps the first.
        if (line.importID && countsAsKind(line.kind)) importKinds.emplace(*line.importID, line.kind);
    }
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query(paymentQuery(includingUnsaved), {HomeCurrency::cachedCode()}); });
    std::vector<PaymentLine> lines;
    for (const SQLRow& row : rows) {
        PaymentLine line;
        line.documentID = row[0].intValue();
        // For an import this is the import's id, which the lookup in importKinds below uses.
        const std::int64_t ord = row[5].intValue().value_or(0);
        if (line.documentID && coveredKeys.count(std::to_string(*line.documentID) + "-" + std::to_string(ord)))
            continue;
        line.description = row[2].textValue().value_or("");
        line.date = row[1].textValue().value_or("");
        line.cents = row[3].intValue().value_or(0);
        if (line.documentID) {
            // A receipt's kind is NULL in the query and arrives here as empty text.
            line.kind = fromRawValue<CardTransaction::Kind>(row[4].textValue().value_or(""));
        } else if (auto kind = importKinds.find(ord); kind != importKinds.end()) {
            // A covered statement line knows the kind better than the import's wording, so the
            // text is looked at only when no such line was found.
            line.kind = kind->second;
        } else if (isPaymentOrTransferText(line.description)) {
            line.kind = CardTransaction::Kind::payment;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::set<std::int64_t> BillPaymentStore::statementDocumentIDs() {
    return idSet("SELECT document_id FROM cards WHERE type IN ('bank_statement', 'card_statement', "
                 "'account_statement')");
}

// A statement without a closing amount is not in the set, because NULL <= 0 is not true in SQL.
std::set<std::int64_t> BillPaymentStore::paidOffStatementIDs() {
    return idSet("SELECT document_id FROM cards WHERE type IN ('card_statement', 'account_statement') "
                 "AND closing_cents <= 0");
}

// Runs a query without parameters and collects its first column; NULL ids are skipped and repeated
// ones fall together.
std::set<std::int64_t> BillPaymentStore::idSet(const std::string& sql) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) { return c.query(sql); });
    std::set<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.insert(*id);
    return ids;
}

// Tells only whether the row was written; markedPaid also gives the resulting state.
bool BillPaymentStore::markPaid(const SQLConnection& c, std::int64_t id, const std::string& dueDate,
                                const EventPayment& payment, bool onlyIfNew) {
    return markedPaid(c, id, dueDate, payment, onlyIfNew).has_value();
}

// Inserts a completed state, or updates an open one that has no payment yet, and returns the state
// as written. An empty result means an existing row was left alone: one already completed, one
// with a payment, or, with onlyIfNew, any row at all. Checking and writing in one statement means
// a state that changed since the caller read it is not overwritten.
std::optional<std::pair<EventKey, EventState>> BillPaymentStore::markedPaid(const SQLConnection& c, std::int64_t id,
                                                                            const std::string& dueDate,
                                                                            const EventPayment& payment,
                                                                            bool onlyIfNew) {
    const std::string update = onlyIfNew ? "NOTHING"
                                         : "UPDATE SET status = 'completed', paid_by = ?3, paid_on = ?4, "
                                           "paid_cents = ?5, updated_at = ?6\n"
                                           "    WHERE status IN ('pending', 'acknowledged') AND paid_by IS NULL";
    // The id decides the table and its id column, and magnitude(id) is the value stored there, so
    // the three must be given the same id. The update reuses parameters 3 to 6 of the insert.
    const SQLRows rows =
        c.query("INSERT INTO " + stateTable(id) + " (" + idColumn(id) +
                    ", due_date, status, paid_by, paid_on, paid_cents, updated_at)\n"
                    "VALUES (?1, ?2, 'completed', ?3, ?4, ?5, ?6)\nON CONFLICT (" +
                    idColumn(id) + ", due_date) DO " + update + DueEventStore::returningState(id),
                {magnitude(id), dueDate, payment.description, payment.date, payment.cents, unixSecondsNow()});
    // RETURNING gives a row only for an insert or an update that took place, so no row means the
    // conflict clause changed nothing.
    if (rows.empty()) return std::nullopt;
    return DueEventStore::stateOf(rows[0]);
}

bool BillPaymentStore::markPaid(std::int64_t documentID, const std::string& dueDate, const EventPayment& payment,
                                bool onlyIfNew) {
    return core_.database().withConnection(
        [&](const SQLConnection& c) { return markPaid(c, documentID, dueDate, payment, onlyIfNew); });
}

// Sets completed bills back to pending, clears their payment and returns how many changed. The
// WHERE clause asks for the completed status but not for a payment, so the caller must pass only
// keys whose payment is gone; releaseGonePayments selects them that way. The row itself stays, so
// a later markPaid with onlyIfNew will not complete the bill again.
std::int64_t BillPaymentStore::unmarkPaid(const std::vector<EventKey>& keys) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        Custodied<std::int64_t> outcome{{}, 0};
        for (const EventKey& key : keys) {
            c.execute("UPDATE " + stateTable(key.documentID) +
                          " SET status = 'pending', paid_by = NULL, paid_on = NULL, paid_cents = NULL, "
                          "updated_at = ?3\nWHERE " +
                          idColumn(key.documentID) + " = ?1 AND due_date = ?2 AND status = 'completed'",
                      {magnitude(key.documentID), key.dueDate, unixSecondsNow()});
            // A key without a completed row adds neither an event nor to the count.
            if (c.changes() == 0) continue;
            // Only a positive id names a document; for others the event is recorded without one.
            outcome.events.push_back(
                {"payment_gone", key.documentID > 0 ? std::optional(key.documentID) : std::nullopt, {}, std::nullopt});
            ++outcome.result;
        }
        return outcome;
    });
}

bool BillPaymentStore::recordNotedPayment(std::int64_t documentID, const DocumentCard& card, DocumentKind type) {
    // A card without a due date is filed under its own date, and one with neither records nothing.
    const auto dueDay = card.dueDate ? card.dueDate : card.date;
    const auto payment = dueDay ? EventPaymentMatch::notedPayment(card, type) : std::nullopt;
    if (!payment) return false;
    // With onlyIfNew set, a state the bill already has wins over the note on it, even a pending
    // one.
    return markPaid(documentID, dueDay->text(), *payment, true);
}

// Marks one candidate paid and notes the new state in marked and, for a bill with a document, an
// event in events. It returns false when markedPaid left the row alone; callers then keep the
// payment line in the pool for another candidate.
bool BillPaymentStore::markPaidByLine(const SQLConnection& c, const EventCandidate& candidate,
                                      const EventPayment& payment, std::vector<CustodyEvent>& events,
                                      std::vector<std::pair<EventKey, EventState>>& marked) {
    auto state = markedPaid(c, candidate.key.documentID, candidate.key.dueDate, payment, false);
    const bool changed = state.has_value();
    if (changed) marked.push_back(std::move(*state));
    if (changed && candidate.bill && candidate.key.documentID > 0)
        events.push_back(
            {"bill_paid_by_line",
             candidate.key.documentID,
             {{"due_date", candidate.key.dueDate}, {"cents", std::to_string(payment.cents)}, {"date", payment.date}},
             std::nullopt});
    return changed;
}

std::set<std::int64_t> BillPaymentStore::ownLineDocuments() {
    // Coverage pays a bill only through the bill's own transactions of these kinds; most have none.
    return idSet("SELECT DISTINCT document_id FROM transactions WHERE kind IN ('purchase', 'bill', 'fee', 'payment')");
}

// The covered lines are read once and handed to paymentLines, so the list of lines and the later
// coverage reading rest on the same set.
BillPaymentReadings BillPaymentStore::billPaymentReadings() {
    BillPaymentReadings readings;
    readings.covered = coverage_.coveredLines();
    readings.lines = paymentLines(false, readings.covered);
    readings.statementIDs = statementDocumentIDs();
    readings.withOwnLines = ownLineDocuments();
    return readings;
}

// Returns the bank lines that cover the given documents, reading only those not in readings yet.
// With documents 1, 2, 3 asked for and 2 already read, the query runs for 1 and 3. A document
// without an entry is simply absent from the result, and some callers use the call just to fill
// readings.coverage.
std::map<std::int64_t, std::vector<StatementMatch>>
BillPaymentStore::bankLineCoverages(const std::set<std::int64_t>& documents, BillPaymentReadings& readings) {
    std::set<std::int64_t> missing;
    std::set_difference(documents.begin(), documents.end(), readings.coverageRead.begin(), readings.coverageRead.end(),
                        std::inserter(missing, missing.end()));
    // One reading for all documents not read yet: one per bill made a run over hundreds take seconds.
    if (!missing.empty()) {
        for (auto& [document, matches] : core_.database().withConnection(
                 [&](const SQLConnection& c) { return qor::bankLineCoverages(c, missing, readings.covered); }))
            readings.coverage.insert_or_assign(document, std::move(matches));
        // Notes every document asked for, including those that got no entry, so that they are not
        // queried again.
        readings.coverageRead.insert(missing.begin(), missing.end());
    }
    std::map<std::int64_t, std::vector<StatementMatch>> coverage;
    for (const std::int64_t document : documents)
        if (const auto found = readings.coverage.find(document); found != readings.coverage.end())
            coverage.insert(*found);
    return coverage;
}

// Picks the documents whose coverage is worth reading. The conditions match the first check in
// markBillsPaidByCoverage; a candidate let through there but not here would find no coverage and
// be passed over.
std::set<std::int64_t> BillPaymentStore::coverageDocuments(const std::vector<EventCandidate>& candidates,
                                                           const BillPaymentReadings& readings) {
    std::set<std::int64_t> documents;
    for (const EventCandidate& candidate : candidates)
        if (candidate.bill && candidate.cents && readings.withOwnLines.count(candidate.key.documentID))
            documents.insert(candidate.key.documentID);
    return documents;
}

// Runs the coverage step by itself, with its own readings and transaction. Only the readings this
// step uses are filled, and they are complete before the transaction starts.
std::set<EventKey> BillPaymentStore::markBillsPaidByCoverage(const std::vector<EventCandidate>& candidates,
                                                             PaymentLinePool& lines) {
    if (std::none_of(candidates.begin(), candidates.end(), [](const EventCandidate& c) { return c.bill; })) return {};
    BillPaymentReadings readings;
    readings.covered = coverage_.coveredLines();
    readings.withOwnLines = ownLineDocuments();
    bankLineCoverages(coverageDocuments(candidates, readings), readings);
    return core_.custodyTransaction([&](const SQLConnection& c) {
        Custodied<std::set<EventKey>> outcome;
        std::vector<std::pair<EventKey, EventState>> marked;
        outcome.result = markBillsPaidByCoverage(c, candidates, lines, readings, outcome.events, marked);
        return outcome;
    });
}

// Marks bills whose own transactions are matched by bank lines adding up to at least the amount
// due. The payment must also still be in the pool and plausible for the candidate's names.
// Candidates are taken in the order given, and a line used by one is gone for the next.
std::set<EventKey> BillPaymentStore::markBillsPaidByCoverage(const SQLConnection& c,
                                                             const std::vector<EventCandidate>& candidates,
                                                             PaymentLinePool& lines,
                                                             const BillPaymentReadings& readings,
                                                             std::vector<CustodyEvent>& events,
                                                             std::vector<std::pair<EventKey, EventState>>& marked) {
    std::set<EventKey> paid;
    for (const EventCandidate& candidate : candidates) {
        if (!candidate.bill || !candidate.cents || !readings.withOwnLines.count(candidate.key.documentID)) continue;
        const auto found = readings.coverage.find(candidate.key.documentID);
        if (found == readings.coverage.end()) continue;
        const std::vector<StatementMatch>& matches = found->second;
        // Lines that add up past 64 bits pay nothing.
        const std::optional<Cents> sum = Money::ifFits([&] { return Money::sum(matches, &StatementMatch::cents); });
        // A bill of 10000 cents with matches of 6000 and 4000 passes, as the sum equals the
        // amount; with 6000 and 3000 the sum is 9000 and the bill is skipped.
        if (matches.empty() || !sum || *sum < *candidate.cents) continue;
        // The last match stands for the payment, so in the case of 6000 and 4000 the recorded
        // amount is 4000, not the sum.
        const EventPayment payment{matches.back().merchant, matches.back().date.value_or(""), matches.back().cents};
        const auto line = lines.firstPaying(payment);
        if (!line || !EventPaymentMatch::isPlausible(lines[*line], candidate.names)) continue;
        if (!markPaidByLine(c, candidate, payment, events, marked)) continue;
        // Taken out only after the bill was marked, so a bill whose state could not change uses up
        // no line.
        lines.remove(*line);
        paid.insert(candidate.key);
    }
    return paid;
}

// Returns before reading the coverage when no state has a payment that could be gone.
std::int64_t BillPaymentStore::releaseGonePayments(const std::map<EventKey, EventState>& states) {
    if (std::none_of(states.begin(), states.end(),
                     [](const auto& entry) { return completedWithPayment(entry.second); }))
        return 0;
    BillPaymentReadings readings;
    readings.covered = coverage_.coveredLines();
    return releaseGonePayments(states, readings);
}

// Sets back the bills whose recorded payment no longer appears among the payment lines, and
// returns how many. A payment is recognised by description, date and cents together, so a change
// in any of them makes it count as gone.
std::int64_t BillPaymentStore::releaseGonePayments(const std::map<EventKey, EventState>& states,
                                                   BillPaymentReadings& readings) {
    std::vector<std::pair<EventKey, EventPayment>> paid;
    for (const auto& [key, state] : states)
        if (completedWithPayment(state)) paid.emplace_back(key, *state.paidBy);
    if (paid.empty()) return 0;
    // Built on first need and kept in readings for later calls. Unsaved documents are included, so
    // a payment is not taken for gone because its document is not saved.
    if (!readings.present) {
        readings.present.emplace();
        for (const PaymentLine& line : paymentLines(true, readings.covered))
            readings.present->emplace(line.description, line.date, line.cents);
    }
    std::vector<EventKey> gone;
    for (const auto& [key, payment] : paid) {
        const std::string& d = payment.description;
        // A payment noted on the bill itself has no line to be found and is recognised by its
        // suffix. The length is checked first, since the subtraction would wrap around for a
        // shorter description.
        const bool noted = d.size() >= EventPaymentMatch::notedOnBillSuffix.size() &&
                           d.compare(d.size() - EventPaymentMatch::notedOnBillSuffix.size(), std::string::npos,
                                     EventPaymentMatch::notedOnBillSuffix) == 0;
        if (!noted && !readings.present->count({payment.description, payment.date, payment.cents})) gone.push_back(key);
    }
    if (gone.empty()) return 0;
    return unmarkPaid(gone);
}

std::int64_t BillPaymentStore::releaseGonePayments() { return releaseGonePayments(dueEvents_.eventStates()); }

// A single run with fresh readings; a caller with several runs can keep the readings and use the
// other overload.
std::int64_t BillPaymentStore::matchBillPayments(const std::vector<EventCandidate>& given) {
    BillPaymentReadings readings = billPaymentReadings();
    return matchBillPayments(given, readings);
}

// Releases bills whose payment is gone, then matches the open ones, first by coverage and then by
// the best single line. It returns released and newly paid bills added together. The states,
// payment pool and coverage in readings carry over to the next run as long as their marks still
// hold.
std::int64_t BillPaymentStore::matchBillPayments(const std::vector<EventCandidate>& given,
                                                 BillPaymentReadings& readings) {
    const std::map<EventKey, EventState>& states = dueEvents_.eventStates(readings.states);
    // Since the reading whose payments were all found, only this run's marks came, from present lines.
    const std::int64_t released =
        readings.releasedAt == readings.states.reads ? 0 : releaseGonePayments(states, readings);
    // After a release the check is not noted as done, so the next run makes it again.
    if (released == 0) readings.releasedAt = readings.states.reads;
    std::vector<EventCandidate> candidates;
    for (const EventCandidate& candidate : given) {
        const auto state = states.find(candidate.key);
        // The states were read before the release above, so a bill released in this run still
        // shows its payment here and waits for a later run.
        if (state != states.end() && (!isOpen(state->second.status) || state->second.paidBy)) continue;
        candidates.push_back(candidate);
        candidates.back().statement = candidate.statement || readings.statementIDs.count(candidate.key.documentID) > 0;
    }
    if (candidates.empty()) return released;
    if (!readings.pool || readings.poolAt != readings.states.reads) {
        // Payments that states already name are withheld from the pool, so that one line does not
        // settle two bills.
        std::vector<EventPayment> used;
        for (const auto& [key, state] : states)
            if (state.paidBy) used.push_back(*state.paidBy);
        readings.pool.emplace(remainingPaymentLines(readings.lines, used));
    }
    // Good for the next run only once this one's marks committed.
    readings.poolAt.reset();
    // The run removes lines from this pool before its commit. If the transaction fails, poolAt
    // stays unset and the next run builds the pool anew.
    PaymentLinePool& pool = *readings.pool;
    // Fills readings.coverage before the transaction; the marking step inside it only looks the
    // documents up.
    bankLineCoverages(coverageDocuments(candidates, readings), readings);
    std::vector<std::pair<EventKey, EventState>> marked;
    // The states stand for the library as the transaction finds it only when nothing committed since.
    bool current = false;
    const auto run = [&](const SQLConnection& c) {
        // Compared inside the transaction, before the first mark is written. A release earlier in
        // this run also counts as a commit since the reading and makes this false.
        current = readings.states.mark && c.writeMark() == readings.states.mark;
        Custodied<std::int64_t> outcome{{}, 0};
        const std::set<EventKey> covered =
            markBillsPaidByCoverage(c, candidates, pool, readings, outcome.events, marked);
        outcome.result = std::int64_t(covered.size());
        for (const EventCandidate& candidate : candidates) {
            // Bills paid by coverage are done, and an empty pool has nothing left to offer the
            // others.
            if (covered.count(candidate.key) || pool.empty()) continue;
            const auto best = pool.best(candidate);
            // When the state could not be changed, the line stays in the pool for the candidates
            // after this one.
            if (!best || !markPaidByLine(c, candidate, pool[*best].payment(), outcome.events, marked)) continue;
            pool.remove(*best);
            ++outcome.result;
        }
        return outcome;
    };
    const auto keep = [&](const SQLConnection& c) {
        // Copied before keepMarks, which may move the states out of marked.
        std::vector<EventPayment> payments;
        for (const auto& [key, state] : marked)
            if (state.paidBy) payments.push_back(*state.paidBy);
        keepMarks(readings.states, marked, current, c);
        // Without a mark the states will be read again, so the pool is not tied to this reading.
        if (!readings.states.mark) return;
        pool.retake(payments);
        readings.poolAt = readings.states.reads;
    };
    // Every bill the run pays and its "bill_paid_by_line" event commit together, in the run's order.
    return released + core_.custodyTransaction(run, keep);
}

} // namespace qor
