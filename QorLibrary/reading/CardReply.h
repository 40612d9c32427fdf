#pragma once

// The records a reading model's card, later-part and whole-statement answers decode into. Decoding
// is strict and changes nothing: money stays the number the model wrote, dates and names stay the
// texts it wrote; the conversions into a card bring them into the card's vocabulary.

#include "cards/DocumentCard.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qor::CardPrompt {

// An answer that is not one JSON object of the expected shape; the text names the key path.
struct ReplyDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ReplyItem {
    std::string description;
    std::optional<std::string> department;
    std::optional<std::string> code;
    std::optional<double> quantity;
    std::optional<double> unitPrice;
    std::optional<double> regularPrice;
    std::optional<std::vector<double>> savings;
    double amount = 0;
    std::optional<std::string> taxCode;
    std::optional<std::string> category;
};

struct ReplyPayment {
    std::string method;
    std::optional<std::string> cardLastFour;
    double amount = 0;
    std::optional<std::string> date;
};

struct ReplyStatement {
    std::optional<std::string> accountNumber;
    std::optional<std::string> accountHolder;
    std::optional<std::string> institution;
    std::optional<std::string> accountType;
    std::optional<std::string> periodStart;
    std::optional<std::string> periodEnd;
    std::optional<double> openingBalance;
    std::optional<double> closingBalance;
    std::optional<double> deposits;
    std::optional<double> withdrawals;
    std::optional<double> fees;
    std::optional<double> interest;
    std::optional<double> minimumPayment;
    std::optional<double> creditLimit;
    std::optional<double> availableCredit;
    std::optional<double> purchaseApr;
    std::optional<double> cashApr;
    std::optional<std::string> rewardsEarned;
    std::optional<std::string> rewardsRedeemed;
    std::optional<std::string> rewardsBalance;
};

struct ReplyHolding {
    std::optional<std::string> symbol;
    std::optional<std::string> cusip;
    std::string name;
    std::optional<std::string> securityType;
    std::optional<double> shares;
    std::optional<double> price;
    std::optional<double> value;
    std::optional<double> costBasis;
    std::optional<double> gain;
    std::optional<double> gainPct;
};

struct ReplyActivity {
    std::optional<std::string> date;
    std::optional<std::string> settleDate;
    std::string type;
    std::string description;
    std::optional<std::string> symbol;
    std::optional<double> shares;
    std::optional<double> price;
    std::optional<double> amount;
};

struct ReplyEntry {
    std::optional<std::string> date;
    std::string merchant;
    double amount = 0;
    CardTransaction::Kind kind = CardTransaction::Kind::purchase;
    std::optional<std::string> postDate;
    std::optional<std::string> reference;
    std::optional<CardTransaction::BankType> type;
    std::optional<double> balance;
};

struct Reply {
    std::string documentType;
    std::optional<std::string> date;
    std::optional<std::string> dueDate;
    std::optional<std::string> expiresAt;
    std::optional<std::string> expiresKind;
    std::optional<std::string> startsAt;
    std::optional<double> totalAmount;
    std::optional<double> subtotal;
    std::optional<double> tax;
    std::optional<double> tip;
    std::string issuer;
    std::optional<std::string> author;
    std::optional<std::string> recipient;
    std::string title;
    std::optional<std::string> reference;
    std::optional<std::string> time;
    std::optional<std::string> location;
    std::optional<std::string> category;
    std::optional<std::string> currency;
    std::optional<std::vector<std::string>> tags;
    std::vector<std::string> keyNumbers;
    std::string summary;
    std::optional<ReplyStatement> statement;
    std::optional<std::vector<ReplyItem>> items;
    std::optional<std::vector<ReplyPayment>> payments;
    std::optional<std::vector<ReplyHolding>> holdings;
    std::optional<std::vector<ReplyActivity>> activity;
    std::optional<std::vector<ReplyEntry>> transactions;
};

struct ReplyMore {
    std::optional<std::vector<ReplyHolding>> holdings;
    std::optional<std::vector<ReplyActivity>> activity;
    std::optional<std::vector<ReplyEntry>> transactions;
};

struct ReplyWhole {
    std::string summary;
    std::optional<std::string> dueDate;
    std::optional<ReplyStatement> statement;
};

// "card_last_four" gives "cardLastFour"; a key without an inner underscore stays as written.
std::string fieldName(std::string_view key);

// Each throws ReplyDecodingError unless the text is exactly one JSON object of that record.
Reply decodeReply(std::string_view text);
ReplyMore decodeMore(std::string_view text);
ReplyWhole decodeWhole(std::string_view text);

} // namespace qor::CardPrompt
