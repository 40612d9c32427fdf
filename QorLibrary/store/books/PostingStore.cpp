// The posting run: brings the books in line with the library's categorised money movements,
// posting what is new, reversing what changed or went, and reporting what it leaves unposted.

#include "store/books/PostingStore.h"
#include "books/JournalEntry.h"
#include "store/books/ReconciliationStore.h"
#include "store/money/CoverageReads.h"
#include "store/money/CoverageStore.h"
#include "base/HomeCurrency.h"
#include "money/TransactionCategory.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace qor {

namespace {

constexpr std::int64_t largestPostable = 999'999'999'999'999;

// Statement transactions take their ledger account as bank lines do: their category's account, or without
// a category the account of the merchant rule their merchant matches. A statement whose funding account
// is not there yet gets one made, unless the caller only reads: then nothing is returned.
std::optional<std::vector<Postable>> statementPostables(const SQLConnection& c,
                                                        const std::set<std::string>& coveredKeys, bool onlyReads) {
    const CategoryAccountResolver resolve = categoryAccountResolver(c);
    FundingAccounts funding(c, true);
    std::map<std::int64_t, std::string> digests;
    for (const SQLRow& row : c.query("SELECT id, sha256 FROM documents"))
        if (auto sha = row[1].textValue()) digests[row[0].intValue().value_or(0)] = *sha;
    std::vector<Postable> postables;
    for (const StatementLine& line : CoverageStore::statementLines(c, &funding)) {
        const auto account = resolve(line.category, line.line.description);
        if (!account || coveredKeys.count(std::to_string(line.document) + "|" + std::to_string(line.ord))) continue;
        std::int64_t fundingID = 0;
        // The lines were read before any account was made: a statement's later lines take the one
        // its first line made.
        if (const auto known = line.account ? line.account : funding.account(line.statement)) {
            fundingID = *known;
        } else {
            if (onlyReads) return std::nullopt;
            const auto keys = funding.issuerKeys(line.statement);
            fundingID = FundingAccounts::createAccount(
                keys.empty() ? "" : keys.front(), FundingAccounts::accountName(line.statement), line.statement.card, c);
            funding.remember(line.statement, fundingID);
        }
        const auto sha = digests.find(line.document);
        postables.push_back({line.source, sha == digests.end() ? std::nullopt : std::optional(sha->second),
                             line.document, line.line.date, line.line.description, line.name,
                             std::llabs(line.line.cents), line.line.cents > 0, fundingID, *account});
    }
    return postables;
}

std::optional<std::string> badRowReason(const Postable& p) {
    if (p.date.empty()) return "it has no date";
    if (!isDayText(p.date)) return p.date + " isn't a date";
    if (p.cents > largestPostable) return "the amount is too large";
    return std::nullopt;
}

// What a run reads before it writes anything.
struct PostingReads {
    std::vector<CoveredLine> covered;
    std::vector<Postable> bank;
    std::vector<std::string> notes;
};

// Moves with every row written through the connection, and with every commit of another.
std::pair<std::int64_t, std::int64_t> writeMark(const SQLConnection& c) {
    return {sqlite3_total_changes64(c.pointer), c.query("PRAGMA data_version")[0][0].intValue().value_or(0)};
}

// What a run writes, worked out from its reads.
struct PostingPlan {
    LedgerPostResult result;                                     // the skipped texts; the counts come with the writes
    std::vector<std::pair<std::int64_t, std::string>> reversals; // the entry, its source
    std::vector<Postable> toPost;                                // in posting order
    std::map<std::string, std::int64_t> postedBefore;            // source to its entry before the run
};

PostingReads readMovements(const SQLConnection& c);
std::optional<PostingPlan> planPosting(PostingReads reads, const SQLConnection& c, bool onlyReads);
std::pair<LedgerPostResult, std::vector<CustodyEvent>> writePlan(PostingPlan plan, const SQLConnection& c);

std::vector<std::pair<std::int64_t, std::string>>
planReversals(std::map<std::string, Postable>& byS, const std::vector<CoveredLine>& covered, const SQLConnection& c);
std::vector<CustodyEvent> writeReversals(const std::vector<std::pair<std::int64_t, std::string>>& reversals,
                                         const SQLConnection& c);

} // namespace

PostingStore::PostingStore(StoreCore& core) : core_(core) {}

std::vector<std::string> PostingStore::unpostedStatementNotes(const SQLConnection& c) {
    std::vector<std::string> notes;
    const std::string statements = "FROM documents d JOIN cards c ON c.document_id = d.id";
    const std::string filed = "WHERE d.status = 'saved' AND d.duplicate_of IS NULL\n"
                              "    AND c.type IN ('bank_statement', 'card_statement')";
    for (const SQLRow& row : c.query(
             "SELECT d.name, p.page, p.note " + statements +
             "\n    JOIN pages p ON p.document_id = d.id AND p.page = (SELECT min(q.page) FROM pages q\n"
             "        WHERE q.document_id = d.id AND (q.note LIKE 'cut off%' OR q.note LIKE 'read incompletely%'))\n" +
             filed + " ORDER BY d.id"))
        notes.push_back(row[0].textValue().value_or("") + ": not posted, page " +
                        std::to_string(row[1].intValue().value_or(0) + 1) + " " + row[2].textValue().value_or(""));
    for (const SQLRow& row : c.query("SELECT d.name, c.currency " + statements + "\n" + filed +
                                         " AND c.currency IS NOT NULL AND c.currency != ?1 ORDER BY d.id",
                                     {HomeCurrency::cachedCode()}))
        notes.push_back(row[0].textValue().value_or("") + ": not posted, in " + row[1].textValue().value_or(""));
    return notes;
}

std::pair<std::int64_t, std::vector<CustodyEvent>>
PostingStore::reverseChangedPostings(std::map<std::string, Postable>& byS, const SQLConnection& c) {
    std::vector<CustodyEvent> events = writeReversals(planReversals(byS, CoverageStore::coveredLines(c), c), c);
    return {static_cast<std::int64_t>(events.size()), std::move(events)};
}

namespace {

// The postings to reverse: of movements that changed or went. A reversed movement that is still
// there stays in byS to be posted anew; an unchanged one leaves it.
std::vector<std::pair<std::int64_t, std::string>>
planReversals(std::map<std::string, Postable>& byS, const std::vector<CoveredLine>& covered, const SQLConnection& c) {
    std::set<std::string> savedShas, allShas;
    for (const SQLRow& row : c.query("SELECT d.sha256 FROM documents d JOIN cards c ON c.document_id = d.id\n"
                                     "WHERE d.status = 'saved'"))
        if (auto sha = row[0].textValue()) savedShas.insert(*sha);
    for (const SQLRow& row : c.query("SELECT sha256 FROM documents"))
        if (auto sha = row[0].textValue()) allShas.insert(*sha);
    std::set<std::string> goneCovered;
    for (const CoveredLine& line : covered)
        if (line.importID) goneCovered.insert(line.source);
    std::vector<std::pair<std::int64_t, std::string>> reversals;
    for (const SQLRow& row : c.query("SELECT source, sha256, entry_id, signature FROM ledger_sources\n"
                                     "WHERE source NOT LIKE 'asset:%'")) {
        const std::string source = row[0].textValue().value_or("");
        std::optional<Postable> p;
        if (auto it = byS.find(source); it != byS.end()) {
            p = std::move(it->second);
            byS.erase(it);
        }
        const auto signature = row[3].textValue();
        if ((p && signature == p->signature()) || (!p && !signature)) continue;
        const auto sha = row[1].textValue();
        const bool reverse = !sha || savedShas.count(*sha) || !allShas.count(*sha) || goneCovered.count(source);
        if (!reverse) continue;
        reversals.emplace_back(row[2].intValue().value_or(0), source);
        if (p) byS.emplace(source, std::move(*p));
    }
    return reversals;
}

std::vector<CustodyEvent> writeReversals(const std::vector<std::pair<std::int64_t, std::string>>& reversals,
                                         const SQLConnection& c) {
    std::vector<CustodyEvent> events;
    for (const auto& [entry, source] : reversals) {
        events.push_back(insertReversal(entry, std::nullopt, c).second);
        c.execute("DELETE FROM ledger_sources WHERE source = ?1", {source});
    }
    return events;
}

} // namespace

std::pair<LedgerPostResult, std::vector<CustodyEvent>> PostingStore::postLedger(const SQLConnection& c) {
    return writePlan(*planPosting(readMovements(c), c, false), c);
}

namespace {

PostingReads readMovements(const SQLConnection& c) {
    return {CoverageStore::coveredLines(c), CoverageStore::bankPostables(c), PostingStore::unpostedStatementNotes(c)};
}

// Reads only, unless a statement needs its funding account made; with onlyReads it then gives up.
std::optional<PostingPlan> planPosting(PostingReads reads, const SQLConnection& c, bool onlyReads) {
    const std::vector<CoveredLine>& covered = reads.covered;
    std::set<std::string> coveredKeys;
    for (const CoveredLine& line : covered)
        coveredKeys.insert(std::to_string(line.document) + "|" + std::to_string(line.ord));
    std::optional<std::vector<Postable>> postables = statementPostables(c, coveredKeys, onlyReads);
    if (!postables) return std::nullopt;
    for (Postable& p : reads.bank) postables->push_back(std::move(p));

    PostingPlan plan;
    plan.result.skipped = std::move(reads.notes);
    for (const CoveredLine& line : covered)
        if (!line.importID) plan.result.skipped.push_back(line.name + ", " + line.merchant + ": not in the bank file");
    std::vector<const Postable*> valid;
    std::map<std::string, Postable> byS;
    for (const Postable& p : *postables) {
        if (auto reason = badRowReason(p)) {
            plan.result.skipped.push_back(p.origin + ", " + p.memo + ": " + *reason);
            continue;
        }
        valid.push_back(&p);
        byS.emplace(p.source, p);
    }
    for (const SQLRow& row : c.query("SELECT source, entry_id FROM ledger_sources"))
        plan.postedBefore[row[0].textValue().value_or("")] = row[1].intValue().value_or(0);
    plan.reversals = planReversals(byS, covered, c);
    std::vector<const Postable*> toPost;
    for (const Postable* p : valid)
        if (byS.count(p->source)) toPost.push_back(p);
    std::stable_sort(toPost.begin(), toPost.end(), [](const Postable* a, const Postable* b) {
        return std::tie(a->date, a->source) < std::tie(b->date, b->source);
    });
    plan.toPost.reserve(toPost.size());
    for (const Postable* p : toPost) plan.toPost.push_back(*p);
    return plan;
}

std::pair<LedgerPostResult, std::vector<CustodyEvent>> writePlan(PostingPlan plan, const SQLConnection& c) {
    LedgerPostResult result = std::move(plan.result);
    std::vector<CustodyEvent> events = writeReversals(plan.reversals, c);
    result.reversed = static_cast<std::int64_t>(events.size());
    for (const Postable& p : plan.toPost) {
        const JournalLine debit{p.inflow ? p.funding : p.account, p.cents, 0};
        const JournalLine credit{p.inflow ? p.account : p.funding, 0, p.cents};
        auto [id, event] = insertEntry({p.date, p.memo, p.documentID, std::nullopt, {debit, credit}}, c);
        c.execute("INSERT INTO ledger_sources (source, sha256, entry_id, signature) VALUES (?1, ?2, ?3, ?4)",
                  {p.source, SQLValue(p.sha256), id, p.signature()});
        // A changed movement's posting replaces its old one, and the old one's ticks go with it.
        if (const auto old = plan.postedBefore.find(p.source); old != plan.postedBefore.end())
            ReconciliationStore::carryTicks(old->second, id, c);
        events.push_back(std::move(event));
        ++result.posted;
    }
    for (CustodyEvent& event : ReconciliationStore::foldEarlyLines(c)) events.push_back(std::move(event));
    return {std::move(result), std::move(events)};
}

} // namespace

// The matching of bank lines to statements, the reading of the bank lines and the working out of
// what to reverse and post take most of a run's reading. They go first, each holding the store only
// while it reads, so that other calls get in between; the custody transaction then writes that plan
// when nothing was written since they began, and otherwise reads and plans again inside itself.
// Either way the run's changes commit together.
LedgerPostResult PostingStore::postToBooks() {
    LibraryDatabase& database = core_.database();
    const auto since = database.withConnection(writeMark);
    // The store's lock is not handed over in turn: a run that took it straight back would keep
    // out a call that waited, so it lets a moment pass between its reads.
    const auto giveWay = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    PostingReads reads;
    reads.covered = coveredLinesMatchedAfterReading(database);
    giveWay();
    reads.bank = database.withConnection([](const SQLConnection& c) { return CoverageStore::bankPostables(c); });
    giveWay();
    reads.notes = database.withConnection([](const SQLConnection& c) { return unpostedStatementNotes(c); });
    giveWay();
    std::optional<PostingPlan> plan =
        database.withConnection([&](const SQLConnection& c) { return planPosting(std::move(reads), c, true); });
    giveWay();
    return core_.custodyTransaction([&](const SQLConnection& c) {
        if (!plan || writeMark(c) != since) plan = planPosting(readMovements(c), c, false);
        auto [result, events] = writePlan(std::move(*plan), c);
        return Custodied<LedgerPostResult>{std::move(events), std::move(result)};
    });
}

std::optional<std::int64_t> PostingStore::postedAccount(const std::string& source) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (int split = 0; split < 2; ++split) {
        const std::size_t bar = source.find('|', start);
        if (bar == std::string::npos) break;
        pieces.push_back(source.substr(start, bar - start));
        start = bar + 1;
    }
    pieces.push_back(source.substr(start));
    std::string key;
    if (pieces.size() == 3) {
        const std::size_t bar = pieces[2].rfind('|');
        const std::string merchant = bar == std::string::npos ? "" : pieces[2].substr(0, bar);
        const std::string cents = bar == std::string::npos ? "" : pieces[2].substr(bar + 1);
        key = "|" + pieces[1] + "|" + cents + "|" + merchant;
    }
    std::int64_t document = 0;
    if (!pieces[0].empty() &&
        std::all_of(pieces[0].begin(), pieces[0].end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
        pieces[0].size() < 19)
        document = std::stoll(pieces[0]);
    return core_.database().withConnection([&](const SQLConnection& c) -> std::optional<std::int64_t> {
        const SQLRows rows =
            c.query("SELECT l.account_id FROM ledger_sources s\n"
                    "JOIN journal_lines l ON l.entry_id = s.entry_id AND l.debit > 0\n"
                    "LEFT JOIN documents d ON d.id = ?2\n"
                    "WHERE s.source = ?1 OR (s.source LIKE 'doc:%' AND substr(s.source, instr(s.source, '|') + 1) = "
                    "d.sha256 || ?3)\n"
                    "ORDER BY s.source LIMIT 1",
                    {source, document, key});
        if (rows.empty()) return std::nullopt;
        return rows[0][0].intValue();
    });
}

} // namespace qor
