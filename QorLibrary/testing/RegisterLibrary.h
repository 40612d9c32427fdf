#pragma once

// A register's library filled through the store: bank-file lines, statements and receipts.

#include "cards/DocumentCard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {
class ImportStore;
}

namespace qor::test {

// The id of the books' account with that code ("1000" is the checking account).
std::int64_t accountID(ImportStore& store, const std::string& code);
std::int64_t categoryID(ImportStore& store, const std::string& name);
// Lines of a "Date,Description,Amount" bank file imported into the checking account.
std::vector<std::int64_t> importLines(ImportStore& store, const std::string& lines);
// A saved document of that type whose card carries the transactions.
std::int64_t savedDocument(ImportStore& store, const std::string& name, const std::string& type,
                           std::vector<CardTransaction> lines, const std::optional<std::string>& date = std::nullopt,
                           const std::string& category = "");
// A saved document with this card, of the card's type.
std::int64_t savedCard(ImportStore& store, const std::string& name, const DocumentCard& card);
// A March 2024 card statement of Chase's card ending 1234, which is paid from the checking account,
// so a bank file's lines can cover its own.
std::int64_t savedCardStatement(ImportStore& store, std::vector<CardTransaction> lines);
CardTransaction cardLine(const std::string& merchant, std::int64_t cents, CardTransaction::Kind kind,
                         const std::optional<std::string>& date);
// One query's single value.
std::int64_t count(ImportStore& store, const std::string& sql);

} // namespace qor::test
