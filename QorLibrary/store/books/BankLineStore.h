#pragma once

// The bank-lines family of the store: listing bank lines, importing a parsed file into one account
// without the lines it already holds, and deleting chosen lines, each write with its custody event.

#include "bank/BankImport.h"
#include "bank/BankCSV.h"
#include "bank/BankCSVMapping.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class BankLineStore {
public:
    explicit BankLineStore(StoreCore& core);
    BankLineStore(const BankLineStore&) = delete;
    BankLineStore& operator=(const BankLineStore&) = delete;

    // Bank lines newest first, of one account or of all.
    std::vector<BankImport> bankImports(std::optional<std::int64_t> accountID = std::nullopt);
    // Every bank line in the order it was imported, for a reader that orders the lines itself.
    std::vector<BankImport> bankImportsAsImported();
    // Parses before taking the lock; inserts the lines the account lacks, in one custody transaction.
    BankImportResult importBankCSV(const std::string& text, const BankCSVMapping& mapping, std::int64_t accountID,
                                   const std::optional<std::string>& sha256 = std::nullopt);
    // The same import of a file already parsed, whose SHA-256 is given: the file is read once.
    BankImportResult importBankLines(const BankCSVLines& parsed, std::int64_t accountID, const std::string& sha256);
    // The same import into a new account made as addFundingAccount makes one, in the same
    // transaction: an import that fails leaves no account behind.
    NewAccountImport importBankLinesIntoNewAccount(const BankCSVLines& parsed, const std::string& name, bool card,
                                                   const std::string& sha256);
    // The number of lines deleted.
    std::int64_t deleteBankImports(const std::vector<std::int64_t>& ids);

private:
    StoreCore& core_;
};

} // namespace qor
