#include "ledger/LedgerTransaction.h"

#include "base/DocumentKind.h"
#include "cards/CardColumns.h"
#include "store/documents/DocumentDetail.h"
#include "people/EntityName.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/money/CategoryStore.h"
#include "store/money/CoverageStore.h"
#include "store/books/BankLineStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/BookRecordStore.h"
#include "books/LedgerAccount.h"
#include "base/Regex.h"
#include "cards/Spending.h"
#include "bank/StatementMatch.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <string_view>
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
        return humanizedKey(std::string(card.type.text()));
    }
    std::string label = card.statement ? blankToEmpty(card.statement->institution) : std::string();
    if (label.empty()) label = blankToEmpty(card.issuer);
    if (label.empty()) label = card.type == DocumentKind::bankStatement ? "Bank" : "Credit Card";
    if (card.statement)
        if (auto lastFour = card.statement->accountLastFour()) label += " " + bullets + *lastFour;
    return label;
}

namespace {

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasFeeWord(const std::string& description) {
    // Bank lines are mostly ASCII, whose words are runs of ASCII letters: they are read in place,
    // with no wide copy of the line, its lower-cased copy and a copy of each word.
    if (std::all_of(description.begin(), description.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const std::size_t length = description.size();
        for (std::size_t at = 0; at < length;) {
            while (at < length && !isASCIILetter(description[at])) ++at;
            const std::size_t start = at;
            while (at < length && isASCIILetter(description[at])) ++at;
            const std::size_t letters = at - start;
            if (letters != 3 && letters != 4) continue;
            const auto lower = [&](std::size_t i) { return static_cast<char>(description[start + i] | 0x20); };
            if (lower(0) == 'f' && lower(1) == 'e' && lower(2) == 'e' && (letters == 3 || lower(3) == 's')) return true;
        }
        return false;
    }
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

LedgerTransaction bankRow(BankImport line, const LedgerAccount* account, Kind kind) {
    LedgerTransaction row;
    row.id = "import-" + std::to_string(line.id);
    row.documentName = account ? account->name : "";
    row.account = account ? account->name : "Bank";
    row.date = line.date;
    row.merchant = line.description;
    row.cents = line.cents < 0 ? -line.cents : line.cents;
    row.kind = kind;
    row.statement = true;
    row.bank = account && account->type == AccountType::asset;
    row.bankImport = std::move(line);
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

// What a document's rows share, worked out once for all of them.
struct DocumentRows {
    const StoredCard* document = nullptr;
    bool statement = false;
    std::string label;
    SharedValue<std::string> suggestedName, due;
};

// A row to be made: a document's transaction, or a bank line when document is none, with the day
// it sorts by.
struct PlannedRow {
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t document = none; // of the planned documents
    std::uint32_t day = 0;         // the day's number among the days seen, later its place among them
    std::size_t item = 0;          // the transaction's position, or the bank line's
    const CoveredLine* covered = nullptr;
};

// Rows of many libraries fall on a few thousand days, so the rows are put in order by counting
// each day's rows: a walk over all rows and a sort of the days alone, where a sort of every row
// by its day grew faster than the rows.
class Days {
public:
    // The day's number; the text must outlive this. An undated row's day is empty.
    std::uint32_t number(std::string_view day) {
        const auto [found, added] = numbers_.try_emplace(day, static_cast<std::uint32_t>(days_.size()));
        if (added) days_.push_back(day);
        return found->second;
    }
    // The same for a text made for the call (a card's day), which the numbering keeps.
    std::uint32_t number(std::string&& day) {
        if (const auto found = numbers_.find(day); found != numbers_.end()) return found->second;
        return number(std::string_view(kept_.emplace_back(std::move(day))));
    }
    std::size_t size() const { return days_.size(); }
    // Each day's place from the newest, undated last (an empty text sorts first).
    std::vector<std::uint32_t> newestFirstPlaces() const {
        std::vector<std::uint32_t> byDay(days_.size());
        for (std::uint32_t i = 0; i < byDay.size(); ++i) byDay[i] = i;
        std::sort(byDay.begin(), byDay.end(), [this](std::uint32_t a, std::uint32_t b) { return days_[a] > days_[b]; });
        std::vector<std::uint32_t> places(days_.size());
        for (std::uint32_t place = 0; place < byDay.size(); ++place) places[byDay[place]] = place;
        return places;
    }

private:
    std::unordered_map<std::string_view, std::uint32_t> numbers_;
    std::vector<std::string_view> days_;
    std::deque<std::string> kept_;
};

// Positions 0..keys.size() ordered by their keys, each below buckets; positions of equal keys keep
// their order.
std::vector<std::size_t> countedOrder(const std::vector<std::uint32_t>& keys, std::size_t buckets) {
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (const std::uint32_t key : keys) ++starts[key + 1];
    for (std::size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[starts[keys[i]]++] = i;
    return order;
}

void addDocumentRow(std::vector<LedgerTransaction>& rows, const DocumentRows& shared, std::size_t p,
                    const CoveredLine* covered) {
    const StoredCard& document = *shared.document;
    const DocumentCard& card = document.card;
    const CardTransaction& t = card.transactions[p];
    LedgerTransaction& row = rows.emplace_back();
    row.id = coveredKey(document.id, static_cast<std::int64_t>(p));
    row.documentID = document.id;
    row.documentName = document.name;
    row.account = shared.label;
    row.date = textOf(t.date ? t.date : card.date);
    row.merchant = t.merchant;
    row.cents = t.cents;
    row.kind = t.kind;
    row.type = t.type;
    row.statement = shared.statement;
    if (covered) row.covered = *covered;
    row.suggestedName = shared.suggestedName;
    row.due = shared.due;
    row.bank = card.type == DocumentKind::bankStatement;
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

// What the pairing reads of the rows, noted as each row is made and still in cache, so that it
// does not walk the rows again for it: each row's day place and document place (documents by id,
// rows of none after them), and the rows each pairing takes part in, ascending.
struct MadeRows {
    std::vector<std::uint32_t> days, documents;
    std::size_t dayCount = 0, documentCount = 0;
    std::vector<std::size_t> outgoing, incoming;

    void note(const LedgerTransaction& row, std::size_t at, std::uint32_t day, std::uint32_t document) {
        days.push_back(day);
        documents.push_back(document);
        if (row.covered) return;
        const Kind k = row.kind;
        if (k == Kind::purchase || k == Kind::bill || k == Kind::fee || (k == Kind::payment && row.bank))
            outgoing.push_back(at);
        else if ((k == Kind::refund || (k == Kind::deposit && row.statement)) && row.isCredit())
            incoming.push_back(at);
    }
};

// Positions ordered by day, then by document with rows of none last; positions otherwise equal keep
// their order. The rows lie newest first, so the oldest day's place comes first; each order is by
// counting, first by document and then, keeping that, by day.
void orderForMatching(std::vector<std::size_t>& positions, const MadeRows& made) {
    std::vector<std::uint32_t> keys(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) keys[i] = made.documents[positions[i]];
    std::vector<std::size_t> byDocument = countedOrder(keys, made.documentCount + 1);
    for (std::size_t i = 0; i < positions.size(); ++i)
        keys[i] = static_cast<std::uint32_t>(made.dayCount - 1 - made.days[positions[byDocument[i]]]);
    const std::vector<std::size_t> byDay = countedOrder(keys, made.dayCount);
    std::vector<std::size_t> ordered(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) ordered[i] = positions[byDocument[byDay[i]]];
    positions = std::move(ordered);
}

void pair(std::vector<LedgerTransaction>& rows, std::vector<std::size_t> positions, const MadeRows& made) {
    orderForMatching(positions, made);
    std::vector<Spending::Payment> candidates;
    candidates.reserve(positions.size());
    // The positions run from the oldest day, so the rows are read from the vector's end towards its start.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + prefetchAhead < positions.size()) prefetchRow(rows[positions[i + prefetchAhead]]);
        const LedgerTransaction& row = rows[positions[i]];
        candidates.push_back({row.documentID, row.date, row.cents, row.statement, row.kind == Kind::bill, row.due,
                              row.merchant,
                              row.kind == Kind::payment ? std::optional<std::string>(row.merchant) : std::nullopt});
    }
    // A bill is paired only with a line that names its payee: the calendar pays a bill by the same
    // pairing, so a line shown matched to a bill is the line that paid it.
    for (const auto& [line, document] : Spending::matchStatementLines(candidates, true)) {
        LedgerTransaction& l = rows[positions[line]];
        LedgerTransaction& d = rows[positions[document]];
        l.matchedDocument = d.documentID;
        l.partner = d.id;
        d.matchedDocument = l.documentID;
        d.partner = l.id;
        if (d.kind == Kind::bill) d.paidDate = l.date;
    }
}

// Pairing sets partners, matched documents and paid days, none of which the notes hold.
void pairPayments(std::vector<LedgerTransaction>& rows, MadeRows& made) {
    pair(rows, std::move(made.outgoing), made);
    pair(rows, std::move(made.incoming), made);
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
    const std::vector<CoveredLine> coveredList = store.coverage().coveredLines();
    const std::vector<CoveredAt> covered = coveredPlaces(coveredList);
    const std::set<std::string> holders = store.cards().accountHolders();

    const std::vector<StoredCard> listing = store.cards().transactionListing();
    std::map<std::int64_t, LedgerAccount> accounts;
    for (LedgerAccount& account : store.chart().accounts()) accounts.emplace(account.id, std::move(account));
    // Read as imported: the rows are sorted by day below, and lines of one day keep their import
    // order either way.
    // Each line is moved into its row, and the list let go once all are made: a million lines are
    // not held twice while the rows are finished.
    std::vector<BankImport> lines = store.bankLines().bankImportsAsImported();
    std::size_t expected = lines.size();
    for (const StoredCard& document : listing) expected += document.card.transactions.size();

    if (progress) progress->total = expected;
    // Told each few thousand rows, so that the reader's counter is not a shared line written at
    // every row.
    const auto madeSoFar = [&](std::size_t made) {
        if (progress && made % 4096 == 0) progress->made = made;
    };
    // The rows are planned in the order they were once made in, documents as listed and then bank
    // lines, and made straight in their places newest first, one day's rows in planned order: a sort
    // of the made rows moved rows of several hundred bytes from all over a large vector.
    std::vector<DocumentRows> documents;
    std::vector<PlannedRow> planned;
    planned.reserve(expected);
    Days days;
    for (const StoredCard& document : listing) {
        throwIfStopped(stop);
        const DocumentCard& card = document.card;
        const DocumentKind type = card.type;
        const bool statement = type == DocumentKind::bankStatement || type == DocumentKind::cardStatement;
        if (statement && excluded.count(document.id)) continue;
        if (type == DocumentKind::invoice && holders.count(EntityName::key(card.issuer))) continue;
        const auto at = static_cast<std::uint32_t>(documents.size());
        documents.push_back({&document, statement, cardAccountLabel(card, statement),
                             statement ? std::nullopt : card.category,
                             statement ? std::nullopt : textOf(card.dueDate)});
        // The document's covered lines, walked along with its transactions.
        auto next = statement ? std::lower_bound(covered.begin(), covered.end(), CoveredAt{document.id, 0, nullptr})
                              : covered.end();
        for (std::size_t p = 0; p < card.transactions.size(); ++p) {
            const CardTransaction& t = card.transactions[p];
            const CoveredLine* covering = nullptr;
            const auto position = static_cast<std::int64_t>(p);
            while (next != covered.end() && next->document == document.id && next->ord < position) ++next;
            if (next != covered.end() && next->document == document.id && next->ord == position) {
                if (!includeCovered) continue;
                covering = next->line;
            }
            const std::optional<CardDay>& date = t.date ? t.date : card.date;
            planned.push_back({at, date ? days.number(date->text()) : days.number(std::string_view()), p, covering});
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) planned.push_back({PlannedRow::none, days.number(lines[i].date), i});

    // Documents by id, for the pairing.
    std::vector<std::uint32_t> documentPlaces(documents.size());
    {
        std::vector<std::uint32_t> byID(documents.size());
        for (std::uint32_t i = 0; i < byID.size(); ++i) byID[i] = i;
        std::sort(byID.begin(), byID.end(), [&](std::uint32_t a, std::uint32_t b) {
            return documents[a].document->id < documents[b].document->id;
        });
        for (std::uint32_t place = 0; place < byID.size(); ++place) documentPlaces[byID[place]] = place;
    }
    const std::vector<std::uint32_t> dayPlaces = days.newestFirstPlaces();
    std::vector<std::uint32_t> keys(planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) keys[i] = planned[i].day = dayPlaces[planned[i].day];
    const std::vector<std::size_t> order = countedOrder(keys, days.size());
    keys = {};

    std::map<std::int64_t, Kind> kinds;
    for (const CoveredLine& line : coveredList)
        if (line.importID) kinds.emplace(*line.importID, line.kind);
    std::vector<LedgerTransaction> rows;
    rows.reserve(planned.size());
    adviseHugePages(rows.data(), rows.capacity() * sizeof(LedgerTransaction));
    MadeRows made;
    made.days.reserve(planned.size());
    made.documents.reserve(planned.size());
    made.dayCount = days.size();
    made.documentCount = documents.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i % 4096 == 0) {
            throwIfStopped(stop);
            madeSoFar(i);
        }
        // The planned rows' sources lie anywhere in the listing and the bank lines, each over a few
        // cache lines, and the plans that lead to them anywhere in the plan: plans are asked for
        // further ahead than their sources.
        if (i + 4 * prefetchAhead < order.size()) __builtin_prefetch(&planned[order[i + 4 * prefetchAhead]]);
        if (i + 2 * prefetchAhead < order.size()) {
            const PlannedRow& ahead = planned[order[i + 2 * prefetchAhead]];
            const char* source =
                ahead.document == PlannedRow::none
                    ? reinterpret_cast<const char*>(&lines[ahead.item])
                    : reinterpret_cast<const char*>(&documents[ahead.document].document->card.transactions[ahead.item]);
            const std::size_t bytes = ahead.document == PlannedRow::none ? sizeof(BankImport) : sizeof(CardTransaction);
            for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(source + at);
        }
        const PlannedRow& plan = planned[order[i]];
        std::uint32_t documentPlace = static_cast<std::uint32_t>(documents.size());
        if (plan.document != PlannedRow::none) {
            addDocumentRow(rows, documents[plan.document], plan.item, plan.covered);
            documentPlace = documentPlaces[plan.document];
        } else {
            BankImport& line = lines[plan.item];
            const auto found = accounts.find(line.accountID);
            const LedgerAccount* account = found == accounts.end() ? nullptr : &found->second;
            const Kind kind = bankKind(line, account, kinds);
            rows.push_back(bankRow(std::move(line), account, kind));
        }
        made.note(rows.back(), i, plan.day, documentPlace);
    }
    std::vector<BankImport>().swap(lines);
    throwIfStopped(stop);
    if (progress) progress->made = expected;

    pairPayments(rows, made);
    rows = withCategories(std::move(rows), store, false);
    rows = applyTransactionLinks(std::move(rows), store.bookRecords().transactionLinks());
    return applyTransactionClasses(std::move(rows), store.bookRecords().transactionClasses());
}

std::vector<LedgerTransaction> withCategories(std::vector<LedgerTransaction> rows, ImportStore& store,
                                              bool reloadImportCategories) {
    // Each category is held once and its rows share it.
    std::map<std::int64_t, SharedValue<TransactionCategory>> categories;
    std::map<std::string, const SharedValue<TransactionCategory>*> byName;
    for (TransactionCategory& category : store.categories().transactionCategories()) {
        const std::int64_t id = category.id;
        categories.emplace(id, std::move(category));
    }
    for (const auto& [id, category] : categories) byName.emplace(lowered(category->name), &category);
    const std::map<TransactionKey, std::int64_t> assigned = store.categories().categorizedTransactions();
    const MerchantRules rules = store.categories().merchantRules();
    std::map<std::int64_t, std::optional<std::int64_t>> fresh;
    if (reloadImportCategories)
        for (const BankImport& line : store.bankLines().bankImportsAsImported())
            fresh.emplace(line.id, line.categoryID);

    // The uncategorised document rows paired with another row, noted while each is in cache, so
    // that taking their partners' categories walks these few rather than every row twice more.
    std::vector<std::size_t> inheriting;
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
        if (!row.statement && !row.category && row.partner) inheriting.push_back(i);
    }
    // Only the rows some uncategorised document row is paired with are looked up, so the index
    // holds those few rather than every row's id.
    std::unordered_map<std::string_view, std::size_t> byID;
    for (const std::size_t i : inheriting) byID.emplace(*rows[i].partner, rows.size());
    if (!byID.empty())
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (const auto wanted = byID.find(rows[i].id); wanted != byID.end() && wanted->second == rows.size())
                wanted->second = i;
    for (const std::size_t i : inheriting) {
        LedgerTransaction& row = rows[i];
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
    // The document rows without a class of their own, noted as they are passed, so that the
    // classes of their statement lines are looked up for these rather than in a second walk.
    std::vector<std::size_t> unclassed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        prefetchAt(rows, i + prefetchAhead);
        LedgerTransaction& row = rows[i];
        const auto found = assignments.find(row.storageKey());
        row.classID = found == assignments.end() ? std::nullopt : std::optional(found->second);
        if (row.statement && row.classID && row.matchedDocument) statementByDocument.emplace(*row.matchedDocument, i);
        if (!row.classID && !row.statement && row.documentID) unclassed.push_back(i);
    }
    for (const std::size_t i : unclassed) {
        LedgerTransaction& row = rows[i];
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
