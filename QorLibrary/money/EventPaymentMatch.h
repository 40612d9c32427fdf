#pragma once

// Which payment settled which due bill: the payments the library has seen, and the rules that
// compare them with open bills by amount, day and payee name.

#include "base/DocumentKind.h"
#include "cards/DocumentCard.h"
#include "money/EventState.h"
#include "money/LedgerTransactions.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// A due event that may be paid, with the names its payee may appear under.
struct EventCandidate {
    EventKey key;
    std::string title;
    std::vector<std::string> names; // the title first
    std::optional<Cents> cents;
    std::optional<std::string> dueDate;
    bool bill = false;
    bool statement = false;
    bool operator==(const EventCandidate&) const = default;

    EventCandidate(EventKey key, std::string title, const std::vector<std::string>& otherNames,
                   std::optional<Cents> cents, std::optional<std::string> dueDate, bool bill, bool statement);
};

// A payment seen in the library: a statement transaction, an imported bank line (no document)
// or a receipt's payment or total.
struct PaymentLine {
    std::optional<std::int64_t> documentID;
    std::string date;
    std::string description;
    Cents cents = 0;
    std::optional<CardTransaction::Kind> kind;
    bool operator==(const PaymentLine&) const = default;

    EventPayment payment() const { return {description, date, cents}; }
};

namespace EventPaymentMatch {

inline constexpr std::string_view notedOnBillSuffix = " \xC2\xB7 noted on the bill";
const std::set<std::string>& stopWords();
const DocumentKinds& billCardTypes();

std::set<std::string> words(std::string_view text);
std::set<std::string> significantWords(const std::set<std::string>& words);
std::set<std::string> matchedWords(const std::set<std::string>& nameWords,
                                   const std::set<std::string>& descriptionWords,
                                   const std::set<std::string>& significantDescriptionWords);
// One or two words of the name must all be found, any two of a longer name.
bool nameMatches(std::string_view name, std::string_view description);
bool isPlausible(const PaymentLine& line, const std::vector<std::string>& names);
// The line that best pays the candidate within the amount tolerance and 7 days, with its score.
std::optional<std::pair<PaymentLine, double>> bestPayment(const EventCandidate& candidate,
                                                          const std::vector<PaymentLine>& lines);

} // namespace EventPaymentMatch

// A description's words and its significant ones, as the name rules read them.
struct PaymentLineWords {
    explicit PaymentLineWords(std::string_view description);
    std::set<std::string> all;
    std::set<std::string> significant;
};

// The open payment lines of a matching run, indexed by amount: a bill looks only at the lines
// within its amount tolerance, and a taken line leaves the others in their order.
class PaymentLinePool {
public:
    explicit PaymentLinePool(std::vector<PaymentLine> lines);

    bool empty() const { return remaining_ == 0; }
    const PaymentLine& operator[](std::size_t index) const { return lines_[index]; }
    // The line bestPayment picks among the remaining lines.
    std::optional<std::size_t> best(const EventCandidate& candidate) const;
    // The first remaining line equal to the payment in description, date and cents.
    std::optional<std::size_t> firstPaying(const EventPayment& payment) const;
    void remove(std::size_t index);
    // Puts back the lines removed since the last call and removes instead each payment's first
    // remaining line in turn: the pool of remainingPaymentLines with these payments used as well.
    void retake(const std::vector<EventPayment>& payments);

private:
    std::vector<PaymentLine> lines_;
    // Each line's words, split when a bill first looks at the line; a pool serves one run on one thread.
    mutable std::vector<std::shared_ptr<const PaymentLineWords>> words_;
    std::map<Cents, std::set<std::size_t>> byAmount_; // line magnitude to remaining indices
    std::size_t remaining_ = 0;
    std::vector<std::size_t> removed_;
};

// The lines less one line for each used payment.
std::vector<PaymentLine> remainingPaymentLines(const std::vector<PaymentLine>& lines,
                                               const std::vector<EventPayment>& used);

} // namespace qor
