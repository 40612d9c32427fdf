#pragma once
// The typed result of reading one document, with its JSON form.
#include "base/DocumentKind.h"
#include "base/Money.h"
#include "cards/CardDay.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qor {

// The largest amount a card's JSON may give either way: above any figure the reading makes (it
// limits a model's amounts just below), and far enough below the 64-bit limit that adding and
// subtracting a few such amounts stays exact.
inline constexpr Cents cardAmountLimit = 1'000'000'000'000'000;

struct CardTransaction {
    // One byte each, as a ledger row holds them among its flags.
    enum class Kind : std::uint8_t { purchase, bill, fee, refund, payment, deposit };
    enum class BankType : std::uint8_t {
        deposit,
        withdrawal,
        transfer,
        fee,
        interest,
        atm,
        pos,
        ach,
        wire,
        check,
        payment,
        purchase,
        refund,
        other
    };

    std::optional<CardDay> date;
    std::string merchant;
    Cents cents = 0;
    Kind kind = Kind::purchase;
    std::optional<CardDay> postDate;
    std::optional<std::string> reference;
    std::optional<BankType> type;
    std::optional<Cents> balanceCents;

    // Money into the account; the printed bank type decides before the kind.
    bool isCredit(bool onCardStatement) const;
};

struct CardItem {
    std::string description;
    std::optional<double> quantity;
    Cents cents = 0;
    std::optional<Cents> unitCents;
    std::optional<std::string> department;
    std::optional<std::string> code;
    std::optional<Cents> regularCents;
    std::optional<Cents> savingsCents;
    std::optional<std::string> taxCode;
    std::optional<std::string> category;
};

struct CardPayment {
    std::string method;
    std::optional<std::string> lastFour;
    Cents cents = 0;
    std::optional<CardDay> date;
};

struct CardStatement {
    std::optional<std::string> accountNumber;
    std::optional<std::string> accountHolder;
    std::optional<std::string> institution;
    std::optional<std::string> accountType;
    std::optional<CardDay> periodStart;
    std::optional<CardDay> periodEnd;
    std::optional<Cents> openingCents;
    std::optional<Cents> closingCents;
    std::optional<Cents> depositsCents;
    std::optional<Cents> withdrawalsCents;
    std::optional<Cents> feesCents;
    std::optional<Cents> interestCents;
    std::optional<Cents> minimumPaymentCents;
    std::optional<Cents> creditLimitCents;
    std::optional<Cents> availableCreditCents;
    std::optional<double> purchaseAPR;
    std::optional<double> cashAPR;
    std::optional<std::string> rewardsEarned;
    std::optional<std::string> rewardsRedeemed;
    std::optional<std::string> rewardsBalance;

    std::optional<std::string> accountLastFour() const;
};

struct CardHolding {
    std::optional<std::string> symbol;
    std::optional<std::string> cusip;
    std::string name;
    std::optional<std::string> securityType;
    std::optional<double> shares;
    std::optional<Cents> priceCents;
    std::optional<Cents> valueCents;
    std::optional<Cents> costCents;
    std::optional<Cents> gainCents;
    std::optional<double> gainPct;
};

struct CardActivity {
    std::optional<CardDay> date;
    std::optional<CardDay> settleDate;
    std::string type;
    std::string description;
    std::optional<std::string> symbol;
    std::optional<double> shares;
    std::optional<Cents> priceCents;
    std::optional<Cents> amountCents;
};

enum class ExpiryKind {
    expires,
    renews,
    warranty,
    offer,
    returnBy,
    subscriptionRenews,
    subscriptionEnds,
    subscriptionStarts
};

struct DocumentCard {
    DocumentKind type = DocumentKind::other;
    std::optional<CardDay> date;
    std::optional<Cents> totalCents;
    std::string issuer;
    std::string title;
    std::string summary;
    std::vector<std::string> keyNumbers;
    std::vector<CardTransaction> transactions;
    std::vector<CardItem> items;
    std::vector<CardPayment> payments;
    std::optional<CardDay> dueDate;
    std::optional<std::string> time;
    std::optional<std::string> location;
    std::optional<std::string> reference;
    std::optional<Cents> subtotalCents;
    std::optional<Cents> taxCents;
    std::optional<Cents> tipCents;
    std::optional<std::string> author;
    std::optional<std::string> recipient;
    std::optional<std::string> category;
    std::optional<std::string> currency;
    std::vector<std::string> tags;
    std::optional<CardDay> expiresAt;
    std::optional<std::string> expiresKind;
    std::optional<CardDay> startsAt;
    std::optional<CardStatement> statement;
    std::vector<CardHolding> holdings;
    std::vector<CardActivity> activity;

    // The template card: type "other", empty texts and lists, nothing optional.
    static const DocumentCard& blank();
    // The 22 document types, in order.
    static const std::vector<std::string>& documentTypes();

    // Arithmetic checks: one plain English sentence per failed check.
    std::vector<std::string> statementProblems() const;
    std::vector<std::string> amountProblems() const;
    std::vector<std::string> problems() const;
};

// Texts compare by Unicode canonical equivalence; everything else by value.
bool operator==(const CardTransaction&, const CardTransaction&);
bool operator==(const CardItem&, const CardItem&);
bool operator==(const CardPayment&, const CardPayment&);
bool operator==(const CardStatement&, const CardStatement&);
bool operator==(const CardHolding&, const CardHolding&);
bool operator==(const CardActivity&, const CardActivity&);
bool operator==(const DocumentCard&, const DocumentCard&);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Raw strings of the case sets: exact and case-sensitive both ways.
std::string_view rawValue(CardTransaction::Kind);
std::string_view rawValue(CardTransaction::BankType);
std::string_view rawValue(ExpiryKind);
template <class Case>
std::optional<Case> fromRawValue(std::string_view raw);
template <>
std::optional<CardTransaction::Kind> fromRawValue(std::string_view raw);
template <>
std::optional<CardTransaction::BankType> fromRawValue(std::string_view raw);
template <>
std::optional<ExpiryKind> fromRawValue(std::string_view raw);

extern const std::array<CardTransaction::Kind, 6> allKinds;
extern const std::array<CardTransaction::BankType, 14> allBankTypes;
extern const std::array<ExpiryKind, 8> allExpiryKinds;

// The kind of the same name for deposit, fee, payment, purchase and refund.
std::optional<CardTransaction::Kind> kindOf(CardTransaction::BankType);

namespace Expiry {
ExpiryKind parse(const std::optional<std::string>& text);
std::string_view title(ExpiryKind);
std::pair<std::string_view, std::string_view> verbs(ExpiryKind);
bool isSubscription(ExpiryKind);
// Every kind but subscriptionStarts, in case order.
const std::vector<ExpiryKind>& readingKinds();
} // namespace Expiry

// Reading a card's JSON failed; the text names the key path.
struct CardDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Writing a card's JSON failed (a floating field that is not finite).
struct CardEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

nlohmann::json toJson(const DocumentCard&);
DocumentCard cardFromJson(const nlohmann::json&);
nlohmann::json toJson(const CardTransaction&);
nlohmann::json toJson(const CardItem&);
nlohmann::json toJson(const CardPayment&);
nlohmann::json toJson(const CardStatement&);
nlohmann::json toJson(const CardHolding&);
nlohmann::json toJson(const CardActivity&);

// The first part's card with what the later parts add; throws when a card does not code as JSON.
DocumentCard mergePartCards(const DocumentCard& first, const std::vector<DocumentCard>& parts);
} // namespace qor
