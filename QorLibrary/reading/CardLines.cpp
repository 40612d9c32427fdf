/*
 * Turns the parts of a model's reply that carry money into the card's own records. Each converter
 * walks one reply structure and passes money through cents or signedCents, days through cardDay
 * and optional text through trimmedText, so a value the model left out stays absent. Nothing is
 * kept between calls, but the scale and the limit come from HomeCurrency each time, so the same
 * reply gives other figures under another home currency. toJson and moreFromJson are a pair that
 * stores the lines of a later statement part and reads them back.
 */
#include "reading/CardLines.h"

#include "cards/CardDates.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/Regex.h"

#include <charconv>
#include <cmath>

namespace qor::CardLines {

using CardPrompt::cardDay;
using CardPrompt::ReplyActivity;
using CardPrompt::ReplyEntry;
using CardPrompt::ReplyHolding;
using CardPrompt::ReplyPayment;
using CardPrompt::ReplyStatement;

namespace {

// Keeps absent apart from zero and keeps the sign: with 100 minor units, -12.5 becomes -1250,
// while a missing balance stays missing.
std::optional<Cents> signedCents(const std::optional<double>& amount) {
    if (!amount) return std::nullopt;
    return cents(*amount);
}

// Keeps the number characters and then the last four: "XXXX-XXXX-1234" gives "1234" and "no. 12"
// gives "12". Text with none gives an empty string, not an absent value.
std::optional<std::string> lastFour(const std::optional<std::string>& written) {
    if (!written) return std::nullopt;
    const UText16 text = u16(*written);
    UText16 digits;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (isNumberChar(text.char32At(i))) digits.append(text.char32At(i));
    const int32_t count = digits.countChar32();
    return utf8(slice(digits, count > 4 ? digits.moveIndex32(0, count - 4) : 0));
}

// These five bank types settle the kind whatever the model wrote beside them, and kindOf must have
// a kind for each, as its result is dereferenced unchecked. Other types, such as a transfer, keep
// the model's kind.
CardTransaction::Kind directedKind(const ReplyEntry& entry) {
    if (!entry.type) return entry.kind;
    using Type = CardTransaction::BankType;
    switch (*entry.type) {
    case Type::deposit:
    case Type::fee:
    case Type::payment:
    case Type::purchase:
    case Type::refund:
        return *kindOf(*entry.type);
    default:
        return entry.kind;
    }
}

} // namespace

std::optional<std::string> trimmedText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string out = utf8(trimmed(u16(*text)));
    if (out.empty()) return std::nullopt;
    return out;
}

Cents cents(double amount) {
    const std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    // The scaled product is tested, so a finite amount that overflows when multiplied gives 0 as
    // well, not the limit.
    if (!std::isfinite(amount * static_cast<double>(scale))) return 0;
    const double magnitude = std::fabs(amount);
    if (magnitude * static_cast<double>(scale) >= static_cast<double>(HomeCurrency::amountLimit))
        return amount < 0 ? -HomeCurrency::amountLimit : HomeCurrency::amountLimit;
    // The shortest decimal that reads back as this double is the number as the model wrote it, so
    // 1.005 rounds to 1.01 where the binary product would give 1.00.
    char written[400];
    // Fixed notation keeps exponents out of the text Money::parse gets: 1e-7 is spelled 0.0000001.
    const auto [end, error] = std::to_chars(written, written + sizeof written, magnitude, std::chars_format::fixed);
    if (error != std::errc()) return HomeCurrency::clampedMinorUnits(amount * static_cast<double>(scale));
    const auto units = Money::parse(std::string_view(written, static_cast<std::size_t>(end - written)), scale);
    if (!units) return HomeCurrency::clampedMinorUnits(amount * static_cast<double>(scale));
    // Only the magnitude was spelled out, so the sign returns here and both sides round alike:
    // -1.005 gives -101 where 1.005 gives 101.
    return amount < 0 ? -*units : *units;
}

std::vector<CardTransaction> transactions(const std::vector<ReplyEntry>& entries) {
    std::vector<CardTransaction> out;
    for (const ReplyEntry& entry : entries) {
        // A zero amount is no movement. An amount under half a minor unit, such as 0.001, still
        // passes and becomes a line of 0.
        if (entry.amount == 0) continue;
        CardTransaction line;
        line.date = cardDay(entry.date);
        line.merchant = entry.merchant;
        // The direction lives in the kind, so the sign is dropped here; the running balance below
        // keeps its own.
        line.cents = cents(std::fabs(entry.amount));
        line.kind = directedKind(entry);
        line.postDate = cardDay(entry.postDate);
        line.reference = trimmedText(entry.reference);
        line.type = entry.type;
        line.balanceCents = signedCents(entry.balance);
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<CardPayment> payments(const std::vector<ReplyPayment>& replies) {
    std::vector<CardPayment> out;
    for (const ReplyPayment& reply : replies) {
        if (reply.amount == 0) continue;
        out.push_back(
            {reply.method, lastFour(reply.cardLastFour), cents(std::fabs(reply.amount)), cardDay(reply.date)});
    }
    return out;
}

CardStatement statement(const ReplyStatement& s) {
    CardStatement out;
    out.accountNumber = trimmedText(s.accountNumber);
    out.accountHolder = trimmedText(s.accountHolder);
    out.institution = trimmedText(s.institution);
    out.accountType = trimmedText(s.accountType);
    out.periodStart = cardDay(s.periodStart);
    out.periodEnd = cardDay(s.periodEnd);
    out.openingCents = signedCents(s.openingBalance);
    out.closingCents = signedCents(s.closingBalance);
    out.depositsCents = signedCents(s.deposits);
    out.withdrawalsCents = signedCents(s.withdrawals);
    out.feesCents = signedCents(s.fees);
    out.interestCents = signedCents(s.interest);
    out.minimumPaymentCents = signedCents(s.minimumPayment);
    out.creditLimitCents = signedCents(s.creditLimit);
    out.availableCreditCents = signedCents(s.availableCredit);
    // Rates stay percent numbers and rewards stay text, since neither is an amount in the home
    // currency.
    out.purchaseAPR = s.purchaseApr;
    out.cashAPR = s.cashApr;
    out.rewardsEarned = trimmedText(s.rewardsEarned);
    out.rewardsRedeemed = trimmedText(s.rewardsRedeemed);
    out.rewardsBalance = trimmedText(s.rewardsBalance);
    return out;
}

// Keeps each row, even one without a value, unlike transactions and payments. Shares and the gain
// percentage are copied unrounded.
std::vector<CardHolding> holdings(const std::vector<ReplyHolding>& replies) {
    std::vector<CardHolding> out;
    out.reserve(replies.size());
    for (const ReplyHolding& h : replies)
        out.push_back({trimmedText(h.symbol), trimmedText(h.cusip), h.name, trimmedText(h.securityType), h.shares,
                       signedCents(h.price), signedCents(h.value), signedCents(h.costBasis), signedCents(h.gain),
                       h.gainPct});
    return out;
}

std::vector<CardActivity> activity(const std::vector<ReplyActivity>& lines) {
    std::vector<CardActivity> out;
    out.reserve(lines.size());
    for (const ReplyActivity& a : lines)
        out.push_back({cardDay(a.date), cardDay(a.settleDate), a.type, a.description, trimmedText(a.symbol), a.shares,
                       signedCents(a.price), signedCents(a.amount)});
    return out;
}

// Writes the three lists even when they are empty, because moreFromJson refuses a missing key.
nlohmann::json toJson(const More& more) {
    nlohmann::json out = nlohmann::json::object();
    out["transactions"] = nlohmann::json::array();
    for (const auto& t : more.transactions) out["transactions"].push_back(qor::toJson(t));
    out["holdings"] = nlohmann::json::array();
    for (const auto& h : more.holdings) out["holdings"].push_back(qor::toJson(h));
    out["activity"] = nlohmann::json::array();
    for (const auto& a : more.activity) out["activity"].push_back(qor::toJson(a));
    return out;
}

More moreFromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw CardDecodingError("Stored part lines: expected an object.");
    // The card reader reads the three lists; a blank card carries them.
    nlohmann::json asCard = qor::toJson(DocumentCard::blank());
    // A missing list must fail here, or the blank card's empty one would pass for stored data.
    for (const char* key : {"transactions", "holdings", "activity"}) {
        if (!json.contains(key)) throw CardDecodingError(std::string("Stored part lines: \"") + key + "\" is missing.");
        asCard[key] = json.at(key);
    }
    DocumentCard card = cardFromJson(asCard);
    return {std::move(card.transactions), std::move(card.holdings), std::move(card.activity)};
}

} // namespace qor::CardLines
