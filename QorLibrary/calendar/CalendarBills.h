#pragma once

// The calendar's rules that the bills share: which documents are bills to pay, the due days that
// vendor terms give, each bill document's identity, and the collapse of one bill read from
// several documents.

#include <books/BookRecords.h>
#include <people/EntityName.h>
#include <store/documents/LibraryRow.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace qor {

class ImportStore;

// The rows that are bills, in the order given; without rows, every library row.
std::vector<LibraryRow> billRows(ImportStore& store, const std::optional<std::vector<LibraryRow>>& rows = std::nullopt);

namespace CalendarModel {

// A document as the duplicate test sees it.
struct BillIdentity {
    std::string payee; // the issuer's root key, or "#" and the id when the issuer is blank
    std::string dated; // the document date
    std::string accountNumber;
    std::string reference;
    bool operator==(const BillIdentity&) const = default;
};

// One dated bill amount for the duplicate test.
struct BillEvent {
    std::int64_t id = 0;
    std::string title; // the vendor
    std::optional<std::int64_t> cents;
    std::string dueDate;
};

// Which of two copies stays: the greater key (a stored state, then the later date, then the id).
using EventOrder = std::tuple<bool, std::string, std::int64_t>;

// By document: the row's date plus the terms days of the saved vendor whose root key is the
// issuer's, for invoices, utility bills and bill documents without a printed due day. An invoice
// of one of the holders' own is left out.
std::map<std::int64_t, std::string> termsDueDays(const std::vector<LibraryRow>& rows,
                                                 const std::vector<Vendor>& vendors, const EntityResolver& resolver,
                                                 const std::set<std::int64_t>& billDocs,
                                                 const std::set<std::string>& holders);

std::map<std::int64_t, BillIdentity> billIdentities(const std::vector<LibraryRow>& rows,
                                                    const EntityResolver& resolver);

// Letters and digits only, lower-cased: account numbers and references as bills compare them.
std::string normalisedNumber(const std::optional<std::string>& text);

// Whether two titles are alike: enough words of the first are words of the second.
bool titlesAlike(const std::string& first, const std::string& second);

// The events less the copies of one bill: the same day and amount, the same payee (or two real
// payees with alike titles), and account numbers, else references, that do not differ. Of two
// copies the one with the greater order stays. Events without an amount pass first, in order.
std::vector<BillEvent> collapseDuplicates(const std::vector<BillEvent>& events,
                                          const std::map<std::int64_t, BillIdentity>& identities,
                                          const std::function<EventOrder(const BillEvent&)>& order);

} // namespace CalendarModel

} // namespace qor
