#include "ledger/LedgerTransaction.h"

#include "cards/CardColumns.h"
#include "store/documents/DocumentDetail.h"
#include "people/EntityName.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/money/MoneyStore.h"
#include "store/books/BookStore.h"
#include "books/LedgerAccount.h"
#include "base/Regex.h"
#include "cards/Spending.h"
#include "money/StatementMatch.h"

#include <algorithm>
#include <sys/mman.h>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <tuple>
#include <utility>

namespace qor {

namespace {

using Kind = CardTransaction::Kind;

const std::string bullets = "\u2022\u2022";

std::string coveredKey(std::int64_t document, std::int64_t ord) {
    return std::to_string(document) + "-" + std::to_string(ord);
}

std::string blankToEmpty(const std::optional<std::string>& text) {
    return trimmedOfWhite(text.value_or("")).empty() ? std::string() : *text;
}

} // namespace

std::string cardAccountLabel(const DocumentCard& card, bool statement) {
    if (!statement) {
        for (const CardPayment& payment : card.payments)
            if (payment.lastFour) return payment.method + " " + bullets + *payment.lastFour;
        return humanizedKey(card.type);
    }
    std::string label = card.statement ? blankToEmpty(card.statement->institution) : std::string();
    if (label.empty()) label = blankToEmpty(card.issuer);
    if (label.empty()) label = card.type == "bank_statement" ? "Bank" : "Credit Card";
    if (card.statement)
        if (auto lastFour = card.statement->accountLastFour()) label += " " + bullets + *lastFour;
    return label;
}

namespace {

bool hasFeeWord(const std::string& description) {
    for (const UText16& word : letterRuns(lowered(u16(description))))
        if (word == u"fee" || word == u"fees") return true;
    return false;
}

Kind bankKind(const BankImport& line, const LedgerAccount* account, const std::map<std::int64_t, Kind>& kinds) {
    if (auto found = kinds.find(line.id); found != kinds.end()) return found->second;
    if (line.cents >= 0) return account && account->type == AccountType::liability ? Kind::payment : Kind::deposit;
    if (hasFeeWord(line.description)) return Kind::fee;
    if (account && account->type == AccountType::asset && isPaymentOrTransferText(line.description))
        return Kind::payment;
    return Kind::purchase;
}

LedgerTransaction bankRow(const BankImport& line, const LedgerAccount* account, Kind kind) {
    LedgerTransaction row;
    row.id = "import-" + std::to_string(line.id);
    row.documentName = account ? account->name : "";
    row.account = account ? account->name : "Bank";
    row.date = line.date;
    row.merchant = line.description;
    row.cents = line.cents < 0 ? -line.cents : line.cents;
    row.kind = kind;
    row.statement = true;
    row.bankImport = line;
    row.bank = account && account->type == AccountType::asset;
    return row;
}

// A covered line by its document and position, in that order; of lines at the same place the
// first read counts.
struct CoveredAt {
    std::int64_t document = 0;
    std::int64_t ord = 0;
    const CoveredLine* line = nullptr;
    bool operator<(const CoveredAt& other) const {
        return std::tie(document, ord) < std::tie(other.document, other.ord);
    }
};

std::vector<CoveredAt> coveredPlaces(const std::vector<CoveredLine>& lines) {
    std::vector<CoveredAt> places;
    places.reserve(lines.size());
    for (const CoveredLine& line : lines) places.push_back({line.document, line.ord, &line});
    if (!std::is_sorted(places.begin(), places.end())) std::stable_sort(places.begin(), places.end());
    return places;
}

void addDocumentRows(std::vector<LedgerTransaction>& rows, const StoredCard& document,
                     const std::vector<CoveredAt>& covered, bool includeCovered) {
    const DocumentCard& card = document.card;
    const bool statement = card.type == "bank_statement" || card.type == "card_statement";
    const std::string label = cardAccountLabel(card, statement);
    const SharedValue<std::string> suggestedName = statement ? std::nullopt : card.category;
    const SharedValue<std::string> due = statement ? std::nullopt : card.dueDate;
    // The document's covered lines, walked along with its transactions.
    auto next = statement ? std::lower_bound(covered.begin(), covered.end(), CoveredAt{document.id, 0, nullptr})
                          : covered.end();
    for (std::size_t p = 0; p < card.transactions.size(); ++p) {
        const CardTransaction& t = card.transactions[p];
        SharedValue<CoveredLine> covering;
        const auto position = static_cast<std::int64_t>(p);
        while (next != covered.end() && next->document == document.id && next->ord < position) ++next;
        if (next != covered.end() && next->document == document.id && next->ord == position) {
            if (!includeCovered) continue;
            covering = *next->line;
        }
        LedgerTransaction& row = rows.emplace_back();
        row.id = coveredKey(document.id, static_cast<std::int64_t>(p));
        row.documentID = document.id;
        row.documentName = document.name;
        row.account = label;
        row.date = t.date ? t.date : card.date;
        row.merchant = t.merchant;
        row.cents = t.cents;
        row.kind = t.kind;
        row.type = t.type;
        row.statement = statement;
        row.covered = std::move(covering);
        row.suggestedName = suggestedName;
        row.due = due;
        row.bank = card.type == "bank_statement";
    }
}

// A walk over the rows asks for a row this many ahead: each is some hundreds of bytes, and rows read from
// memory one after another otherwise wait for each of their cache lines in turn.
constexpr std::size_t prefetchAhead = 4;

void prefetchRow(const LedgerTransaction& row) {
    const char* const start = reinterpret_cast<const char*>(&row);
    for (std::size_t at = 0; at < sizeof(LedgerTransaction); at += 64) __builtin_prefetch(start + at);
}

void prefetchAt(const std::vector<LedgerTransaction>& rows, std::size_t at) {
    if (at < rows.size()) prefetchRow(rows[at]);
}

const std::string& dayOf(const LedgerTransaction& row) {
    static const std::string none;
    return row.date ? *row.date : none;
}

// What the row sorts compare, packed for one row: its day's first 16 bytes as two numbers that
// order as the text does, and its document. Comparing these in one array, rather than reaching
// into rows of several hundred bytes each, keeps a sort of a million rows in cache.
struct SortKey {
    std::uint64_t high = 0, low = 0;
    std::size_t size = 0; // of the day text
    std::optional<std::int64_t> document;
    std::size_t at = 0; // the row's position
};

SortKey sortKey(const std::vector<LedgerTransaction>& rows, std::size_t at) {
    SortKey key;
    const std::string& day = dayOf(rows[at]);
    key.size = day.size();
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint64_t byte = i < day.size() ? static_cast<unsigned char>(day[i]) : 0;
        (i < 8 ? key.high : key.low) |= byte << (8 * (7 - i % 8));
    }
    key.document = rows[at].documentID;
    key.at = at;
    return key;
}

// The days of two rows compared as text: below zero when a's comes first.
int compareDays(const SortKey& a, const SortKey& b, const std::vector<LedgerTransaction>& rows) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    if (a.size == b.size && a.size <= 16) return 0;
    return dayOf(rows[a.at]).compare(dayOf(rows[b.at]));
}

// What the pairing and the sort read of the rows, noted as each row is made and still in cache,
// so that neither walks the rows again for it: every row's sort key, by position, and the rows
// each pairing takes part in, ascending.
struct MadeRows {
    std::vector<SortKey> keys;
    std::vector<std::size_t> outgoing, incoming;

    // Notes the rows from that position on.
    void note(const std::vector<LedgerTransaction>& rows, std::size_t from) {
        for (std::size_t i = from; i < rows.size(); ++i) {
            keys.push_back(sortKey(rows, i));
            const LedgerTransaction& row = rows[i];
            if (row.covered) continue;
            const Kind k = row.kind;
            if (k == Kind::purchase || k == Kind::bill || k == Kind::fee || (k == Kind::payment && row.bank))
                outgoing.push_back(i);
            else if ((k == Kind::refund || (k == Kind::deposit && row.statement)) && row.isCredit())
                incoming.push_back(i);
        }
    }
};

// Rows by day, newest first, undated last; one day's rows keep their order. The rows are large, so
// their keys are sorted and the rows put in place by following the permutation's cycles.
void sortNewestFirst(std::vector<LedgerTransaction>& rows, std::vector<SortKey> keys) {
    std::vector<std::size_t> order(rows.size());
    std::stable_sort(keys.begin(), keys.end(),
                     [&rows](const SortKey& a, const SortKey& b) { return compareDays(a, b, rows) > 0; });
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = keys[i].at;
    keys = {};
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        LedgerTransaction held = std::move(rows[start]);
        std::size_t at = start;
        while (order[at] != start) {
            // The cycle's next rows lie anywhere in the vector.
            std::size_t ahead = order[at];
            for (std::size_t step = 0; step < prefetchAhead && ahead != start; ++step) ahead = order[ahead];
            if (ahead != start) prefetchRow(rows[ahead]);
            rows[at] = std::move(rows[order[at]]);
            at = std::exchange(order[at], at);
        }
        rows[at] = std::move(held);
        order[at] = at;
    }
}

// Positions ordered by day, then by document with rows of none last; stable.
void orderForMatching(std::vector<std::size_t>& positions, const std::vector<LedgerTransaction>& rows,
                      const std::vector<SortKey>& allKeys) {
    std::vector<SortKey> keys;
    keys.reserve(positions.size());
    for (const std::size_t at : positions) keys.push_back(allKeys[at]);
    std::stable_sort(keys.begin(), keys.end(), [&rows](const SortKey& a, const SortKey& b) {
        if (const int days = compareDays(a, b, rows); days != 0) return days < 0;
        if (a.document && b.document) return *a.document < *b.document;
        return a.document.has_value() && !b.document.has_value();
    });
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = keys[i].at;
}

void pair(std::vector<LedgerTransaction>& rows, std::vector<std::size_t> positions, const std::vector<SortKey>& keys) {
    orderForMatching(positions, rows, keys);
    std::vector<Spending::Payment> candidates;
    candidates.reserve(positions.size());
    // The positions are in day order, so the rows are read from all over the vector.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + prefetchAhead < positions.size()) prefetchRow(rows[positions[i + prefetchAhead]]);
        const LedgerTransaction& row = rows[positions[i]];
        candidates.push_back({row.documentID, row.date, row.cents, row.statement, row.kind == Kind::bill, row.due,
                              row.merchant,
                              row.kind == Kind::payment ? std::optional<std::string>(row.merchant) : std::nullopt});
    }
    for (const auto& [line, document] : Spending::matchStatementLines(candidates, false)) {
        LedgerTransaction& l = rows[positions[line]];
        LedgerTransaction& d = rows[positions[document]];
        l.matchedDocument = d.documentID;
        l.partner = d.id;
        d.matchedDocument = l.documentID;
        d.partner = l.id;
        if (d.kind == Kind::bill) d.paidDate = l.date;
    }
}

// Pairing sets partners, matched documents and paid days, none of which the keys hold.
void pairPayments(std::vector<LedgerTransaction>& rows, MadeRows& made) {
    pair(rows, std::move(made.outgoing), made.keys);
    pair(rows, std::move(made.incoming), made.keys);
}

// Documents with a page noted as cut off or read incompletely.
std::set<std::int64_t> incompletelyReadDocuments(ImportStore& store) {
    const SQLRows rows = store.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT DISTINCT p.document_id FROM pages p WHERE "
                       "(p.note LIKE 'cut off%' OR p.note LIKE 'read incompletely%')");
    });
    std::set<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.insert(*id);
    return ids;
}

// A large library's rows fill a fresh mapping of a hundred megabytes or more at each load; in
// pages of 2 MiB their first writes fault some five hundred times less often. Smaller row vectors
// come from the heap, whose pages are used again.
void adviseHugePages(const void* start, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (bytes < 16 * huge) return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (begin + huge - 1) & ~(huge - 1), to = (begin + bytes) & ~(huge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw LedgerLoadCancelled();
}

TransactionKey transactionKey(const LedgerTransaction& row) {
    return {row.documentID.value_or(0), row.date.value_or(""), row.merchant, row.cents};
}

} // namespace

std::string LedgerTransaction::storageKey() const {
    if (bankImport) return "import:" + std::to_string(bankImport->id);
    return transactionKey(*this).text();
}

bool LedgerTransaction::isTransfer() const {
    return category && lowered(std::string_view(category->name)) == "transfer";
}

bool LedgerTransaction::isCredit() const {
    CardTransaction sign;
    sign.kind = kind;
    sign.type = type;
    return sign.isCredit(!bank);
}

bool LedgerTransaction::isSpending() const {
    if (isCredit()) return false;
    if (kind == Kind::payment) {
        if (!category || lowered(category->name) == "transfer") return false;
        return !matchedDocument;
    }
    return !statement || !matchedDocument;
}

std::vector<LedgerTransaction> loadLedgerTransactions(ImportStore& store, bool includeCovered, std::stop_token stop,
                                                      LedgerLoadProgress* progress) {
    const std::set<std::int64_t> excluded = incompletelyReadDocuments(store);
    const std::vector<CoveredLine> coveredList = store.money().coveredLines();
    const std::vector<CoveredAt> covered = coveredPlaces(coveredList);
    const std::set<std::string> holders = store.cards().accountHolders();

    const std::vector<StoredCard> listing = store.cards().transactionListing();
    std::map<std::int64_t, LedgerAccount> accounts;
    for (LedgerAccount& account : store.books().accounts()) accounts.emplace(account.id, std::move(account));
    // Read as imported: the rows are sorted by day below, and lines of one day keep their import
    // order either way.
    const std::vector<BankImport> lines = store.books().bankImportsAsImported();
    std::size_t expected = lines.size();
    for (const StoredCard& document : listing) expected += document.card.transactions.size();

    if (progress) progress->total = expected;
    // Told each few thousand rows, so that the reader's counter is not a shared line written at
    // every row.
    const auto madeSoFar = [&](std::size_t made) {
        if (progress && made % 4096 == 0) progress->made = made;
    };
    std::vector<LedgerTransaction> rows;
    rows.reserve(expected);
    adviseHugePages(rows.data(), rows.capacity() * sizeof(LedgerTransaction));
    MadeRows made;
    made.keys.reserve(expected);
    for (const StoredCard& document : listing) {
        throwIfStopped(stop);
        madeSoFar(rows.size());
        const std::string& type = document.card.type;
        if ((type == "bank_statement" || type == "card_statement") && excluded.count(document.id)) continue;
        if (type == "invoice" && holders.count(EntityName::key(document.card.issuer))) continue;
        const std::size_t from = rows.size();
        addDocumentRows(rows, document, covered, includeCovered);
        made.note(rows, from);
    }

    std::map<std::int64_t, Kind> kinds;
    for (const CoveredLine& line : coveredList)
        if (line.importID) kinds.emplace(*line.importID, line.kind);
    for (const BankImport& line : lines) {
        const auto found = accounts.find(line.accountID);
        const LedgerAccount* account = found == accounts.end() ? nullptr : &found->second;
        rows.push_back(bankRow(line, account, bankKind(line, account, kinds)));
        made.note(rows, rows.size() - 1);
        madeSoFar(rows.size());
    }
    throwIfStopped(stop);
    if (progress) progress->made = expected;

    pairPayments(rows, made);
    sortNewestFirst(rows, std::move(made.keys));
    rows = withCategories(std::move(rows), store, false);
    rows = applyTransactionLinks(std::move(rows), store.books().transactionLinks());
    return applyTransactionClasses(std::move(rows), store.books().transactionClasses());
}

std::vector<LedgerTransaction> withCategories(std::vector<LedgerTransaction> rows, ImportStore& store,
                                              bool reloadImportCategories) {
    // Each category is held once and its rows share it.
    std::map<std::int64_t, SharedValue<TransactionCategory>> categories;
    std::map<std::string, const SharedValue<TransactionCategory>*> byName;
    for (TransactionCategory& category : store.money().transactionCategories()) {
        const std::int64_t id = category.id;
        categories.emplace(id, std::move(category));
    }
    for (const auto& [id, category] : categories) byName.emplace(lowered(category->name), &category);
    const std::map<TransactionKey, std::int64_t> assigned = store.money().categorizedTransactions();
    const MerchantRules rules = store.money().merchantRules();
    std::map<std::int64_t, std::optional<std::int64_t>> fresh;
    if (reloadImportCategories)
        for (const BankImport& line : store.books().bankImportsAsImported()) fresh.emplace(line.id, line.categoryID);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        prefetchAt(rows, i + prefetchAhead);
        LedgerTransaction& row = rows[i];
        std::optional<std::int64_t> explicitID;
        if (row.bankImport) {
            const auto found = fresh.find(row.bankImport->id);
            explicitID = !reloadImportCategories ? row.bankImport->categoryID
                         : found == fresh.end()  ? std::nullopt
                                                 : found->second;
        } else if (auto found = assigned.find(transactionKey(row)); found != assigned.end()) {
            explicitID = found->second;
        }
        const std::optional<std::int64_t> chosen = explicitID ? explicitID : ruleCategory(row.merchant, rules);
        const auto category = chosen ? categories.find(*chosen) : categories.end();
        row.category = category == categories.end() ? SharedValue<TransactionCategory>() : category->second;
        row.ruled = row.category && !explicitID;
        row.suggestion.reset();
        if (!row.category && row.suggestedName)
            if (auto named = byName.find(lowered(*row.suggestedName)); named != byName.end())
                row.suggestion = *named->second;
    }
    // Only the rows some uncategorised document row is paired with are looked up, so the index
    // holds those few rather than every row's id.
    std::unordered_map<std::string_view, std::size_t> byID;
    for (const LedgerTransaction& row : rows)
        if (!row.statement && !row.category && row.partner) byID.emplace(*row.partner, rows.size());
    if (!byID.empty())
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (const auto wanted = byID.find(rows[i].id); wanted != byID.end() && wanted->second == rows.size())
                wanted->second = i;
    for (LedgerTransaction& row : rows) {
        if (row.statement || row.category || !row.partner) continue;
        const auto partner = byID.find(*row.partner);
        if (partner == byID.end() || partner->second == rows.size() || !rows[partner->second].category) continue;
        row.category = rows[partner->second].category;
        row.ruled = rows[partner->second].ruled;
        row.suggestion.reset();
    }
    return rows;
}

std::vector<LedgerTransaction>
applyTransactionLinks(std::vector<LedgerTransaction> rows,
                      const std::map<std::string, std::map<std::int64_t, TransactionLink>>& links) {
    if (links.empty()) return rows;
    for (LedgerTransaction& row : rows) {
        const auto found = links.find(row.storageKey());
        row.links = found == links.end() ? std::map<std::int64_t, TransactionLink>() : found->second;
    }
    return rows;
}

std::vector<LedgerTransaction> applyTransactionClasses(std::vector<LedgerTransaction> rows,
                                                       const std::map<std::string, std::int64_t>& assignments) {
    if (assignments.empty()) return rows;
    std::map<std::int64_t, std::size_t> statementByDocument;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        prefetchAt(rows, i + prefetchAhead);
        LedgerTransaction& row = rows[i];
        const auto found = assignments.find(row.storageKey());
        row.classID = found == assignments.end() ? std::nullopt : std::optional(found->second);
        if (row.statement && row.classID && row.matchedDocument) statementByDocument.emplace(*row.matchedDocument, i);
    }
    for (LedgerTransaction& row : rows) {
        if (row.classID || row.statement || !row.documentID) continue;
        const auto line = statementByDocument.find(*row.documentID);
        if (line == statementByDocument.end()) continue;
        const LedgerTransaction& statementRow = rows[line->second];
        if (statementRow.documentID == row.matchedDocument) row.classID = statementRow.classID;
    }
    return rows;
}

std::vector<std::int64_t> linkedDocumentIDs(std::optional<std::int64_t> documentID,
                                            std::optional<std::int64_t> matchedDocument,
                                            const std::map<std::int64_t, TransactionLink>& links) {
    std::vector<std::int64_t> candidates;
    for (const auto& [id, link] : links)
        if (link == TransactionLink::attached) candidates.push_back(id);
    if (matchedDocument) {
        const auto found = links.find(*matchedDocument);
        if (found == links.end() || found->second != TransactionLink::rejected) candidates.push_back(*matchedDocument);
    }
    std::vector<std::int64_t> ids;
    for (std::int64_t id : candidates)
        if (id != documentID && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

} // namespace qor
