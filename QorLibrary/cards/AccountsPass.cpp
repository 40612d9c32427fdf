// The accounts pass: a statement's balances and sums, the running balances of
// its lines and an account's holdings, kept only where the page prints them.
#include "cards/AccountsPass.h"

#include "cards/FigureCheckResult.h"
#include "cards/FigureCheckText.h"
#include "base/HomeCurrency.h"
#include "base/Regex.h"

#include <algorithm>
#include <cmath>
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

// What a kind of paper holds of an account's block, as the card's reading asks for it: a statement
// the whole of it, a bill or a policy its account and period, other paperwork none.
enum class Block { none, account, whole };

Block blockOf(DocumentKind kind) {
    static constexpr DocumentKinds statements{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                              DocumentKind::investmentStatement, DocumentKind::accountStatement};
    static constexpr DocumentKinds accounts{DocumentKind::utilityBill, DocumentKind::insurance,
                                            DocumentKind::taxDocument};
    return statements.contains(kind) ? Block::whole : accounts.contains(kind) ? Block::account : Block::none;
}

// Whether the number is the bank's code the pages print beside a label of one ("Sort code
// 20-44-18", "BLZ 370 501 98", "Routing number 021000021"): a small model takes it for the account.
bool printedAsBankCode(const std::string& number, const Page& page) {
    static const Regex code(R"((?:\bsort\s?code|bankleitzahl|\bblz|\brouting(?:\s+(?:number|no\.?|#))?|\baba\b|)"
                            R"(\bbank\s?code|\bcode\s+banque|\btransit(?:\s+number)?)[\s:#.]*(\d[\d \-]*\d))");
    const auto digitsOf = [](const std::string& text) {
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9') digits += c;
        return digits;
    };
    const std::string digits = digitsOf(number);
    if (digits.size() < 5) return false;
    for (int i = 0; i < page.lineCount(); ++i)
        for (const RegexMatch& m : code.matches(page.lower16(i)))
            if (digitsOf(utf8(m.text(page.lower16(i), 1))) == digits) return true;
    return false;
}

} // namespace

void checkAccounts(DocumentCard& card, const Page& page, const std::set<std::string>& days,
                   std::vector<std::string>& dropped) {
    // A small model fills the block of any paper. Where the kind has no such figure (a receipt's
    // balance, a letter's APR), one the pages do not print as it is goes unlisted: it was never
    // the paper's to leave out, and a list of them would only ask the person to check nothing.
    const Block block = blockOf(card.type);
    std::vector<std::string> unlisted;
    std::vector<std::string>& accountDropped = block == Block::none ? unlisted : dropped;
    std::vector<std::string>& summaryDropped = block == Block::whole ? dropped : unlisted;
    // A zero the page does not print is what a statement without that figure means: it goes
    // unrecorded, as a flag for it would only cry wolf.
    auto keep = [&](std::optional<Cents>& amount, const char* label) {
        if (!amount || page.prints(*amount)) return;
        if (*amount != 0) dropped.push_back(std::string(label) + " " + money(*amount, card.currency));
        amount.reset();
    };
    // What the pages print, though not as this field, is left out as another figure of theirs.
    auto leftOut = [&](std::vector<std::string>& into, const char* label, bool printed, const std::string& figure) {
        into.push_back(printed ? printedAsEntry(label, "another figure", figure) : std::string(label) + " " + figure);
    };
    auto keepPercent = [&](std::optional<double>& percent, const char* label, std::vector<std::string>& into) {
        if (!percent || page.printsPercent(*percent)) return;
        // A rate read off an amount ("0.45" of an item's price) is printed, as that amount.
        const bool asAmount =
            std::isfinite(*percent) && std::fabs(*percent) < 1e6 &&
            page.prints(std::llround(std::fabs(*percent) * static_cast<double>(HomeCurrency::minorUnitsPerUnit())));
        if (*percent != 0) leftOut(into, label, asAmount, percentText(*percent));
        percent.reset();
    };
    // A statement's figure stands beside its name: a small model fills the block of any document
    // with amounts it prints elsewhere.
    auto keepNamed = [&](std::optional<Cents>& amount, const char* label, const Regex& name) {
        if (!amount || page.printsBeside(*amount, name)) return;
        if (*amount != 0) leftOut(summaryDropped, label, page.prints(*amount), money(*amount, card.currency));
        amount.reset();
    };
    auto keepText = [&](std::optional<std::string>& figure, const char* label) {
        static const Regex rewards(R"(reward|points?\b|punkte|pr[äa]mie|meilen|miles|cashback|r[ée]compense|bonus)");
        if (!figure) return;
        const std::vector<NumberRun> runs = numberRunsOf(u16(*figure));
        if (!runs.empty() && page.printsFigures(*figure, &rewards)) return;
        // Printed elsewhere as an amount, not merely as digits of a date or a number.
        const bool asAmount = !runs.empty() && std::ranges::all_of(runs, [&](const NumberRun& run) {
            return std::ranges::any_of(run.keys, [&](const std::string& key) { return page.keys.contains(key); });
        });
        // A figure without a digit (",") is nothing read, and no figure to name as left out.
        if (std::ranges::any_of(*figure, [](char c) { return c >= '0' && c <= '9'; }))
            leftOut(summaryDropped, label, asAmount, *figure);
        figure.reset();
    };
    // A letter, a receipt or an invoice has no account summary, whatever the pages print beside a
    // balance's or a rate's word (a hotel folio's "Balance 0.00", a bank's letter about its rates):
    // its figures go unlisted, and the account it names (its number, its bank) stays. Whose the
    // paper is, is its recipient's field; a type read there was the reader's name on a credit note.
    if (card.statement && block == Block::none) {
        CardStatement& s = *card.statement;
        s.accountHolder.reset();
        s.accountType.reset();
        for (std::optional<Cents>* figure :
             {&s.openingCents, &s.closingCents, &s.depositsCents, &s.withdrawalsCents, &s.feesCents, &s.interestCents,
              &s.minimumPaymentCents, &s.creditLimitCents, &s.availableCreditCents})
            figure->reset();
        s.purchaseAPR.reset();
        s.cashAPR.reset();
        s.rewardsEarned.reset();
        s.rewardsRedeemed.reset();
        s.rewardsBalance.reset();
        s.periodStart.reset();
        s.periodEnd.reset();
    }
    if (card.statement) {
        CardStatement& s = *card.statement;
        // Printed whole, as the reference is: "1042" of a time "10:42" after a date, an amount
        // ("143,78") or a day is no account.
        static const Regex amount(R"(\s*[-+]?[$€£]?\s*\d{1,3}(?:[.,' ]?\d{3})*[.,]\d{2}\s*(?:[$€£]|[A-Z]{3})?\s*)");
        if (s.accountNumber && (amount.wholeMatch(u16(*s.accountNumber)) || printedAsDays(*s.accountNumber, days) ||
                                !page.printsWholeNumber(numberWords(*s.accountNumber)))) {
            // An amount or a day the pages print is theirs as that ("Nachzahlung 122,85",
            // "12/04/2025 08:12"), not as an account.
            const bool asAmount = amount.wholeMatch(u16(*s.accountNumber)) && page.printsFigures(*s.accountNumber);
            accountDropped.push_back(asAmount ? printedAsEntry("account number", "an amount", *s.accountNumber)
                                     : printedAsDays(*s.accountNumber, days)
                                         ? printedAsEntry("account number", "a date", *s.accountNumber)
                                         : "account number " + *s.accountNumber);
            s.accountNumber.reset();
        }
        if (s.accountNumber && printedAsBankCode(*s.accountNumber, page)) {
            accountDropped.push_back(printedAsEntry("account number", "a bank code", *s.accountNumber));
            s.accountNumber.reset();
        }
        keepPercent(s.purchaseAPR, "purchase APR", summaryDropped);
        keepPercent(s.cashAPR, "cash advance APR", summaryDropped);
        keepText(s.rewardsEarned, "rewards earned");
        keepText(s.rewardsRedeemed, "rewards redeemed");
        keepText(s.rewardsBalance, "rewards balance");
        static const Regex opening(R"(previous|opening|beginning|balance forward|brought forward|alter|vortrag|)"
                                   R"(anfangs|ancien|pr[ée]c[ée]dent|initial|report)");
        static const Regex closing(R"(new balance|closing|ending|balance|neuer|end|schluss|kontostand|saldo|)"
                                   R"(nouveau|final|solde)");
        static const Regex deposits(R"(deposit|credit|payment|gutschrift|einzahlung|eing[äa]nge|haben|)"
                                    R"(cr[ée]dit|versement|paiement)");
        static const Regex withdrawals(R"(withdrawal|debit|purchase|charge|spent|lastschrift|abbuchung|ausg[äa]nge|)"
                                       R"(soll|umsatz|d[ée]bit|achat|d[ée]pense)");
        static const Regex fees(R"(fee|charge|geb[üu]hr|entgelt|frais|commission)");
        static const Regex interest(R"(interest|zins|int[ée]r[êe]t)");
        static const Regex minimum(R"(minimum|mindest)");
        static const Regex limit(R"(limit|kreditrahmen|verf[üu]gungsrahmen|plafond)");
        static const Regex available(R"(available|verf[üu]gbar|disponible)");
        // A closing balance the pages print only beside an opening's words ("Opening balance 212.40"
        // over "Closing balance 207.78 DR") is the opening's figure: a small reader wrote it twice.
        static const Regex closes(R"(new balance|closing|ending|neuer|schluss|nouveau|final)");
        const auto onlyOpening = [&](Cents cents) {
            const std::vector<int> lines = page.lineIndices(std::llabs(cents));
            return !lines.empty() && std::ranges::all_of(lines, [&](int i) {
                return opening.contains(page.lower16(i)) && !closes.contains(page.lower16(i));
            });
        };
        if (s.closingCents && *s.closingCents != 0 && onlyOpening(*s.closingCents)) {
            leftOut(summaryDropped, "closing balance", true, money(*s.closingCents, card.currency));
            s.closingCents.reset();
        }
        keepNamed(s.openingCents, "opening balance", opening);
        keepNamed(s.closingCents, "closing balance", closing);
        keepNamed(s.depositsCents, "deposits", deposits);
        keepNamed(s.withdrawalsCents, "withdrawals", withdrawals);
        keepNamed(s.feesCents, "fees", fees);
        keepNamed(s.interestCents, "interest", interest);
        keepNamed(s.minimumPaymentCents, "minimum payment", minimum);
        keepNamed(s.creditLimitCents, "credit limit", limit);
        keepNamed(s.availableCreditCents, "available credit", available);
    }
    if (block == Block::none && card.statement && *card.statement == CardStatement{}) card.statement.reset();
    for (CardTransaction& t : card.transactions) keep(t.balanceCents, "balance");
    for (CardHolding& h : card.holdings) {
        keepPercent(h.gainPct, "holding gain", dropped);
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
