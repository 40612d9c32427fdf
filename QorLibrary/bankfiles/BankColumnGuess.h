#pragma once

// The starting column mapping of a bank or card file (the one confirmed before for the same
// header row, else one guessed from the file), the account that already holds or matches its
// lines, and whether its charges look written as positive numbers for an account.

#include "bank/BankCSV.h"
#include "bank/BankImport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

using BankRows = std::vector<std::vector<std::string>>;

// Where confirmed mappings are kept: JSON texts under logical keys.
struct BankMappingMemory {
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void(const std::string& key, const std::string& json)> write;
};

// Header rows are looked for this far down a file.
inline constexpr std::size_t bankHeaderSearchRows = 20;

// "bankCSVColumns." and the cells, each trimmed of spaces and tabs, joined with ",".
std::string bankCSVColumnsKey(const std::vector<std::string>& headerCells);

// The mapping kept for the first of the top rows that has one, with that row as its header row.
std::optional<BankCSVMapping> rememberedMapping(const BankRows& rows, const BankMappingMemory& memory);
// Keeps a mapping with a header row under that row's key; others are not kept.
void rememberMapping(const BankCSVMapping& mapping, const BankRows& rows, const BankMappingMemory& memory);
// The columns of a file as guessed from its header's words and its rows' cells: the date column the
// one of the money's own day whose dates vary, the amount the net one filled on most rows, the
// description text that varies from row to row. dateFound is false when no column reads as dates;
// the date column is then only a stand-in.
struct BankColumnGuess {
    BankCSVMapping mapping;
    bool dateFound = true;
    // The money columns come from the cells alone, with several to choose from (or a pair whose
    // order only the cells say) and no running balance to check them by.
    bool amountUnsure = false;
    // A fee column is read into the amounts with no running balance to say whether it belongs in
    // them, or which way.
    bool feeUnsure = false;
    // The amounts come from the cells alone and carry no sign, with nothing to check them by.
    bool signUnsure = false;
};
// A header found among the top rows by its words, or above the first row that holds a date and an
// amount, else none; the day order from the date cells, the locale's order when they do not tell.
BankColumnGuess guessedColumns(const BankRows& rows);
BankCSVMapping guessedMapping(const BankRows& rows);
// The mapping with its date reading guessed again for its date column, as the guess reads a date
// column: the pattern of month words that reads every date where the usual forms miss some, and the
// day order its dates settle. A pattern the person typed, and a day order known, are kept.
BankCSVMapping withDatesOfItsColumn(const BankRows& rows, BankCSVMapping mapping);

// The mapping as a person's change of it reads: a date column other than before is read by its own
// dates (withDatesOfItsColumn), and the day order known for the column before holds for it only
// when the same change turned the order.
BankCSVMapping withColumnsChanged(const BankRows& rows, const BankCSVMapping& before, BankCSVMapping after);

// What the numeric dates of the mapping's date column say of their day order: nothing to settle
// (each reads the same either way, or the mapping has a date pattern), settled by a day or a month
// above 12 (or dots, as day-first dates are written), or either way.
enum class DayOrder { same, dayFirst, monthFirst, either };
DayOrder dayOrderOf(const BankRows& rows, const BankCSVMapping& mapping);
// A date cell of the file and its two readings, day first and month first.
struct DayReadings {
    std::string cell;
    std::string dayFirst;
    std::string monthFirst;
    bool operator==(const DayReadings&) const = default;
};
// The first rows whose date cell reads as two different days, at most count of them, each cell once.
std::vector<DayReadings> dayReadings(const BankRows& rows, const BankCSVMapping& mapping, std::size_t count);

// The lines with each amount's sign turned, description and posting date dropped.
std::vector<BankLine> linesWithSignTurned(const std::vector<BankLine>& lines);
std::vector<BankLine> bankLinesOf(const std::vector<BankImport>& imports);

// The imported lines that can match any of the lines as a duplicate, with the sign turned or within
// the 3 days of a near match: those dated within 3 days of the lines' first and last day, and those
// whose date does not read. The others can be left out of every comparison without changing it.
std::vector<BankImport> importsNear(const std::vector<BankLine>& lines, const std::vector<BankImport>& imports);

struct HeldLines {
    std::int64_t account = 0;
    std::int64_t count = 0;
    bool operator==(const HeldLines&) const = default;
};
// The other account that holds the most of the lines (as duplicates or with the sign turned);
// the smaller id on a tie.
std::optional<HeldLines> accountHoldingLines(const std::vector<BankLine>& lines, const std::vector<BankImport>& imports,
                                             std::optional<std::int64_t> excluding);
// The account holding the lines, else the one whose statement lines match most of them either way round.
std::optional<std::int64_t> suggestedAccount(const std::vector<BankLine>& lines, const std::vector<BankImport>& imports,
                                             const std::map<std::int64_t, std::vector<BankLine>>& statements);
// Lines read with charges negative: whether they match the known lines better turned round; with
// no known lines, for a card only, whether most amounts are positive.
bool chargesLookPositive(const std::vector<BankLine>& lines, const std::vector<BankLine>& known, bool isCard);

} // namespace qor
