// The known misreadings of an item's amount: a price taken times the tax digit
// printed after it or times an unprinted quantity, a line total whose page shows
// the unit price and the quantity apart, and savings that equal the regular price.
#include "cards/MisreadItems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cards/FigureCheckText.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"

namespace qor::FigureCheck {

using namespace text;

namespace {

// A possible correction: the price the item should have and the digit it was wrongly multiplied
// by.
struct Candidate {
    Cents price;
    int digit;
};

// Lists what a misreading would give, each paired with the right amount. A price of 500 with digit
// 8 gives 4000 for 500; a discount of 100 on the next line adds 3900 for 400.
std::vector<std::pair<Cents, Cents>> taxDigitAmounts(Cents price, int digit, int line, const Page& page) {
    static const Regex articleCode(R"(\/(\d{4,}))");
    std::vector<std::pair<Cents, Cents>> pairs{{Money::multiply(price, digit), price}};
    int next = line + 1;
    if (next >= page.lineCount() || !page.showsNegative(next)) return pairs;
    auto discount = page.amountOfLine(next);
    if (!discount) return pairs;
    // A discount line that names an article code missing from the price line belongs to another
    // article, so only the pair without the discount is returned.
    if (auto code = articleCode.first(page.line16(next));
        code && page.line16(line).indexOf(code->text(page.line16(next), 1)) < 0)
        return pairs;
    pairs.emplace_back(Money::subtract(pairs[0].first, *discount), Money::subtract(price, *discount));
    return pairs;
}

// Finds lines ending in a price and a digit from 2 to 9 whose product, with or without the
// discount, is the amount read. With requireWords the line must also share a word with the item.
std::vector<Candidate> taxDigitCandidates(bool requireWords, const Page& page, Cents cents,
                                          const std::vector<UText16>& words) {
    // "4.99 2" gives the price 499 and the digit 2. A digit of 1 is left out because multiplying
    // by it changes nothing.
    static const Regex priceThenDigit(R"((\d+\.\d{2})\s+([2-9])\s*$)");
    std::vector<Candidate> out;
    for (int i = 0; i < page.lineCount(); ++i) {
        if (!endsInDigit(page.line16(i), true, u'2')) continue;
        auto m = priceThenDigit.first(page.line16(i));
        if (!m) continue;
        auto price = Money::parse(utf8(m->text(page.line16(i), 1)), 100);
        if (!price) continue;
        int digit = m->text(page.line16(i), 2).charAt(0) - u'0';
        // A product that leaves 64 bits yields no pairs, so that line is passed over.
        const auto amounts = Money::orElse(std::vector<std::pair<Cents, Cents>>(),
                                           [&] { return taxDigitAmounts(*price, digit, i, page); });
        for (const auto& [amount, unit] : amounts) {
            // Compared by magnitude; taxDigitPrice puts the sign back.
            if (amount != std::llabs(cents)) continue;
            if (!requireWords || wordsFound(page.lower16(i), words) > 0) out.push_back({unit, digit});
            break;
        }
    }
    return out;
}

// A line that shares a word with the label is preferred, and the first such line wins. Without
// one, other lines count only if they all agree on price and digit, since nothing else ties them
// to the item.
std::optional<Candidate> taxDigitPrice(Cents cents, std::string_view label, const Page& page) {
    auto words = wordsOf(u16(label), 3);
    std::optional<Candidate> answer;
    auto strict = taxDigitCandidates(true, page, cents, words);
    if (!strict.empty()) answer = strict.front();
    if (!answer) {
        auto loose = taxDigitCandidates(false, page, cents, words);
        bool allEqual = std::all_of(loose.begin(), loose.end(), [&](const Candidate& c) {
            return c.price == loose.front().price && c.digit == loose.front().digit;
        });
        if (!loose.empty() && allEqual) answer = loose.front();
    }
    if (answer && cents < 0) answer->price = -answer->price;
    return answer;
}

using WordLists = std::vector<const std::vector<UText16>*>;

// Looks for a bare number near the item's label that divides the amount into a unit price printed
// anywhere on the page. An amount of 1500 with a lone "3" nearby and 500 printed gives unit 500
// and quantity 3.
std::optional<std::pair<Cents, int>> quantityLine(Cents cents, std::string_view label, const WordLists& otherWords,
                                                  const Page& page) {
    static const Regex quantity(R"(\d{1,2})");
    auto words = wordsOf(u16(label), 3);
    std::set<Cents> amounts;
    for (int i = 0; i < page.lineCount(); ++i)
        if (auto a = page.amountOfLine(i)) amounts.insert(*a);
    auto claimed = [&](int j) {
        return std::any_of(otherWords.begin(), otherWords.end(),
                           [&](const auto* w) { return holdsHalf(page.lower16(j), *w); });
    };
    Cents magnitude = std::llabs(cents);
    for (int p = 0; p < page.lineCount(); ++p) {
        if (!holdsHalf(page.lower16(p), words)) continue;
        bool downOpen = true, upOpen = true;
        // Nearest lines come first, and below before above at the same distance.
        for (int offset : {1, -1, 2, -2}) {
            int j = p + offset;
            bool& open = offset > 0 ? downOpen : upOpen;
            if (!open || j < 0 || j >= page.lineCount()) continue;
            if (claimed(j)) {
                // A line that belongs to another item closes its direction, so the line beyond it
                // is not read as this item's quantity.
                open = false;
                continue;
            }
            UText16 t = trimmed(page.line16(j));
            if (!quantity.wholeMatch(t)) continue;
            // The whole line is one or two digits, so the conversion can neither fail nor
            // overflow.
            int q = std::stoi(utf8(t));
            // The test for at least 2 comes first and so keeps a printed 0 from reaching the
            // division.
            if (q >= 2 && magnitude % q == 0 && amounts.count(magnitude / q)) return std::make_pair(magnitude / q, q);
        }
    }
    return std::nullopt;
}

// Undoes a multiplication by a quantity the page does not print. For an amount of 1100, savings of
// 100 and quantity 4, the full price is 1200 and the unit 300, so the item becomes 300 - 100 =
// 200, provided 300 is printed near its description.
std::optional<CardItem> quantityAppliedTwice(const CardItem& item, const Page& page) {
    if (!item.quantity) return std::nullopt;
    double q = *item.quantity;
    // Only a whole quantity above 1 that the page does not print qualifies; the upper limit keeps
    // the cast to Cents exact.
    if (q == 1 || q < 1 || q != std::floor(q) || q > 1e15 || page.printsNumber(q) || item.cents <= 0)
        return std::nullopt;
    auto count = static_cast<Cents>(q);
    Cents s = item.savingsCents.value_or(0);
    // An item whose figures leave 64 bits is left as read.
    const auto unit = Money::orElse(std::optional<std::pair<Cents, Cents>>(), [&] {
        Cents e = Money::add(item.cents, s);
        Cents f = item.unitCents.value_or(e / count);
        // Multiplying back rejects a division with a remainder: 1000 / 3 is 333, but 333 * 3 is
        // 999.
        return e == Money::multiply(f, count) ? std::optional(std::pair{f, Money::subtract(f, s)}) : std::nullopt;
    });
    if (!unit || !page.printsNear(unit->first, item.description)) return std::nullopt;
    CardItem out = item;
    out.quantity.reset();
    out.unitCents.reset();
    out.cents = unit->second;
    if (s == 0) out.savingsCents.reset();
    return out;
}

// Handles an item read as free because its savings equal its regular price. If the page prints
// that figure, it becomes the amount, negative where the page prints it so, and the two other
// fields are cleared.
std::optional<CardItem> regularAsAmount(const CardItem& item, const Page& page) {
    if (item.cents != 0 || !item.regularCents || *item.regularCents <= 0 || item.savingsCents != item.regularCents)
        return std::nullopt;
    Cents regular = *item.regularCents;
    if (!page.prints(regular)) return std::nullopt;
    CardItem out = item;
    out.cents = page.printsNegative(regular) ? -regular : regular;
    out.regularCents.reset();
    out.savingsCents.reset();
    return out;
}

} // namespace

// Tries the misreadings in a fixed order and returns the first that fits, or nothing.
std::optional<CardItem> correctedItemWith(const CardItem& read, const Page& page, const WordLists& otherWords) {
    // The price pattern expects two decimals and is parsed at 100 minor units, so other home
    // currencies get no correction.
    if (HomeCurrency::minorUnitsPerUnit() != 100) return std::nullopt;
    CardItem base = read;
    if (base.regularCents && !page.prints(*base.regularCents)) base.regularCents.reset();
    if (base.savingsCents && !page.prints(*base.savingsCents)) base.savingsCents.reset();
    if (auto found = taxDigitPrice(read.cents, read.description, page)) {
        CardItem out = base;
        out.cents = found->price;
        // The unit price is replaced only if the item had one, and stays positive even when the
        // amount is negative.
        if (out.unitCents) out.unitCents = std::llabs(found->price);
        // A quantity equal to the tax digit is taken as the same misreading and removed; the digit
        // moves to the tax code unless one is already there.
        if (out.quantity && *out.quantity == found->digit) out.quantity.reset();
        if (!out.taxCode) out.taxCode = std::to_string(found->digit);
        return out;
    }
    // The amount stays as read here, because it is the right line total; only quantity and unit
    // price are filled in.
    if (auto found = quantityLine(read.cents, read.description, otherWords, page)) {
        CardItem out = base;
        out.quantity = static_cast<double>(found->second);
        out.unitCents = found->first;
        return out;
    }
    // The last two attempts get the item as read, since they work from savings and regular figures
    // that base may have lost.
    if (auto twice = quantityAppliedTwice(read, page)) return twice;
    return regularAsAmount(read, page);
}

std::optional<CardItem> correctedItem(const CardItem& read, const Page& page, const std::vector<std::string>& others) {
    DescriptionWords words(others, 3);
    WordLists lists;
    // The pointers lead into words, which must outlive the call below.
    for (const auto& list : words.lists) lists.push_back(&list);
    return correctedItemWith(read, page, lists);
}

} // namespace qor::FigureCheck
