#pragma once

// The import of one bank or card file as a person reviews it: the file read with the mapping
// confirmed before for its header or one guessed, read again under each changed mapping against
// the chosen account, each line's status against that account, and the lines on review imported
// into it, new or chosen, in one transaction. Every step is a call from a worker thread that
// comes back with its whole answer.

#include "bank/BankImport.h"
#include "books/LedgerAccount.h"
#include "bankfiles/BankFile.h"
#include "bankfiles/BankFileReading.h"
#include "bank/BankCSVStatus.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

// What the library holds that each read is checked against, loaded once for a review.
struct BankImportBooks {
    std::vector<LedgerAccount> accounts; // the active accounts that take bank lines
    std::shared_ptr<const std::vector<BankImport>> imports = std::make_shared<const std::vector<BankImport>>();
    // Lines of saved statements, by the account of those above they belong to.
    std::shared_ptr<const std::map<std::int64_t, std::vector<BankLine>>> statements =
        std::make_shared<const std::map<std::int64_t, std::vector<BankLine>>>();
};

// The file read with one mapping against the chosen account. Shared, never copied: a preview shows
// its lines and the import takes them as they are.
struct BankImportRead {
    BankCSVMapping mapping;
    std::shared_ptr<const BankRows> rows = std::make_shared<const BankRows>();
    std::string delimiter; // the separator rows were split at
    std::string encoding;  // the code page the rows were read in
    // The file read as if charges were negative, which the sign guess starts from.
    BankFileRead unturned;
    // The file read with the mapping's sign, and checked against its own figures with it.
    BankFileRead file;
    std::shared_ptr<const std::vector<BankCSV::Status>> statuses =
        std::make_shared<const std::vector<BankCSV::Status>>();
    std::optional<HeldLines> held;
    bool linesRead = false;        // no lines are read while no column is known to hold dates
    std::optional<bool> dateFound; // of columns guessed for this read
    // The money columns are the guess's from the cells alone, with nothing in the file to check them by.
    bool amountUnsure = false;
    // The fee column is the guess's, read in with nothing in the file to check it by.
    bool feeUnsure = false;
    // The amounts carry no sign and nothing in the file says whether they are money out or in.
    bool signUnsure = false;
};

// What one read takes.
struct BankImportOrder {
    std::shared_ptr<const BankImportRead> from; // the read before: its rows, and its lines when they still hold
    BankCSVMapping mapping;
    bool lines = true;  // false while no column is known to hold dates: then no row is read
    bool first = false; // the mapping is the one remembered for the file's header, else guessed
    bool guess = false; // the columns are guessed from the rows
    bool guessSign = false;
    std::optional<std::int64_t> account;
    bool card = false;
    std::shared_ptr<const std::vector<BankImport>> imports = std::make_shared<const std::vector<BankImport>>();
    std::shared_ptr<const std::map<std::int64_t, std::vector<BankLine>>> statements =
        std::make_shared<const std::map<std::int64_t, std::vector<BankLine>>>();
};

// Where the lines go: the chosen account, or with none a new bank or card account named after the
// name typed.
struct BankImportTarget {
    std::optional<std::int64_t> account;
    std::string name;
    bool card = false;
};

struct BankImportDone {
    std::int64_t account = 0;
    BankImportResult result;
    std::string summary;    // the one-line outcome the person reads
    BankCSVMapping mapping; // as confirmed, to be remembered for the file's header
};

// A fetched file imported with no one to review it: done, or held back because its own balances or
// totals say its amounts are read wrong.
struct FetchedBankImport {
    std::optional<BankImportDone> done;
    std::optional<BankBalanceCheck> balances; // the running balance's check, when the file has one
    std::vector<BankStatedCheck> stated;      // the balances and totals the file states, checked
};

// Thrown by a read whose stop was asked for.
struct BankReadStopped {};

class BankFileImport {
public:
    BankFileImport(BankFile file, BankMappingMemory memory);

    const BankFile& file() const { return file_; }

    static BankImportBooks load(ImportStore& store);
    // The rows split at the mapping's separator (again only when it or the code page changed), the
    // columns remembered or guessed when asked, the lines read (kept from the read before when the
    // mapping reads them alike), their sign guessed for the account when asked, and their statuses
    // against it. A long file tells its progress in thousandths; throws BankReadStopped once stop
    // is asked for.
    BankImportRead read(const BankImportOrder& order, std::stop_token stop = {},
                        const std::function<void(int thousandths)>& told = {}) const;
    // The listed account the read's lines already point to.
    static std::optional<std::int64_t> suggestedTarget(const BankImportRead& read, const BankImportBooks& books);
    // The read's lines into the target in one transaction: a failed import makes no account.
    BankImportDone commit(ImportStore& store, const BankImportRead& read, const BankImportTarget& target) const;
    // Keeps the mapping of a done import for the next file with the same header.
    void remember(const BankImportDone& done, const BankImportRead& read) const;
    // The file read with a mapping kept before into its account, checked as the review checks it, and
    // imported only when no balance or total of its own parts from the amounts read. A mapping kept
    // without a balance column, or without a record type the person chose, takes those the file's
    // columns are guessed to have.
    FetchedBankImport importFetched(ImportStore& store, const BankCSVMapping& mapping, std::int64_t account) const;

private:
    std::optional<BankCSVMapping> rememberedMapping() const;

    const BankFile file_;
    const BankMappingMemory memory;
};

} // namespace qor
