/*
 * Searches for the smallest set of edits to a card's item list after which the card's own checks
 * report no problem. repairItems hands back a list that itemsBalance already accepts; otherwise it
 * runs each edit alone to see which change anything, then tries combinations of those, smallest
 * first. An edit takes a list and returns a new one, so combined edits feed each other in the
 * order of the itemRepairs table. Card and page are only read, and itemsBalance is the judge both
 * for the search and inside dropGroupLines.
 */
#include "cards/ItemRepairs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "base/DocumentKind.h"
#include "cards/FigureCheckText.h"
#include "base/Money.h"

namespace qor::ItemRepairs {

using FigureCheck::Page;
using namespace FigureCheck::text;

bool itemsBalance(const DocumentCard& card, const std::vector<CardItem>& items) {
    // Without items, or with neither a subtotal nor a total to compare them to, nothing can be
    // confirmed, so the answer is no.
    if (items.empty() || (!card.subtotalCents && !card.totalCents)) return false;
    if (card.type == DocumentKind::invoice) {
        // An invoice whose items sum to zero or less is refused; a sum that leaves 64 bits takes
        // the fallback true and is refused too.
        if (Money::orElse(true, [&] { return Money::sum(items, &CardItem::cents) <= 0; })) return false;
    }
    DocumentCard copy = card;
    copy.items = items;
    // The payment of the full total is added to the copy only, beside the payments the receipt
    // already has, so the caller's card never shows it.
    if (card.type == DocumentKind::receipt && card.totalCents)
        copy.payments.push_back(CardPayment{"card", std::nullopt, *card.totalCents, std::nullopt});
    return copy.statementProblems().empty() && copy.amountProblems().empty();
}

// Takes out a negative line that only repeats savings already counted elsewhere in the list. The
// totals are gathered first over the whole list, because each line is compared to all the others.
std::vector<CardItem> dropSavingsSummary(const std::vector<CardItem>& items) {
    // Lines whose savings leave 64 bits repeat nothing.
    const auto totals = Money::ifFits([&] {
        Cents savings = 0, negatives = 0;
        for (const auto& i : items) {
            savings = Money::add(savings, i.savingsCents.value_or(0));
            if (i.cents < 0) negatives = Money::add(negatives, i.cents);
        }
        return std::pair{savings, negatives};
    });
    if (!totals) return items;
    const auto [savings, negatives] = *totals;
    std::vector<CardItem> out;
    for (const auto& i : items) {
        // The line must equal the savings fields plus the other negative lines. With savings
        // fields of 300 and lines of -50 and -350, the -350 line gives 300 - (-400 + 350) = 350
        // and is dropped if its description holds "saving".
        bool repeatsSavings =
            i.cents < 0 && lowered(i.description).find("saving") != std::string::npos && Money::orElse(false, [&] {
                return Money::subtract(0, i.cents) == Money::subtract(savings, Money::subtract(negatives, i.cents));
            });
        if (!repeatsSavings) out.push_back(i);
    }
    return out;
}

namespace {

// Reduces a description to lowercase letter words joined by single spaces. Digits and punctuation
// vanish before the words are split, so "Sub-Total:" becomes "subtotal" and "Sales Tax 8%" becomes
// "sales tax".
std::string summaryLabel(const std::string& description) {
    UText16 low = lowered(u16(description)), kept;
    // Steps by code point, so a character stored as two UTF-16 units is tested whole.
    for (int32_t i = 0; i < low.length(); i = low.moveIndex32(i, 1)) {
        UChar32 c = low.char32At(i);
        if (isLetterChar(c) || c == u' ') kept.append(c);
    }
    std::string out;
    for (const auto& piece : letterRuns(kept)) out += (out.empty() ? "" : " ") + utf8(piece);
    return out;
}

// Both the label and the amount must match: a line called "tax" whose cents equal none of the
// card's own amounts stays an item.
bool isSummaryItem(const CardItem& item, const std::vector<Cents>& amounts) {
    static const std::set<std::string> labels{"subtotal", "sub total",   "tax", "total tax", "sales tax",
                                              "total",    "grand total", "tip", "gratuity"};
    return labels.count(summaryLabel(item.description)) &&
           std::find(amounts.begin(), amounts.end(), item.cents) != amounts.end();
}

// Returns one or two items that sum to the price less the savings. For 500 with savings of 100 it
// gives either one item of 400 with a regular price of 500, or an item of 500 followed by a
// discount of -100.
std::vector<CardItem> itemWithSavingsApplied(const CardItem& item, const Page& page) {
    Cents b = item.cents;
    // Cents must still be the price before savings: a regular price that differs from it suggests
    // the savings are already taken off, and the item then passes through as it is.
    bool qualifies = item.savingsCents && *item.savingsCents >= 1 && b >= 1 &&
                     (!item.regularCents || *item.regularCents == b) && page.prints(b);
    if (!qualifies) return {item};
    Cents a = *item.savingsCents;
    if (page.printsSavingsBelow(item.description, a)) {
        CardItem applied = item;
        applied.cents = b - a;
        applied.regularCents = b;
        applied.savingsCents = a;
        return {applied};
    }
    CardItem plain = item;
    // The discount becomes a line of its own, so the product line must no longer carry the same
    // savings.
    plain.regularCents.reset();
    plain.savingsCents.reset();
    CardItem discount;
    discount.description = page.discountLabel(a).value_or("Discount");
    discount.cents = -a;
    discount.category = item.category;
    return {plain, discount};
}

// Turns a unit price into a line total. An item of 250 with a 3 beside it becomes 750, with unit
// 250 and quantity 3.
CardItem itemWithQuantity(const CardItem& item, const std::vector<int>& beside) {
    std::optional<Cents> q;
    // The quantity the page shows beside the item wins over the one on the item. The latter counts
    // only when it is whole and above 1, and the upper bound keeps the cast to Cents exact.
    if (!beside.empty())
        q = beside.front();
    else if (item.quantity && *item.quantity > 1 && *item.quantity == std::floor(*item.quantity) &&
             *item.quantity < 1e15)
        q = static_cast<Cents>(*item.quantity);
    // A unit price different from the amount means the amount is not the unit price, so
    // multiplying it would be wrong.
    if (!q || item.cents < 1 || (item.unitCents && *item.unitCents != item.cents)) return item;
    const std::optional<Cents> line = Money::ifFits([&] { return Money::multiply(item.cents, *q); });
    if (!line) return item;
    CardItem out = item;
    out.cents = *line;
    out.unitCents = item.cents;
    out.quantity = static_cast<double>(*q);
    return out;
}

// A group line is one whose amount the lines right after it add up to. For 900, 400, 500 the
// running sum reaches 900 at the second following line, so the first line is a group.
bool isGroupLine(std::size_t at, const std::vector<CardItem>& items) {
    if (at + 2 >= items.size()) return false;
    // Lines that add up past 64 bits group nothing.
    return Money::orElse(false, [&] {
        Cents sum = 0;
        for (std::size_t m = at + 1; m < items.size(); ++m) {
            sum = Money::add(sum, items[m].cents);
            // At least two following lines are required; otherwise two equal neighbours would make
            // the first a group line.
            if (m >= at + 2 && sum == items[at].cents) return true;
        }
        return false;
    });
}

// Tells whether the page supports an item: its description names a tax, or a line that prints its
// amount shares a word with it.
bool corroborated(const CardItem& item, const Page& page) {
    // The optional space also accepts the word split as "t ax".
    static const Regex taxWord(R"(\bt ?ax(es)?\b)");
    UText16 low = lowered(u16(item.description));
    if (taxWord.contains(low)) return true;
    auto words = wordsOf(low, 3);
    if (words.empty()) return false;
    for (int i : page.lineIndices(item.cents))
        if (wordsFound(page.lower16(i), words) > 0) return true;
    return false;
}

} // namespace

std::vector<CardItem> dropSummaryItems(const std::vector<CardItem>& items, const DocumentCard& card) {
    std::vector<Cents> amounts;
    for (const auto& a : {card.subtotalCents, card.taxCents, card.tipCents, card.totalCents})
        if (a) amounts.push_back(*a);
    std::vector<CardItem> out;
    for (const auto& i : items)
        if (!isSummaryItem(i, amounts)) out.push_back(i);
    return out;
}

// An item goes only if its amount matches a payment and its description holds a payment word.
// Signs are ignored, so a payment of 2000 matches an item of 2000 or -2000.
std::vector<CardItem> dropPaymentItems(const std::vector<CardItem>& items, const DocumentCard& card) {
    static const Regex paymentWords(
        R"(gift card|insurance|payment|refund|visa|mastercard|amex|credit card|debit card)");
    std::set<Cents> paid;
    for (const auto& p : card.payments) paid.insert(std::llabs(p.cents));
    std::vector<CardItem> out;
    for (const auto& i : items)
        if (!paid.count(std::llabs(i.cents)) || !paymentWords.contains(lowered(u16(i.description)))) out.push_back(i);
    return out;
}

std::vector<CardItem> applyItemSavings(const std::vector<CardItem>& items, const Page& page) {
    std::vector<CardItem> out;
    // One item may become two here, so positions in the result need not match those in the input.
    for (const auto& i : items)
        for (auto& applied : itemWithSavingsApplied(i, page)) out.push_back(std::move(applied));
    return out;
}

std::vector<CardItem> applyQuantities(const std::vector<CardItem>& items, const Page& page) {
    std::vector<std::string> descriptions;
    for (const auto& i : items) descriptions.push_back(i.description);
    DescriptionWords words(descriptions, 3);
    WordLines found(page.loweredLines());
    // Items with the same words find the same quantities: each list is asked once.
    std::vector<std::optional<std::vector<int>>> besideList(words.lists.size());
    std::vector<CardItem> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Held by reference, so the answer stored here serves later items that share the same word
        // list.
        auto& beside = besideList[words.listOf[i]];
        if (!beside) beside = page.quantitiesBeside(words.of(i), words.othersOf(i), found);
        out.push_back(itemWithQuantity(items[i], *beside));
    }
    return out;
}

// Makes positive items negative where the page prints more negative lines of that amount than the
// list has. With two such lines for 500 and items 500, 500 and -500, the allowance is 2 - 1 = 1,
// so only the first 500 changes sign.
std::vector<CardItem> signPrintedNegatives(const std::vector<CardItem>& items, const Page& page) {
    std::map<Cents, int> negated, allowance;
    for (const auto& i : items)
        if (i.cents < 0) ++negated[-i.cents];
    for (const auto& i : items)
        if (i.cents >= 1 && !allowance.count(i.cents))
            allowance[i.cents] = page.negativeLineCount(i.cents) - negated[i.cents];
    std::vector<CardItem> out = items;
    for (auto& i : out)
        if (i.cents >= 1 && allowance[i.cents] >= 1) {
            // Each change uses up one printed negative line, so the list never gets more negatives
            // than the page supports.
            --allowance[i.cents];
            i.cents = -i.cents;
        }
    return out;
}

// Removes group lines from the largest amount down: first the largest, then the two largest, and
// so on. The first remainder that balances and whose items are all corroborated wins; failing
// that, the list comes back unchanged.
std::vector<CardItem> dropGroupLines(const std::vector<CardItem>& items, const DocumentCard& card, const Page& page) {
    std::vector<std::size_t> groups;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (isGroupLine(i, items)) groups.push_back(i);
    // The stable sort keeps equal amounts in list order, so the result does not depend on the
    // sort.
    std::stable_sort(groups.begin(), groups.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].cents > items[b].cents; });
    for (std::size_t k = 1; k <= groups.size(); ++k) {
        std::set<std::size_t> removed(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(k));
        std::vector<CardItem> rest;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!removed.count(i)) rest.push_back(items[i]);
        if (!itemsBalance(card, rest)) continue;
        if (std::all_of(rest.begin(), rest.end(), [&](const CardItem& i) { return corroborated(i, page); }))
            return rest;
    }
    return items;
}

std::vector<CardItem> addDiscountedProducts(const std::vector<CardItem>& items, const Page& page) {
    std::vector<CardItem> out;
    for (const auto& i : items) {
        // Looks in the incoming list, not among products added on the way, so two lines of -300
        // can each get their own product.
        bool productMissing = i.cents < 0 && std::none_of(items.begin(), items.end(),
                                                          [&](const CardItem& o) { return o.cents == -i.cents; });
        if (productMissing)
            if (auto label = page.discountedProductLabel(-i.cents, i.description)) {
                CardItem product;
                product.description = *label;
                product.cents = -i.cents;
                // The product goes in just before its discount, and the pair adds nothing to the
                // sum.
                out.push_back(product);
            }
        out.push_back(i);
    }
    return out;
}

namespace {

using Repair = std::function<std::vector<CardItem>(const std::vector<CardItem>&, const DocumentCard&, const Page&)>;

// The table order is also the order in which combined repairs run. The vector is static, so the
// pointers repairItems keeps into it stay valid.
const std::vector<Repair>& itemRepairs() {
    static const std::vector<Repair> repairs{
        [](const auto& items, const auto&, const auto&) { return dropSavingsSummary(items); },
        [](const auto& items, const auto& card, const auto&) { return dropSummaryItems(items, card); },
        [](const auto& items, const auto& card, const auto&) { return dropPaymentItems(items, card); },
        [](const auto& items, const auto&, const auto& page) { return applyItemSavings(items, page); },
        [](const auto& items, const auto&, const auto& page) { return applyQuantities(items, page); },
        [](const auto& items, const auto&, const auto& page) { return signPrintedNegatives(items, page); },
        [](const auto& items, const auto& card, const auto& page) { return dropGroupLines(items, card, page); },
        [](const auto& items, const auto&, const auto& page) { return addDiscountedProducts(items, page); },
    };
    return repairs;
}

} // namespace

std::optional<std::vector<CardItem>> repairItems(const DocumentCard& card, const std::vector<CardItem>& items,
                                                 const Page& page) {
    if (itemsBalance(card, items)) return items;
    std::vector<const Repair*> applicable;
    // A repair that changes nothing on the untouched list is left out; each one left out halves
    // the number of combinations.
    for (const auto& repair : itemRepairs())
        if (repair(items, card, page) != items) applicable.push_back(&repair);
    if (applicable.empty()) return std::nullopt;
    std::vector<unsigned> combinations;
    // Bit k stands for applicable[k]. Three applicable repairs give the masks 1 to 7, and all
    // eight give 255.
    for (unsigned c = 1; c < (1u << applicable.size()); ++c) combinations.push_back(c);
    // Orders by number of repairs, with ties in numeric order: 1, 2, 4, 3, 5, 6, 7 for three
    // repairs. The first balanced result therefore uses the fewest.
    std::stable_sort(combinations.begin(), combinations.end(),
                     [](unsigned a, unsigned b) { return std::popcount(a) < std::popcount(b); });
    for (unsigned combination : combinations) {
        std::vector<CardItem> repaired = items;
        for (std::size_t k = 0; k < applicable.size(); ++k)
            if (combination & (1u << k)) repaired = (*applicable[k])(repaired, card, page);
        if (itemsBalance(card, repaired)) return repaired;
    }
    return std::nullopt;
}

} // namespace qor::ItemRepairs
