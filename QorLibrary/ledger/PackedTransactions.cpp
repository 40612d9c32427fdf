/*
 * Packs ledger rows into one byte string plus a small entry per row, and builds full rows back
 * from them on request. Packing walks the rows twice: once to estimate the space, once to write
 * each row's date, merchant and id as plain text followed by its other fields in a compact
 * encoding. Repeated accounts, categories and document texts go into tables and the rows keep
 * indexes. Accounts and merchants get their locale ranks after the second walk, when the distinct
 * names are known. Unpacking reads the encoded fields in exactly the order they were written, so
 * the two sides must change together.
 */
#include "ledger/PackedTransactions.h"

#include "base/TextOrder.h"
#include "ledger/TransactionLabels.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_map>

namespace qor {
namespace {

using Kind = CardTransaction::Kind;
using BankType = CardTransaction::BankType;

// Which of a row's optional parts follow its fixed ones.
enum Part : std::uint32_t {
    // These bits are written as one variable-length number of seven bits a byte: a row using only
    // the first seven parts spends one byte on them, one using bits 7 to 13 two, and one using a
    // higher bit three.
    documentPart = 1u << 0,
    matchedPart = 1u << 1,
    partnerPart = 1u << 2,
    suggestionPart = 1u << 3,
    suggestedNamePart = 1u << 4,
    importPart = 1u << 5,
    coveredPart = 1u << 6,
    classPart = 1u << 7,
    duePart = 1u << 8,
    paidPart = 1u << 9,
    linksPart = 1u << 10,
    bankPart = 1u << 11,
    importCategoryPart = 1u << 12,
    importDatePart = 1u << 13,        // the bank line's date differs from the row's
    importDescriptionPart = 1u << 14, // the bank line's text differs from the merchant
    coveredImportPart = 1u << 15,
    coveredCategoryPart = 1u << 16,
};

class Writer {
public:
    explicit Writer(std::string& out) : out(out) {}
    // Puts out seven bits a byte, lowest first, with the top bit set on each byte but the last.
    // 300 becomes 0xAC 0x02: its low seven bits are 0x2C, marked with 0x80, and 300 >> 7 leaves 2.
    // Zero still takes one byte.
    void number(std::uint64_t value) {
        while (value >= 0x80) {
            out.push_back(static_cast<char>(value | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<char>(value));
    }
    // Folds the sign into the lowest bit so that small negative amounts stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3, and -1250 becomes 2499, which fits two bytes. Written as a plain unsigned
    // number, a negative value would take ten.
    void signedNumber(std::int64_t value) {
        number((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    // The length goes in front, so the text may hold any byte and needs no terminator; an empty
    // text costs one byte.
    void text(std::string_view value) {
        number(value.size());
        out.append(value);
    }

private:
    // Held by reference because packing also appends raw text to the same string between these
    // writes.
    std::string& out;
};

// Steps through what a Writer put out. The bytes carry no type marks, so the calls must repeat the
// Writer's in the same order and of the same kind; one call too many or too few shifts every value
// after it.
class Reader {
public:
    explicit Reader(const char* at) : at(at) {}
    std::uint64_t number() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(*at++);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (byte < 0x80) return value;
        }
    }
    std::int64_t signedNumber() {
        const std::uint64_t value = number();
        // Undoes the sign folding: a low bit of 1 turns into a mask of all ones, a 0 into no mask.
        // 9 gives 4 flipped by the mask, which is -5.
        return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
    }
    std::string text() {
        const auto size = static_cast<std::size_t>(number());
        std::string value(at, size);
        at += size;
        return value;
    }

private:
    const char* at;
};

// Narrows a size or a table index to 32 bits; the value is kept only below 2^32.
std::uint32_t fitted(std::size_t size) { return static_cast<std::uint32_t>(size); }

std::size_t textBytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }
std::size_t textBytes(const SharedValue<std::string>& text) { return text ? text->size() : 0; }

// Counts the bytes of a row's field contents, eight for a number or a reference, without the
// strings' spare capacity or the struct itself. It is added up while packing, whereas heldBytes
// measures what the packed form occupies.
std::size_t ownFieldBytes(const LedgerTransaction& row) {
    std::size_t size = row.id.size() + row.account.size() + textBytes(row.date) + row.merchant.size() +
                       textBytes(row.partner) + textBytes(row.suggestedName) + textBytes(row.due) +
                       textBytes(row.paidDate) + 8 * (2 + row.links.size());
    // A document name equal to the account's is counted once, under the account.
    if (row.documentName != row.account) size += row.documentName.size();
    for (bool present : {row.documentID.has_value(), row.matchedDocument.has_value(), row.classID.has_value(),
                         row.category.has_value(), row.suggestion.has_value()})
        size += present ? 8 : 0;
    if (row.bankImport) size += 8 * (row.bankImport->categoryID ? 3 : 2);
    if (row.covered)
        size += 8 * 4 + row.covered->name.size() + row.covered->merchant.size() + row.covered->source.size() +
                row.covered->linkKey.size();
    return size;
}

} // namespace

// Both constructors pass pack a function that walks the rows, since pack needs to go over them
// twice. The index maps inside pack are keyed by views into those rows, so the strings must stay
// where they are until pack returns.
PackedTransactions::PackedTransactions(const std::vector<LedgerTransaction>& rows, const std::string& locale) {
    pack(rows.size(), locale, [&rows](const auto& visit) {
        for (const LedgerTransaction& row : rows) visit(row);
    });
}

PackedTransactions::PackedTransactions(const LedgerRows& rows, const std::string& locale) {
    pack(rows.size(), locale, [&rows](const auto& visit) { rows.forEach(visit); });
}

// each(visit) calls visit with every row in order.
template <class Each>
void PackedTransactions::pack(std::size_t count, const std::string& locale, const Each& each) {
    // Texts plus a flat 24 bytes a row; it only sizes the reservation, so a wrong guess costs a
    // regrowth or some slack but changes no result.
    std::size_t estimate = 0;
    each([&](const LedgerTransaction& row) {
        estimate += textBytes(row.date) + row.merchant.size() + row.id.size() + 24;
    });
    bytes.reserve(estimate);
    entries.reserve(count);
    std::unordered_map<std::string_view, std::uint32_t> accountIndex, textIndex, merchantIndex;
    std::vector<std::string_view> merchants;
    std::vector<std::uint32_t> merchantOf;
    merchantOf.reserve(count);
    // Finds a category by comparing it with the list one by one, so the time grows with the number
    // of distinct categories. The list and the shared copies grow together, which makes one index
    // good for both.
    const auto categoryIndex = [this](const TransactionCategory& category) {
        const auto found = std::find(categoryList.begin(), categoryList.end(), category);
        if (found != categoryList.end()) return static_cast<std::int32_t>(found - categoryList.begin());
        categoryList.push_back(category);
        sharedCategories.emplace_back(category);
        return static_cast<std::int32_t>(categoryList.size() - 1);
    };
    // Numbers names in order of first appearance: A, B, A give 0, 1, 0. The map's key views the
    // caller's string and not the copy in the table, because the table may move its strings as it
    // grows.
    const auto indexIn = [](std::unordered_map<std::string_view, std::uint32_t>& index, std::vector<std::string>& names,
                            const std::string& name) {
        const auto [found, added] = index.try_emplace(name, fitted(names.size()));
        if (added) names.push_back(name);
        return found->second;
    };
    std::set<std::string> statementAccounts;
    std::map<std::string, std::string> typesByLabel;
    Writer write(bytes);
    each([&](const LedgerTransaction& row) {
        fieldBytes += ownFieldBytes(row);
        Entry& entry = entries.emplace_back();
        // The offset has to be taken before anything of this row is appended.
        entry.at = bytes.size();
        const bool isCredit = row.isCredit();
        // A credit keeps its sign and any other row is negated, so a purchase of 1250 cents is
        // held as -1250. The cents as given are encoded separately below, and unpacking uses
        // those.
        entry.signedCents = isCredit ? row.cents : -row.cents;
        const std::string_view date = row.date ? std::string_view(*row.date) : std::string_view();
        // The three texts lie back to back without lengths, which go into the entry instead. The
        // accessors find each one by adding up the sizes before it, so this order is fixed.
        bytes.append(date);
        bytes.append(row.merchant);
        bytes.append(row.id);
        entry.dateSize = fitted(date.size());
        entry.merchantSize = fitted(row.merchant.size());
        entry.idSize = fitted(row.id.size());
        // Merchants are numbered like the accounts, so that each distinct name is ranked once
        // however many rows carry it.
        const auto [seen, added] = merchantIndex.try_emplace(row.merchant, fitted(merchants.size()));
        if (added) merchants.push_back(row.merchant);
        merchantOf.push_back(seen->second);
        entry.account = indexIn(accountIndex, accountNames, row.account);
        if (row.category) entry.category = categoryIndex(*row.category);
        // Shifted up by one to leave 0 for a row without a type.
        entry.type = row.type ? static_cast<std::uint8_t>(static_cast<int>(*row.type) + 1) : 0;
        // A covered statement line counts as done once it has its import's id, whether or not the
        // row has a category; any other row needs a category.
        const bool isDone = row.covered ? row.covered->importID.has_value() : row.category.has_value();
        // A suggestion the row may take: it has one and is no statement line a bank line covers.
        const bool isAcceptable = row.suggestion && !row.covered;
        // What can be asked of a row without decoding its parts. The dated flag also tells a row
        // without a date from one whose date is empty, as both have a date size of 0.
        entry.flags = static_cast<std::uint8_t>((isDone ? done : 0) | (row.statement ? statement : 0) |
                                                (row.ruled ? ruled : 0) | (isAcceptable ? acceptable : 0) |
                                                (row.covered ? covered : 0) | (row.bankImport ? imported : 0) |
                                                (row.date ? dated : 0) | (isCredit ? credit : 0));

        // The whole mask is worked out before the first value is written, because the reader needs
        // it to know which values follow.
        std::uint32_t parts = 0;
        const auto mark = [&parts](bool present, Part part) { parts |= present ? part : 0u; };
        mark(row.documentID.has_value(), documentPart);
        mark(row.matchedDocument.has_value(), matchedPart);
        mark(row.partner.has_value(), partnerPart);
        mark(row.suggestion.has_value(), suggestionPart);
        mark(row.suggestedName.has_value(), suggestedNamePart);
        mark(row.bankImport.has_value(), importPart);
        mark(row.covered.has_value(), coveredPart);
        mark(row.classID.has_value(), classPart);
        mark(row.due.has_value(), duePart);
        mark(row.paidDate.has_value(), paidPart);
        mark(!row.links.empty(), linksPart);
        mark(row.bank, bankPart);
        if (row.bankImport) {
            mark(row.bankImport->categoryID.has_value(), importCategoryPart);
            // A bank line usually repeats its row, so its date and text are stored only where they
            // differ. For a row without a date the comparison is with an empty text, which is also
            // what unpacking fills in.
            mark(row.bankImport->date != date, importDatePart);
            mark(row.bankImport->description != row.merchant, importDescriptionPart);
        }
        if (row.covered) {
            mark(row.covered->importID.has_value(), coveredImportPart);
            mark(row.covered->category.has_value(), coveredCategoryPart);
        }
        // From here on, the sequence of writes is the format that transaction reads back. A field
        // added or moved here must be added or moved there at the same place.
        write.number(parts);
        write.number(indexIn(textIndex, texts, row.documentName));
        write.number(static_cast<std::uint64_t>(row.kind));
        write.signedNumber(row.cents);
        if (row.documentID) write.signedNumber(*row.documentID);
        if (row.matchedDocument) write.signedNumber(*row.matchedDocument);
        if (row.partner) write.text(*row.partner);
        // Suggestions share the category table, so this may add a category that no row has been
        // given yet.
        if (row.suggestion) write.number(static_cast<std::uint64_t>(categoryIndex(*row.suggestion)));
        // A document's suggested category and due day are the same texts for all its rows.
        if (row.suggestedName) write.number(indexIn(textIndex, texts, *row.suggestedName));
        if (const auto& line = row.bankImport) {
            write.signedNumber(line->id);
            write.signedNumber(line->accountID);
            write.signedNumber(line->cents);
            if (line->categoryID) write.signedNumber(*line->categoryID);
            // Tests the bit and not the texts again, so the value is present exactly when the mask
            // says it is.
            if (parts & importDatePart) write.text(line->date);
            if (parts & importDescriptionPart) write.text(line->description);
        }
        if (const auto& line = row.covered) {
            write.signedNumber(line->document);
            write.signedNumber(line->ord);
            if (line->importID) write.signedNumber(*line->importID);
            write.number(static_cast<std::uint64_t>(line->kind));
            write.text(line->name);
            write.text(line->merchant);
            if (line->category) write.signedNumber(*line->category);
            write.text(line->source);
            write.text(line->linkKey);
        }
        if (row.classID) write.signedNumber(*row.classID);
        if (row.due) write.number(indexIn(textIndex, texts, *row.due));
        if (row.paidDate) write.text(*row.paidDate);
        // A count, then pairs of document id and 0 for attached or 1 for rejected. A row without
        // links writes not even the count.
        if (!row.links.empty()) {
            write.number(row.links.size());
            for (const auto& [document, link] : row.links) {
                write.signedNumber(document);
                write.number(link == TransactionLink::attached ? 0 : 1);
            }
        }

        known.done += isDone ? 1 : 0;
        known.acceptable += isAcceptable ? 1 : 0;
        known.statements += row.statement ? 1 : 0;
        // Covered lines are left out here even when they have no category.
        known.uncategorizedStatements += row.statement && !row.covered && !row.category ? 1 : 0;
        known.ruled = known.ruled || row.ruled;
        if (row.statement) statementAccounts.insert(row.account);
        // When several types share a label, the first one met supplies the raw value.
        if (row.type) typesByLabel.emplace(transactionTypeLabel(row.type), rawValue(*row.type));
    });
    bytes.shrink_to_fit();
    // Done once the table is complete, so that an index written earlier picks the same text from
    // either copy.
    sharedTexts.assign(texts.begin(), texts.end());

    // The accounts table takes the locale's order, so an entry's account is its place in it.
    std::vector<std::string_view> names(accountNames.begin(), accountNames.end());
    // One rank for each name, in the order of first appearance; names that the locale's folding
    // treats as alike are recognised below by their equal ranks.
    const std::vector<std::uint32_t> accountRanks = foldedRanks(names, locale);
    std::vector<std::uint32_t> order(accountNames.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorts indexes and leaves the names in place, because the ranks and the entries still refer
    // to the old numbering. Being stable, it keeps names of equal rank in order of first
    // appearance.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return accountRanks[a] < accountRanks[b]; });
    // Maps an old number to its new place. Ranks 1, 0, 0 sort to the order 1, 2, 0, so the places
    // are 2, 0, 1.
    std::vector<std::uint32_t> placeOf(order.size());
    std::vector<std::string> sorted;
    sorted.reserve(order.size());
    for (std::uint32_t n = 0; n < order.size(); ++n) {
        placeOf[order[n]] = n;
        sorted.push_back(accountNames[order[n]]);
    }
    // Gives each account the first place of its run of equal ranks, so accounts that differ only
    // in ways the folding ignores share a value. Sorted ranks 0, 0, 1 give 0, 0, 2.
    sameAccount.assign(order.size(), 0);
    for (std::uint32_t n = 1; n < order.size(); ++n)
        sameAccount[n] = accountRanks[order[n]] == accountRanks[order[n - 1]] ? sameAccount[n - 1] : n;
    accountNames = std::move(sorted);
    const std::vector<std::uint32_t> merchantRanks = foldedRanks(merchants, locale);
    // Entries held first-appearance numbers until now. Each must be translated exactly once, or it
    // would point at another account's name.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].account = placeOf[entries[i].account];
        entries[i].descriptionRank = merchantRanks[merchantOf[i]];
    }

    // The set has removed duplicates and sorted by plain string comparison, not by the locale's
    // order used for the account table.
    known.accounts.assign(statementAccounts.begin(), statementAccounts.end());
    // The two lists are filled in step, in label order, so a label and its raw value share an
    // index.
    for (const auto& [label, raw] : typesByLabel) {
        known.types.push_back(raw);
        known.typeLabels.push_back(label);
    }
}

// A view into the packed bytes, usable only while this object keeps them; it is empty for a row
// without a date.
std::string_view PackedTransactions::date(std::size_t i) const {
    const Entry& e = entries[i];
    return std::string_view(bytes).substr(e.at, e.dateSize);
}

std::string_view PackedTransactions::merchant(std::size_t i) const {
    const Entry& e = entries[i];
    return std::string_view(bytes).substr(e.at + e.dateSize, e.merchantSize);
}

// With an offset of 100 and sizes 10, 4 and 3, the date starts at 100, the merchant at 110, the id
// at 114 and the encoded parts at 117.
std::string_view PackedTransactions::id(std::size_t i) const {
    const Entry& e = entries[i];
    return std::string_view(bytes).substr(e.at + e.dateSize + e.merchantSize, e.idSize);
}

// A linear search; comparing the sizes first skips most text comparisons. With a repeated id the
// first row wins.
std::optional<std::size_t> PackedTransactions::find(std::string_view wanted) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].idSize == wanted.size() && id(i) == wanted) return i;
    return std::nullopt;
}

// Rebuilds one full row, the fixed fields from its entry and the rest by replaying the writes of
// pack. The index must be below the number of entries.
LedgerTransaction PackedTransactions::transaction(std::size_t i) const {
    const Entry& e = entries[i];
    LedgerTransaction row;
    if (e.has(dated)) row.date = std::string(date(i));
    row.merchant = std::string(merchant(i));
    row.id = std::string(id(i));
    row.account = accountNames[e.account];
    // A negative index stands for no category. The row takes the prepared shared value, not a new
    // one built from the list.
    if (e.category >= 0) row.category = sharedCategories[static_cast<std::size_t>(e.category)];
    if (e.type) row.type = static_cast<BankType>(e.type - 1);
    row.statement = e.has(statement);
    row.ruled = e.has(ruled);
    Reader read(bytes.data() + e.at + e.dateSize + e.merchantSize + e.idSize);
    const auto parts = static_cast<std::uint32_t>(read.number());
    // The plain table serves here because the document name is an ordinary string in the row; the
    // suggested name and due day take theirs from the shared one.
    row.documentName = texts[static_cast<std::size_t>(read.number())];
    row.kind = static_cast<Kind>(read.number());
    row.cents = read.signedNumber();
    if (parts & documentPart) row.documentID = read.signedNumber();
    if (parts & matchedPart) row.matchedDocument = read.signedNumber();
    if (parts & partnerPart) row.partner = read.text();
    if (parts & suggestionPart) row.suggestion = sharedCategories[static_cast<std::size_t>(read.number())];
    if (parts & suggestedNamePart) row.suggestedName = sharedTexts[static_cast<std::size_t>(read.number())];
    if (parts & importPart) {
        BankImport line;
        line.id = read.signedNumber();
        line.accountID = read.signedNumber();
        line.cents = read.signedNumber();
        if (parts & importCategoryPart) line.categoryID = read.signedNumber();
        // Without its bit the bank line's date was equal to the row's, or empty where the row has
        // none, so it is restored from there and nothing is read.
        line.date = parts & importDatePart ? read.text() : row.date.value_or(std::string());
        line.description = parts & importDescriptionPart ? read.text() : row.merchant;
        row.bankImport = std::move(line);
    }
    if (parts & coveredPart) {
        CoveredLine line;
        line.document = read.signedNumber();
        line.ord = read.signedNumber();
        if (parts & coveredImportPart) line.importID = read.signedNumber();
        line.kind = static_cast<Kind>(read.number());
        line.name = read.text();
        line.merchant = read.text();
        if (parts & coveredCategoryPart) line.category = read.signedNumber();
        line.source = read.text();
        line.linkKey = read.text();
        row.covered = std::move(line);
    }
    if (parts & classPart) row.classID = read.signedNumber();
    if (parts & duePart) row.due = sharedTexts[static_cast<std::size_t>(read.number())];
    if (parts & paidPart) row.paidDate = read.text();
    if (parts & linksPart)
        for (std::uint64_t n = read.number(); n > 0; --n) {
            const std::int64_t document = read.signedNumber();
            row.links.emplace(document, read.number() == 0 ? TransactionLink::attached : TransactionLink::rejected);
        }
    // This part is the bit alone, with no value behind it, so it can be taken at any point.
    row.bank = (parts & bankPart) != 0;
    return row;
}

std::vector<LedgerTransaction> PackedTransactions::transactions() const {
    std::vector<LedgerTransaction> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) rows.push_back(transaction(i));
    return rows;
}

// Checks the entry's flag first, so covered rows are skipped without being decoded.
std::vector<LedgerTransaction> PackedTransactions::uncovered() const {
    std::vector<LedgerTransaction> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].has(covered)) rows.push_back(transaction(i));
    return rows;
}

// Rows are unpacked one at a time, and not at all without entries, so a million are never held whole.
std::set<std::string> PackedTransactions::postedIDs(const std::vector<JournalEntry>& journal) const {
    // An entry can yield several keys; gathering them in one set lets each row be tested with a
    // single lookup.
    std::set<std::string> keys;
    for (const JournalEntry& entry : journal)
        for (std::string& key : journalMatchKeys(entry)) keys.insert(std::move(key));
    std::set<std::string> posted;
    if (keys.empty()) return posted;
    // The match key is made from a full row, so each row is unpacked for it, while the id can come
    // straight from the packed bytes.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (keys.count(ledgerMatchKey(transaction(i)))) posted.emplace(id(i));
    return posted;
}

// Uses capacities, not sizes, because slack occupies memory too. The result is an estimate: a
// short string kept inside its own object is counted both in the object's size and in its
// capacity.
std::size_t PackedTransactions::heldBytes() const {
    std::size_t size =
        bytes.capacity() + entries.capacity() * sizeof(Entry) + sameAccount.capacity() * sizeof(std::uint32_t);
    for (const std::string& name : accountNames) size += sizeof name + name.capacity();
    // The texts are held twice: in the table, and once more for the rows unpacked to share.
    for (const std::string& text : texts) size += 2 * (sizeof text + text.capacity());
    size += sharedTexts.capacity() * sizeof(SharedValue<std::string>);
    // Each category is held twice: in the list, and once more for the rows unpacked to share.
    for (const TransactionCategory& category : categoryList)
        size += 2 * (sizeof category + category.name.capacity() + category.icon.capacity() + category.color.capacity());
    size += sharedCategories.capacity() * sizeof(SharedValue<TransactionCategory>);
    return size;
}

} // namespace qor
