/*
 * Turns a document card into the money lines it adds to the books. A card's own transactions win;
 * otherwise its total may become one purchase or one bill line, depending on the document type.
 * For a bill line, notedPayment checks whether the card itself records full payment, and the line
 * then moves to the day of that payment.
 */
#include "money/LedgerTransactions.h"

#include "base/DocumentKind.h"
#include "base/Money.h"
#include "cards/FigureCheckPage.h"

#include <algorithm>

namespace qor {

namespace {

bool isBillType(DocumentKind type) {
    return type == DocumentKind::invoice || type == DocumentKind::utilityBill || type == DocumentKind::taxDocument;
}

// For these types even a total with a due day makes no bill line.
bool neverFromTotal(DocumentKind type) {
    static constexpr DocumentKinds types{
        DocumentKind::bankStatement,   DocumentKind::cardStatement,    DocumentKind::investmentStatement,
        DocumentKind::financialReport, DocumentKind::accountStatement, DocumentKind::quote,
        DocumentKind::payStub};
    return types.contains(type);
}

// Without a date or an issuer no line is made, nor for a total that the pages print as a refund.
std::vector<CardTransaction> receiptPurchase(const DocumentCard& card, Cents cents, std::string_view pages) {
    if (!card.date || card.issuer.empty()) return {};
    if (FigureCheck::Page(pages, false).printsAsRefund(cents)) return {};
    CardTransaction line;
    line.date = card.date;
    line.merchant = card.issuer;
    line.cents = cents;
    line.kind = CardTransaction::Kind::purchase;
    return {line};
}

} // namespace

std::optional<EventPayment> EventPaymentMatch::notedPayment(const DocumentCard& card, DocumentKind type) {
    const bool billLine = std::any_of(card.transactions.begin(), card.transactions.end(),
                                      [](const CardTransaction& t) { return t.kind == CardTransaction::Kind::bill; }) &&
                          type != DocumentKind::bankStatement && type != DocumentKind::cardStatement &&
                          type != DocumentKind::investmentStatement;
    // A tax document counts only with a due day, even if it has a bill line. Other types need a
    // bill line or a bill type.
    const bool eligible = type == DocumentKind::taxDocument ? card.dueDate.has_value() : billLine || isBillType(type);
    if (!eligible || !card.totalCents || card.payments.empty()) return std::nullopt;
    // Payments that add up past 64 bits note nothing.
    const std::optional<Cents> paid = Money::ifFits([&] { return Money::sum(card.payments, &CardPayment::cents); });
    if (!paid) return std::nullopt;
    EventPayment payment;
    payment.cents = *paid;
    for (const CardPayment& p : card.payments) {
        if (!payment.description.empty()) payment.description += ", ";
        payment.description += p.method + (p.lastFour ? " \xE2\x80\xA2\xE2\x80\xA2" + *p.lastFour : "");
        // Fixed-width day texts compare in day order, so the latest one stays; undated payments
        // leave it alone.
        if (p.date && p.date->text() > payment.date) payment.date = p.date->text();
    }
    // Part payment is not enough: 6000 and 4000 settle a total of 10000, while 6000 alone gives
    // none.
    if (payment.cents < *card.totalCents) return std::nullopt;
    // The same text as notedOnBillSuffix in EventPaymentMatch.h, so the two must change together.
    payment.description += " \xC2\xB7 noted on the bill";
    return payment;
}

std::vector<CardTransaction> ledgerTransactions(const DocumentCard& card, DocumentKind type, std::string_view pages) {
    if (!card.transactions.empty()) return card.transactions;
    if (!card.totalCents || *card.totalCents <= 0) return {};
    if (type == DocumentKind::receipt) return receiptPurchase(card, *card.totalCents, pages);
    // Bill types pass without a due day; other types need one and must not be in the list above.
    if (!isBillType(type) && (!card.dueDate || neverFromTotal(type))) return {};
    CardTransaction line;
    line.date = card.date ? card.date : card.dueDate;
    line.merchant = card.issuer;
    line.cents = *card.totalCents;
    line.kind = CardTransaction::Kind::bill;
    // notedPayment looks for a bill line among the transactions, and this card has none. The copy
    // carries the new line, so a type outside isBillType can qualify too.
    DocumentCard billed = card;
    billed.transactions = {line};
    // If no payment is dated, the line keeps the card's date or due day.
    if (auto paid = EventPaymentMatch::notedPayment(billed, type); paid && !paid->date.empty())
        line.date = CardDay::fromText(paid->date);
    return {line};
}

} // namespace qor
