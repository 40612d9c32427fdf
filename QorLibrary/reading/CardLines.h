#pragma once

// The money lines of a card from the lines a model wrote: statement lines, payments, the account
// summary, holdings and activity. Money becomes minor units of the home currency.

#include "reading/CardReply.h"
#include "cards/DocumentCard.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace qor::CardLines {

// Trimmed of white space and line breaks; none when nothing is left.
std::optional<std::string> trimmedText(const std::optional<std::string>& text);

// Minor units of the home currency, read from the decimal the model wrote (its shortest spelling),
// rounded half away from zero and clamped to the card's range; 0 when not finite.
Cents cents(double amount);

// The money lines of one later statement part.
struct More {
    std::vector<CardTransaction> transactions;
    std::vector<CardHolding> holdings;
    std::vector<CardActivity> activity;
    bool operator==(const More&) const = default;
};
nlohmann::json toJson(const More& more);
// Throws CardDecodingError unless all three keys are there.
More moreFromJson(const nlohmann::json& json);

// Statement lines, payments, the account summary and holdings.
std::vector<CardTransaction> transactions(const std::vector<CardPrompt::ReplyEntry>& entries);
std::vector<CardPayment> payments(const std::vector<CardPrompt::ReplyPayment>& payments);
CardStatement statement(const CardPrompt::ReplyStatement& statement);
std::vector<CardHolding> holdings(const std::vector<CardPrompt::ReplyHolding>& holdings);
std::vector<CardActivity> activity(const std::vector<CardPrompt::ReplyActivity>& lines);

} // namespace qor::CardLines
