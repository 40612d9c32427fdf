#pragma once

// Lines of bank and card files kept in the library, one row per line on its ledger account.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct BankImport {
    std::int64_t id = 0;
    std::int64_t accountID = 0;
    std::string date;
    std::string description;
    std::int64_t cents = 0; // money in positive
    std::optional<std::int64_t> categoryID;
    bool operator==(const BankImport&) const = default;
};

// What one import of a file did.
struct BankImportResult {
    std::int64_t added = 0;
    std::int64_t duplicates = 0; // parsed lines the account already held
    std::vector<std::int64_t> rejected;
    std::int64_t onStatements = 0; // statement transactions the new lines already cover
    std::vector<std::int64_t> foreign;
    std::vector<std::int64_t> ids; // of the inserted lines, ascending

    bool operator==(const BankImportResult& other) const {
        return added == other.added && duplicates == other.duplicates && rejected == other.rejected &&
               onStatements == other.onStatements && foreign == other.foreign;
    }
};

// An import into the account made for it.
struct NewAccountImport {
    std::int64_t account = 0;
    BankImportResult result;
};

} // namespace qor
