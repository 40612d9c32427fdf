// Reconciliations: ticking an account's journal lines against a statement until the statement's ending
// balance is reached, with the opening, adjustment and folded entries they post.

#include "store/books/ReconciliationStore.h"
#include "store/money/CoverageStore.h"
#include "base/CalendarDay.h"
#include "base/Money.h"
#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"
#include "bank/FundingAccounts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace qor {

namespace {

// Balances are bounded on input so that every difference and sum of them stays within 64 bits.
constexpr std::int64_t largestBalance = 999'999'999'999'999;
// Shared by the checked helpers below, so an overflow in any of them shows the user the same
// sentence.
constexpr const char* tooLarge = "The amounts are too large to reconcile.";

// SQL factor that turns debit less credit into the account's natural sign; the query using it must
// alias accounts as a. A liability line credited 500 has debit less credit of -500, and times -1
// it reads as 500.
constexpr const char* naturalSign = "CASE a.type WHEN 'asset' THEN 1 WHEN 'expense' THEN 1 ELSE -1 END";

// True for a line l of entry e whose reversal pair cancels with no line of either side on l's account ticked.
constexpr const char* untickedPair =
    "(EXISTS (SELECT 1 FROM journal_entries p WHERE p.reverses = e.id OR p.id = e.reverses)\n"
    "    AND NOT EXISTS (SELECT 1 FROM journal_lines x JOIN cleared_lines k ON k.entry_id = x.entry_id\n"
    "        AND k.ord = x.ord WHERE x.account_id = l.account_id AND (x.entry_id = e.id OR x.entry_id IN\n"
    "        (SELECT p.id FROM journal_entries p WHERE p.reverses = e.id OR p.id = e.reverses))))";

// True for a line of entry e ticked in reconciliation r that makes r's beginning balance: dated before
// the period start of an account's first reconciliation, or, where none was kept, on or before its
// opening entry.
constexpr const char* openingLine =
    "coalesce(CASE WHEN r.period_start IS NOT NULL THEN e.date < r.period_start\n"
    "    ELSE e.date <= (SELECT o.date FROM journal_entries o WHERE o.id = r.opening_entry) END, 0)";

// Reconciling refuses amounts past 64 bits with its own sentence.
template <class Compute>
std::int64_t reconciled(Compute compute) {
    // Only AmountTooLarge is translated; any other exception passes through unchanged, so a
    // database failure is not reported as a problem with the amounts.
    try {
        return compute();
    } catch (const AmountTooLarge&) {
        throw LedgerError(tooLarge);
    }
}

// Converts between natural sign and debit less credit. With a sign of 1 or -1 the same call works
// in both directions, which is why one helper serves reading, posting and adjusting.
std::int64_t times(std::int64_t value, std::int64_t sign) {
    return reconciled([&] { return Money::multiply(value, sign); });
}

std::int64_t reconciledSum(std::int64_t a, std::int64_t b) {
    return reconciled([&] { return Money::add(a, b); });
}

std::int64_t reconciledDifference(std::int64_t a, std::int64_t b) {
    return reconciled([&] { return Money::subtract(a, b); });
}

// The condition is SQL text over the aliases r and a, and values bind its placeholders. Rows come
// newest statement date first, and callers depend on that: startReconciliation and
// reopenReconciliation both take element 0 as the account's last reconciliation.
std::vector<Reconciliation> readReconciliations(const std::string& condition, const std::vector<SQLValue>& values,
                                                const SQLConnection& c) {
    // Shared tail of the two sums below. It is tied to the outer row by r.id and ends inside its
    // WHERE clause, so further conditions can be appended with AND.
    const std::string ticked =
        "FROM cleared_lines t JOIN journal_lines l ON l.entry_id = t.entry_id AND l.ord = t.ord\n"
        "    JOIN journal_entries e ON e.id = t.entry_id WHERE t.reconciliation_id = r.id";
    // Columns 6 to 8 are the balance carried from the latest finished reconciliation with an
    // earlier statement date, the ticked opening lines, and all ticked lines. The first is an
    // entered balance and already has the natural sign; the two sums are debit less credit and
    // still need it.
    const SQLRows rows = c.query(
        std::string("SELECT r.id, r.account_id, r.statement_date, r.ending_cents, r.finished_at IS NOT NULL, ") +
            naturalSign +
            ",\n"
            "    coalesce((SELECT p.ending_cents FROM reconciliations p WHERE p.account_id = r.account_id\n"
            "        AND p.finished_at IS NOT NULL AND p.statement_date < r.statement_date\n"
            "        ORDER BY p.statement_date DESC, p.id DESC LIMIT 1), 0),\n"
            "    coalesce((SELECT sum(l.debit - l.credit) " +
            ticked + "\n        AND " + openingLine +
            "), 0),\n"
            "    coalesce((SELECT sum(l.debit - l.credit) " +
            ticked +
            "), 0)\n"
            "FROM reconciliations r JOIN accounts a ON a.id = r.account_id WHERE " +
            condition + "\nORDER BY r.statement_date DESC, r.id DESC",
        values);
    std::vector<Reconciliation> result;
    for (const SQLRow& row : rows) {
        const std::int64_t sign = row[5].intValue().value_or(1);
        const std::int64_t carried = row[6].intValue().value_or(0), early = row[7].intValue().value_or(0),
                           cleared = row[8].intValue().value_or(0);
        // Only the early sum is multiplied by the sign. For a liability's first reconciliation
        // with opening lines of -20000 and nothing carried, the opening is 0 + (-20000 * -1) =
        // 20000.
        const std::int64_t opening = reconciledSum(carried, times(early, sign));
        // The cleared sum includes the opening lines, so they are taken out here; otherwise they
        // would count once in the opening and again in the cleared total. With cleared at -27500
        // and early at -20000, late is -7500, shown as 7500 for a liability.
        const std::int64_t late = reconciledDifference(cleared, early);
        result.push_back({row[0].intValue().value_or(0), row[1].intValue().value_or(0), row[2].textValue().value_or(""),
                          row[3].intValue().value_or(0), opening, times(late, sign), row[4].intValue() == 1});
    }
    return result;
}

std::optional<Reconciliation> readReconciliation(std::int64_t id, const SQLConnection& c) {
    auto found = readReconciliations("r.id = ?1", {id}, c);
    if (found.empty()) return std::nullopt;
    return found[0];
}

// Callers run this inside the same transaction as their writes, so the state checked is the state
// changed. A missing row and a finished one give different messages.
void requireOpen(std::int64_t id, const SQLConnection& c) {
    const SQLRows rows = c.query("SELECT finished_at FROM reconciliations WHERE id = ?1", {id});
    if (rows.empty()) throw LedgerError("That reconciliation is gone.");
    if (!rows[0][0].isNull()) throw LedgerError("That reconciliation is finished.");
}

// The C++ counterpart of naturalSign, for amounts computed outside a query. A missing account or
// an unrecognised type falls back to 1, which leaves amounts as debit less credit.
std::int64_t accountSign(std::int64_t accountID, const SQLConnection& c) {
    const SQLRows rows = c.query("SELECT type FROM accounts WHERE id = ?1", {accountID});
    const auto type = rows.empty() ? std::nullopt : accountType(rows[0][0].textValue().value_or(""));
    return type ? normalSign(*type) : 1;
}

// The comparison code != ?2 yields 0 for the wanted code and 1 for others, so an exact match sorts
// first and otherwise the lowest code wins. Asked for 3000 among 3050 and 3100, it picks 3050.
// Having no account of the type at all is an error, since the entry would lack its other side.
std::int64_t preferredAccount(AccountType type, const std::string& code, const SQLConnection& c) {
    const SQLRows rows =
        c.query("SELECT id FROM accounts WHERE type = ?1 ORDER BY code != ?2, code LIMIT 1", {rawValue(type), code});
    if (rows.empty() || !rows[0][0].intValue()) throw LedgerError("No " + rawValue(type) + " account.");
    return *rows[0][0].intValue();
}

// One journal line, identified by entry and position just as cleared_lines identifies it. The
// amount stays debit less credit, so sums of these can be compared with posted amounts without a
// sign change.
struct OpenLine {
    std::int64_t entryID = 0;
    std::int64_t ord = 0;
    std::int64_t debitLessCredit = 0;
};

// Lines of the account ticked nowhere, of entries dated on the day or before (before it with `before`),
// and not part of an unticked reversal pair.
std::vector<OpenLine> untickedLines(std::int64_t accountID, const std::string& day, bool before,
                                    const SQLConnection& c) {
    // Rows are copied into a vector before returning, so callers can tick lines while looping
    // without altering the query they are looping over.
    std::vector<OpenLine> lines;
    for (const SQLRow& row : c.query(std::string("SELECT l.entry_id, l.ord, l.debit - l.credit FROM journal_lines l\n"
                                                 "JOIN journal_entries e ON e.id = l.entry_id\n"
                                                 "WHERE l.account_id = ?1 AND e.date ") +
                                         (before ? "<" : "<=") +
                                         " ?2\n"
                                         "    AND NOT EXISTS (SELECT 1 FROM cleared_lines t WHERE t.entry_id = "
                                         "l.entry_id AND t.ord = l.ord)\n"
                                         "    AND NOT " +
                                         untickedPair + "\nORDER BY e.date, e.id, l.ord",
                                     {accountID, day}))
        lines.push_back({row[0].intValue().value_or(0), row[1].intValue().value_or(0), row[2].intValue().value_or(0)});
    return lines;
}

// Unlike the bulk inserts, this has no OR IGNORE: callers pass lines just found unticked or the
// line of an entry just inserted.
void tick(std::int64_t reconciliationID, std::int64_t entryID, std::int64_t ord, const SQLConnection& c) {
    c.execute("INSERT INTO cleared_lines (reconciliation_id, entry_id, ord) VALUES (?1, ?2, ?3)",
              {reconciliationID, entryID, ord});
}

// Ticks the lines and posts the entry that brings the account's debits less credits by `amount`,
// against equity or the given account; the entry's custody event carries the reconciliation.
std::pair<std::int64_t, CustodyEvent> postTicked(std::int64_t reconciliationID, std::int64_t accountID,
                                                 std::int64_t amount, std::int64_t other, const std::string& date,
                                                 const std::string& memo, const SQLConnection& c) {
    // The journal line needs a positive size, with the direction given by the side it stands on.
    // Callers rule out an amount of zero beforehand, since it would post an entry of empty lines.
    const std::int64_t size = amount > 0 ? amount : times(amount, -1);
    const std::vector<JournalLine> lines = amount > 0
                                               ? std::vector<JournalLine>{{accountID, size, 0}, {other, 0, size}}
                                               : std::vector<JournalLine>{{other, size, 0}, {accountID, 0, size}};
    auto [id, event] = insertEntry({date, memo, std::nullopt, std::nullopt, lines}, c);
    // The debit line is listed first, so the account's own line is at position 0 when amount is
    // positive and at 1 otherwise. For -2500 the lines are other debited 2500, then the account
    // credited 2500, and position 1 is ticked. Reordering the lines above means changing this too.
    tick(reconciliationID, id, amount > 0 ? 0 : 1, c);
    // discardReconciliation finds the entries to reverse by this key and compares it as text, so
    // both the name and the string form must stay the same.
    event.data["reconciliation"] = std::to_string(reconciliationID);
    return {id, std::move(event)};
}

// Steps through the calendar, so 2024-03-01 gives 2024-02-29. Text that is not a day, or a day
// with no predecessor, is returned unchanged instead of failing.
std::string dayBefore(const std::string& day) {
    const std::optional<CalendarDay> date = CalendarDay::fromIso(day);
    const std::optional<CalendarDay> previous = date ? date->plusDays(-1) : std::nullopt;
    return previous ? previous->iso() : day;
}

// Used in messages only; 2024-03-05 becomes Mar 5, 2024. Months count from 1, hence the shift into
// the array, and text that does not parse is shown as it came.
std::string abbreviatedDay(const std::string& day) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::optional<CalendarDay> date = CalendarDay::fromIso(day);
    if (!date) return day;
    return std::string(months[date->month() - 1]) + " " + std::to_string(date->day()) + ", " +
           std::to_string(date->year());
}

// Both limits are themselves accepted. This runs on entered balances before any arithmetic; sums
// over journal lines rely on the checked helpers instead.
void requireBalance(std::int64_t cents) {
    if (cents < -largestBalance || cents > largestBalance) throw LedgerError("That balance is too large.");
}

// Ticks the lines posted from the statement itself or from the bank lines that stand for its lines.
void tickStatementLines(std::int64_t reconciliationID, std::int64_t accountID, const std::string& statementDate,
                        std::int64_t documentID, const SQLConnection& c) {
    // The hash finds entries posted from the document itself. Without a document row NULL is bound
    // below, which equals nothing in SQL, leaving only the import keys to match.
    const SQLRows sha = c.query("SELECT sha256 FROM documents WHERE id = ?1", {documentID});
    std::set<std::string> keys;
    // A statement line may have been posted through a bank import instead, so the imports covering
    // this document's lines are gathered under the source key the ledger uses. The set drops
    // repeats.
    for (const CoveredLine& line : CoverageStore::coveredLines(c))
        if (line.document == documentID && line.importID) keys.insert("import:" + std::to_string(*line.importID));
    std::string json = "[";
    // The keys travel as one JSON parameter, so the statement text stays the same however many
    // there are. Imports 7 and 12 give ["import:12","import:7"], in text order. Each key is a
    // fixed prefix and a number, so nothing needs escaping.
    for (const std::string& key : keys) json += (json.size() > 1 ? ",\"" : "\"") + key + "\"";
    // Joining on sources repeats a line whose entry has several matching ones, and OR IGNORE lets
    // the insert carry on past rows that clash with an existing tick. Lines dated after the
    // statement are left for a later one.
    c.execute("INSERT OR IGNORE INTO cleared_lines (reconciliation_id, entry_id, ord)\n"
              "SELECT ?1, l.entry_id, l.ord FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id\n"
              "    JOIN ledger_sources s ON s.entry_id = l.entry_id\n"
              "WHERE l.account_id = ?2 AND e.date <= ?3\n"
              "    AND (s.sha256 = ?4 OR s.source IN (SELECT value FROM json_each(?5)))",
              {reconciliationID, accountID, statementDate, sha.empty() ? SQLValue() : sha[0][0], json + "]"});
}

} // namespace

// What is still unexplained: ending less opening less cleared, all in natural sign. An ending of
// 50000 with an opening of 20000 and 27500 cleared leaves 2500. adjustReconciliation posts this
// amount and finishReconciliation demands that it be zero.
std::int64_t Reconciliation::difference() const {
    return reconciledDifference(reconciledDifference(endingCents, openingCents), clearedCents);
}

// Only a reference is kept, so the core must outlive this store.
ReconciliationStore::ReconciliationStore(StoreCore& core) : core_(core) {}

std::optional<std::int64_t> ReconciliationStore::statementAccount(std::int64_t documentID) {
    return core_.database().withConnection([&](const SQLConnection& c) -> std::optional<std::int64_t> {
        const SQLRows card =
            c.query("SELECT type, issuer, institution, account_number FROM cards WHERE document_id = ?1", {documentID});
        // A document without a card row names no account, which is reported as nullopt and not as
        // an error.
        if (card.empty()) return std::nullopt;
        FundingAccounts funding(c, false);
        return funding.account(FundingAccounts::Statement::fromRow(card[0], 0));
    });
}

// Adds two separate counts: bank imports with no ledger source, then statement lines that are
// neither posted nor covered by a bank line. Both use the same last day, inclusive.
std::int64_t ReconciliationStore::unpostedLineCount(std::int64_t accountID, const std::string& through) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        std::int64_t count = c.query("SELECT count(*) FROM bank_imports b WHERE b.account_id = ?1 AND b.date <= ?2\n"
                                     "    AND NOT EXISTS (SELECT 1 FROM ledger_sources s\n"
                                     "        WHERE s.source = 'import:' || b.id)",
                                     {accountID, through})[0][0]
                                 .intValue()
                                 .value_or(0);
        std::set<std::string> posted;
        for (const SQLRow& row : c.query("SELECT source FROM ledger_sources WHERE source LIKE 'doc:%'"))
            posted.insert(row[0].textValue().value_or(""));
        // Covered statement lines are represented by bank lines, which the first count looks at.
        // Leaving them out below keeps one transaction from being counted as both.
        std::set<std::pair<std::int64_t, std::int64_t>> covered;
        for (const CoveredLine& line : CoverageStore::coveredLines(c)) covered.emplace(line.document, line.ord);
        FundingAccounts funding(c, false);
        // Zero amounts are skipped as there is nothing to post. The account is compared last
        // because it comes from matching the statement through funding, and a line matched to
        // another account or to none does not count.
        for (const StatementLine& line : CoverageStore::statementLines(c, &funding))
            if (line.line.cents != 0 && line.line.date <= through && !posted.count(line.source) &&
                !covered.count({line.document, line.ord}) && line.account == accountID)
                ++count;
        return count;
    });
}

std::vector<Reconciliation> ReconciliationStore::reconciliations(std::optional<std::int64_t> accountID) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        // With no account given, NULL is bound and the first half of the condition holds for each
        // row, so one query serves both a single account and the whole list.
        return readReconciliations("?1 IS NULL OR r.account_id = ?1", {SQLValue(accountID)}, c);
    });
}

// Gathers what the user can tick or untick: lines already ticked here, apart from those making up
// the opening balance, and lines ticked nowhere up to the statement date. Amounts are in natural
// sign, so they add up to the cleared total directly.
std::vector<ReconcileLine> ReconciliationStore::reconcileLines(std::int64_t reconciliationID) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        std::vector<ReconcileLine> lines;
        // The left join looks for a tick in any reconciliation. A line ticked in another one has a
        // t row with a different reconciliation_id, so it meets neither branch and is not offered
        // twice. Lines ticked here stay listed whatever their date.
        const SQLRows rows = c.query(
            std::string("SELECT l.entry_id, l.ord, e.date, e.memo, (l.debit - l.credit) * ") + naturalSign +
                ", t.entry_id IS NOT NULL\n"
                "FROM reconciliations r JOIN accounts a ON a.id = r.account_id\n"
                "    JOIN journal_lines l ON l.account_id = r.account_id JOIN journal_entries e ON e.id = l.entry_id\n"
                "    LEFT JOIN cleared_lines t ON t.entry_id = l.entry_id AND t.ord = l.ord\n"
                "WHERE r.id = ?1 AND ((t.reconciliation_id = ?1 AND NOT " +
                openingLine +
                ")\n"
                "    OR (t.entry_id IS NULL AND e.date <= r.statement_date AND NOT " +
                untickedPair + "))\nORDER BY e.date, e.id, l.ord",
            {reconciliationID});
        for (const SQLRow& row : rows)
            lines.push_back({row[0].intValue().value_or(0), row[1].intValue().value_or(0),
                             row[2].textValue().value_or(""), row[3].textValue().value_or(""),
                             row[4].intValue().value_or(0), row[5].intValue() == 1});
        return lines;
    });
}

// An account's first reconciliation uses periodStart and openingCents to build its opening
// balance. For later ones both are set aside, as the opening is carried from the previous ending
// balance; openingCents is still held to the size limit.
std::int64_t ReconciliationStore::startReconciliation(std::int64_t accountID, const std::string& periodStart,
                                                      const std::string& statementDate, std::int64_t openingCents,
                                                      std::int64_t endingCents, std::optional<std::int64_t> statement) {
    requireBalance(openingCents);
    requireBalance(endingCents);
    return core_.custodyTransaction([&](const SQLConnection& c) {
        const std::vector<Reconciliation> earlier = readReconciliations("r.account_id = ?1", {accountID}, c);
        // One open reconciliation per account at a time, since an open one has no settled ending
        // balance to carry forward.
        for (const Reconciliation& r : earlier)
            if (!r.finished) throw LedgerError("Finish or discard this account's open reconciliation first.");
        // An equal date is refused too, because readReconciliations carries a balance only from a
        // strictly earlier statement date.
        if (!earlier.empty() && statementDate <= earlier[0].statementDate)
            throw LedgerError("This account is reconciled through " + abbreviatedDay(earlier[0].statementDate) +
                              ". Choose a later statement date, or Reopen that reconciliation below.");
        // Days are compared as text, which follows calendar order once both have the day format,
        // so the format is checked before the comparison. A period of a single day is allowed.
        if (!isDayText(statementDate) || (earlier.empty() && (!isDayText(periodStart) || periodStart > statementDate)))
            throw LedgerError("The period needs a start on or before its end.");
        // period_start is stored for the first reconciliation only. openingLine and foldEarlyLines
        // read it to tell which ticked lines form the opening balance, so filling it in for later
        // ones would shift their lines out of the cleared total.
        c.execute("INSERT INTO reconciliations (account_id, statement_date, ending_cents, period_start)\n"
                  "VALUES (?1, ?2, ?3, ?4)",
                  {accountID, statementDate, endingCents, earlier.empty() ? SQLValue(periodStart) : SQLValue()});
        // Read before any tick or entry is inserted, as each insert on this connection can replace
        // the last row id.
        const std::int64_t id = c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
        if (statement) tickStatementLines(id, accountID, statementDate, *statement, c);
        std::vector<CustodyEvent> events;
        if (!earlier.empty()) return Custodied<std::int64_t>{std::move(events), id};
        const std::int64_t sign = accountSign(accountID, c);
        std::int64_t early = 0;
        // Everything unticked before the period belongs to the opening balance, so it is ticked
        // here and summed, and does not turn up later as outstanding.
        for (const OpenLine& line : untickedLines(accountID, periodStart, true, c)) {
            tick(id, line.entryID, line.ord, c);
            early = reconciledSum(early, line.debitLessCredit);
        }
        // The entered opening is in natural sign and is turned into debit less credit before
        // comparing. For an asset with an opening of 100000 and early lines of 80000, 20000 is
        // debited; for a liability, -100000 less -80000 gives -20000, a credit.
        const std::int64_t needed = reconciledDifference(times(openingCents, sign), early);
        if (needed == 0) return Custodied<std::int64_t>{std::move(events), id};
        // Dated the day before the period so that openingLine counts it as opening balance. On the
        // start date itself it would count as cleared during the period.
        auto [entry, event] = postTicked(id, accountID, needed, preferredAccount(AccountType::equity, "3000", c),
                                         dayBefore(periodStart), "Opening balance", c);
        // Remembered so that discardReconciliation can reverse it, and so that its date can mark
        // the opening when no period start is stored.
        c.execute("UPDATE reconciliations SET opening_entry = ?2 WHERE id = ?1", {id, entry});
        events.push_back(std::move(event));
        return Custodied<std::int64_t>{std::move(events), id};
    });
}

void ReconciliationStore::setCleared(bool cleared, std::int64_t entryID, std::int64_t ord,
                                     std::int64_t reconciliationID) {
    // Membership is checked against the list offered to the user, which rules out opening lines,
    // lines ticked in another reconciliation and unticked lines after the statement date.
    const std::vector<ReconcileLine> lines = reconcileLines(reconciliationID);
    if (std::none_of(lines.begin(), lines.end(),
                     [&](const ReconcileLine& line) { return line.entryID == entryID && line.ord == ord; }))
        throw LedgerError("That line isn't part of this reconciliation.");
    core_.database().transaction([&](const SQLConnection& c) {
        // reconcileLines also answers for finished reconciliations, so passing the check above
        // does not mean ticks may still change.
        requireOpen(reconciliationID, c);
        if (cleared)
            c.execute("INSERT OR IGNORE INTO cleared_lines (reconciliation_id, entry_id, ord) VALUES (?1, ?2, ?3)",
                      {reconciliationID, entryID, ord});
        else
            c.execute("DELETE FROM cleared_lines WHERE reconciliation_id = ?1 AND entry_id = ?2 AND ord = ?3",
                      {reconciliationID, entryID, ord});
        return 0;
    });
}

void ReconciliationStore::adjustReconciliation(std::int64_t reconciliationID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        requireOpen(reconciliationID, c);
        const auto r = readReconciliation(reconciliationID, c);
        if (!r || r->difference() == 0) throw LedgerError("There's no difference to adjust.");
        // The difference is in natural sign while postTicked wants debit less credit. A difference
        // of 1000 debits an asset by 1000 but credits a liability by 1000.
        const std::int64_t amount = times(r->difference(), accountSign(r->accountID, c));
        // A debit to the account is balanced by a credit to revenue, and a credit by a debit to
        // expense, so the offset depends on the converted amount and not on the sign of the
        // difference.
        const std::int64_t other = amount > 0 ? preferredAccount(AccountType::revenue, "4200", c)
                                              : preferredAccount(AccountType::expense, "6900", c);
        // Dated on the statement date, so the ticked line counts as cleared and not as opening,
        // which brings the difference to zero.
        return std::vector<CustodyEvent>{
            postTicked(reconciliationID, r->accountID, amount, other, r->statementDate, "Reconciliation adjustment", c)
                .second};
    });
}

void ReconciliationStore::finishReconciliation(std::int64_t reconciliationID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        requireOpen(reconciliationID, c);
        const auto r = readReconciliation(reconciliationID, c);
        // The difference is worked out again inside the transaction, so ticks or entries changed
        // since the user last looked are taken into account.
        if (!r || r->difference() != 0) throw LedgerError("The difference must be 0.00 to finish.");
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // A value here is what marks the reconciliation finished. From then on ticks are locked by
        // requireOpen, and the ending balance becomes the opening of the next one.
        c.execute("UPDATE reconciliations SET finished_at = ?2 WHERE id = ?1", {reconciliationID, now});
        return std::vector<CustodyEvent>{{"reconciliation_finished",
                                          std::nullopt,
                                          {{"reconciliation", std::to_string(reconciliationID)},
                                           {"account", std::to_string(r->accountID)},
                                           {"statement_date", r->statementDate}},
                                          {}}};
    });
}

// Limited to the newest because later reconciliations take their opening from earlier ones. Ticks
// and posted entries stay as they are; only the finished mark is cleared.
void ReconciliationStore::reopenReconciliation(std::int64_t reconciliationID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        const SQLRows account = c.query("SELECT account_id FROM reconciliations WHERE id = ?1", {reconciliationID});
        const auto all = account.empty() ? std::vector<Reconciliation>{}
                                         : readReconciliations("r.account_id = ?1", {account[0][0]}, c);
        // An unknown id finds no account and leaves the list empty, so it is refused with the same
        // message.
        if (all.empty() || all[0].id != reconciliationID)
            throw LedgerError("Only the account's last reconciliation can be reopened.");
        c.execute("UPDATE reconciliations SET finished_at = NULL WHERE id = ?1", {reconciliationID});
        return std::vector<CustodyEvent>{
            {"reconciliation_reopened",
             std::nullopt,
             {{"reconciliation", std::to_string(reconciliationID)}, {"account", std::to_string(all[0].accountID)}},
             {}}};
    });
}

void ReconciliationStore::discardReconciliation(std::int64_t reconciliationID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        requireOpen(reconciliationID, c);
        // Collected before the delete, since the opening entry is looked up through the
        // reconciliation's own row. Other entries are found by the reconciliation key postTicked
        // put in their custody events. Entries already reversed are left out, as a second reversal
        // would undo the first.
        const SQLRows entries =
            c.query("SELECT e.id FROM journal_entries e\n"
                    "WHERE (e.id = (SELECT opening_entry FROM reconciliations WHERE id = ?1)\n"
                    "    OR e.id IN (SELECT CAST(json_extract(v.payload, '$.entry') AS INTEGER) FROM custody_events v\n"
                    "        WHERE v.type = 'ledger_entry' AND json_extract(v.payload, '$.reconciliation') = ?2))\n"
                    "    AND NOT EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses = e.id)\n"
                    "ORDER BY e.id",
                    {reconciliationID, std::to_string(reconciliationID)});
        c.execute("DELETE FROM reconciliations WHERE id = ?1", {reconciliationID});
        std::vector<CustodyEvent> events;
        // The entries are cancelled by reversals, not removed, so the journal keeps both sides and
        // each reversal adds its own custody event.
        for (const SQLRow& row : entries)
            events.push_back(insertReversal(row[0].intValue().value_or(0), std::nullopt, c).second);
        return events;
    });
}

// Works on the caller's connection and returns its events unrecorded, leaving the transaction and
// the recording to the caller. Once lines are ticked, a further run no longer finds them, so
// repeating it posts nothing new.
std::vector<CustodyEvent> ReconciliationStore::foldEarlyLines(const SQLConnection& c) {
    std::vector<CustodyEvent> events;
    // The NOT EXISTS keeps just the account's earliest reconciliation, the only one with opening
    // lines; the others carry their opening from a predecessor.
    for (const SQLRow& row : c.query("SELECT r.id, r.account_id, r.period_start, o.date FROM reconciliations r\n"
                                     "LEFT JOIN journal_entries o ON o.id = r.opening_entry\n"
                                     "WHERE r.finished_at IS NOT NULL AND (r.period_start IS NOT NULL OR o.id IS NOT "
                                     "NULL)\n    AND NOT EXISTS (SELECT 1 FROM reconciliations q\n"
                                     "        WHERE q.account_id = r.account_id AND q.statement_date < "
                                     "r.statement_date)")) {
        const std::int64_t id = row[0].intValue().value_or(0), account = row[1].intValue().value_or(0);
        const std::optional<std::string> start = row[2].textValue();
        // The lines before the period start, or those on or before an opening entry kept without one.
        const std::string date = start ? dayBefore(*start) : row[3].textValue().value_or("");
        std::int64_t early = 0;
        // The day before the start is strictly before the period, while an opening entry's own
        // date is included. This mirrors the two branches of openingLine, so lines ticked here
        // count as opening balance.
        for (const OpenLine& line :
             start ? untickedLines(account, *start, true, c) : untickedLines(account, date, false, c)) {
            tick(id, line.entryID, line.ord, c);
            early = reconciledSum(early, line.debitLessCredit);
        }
        // Lines that net to zero are already ticked by now and leave the opening balance
        // unchanged, so no offsetting entry is needed.
        if (early == 0) continue;
        // The entry takes back what the late lines added. Late lines of 3000 raise the ticked
        // opening sum by 3000, and the ticked entry of -3000 returns it to the balance the
        // finished reconciliation was agreed at.
        events.push_back(postTicked(id, account, times(early, -1), preferredAccount(AccountType::equity, "3000", c),
                                    date, "Opening balance", c)
                             .second);
    }
    return events;
}

// Call this once the reversal and the replacement are both in the journal, as the query looks up
// the lines of each.
void ReconciliationStore::carryTicks(std::int64_t from, std::int64_t to, const SQLConnection& c) {
    // The first half ticks replacement lines with the same account and amounts, the second the
    // reversal's mirrored lines. A ticked debit of 5000 becomes 5000 - 5000 + 5000, still 5000.
    // The final EXISTS holds the halves together: without a matching replacement line the reversal
    // stays unticked too, and the old tick alone keeps the total.
    c.execute("INSERT OR IGNORE INTO cleared_lines (reconciliation_id, entry_id, ord)\n"
              "SELECT t.reconciliation_id, n.entry_id, n.ord\n"
              "FROM cleared_lines t JOIN journal_lines o ON o.entry_id = t.entry_id AND o.ord = t.ord\n"
              "    JOIN reconciliations r ON r.id = t.reconciliation_id\n"
              "    JOIN journal_lines n ON n.entry_id = ?2 AND n.account_id = r.account_id\n"
              "        AND n.debit = o.debit AND n.credit = o.credit\n"
              "WHERE t.entry_id = ?1\n"
              "UNION ALL\n"
              "SELECT t.reconciliation_id, m.entry_id, m.ord\n"
              "FROM cleared_lines t JOIN journal_lines o ON o.entry_id = t.entry_id AND o.ord = t.ord\n"
              "    JOIN reconciliations r ON r.id = t.reconciliation_id\n"
              "    JOIN journal_entries v ON v.reverses = ?1\n"
              "    JOIN journal_lines m ON m.entry_id = v.id AND m.account_id = o.account_id\n"
              "        AND m.debit = o.credit AND m.credit = o.debit\n"
              "WHERE t.entry_id = ?1 AND EXISTS (SELECT 1 FROM journal_lines n WHERE n.entry_id = ?2\n"
              "    AND n.account_id = r.account_id AND n.debit = o.debit AND n.credit = o.credit)",
              {from, to});
}

} // namespace qor
