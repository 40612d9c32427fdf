/*
 * Derives accounts from document cards in one pass and keeps nothing between calls. load gathers
 * the cards, rows, merges and names; build turns documents into entries, each with an account key,
 * extends the stored merges so that they fit those keys, and groups the entries by the key that
 * resolve ends on. make then reads one account out of each group, newest document first. Entries
 * point into the documents vector given to build, so it must stay unchanged until build returns.
 */
#include "accounts/CalendarAccount.h"

#include "base/DocumentKind.h"
#include "base/Regex.h"
#include "people/EntityName.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/documents/DocumentStore.h"
#include "store/money/CategoryStore.h"
#include "store/documents/LibraryRowStore.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace qor {

namespace {

using Merges = std::map<std::string, std::string>;

constexpr int mergeLinks = 16;
constexpr std::string_view masked = "\u2022\u2022\u2022\u2022 ";

bool isWordCharacter(UChar32 c) { return u_isalpha(c) || u_isdigit(c); }

// What a statement-like document says about its account. key names the account, such as
// "checking:maple bank"; organization is the kind and the resolver's root name, so spellings of
// one company share it while different kinds never do.
struct Issued {
    std::string key;
    std::string organization;
    std::string printed;
    std::string type;
    std::optional<std::string> four;
    const CalendarAccountDocument* document = nullptr;
};

// One document's part in one account. A receipt paid with two cards gives two entries, and number
// is already masked for display.
struct Entry {
    std::string key;
    std::string institution;
    std::string type;
    std::optional<std::string> number;
    const CalendarAccountDocument* document = nullptr;
};

bool isStatementLike(const DocumentCard& card) { return CalendarAccount::firstKind(card.type.text()).has_value(); }

// Without a '#', find returns npos and substr gives the whole key back. accountNameKey drops '#',
// so a company name can't bring one in.
std::string baseKey(const std::string& key) { return key.substr(0, key.find('#')); }

// Gathers from every document, statements included, because fourOf compares a card statement's key
// numbers with payments made anywhere in the library.
std::set<std::string> paymentFours(const std::vector<CalendarAccountDocument>& documents) {
    std::set<std::string> fours;
    for (const CalendarAccountDocument& document : documents)
        for (const CardPayment& payment : document.card.payments)
            if (payment.lastFour && !payment.lastFour->empty()) fours.insert(*payment.lastFour);
    return fours;
}

// The statement's own account number comes first. A credit card without one takes the first of its
// key numbers that some payment also carries: 0000, 3333, 4444 with payments on 4444 and 3333
// gives 3333. Other kinds go without.
std::optional<std::string> fourOf(const DocumentCard& card, const std::string& kind,
                                  const std::set<std::string>& payments) {
    if (card.statement)
        if (auto four = card.statement->accountLastFour()) return four;
    if (kind != "credit_card") return std::nullopt;
    for (const std::string& number : card.keyNumbers)
        if (payments.count(number)) return number;
    return std::nullopt;
}

std::vector<Issued> issued(const std::vector<CalendarAccountDocument>& documents, const EntityResolver& resolver) {
    const std::set<std::string> payments = paymentFours(documents);
    std::vector<Issued> records;
    for (const CalendarAccountDocument& document : documents) {
        const DocumentCard& card = document.card;
        // An institution that is present but empty still wins over the issuer, and the document
        // then gives no account.
        const std::string name =
            card.statement && card.statement->institution ? *card.statement->institution : card.issuer;
        const std::optional<std::string> kind = CalendarAccount::kind(card);
        if (!kind || name.empty()) continue;
        records.push_back({*kind + ":" + accountNameKey(name), *kind + "|" + resolver.rootOf(name), name, *kind,
                           fourOf(card, *kind, payments), &document});
    }
    // Splitting needs a pass of its own, since whether a company has two different fours is known
    // only after every document has been read. They are counted by organization, so two spellings
    // with one four each also split.
    std::map<std::string, std::set<std::string>> fours;
    for (const Issued& record : records)
        if (record.four) fours[record.organization].insert(*record.four);
    for (Issued& record : records) {
        // A record without a four keeps the plain key even when its neighbours split: 1111, 2222
        // and none give "...#1111", "...#2222" and the base key.
        if (!record.four || fours[record.organization].size() < 2) continue;
        record.key += "#" + *record.four;
        // The organization is narrowed along with the key; otherwise foldOrganizations would join
        // the split accounts again.
        record.organization += "|" + *record.four;
    }
    return records;
}

// Stored merges made before an account split by four follow it to its split keys.
Merges adaptMerges(const Merges& stored, const std::set<std::string>& keys) {
    // Keys arrive in set order, so each list is ascending and its front is the smallest split key,
    // "#1111" before "#2222".
    std::map<std::string, std::vector<std::string>> splits;
    for (const std::string& key : keys)
        if (key.find('#') != std::string::npos) splits[baseKey(key)].push_back(key);
    const auto adjusted = [&](const std::string& target) {
        // A target that has entries stays as it is, and so does one with neither entries nor
        // splits: it can still be the id of a merged account.
        if (keys.count(target)) return target;
        const auto split = splits.find(target);
        return split == splits.end() ? target : split->second.front();
    };
    Merges merges;
    // The base key keeps its own merge as well, because documents without a four are still filed
    // under it.
    for (const auto& [account, target] : stored) merges[account] = adjusted(target);
    for (const auto& [account, target] : stored) {
        const auto split = splits.find(account);
        if (split == splits.end()) continue;
        // A merge stored for the split key itself takes precedence over the one inherited from the
        // base.
        for (const std::string& key : split->second)
            if (!stored.count(key)) merges[key] = adjusted(target);
    }
    return merges;
}

// Two spellings the resolver groups under one root become one account, a merge target surviving.
void foldOrganizations(const std::map<std::string, std::set<std::string>>& organizations, Merges& merges) {
    // Collected before the loop, so that folds added below don't turn their own targets into
    // keepers.
    std::set<std::string> keepers;
    for (const auto& merge : merges) keepers.insert(merge.second);
    for (const auto& organization : organizations) {
        std::set<std::string> kept, rest;
        for (const std::string& key : organization.second) {
            // Each key is followed to the end of its merges first, so a fold links final accounts
            // and a stored chain isn't cut in the middle. Spellings that are already merged
            // collapse to one key in the sets and need no fold.
            std::string resolved = CalendarAccount::resolve(key, merges);
            (keepers.count(resolved) ? kept : rest).insert(std::move(resolved));
        }
        // Stored targets come first, then the rest, each in key order, and the front one survives.
        // With "utility:city power co" and "utility:citypower" the first wins, as a space sorts
        // before a letter, unless a stored merge targets the second.
        std::vector<std::string> results(kept.begin(), kept.end());
        results.insert(results.end(), rest.begin(), rest.end());
        for (std::size_t i = 1; i < results.size(); ++i) merges[results[i]] = results.front();
    }
}

// The static empty string gives undated entries something that outlives the call, and it sorts
// them last in a newest-first order.
const std::string& dateText(const Entry& entry) {
    static const std::string none;
    return entry.document->date ? *entry.document->date : none;
}

CalendarAccount make(const std::string& id, std::vector<Entry> entries, const Merges& stored,
                     CalendarClock::time_point now) {
    // Comparing the text puts dates written year, month, day in time order. The sort is stable, so
    // documents of the same day stay in library order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return dateText(a) > dateText(b); });
    // The newest entry filed under the id itself names the account. When a merge targets a key
    // without documents there is none, and the newest entry of the group steps in.
    const auto own = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == id; });
    const Entry& head = own == entries.end() ? entries.front() : *own;

    CalendarAccount account;
    account.id = id;
    account.institution = head.institution;
    account.type = head.type;
    account.number = head.number;
    // If the naming entry shows no number, the newest entry that has one supplies it.
    for (auto e = entries.begin(); !account.number && e != entries.end(); ++e) account.number = e->number;

    // Pointers into entries, newest first; entries must not be reordered or resized from here on.
    std::vector<const Entry*> statements;
    std::set<std::int64_t> seen;
    for (const Entry& entry : entries) {
        if (isStatementLike(entry.document->card)) statements.push_back(&entry);
        // One document can be in the group twice, as when a receipt names two cards that were
        // merged, but it is listed as a source once.
        if (seen.insert(entry.document->id).second)
            account.sources.push_back({entry.document->id, entry.document->name, entry.document->date});
    }

    account.status = CalendarAccount::Status::unknown;
    const auto dated = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.document->date; });
    // Only the first dated entry is asked. Past days are negative, so a document from 2024-06-15
    // seen on 2025-06-15 counts -365 and is active, one a day older is not, and a future date
    // always is. A date that daysUntil can't read leaves the status unknown.
    if (dated != entries.end()) {
        const auto days = daysUntil(*dated->document->date, now);
        if (days && *days >= -365) account.status = CalendarAccount::Status::active;
    }

    const CalendarAccountDocument* balance = nullptr;
    // Only the newest statement's closing balance counts; an older one would present an outdated
    // amount as current.
    if (!statements.empty() && statements.front()->document->card.statement &&
        statements.front()->document->card.statement->closingCents) {
        balance = statements.front()->document;
        account.balanceCents = balance->card.statement->closingCents;
    } else {
        // This search covers all the statements, so in a merged group the card statement it finds
        // may be older than the newest statement.
        const auto card = std::find_if(statements.begin(), statements.end(), [](const Entry* e) {
            return e->document->card.type == DocumentKind::cardStatement;
        });
        if (card != statements.end()) {
            balance = (*card)->document;
            account.balanceCents = balance->card.totalCents;
        }
    }
    if (balance) {
        // Currency and date come from the document that gave the balance, never from another one
        // in the group.
        account.currency = balance->card.currency;
        account.balanceDate = balance->date;
    }

    // The holder may come from any statement, the newest that names one, whereas the summary below
    // is the newest statement's or none.
    for (const Entry* entry : statements) {
        const auto& statement = entry->document->card.statement;
        if (!statement || !statement->accountHolder) continue;
        account.holder = statement->accountHolder;
        break;
    }
    if (!statements.empty() && !statements.front()->document->card.summary.empty())
        account.summary = statements.front()->document->card.summary;

    // Looked up in the stored merges, not the adapted ones, because unmerging has to name targets
    // as they are stored. The base key is tried too, since a merge may have been made before the
    // split.
    std::set<std::string> keepers;
    for (const Entry& entry : entries)
        for (const std::string& key : {entry.key, baseKey(entry.key)})
            if (stored.count(key)) keepers.insert(CalendarAccount::resolve(key, stored));
    account.keepers.assign(keepers.begin(), keepers.end());
    return account;
}

} // namespace

const std::map<DocumentKind::Value, std::string>& CalendarAccount::kinds() {
    static const std::map<DocumentKind::Value, std::string> table{{DocumentKind::bankStatement, "checking"},
                                                                  {DocumentKind::cardStatement, "credit_card"},
                                                                  {DocumentKind::investmentStatement, "investment"},
                                                                  {DocumentKind::utilityBill, "utility"},
                                                                  {DocumentKind::insurance, "insurance"},
                                                                  {DocumentKind::invoice, "merchant"},
                                                                  {DocumentKind::accountStatement, "merchant"}};
    return table;
}

std::optional<std::string> CalendarAccount::firstKind(std::string_view type) {
    const std::optional<DocumentKind> kind = DocumentKind::named(type);
    if (!kind) return std::nullopt;
    const auto first = kinds().find(kind->value());
    if (first == kinds().end()) return std::nullopt;
    return first->second;
}

std::optional<std::string> CalendarAccount::kind(const DocumentCard& card) {
    const std::optional<std::string> first = firstKind(card.type.text());
    // Card statements return before the account type is read, so a "Loan card" stays a credit
    // card.
    if (!first || *first == "credit_card") return first;
    const std::string text = card.statement ? lowered(card.statement->accountType.value_or("")) : std::string();
    const auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
    // The order decides when several words occur: "mortgage loan" is a mortgage. These tests apply
    // to every kind except credit cards.
    if (has("mortgage")) return "mortgage";
    if (has("loan")) return "loan";
    if (has("retirement") || has("401")) return "retirement";
    // "ira" has to be a whole word; as a part it would also match "irate".
    const std::vector<std::string> words = accountWords(text);
    if (std::find(words.begin(), words.end(), "ira") != words.end()) return "retirement";
    // Savings is told apart only for bank statements, so an account statement that says "savings"
    // stays a merchant.
    if (*first == "checking") return has("saving") ? "savings" : "checking";
    return first;
}

std::string CalendarAccount::resolve(std::string key, const std::map<std::string, std::string>& merges) {
    for (int link = 0; link < mergeLinks; ++link) {
        const auto next = merges.find(key);
        // A key merged into itself ends the walk at once.
        if (next == merges.end() || next->second == key) break;
        key = next->second;
    }
    return key;
}

// Statements are entered before receipts, so that cardKeys is complete when receipts look their
// cards up, even if the receipt comes earlier in the library.
std::vector<CalendarAccount> CalendarAccount::build(const std::vector<CalendarAccountDocument>& documents,
                                                    const std::map<std::string, std::string>& merges,
                                                    CalendarClock::time_point now, const EntityResolver& resolver) {
    std::vector<Entry> entries;
    std::map<std::string, std::set<std::string>> organizations;
    std::map<std::string, std::string> cardKeys;
    for (const Issued& record : issued(documents, resolver)) {
        organizations[record.organization].insert(record.key);
        // When two accounts share a four, the later document in library order takes the place, and
        // the receipts go to it.
        if (record.four && record.type == "credit_card") cardKeys[*record.four] = record.key;
        entries.push_back({record.key, resolver.nameFor(record.printed), record.type,
                           record.four ? std::optional(std::string(masked) + *record.four) : std::nullopt,
                           record.document});
    }
    for (const CalendarAccountDocument& document : documents) {
        if (isStatementLike(document.card)) continue;
        // One entry for each distinct card, however many payments it made: 2222, 2222 and 7777
        // give two entries.
        std::vector<std::string> fours;
        for (const CardPayment& payment : document.card.payments)
            if (payment.lastFour && !payment.lastFour->empty() &&
                std::find(fours.begin(), fours.end(), *payment.lastFour) == fours.end())
                fours.push_back(*payment.lastFour);
        for (const std::string& four : fours) {
            std::string method;
            for (const CardPayment& payment : document.card.payments)
                if (payment.lastFour == four && !payment.method.empty()) {
                    method = payment.method;
                    break;
                }
            const auto known = cardKeys.find(four);
            // A four that no card statement claims forms an account of its own, such as
            // "credit_card:7777", named by the first payment method given for it or plain "Card".
            entries.push_back({known == cardKeys.end() ? "credit_card:" + four : known->second,
                               method.empty() ? "Card" : method, "credit_card", std::string(masked) + four, &document});
        }
    }

    std::set<std::string> keys;
    for (const Entry& entry : entries) keys.insert(entry.key);
    // adaptMerges needs the keys of all entries, receipts included, to know which targets exist.
    // The folds come after it, since they follow the adapted merges.
    Merges folded = adaptMerges(merges, keys);
    foldOrganizations(organizations, folded);

    std::map<std::string, std::vector<Entry>> groups;
    for (const Entry& entry : entries) groups[resolve(entry.key, folded)].push_back(entry);
    std::vector<CalendarAccount> accounts;
    accounts.reserve(groups.size());
    // make gets the stored merges, not the folded ones, for the sake of its keepers.
    for (auto& [id, group] : groups) accounts.push_back(make(id, std::move(group), merges, now));
    // Plain byte order, so upper case sorts before lower case. The id is unique to its group and
    // settles equal names, which makes the order the same on every run.
    std::sort(accounts.begin(), accounts.end(), [](const CalendarAccount& a, const CalendarAccount& b) {
        return std::tie(a.institution, a.id) < std::tie(b.institution, b.id);
    });
    return accounts;
}

const char* rawValue(CalendarAccount::Status status) {
    return status == CalendarAccount::Status::active ? "active" : "unknown";
}

std::vector<CalendarAccount> CalendarAccount::load(ImportStore& store) {
    std::map<std::int64_t, DocumentCard> cards = store.cards().cardsByDocument();
    const std::vector<LibraryRow> rows = store.rows().libraryRows();
    std::vector<CalendarAccountDocument> documents;
    for (const LibraryRow& row : rows) {
        // A duplicate is left out so that its original isn't counted twice.
        if (!row.showsCard() || row.duplicateOf) continue;
        const auto card = cards.find(row.id);
        if (card == cards.end()) continue;
        std::optional<std::string> date = card->second.date ? textOf(card->second.date) : row.date;
        documents.push_back({row.id, row.name, std::move(date), std::move(card->second)});
    }
    const std::map<std::string, std::string> merges = store.categories().accountMerges();
    const EntityResolver resolver = store.entityNames().entityResolver();
    return build(documents, merges, CalendarClock::now(), resolver);
}

std::vector<CalendarEvent> CalendarAccount::openEvents(const std::vector<CalendarEvent>& events,
                                                       CalendarClock::time_point today) const {
    std::set<std::int64_t> documents;
    for (const CalendarAccountSource& source : sources) documents.insert(source.id);
    std::vector<CalendarEvent> open;
    for (const CalendarEvent& event : events)
        if (documents.count(event.id) && event.isOpen() && !event.snoozedPast(today)) open.push_back(event);
    return open;
}

std::vector<std::string> accountWords(std::string_view text) {
    // Walks whole code points, so a letter stored as two UTF-16 units isn't torn apart. The case
    // is left alone; kind passes lowered text.
    const UText16 u = u16(text);
    std::vector<std::string> words;
    icu::UnicodeString word;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (isWordCharacter(c)) {
            word.append(c);
            continue;
        }
        if (!word.isEmpty()) words.push_back(utf8(word));
        word.remove();
    }
    // The last word has no separator after it to push it.
    if (!word.isEmpty()) words.push_back(utf8(word));
    return words;
}

std::string accountNameKey(std::string_view name) {
    const UText16 lower = u16(lowered(name));
    icu::UnicodeString key, piece;
    // Puts a space only between two pieces, so leading, trailing and repeated spaces vanish: "
    // MAPLE   Bank " gives "maple bank".
    const auto flush = [&] {
        if (piece.isEmpty()) return;
        if (!key.isEmpty()) key.append(UChar32(' '));
        key.append(piece);
        piece.remove();
    };
    for (int32_t i = 0; i < lower.length(); i = lower.moveIndex32(i, 1)) {
        const UChar32 c = lower.char32At(i);
        // Only the plain space separates. A tab or line break is dropped like punctuation, so the
        // words around it run together.
        if (c == ' ')
            flush();
        else if (isWordCharacter(c))
            piece.append(c);
    }
    flush();
    return utf8(key);
}

} // namespace qor
