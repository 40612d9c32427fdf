#pragma once

// One document as every list shows it: its own columns, the read card's fields and how it came by
// mail; with the documents list's sort orders and mail filter, whose raw values are stored settings.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

enum class ImportStatus;

enum class EmailPart { message, attachment };

struct LibraryRow {
    std::int64_t id = 0;
    std::string name;
    ImportStatus status{};
    std::optional<std::int64_t> pages;
    double addedAt = 0; // seconds since 1970
    std::optional<std::string> title;
    std::optional<std::string> type;
    std::optional<std::string> date;
    std::optional<std::int64_t> totalCents;
    std::optional<std::string> issuer;
    std::optional<std::int64_t> duplicateOf;
    std::optional<std::string> duplicateReason;
    std::optional<std::string> fileName;
    std::string sha256;
    std::optional<std::string> dueDate;
    std::optional<std::string> expiresAt;
    std::optional<double> savedAt;
    std::optional<std::string> currency;
    std::optional<std::string> accountNumber;
    std::optional<std::string> reference;
    std::optional<std::string> expiresKind;
    std::optional<std::string> startsAt;
    bool keepsEarlierCard = false;
    std::optional<EmailPart> email;
    bool operator==(const LibraryRow&) const = default;

    // The issuer, else the title, else the name.
    const std::string& displayName() const;
    bool isHomeCurrency() const;
    bool showsCard() const;
};

enum class EmailFilter { all, emails, messages, attachments, none };

std::string_view rawValue(EmailFilter filter);
std::optional<EmailFilter> emailFilter(std::string_view rawValue);
std::string_view title(EmailFilter filter);
bool matches(EmailFilter filter, const LibraryRow& row);
inline constexpr EmailFilter allEmailFilters[] = {EmailFilter::all, EmailFilter::emails, EmailFilter::messages,
                                                  EmailFilter::attachments, EmailFilter::none};

// The raw value is also the menu title.
enum class LibrarySort { date, added, name, type, amount };

std::string_view rawValue(LibrarySort sort);
std::optional<LibrarySort> librarySort(std::string_view rawValue);
std::vector<LibraryRow> sorted(LibrarySort sort, std::vector<LibraryRow> rows, bool reversed);
inline constexpr LibrarySort allLibrarySorts[] = {LibrarySort::date, LibrarySort::added, LibrarySort::name,
                                                  LibrarySort::type, LibrarySort::amount};

} // namespace qor
