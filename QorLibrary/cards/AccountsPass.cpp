// The accounts pass: a statement's balances and sums, the running balances of
// its lines and an account's holdings, kept only where the page prints them.
#include "cards/AccountsPass.h"

#include "cards/FigureCheckText.h"

#include <cstdio>

namespace qor::FigureCheck {

using namespace text;

namespace {

// A number as the card holds it, without the zeros its type adds: 24.99, 1500, 12.125.
std::string plainNumber(double number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", number);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string percentText(double percent) { return plainNumber(percent) + "%"; }

std::string sharesText(double shares) { return plainNumber(shares); }

} // namespace

void checkAccounts(DocumentCard& card, const Page& page, std::vector<std::string>& dropped) {
    // A zero the page does not print is what a statement without that figure means: it goes
    // unrecorded, as a flag for it would only cry wolf.
    auto keep = [&](std::optional<Cents>& amount, const char* label) {
        if (!amount || page.prints(*amount)) return;
        if (*amount != 0) dropped.push_back(std::string(label) + " " + money(*amount));
        amount.reset();
    };
    auto keepPercent = [&](std::optional<double>& percent, const char* label) {
        if (!percent || page.printsPercent(*percent)) return;
        if (*percent != 0) dropped.push_back(std::string(label) + " " + percentText(*percent));
        percent.reset();
    };
    auto keepText = [&](std::optional<std::string>& figure, const char* label) {
        if (!figure || page.printsFigures(*figure)) return;
        dropped.push_back(std::string(label) + " " + *figure);
        figure.reset();
    };
    if (card.statement) {
        CardStatement& s = *card.statement;
        if (s.accountNumber && !page.printsDigits(*s.accountNumber)) {
            dropped.push_back("account number " + *s.accountNumber);
            s.accountNumber.reset();
        }
        keepPercent(s.purchaseAPR, "purchase APR");
        keepPercent(s.cashAPR, "cash advance APR");
        keepText(s.rewardsEarned, "rewards earned");
        keepText(s.rewardsRedeemed, "rewards redeemed");
        keepText(s.rewardsBalance, "rewards balance");
        keep(s.openingCents, "opening balance");
        keep(s.closingCents, "closing balance");
        keep(s.depositsCents, "deposits");
        keep(s.withdrawalsCents, "withdrawals");
        keep(s.feesCents, "fees");
        keep(s.interestCents, "interest");
        keep(s.minimumPaymentCents, "minimum payment");
        keep(s.creditLimitCents, "credit limit");
        keep(s.availableCreditCents, "available credit");
    }
    for (CardTransaction& t : card.transactions) keep(t.balanceCents, "balance");
    for (CardHolding& h : card.holdings) {
        keepPercent(h.gainPct, "holding gain");
        if (h.shares && !page.printsFigures(sharesText(*h.shares))) {
            dropped.push_back("holding shares " + sharesText(*h.shares));
            h.shares.reset();
        }
        keep(h.priceCents, "holding price");
        keep(h.valueCents, "holding value");
        keep(h.costCents, "holding cost");
        keep(h.gainCents, "holding gain");
    }
    for (CardActivity& a : card.activity) {
        keep(a.priceCents, "activity price");
        keep(a.amountCents, "activity amount");
    }
}

} // namespace qor::FigureCheck
