#pragma once

// Bank and card CSV files: rows and cells, the column mapping guessed from a header, each row read
// into a dated, signed amount in minor units, and the writing of one CSV field.

#include "bank/BankCSVMapping.h"
#include "bank/BankWords.h"
#include "bank/StatementCoverage.h"
#include "base/PlainError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// Why a row could not be read.
enum class BankRowProblem {
    noDate,    // the date column is past the row's end, or its cell is empty
    date,      // the date cell reads as no day (by the mapping's date pattern when it has one)
    noAmount,  // every money cell the mapping names is missing or empty
    amount,    // a money cell reads as no amount
    direction, // the debit-or-credit cell says neither
};

// Why a row that reads is no line to import.
enum class BankRowAside {
    opening,   // the statement's opening balance
    closing,   // its closing balance
    balance,   // a balance between its lines, after the ones above it
    total,     // a total or turnover of its lines
    zero,      // an amount of 0
    notBooked, // pending, or not approved
    // a row with a date and an amount above the row of column names, or that row itself: never a
    // line, but shown, so that a header found in the wrong place loses nothing unseen
    aboveHeader,
};

// What a file states of its own lines, on rows set aside: the balances before and after them and
// the totals of money out, of money in, or of both together.
struct BankStatedFigures {
    std::optional<std::int64_t> opening, closing, moneyOut, moneyIn, total;
    // The opening or closing balance was told by where its row stands, above the lines or below
    // them, not by its words: in a file written newest first they are the other way round.
    bool openingPlaced = false, closingPlaced = false;
    bool operator==(const BankStatedFigures&) const = default;
};

struct BankCSVLines {
    std::vector<BankLine> lines;
    std::vector<std::int64_t> rejected;              // row numbers from 1, header included
    std::map<std::int64_t, std::string> foreign;     // row number to its currency code
    std::map<std::int64_t, BankRowProblem> problems; // each rejected row's reason
    std::vector<std::int64_t> lineRows;              // the row number of each line
    // Of each line: its sign is written on it (a "+" where other amounts carry none, a credit or
    // debit marker), so that turning the file's amounts leaves it as written.
    std::vector<bool> signWritten;
    std::map<std::int64_t, BankRowAside> setAside; // rows that read but are no lines, and why
    BankStatedFigures stated;
    bool operator==(const BankCSVLines&) const = default;
};

// The record types written in a mapping's record-type column below its header, each with its number
// of rows, and the one read as the lines' own.
struct BankRecordTypes {
    std::map<int, std::size_t> rows;
    std::optional<int> lines;
    bool operator==(const BankRecordTypes&) const = default;
};

// Told how far a read has come: done of total (rows, or bytes of the text). It may throw to stop the
// read, which then throws that on.
using BankReadProgress = std::function<void(std::size_t done, std::size_t total)>;

namespace BankCSV {

// A text too large to split into rows and cells.
struct SplitRefused : PlainError {
    using PlainError::PlainError;
};
// A row of more than maxColumns cells, named by its number from 1.
struct RowTooWide : SplitRefused {
    explicit RowTooWide(std::size_t row);
};
// A text of more than maxRows rows.
struct FileTooLong : SplitRefused {
    FileTooLong();
};

// A mapping of a file with a header in its first row, from the columns of its date, description and money.
BankCSVMapping columns(std::int64_t date, std::int64_t description, std::optional<std::int64_t> amount,
                       std::optional<std::int64_t> debit = std::nullopt,
                       std::optional<std::int64_t> credit = std::nullopt);
// The columns a header row's words name for each part of a line, the likeliest first.
struct HeaderColumns {
    // Transaction and booking dates before plain ones, those before period, statement and value dates.
    std::vector<std::int64_t> dates;
    // The header words in their order; names of the account's holder last.
    std::vector<std::int64_t> descriptions;
    // Net amounts, then the exact "amount", then other amounts, gross ones and those of a part only
    // (shipping, tax, fees). The first strongAmounts of them win over a pair of debit and credit columns.
    std::vector<std::int64_t> amounts;
    std::size_t strongAmounts = 0;
    // The net amount, which has its fee taken off already, and the fee.
    std::optional<std::int64_t> net, fee;
    std::optional<std::int64_t> debit, credit, direction, balance, status;
    // The account's currency, of the currency columns the likeliest; purchaseCurrencies are those of
    // a purchase abroad ("Original currency").
    std::optional<std::int64_t> currency;
    std::vector<std::int64_t> currencies, purchaseCurrencies;
};
HeaderColumns headerColumns(const std::vector<std::string>& cells);
// The mapping a header row names, or none when the row is no usable header.
std::optional<BankCSVMapping> detect(const std::vector<std::string>& cells);
std::optional<std::vector<std::string>> headers(const std::string& text, const BankCSVMapping& mapping);
// Throws AmountTooLarge when the lines move more in all, out and in together, than a hundred times
// the largest amount (HomeCurrency::amountLimit).
BankCSVLines parse(const std::string& text, const BankCSVMapping& mapping, const std::string& homeCurrency);
// The same read of rows already split, semicolonDelimited when they were split at ";".
BankCSVLines parse(const std::vector<std::vector<std::string>>& rows, const BankCSVMapping& mapping,
                   const std::string& homeCurrency, bool semicolonDelimited, const BankReadProgress& progress = {});
BankRecordTypes recordTypes(const std::vector<std::vector<std::string>>& rows, const BankCSVMapping& mapping);
// The rows of a text split at its separator, told along the way how many bytes of it are done;
// throws as the one without progress does.
std::vector<std::vector<std::string>> rows(const std::string& text, const std::optional<std::string>& delimiter,
                                           const BankReadProgress& progress);
std::optional<BankLine> line(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                             bool semicolonDelimited);
// What a direction cell says by the mapping's own values, else by the words banks write.
std::optional<BankWords::Direction> directionOf(const std::string& cell, const BankCSVMapping& mapping);
// Why line() reads no line from the row; none when it reads one.
std::optional<BankRowProblem> problem(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                                      bool semicolonDelimited);
// The day of a date cell as the mapping reads it: by its date pattern when it has one, else the usual
// printed forms in its day order, else a time in seconds (or milliseconds) since 1970, in UTC.
std::optional<std::string> day(const std::string& cell, const BankCSVMapping& mapping);
// The day of a time in seconds (or milliseconds) since 1970, from 2000 to 2099, in UTC.
std::optional<std::string> unixDay(const std::string& cell);
// The day a date pattern ("dd/yyyy/MM") reads from a cell; a time after the date is left aside.
std::optional<std::string> patternDay(const std::string& cell, const std::string& pattern);
// Whether a pattern names a day, a month and a year, so that it can read whole dates.
bool readsWholeDates(const std::string& pattern);
// A money cell of the file as the mapping reads it: in minor units when its amounts are written so
// (whole numbers only), else as markedCents reads it with the home currency's minor units.
std::optional<std::int64_t> cellCents(const std::string& cell, const BankCSVMapping& mapping, bool semicolonDelimited);
// A money cell with a credit or debit marker at either end ("1,234.56 CR", "DR 45.10"): the figure
// without it, and the way the marker says.
struct MarkedAmount {
    std::string figure;
    std::optional<BankWords::Direction> way;
};
MarkedAmount markedAmount(const std::string& cell);
// "CR" or "DR", in any case: money in or money out.
std::optional<BankWords::Direction> creditMarker(const std::string& cell);
// The figure of a money cell as parseCents reads it, signed by its credit or debit marker.
std::optional<std::int64_t> markedCents(const std::string& cell, std::int64_t minorUnits,
                                        bool semicolonDelimited = false);
// minorUnits is 100, or 1000 for a three-decimal currency.
std::optional<std::int64_t> parseCents(const std::string& text, std::int64_t minorUnits,
                                       bool semicolonDelimited = false);
// Currency symbols with the letters beside them, signs written in letters of any script ("zł",
// "ر.س") at either end, then an ISO code at either end.
std::string stripCurrency(const std::string& text);
// The currency a cell names by its sign or code; a code banks write for another ("RUR" for the
// rouble) reads as that one.
std::optional<std::string> currency(const std::string& cell);
std::optional<std::string> rowCurrency(const std::vector<std::string>& row, const BankCSVMapping& mapping);
// Guards a leading formula character with an apostrophe, then quotes when needed.
std::string csvField(const std::string& text);

} // namespace BankCSV

} // namespace qor
