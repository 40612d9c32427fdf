// Arithmetic checks of a card: do its figures add up among themselves?
#include <algorithm>
#include <limits>
#include <set>

#include "base/DocumentKind.h"
#include "cards/DocumentCard.h"
#include "base/HomeCurrency.h"
#include "services/Inflected.h"
#include "base/Regex.h"
#include "cards/Spending.h"

namespace qor {

namespace {

using Kind = CardTransaction::Kind;

// Figures are added and compared in 128 bits: a card may hold any number of lines, and a card
// that does not come from JSON may hold any 64-bit amount.
__extension__ typedef __int128 Sum;

// One item's amount as the sums use it, after any change of sign, with a mark for lines whose
// description names a tax. The wide type lets even the smallest 64-bit amount be negated.
struct ItemAmount {
    Sum cents;
    bool tax;
};
using AmountList = std::vector<ItemAmount>;

// A sum past what an amount can hold is shown as the nearest amount that can be, in the card's own
// currency: a pound invoice's figures written in dollars named amounts the page doesn't print.
std::string money(Sum cents, const DocumentCard& card) {
    // The clamp must come before the cast, since narrowing a larger sum would give an unrelated
    // amount.
    const Sum shown = std::clamp<Sum>(cents, std::numeric_limits<Cents>::min(), std::numeric_limits<Cents>::max());
    return HomeCurrency::documentAmountText(static_cast<Cents>(shown), card.currency);
}

Sum apart(Sum a, Sum b) { return a > b ? a - b : b - a; }

// The two counted sentences, in English with the noun and verb agreeing with the count.
std::string placesText(long long count) { return inflected("^[%lld place](inflect: true).", count); }
std::string outsideText(long long count) {
    return inflected("^[%lld line](inflect: true) %s dated outside the statement period.", count,
                     count == 1 ? "is" : "are");
}

// For these types the items are expected to make up the total. For others, totalProblem uses the
// items only once they are seen to match the subtotal.
bool isItemised(DocumentKind type) {
    return type == DocumentKind::receipt || type == DocumentKind::invoice || type == DocumentKind::quote;
}

const std::set<std::string>& taxWords() {
    static const std::set<std::string> words{"tax", "taxes", "vat", "gst",  "hst", "pst",
                                             "qst", "tva",   "iva", "mwst", "ust"};
    return words;
}

const std::set<std::string>& discountWords() {
    static const std::set<std::string> words{"coupon",  "coupons", "discount", "discounts", "saving",
                                             "savings", "bogo",    "promo",    "rebate",    "off"};
    return words;
}

// Compares whole runs of letters in lower case, so "10% OFF" mentions off but "Taxi" doesn't
// mention tax.
bool mentions(const std::string& description, const std::set<std::string>& words) {
    std::vector<std::string> pieces;
    for (const auto& run : letterRuns(lowered(u16(description)))) pieces.push_back(utf8(run));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (words.count(pieces[i])) return true;
        // A tax word split after its first letter, as in "T-AX", arrives as two runs and is joined
        // again before the lookup. With the discount words this finds nothing, as that set holds
        // neither tax nor taxes.
        if (i + 1 < pieces.size() && pieces[i] == "t" && (pieces[i + 1] == "ax" || pieces[i + 1] == "axes") &&
            words.count("t" + pieces[i + 1]))
            return true;
    }
    return false;
}

int sign(Cents v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool hasRefund(const DocumentCard& card) {
    return std::any_of(card.transactions.begin(), card.transactions.end(),
                       [](const auto& t) { return t.kind == Kind::refund; });
}

// A method that merely contains "cash" counts, in upper or lower case. The answer widens the
// tolerance in amountsAgree.
bool hasCashPayment(const DocumentCard& card) {
    return std::any_of(card.payments.begin(), card.payments.end(),
                       [](const auto& p) { return lowered(p.method).find("cash") != std::string::npos; });
}

// Tells whether a refund receipt prints its items with the sign opposite to its total. With a
// total of -2000 and items of 1500 and 500 it says yes, and itemAmountLists then turns the items
// to -1500 and -500.
bool itemsPrintedOpposite(const DocumentCard& card) {
    if (card.type != DocumentKind::receipt) return false;
    auto base = card.subtotalCents ? card.subtotalCents : card.totalCents;
    if (!base || *base == 0) return false;
    int s = sign(*base);
    // Opposite signs alone aren't enough: there must be a refund line or a negative total.
    if (!hasRefund(card) && !(card.totalCents && *card.totalCents < 0)) return false;
    // A discount line has a reason of its own for an opposite sign, so a single one rules the flip
    // out.
    for (const auto& item : card.items)
        if (mentions(item.description, discountWords())) return false;
    bool opposite = false;
    for (const auto& item : card.items) {
        // One item with the base's own sign settles it as no. Zero items count for neither side,
        // so a list of zeros alone also gives no.
        if (sign(item.cents) == s) return false;
        if (sign(item.cents) == -s) opposite = true;
    }
    return opposite;
}

// Gives the different ways to read the items. For 1000, a tax line of 80 and -200, the sums are
// 880 for all, 800 without tax, 1080 for the positive lines and 1000 for the positive lines
// without tax.
std::vector<AmountList> itemAmountLists(const DocumentCard& card) {
    Cents itemSign = itemsPrintedOpposite(card) ? -1 : 1;
    AmountList all, untaxed, positive, positiveUntaxed;
    for (const auto& item : card.items)
        all.push_back({Sum{item.cents} * itemSign, mentions(item.description, taxWords())});
    for (const auto& entry : all)
        if (!entry.tax) untaxed.push_back(entry);
    std::vector<AmountList> lists{all, untaxed};
    // Leaving out the negative lines is tried only when no item carries a regular price or
    // savings.
    bool plain = std::none_of(card.items.begin(), card.items.end(),
                              [](const auto& i) { return i.regularCents || i.savingsCents; });
    if (plain) {
        for (const auto& entry : all)
            if (entry.cents >= 1) positive.push_back(entry);
        for (const auto& entry : untaxed)
            if (entry.cents >= 1) positiveUntaxed.push_back(entry);
        lists.push_back(positive);
        lists.push_back(positiveUntaxed);
    }
    std::vector<AmountList> kept;
    // Readings that are empty or all zeros are dropped, so an empty result means there is nothing
    // to check. The full list stays first whenever anything is kept, and amountProblems relies on
    // that order.
    for (auto& list : lists)
        if (std::any_of(list.begin(), list.end(), [](const auto& e) { return e.cents != 0; }))
            kept.push_back(std::move(list));
    return kept;
}

Sum sum(const AmountList& list) {
    Sum total = 0;
    for (const auto& e : list) total += e.cents;
    return total;
}

std::vector<Sum> itemSums(const DocumentCard& card) {
    std::vector<Sum> sums;
    for (const auto& list : itemAmountLists(card)) sums.push_back(sum(list));
    return sums;
}

// What was paid on top of the printed total, for a total that is stated after such payments were
// taken off. For an invoice every payment counts, for a receipt just the methods named below, and
// for other types nothing.
Sum paidOutsideTotal(const DocumentCard& card) {
    Sum paid = 0;
    if (card.type == DocumentKind::invoice) {
        for (const auto& p : card.payments) paid += p.cents;
        return paid;
    }
    if (card.type != DocumentKind::receipt) return 0;
    for (const auto& p : card.payments) {
        std::string method = lowered(p.method);
        for (const char* word : {"gift", "store credit", "voucher", "insurance", "deposit"})
            if (method.find(word) != std::string::npos) {
                paid += p.cents;
                // Stops after the first matching word, so a "gift voucher" is added once, not
                // twice.
                break;
            }
    }
    return paid;
}

// Tax and tip may be inside a figure or come on top of it, so each combination is offered. A
// missing one counts as zero and merely repeats an offset.
std::vector<Sum> taxTipOffsets(const DocumentCard& card) {
    Sum tax = card.taxCents.value_or(0), tip = card.tipCents.value_or(0);
    return {0, tax, tip, tax + tip};
}

// One cent is allowed for rounding, and two when cash was paid, where a sum may be rounded to the
// nearest five cents: 9.98 and 10.00 then agree.
bool amountsAgree(const DocumentCard& card, Sum a, Sum b) { return apart(a, b) <= (hasCashPayment(card) ? 2 : 1); }

using Part = std::pair<std::string, Sum>;

// Picks the reading to show in a sentence, the one whose sum is nearest the target, so the
// reported gap is the smallest the items allow.
Part itemsPart(const DocumentCard& card, Sum target, bool preferUntaxed) {
    auto lists = itemAmountLists(card);
    std::vector<AmountList> candidates;
    // Readings that hold a tax line are set aside here, so tax isn't counted inside the items. If
    // none remains, all readings are used again.
    if (preferUntaxed)
        for (const auto& list : lists)
            if (std::none_of(list.begin(), list.end(), [](const auto& e) { return e.tax; })) candidates.push_back(list);
    if (candidates.empty()) candidates = lists;
    const AmountList* chosen = nullptr;
    // On a tie the earlier reading stays. The pointer refers into candidates, which must not
    // change from here on.
    for (const auto& list : candidates)
        if (!chosen || apart(sum(list), target) < apart(sum(*chosen), target)) chosen = &list;
    Sum total = chosen ? sum(*chosen) : 0;
    bool allNonPositive =
        chosen && std::all_of(chosen->begin(), chosen->end(), [](const auto& e) { return e.cents <= 0; });
    // When the chosen lines are all zero or negative and nothing speaks of a refund, they are
    // named as discounts with the sign turned: -300 is shown as discounts of 300 cents.
    if (total < 0 && !hasRefund(card) && !(card.totalCents && *card.totalCents < 0) && allNonPositive)
        return {"discounts", -total};
    return {"items", total};
}

// Joins the parts into one sentence, with the full verb in the first phrase alone. There must be
// at least one part, as the first phrase is read without a check.
std::string mismatchSentence(const DocumentCard& card, const std::vector<Part>& parts, const std::string& label,
                             Cents cents) {
    std::vector<std::string> phrases;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& [name, amount] = parts[i];
        if (i == 0)
            phrases.push_back("The " + name + " " + (name.back() == 's' ? "come" : "comes") + " to " +
                              money(amount, card));
        else
            phrases.push_back("the " + name + " to " + money(amount, card));
    }
    std::string phrase = phrases.front();
    // Takes just the middle phrases; the last is joined with "and" below. Three parts read as
    // subtotal, tax and tip.
    for (std::size_t i = 1; i + 1 < phrases.size(); ++i) phrase += ", " + phrases[i];
    if (phrases.size() > 1) phrase += " and " + phrases.back();
    std::string owner = isItemised(card.type) ? "the " + std::string(card.type.text()) + "'s" : "the";
    return phrase + ", but " + owner + " " + label + " is " + money(cents, card) + ".";
}

// Looks for any reading in which the total works out, and reports a problem only when none does. A
// missing total, or nothing to build it from, gives no sentence.
std::optional<std::string> totalProblem(const DocumentCard& card, const std::vector<Sum>& sums) {
    if (!card.totalCents) return std::nullopt;
    Cents total = *card.totalCents;
    std::vector<Sum> bases;
    if (!card.subtotalCents) {
        if (!isItemised(card.type) || sums.empty()) return std::nullopt;
        bases = sums;
    } else {
        Cents subtotal = *card.subtotalCents;
        // A type that isn't itemised may use its subtotal in another sense, so it is checked only
        // if some item sum comes within a cent of that subtotal.
        if (!isItemised(card.type) &&
            std::none_of(sums.begin(), sums.end(), [&](Sum s) { return apart(s, subtotal) <= 1; }))
            return std::nullopt;
        bases.push_back(subtotal);
        bases.insert(bases.end(), sums.begin(), sums.end());
    }
    std::vector<Sum> targets{total};
    // Adds a second target for totals printed after a part payment. Items of 5000 with a gift card
    // of 2000 and a total of 3000 agree, since 3000 + 2000 is 5000.
    if (Sum outside = paidOutsideTotal(card); outside != 0) targets.push_back(total + outside);
    for (Sum base : bases)
        for (Sum offset : taxTipOffsets(card))
            for (Sum target : targets)
                if (amountsAgree(card, base + offset, target)) return std::nullopt;
    Sum tax = card.taxCents.value_or(0), tip = card.tipCents.value_or(0);
    std::vector<Part> parts;
    if (!card.subtotalCents)
        parts.push_back(itemsPart(card, total - tax - tip, tax != 0));
    else
        parts.emplace_back("subtotal", *card.subtotalCents);
    if (tax != 0) parts.emplace_back("tax", tax);
    if (tip != 0) parts.emplace_back("tip", tip);
    return mismatchSentence(card, parts, "total", total);
}

std::optional<std::string> subtotalProblem(const DocumentCard& card, const std::vector<Sum>& sums) {
    if (!isItemised(card.type) || !card.subtotalCents || sums.empty()) return std::nullopt;
    std::vector<Sum> targets{*card.subtotalCents};
    // The items may also fit the total itself or the total less tax, tip or both. With a total of
    // 1080 and tax of 80, items of 1080 or 1000 raise no problem, whatever the subtotal says.
    if (card.totalCents)
        for (Sum offset : taxTipOffsets(card)) targets.push_back(*card.totalCents - offset);
    for (Sum s : sums)
        for (Sum target : targets)
            if (amountsAgree(card, s, target)) return std::nullopt;
    return mismatchSentence(card, {itemsPart(card, *card.subtotalCents, true)}, "subtotal", *card.subtotalCents);
}

std::optional<std::string> paymentsProblem(const DocumentCard& card) {
    if (card.type != DocumentKind::receipt || card.payments.empty() || !card.totalCents) return std::nullopt;
    Sum paid = 0;
    for (const auto& p : card.payments) paid += p.cents;
    // Paying more than the total is accepted, as change may have been given: 2000 handed over for
    // 1850 is fine. Only a shortfall beyond the tolerance is reported.
    if (amountsAgree(card, paid, *card.totalCents) || paid > *card.totalCents) return std::nullopt;
    return "The payments come to " + money(paid, card) + ", but the total is " + money(*card.totalCents, card) + ".";
}

// A credit raises a bank balance but lowers what is owed on a card, so the sign depends on both
// flags. On a bank statement a credit of 500 gives +500, on a card -500. Widening comes before the
// minus so the smallest amount can't overflow.
Sum signedAmount(const CardTransaction& t, bool onCard) {
    return t.isCredit(onCard) != onCard ? Sum{t.cents} : -Sum{t.cents};
}

int runningBalanceBreaks(const std::vector<std::pair<const CardTransaction*, Sum>>& lines, Cents opening) {
    Sum running = opening;
    int breaks = 0;
    for (const auto& [line, amount] : lines) {
        Sum expected = running + amount;
        if (!line->balanceCents) {
            // A line without a printed balance passes the computed one on, so its amount is still
            // counted at the next printed balance.
            running = expected;
            continue;
        }
        if (apart(expected, *line->balanceCents) >= 2) ++breaks;
        // Going on from the printed balance makes one wrong figure count once. From 10000, lines
        // of +500, -200 and +100 with printed balances 10500, 10400 and 10500 give one break, at
        // the second line, where 10300 was expected.
        running = *line->balanceCents;
    }
    return breaks;
}

// Checks the closing balance against the lines if there are any, and against the summary totals
// only if there are none. The statement must be present, which statementProblems makes sure of
// before calling.
std::optional<std::string> balanceProblem(const DocumentCard& card, Cents opening, Cents closing, bool onCard) {
    const CardStatement& s = *card.statement;
    if (!card.transactions.empty()) {
        Sum total = 0;
        for (const auto& t : card.transactions) total += signedAmount(t, onCard);
        if (apart(opening + total, closing) <= 1) return std::nullopt;
        return "The opening balance and the lines come to " + money(opening + total, card) +
               ", but the closing balance is " + money(closing, card) + ".";
    }
    if (!s.depositsCents && !s.withdrawalsCents) return std::nullopt;
    Sum deposits = s.depositsCents.value_or(0), withdrawals = s.withdrawalsCents.value_or(0);
    Sum fees = s.feesCents.value_or(0), interest = s.interestCents.value_or(0);
    Sum movement = onCard ? withdrawals - deposits : deposits - withdrawals;
    Sum charges = onCard ? fees + interest : interest - fees;
    // Fees and interest may already be inside the totals or stand beside them, so both readings
    // are tried. A bank opening of 10000, deposits 5000, withdrawals 3000, fees 100 and interest
    // 20 allow a closing of 12000 or 11920.
    Sum first = opening + movement, second = opening + movement + charges;
    if (apart(first, closing) <= 1 || apart(second, closing) <= 1) return std::nullopt;
    return "The opening balance and the summary totals come to " + money(second, card) +
           ", but the closing balance is " + money(closing, card) + ".";
}

int linesOutsidePeriod(const DocumentCard& card) {
    const auto start = dayOf(card.statement->periodStart), end = dayOf(card.statement->periodEnd);
    int outside = 0;
    for (const auto& t : card.transactions) {
        const auto day = dayOf(t.date);
        // A line may fall up to five days outside either end. With a start on the 10th, the 5th
        // gives -5 and passes, while the 4th gives -6 and counts. Lines without a readable date
        // are skipped, as is a missing end of the period.
        if (day && ((start && start->daysUntil(*day) < -5) || (end && day->daysUntil(*end) < -5))) ++outside;
    }
    return outside;
}

} // namespace

std::vector<std::string> DocumentCard::statementProblems() const {
    if (type != DocumentKind::bankStatement && type != DocumentKind::cardStatement) return {};
    // Without both balances none of the checks below run, not even the one on dates.
    if (!statement || !statement->openingCents || !statement->closingCents) return {};
    bool onCard = type == DocumentKind::cardStatement;
    Cents opening = *statement->openingCents;
    std::vector<std::string> sentences;
    if (auto balance = balanceProblem(*this, opening, *statement->closingCents, onCard)) sentences.push_back(*balance);
    std::vector<std::pair<const CardTransaction*, Sum>> lines;
    // The pairs point into the card's own transactions, so those must not change while lines is in
    // use.
    for (const auto& t : transactions) lines.emplace_back(&t, signedAmount(t, onCard));
    int forward = runningBalanceBreaks(lines, opening);
    // A statement may list its newest line first, so the balances are followed in both directions
    // and the order with fewer breaks is believed.
    std::reverse(lines.begin(), lines.end());
    int breaks = std::min(forward, runningBalanceBreaks(lines, opening));
    if (breaks >= 1) sentences.push_back("The running balance doesn't follow from the lines in " + placesText(breaks));
    if (int outside = linesOutsidePeriod(*this); outside >= 1) sentences.push_back(outsideText(outside));
    return sentences;
}

std::vector<std::string> DocumentCard::amountProblems() const {
    std::vector<Sum> sums = itemSums(*this);
    // The first sum is that of all items. When it is below one cent on an invoice, the items are
    // left out and the total is checked against the subtotal alone, if there is one.
    if (type == DocumentKind::invoice && (sums.empty() || sums.front() < 1)) sums.clear();
    std::vector<std::string> sentences;
    // The three checks don't depend on each other, so one card can give up to three sentences, in
    // this order.
    for (auto sentence : {totalProblem(*this, sums), subtotalProblem(*this, sums), paymentsProblem(*this)})
        if (sentence) sentences.push_back(*sentence);
    return sentences;
}

// Both groups run for every type and each turns away what it can't judge, so a statement that also
// has a subtotal can get sentences from both.
std::vector<std::string> DocumentCard::problems() const {
    auto sentences = statementProblems();
    auto amounts = amountProblems();
    sentences.insert(sentences.end(), amounts.begin(), amounts.end());
    return sentences;
}

} // namespace qor
