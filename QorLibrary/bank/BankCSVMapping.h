#pragma once

// Which columns of a bank or card CSV file hold which values; columns count from 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qor {

struct BankCSVMapping {
    std::int64_t date = 0;
    std::int64_t description = 0;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> debit;
    std::optional<std::int64_t> credit;
    std::optional<std::int64_t> currency;
    std::optional<std::int64_t> direction;
    // The values of the direction column that mean money out and money in, as the person chose them
    // for a column whose words the tables do not know; none: the tables' words.
    std::optional<std::string> debitValue;
    std::optional<std::string> creditValue;
    // What was charged for the line, written beside its amount (a gross one, or a pair of money out
    // and in): the line's money is the amount with the fee. feeTakenOff: the file writes its fees
    // as charges, positive, taken off the amount; else as the money they move, added to it.
    std::optional<std::int64_t> fee;
    bool feeTakenOff = false;
    // The account's running balance after each line, which the lines' amounts are checked against.
    std::optional<std::int64_t> balance;
    // Whether a line is booked yet: lines pending or not approved are set aside.
    std::optional<std::int64_t> status;
    // A record type written as a number on each row: rows of another type than the lines' own are
    // the statement's balances and totals where the file's figures bear them out.
    std::optional<std::int64_t> recordType;
    // The record type of the lines themselves, as the person chose it; none, or a type the file does
    // not have: the one most rows have.
    std::optional<std::int64_t> lineRecordType;
    // The person chose the record-type column, or chose none: a file read with this mapping and no
    // record type is not given one its columns are guessed to have.
    bool recordTypeChosen = false;
    bool hasHeader = true;
    std::optional<std::int64_t> headerRow; // none: the first row
    bool chargesPositive = false;
    bool dayFirst = false;
    // Amounts are written in minor units, as whole numbers: 1250 is 12.50.
    bool amountsInMinorUnits = false;
    // The separator of the file's cells: ",", ";" or a tab; none: the one its first line uses most.
    std::optional<std::string> delimiter;
    // The code page a file in no Unicode encoding is read in; none: the one its bytes suggest.
    std::optional<std::string> encoding;
    // How the date cells are written, as a date pattern ("dd/yyyy/MM"); none: the usual forms are tried.
    std::optional<std::string> datePattern;
    // The person typed the date pattern: another date column keeps it, where the guess's one is
    // guessed again for that column.
    bool datePatternTyped = false;
    // The day order was chosen by the person, or shown by the dates of a file read with this mapping,
    // so a file whose dates could be read either way is read by dayFirst without asking.
    bool dayOrderKnown = false;
    // Which way the rows run in time, as the person said (or the dates showed) for files of this
    // layout; none: as the file's own dates show. Dates that show it win over it.
    std::optional<bool> newestFirst;

    // The trimmed cells of the file's header row; none when the mapping has none, when the row is
    // missing, or when the file is too large to split.
    std::optional<std::vector<std::string>> headerRowIn(const std::string& csv) const;
    bool operator==(const BankCSVMapping&) const = default;
};

nlohmann::ordered_json toJson(const BankCSVMapping& mapping);
// Throws nlohmann::json::exception when a required member is missing or of the wrong type.
BankCSVMapping bankCSVMappingFromJson(const nlohmann::json& json);

namespace BankCSV {
// The separator a text's first line uses: a tab when it has more tabs than commas and semicolons, else
// ";" when it has fewer commas than semicolons, else ",".
std::string delimiter(const std::string& text);
// The mapping's separator, else the text's own.
std::string delimiter(const std::string& text, const BankCSVMapping& mapping);
// Bank and card exports have tens of columns. A row split into more than this is no export, and
// each of its columns would cost the column guesses and the review's pickers.
inline constexpr std::size_t maxColumns = 1000;
// A million lines of an export, and four times as many rows in all. Each row costs some seventy
// bytes however little it holds, so that 256 MB of line breaks would have taken 20 GB.
inline constexpr std::size_t maxRows = 4'000'000;
// The rows of cells of a CSV text, walked by user-perceived characters, split at the given delimiter
// (one character), or at the text's own when none is given. Throws BankCSV::RowTooWide (BankCSV.h) at
// the first row of more than maxColumns cells, and BankCSV::FileTooLong at the row past maxRows,
// before their cells are kept.
std::vector<std::vector<std::string>> rows(const std::string& text, const std::optional<std::string>& delimiter = {});
// Spaces and tabs (every Unicode space separator) trimmed from both ends of a cell.
std::string trimmed(const std::string& cell);
} // namespace BankCSV

} // namespace qor
