// The accounts pass: a statement's balances and sums, the running balances of
// its lines and an account's holdings, kept only where the page prints them.
#include "cards/AccountsPass.h"

#include "cards/FigureCheckText.h"

namespace qor::FigureCheck {

using namespace text;

void checkAccounts(DocumentCard& card, const Page& page, std::vector<std::string>& dropped) {
    // A zero the page does not print is what a statement without that figure means: it goes
    // unrecorded, as a flag for it would only cry wolf.
    auto keep = [&](std::optional<Cents>& amount, const char* label) {
        if (!amount || page.prints(*amount)) return;
        if (*amount != 0) dropped.push_back(std::string(label) + " " + money(*amount));
        amount.reset();
    };
    if (card.statement) {
        CardStatement& s = *card.statement;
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
