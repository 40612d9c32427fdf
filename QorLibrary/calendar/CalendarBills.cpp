/*
 * Picks the library rows that count as bills, derives due days from vendor terms, and folds
 * several copies of one bill into one event. billRows and termsDueDays test document type, bill
 * documents and the holders' own invoices in the same way, so a change to one usually concerns the
 * other. billIdentities supplies the payee and numbers that collapseDuplicates compares after it
 * has put events of the same day and amount into one bucket.
 */
#include "calendar/CalendarBills.h"

#include "base/DocumentKind.h"
#include "calendar/CalendarDays.h"
#include "money/EventPaymentMatch.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <unordered_map>

namespace qor {

std::vector<LibraryRow> billRows(ImportStore& store, const std::optional<std::vector<LibraryRow>>& given) {
    const std::set<std::int64_t> billDocs = store.cards().billDocumentIDs();
    const std::set<std::string> holders = store.cards().accountHolders();
    const std::vector<LibraryRow> rows = given ? *given : store.rows().libraryRows("");
    std::vector<LibraryRow> bills;
    for (const LibraryRow& row : rows) {
        if (!row.showsCard() || row.duplicateOf || !row.isHomeCurrency()) continue;
        const std::string type = row.type.value_or("");
        // A tax document is judged here alone: it needs both a printed due day and a total, and
        // being listed among the bill documents makes no difference.
        if (type == DocumentKind::taxDocument) {
            if (row.dueDate && row.totalCents) bills.push_back(row);
            continue;
        }
        // Either the type or a listing among the bill documents is enough.
        if (!EventPaymentMatch::billCardTypes().contains(type) && !billDocs.count(row.id)) continue;
        // An invoice the person issued is no bill of theirs.
        if (type == DocumentKind::invoice && row.issuer && holders.count(EntityName::key(*row.issuer))) continue;
        bills.push_back(row);
    }
    return bills;
}

namespace CalendarModel {

namespace {

// A missing text, an empty one and one of spaces all count as blank, since all_of is true for an
// empty range.
bool blank(const std::optional<std::string>& text) {
    return !text || std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c); });
}

std::set<std::string> words(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(EntityName::key(text));
    for (std::string word; in >> word;) out.insert(word);
    return out;
}

// Keys starting with "#" stand for a document without a known issuer, so a likeness of titles must
// not join them.
bool realPayee(const std::string& key) { return !key.starts_with("#"); }

// The account numbers decide when both sides have one, even if the references differ. Otherwise
// the references decide when both exist. With nothing to compare on both sides the bills are not
// held apart, so a copy that lost its number can still match.
bool sameAccount(const BillIdentity& a, const BillIdentity& b) {
    const std::string accountA = normalisedNumber(a.accountNumber), accountB = normalisedNumber(b.accountNumber);
    if (!accountA.empty() && !accountB.empty()) return accountA == accountB;
    const std::string refA = normalisedNumber(a.reference), refB = normalisedNumber(b.reference);
    if (!refA.empty() && !refB.empty()) return refA == refB;
    return true;
}

} // namespace

// Other bytes of UTF-8 text are kept as they are.
std::string normalisedNumber(const std::optional<std::string>& text) {
    // For example "AB-12 3" becomes "ab123", so spacing and punctuation do not separate two
    // readings of one number.
    std::string out;
    for (unsigned char c : text.value_or(""))
        if (c >= 0x80 || std::isalnum(c)) out.push_back(static_cast<char>(c >= 0x80 ? c : std::tolower(c)));
    return out;
}

std::map<std::int64_t, std::string> termsDueDays(const std::vector<LibraryRow>& rows,
                                                 const std::vector<Vendor>& vendors, const EntityResolver& resolver,
                                                 const std::set<std::int64_t>& billDocs,
                                                 const std::set<std::string>& holders) {
    std::map<std::int64_t, std::string> days;
    std::unordered_map<std::string, std::int64_t> terms;
    // emplace keeps the first vendor when two share a root key. Rows are looked up by the same
    // root, so an issuer's other names find the terms too.
    for (const Vendor& vendor : vendors)
        if (vendor.termsDays) terms.emplace(resolver.rootOf(vendor.name), *vendor.termsDays);
    if (terms.empty()) return days;
    for (const LibraryRow& row : rows) {
        // A due day printed on the document takes precedence over the terms.
        if (row.dueDate || !row.issuer) continue;
        const auto found = terms.find(resolver.rootOf(*row.issuer));
        const std::string type = row.type.value_or("");
        if (found == terms.end() || type == DocumentKind::taxDocument) continue;
        if (!EventPaymentMatch::billCardTypes().contains(type) && !billDocs.count(row.id)) continue;
        if (type == DocumentKind::invoice && holders.count(EntityName::key(*row.issuer))) continue;
        if (!row.date) continue;
        // A document dated 2024-01-20 with 30 days falls due on 2024-02-19. A date that cannot be
        // read gives no entry.
        const auto due = addDays(*row.date, found->second);
        if (!due) continue;
        days[row.id] = *due;
    }
    return days;
}

std::map<std::int64_t, BillIdentity> billIdentities(const std::vector<LibraryRow>& rows,
                                                    const EntityResolver& resolver) {
    std::map<std::int64_t, BillIdentity> identities;
    for (const LibraryRow& row : rows)
        identities[row.id] = {blank(row.issuer) ? "#" + std::to_string(row.id) : resolver.rootOf(*row.issuer),
                              row.date.value_or(""), row.accountNumber.value_or(""), row.reference.value_or("")};
    return identities;
}

// Two shared words are needed, or one when the first title has a single word. The test is
// one-sided: a one-word title is like a longer title that contains it, but not the other way
// round, which is why collapseDuplicates asks in both directions.
bool titlesAlike(const std::string& first, const std::string& second) {
    const std::set<std::string> mine = words(first), theirs = words(second);
    if (mine.empty()) return false;
    const auto shared = static_cast<std::size_t>(
        std::count_if(mine.begin(), mine.end(), [&](const std::string& w) { return theirs.count(w) > 0; }));
    return shared >= std::min<std::size_t>(2, mine.size());
}

std::vector<BillEvent> collapseDuplicates(const std::vector<BillEvent>& events,
                                          const std::map<std::int64_t, BillIdentity>& identities,
                                          const std::function<EventOrder(const BillEvent&)>& order) {
    std::vector<BillEvent> kept;
    std::vector<std::string> bucketOrder;
    std::unordered_map<std::string, std::vector<BillEvent>> buckets;
    const auto identity = [&](const BillEvent& event) {
        // An event without an identity gets the same kind of key as a blank issuer, so it matches
        // no other document.
        const auto found = identities.find(event.id);
        return found == identities.end() ? BillIdentity{"#" + std::to_string(event.id), "", "", ""} : found->second;
    };
    for (const BillEvent& event : events) {
        if (!event.cents) {
            kept.push_back(event);
            continue;
        }
        const std::string key = event.dueDate + "|" + std::to_string(*event.cents);
        // The map has no useful order of its own, so bucketOrder remembers when each key was first
        // met and the output follows the input.
        auto [bucket, fresh] = buckets.try_emplace(key);
        if (fresh) bucketOrder.push_back(key);
        const BillIdentity mine = identity(event);
        bool merged = false;
        for (BillEvent& other : bucket->second) {
            const BillIdentity theirs = identity(other);
            const bool samePayee = mine.payee == theirs.payee ||
                                   (realPayee(mine.payee) && realPayee(theirs.payee) &&
                                    titlesAlike(event.title, other.title) && titlesAlike(other.title, event.title));
            if (!samePayee || !sameAccount(mine, theirs)) continue;
            // The winner takes over the slot of the copy it replaces, so later events are compared
            // with the survivor. On equal order the earlier event stays.
            if (order(other) < order(event)) other = event;
            merged = true;
            break;
        }
        if (!merged) bucket->second.push_back(event);
    }
    for (const std::string& key : bucketOrder)
        for (const BillEvent& event : buckets[key]) kept.push_back(event);
    return kept;
}

} // namespace CalendarModel

} // namespace qor
