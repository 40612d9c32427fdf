#pragma once
// What the figure check and its passes hand back: the card as they leave it and
// one entry per figure they removed.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cards/DocumentCard.h"

namespace qor::FigureCheck {

// The label of the entry for a statement's total that the pages print, but on no line of a total
// or a balance.
inline constexpr const char* statementTotalEntry = "total on no balance line";

// The entry for a figure the pages print, but as something other than the field that held it:
// "account number printed as an amount: 122,85", "tip printed as another figure: $0.45". Only
// these labels are written so.
inline constexpr std::array<const char*, 21> printedAsLabels{"subtotal",
                                                             "tax",
                                                             "tip",
                                                             "total",
                                                             "account number",
                                                             "reference",
                                                             "purchase APR",
                                                             "cash advance APR",
                                                             "rewards earned",
                                                             "rewards redeemed",
                                                             "rewards balance",
                                                             "opening balance",
                                                             "closing balance",
                                                             "deposits",
                                                             "withdrawals",
                                                             "fees",
                                                             "interest",
                                                             "minimum payment",
                                                             "credit limit",
                                                             "available credit",
                                                             "payment"};
std::string printedAsEntry(std::string_view label, std::string_view what, std::string_view figure);
// The text holds days, and each is one of those the pages print (`days`, as "yyyy-MM-dd").
bool printedAsDays(std::string_view text, const std::set<std::string>& days);
// Whether an entry is a zero the model wrote for a figure the pages leave blank ("tax $0.00",
// "rewards earned .00"): nothing was read, so nothing was left out.
bool isZeroEntry(const std::string& entry);

// The entries of a check by kind: amounts no page prints; figures the pages print as others; other
// figures no page prints (a rate, a reference, a currency); key numbers, tags and sentences of the
// summary; zeros written for blank fields, which are nothing left out.
struct Tally {
    int amounts = 0, printedAsOthers = 0, others = 0, words = 0, zeros = 0;
    friend bool operator==(const Tally&, const Tally&) = default;
};
Tally tally(const std::vector<std::string>& dropped);

struct Result {
    DocumentCard card;
    std::vector<std::string> dropped;

    // Whether an amount, or any figure but a key number, tag or sentence, was left out; zeros
    // written for blank figures are neither.
    bool dropsAmounts() const;
    bool dropsFigures() const;
    friend bool operator==(const Result&, const Result&) = default;
};

} // namespace qor::FigureCheck
