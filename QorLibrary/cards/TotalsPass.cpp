// The totals pass: the subtotal, tax, tip, total, payments and transactions
// that the page prints, and the receipt misreadings it mends on the way.
#include "cards/TotalsPass.h"

#include <algorithm>

#include "base/DocumentKind.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "cards/FigureCheckText.h"
#include "cards/ItemsPass.h"
#include "cards/PrintedType.h"

namespace qor::FigureCheck {

using namespace text;

namespace {

Cents sumOf(const std::vector<CardItem>& items) { return Money::sum(items, &CardItem::cents); }

Cents paidOf(const std::vector<CardPayment>& payments) { return Money::sum(payments, &CardPayment::cents); }

bool isCash(const std::string& method) { return lowered(method).find("cash") != std::string::npos; }

std::optional<Cents> zeroTotal(const DocumentCard& card, const Page& page) {
    if (!card.totalCents || *card.totalCents != 0) return card.totalCents;
    bool pricedItem = std::any_of(card.items.begin(), card.items.end(), [](const CardItem& i) { return i.cents != 0; });
    if (!pricedItem && card.payments.empty() && !(card.subtotalCents && *card.subtotalCents != 0))
        return card.totalCents;
    if (page.printsZeroTotal()) return card.totalCents;
    return page.printedTotal();
}

std::pair<std::optional<Cents>, std::optional<Cents>> splitTaxFromSubtotal(const DocumentCard& card, const Page& page) {
    std::pair unchanged{card.subtotalCents, card.taxCents};
    if (!card.subtotalCents || *card.subtotalCents <= 0 || card.items.empty()) return unchanged;
    const auto sums = Money::ifFits([&] {
        const Cents items = sumOf(card.items);
        return std::pair{items, Money::subtract(*card.subtotalCents, items)};
    });
    if (!sums) return unchanged;
    const auto [sum, diff] = *sums;
    if (sum <= 0 || diff <= 0 || !page.printsOnSubtotalLine(sum)) return unchanged;
    if (!card.taxCents)
        return page.printsOnTaxLine(diff) ? std::pair{std::optional(sum), std::optional(diff)} : unchanged;
    if (*card.taxCents == diff) return {sum, card.taxCents};
    return unchanged;
}

std::optional<Cents> unroundedTotal(const DocumentCard& card, const Page& page) {
    static const Regex totalFirst(R"(^\s*total\b)");
    if (!card.totalCents) return card.totalCents;
    bool rounding = false;
    for (int i = 0; i < page.lineCount() && !rounding; ++i) rounding = page.lower16(i).indexOf(u"rounding") >= 0;
    if (!rounding) return card.totalCents;
    const std::optional<Cents> added = Money::ifFits([&] {
        const Cents base = card.subtotalCents ? *card.subtotalCents : sumOf(card.items);
        return Money::add(Money::add(base, card.taxCents.value_or(0)), card.tipCents.value_or(0));
    });
    if (!added || *card.totalCents == *added) return card.totalCents;
    const Cents expected = *added;
    for (int i = 0; i < page.lineCount(); ++i) {
        if (!totalFirst.contains(page.lower16(i)) || page.lower16(i).indexOf(u"rounding") >= 0) continue;
        if (page.amountOfLine(i) == expected) return expected;
    }
    return card.totalCents;
}

std::optional<Cents> tipInclusiveTotal(const DocumentCard& card, const Page& page) {
    if (!card.tipCents || *card.tipCents <= 0 || !card.totalCents || *card.totalCents <= 0) return card.totalCents;
    if (!card.subtotalCents && card.items.empty()) return card.totalCents;
    return Money::orElse(card.totalCents, [&]() -> std::optional<Cents> {
        Cents base = card.subtotalCents ? *card.subtotalCents : sumOf(card.items);
        Cents total = *card.totalCents, tip = *card.tipCents;
        if (total != Money::add(base, card.taxCents.value_or(0))) return total;
        Cents tipped = Money::add(total, tip);
        if (!page.prints(tipped)) return total;
        auto tipLines = page.lineIndices(tip);
        if (std::all_of(tipLines.begin(), tipLines.end(), [&](int i) { return page.isPercentageLine(i); }))
            return total;
        if (paidOf(card.payments) == tipped) return tipped;
        return page.printsOnTotalLineBelow(tipped, total) ? tipped : total;
    });
}

std::vector<CardPayment> tipPayments(const DocumentCard& card, const Page& page) {
    static const Regex tipWord(R"(\btip\b|gratuity)");
    static const Regex cashWord(R"(\bcash\b)");
    const auto& payments = card.payments;
    if (!card.tipCents || *card.tipCents <= 0 || !card.totalCents || payments.empty()) return payments;
    const Cents tip = *card.tipCents;
    if (Money::orElse(true, [&] { return Money::add(paidOf(payments), tip) != *card.totalCents; })) return payments;
    for (int i : page.lineIndices(tip)) {
        if (page.isPercentageLine(i)) continue;
        bool named = false;
        for (int j = std::max(0, i - 1); j <= std::min(page.lineCount() - 1, i + 2) && !named; ++j)
            named = !page.isPercentageLine(j) && tipWord.contains(page.lower16(j));
        if (!named) continue;
        if (cashWord.contains(page.lower16(i))) {
            bool covered = std::any_of(payments.begin(), payments.end(),
                                       [&](const CardPayment& p) { return isCash(p.method) || p.cents == tip; });
            if (covered) return payments;
            auto out = payments;
            out.push_back(CardPayment{"cash", std::nullopt, tip, std::nullopt});
            return out;
        }
        if (payments.size() != 1 || isCash(payments[0].method) || !page.printedOnlyAbove(payments[0].cents, i))
            return payments;
        auto out = payments;
        out[0].cents = *card.totalCents;
        return out;
    }
    return payments;
}

std::vector<CardTransaction> tipTransactions(const DocumentCard& card) {
    const auto& transactions = card.transactions;
    if (!card.tipCents || *card.tipCents <= 0 || !card.totalCents || *card.tipCents >= *card.totalCents)
        return transactions;
    if (transactions.size() != 1 || transactions[0].kind != CardTransaction::Kind::purchase) return transactions;
    if (Money::orElse(true, [&] { return Money::add(transactions[0].cents, *card.tipCents) != *card.totalCents; }))
        return transactions;
    if (card.payments.size() > 1) return transactions;
    if (card.payments.size() == 1 && (card.payments[0].cents != *card.totalCents || isCash(card.payments[0].method)))
        return transactions;
    auto out = transactions;
    out[0].cents = *card.totalCents;
    return out;
}

bool printedOrTipped(const Page& page, Cents cents, const std::optional<Cents>& tip) {
    return page.prints(cents) ||
           (tip && *tip != 0 && Money::orElse(false, [&] { return page.prints(Money::subtract(cents, *tip)); }));
}

// The total is the subtotal, or the items, with the tax and the tip.
bool addsUp(const DocumentCard& card) {
    if (!card.totalCents) return false;
    return Money::orElse(false, [&] {
        const Cents extra = Money::add(card.taxCents.value_or(0), card.tipCents.value_or(0));
        if (card.subtotalCents && Money::add(*card.subtotalCents, extra) == *card.totalCents) return true;
        return !card.items.empty() && Money::add(Money::sum(card.items, &CardItem::cents), extra) == *card.totalCents;
    });
}

// A small model also takes a line's amount, printed, for the total of a receipt or a bill, or its
// subtotal, or gives none. Where the page prints one amount on its total lines and the card has no
// total, or one that stands on none of the page's total lines, the page's total is the total.
std::optional<Cents> printedTotalOverAnother(const DocumentCard& card, const Page& page) {
    static constexpr DocumentKinds billed{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::quote,
                                          DocumentKind::utilityBill};
    // A letter that prints one amount due asks that amount, as a reminder of an unpaid invoice does
    // ("Offener Betrag", "Totaal te betalen"): not the reminded invoice's sum above it, nor the fee.
    if (card.type == DocumentKind::letter) {
        if (const std::optional<Cents> due = page.printedAmountDue()) return due;
        // One that asks to be paid and prints one total asks that total (a renewal notice's premium),
        // where the small reader read none or a figure on no total line (the premium before its tax).
        static const Regex pay(R"(\bplease\s+pay\b|\bpay\s+(?:by|before|within)\b|\bbitte\s+(?:zahlen|überweisen)\b|)"
                               R"(\bveuillez\s+(?:payer|r[ée]gler)\b)");
        const auto asksToBePaid = [&] {
            for (int i = 0; i < page.lineCount(); ++i)
                if (pay.contains(page.lower16(i))) return true;
            return false;
        };
        if ((!card.totalCents || !page.printsOnTotalLine(*card.totalCents)) && asksToBePaid())
            if (const std::optional<Cents> printed = page.printedTotal(); printed && *printed > 0) return printed;
    }
    if (!billed.contains(card.type)) {
        // Whatever kind the model guessed, a total the pages print only as a subtotal is none: the
        // total they print is ("Subtotal 133.74" above "TOTAL 130.01" on a receipt filed as a note).
        static const Regex subtotalWord(R"(sub\s?-?\s?total|zwischensumme|sous-total)");
        if (!card.totalCents || !page.printsBeside(*card.totalCents, subtotalWord) ||
            page.printsOnTotalLine(*card.totalCents))
            return card.totalCents;
        const std::optional<Cents> printed = page.printedTotal();
        return printed && *printed > 0 ? printed : card.totalCents;
    }
    // A bill's or an invoice's total is what it asks to be paid, where it prints that apart: the
    // balance left after the advance payments, not the year's cost or the next instalment.
    if (card.type == DocumentKind::utilityBill || card.type == DocumentKind::invoice)
        if (const std::optional<Cents> due = page.printedAmountDue()) return due;
    const std::optional<Cents> printed = page.printedTotal();
    // A landlord's or a charity's receipt prints the sum it received and no total line: that sum is
    // its total where the small reader read none, or nothing.
    if ((!printed || *printed <= 0) && card.type == DocumentKind::receipt && card.totalCents.value_or(0) == 0)
        if (const std::optional<Cents> received = page.printedAmountReceived()) return received;
    if (!printed || *printed <= 0) return card.totalCents;
    // A total the model missed, or one the page does not print, is the one the page does.
    if (!card.totalCents) return printed;
    if (*printed == *card.totalCents || page.printsOnTotalLine(*card.totalCents)) return card.totalCents;
    return printed;
}

// The subtotal stands beside a word for it, or beside "amount" on a slip that adds a tip.
bool printedAsSubtotal(Cents subtotal, const Page& page) {
    static const Regex subtotalWord(
        R"(sub\s?-?\s?tota(?:l|le|al)|zwischen(?:summe|total)|sous-total|before tax|merchandise|)"
        R"(\bnet\b|netto|\bht\b|hors taxes?|excl|betrag|charge amount|\bil[ií]quido\b|)"
        R"(imponibile|imponible|tribut[áa]vel|\b(?:sem|sin|senza|zonder)\s+(?:iva|btw)\b|)"
        R"(\bexkl|\butan\s+moms\b|\bbez\s+(?:dph|vat)\b|z[áa]klad|\bveroton\b)");
    static const Regex amountWord(R"(\bamount\b)");
    return page.printsBeside(subtotal, subtotalWord) || (page.namesTip() && page.printsBeside(subtotal, amountWord));
}

bool headedAsCreditNote(const Page& page) {
    std::string text;
    for (const std::string& line : page.lines) text.append(line).push_back('\n');
    return PrintedType::printedKind(text) == DocumentKind::other;
}

} // namespace

Result checkTotals(const DocumentCard& input, const Page& page) {
    Result result{input, {}};
    DocumentCard& card = result.card;
    // A figure the pages print only in another currency than the card's is told in that one: the
    // euros a slip in pounds was charged are no pounds, in a check's sentence either.
    const auto asPrinted = [&](Cents cents) {
        const std::optional<std::string> other =
            card.currency ? page.otherCurrencyOf(cents, *card.currency) : std::nullopt;
        return money(cents, other ? other : card.currency);
    };
    auto record = [&](const char* label, Cents cents) {
        result.dropped.push_back(std::string(label) + " " + money(cents, card.currency));
    };
    // A small model fills a sale's subtotal, tax and tip on any paper. A letter or a note has no
    // such lines: what the pages do not print of them goes unlisted, as it was never the paper's.
    static constexpr DocumentKinds unsold{DocumentKind::letter, DocumentKind::handwrittenNote,
                                          DocumentKind::academicPaper, DocumentKind::idDocument,
                                          DocumentKind::vehicleTitle};
    auto recordSale = [&](const char* label, Cents cents) {
        if (!unsold.contains(card.type)) record(label, cents);
    };
    if (card.subtotalCents && !page.prints(*card.subtotalCents)) {
        recordSale("subtotal", *card.subtotalCents);
        card.subtotalCents.reset();
    }
    if (card.taxCents && !page.prints(*card.taxCents) && !page.sumsTaxParts(*card.taxCents)) {
        recordSale("tax", *card.taxCents);
        card.taxCents.reset();
    }
    if (card.tipCents && !page.prints(*card.tipCents)) {
        recordSale("tip", *card.tipCents);
        card.tipCents.reset();
    }
    if (card.totalCents && !printedOrTipped(page, *card.totalCents, card.tipCents)) {
        record("total", *card.totalCents);
        card.totalCents.reset();
    }
    // Digits the pages print only as a postcode, a phone, account or reference number or a year are
    // no sum: "20095 Hamburg" in a letterhead holds no total.
    for (auto [label, figure] : {std::pair{"subtotal", &card.subtotalCents}, std::pair{"tax", &card.taxCents},
                                 std::pair{"tip", &card.tipCents}, std::pair{"total", &card.totalCents}}) {
        const std::optional<std::string> printedAs = *figure ? page.printedOnlyAsNumber(**figure) : std::nullopt;
        if (!printedAs) continue;
        result.dropped.push_back(printedAsEntry(label, *printedAs, asPrinted(**figure)));
        figure->reset();
    }
    // An income tax withheld from a freelancer's invoice ("Retención IRPF 15% -225,00", "Ritenuta
    // d'acconto") is taken off the total, never added as its tax: a tax the pages print only on such
    // lines is another figure.
    if (card.taxCents) {
        static const Regex withholding(R"(retenci[óo]n|ritenuta|reten[çc][ãa]o|withholding|withheld|)"
                                       R"(quellensteuer|pr[ée]compte|bronheffing)");
        const std::vector<int> lines = page.lineIndices(*card.taxCents);
        if (!lines.empty() &&
            std::ranges::all_of(lines, [&](int i) { return withholding.contains(page.lower16(i)); })) {
            result.dropped.push_back(printedAsEntry("tax", "another figure", asPrinted(*card.taxCents)));
            card.taxCents.reset();
        }
    }
    // A small model also files a line's amount as the tax or the tip: printed, but on a page that
    // names no tax or tip, such a figure stays only where the card's own figures add up with it.
    if (!addsUp(card)) {
        const auto printedElsewhere = [&](const char* label, std::optional<Cents>& figure) {
            result.dropped.push_back(printedAsEntry(label, "another figure", asPrinted(*figure)));
            figure.reset();
        };
        if (card.tipCents && !page.namesTip()) printedElsewhere("tip", card.tipCents);
        if (card.taxCents && !page.namesTax() && !addsUp(card)) printedElsewhere("tax", card.taxCents);
        // On a page that names its tax, a figure that stands beside no tax word is another line's
        // amount ("Montage 3 Std. CHF 285.00" above "MWST 8.1 % CHF 183.45").
        if (card.taxCents && page.namesTax() && !page.printsBesideTaxWord(*card.taxCents) &&
            !page.sumsTaxParts(*card.taxCents))
            printedElsewhere("tax", card.taxCents);
    }
    card.totalCents = printedTotalOverAnother(card, page);
    // A figure printed only beside a rate of exchange ("For VAT purposes: GBP 987.50 at 0.7900
    // GBP/USD") is what the paper's sum comes to in another currency: no total or line it asks.
    const auto converted = [&](Cents cents) {
        static const Regex rate(R"(\d[.,]\d{4,}(?!\d)\s*(?:\p{Lu}{3}\s*/\s*\p{Lu}{3}|\p{Lu}{3}\b))");
        const std::vector<int> lines = page.lineIndices(cents);
        return !lines.empty() && std::ranges::all_of(lines, [&](int i) { return rate.contains(page.line16(i)); });
    };
    if (card.totalCents && converted(*card.totalCents)) {
        result.dropped.push_back(printedAsEntry("total", "another figure", asPrinted(*card.totalCents)));
        card.totalCents.reset();
    }
    // A credit note's or a refund slip's total is printed below zero ("Total credit -£45.00"): a
    // small reader writes it as an amount owed. Where the page's one total is the card's with a
    // minus, the total is below zero.
    static constexpr DocumentKinds statements{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                              DocumentKind::investmentStatement, DocumentKind::accountStatement};
    if (card.totalCents && *card.totalCents > 0 && !statements.contains(card.type))
        if (const std::optional<Cents> printed = page.printedTotal();
            printed && Money::orElse(false, [&] { return Money::add(*printed, *card.totalCents) == 0; }))
            card.totalCents = printed;
    // A credit note (filed as "other", and headed as one) totals what it credits, below zero, as its
    // pages print it ("Gutschriftsbetrag -148,90 €"), where the small reader read another figure or
    // none. Other papers filed so name credit amounts that are nobody's refund (a loan's).
    // Where no credit's word labels it, the one total the pages print, below zero, is the credit
    // ("Total TTC -78,00 €" on an "Avoir").
    if (card.type == DocumentKind::other && headedAsCreditNote(page)) {
        if (const std::optional<Cents> credit = page.printedCreditTotal())
            card.totalCents = -*credit;
        else if (const std::optional<Cents> printed = page.printedTotal(); printed && *printed < 0)
            card.totalCents = printed;
    }
    // A statement's total is its balance or a total it prints as one, not any line's amount.
    if (statements.contains(card.type) && card.totalCents && !page.printsOnBalanceLine(*card.totalCents)) {
        record(statementTotalEntry, *card.totalCents);
        card.totalCents.reset();
    }
    // A card's statement asks its new balance: the one the pages print so is its total, where the
    // small reader took another figure (the minimum payment, the purchases) or none. Only a card
    // account asks a minimum payment of it: a checking account's closing balance is owed to no one.
    const auto asksMinimum = [&] {
        std::string text;
        for (const std::string& line : page.lines) text.append(line).push_back('\n');
        return PrintedType::namesMinimumPayment(text);
    };
    if (card.type == DocumentKind::cardStatement && asksMinimum())
        if (const std::optional<Cents> balance = page.printedNewBalance(); balance && card.totalCents != balance)
            card.totalCents = balance;
    // A pay stub pays its net pay: the one the pages print so is its total, where the small reader
    // took the gross, a deduction, the year's figure or none.
    if (card.type == DocumentKind::payStub)
        if (const std::optional<Cents> net = page.printedNetPay()) card.totalCents = net;
    bool receipt = card.type == DocumentKind::receipt;
    if (receipt) card.totalCents = zeroTotal(card, page);
    card.items = checkItems(card, page, result.dropped);
    if (receipt) std::tie(card.subtotalCents, card.taxCents) = splitTaxFromSubtotal(card, page);
    // Printed, but as an item or the total: no subtotal.
    if (card.subtotalCents && !printedAsSubtotal(*card.subtotalCents, page)) {
        if (page.prints(*card.subtotalCents))
            result.dropped.push_back(printedAsEntry("subtotal", "another figure", asPrinted(*card.subtotalCents)));
        else
            record("subtotal", *card.subtotalCents);
        card.subtotalCents.reset();
    }
    card.totalCents = unroundedTotal(card, page);
    if (receipt) card.totalCents = tipInclusiveTotal(card, page);
    // Payments and transactions stay when printed, with or without the tip.
    auto keepPrinted = [&](auto& list, const char* label) {
        std::remove_reference_t<decltype(list)> kept;
        for (const auto& entry : list) {
            if (converted(entry.cents))
                result.dropped.push_back(printedAsEntry(label, "another figure", asPrinted(entry.cents)));
            else if (printedOrTipped(page, entry.cents, card.tipCents))
                kept.push_back(entry);
            else
                record(label, entry.cents);
        }
        list = std::move(kept);
    };
    // A payment is in the card's currency: one the pages print only in another (a slip in pounds
    // paid by a card charged in euros) would show their euros as pounds, and goes.
    if (card.currency) {
        std::vector<CardPayment> kept;
        for (const CardPayment& payment : card.payments) {
            if (const auto other = page.otherCurrencyOf(payment.cents, *card.currency))
                result.dropped.push_back(
                    printedAsEntry("payment", "an amount in " + *other, money(payment.cents, other)));
            else
                kept.push_back(payment);
        }
        card.payments = std::move(kept);
    }
    keepPrinted(card.payments, "payment");
    if (receipt) card.payments = tipPayments(card, page);
    keepPrinted(card.transactions, "transaction");
    if (receipt) card.transactions = tipTransactions(card);
    return result;
}

} // namespace qor::FigureCheck
