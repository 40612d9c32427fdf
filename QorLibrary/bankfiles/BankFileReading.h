#pragma once

// A bank or card file read as the import shows it before anything is written: its columns guessed
// and checked against the file's own figures, its rows read with a mapping, each one a line, set
// aside or refused with its reason, and the lines checked against the running balance and the
// balances and totals the file states.

#include "bankfiles/BankColumnGuess.h"

#include <memory>

namespace qor {

// How a file's running balance stands against the amounts read, followed in the order of time
// that the lines' dates show: each line's amount takes the balance from the line before in time to
// its own, or, where the file writes the balance before each line's amount, from its own to the next.
struct BankBalanceCheck {
    std::int64_t column = 0;
    // The rows run newest first, as their dates show, or as the person said where they do not.
    bool newestFirst = false;
    // The balance moves against the amounts read: it counts what is owed (a card's), or the amounts'
    // signs are turned.
    bool turned = false;
    // The dates show which way the rows run, or the person said, or balances named as such settle it.
    bool orderShown = false;
    // The balance is written before each line's amount, not after it.
    bool before = false;
    // Nothing shows which way the rows run in time, and the balance fits the amounts as read one way
    // round and turned the other: it cannot tell their sign.
    bool eitherSign = false;
    std::size_t checked = 0;               // steps between two lines whose balances both read
    std::vector<std::int64_t> disagreeing; // row numbers of the lines whose amount the balance does not take
    bool operator==(const BankBalanceCheck&) const = default;
};
// Which way the lines' dates run: newest first, oldest first, or none when they run neither way more.
std::optional<bool> linesRunNewestFirst(const BankCSVLines& parsed);
// The check of the lines read from the rows against the balance column; none when no step between
// two lines next in time has both balances. Rows refused or in another currency between two lines
// leave that step unchecked.
std::optional<BankBalanceCheck> balanceCheck(const BankRows& rows, const BankCSVLines& parsed,
                                             const BankCSVMapping& mapping, std::int64_t column,
                                             bool semicolonDelimited);

// The lines' sum against what the file states of them.
struct BankStatedCheck {
    enum class Kind { balances, moneyOut, moneyIn, total };
    Kind kind = Kind::balances;
    std::int64_t stated = 0; // the closing balance, or the total the file states
    std::int64_t read = 0;   // the opening balance with the lines' sum, or the lines' own total
    std::int64_t opening = 0;
    bool agrees() const { return stated == read; }
    bool operator==(const BankStatedCheck&) const = default;
};
// None when the file states nothing, or when lines in other currencies leave the sum unknown. A
// total of both directions is taken either way round; balances that count what is owed (turned)
// fall as the lines' sum rises.
std::vector<BankStatedCheck> statedChecks(const BankCSVLines& parsed, bool turned);
// The same of figures as the order of time has them.
std::vector<BankStatedCheck> statedChecks(const BankCSVLines& parsed, const BankStatedFigures& stated, bool turned);

// A direction column whose values the tables do not know: the person says which means money out.
struct BankDirectionQuestion {
    std::int64_t column = 0;
    std::vector<std::string> values; // its two values, in the order the file first has them
    bool operator==(const BankDirectionQuestion&) const = default;
};
std::optional<BankDirectionQuestion> directionQuestion(const BankRows& rows, const BankCSVMapping& mapping);

// One read of the file's rows with a mapping, charges read as negative; turnedRound gives the
// same read with every amount's sign turned.
struct BankFileRead {
    BankCSVMapping mapping;
    std::shared_ptr<const BankCSVLines> parsed = std::make_shared<const BankCSVLines>();
    DayOrder dayOrder = DayOrder::same;
    std::vector<DayReadings> readings;
    std::optional<BankBalanceCheck> balances;
    // The balances and totals the file states, in the order of time of its lines, and their checks.
    BankStatedFigures figures;
    std::vector<BankStatedCheck> stated;
    std::optional<BankDirectionQuestion> direction;
    BankRecordTypes recordTypes; // of the mapping's record-type column, when it has one
    // The rows read, to follow the balance again when turning the amounts leaves some as written.
    std::shared_ptr<const BankRows> rows;
    bool semicolon = false;
};

class BankFileReading {
public:
    BankFileReading(std::shared_ptr<const BankRows> rows, bool semicolonDelimited, std::string homeCurrency);

    // The columns as the header's words and the rows say, chosen by the file's own balance where it
    // has one.
    BankColumnGuess guess() const;
    // The rows read with the mapping, its chargesPositive left aside; progress may throw to stop.
    BankFileRead read(const BankCSVMapping& mapping, const BankReadProgress& progress = {}) const;
    // The read as the mapping's chargesPositive says, the checks with it; the lines shared when it is off.
    static BankFileRead withSign(const BankFileRead& read, bool chargesPositive, bool card);
    // Whether charges look positive: by the account's known lines when it has any, else for a bank
    // account by the file's balance, else as chargesLookPositive says.
    static bool chargesPositive(const BankFileRead& read, const std::vector<BankLine>& known, bool card);

private:
    std::shared_ptr<const BankRows> rows;
    bool semicolon;
    std::string home;
};

} // namespace qor
