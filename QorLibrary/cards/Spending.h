#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor::Spending {

// Whole days from the first "yyyy-MM-dd" day to the second; nothing when either
// is absent or not such a day.
std::optional<long> daysBetween(const std::optional<std::string>& from, const std::optional<std::string>& to);

// One amount taking part in a match.
struct Payment {
    std::optional<std::int64_t> document;
    std::optional<std::string> date;
    std::int64_t cents = 0;
    bool statement = false; // a line of a statement or of a bank file
    bool bill = false;
    std::optional<std::string> due;
    std::string payee;
    std::optional<std::string> naming; // used for the name check in place of payee
};

// Maps the index of each statement payment to the index of the payment it pays. Each statement
// payment, in list order, takes the closest acceptable payment of exactly its amount that no
// earlier one took. With requireName, a bill paid by a statement line that is no bill must share
// words with the line's payee.
std::map<std::size_t, std::size_t> matchStatementLines(const std::vector<Payment>& payments, bool requireName);
// The indices of the bills (not statement lines) that a receipt of another document paid: the
// same amount, close in days and a payee whose words agree. Each receipt pays one bill at most.
std::set<std::size_t> billsPaidByReceipts(const std::vector<Payment>& payments);
// The given indices grouped by amount, list order kept within each amount.
std::map<std::int64_t, std::vector<std::size_t>> paymentsByAmount(const std::vector<std::size_t>& indices,
                                                                  const std::vector<Payment>& payments);

} // namespace qor::Spending
