#include "ledger/TransactionLabels.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace qor {

namespace {

std::string lowercased(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    u.toLower(icu::Locale::getDefault());
    std::string out;
    return u.toUTF8String(out);
}

std::string capitalizedWords(std::string_view raw) {
    std::string out(raw);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i == 0 || out[i - 1] == ' ' || out[i - 1] == '_')
            out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
    return out;
}

std::string statusLabel(const LedgerTransaction& row, const std::set<std::string>& posted) {
    if (row.covered) return row.covered->importID ? "Covered by the bank file" : "Not in the bank file";
    if (posted.count(row.id)) return "Posted";
    return row.category ? "Categorized" : "Uncategorized";
}

std::string horizontalTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string transactionTypeLabel(const std::optional<CardTransaction::BankType>& type) {
    using Type = CardTransaction::BankType;
    if (!type) return "";
    switch (*type) {
    case Type::atm:
        return "ATM";
    case Type::pos:
        return "Card purchase";
    case Type::ach:
        return "Bank transfer";
    case Type::wire:
        return "Wire transfer";
    default:
        return capitalizedWords(rawValue(*type));
    }
}

std::vector<std::string> transactionCSVRow(const LedgerTransaction& row, const std::set<std::string>& posted) {
    const std::int64_t signedCents = row.isCredit() ? row.cents : -row.cents;
    return {row.date.value_or(""),
            row.merchant,
            row.account,
            transactionTypeLabel(row.type),
            HomeCurrency::plainAmountText(signedCents, HomeCurrency::cachedCode()),
            row.category ? row.category->name : "",
            statusLabel(row, posted)};
}

std::vector<std::vector<std::string>> transactionCSVRows(const std::vector<LedgerTransaction>& rows,
                                                         const std::set<std::string>& posted) {
    std::set<std::int64_t> exported;
    for (const LedgerTransaction& row : rows)
        if (row.bankImport) exported.insert(row.bankImport->id);
    std::vector<std::vector<std::string>> out;
    for (const LedgerTransaction& row : rows) {
        if (row.covered && row.covered->importID && exported.count(*row.covered->importID)) continue;
        out.push_back(transactionCSVRow(row, posted));
    }
    return out;
}

std::string ledgerMatchKey(const LedgerTransaction& row) {
    const std::string prefix = row.bankImport ? "account:" + std::to_string(row.bankImport->accountID)
                                              : "doc:" + std::to_string(row.documentID.value_or(0));
    return prefix + "|" + row.date.value_or("") + "|" + row.merchant + "|" + std::to_string(row.cents);
}

std::vector<std::string> journalMatchKeys(const JournalEntry& entry) {
    if (entry.reverses || entry.reversedBy) return {};
    const std::int64_t amount = entry.lines.empty() ? 0 : std::max(entry.lines[0].debit, entry.lines[0].credit);
    const std::string tail = entry.date + "|" + entry.memo + "|" + std::to_string(amount);
    if (entry.documentID) {
        if (!entry.sourceDocument) return {};
        return {"doc:" + std::to_string(*entry.sourceDocument) + "|" + tail};
    }
    std::vector<std::string> keys;
    for (const JournalLine& line : entry.lines)
        keys.push_back("account:" + std::to_string(line.accountID) + "|" + tail);
    return keys;
}

std::set<std::string> postedTransactionIDs(const std::vector<LedgerTransaction>& rows,
                                           const std::vector<JournalEntry>& entries) {
    std::set<std::string> keys;
    for (const JournalEntry& entry : entries)
        for (std::string& key : journalMatchKeys(entry)) keys.insert(std::move(key));
    std::set<std::string> posted;
    for (const LedgerTransaction& row : rows)
        if (keys.count(ledgerMatchKey(row))) posted.insert(row.id);
    return posted;
}

bool transactionMatches(const LedgerTransaction& row, const std::string& search) {
    if (search.empty()) return true;
    const std::string needle = lowercased(search);
    const std::string code = HomeCurrency::cachedCode();
    for (const std::string& text :
         {row.merchant, row.category ? row.category->name : std::string(), HomeCurrency::currencyText(row.cents, code),
          HomeCurrency::plainAmountText(row.cents, code)})
        if (lowercased(text).find(needle) != std::string::npos) return true;
    return false;
}

std::optional<std::string> normalizedFilterDay(const std::string& typed, const std::string& locale) {
    const std::string text = horizontalTrimmed(typed);
    if (text.empty()) return std::nullopt;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale(locale.c_str())));
    if (format) {
        UErrorCode status = U_ZERO_ERROR;
        format->setTimeZone(*icu::TimeZone::getGMT());
        format->setLenient(false);
        icu::ParsePosition position(0);
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        const UDate date = format->parse(u, position);
        if (position.getErrorIndex() < 0 && position.getIndex() == u.length()) {
            icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
            calendar.setTime(date, status);
            const int year = calendar.get(UCAL_EXTENDED_YEAR, status);
            const int month = calendar.get(UCAL_MONTH, status) + 1;
            const int day = calendar.get(UCAL_DATE, status);
            char out[48];
            std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
            if (U_SUCCESS(status) && year >= 1000 && year <= 9999) return std::string(out);
        }
    }
    const auto day = DayReading::bankFile(text, localeWritesDayFirst());
    return day ? std::optional(day->iso()) : std::nullopt;
}

std::optional<std::chrono::sys_days> filterDate(const std::string& text) {
    const auto day = DayReading::stored(text);
    return day ? std::optional(day->days()) : std::nullopt;
}

bool localeWritesDayFirst() {
    static const bool dayFirst = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) return false;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
        if (U_FAILURE(status)) return false;
        const int32_t d = pattern.indexOf(u'd'), m = pattern.indexOf(u'M');
        const int32_t end = pattern.length();
        return (d < 0 ? end : d) < (m < 0 ? end : m);
    }();
    return dayFirst;
}

} // namespace qor
