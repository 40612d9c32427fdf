// The items pass: which line items the page really prints, and the known
// misreadings of an item's amount.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "cards/FigureCheck.h"
#include "cards/FigureCheckText.h"
#include "cards/ItemRepairs.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"

namespace qor::FigureCheck {

using namespace text;

namespace {

// One item on its way through checkItems. A tentative entry failed the plain page rules and got in
// through the quantity rule or a correction, so it stays only if the later sums support it.
struct Entry {
    CardItem item;
    bool tentative = false;
};

// Steps that take unprinted regular, unit and savings figures off an item.
CardItem withoutUnprintedFigures(const CardItem& read, const Page& page) {
    CardItem item = read;
    // The regular price goes first, because the savings test below may lean on it and must find
    // only a printed one.
    if (item.regularCents && !page.prints(*item.regularCents)) item.regularCents.reset();
    if (item.unitCents && !page.prints(*item.unitCents)) item.unitCents.reset();
    // An item with amount zero keeps its savings untested.
    if (item.cents == 0 || !item.savingsCents) return item;
    Cents s = *item.savingsCents;
    bool fromRegular = item.regularCents &&
                       Money::orElse(false, [&] { return Money::subtract(*item.regularCents, item.cents) == s; }) &&
                       page.prints(item.cents);
    // Savings need not be printed themselves: a printed regular price of 5.00 and a printed amount
    // of 3.50 vouch for savings of 1.50. A difference that overflows counts as no match.
    if (!page.prints(s) && !page.savingsRuns.count(s) && !fromRegular) item.savingsCents.reset();
    return item;
}

// Any keep rule but "the cents are printed".
bool explainedOtherwise(const CardItem& item, const Page& page) {
    // A printed regular price of 5.00 with savings of 1.50 accounts for an amount of 3.50 that no
    // line shows.
    if (item.regularCents && item.savingsCents &&
        Money::orElse(false, [&] { return item.cents == Money::subtract(*item.regularCents, *item.savingsCents); }))
        return true;
    return page.nets.count(item.cents) || page.repeats.count(item.cents) ||
           page.printsWholeBesideLabel(item.cents, item.description);
}

// A description written as a field name ("service_price", "tax_code") that no line prints: a small
// model writes the card's own keys back as items, with an amount the page prints elsewhere.
bool isUnprintedKey(const CardItem& item, const Page& page) {
    const std::string& d = item.description;
    // Both an underscore and nothing but letters, digits and underscores are required, so a
    // description with a space, or an empty one, is never taken for a key.
    if (d.find('_') == std::string::npos ||
        !std::all_of(d.begin(), d.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
        return false;
    std::string key;
    for (unsigned char c : d) key.push_back(static_cast<char>(std::tolower(c)));
    // Case is ignored and a substring is enough, so a page line holding "SERVICE_PRICE" keeps an
    // item called "service_price".
    return std::none_of(page.lines.begin(), page.lines.end(), [&](const std::string& line) {
        std::string lowered;
        for (unsigned char c : line) lowered.push_back(static_cast<char>(std::tolower(c)));
        return lowered.find(key) != std::string::npos;
    });
}

// The test for a firm entry. It leaves out the quantity rule, so an item that only quantity times
// unit price explains becomes tentative instead. A zero amount passes only where the page shows
// the item as free.
bool stays(const CardItem& item, const Page& page, const std::vector<std::string>& others) {
    if (item.cents == 0) return page.showsFree(item.description, others);
    return page.prints(item.cents) || explainedOtherwise(item, page);
}

bool quantityRuleHolds(const CardItem& item, const Page& page) {
    if (!item.quantity || *item.quantity <= 0 || !item.unitCents || !page.printsNumber(*item.quantity)) return false;
    // Rounds to whole cents and ignores signs, so refunds pass too: 1.25 at 3.99 gives 498.75,
    // which matches an amount of 4.99 or -4.99.
    double product = std::round(*item.quantity * static_cast<double>(std::llabs(*item.unitCents)));
    // The bound lies just under the 64-bit limit, which keeps the cast below defined.
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18) return false;
    return static_cast<Cents>(product) == std::llabs(item.cents);
}

// Skips by position and not by text, so a second item with the same description still counts as
// another.
std::vector<std::string> othersOf(const std::vector<CardItem>& items, std::size_t at) {
    std::vector<std::string> others;
    for (std::size_t j = 0; j < items.size(); ++j)
        if (j != at) others.push_back(items[j].description);
    return others;
}

// Distance between the items' sum and the base, never negative. The Money calls throw when a sum
// leaves 64 bits, so callers must catch that.
Cents gap(Cents base, const std::vector<CardItem>& items) {
    const Cents off = Money::subtract(Money::sum(items, &CardItem::cents), base);
    return off < 0 ? Money::subtract(0, off) : off;
}

// The figure the items should add up to: the subtotal, or else the total less tax and tip, where a
// missing one counts as zero. A total of 23.75 with 1.75 tax and 2.00 tip gives 20.00.
std::optional<Cents> itemsBase(const DocumentCard& card) {
    if (card.subtotalCents) return card.subtotalCents;
    if (!card.totalCents) return std::nullopt;
    return Money::ifFits([&] {
        return Money::subtract(Money::subtract(*card.totalCents, card.taxCents.value_or(0)), card.tipCents.value_or(0));
    });
}

// Keeps the firm entries and those tentative ones that bring the sum closer to the base. The items
// list must run parallel to the entries, since one index serves both.
std::optional<std::vector<CardItem>> keepHelpfulItems(const std::vector<Entry>& entries, const DocumentCard& card,
                                                      const std::vector<CardItem>& items) {
    if (std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.tentative; }) < 3)
        return std::nullopt;
    auto base = itemsBase(card);
    if (!base) return std::nullopt;
    std::vector<CardItem> kept;
    int helpful = 0;
    try {
        Cents fullGap = gap(*base, items);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].tentative) {
                std::vector<CardItem> without = items;
                without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
                // Each tentative item is tested against the full list, not the thinned one. With a
                // base of 10.00 and a sum of 12.00, an item of 2.00 goes because the gap falls
                // from 2.00 to 0; a tie also drops it.
                if (gap(*base, without) <= fullGap) continue;
                ++helpful;
            }
            kept.push_back(entries[i].item);
        }
    } catch (const AmountTooLarge&) {
        return std::nullopt; // items whose sums leave 64 bits are all kept
    }
    // Fewer than three helpful items could match the base by chance, so the whole answer is
    // withdrawn.
    if (helpful <= 2) return std::nullopt;
    return kept;
}

// Reports the amount as the card gave it, since a correction may have changed the entry's own. The
// first card item with an equal description supplies it.
std::string droppedItemText(const CardItem& item, const DocumentCard& card) {
    for (const auto& original : card.items)
        if (canonicallyEqual(original.description, item.description)) return "item " + money(original.cents);
    return "item " + money(item.cents);
}

// The corrected price for one item, after any discount, and the digit printed behind the price on
// its line.
struct Candidate {
    Cents price;
    int digit;
};

// Pairs of a misread amount and the price it came from, for a trailing digit taken as a quantity.
// "4.99 2" gives 9.98 from 4.99; if the next line takes 1.00 off, 8.98 from 3.99 is added.
std::vector<std::pair<Cents, Cents>> taxDigitAmounts(Cents price, int digit, int line, const Page& page) {
    static const Regex articleCode(R"(\/(\d{4,}))");
    std::vector<std::pair<Cents, Cents>> pairs{{Money::multiply(price, digit), price}};
    int next = line + 1;
    if (next >= page.lineCount() || !page.showsNegative(next)) return pairs;
    auto discount = page.amountOfLine(next);
    if (!discount) return pairs;
    // An article code on the discount line must also appear on the price line; otherwise the
    // discount belongs to another item and is not applied.
    if (auto code = articleCode.first(page.line16(next));
        code && page.line16(line).indexOf(code->text(page.line16(next), 1)) < 0)
        return pairs;
    pairs.emplace_back(Money::subtract(pairs[0].first, *discount), Money::subtract(price, *discount));
    return pairs;
}

std::vector<Candidate> taxDigitCandidates(bool requireWords, const Page& page, Cents cents,
                                          const std::vector<UText16>& words) {
    // The digit must end the line. It starts at 2 because multiplying by 1 would leave the amount
    // unchanged.
    static const Regex priceThenDigit(R"((\d+\.\d{2})\s+([2-9])\s*$)");
    std::vector<Candidate> out;
    for (int i = 0; i < page.lineCount(); ++i) {
        if (!endsInDigit(page.line16(i), true, u'2')) continue;
        auto m = priceThenDigit.first(page.line16(i));
        if (!m) continue;
        auto price = Money::parse(utf8(m->text(page.line16(i), 1)), 100);
        if (!price) continue;
        int digit = m->text(page.line16(i), 2).charAt(0) - u'0';
        // An overflow yields an empty list, so that line offers no candidate and the search goes
        // on.
        const auto amounts = Money::orElse(std::vector<std::pair<Cents, Cents>>(),
                                           [&] { return taxDigitAmounts(*price, digit, i, page); });
        for (const auto& [amount, unit] : amounts) {
            if (amount != std::llabs(cents)) continue;
            if (!requireWords || wordsFound(page.lower16(i), words) > 0) out.push_back({unit, digit});
            break;
        }
    }
    return out;
}

// Undoes a price multiplied by its trailing digit. The first line that also shares a word with the
// label wins; without one, lines are accepted regardless of words, but only if they agree.
std::optional<Candidate> taxDigitPrice(Cents cents, std::string_view label, const Page& page) {
    auto words = wordsOf(u16(label), 3);
    std::optional<Candidate> answer;
    auto strict = taxDigitCandidates(true, page, cents, words);
    if (!strict.empty()) answer = strict.front();
    if (!answer) {
        auto loose = taxDigitCandidates(false, page, cents, words);
        // An amount of 25.98 fits both "12.99 2" and "8.66 3"; such a disagreement gives no
        // answer. On an empty list the lambda never runs, so front() is not reached.
        bool allEqual = std::all_of(loose.begin(), loose.end(), [&](const Candidate& c) {
            return c.price == loose.front().price && c.digit == loose.front().digit;
        });
        if (!loose.empty() && allEqual) answer = loose.front();
    }
    // The search compared magnitudes, so a negative amount gets its sign back here.
    if (answer && cents < 0) answer->price = -answer->price;
    return answer;
}

using WordLists = std::vector<const std::vector<UText16>*>;

// Finds a quantity printed alone on a line near the label and returns the unit price with it. For
// an amount of 15.00, a nearby "3" counts if 5.00 is the amount of some line.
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
        // Nearest lines come first, below before above. A line claimed by another item closes its
        // direction, so the search never reaches past it to that item's quantity.
        for (int offset : {1, -1, 2, -2}) {
            int j = p + offset;
            bool& open = offset > 0 ? downOpen : upOpen;
            if (!open || j < 0 || j >= page.lineCount()) continue;
            if (claimed(j)) {
                open = false;
                continue;
            }
            UText16 t = trimmed(page.line16(j));
            if (!quantity.wholeMatch(t)) continue;
            int q = std::stoi(utf8(t));
            // The test for at least 2 must come first, as it also keeps a printed "0" from
            // becoming a divisor.
            if (q >= 2 && magnitude % q == 0 && amounts.count(magnitude / q)) return std::make_pair(magnitude / q, q);
        }
    }
    return std::nullopt;
}

// Handles an amount that was multiplied by a quantity the page does not print. Quantity 2, amount
// 18.00 and savings 2.00 make 20.00 before savings, so the unit is 10.00 and the amount becomes
// 8.00.
std::optional<CardItem> quantityAppliedTwice(const CardItem& item, const Page& page) {
    if (!item.quantity) return std::nullopt;
    double q = *item.quantity;
    // Besides fractions this turns away NaN, which never equals its floor, and infinity through
    // the upper bound, so the cast below is exact.
    if (q == 1 || q < 1 || q != std::floor(q) || q > 1e15 || page.printsNumber(q) || item.cents <= 0)
        return std::nullopt;
    auto count = static_cast<Cents>(q);
    Cents s = item.savingsCents.value_or(0);
    // An item whose figures leave 64 bits is left as read.
    const auto unit = Money::orElse(std::optional<std::pair<Cents, Cents>>(), [&] {
        Cents e = Money::add(item.cents, s);
        Cents f = item.unitCents.value_or(e / count);
        // The multiplication back catches both a division with a remainder and a unit price that
        // does not fit the amount.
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

// Handles an item read as wholly discounted: amount zero, with savings equal to the regular price.
// If the page prints that price, it becomes the amount, negative where the page prints it so.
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

// Returns the item stripped of unprinted figures when the page supports its amount, and nothing
// otherwise. Beyond the rules in stays it accepts quantity times unit price, whose unit has by
// then been found on the page.
std::optional<CardItem> printedItem(const CardItem& read, const Page& page, const std::vector<std::string>& others) {
    CardItem item = withoutUnprintedFigures(read, page);
    if (item.cents == 0) return page.showsFree(item.description, others) ? std::optional(item) : std::nullopt;
    if (page.prints(item.cents) || quantityRuleHolds(item, page) || explainedOtherwise(item, page)) return item;
    return std::nullopt;
}

namespace {

// Tries the known misreadings in a fixed order and returns the first that fits. The price patterns
// assume two decimals, so a currency without 100 minor units per unit gets no correction.
std::optional<CardItem> correctedItemWith(const CardItem& read, const Page& page, const WordLists& otherWords) {
    if (HomeCurrency::minorUnitsPerUnit() != 100) return std::nullopt;
    CardItem base = read;
    if (base.regularCents && !page.prints(*base.regularCents)) base.regularCents.reset();
    if (base.savingsCents && !page.prints(*base.savingsCents)) base.savingsCents.reset();
    if (auto found = taxDigitPrice(read.cents, read.description, page)) {
        CardItem out = base;
        out.cents = found->price;
        if (out.unitCents) out.unitCents = std::llabs(found->price);
        // A quantity equal to the digit came from the same misreading, so it goes, and the digit
        // becomes the tax code unless one was read.
        if (out.quantity && *out.quantity == found->digit) out.quantity.reset();
        if (!out.taxCode) out.taxCode = std::to_string(found->digit);
        return out;
    }
    // Here the amount stays as read; only the quantity and unit price are filled in.
    if (auto found = quantityLine(read.cents, read.description, otherWords, page)) {
        CardItem out = base;
        out.quantity = static_cast<double>(found->second);
        out.unitCents = found->first;
        return out;
    }
    // The last two repairs take the item as read, because the figures they reason from may be ones
    // the stripping above removes.
    if (auto twice = quantityAppliedTwice(read, page)) return twice;
    return regularAsAmount(read, page);
}

} // namespace

std::optional<CardItem> correctedItem(const CardItem& read, const Page& page, const std::vector<std::string>& others) {
    DescriptionWords words(others, 3);
    WordLists lists;
    // The lists hold pointers into words, which must outlive the call below.
    for (const auto& list : words.lists) lists.push_back(&list);
    return correctedItemWith(read, page, lists);
}

// Sorts the card's items into firm, tentative and dropped, then lets the sums decide about the
// tentative ones. Descriptions of dropped items are appended to the caller's list.
std::vector<CardItem> checkItems(const DocumentCard& card, const Page& page, std::vector<std::string>& dropped) {
    std::vector<std::string> descriptions;
    for (const auto& item : card.items) descriptions.push_back(item.description);
    DescriptionWords words(descriptions, 3);
    std::vector<Entry> entries;
    std::vector<Cents> droppedCents;
    for (std::size_t i = 0; i < card.items.size(); ++i) {
        const CardItem& read = card.items[i];
        if (isUnprintedKey(read, page)) {
            droppedCents.push_back(read.cents);
            continue;
        }
        // The other descriptions count only for items without an amount; a long
        // invoice would copy all of them for every item.
        std::vector<std::string> others;
        if (read.cents == 0) others = othersOf(card.items, i);
        CardItem item = withoutUnprintedFigures(read, page);
        if (stays(item, page, others)) {
            entries.push_back({item, false});
            continue;
        }
        // Reached only when the plain rules failed, so whatever is found here enters as tentative.
        auto answer = printedItem(read, page, others);
        if (!answer) answer = correctedItemWith(read, page, words.othersOf(i));
        if (answer)
            entries.push_back({*answer, true});
        else
            droppedCents.push_back(read.cents);
    }
    for (Cents cents : droppedCents) dropped.push_back("item " + money(cents));

    // Built in entry order, which keepHelpfulItems relies on.
    std::vector<CardItem> all;
    for (const auto& e : entries) all.push_back(e.item);
    // A repair of the whole list takes precedence, and its result is returned without the
    // tentative test.
    if (auto repaired = ItemRepairs::repairItems(card, all, page)) return *repaired;
    if (auto kept = keepHelpfulItems(entries, card, all)) {
        for (const auto& e : entries) {
            bool survives = std::any_of(kept->begin(), kept->end(), [&](const CardItem& k) {
                return canonicallyEqual(k.description, e.item.description);
            });
            if (e.tentative && !survives) dropped.push_back(droppedItemText(e.item, card));
        }
        return *kept;
    }
    // With neither a repair nor enough helpful items, only the firm entries remain and each
    // tentative one is reported as dropped.
    std::vector<CardItem> result;
    for (const auto& e : entries) {
        if (!e.tentative)
            result.push_back(e.item);
        else
            dropped.push_back(droppedItemText(e.item, card));
    }
    return result;
}

} // namespace qor::FigureCheck
