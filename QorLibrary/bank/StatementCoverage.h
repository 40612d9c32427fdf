#pragma once

// Which statement transactions imported bank lines stand for: matched one to one with a bank line,
// or lying within the days the bank file covers for that account.

#include "cards/DocumentCard.h"
#include "bank/FundingAccounts.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// One dated amount of an account: a bank-file line, or a statement transaction seen as one.
struct BankLine {
    std::string date;
    std::string description;
    std::int64_t cents = 0; // money into the account positive
    std::optional<std::string> postDate;
    bool operator==(const BankLine&) const = default;
};

// One statement transaction as coverage reads it.
struct StatementLine {
    BankLine line;
    std::int64_t document = 0;
    std::int64_t ord = 0;
    std::string name;
    CardTransaction::Kind kind = CardTransaction::Kind::purchase;
    std::optional<std::int64_t> category;
    std::string source; // "doc:" key of the posting run
    FundingAccounts::Statement statement;
    std::optional<std::int64_t> account;
};

struct CoveredLine {
    std::int64_t document = 0;
    std::int64_t ord = 0;
    std::optional<std::int64_t> importID; // absent when covered only by date
    CardTransaction::Kind kind = CardTransaction::Kind::purchase;
    std::string name;
    std::string merchant;
    std::optional<std::int64_t> category;
    std::string source;
    std::string linkKey; // document|date|merchant|cents, the key of the transaction's links
    bool operator==(const CoveredLine&) const = default;
};

// The serial day of a stored "yyyy-MM-dd" text naming a real day; only differences mean something.
std::optional<std::int64_t> dayNumber(const std::string& text);

// The distinct days of the texts cut into runs with gaps of at most 7 days, ascending.
std::vector<std::pair<std::int64_t, std::int64_t>> dateRuns(const std::vector<std::string>& texts);

// The largest one-to-one pairing of bank-side lines with candidates of exactly the same amount
// whose date or post date lies within the tolerance of the bank line's date; nearer days first.
std::map<std::size_t, std::size_t> matchBankLines(const std::vector<BankLine>& bankSide,
                                                  const std::vector<BankLine>& candidates, std::int64_t toleranceDays);

// The condition, over documents named d, that none of its pages was read incompletely.
extern const char* const incompleteReadingFilter;

} // namespace qor
