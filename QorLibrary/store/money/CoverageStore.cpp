// Statement coverage: the statement transactions that imported bank lines stand for, the category and
// records covered bank lines take over from them, and a document's bank-line coverage, the lines
// elsewhere that record the same payments as its own.

#include "base/HomeCurrency.h"
#include "store/money/CoverageStore.h"
#include "money/BillCards.h"
#include "store/money/CategoryStore.h"
#include "store/money/CoverageReads.h"
#include "books/JournalEntry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace qor {

// Reads imported bank rows and saved statement transactions, and decides account by account which
// statement lines the bank rows already stand for. The reading steps fill one plain structure and
// the matching runs over it afterwards, so a caller can let the connection go in between. The
// covered lines found this way feed later steps: handing categories to bank rows, and leaving
// covered statement lines out when a document's payments are looked for elsewhere. That search
// gathers card lines and bank rows of equal amounts, sorts them and pairs them. Static methods
// work on a connection the caller holds, while the others take one from the core.
CoverageStore::CoverageStore(StoreCore& core) : core_(core) {}

namespace {

// One imported bank line, reduced to what matching needs. The description is left out because
// pairing is given an empty one for the bank side.
struct BankRow {
    std::int64_t id = 0;
    std::int64_t account = 0;
    std::string date;
    // Signed: above zero is money into the account, below zero money out, the same sense
    // statementLines gives its amounts.
    std::int64_t cents = 0;
};

// Without an account the rows of the whole table are read. The order by id fixes the order in
// which the matching sees them, and null columns become 0 or an empty date.
std::vector<BankRow> bankRows(const SQLConnection& c, std::optional<std::int64_t> account = std::nullopt) {
    std::vector<BankRow> rows;
    std::vector<SQLValue> values;
    if (account) values.emplace_back(*account);
    c.each(std::string("SELECT id, account_id, date, cents FROM bank_imports ") +
               (account ? "WHERE account_id = ?1 " : "") + "ORDER BY id",
           values, [&](const SQLStep& row) {
               rows.push_back({row.integer(0).value_or(0), row.integer(1).value_or(0), row.textValue(2).value_or(""),
                               row.integer(3).value_or(0)});
           });
    return rows;
}

// True when either the line's date or its post date falls in a run, widened by that many days at
// both ends. For a run of days 100 to 110, day 112 is inside with widen 3 and outside with widen
// 0. A missing or unreadable date is passed over, so a line with neither date usable is in no run.
bool inRuns(const BankLine& line, const std::vector<std::pair<std::int64_t, std::int64_t>>& runs, std::int64_t widen) {
    for (const auto& text : {std::optional(line.date), line.postDate}) {
        const auto day = text ? dayNumber(*text) : std::nullopt;
        if (!day) continue;
        for (const auto& [start, end] : runs)
            if (*day >= start - widen && *day <= end + widen) return true;
    }
    return false;
}

// The account's covered lines, each with the statement line it stands for.
std::vector<std::pair<const StatementLine*, CoveredLine>>
accountCoverage(const std::vector<const BankRow*>& bank, const std::vector<const StatementLine*>& statement,
                const std::set<std::pair<std::int64_t, std::int64_t>>& released, const std::set<std::string>& cleared) {
    // Both vectors are filled in the order of `bank`, so an index returned by the matching leads
    // straight back to the bank row and its id.
    std::vector<std::string> dates;
    std::vector<BankLine> bankSide;
    for (const BankRow* row : bank) {
        dates.push_back(row->date);
        bankSide.push_back({row->date, "", row->cents, std::nullopt});
    }
    const auto runs = dateRuns(dates);
    std::vector<const StatementLine*> candidates;
    std::vector<BankLine> candidateLines;
    for (const StatementLine* line : statement) {
        // Lines more than three days outside the runs are dropped before pairing. The margin
        // equals the tolerance handed to matchBankLines, so the two threes belong together: a
        // smaller margin here would hide lines from the matching.
        if (!inRuns(line->line, runs, 3)) continue;
        candidates.push_back(line);
        candidateLines.push_back(line->line);
    }
    // Holds, for each candidate, the index of its bank row. It stays empty for a candidate that
    // found no partner, which is then judged by its date alone.
    std::vector<std::optional<std::size_t>> pairedWith(candidates.size());
    for (const auto& [b, c] : matchBankLines(bankSide, candidateLines, 3)) pairedWith[c] = b;
    std::vector<std::pair<const StatementLine*, CoveredLine>> covered;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const StatementLine& s = *candidates[i];
        std::optional<std::int64_t> importID;
        if (pairedWith[i]) {
            // A paired line is covered whatever else is recorded about it; release and clearing
            // are consulted just for unpaired lines.
            importID = bank[*pairedWith[i]]->id;
        } else if (released.count({s.document, s.ord}) || cleared.count(s.source) || !inRuns(s.line, runs, 0)) {
            continue;
        }
        // The last value is the link key, which categorizeCoveredBankLines later replaces with the
        // bank line's own. It is built from document, date, description and the amount without its
        // sign: document 42 with -450 cents gives "42|date|description|450". Another form here
        // would no longer find what is stored under that key.
        covered.emplace_back(&s, CoveredLine{s.document, s.ord, importID, s.kind, s.name, s.line.description,
                                             s.category, s.source,
                                             std::to_string(s.document) + "|" + s.line.date + "|" + s.line.description +
                                                 "|" + std::to_string(std::llabs(s.line.cents))});
    }
    return covered;
}

} // namespace

std::vector<StatementLine> CoverageStore::statementLines(const SQLConnection& c, FundingAccounts* funding) {
    // The lines are made as the statement steps, in place of keeping every value of every row first.
    // The cards are walked in document order and each one's transactions by position, so the lines
    // come in the order asked for without SQLite sorting them all.
    // A line's key starts with its document's digest, which no other document shares, so the counts
    // are kept for one document at a time: a table of every line's key misses the cache at each line.
    std::unordered_map<std::string, std::int64_t> occurrences;
    // The count restarts when this changes, which is right just as long as the query keeps a
    // document's rows together.
    std::optional<std::int64_t> countedDocument;
    std::vector<StatementLine> lines;
    // A document's lines come together and share its card, so its statement and account are worked
    // out at its first line; nothing else is asked between them, so the account found is the same.
    std::optional<std::int64_t> lastDocument;
    // Carried from one row to the next within a document, so both values must be set again at the
    // first accepted line of a new one.
    FundingAccounts::Statement statement;
    std::optional<std::int64_t> account;
    // A transaction without a date takes its card's, and the category lookup uses that same
    // fallback. The lookup goes by document, date, merchant and amount, so identical lines of one
    // document get the same category. Columns are read by position below: adding one in the middle
    // shifts the rest, including the four that fromStep takes from index 4.
    c.each("SELECT coalesce(t.date, c.date, ''), t.merchant, t.cents, t.kind, c.type, c.issuer, c.institution,\n"
           "    c.account_number,\n"
           "    (SELECT tc.category_id FROM transaction_categories tc WHERE tc.document_id = t.document_id\n"
           "        AND tc.date = coalesce(t.date, c.date, '') AND tc.merchant = t.merchant AND tc.cents = t.cents),\n"
           "    t.type, t.post_date, t.document_id, t.ord, d.name, d.sha256\n"
           "FROM cards c CROSS JOIN documents d ON d.id = c.document_id\n"
           "    CROSS JOIN transactions t ON t.document_id = c.document_id\n"
           "WHERE c.type IN ('bank_statement', 'card_statement') AND d.status = 'saved' AND d.duplicate_of IS NULL\n"
           "    AND " +
               std::string(incompleteReadingFilter) + " AND " + HomeCurrency::cardsCurrencyFilterSQL(1) +
               "\nORDER BY c.document_id, t.ord",
           {HomeCurrency::cachedCode()}, [&](const SQLStep& row) {
               const std::string date = row.textValue(0).value_or("");
               const std::string merchant = row.textValue(1).value_or("");
               const std::optional<std::int64_t> cents = row.integer(2);
               // The key uses the stored amount before any sign is given to it, and a missing
               // amount leaves its place empty.
               const std::string key = row.textValue(14).value_or("") + "|" + date + "|" +
                                       (cents ? std::to_string(*cents) : std::string()) + "|" + merchant;
               const std::int64_t document = row.integer(11).value_or(0);
               if (document != countedDocument) {
                   countedDocument = document;
                   occurrences.clear();
               }
               // Numbers identical lines of a document from 0, so two equal purchases get sources
               // starting "doc:0|" and "doc:1|" and stay distinct. The numbers follow the position
               // order of the query; another order would swap the sources of equal lines.
               const std::int64_t n = occurrences[key]++;
               // Stored amounts are expected to be positive, the direction coming from the
               // transaction's kind and type. Zero, negative, missing or oversized amounts and
               // unusable dates are skipped without an error.
               if (!isDayText(date) || !cents || *cents < 1 || *cents > 999'999'999'999'999) return;
               CardTransaction transaction;
               // An unknown or missing kind is read as a purchase, so the line is kept rather than
               // lost.
               transaction.kind = fromRawValue<CardTransaction::Kind>(row.textValue(3).value_or(""))
                                      .value_or(CardTransaction::Kind::purchase);
               if (auto type = row.textValue(9)) transaction.type = fromRawValue<CardTransaction::BankType>(*type);
               if (document != lastDocument) {
                   lastDocument = document;
                   statement = FundingAccounts::Statement::fromStep(row, 4);
                   // Without a funding resolver the account stays empty, and code that groups by
                   // account then leaves the line out.
                   account = funding ? funding->account(statement) : std::nullopt;
               }
               // Turns the unsigned amount into the bank's sense: 1250 cents becomes 1250 for a
               // credit and -1250 otherwise. Pairing with bank rows depends on both sides using
               // the same sign.
               const bool credit = transaction.isCredit(statement.card);
               lines.push_back({{date, merchant, credit ? *cents : -*cents, row.textValue(10)},
                                document,
                                row.integer(12).value_or(0),
                                row.textValue(13).value_or(""),
                                transaction.kind,
                                row.integer(8),
                                "doc:" + std::to_string(n) + "|" + key,
                                statement,
                                account});
           });
    return lines;
}

namespace {

// What the coverage is worked out from: read holding the store, matched without it.
struct CoverageReads {
    // Left empty when there is nothing to cover, which matchedCoverage takes as its sign to return
    // at once.
    std::vector<BankRow> bank;
    // Document and position of statement lines that date coverage may no longer hold.
    std::set<std::pair<std::int64_t, std::int64_t>> released;
    // Sources whose journal entry has at least one cleared line.
    std::set<std::string> cleared;
    // The matching keeps pointers into this vector and works out positions from them, so it must
    // not grow or be reordered while matching runs.
    std::vector<StatementLine> lines;
};

// Fills the two sets that keep an unpaired statement line from being covered by date alone. An
// entry with several cleared lines still gives its source once.
void readReleasedAndCleared(const SQLConnection& c, CoverageReads& reads) {
    for (const SQLRow& row : c.query("SELECT document_id, ord FROM released_lines"))
        reads.released.emplace(row[0].intValue().value_or(0), row[1].intValue().value_or(0));
    for (const SQLRow& row : c.query("SELECT s.source FROM ledger_sources s\n"
                                     "WHERE EXISTS (SELECT 1 FROM cleared_lines l WHERE l.entry_id = s.entry_id)"))
        if (auto source = row[0].textValue()) reads.cleared.insert(*source);
}

CoverageReads coverageReads(const SQLConnection& c) {
    CoverageReads reads;
    reads.bank = bankRows(c);
    // With no bank rows nothing can be covered, so the much larger statement reading is skipped.
    if (reads.bank.empty()) return reads;
    readReleasedAndCleared(c, reads);
    FundingAccounts funding(c, false);
    reads.lines = CoverageStore::statementLines(c, &funding);
    return reads;
}

// One account's: only its own statement lines cover its bank lines, so an account without any
// has none covered, and its bank lines are not read.
CoverageReads coverageReads(const SQLConnection& c, std::int64_t account) {
    CoverageReads reads;
    FundingAccounts funding(c, false);
    std::vector<StatementLine> lines = CoverageStore::statementLines(c, &funding);
    // An empty account also differs from the one asked for, so lines whose account could not be
    // found are removed here too.
    std::erase_if(lines, [&](const StatementLine& line) { return line.account != account; });
    if (lines.empty()) return reads;
    reads.lines = std::move(lines);
    reads.bank = bankRows(c, account);
    if (reads.bank.empty()) return reads;
    readReleasedAndCleared(c, reads);
    return reads;
}

// Groups both sides by account, matches each account by itself, and puts the results back into the
// order of the statement lines. It touches no database, so it can run after the connection is
// released.
std::vector<CoveredLine> matchedCoverage(const CoverageReads& reads) {
    if (reads.bank.empty()) return {};
    // Lines without an account are left out: there is no bank side to compare them with.
    std::map<std::int64_t, std::vector<const StatementLine*>> statementByAccount;
    for (const StatementLine& line : reads.lines)
        if (line.account) statementByAccount[*line.account].push_back(&line);
    std::map<std::int64_t, std::vector<const BankRow*>> bankByAccount;
    for (const BankRow& row : reads.bank) bankByAccount[row.account].push_back(&row);
    // The statement lines are read by document and position, each place once, so the covered lines
    // are put in that order by the line each stands for rather than sorted.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> at(reads.lines.size(), none);
    std::vector<CoveredLine> found;
    for (const auto& [account, rows] : bankByAccount)
        for (auto& [line, covered] :
             accountCoverage(rows, statementByAccount[account], reads.released, reads.cleared)) {
            // The pointer difference is the line's index. It holds because accountCoverage returns
            // pointers to the elements of reads.lines and not to copies.
            at[static_cast<std::size_t>(line - reads.lines.data())] = found.size();
            found.push_back(std::move(covered));
        }
    std::vector<CoveredLine> covered;
    covered.reserve(found.size());
    for (const std::size_t i : at)
        if (i != none) covered.push_back(std::move(found[i]));
    return covered;
}

} // namespace

// Reads and matches while the caller's connection is held, for callers already inside a larger
// piece of database work.
std::vector<CoveredLine> CoverageStore::coveredLines(const SQLConnection& c) {
    return matchedCoverage(coverageReads(c));
}

std::vector<CoveredLine> CoverageStore::coveredLines(const SQLConnection& c, std::int64_t account) {
    return matchedCoverage(coverageReads(c, account));
}

std::vector<CoveredLine> coveredLinesMatchedAfterReading(LibraryDatabase& database) {
    // The reads come back by value before matchedCoverage is entered, so the connection's scope
    // has ended when the matching begins.
    return matchedCoverage(database.withConnection([](const SQLConnection& c) { return coverageReads(c); }));
}

std::map<std::int64_t, std::vector<BankLine>> CoverageStore::statementBankLines(const SQLConnection& c) {
    FundingAccounts funding(c, false);
    std::map<std::int64_t, std::vector<BankLine>> byAccount;
    for (StatementLine& line : statementLines(c, &funding))
        if (line.account) byAccount[*line.account].push_back(std::move(line.line));
    // The sort is stable, so lines of the same day keep their document and position order from
    // statementLines.
    for (auto& [account, lines] : byAccount)
        std::stable_sort(lines.begin(), lines.end(),
                         [](const BankLine& a, const BankLine& b) { return a.date < b.date; });
    return byAccount;
}

std::map<std::int64_t, std::vector<BankLine>> CoverageStore::statementBankLines() {
    return core_.database().withConnection([](const SQLConnection& c) { return statementBankLines(c); });
}

std::vector<BankLine> CoverageStore::statementBankLines(std::int64_t account) {
    auto byAccount = statementBankLines();
    // Indexing the map creates an empty list for an account without statement lines, so the caller
    // gets no lines rather than an error. Moving out of it is fine because the map is local.
    return std::move(byAccount[account]);
}

// Affects date coverage alone: a released line that pairs with a bank row is still covered. Lines
// already worked out by a caller do not change until coverage is read again.
void CoverageStore::releaseLine(std::int64_t documentID, std::int64_t ord) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("INSERT OR IGNORE INTO released_lines (document_id, ord) VALUES (?1, ?2)", {documentID, ord});
    });
}

// Finds postings whose digest no longer belongs to a saved document with a card, and keeps those
// that bank rows account for by pairing or by date. It uses the same three-day pairing and date
// runs as accountCoverage, but does not consult released or cleared lines.
std::set<std::string> CoverageStore::coveredGoneSources(const SQLConnection& c) {
    const std::vector<BankRow> bank = bankRows(c);
    if (bank.empty()) return {};
    struct Gone {
        std::string source;
        BankLine line;
    };
    std::map<std::int64_t, std::vector<Gone>> goneByAccount;
    // Debit less credit gives the posting's effect on the account in the bank's sense: a credit of
    // 1250 becomes -1250, as a bank row paying out 1250 would show. Journal lines on accounts
    // without imports are left out, since no bank row could stand for them.
    for (const SQLRow& row :
         c.query("SELECT s.source, l.account_id, e.date, l.debit - l.credit FROM ledger_sources s\n"
                 "JOIN journal_entries e ON e.id = s.entry_id JOIN journal_lines l ON l.entry_id = e.id\n"
                 "WHERE s.sha256 IS NOT NULL AND s.sha256 NOT IN (SELECT d.sha256 FROM documents d\n"
                 "    JOIN cards c ON c.document_id = d.id WHERE d.status = 'saved')\n"
                 "    AND l.account_id IN (SELECT account_id FROM bank_imports)"))
        goneByAccount[row[1].intValue().value_or(0)].push_back(
            {row[0].textValue().value_or(""),
             {row[2].textValue().value_or(""), "", row[3].intValue().value_or(0), std::nullopt}});
    if (goneByAccount.empty()) return {};
    FundingAccounts funding(c, false);
    const std::vector<StatementLine> lines = statementLines(c, &funding);
    std::map<std::int64_t, std::vector<BankLine>> statementByAccount;
    for (const StatementLine& line : lines)
        if (line.account) statementByAccount[*line.account].push_back(line.line);
    std::map<std::int64_t, std::vector<const BankRow*>> bankByAccount;
    for (const BankRow& row : bank) bankByAccount[row.account].push_back(&row);
    std::set<std::string> sources;
    for (const auto& [account, rows] : bankByAccount) {
        std::vector<std::string> dates;
        std::vector<BankLine> bankSide;
        for (const BankRow* row : rows) {
            dates.push_back(row->date);
            bankSide.push_back({row->date, "", row->cents, std::nullopt});
        }
        const auto runs = dateRuns(dates);
        // Present statement lines compete in the same matching as the gone postings. Without them,
        // a bank row that belongs to a present statement line could be taken as proof for a gone
        // posting.
        std::vector<BankLine> candidates;
        for (const BankLine& line : statementByAccount[account])
            if (inRuns(line, runs, 3)) candidates.push_back(line);
        // Marks where the gone postings begin in `candidates`. With 5 statement lines ahead of
        // them, the posting at index 2 of `gone` is candidate 7, so nothing else may be added to
        // one vector without the other.
        const std::size_t firstGone = candidates.size();
        std::vector<const Gone*> gone;
        for (const Gone& posting : goneByAccount[account]) {
            if (!inRuns(posting.line, runs, 3)) continue;
            gone.push_back(&posting);
            candidates.push_back(posting.line);
        }
        std::set<std::size_t> paired;
        for (const auto& [b, candidate] : matchBankLines(bankSide, candidates, 3)) paired.insert(candidate);
        // A posting inside a run is covered even unpaired; one in the margin around a run needs a
        // pair.
        for (std::size_t g = 0; g < gone.size(); ++g)
            if (paired.count(firstGone + g) || inRuns(gone[g]->line, runs, 0)) sources.insert(gone[g]->source);
    }
    return sources;
}

CoverageStore::BillReads CoverageStore::billReads(const std::vector<std::int64_t>& bills,
                                                  const std::vector<CoveredLine>& covered) {
    // The set drops repeated bills, so each document's coverage is worked out once.
    const std::set<std::int64_t> documents(bills.begin(), bills.end());
    return core_.database().withConnection([&](const SQLConnection& c) {
        return BillReads{billCards(c, bills), bankLineCoverages(c, documents, covered)};
    });
}

std::vector<CoveredLine> CoverageStore::coveredLines() { return coveredLinesMatchedAfterReading(core_.database()); }

// For each covered line paired with a bank row, moves the records under the statement's link key
// to the row's import key, then fills the row's category if it has none. Lines covered by date
// alone have no bank row to receive anything and are skipped.
void CoverageStore::categorizeCoveredBankLines(const std::vector<CoveredLine>& covered, const SQLConnection& c) {
    std::vector<std::int64_t> imports;
    for (const CoveredLine& line : covered)
        if (line.importID) imports.push_back(*line.importID);
    if (imports.empty()) return;
    const MerchantRules rules = merchantRuleMap(c);
    // Only the covered lines' own: the others of the library are nothing to this.
    std::map<std::int64_t, std::string> uncategorised;
    // The ids are bound as one JSON array, so the statement text and its number of parameters stay
    // the same however many there are.
    for (const SQLRow& row : c.query("SELECT id, description FROM bank_imports WHERE category_id IS NULL\n"
                                     "    AND id IN (SELECT value FROM json_each(?1))",
                                     {nlohmann::json(imports).dump()}))
        uncategorised[row[0].intValue().value_or(0)] = row[1].textValue().value_or("");
    for (const CoveredLine& line : covered) {
        if (!line.importID) continue;
        // Runs before the category checks, so the records move even when the bank row already has
        // a category or a rule of its own.
        CategoryStore::rekeyTransaction(c, line.linkKey, "import:" + std::to_string(*line.importID), false);
        const auto bank = uncategorised.find(*line.importID);
        // A rule for the bank line's own text decides at posting time; the statement's choice waits.
        if (bank == uncategorised.end() || matchingRuleMerchant(bank->second, rules)) continue;
        // The category set on the statement line comes first, and a rule matching its merchant is
        // the fallback. With neither, the bank row stays uncategorised.
        const auto category = line.category ? line.category : ruleCategory(line.merchant, rules);
        if (!category) continue;
        c.execute("UPDATE bank_imports SET category_id = ?2 WHERE id = ?1", {*line.importID, *category});
    }
}

// Turns bank rows into postings between the bank account and the account their category or
// description resolves to. Rows that resolve to none are skipped without an error.
std::vector<Postable> CoverageStore::bankPostables(const SQLConnection& c) {
    const CategoryAccountResolver resolve = categoryAccountResolver(c);
    std::vector<Postable> postables;
    for (const SQLRow& row :
         c.query("SELECT b.id, b.account_id, b.date, b.description, b.cents, b.category_id, a.name\n"
                 "FROM bank_imports b JOIN accounts a ON a.id = b.account_id")) {
        const std::string description = row[3].textValue().value_or("");
        const auto account = resolve(row[5].intValue(), description);
        if (!account) continue;
        const std::int64_t cents = row[4].intValue().value_or(0);
        Postable p;
        // The same "import:" form that categorizeCoveredBankLines moves records to; the two must
        // stay alike for a posting and its records to meet.
        p.source = "import:" + std::to_string(row[0].intValue().value_or(0));
        p.date = row[2].textValue().value_or("");
        p.memo = description;
        p.origin = row[6].textValue().value_or("");
        // The one amount without a positive twin is left at the largest, which posting refuses as too large.
        p.cents = cents == INT64_MIN ? INT64_MAX : (cents < 0 ? -cents : cents);
        // The amount loses its sign, so this flag alone carries the direction: -1250 becomes 1250
        // with inflow false. Zero also counts as not an inflow.
        p.inflow = cents > 0;
        p.funding = row[1].intValue().value_or(0);
        p.account = *account;
        postables.push_back(std::move(p));
    }
    return postables;
}

namespace {

// Placed inside larger queries as a subquery, so it must return a single column named cents and
// take the document as ?1.
const char* const amountsOfDocument =
    "SELECT cents FROM transactions WHERE document_id = ?1 AND kind IN ('purchase', 'bill', 'fee', 'payment')";

using Candidate = std::pair<StatementMatch, Spending::Payment>;

// Lines whose amount is among `amounts`, a statement whose ?1 is `key`.
std::vector<Candidate> cardLineCandidates(const SQLConnection& c, const std::string& amounts, const SQLValue& key,
                                          const std::vector<CoveredLine>& covered) {
    // Amounts select the lines, so the document's own lines come back along with those of others,
    // and coverageOf needs both. A payment line counts just on a bank statement, and a statement
    // with an incomplete reading is left out. The currency takes ?2 because ?1 belongs to the
    // amounts subquery.
    const SQLRows rows = c.query(
        "SELECT d.id, d.name, t.ord, coalesce(t.date, c.date), t.merchant, t.cents,\n"
        "    c.type IN ('bank_statement', 'card_statement'), t.kind, c.due_date\n"
        "FROM transactions t JOIN cards c ON c.document_id = t.document_id JOIN documents d ON d.id = t.document_id\n"
        "WHERE d.status = 'saved' AND d.duplicate_of IS NULL\n"
        "    AND (t.kind IN ('purchase', 'bill', 'fee') OR (t.kind = 'payment' AND c.type = 'bank_statement'))\n"
        "    AND (c.type NOT IN ('bank_statement', 'card_statement') OR NOT EXISTS (SELECT 1 FROM pages p\n"
        "        WHERE p.document_id = d.id AND (p.note LIKE 'cut off%' OR p.note LIKE 'read incompletely%')))\n"
        "    AND t.cents IN (" +
            amounts +
            ")\n"
            "    AND " +
            HomeCurrency::cardsCurrencyFilterSQL(2),
        {key, HomeCurrency::cachedCode()});
    std::vector<Candidate> candidates;
    // Built at the first statement row: most documents have none, and the bill matching asks for each bill.
    std::set<std::pair<std::int64_t, std::int64_t>> coveredKeys;
    for (const SQLRow& row : rows) {
        const std::int64_t id = row[0].intValue().value_or(0), ord = row[2].intValue().value_or(0);
        const auto kind = fromRawValue<CardTransaction::Kind>(row[7].textValue().value_or(""));
        const bool onStatement = row[6].intValue() == 1;
        if (onStatement && coveredKeys.empty())
            for (const CoveredLine& line : covered) coveredKeys.emplace(line.document, line.ord);
        // A covered statement line is represented by its bank row, which bankLineCandidates
        // supplies. Keeping both would offer the same payment twice to the matching.
        if (onStatement && coveredKeys.count({id, ord})) continue;
        StatementMatch match{id,
                             row[1].textValue().value_or(""),
                             ord,
                             row[3].textValue(),
                             row[4].textValue().value_or(""),
                             row[5].intValue().value_or(0),
                             std::nullopt};
        // Built from `match` before that is moved into the candidate; the other way round it would
        // read emptied strings.
        Spending::Payment payment{id,
                                  match.date,
                                  match.cents,
                                  onStatement,
                                  kind == CardTransaction::Kind::bill,
                                  row[8].textValue(),
                                  match.merchant,
                                  std::nullopt};
        if (kind == CardTransaction::Kind::payment) payment.naming = match.merchant;
        candidates.emplace_back(std::move(match), std::move(payment));
    }
    return candidates;
}

std::vector<Candidate> bankLineCandidates(const SQLConnection& c, const std::string& amounts, const SQLValue& key,
                                          const std::vector<CoveredLine>& covered) {
    // Lets a bank row borrow the kind of the statement line it stands for, which is firmer than
    // judging by its text.
    std::map<std::int64_t, CardTransaction::Kind> coveringKind;
    for (const CoveredLine& line : covered)
        if (line.importID) coveringKind.emplace(*line.importID, line.kind);
    // The lines are indexed by amount within each run of 65,536 ids, so the amounts are looked up
    // in every run the ids reach; only a payment out of the account can be the document's.
    const SQLRows rows =
        c.query("WITH RECURSIVE runs (run) AS (SELECT 0 UNION ALL SELECT run + 1 FROM runs\n"
                "    WHERE run < (SELECT coalesce(max(id), 0) FROM bank_imports) >> 16)\n"
                "SELECT b.id, a.name, b.date, b.description, -b.cents FROM runs\n"
                "JOIN bank_imports b ON (b.id >> 16) = runs.run JOIN accounts a ON a.id = b.account_id\n"
                "WHERE b.cents IN (SELECT -cents FROM (" +
                    amounts + ") WHERE cents > 0)",
                {key});
    std::vector<Candidate> candidates;
    for (const SQLRow& row : rows) {
        const std::int64_t importID = row[0].intValue().value_or(0);
        // A bank row belongs to no document, so document and position are 0 and the import id is
        // what identifies it. The query has already turned the outgoing amount positive, -1250
        // into 1250, to compare with document amounts.
        StatementMatch match{0,
                             row[1].textValue().value_or(""),
                             0,
                             row[2].textValue(),
                             row[3].textValue().value_or(""),
                             row[4].intValue().value_or(0),
                             importID};
        Spending::Payment payment{std::nullopt, match.date,   match.cents,    true,
                                  false,        std::nullopt, match.merchant, std::nullopt};
        using K = CardTransaction::Kind;
        if (auto kind = coveringKind.find(importID); kind != coveringKind.end()) {
            // A row standing for a refund or deposit is no payment of a bill or purchase, so it is
            // dropped even though its amount fits.
            if (kind->second == K::refund || kind->second == K::deposit) continue;
            payment.bill = kind->second == K::bill;
            if (kind->second == K::payment) payment.naming = match.merchant;
        } else if (isPaymentOrTransferText(match.merchant)) {
            payment.naming = match.merchant;
        }
        candidates.emplace_back(std::move(match), std::move(payment));
    }
    return candidates;
}

// By date, then document, ord and bank line.
void sortCandidates(std::vector<Candidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const auto key = [](const StatementMatch& m) {
            return std::make_tuple(m.date.value_or(""), m.documentID, m.ord, m.importID.value_or(0));
        };
        return key(a.first) < key(b.first);
    });
}

// The lines that record the same payments as the document's own lines, among its candidates.
std::vector<StatementMatch> coverageOf(std::int64_t documentID, const std::vector<Candidate>& candidates) {
    // Kept parallel to `candidates`, because the matching answers with indices into this vector.
    std::vector<Spending::Payment> payments;
    for (const Candidate& candidate : candidates) payments.push_back(candidate.second);
    std::vector<std::pair<StatementMatch, StatementMatch>> pairs;
    // The import id is checked as well, so a bank row is never taken for the document's own line,
    // whatever its document value.
    auto own = [&](const StatementMatch& m) { return m.documentID == documentID && !m.importID; };
    for (const auto& [s, paid] : Spending::matchStatementLines(payments, true)) {
        const StatementMatch& a = candidates[s].first;
        const StatementMatch& b = candidates[paid].first;
        // The document may stand on either side of a pair, so both are tested and its own line is
        // put first. If both lines are its own, the pair is entered in both directions.
        if (own(a)) pairs.emplace_back(a, b);
        if (own(b)) pairs.emplace_back(b, a);
    }
    sortStatementMatchPairs(pairs);
    std::vector<StatementMatch> matches;
    for (auto& pair : pairs) matches.push_back(std::move(pair.second));
    return matches;
}

} // namespace

std::vector<StatementMatch> CoverageStore::bankLineCoverage(std::int64_t documentID,
                                                            const std::optional<std::vector<CoveredLine>>& covered) {
    // Just the candidates are read under the connection; the pairing follows after it is let go.
    const std::vector<Candidate> candidates = core_.database().withConnection(
        [&](const SQLConnection& c) { return statementMatchCandidates(c, documentID, covered); });
    return coverageOf(documentID, candidates);
}

std::vector<std::pair<StatementMatch, Spending::Payment>>
CoverageStore::statementMatchCandidates(const SQLConnection& c, std::int64_t documentID,
                                        const std::optional<std::vector<CoveredLine>>& covered) {
    // Gives the lines read here a place to live, so `lines` can refer to either source without
    // copying the caller's.
    std::optional<std::vector<CoveredLine>> read;
    const std::vector<CoveredLine>& lines = covered ? *covered : read.emplace(coveredLines(c));
    std::vector<Candidate> candidates = cardLineCandidates(c, amountsOfDocument, documentID, lines);
    for (Candidate& candidate : bankLineCandidates(c, amountsOfDocument, documentID, lines))
        candidates.push_back(std::move(candidate));
    sortCandidates(candidates);
    return candidates;
}

std::map<std::int64_t, std::vector<StatementMatch>> bankLineCoverages(const SQLConnection& c,
                                                                      const std::set<std::int64_t>& documents,
                                                                      const std::vector<CoveredLine>& covered) {
    // The lines of every document's amounts at once; each document then takes those of its own
    // amounts, which are the lines its own reading would find.
    const std::string ids = nlohmann::json(documents).dump();
    // The kinds must stay the same as in amountsOfDocument and in the query for `owned` below, or
    // the batch would find other lines than bankLineCoverage does for a single document.
    const std::string amounts = "SELECT cents FROM transactions WHERE document_id IN (SELECT value FROM json_each(?1)) "
                                "AND kind IN ('purchase', 'bill', 'fee', 'payment')";
    std::vector<Candidate> all = cardLineCandidates(c, amounts, ids, covered);
    for (Candidate& candidate : bankLineCandidates(c, amounts, ids, covered)) all.push_back(std::move(candidate));
    sortCandidates(all);
    // A set per document, so an amount that occurs twice in it does not gather the same candidates
    // twice.
    std::map<std::int64_t, std::set<std::int64_t>> owned;
    for (const SQLRow& row : c.query("SELECT document_id, cents FROM transactions WHERE document_id IN (SELECT value "
                                     "FROM json_each(?1)) AND kind IN ('purchase', 'bill', 'fee', 'payment')",
                                     {ids}))
        owned[row[0].intValue().value_or(0)].insert(row[1].intValue().value_or(0));
    // Each document looks only at the lines of its own amounts, in their order.
    std::map<std::int64_t, std::vector<std::size_t>> byAmount;
    for (std::size_t i = 0; i < all.size(); ++i) byAmount[all[i].first.cents].push_back(i);
    std::map<std::int64_t, std::vector<StatementMatch>> coverage;
    for (const auto& [document, cents] : owned) {
        std::vector<std::size_t> indices;
        for (const std::int64_t amount : cents)
            if (const auto found = byAmount.find(amount); found != byAmount.end())
                indices.insert(indices.end(), found->second.begin(), found->second.end());
        // Amounts were gathered one after another, which breaks the date order. If 500 stands at 1
        // and 4 and 900 at 2, the list is 1, 4, 2, and sorting the indices restores 1, 2, 4.
        std::sort(indices.begin(), indices.end());
        std::vector<Candidate> candidates;
        candidates.reserve(indices.size());
        // Copied rather than moved, because another document with the same amount needs the same
        // candidates.
        for (const std::size_t i : indices) candidates.push_back(all[i]);
        std::vector<StatementMatch> matches = coverageOf(document, candidates);
        // A document without matches gets no entry, so callers must take a missing key as no
        // coverage.
        if (!matches.empty()) coverage[document] = std::move(matches);
    }
    return coverage;
}

} // namespace qor
