// The posting run: brings the books in line with the library's categorised money movements,
// posting what is new, reversing what changed or went, and reporting what it leaves unposted.

#include "store/books/BookStore.h"
#include "store/money/MoneyStore.h"

#include "base/HomeCurrency.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace qor {

namespace {

// Movements become journal entries here, and ledger_sources remembers for each source key the
// entry and the signature it was posted with. postRead gathers the valid movements in byS, and
// reversePostings takes out each one that already has a posting, putting back those whose posting
// it reversed. What is left in byS is what gets posted, so a movement with an unchanged signature
// causes no write. The custody events of reversals and new entries gather in one list that goes
// back to the caller with the result. Reversals must come before inserts, because a changed
// movement uses its source key again.
constexpr std::int64_t largestPostable = 999'999'999'999'999;

// Statement transactions take their ledger account as bank lines do: their category's account, or without
// a category the account of the merchant rule their merchant matches.
std::vector<Postable> statementPostables(const SQLConnection& c, const std::set<std::string>& coveredKeys) {
    // A covered transaction or one that resolves to no ledger account is skipped before the
    // funding account is looked at, so it never causes an account to be created.
    const CategoryAccountResolver resolve = categoryAccountResolver(c);
    FundingAccounts funding(c, true);
    // Documents without a digest are left out of the map. Their movements carry no sha256, and
    // reversePostings treats a posting without one as always open to reversal.
    std::map<std::int64_t, std::string> digests;
    for (const SQLRow& row : c.query("SELECT id, sha256 FROM documents"))
        if (auto sha = row[1].textValue()) digests[row[0].intValue().value_or(0)] = *sha;
    std::vector<Postable> postables;
    for (const StatementLine& line : MoneyStore::statementLines(c, &funding)) {
        const auto account = resolve(line.category, line.line.description);
        if (!account || coveredKeys.count(std::to_string(line.document) + "|" + std::to_string(line.ord))) continue;
        std::int64_t fundingID = 0;
        if (line.account) {
            fundingID = *line.account;
        } else {
            // The first issuer key names the new account's mapping. A statement with no keys at
            // all is mapped under the empty text.
            const auto keys = funding.issuerKeys(line.statement);
            fundingID = FundingAccounts::createAccount(
                keys.empty() ? "" : keys.front(), FundingAccounts::accountName(line.statement), line.statement.card, c);
            funding.remember(line.statement, fundingID);
        }
        const auto sha = digests.find(line.document);
        // The amount goes in without its sign and the direction in a flag. A line of -1250 cents
        // becomes 1250 with inflow false, and one of 1250 becomes 1250 with inflow true.
        postables.push_back({line.source, sha == digests.end() ? std::nullopt : std::optional(sha->second),
                             line.document, line.line.date, line.line.description, line.name,
                             std::llabs(line.line.cents), line.line.cents > 0, fundingID, *account});
    }
    return postables;
}

// Gives the first reason that applies, or nothing for a row that can be posted. The empty date is
// tested first because the next message starts with the date itself. An amount equal to the limit
// still passes.
std::optional<std::string> badRowReason(const Postable& p) {
    if (p.date.empty()) return "it has no date";
    if (!isDayText(p.date)) return p.date + " isn't a date";
    if (p.cents > largestPostable) return "the amount is too large";
    return std::nullopt;
}

// What a run reads before it writes anything.
struct PostingReads {
    // Statement transactions that bank files account for. One without an importID has no bank line
    // of its own: it is reported as missing from the bank file and still not posted from the
    // statement.
    std::vector<CoveredLine> covered;
    std::vector<Postable> bank;
    std::vector<std::string> notes;
};

// Moves with every row written through the connection, and with every commit of another.
std::pair<std::int64_t, std::int64_t> writeMark(const SQLConnection& c) {
    // Both counters are needed: data_version stays the same for commits made on this connection,
    // and the total of changes doesn't see other connections. Marks can be compared only when they
    // come from the same connection.
    return {sqlite3_total_changes64(c.pointer), c.query("PRAGMA data_version")[0][0].intValue().value_or(0)};
}

PostingReads readMovements(const SQLConnection& c);
std::pair<LedgerPostResult, std::vector<CustodyEvent>> postRead(PostingReads reads, const SQLConnection& c);

// Declared ahead because BookStore members further up than its body call it.
std::pair<std::int64_t, std::vector<CustodyEvent>>
reversePostings(std::map<std::string, Postable>& byS, const std::vector<CoveredLine>& covered, const SQLConnection& c);

} // namespace

// These notes only report. Nothing here filters the movements, and a statement that is both cut
// off and in another currency gets two notes.
std::vector<std::string> BookStore::unpostedStatementNotes(const SQLConnection& c) {
    std::vector<std::string> notes;
    const std::string statements = "FROM documents d JOIN cards c ON c.document_id = d.id";
    const std::string filed = "WHERE d.status = 'saved' AND d.duplicate_of IS NULL\n"
                              "    AND c.type IN ('bank_statement', 'card_statement')";
    // The subquery picks the lowest noted page, so a document with several such pages is named
    // once. Pages count from 0 in the table and from 1 in the note: page 2 reads as "page 3".
    for (const SQLRow& row : c.query(
             "SELECT d.name, p.page, p.note " + statements +
             "\n    JOIN pages p ON p.document_id = d.id AND p.page = (SELECT min(q.page) FROM pages q\n"
             "        WHERE q.document_id = d.id AND (q.note LIKE 'cut off%' OR q.note LIKE 'read incompletely%'))\n" +
             filed + " ORDER BY d.id"))
        notes.push_back(row[0].textValue().value_or("") + ": not posted, page " +
                        std::to_string(row[1].intValue().value_or(0) + 1) + " " + row[2].textValue().value_or(""));
    // A statement with no currency recorded gets no note, since only a known code that differs
    // from the home currency is listed.
    for (const SQLRow& row : c.query("SELECT d.name, c.currency " + statements + "\n" + filed +
                                         " AND c.currency IS NOT NULL AND c.currency != ?1 ORDER BY d.id",
                                     {HomeCurrency::cachedCode()}))
        notes.push_back(row[0].textValue().value_or("") + ": not posted, in " + row[1].textValue().value_or(""));
    return notes;
}

// byS must hold every movement that should stand, keyed by source, because a posting whose source
// is missing from it counts as gone.
std::pair<std::int64_t, std::vector<CustodyEvent>>
BookStore::reverseChangedPostings(std::map<std::string, Postable>& byS, const SQLConnection& c) {
    return reversePostings(byS, MoneyStore::coveredLines(c), c);
}

namespace {

std::pair<std::int64_t, std::vector<CustodyEvent>>
reversePostings(std::map<std::string, Postable>& byS, const std::vector<CoveredLine>& covered, const SQLConnection& c) {
    // Two sets tell apart a document that is saved and has a card, one that exists in some other
    // state, and one that is no longer in the library.
    std::set<std::string> savedShas, allShas;
    for (const SQLRow& row : c.query("SELECT d.sha256 FROM documents d JOIN cards c ON c.document_id = d.id\n"
                                     "WHERE d.status = 'saved'"))
        if (auto sha = row[0].textValue()) savedShas.insert(*sha);
    for (const SQLRow& row : c.query("SELECT sha256 FROM documents"))
        if (auto sha = row[0].textValue()) allShas.insert(*sha);
    // A statement transaction now matched to a bank line is posted from that line, so its own
    // earlier posting may go whatever state its document is in.
    std::set<std::string> goneCovered;
    for (const CoveredLine& line : covered)
        if (line.importID) goneCovered.insert(line.source);
    std::vector<CustodyEvent> events;
    // Sources starting with "asset:" are left alone. They are not among the movements in byS and
    // would otherwise look like postings whose movement went.
    for (const SQLRow& row : c.query("SELECT source, sha256, entry_id, signature FROM ledger_sources\n"
                                     "WHERE source NOT LIKE 'asset:%'")) {
        const std::string source = row[0].textValue().value_or("");
        std::optional<Postable> p;
        // The movement leaves byS as soon as a posting is found for it, and returns only if that
        // posting is reversed.
        if (auto it = byS.find(source); it != byS.end()) {
            p = std::move(it->second);
            byS.erase(it);
        }
        const auto signature = row[3].textValue();
        // Equal signatures mean nothing changed. A posting with neither a movement nor a signature
        // is left as it is, while a movement whose posting has no signature counts as changed.
        if ((p && signature == p->signature()) || (!p && !signature)) continue;
        const auto sha = row[1].textValue();
        // If the document exists but isn't saved with a card, the posting stands. A changed
        // movement of such a document also stays out of byS, so it isn't posted a second time
        // beside the old entry.
        const bool reverse = !sha || savedShas.count(*sha) || !allShas.count(*sha) || goneCovered.count(source);
        if (!reverse) continue;
        events.push_back(insertReversal(row[2].intValue().value_or(0), std::nullopt, c).second);
        // The row must go before the movement returns to byS, since postRead inserts a new row
        // under the same source.
        c.execute("DELETE FROM ledger_sources WHERE source = ?1", {source});
        if (p) byS.emplace(source, std::move(*p));
    }
    return {static_cast<std::int64_t>(events.size()), std::move(events)};
}

} // namespace

std::pair<LedgerPostResult, std::vector<CustodyEvent>> BookStore::postLedger(const SQLConnection& c) {
    return postRead(readMovements(c), c);
}

namespace {

// The order follows the fields of PostingReads. postToBooks fills the same fields one by one, so a
// new field has to be read in both places.
PostingReads readMovements(const SQLConnection& c) {
    return {MoneyStore::coveredLines(c), MoneyStore::bankPostables(c), BookStore::unpostedStatementNotes(c)};
}

std::pair<LedgerPostResult, std::vector<CustodyEvent>> postRead(PostingReads reads, const SQLConnection& c) {
    const std::vector<CoveredLine>& covered = reads.covered;
    // The key is document and position, such as "12|3". It must be built exactly as
    // statementPostables builds it, or covered transactions would be posted twice.
    std::set<std::string> coveredKeys;
    for (const CoveredLine& line : covered)
        coveredKeys.insert(std::to_string(line.document) + "|" + std::to_string(line.ord));
    std::vector<Postable> postables = statementPostables(c, coveredKeys);
    for (Postable& p : reads.bank) postables.push_back(std::move(p));

    LedgerPostResult result;
    result.skipped = std::move(reads.notes);
    for (const CoveredLine& line : covered)
        if (!line.importID) result.skipped.push_back(line.name + ", " + line.merchant + ": not in the bank file");
    // These pointers lead into postables, which must not grow or be reordered from here on. byS
    // holds copies, so reversePostings can move from them freely.
    std::vector<const Postable*> valid;
    std::map<std::string, Postable> byS;
    for (const Postable& p : postables) {
        // A row left out here is missing from byS too, so an earlier posting of the same source is
        // treated as one whose movement went.
        if (auto reason = badRowReason(p)) {
            result.skipped.push_back(p.origin + ", " + p.memo + ": " + *reason);
            continue;
        }
        valid.push_back(&p);
        byS.emplace(p.source, p);
    }
    // Read before the reversals, which delete rows of this table. Afterwards nothing would tell
    // which entry a changed movement had before.
    std::map<std::string, std::int64_t> postedBefore;
    for (const SQLRow& row : c.query("SELECT source, entry_id FROM ledger_sources"))
        postedBefore[row[0].textValue().value_or("")] = row[1].intValue().value_or(0);
    auto [reversed, events] = reversePostings(byS, covered, c);
    result.reversed = reversed;
    std::vector<const Postable*> toPost;
    for (const Postable* p : valid)
        if (byS.count(p->source)) toPost.push_back(p);
    // Entries are inserted by date and then by source, so statement and bank movements mix in date
    // order and the order doesn't depend on how they were read.
    std::stable_sort(toPost.begin(), toPost.end(), [](const Postable* a, const Postable* b) {
        return std::tie(a->date, a->source) < std::tie(b->date, b->source);
    });
    for (const Postable* p : toPost) {
        // Money in debits the funding account and money out credits it. A payment of 1250 cents
        // debits the category's account by 1250 and credits the funding account by 1250.
        const JournalLine debit{p->inflow ? p->funding : p->account, p->cents, 0};
        const JournalLine credit{p->inflow ? p->account : p->funding, 0, p->cents};
        auto [id, event] = insertEntry({p->date, p->memo, p->documentID, std::nullopt, {debit, credit}}, c);
        c.execute("INSERT INTO ledger_sources (source, sha256, entry_id, signature) VALUES (?1, ?2, ?3, ?4)",
                  {p->source, SQLValue(p->sha256), id, p->signature()});
        // A changed movement's posting replaces its old one, and the old one's ticks go with it.
        if (const auto old = postedBefore.find(p->source); old != postedBefore.end())
            BookStore::carryTicks(old->second, id, c);
        events.push_back(std::move(event));
        ++result.posted;
    }
    for (CustodyEvent& event : BookStore::foldEarlyLines(c)) events.push_back(std::move(event));
    return {std::move(result), std::move(events)};
}

} // namespace

// The matching of bank lines to statements and the reading of the bank lines take most of a run.
// They go first, each holding the store only while it reads, so that other calls get in between;
// the custody transaction then posts from them when nothing was written since they began, and
// otherwise reads them again inside itself. Either way the run's changes commit together.
LedgerPostResult BookStore::postToBooks() {
    LibraryDatabase& database = core_.database();
    // Taken before the first read, so that a write landing between any two of the reads shows as a
    // changed mark.
    const auto since = database.withConnection(writeMark);
    // The store's lock is not handed over in turn: a run that took it straight back would keep
    // out a call that waited, so it lets a moment pass between its reads.
    const auto giveWay = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    PostingReads reads;
    reads.covered = database.withConnection([](const SQLConnection& c) { return MoneyStore::coveredLines(c); });
    giveWay();
    reads.bank = database.withConnection([](const SQLConnection& c) { return MoneyStore::bankPostables(c); });
    giveWay();
    reads.notes = database.withConnection([](const SQLConnection& c) { return unpostedStatementNotes(c); });
    giveWay();
    return core_.custodyTransaction([&](const SQLConnection& c) {
        // Statement transactions are not among the early reads: postRead takes them inside the
        // transaction, because turning them into movements can create funding accounts.
        if (writeMark(c) != since) reads = readMovements(c);
        auto [result, events] = postRead(std::move(reads), c);
        return Custodied<LedgerPostResult>{std::move(events), std::move(result)};
    });
}

} // namespace qor
