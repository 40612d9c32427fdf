/*
 * Turns the mail filter and the sort order of the documents list into their stored texts and back,
 * and applies both to rows. Parsing goes through the same text functions as writing, so a changed
 * text would no longer match a setting stored earlier. Sorting rests on one comparison, which
 * sorted uses for whole rows and other callers can use on references.
 */
#include "store/documents/LibraryRow.h"
#include "store/core/ImportStatus.h"
#include "store/documents/LibraryRowOrder.h"

#include "base/HomeCurrency.h"
#include "base/TextOrder.h"

#include <algorithm>

namespace qor {

// Returns a reference into the row, which therefore has to outlive it. An issuer that is present
// but empty would win here; LibraryRowStore::libraryRow turns empty ones into no value.
const std::string& LibraryRow::displayName() const {
    if (issuer) return *issuer;
    if (title) return *title;
    return name;
}

// A document without a currency counts as being in the home currency.
bool LibraryRow::isHomeCurrency() const { return !currency || *currency == HomeCurrency::cachedCode(); }

bool LibraryRow::showsCard() const { return status == ImportStatus::saved || keepsEarlierCard; }

std::string_view rawValue(EmailFilter filter) {
    switch (filter) {
    case EmailFilter::all:
        return "all";
    case EmailFilter::emails:
        return "emails";
    case EmailFilter::messages:
        return "messages";
    case EmailFilter::attachments:
        return "attachments";
    case EmailFilter::none:
        return "none";
    }
    return "all";
}

std::optional<EmailFilter> emailFilter(std::string_view text) {
    for (EmailFilter filter : allEmailFilters)
        if (rawValue(filter) == text) return filter;
    return std::nullopt;
}

std::string_view title(EmailFilter filter) {
    switch (filter) {
    case EmailFilter::all:
        return "Show Emails";
    case EmailFilter::emails:
        return "Only Emails";
    case EmailFilter::messages:
        return "Only Email Messages";
    case EmailFilter::attachments:
        return "Only Email Attachments";
    case EmailFilter::none:
        return "Hide Emails";
    }
    return "Show Emails";
}

bool matches(EmailFilter filter, const LibraryRow& row) {
    switch (filter) {
    case EmailFilter::all:
        return true;
    case EmailFilter::emails:
        return row.email.has_value();
    case EmailFilter::messages:
        // An empty optional equals no part, so a document that did not come by mail fails this
        // test and the next.
        return row.email == EmailPart::message;
    case EmailFilter::attachments:
        return row.email == EmailPart::attachment;
    case EmailFilter::none:
        return !row.email;
    }
    return true;
}

std::string_view rawValue(LibrarySort sort) {
    switch (sort) {
    case LibrarySort::date:
        return "Document Date";
    case LibrarySort::added:
        return "Date Added";
    case LibrarySort::name:
        return "Name";
    case LibrarySort::type:
        return "Type";
    case LibrarySort::amount:
        return "Amount";
    }
    return "Document Date";
}

std::optional<LibrarySort> librarySort(std::string_view text) {
    for (LibrarySort sort : allLibrarySorts)
        if (rawValue(sort) == text) return sort;
    return std::nullopt;
}

namespace {

// Views into the row, so that a sort of thousands of rows allocates nothing.
std::string_view dateKey(const LibraryRow& row) {
    // The tilde sorts after digits, and dates sort descending, so documents still waiting or being
    // read stand at the top. A row without a date has the empty key and goes to the end.
    if (row.status == ImportStatus::queued || row.status == ImportStatus::reading) return "~";
    return row.date ? std::string_view(*row.date) : std::string_view();
}

std::string_view textOr(const std::optional<std::string>& text, std::string_view fallback) {
    return text ? std::string_view(*text) : fallback;
}

} // namespace

bool sortsBefore(LibrarySort sort, const LibraryRow& a, const LibraryRow& b) {
    switch (sort) {
    case LibrarySort::date:
        if (dateKey(a) != dateKey(b)) return dateKey(a) > dateKey(b);
        return a.addedAt > b.addedAt;
    case LibrarySort::added:
        return a.addedAt > b.addedAt;
    case LibrarySort::name:
        return localizedStandardCompare(a.displayName(), b.displayName()) < 0;
    case LibrarySort::type:
        // The tilde puts documents without a type after types that begin with a letter. Within one
        // type the later date comes first.
        if (textOr(a.type, "~") != textOr(b.type, "~")) return textOr(a.type, "~") < textOr(b.type, "~");
        return textOr(a.date, "") > textOr(b.date, "");
    case LibrarySort::amount:
        // Rows with a total precede those without. Past this line both have one or neither has, so
        // totals that differ are both present and can be dereferenced.
        if (a.totalCents.has_value() != b.totalCents.has_value()) return a.totalCents.has_value();
        if (a.totalCents != b.totalCents) return *a.totalCents > *b.totalCents;
        return a.addedAt > b.addedAt;
    }
    return false;
}

// Equal rows keep their incoming order. Reversing turns the whole result round, so ties flip as
// well, and by amount the rows without a total then come first.
std::vector<LibraryRow> sorted(LibrarySort sort, std::vector<LibraryRow> rows, bool reversed) {
    std::stable_sort(rows.begin(), rows.end(),
                     [sort](const LibraryRow& a, const LibraryRow& b) { return sortsBefore(sort, a, b); });
    if (reversed) std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace qor
