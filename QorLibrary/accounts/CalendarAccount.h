#pragma once

// The companies a person holds accounts with, derived afresh from the library's read documents on
// every load: statements name an institution and often an account number, receipts paid by card
// join a card account through its last four digits, and the person's own merges fold accounts
// together. Nothing of an account is stored; the model only reads.

#include "base/DocumentKind.h"
#include "calendar/CalendarDays.h"
#include "calendar/CalendarEvent.h"
#include "cards/DocumentCard.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class ImportStore;
struct EntityResolver;

struct CalendarAccountSource {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> date;
    bool operator==(const CalendarAccountSource&) const = default;
};

// One library document as the derivation sees it.
struct CalendarAccountDocument {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> date; // the card's, else the library row's
    DocumentCard card;
};

struct CalendarAccount {
    // Whether a document of the account is dated within the last year; "unknown" when none is.
    enum class Status { active, unknown };

    std::string id; // the account key of its group: the key stored merges name
    std::string institution;
    std::string type;
    std::optional<std::string> number; // "•••• " and the last four digits
    std::optional<std::string> holder;
    std::vector<CalendarAccountSource> sources; // newest first
    std::optional<std::int64_t> balanceCents;   // in minor units of currency
    std::optional<std::string> currency;
    std::optional<std::string> balanceDate;
    std::optional<std::string> summary;
    Status status = Status::unknown;
    // The targets of the stored merges folded into this account; unmerging removes every merge
    // into one of them.
    std::vector<std::string> keepers;
    bool operator==(const CalendarAccount&) const = default;

    // Reads the cards, library rows, merges and names, then builds; a failing read is passed on.
    static std::vector<CalendarAccount> load(ImportStore& store);
    // The whole derivation; documents in library order, merges from account key to target key.
    static std::vector<CalendarAccount> build(const std::vector<CalendarAccountDocument>& documents,
                                              const std::map<std::string, std::string>& merges,
                                              CalendarClock::time_point now, const EntityResolver& resolver);
    // Follows the map from key to key, at most 16 links, so a cycle ends.
    static std::string resolve(std::string key, const std::map<std::string, std::string>& merges);

    // Card type to its first kind, for the seven statement-like types.
    static const std::map<DocumentKind::Value, std::string>& kinds();
    // The first kind of a card type; none for a type not in kinds().
    static std::optional<std::string> firstKind(std::string_view type);
    // The kind refined by the statement's account type; none for a type not in kinds().
    static std::optional<std::string> kind(const DocumentCard& card);

    // The open events of the account's documents that are not snoozed past today, in their order.
    std::vector<CalendarEvent> openEvents(const std::vector<CalendarEvent>& events,
                                          CalendarClock::time_point today) const;
};

// "active" or "unknown", as the accounts' export and filter write them.
const char* rawValue(CalendarAccount::Status status);

// The maximal runs of letters and digits of a text, in order.
std::vector<std::string> accountWords(std::string_view text);
// Lower-cased, only letters, digits and spaces kept (anything else dropped, not replaced), the
// pieces between spaces joined by one space: "First-National Bank, N.A." gives "firstnational bank na".
std::string accountNameKey(std::string_view name);

} // namespace qor
