// The items pass: which line items the page really prints, which misread ones
// stay tentatively, and which of those the card's arithmetic accepts.
#include "cards/ItemsPass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "cards/FigureCheckText.h"
#include "cards/ItemRepairs.h"
#include "base/Money.h"
#include "cards/MisreadItems.h"

namespace qor::FigureCheck {

using namespace text;

namespace {

// An item with the reason it is in the list. Tentative marks one that passed only by quantity
// times unit price or by a corrected misreading, so the card's arithmetic must still speak for it.
struct Entry {
    CardItem item;
    bool tentative = false;
};

// Steps that take unprinted regular, unit and savings figures off an item.
CardItem withoutUnprintedFigures(const CardItem& read, const Page& page) {
    CardItem item = read;
    // The regular price is settled first because the savings test below relies on it: an unprinted
    // regular price must not vouch for savings.
    if (item.regularCents && !page.prints(*item.regularCents)) item.regularCents.reset();
    if (item.unitCents && !page.prints(*item.unitCents)) item.unitCents.reset();
    if (item.cents == 0 || !item.savingsCents) return item;
    Cents s = *item.savingsCents;
    // Savings can stand unprinted if they follow from two printed figures: a regular price of 1000
    // and an amount of 800 support savings of 200.
    bool fromRegular = item.regularCents &&
                       Money::orElse(false, [&] { return Money::subtract(*item.regularCents, item.cents) == s; }) &&
                       page.prints(item.cents);
    if (!page.prints(s) && !page.savingsRuns.count(s) && !fromRegular) item.savingsCents.reset();
    return item;
}

// Any keep rule but "the cents are printed".
bool explainedOtherwise(const CardItem& item, const Page& page) {
    // An unprinted amount is explained when it is the regular price less the savings, such as 1000
    // - 200 = 800. A difference that leaves 64 bits explains nothing.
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
    // Only a description made wholly of ASCII letters, digits and underscores, with at least one
    // underscore, can be a key; any space rules it out.
    if (d.find('_') == std::string::npos ||
        !std::all_of(d.begin(), d.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
        return false;
    std::string key;
    // Both key and line are lowered byte by byte, so case does not matter. The unsigned char keeps
    // bytes above 127 within the range tolower accepts.
    for (unsigned char c : d) key.push_back(static_cast<char>(std::tolower(c)));
    return std::none_of(page.lines.begin(), page.lines.end(), [&](const std::string& line) {
        std::string lowered;
        for (unsigned char c : line) lowered.push_back(static_cast<char>(std::tolower(c)));
        return lowered.find(key) != std::string::npos;
    });
}

// Decides whether an item is kept outright. An amount of zero cannot be looked up as a figure, so
// such an item stays only if the page shows it as free.
bool stays(const CardItem& item, const Page& page, const std::vector<std::string>& others) {
    if (item.cents == 0) return page.showsFree(item.description, others);
    return page.prints(item.cents) || explainedOtherwise(item, page);
}

// Accepts an unprinted amount when a printed quantity times the unit price gives it. A quantity of
// 1.5 at 333 is 499.5, which rounds to 500. Signs are ignored on both sides.
bool quantityRuleHolds(const CardItem& item, const Page& page) {
    if (!item.quantity || *item.quantity <= 0 || !item.unitCents || !page.printsNumber(*item.quantity)) return false;
    double product = std::round(*item.quantity * static_cast<double>(std::llabs(*item.unitCents)));
    // The bound lies just under the largest 64-bit value, so the cast below is always defined.
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18) return false;
    return static_cast<Cents>(product) == std::llabs(item.cents);
}

std::vector<std::string> othersOf(const std::vector<CardItem>& items, std::size_t at) {
    std::vector<std::string> others;
    for (std::size_t j = 0; j < items.size(); ++j)
        if (j != at) others.push_back(items[j].description);
    return others;
}

// Distance between the items' sum and the base, never negative. The checked arithmetic can throw
// AmountTooLarge, which keepHelpfulItems catches.
Cents gap(Cents base, const std::vector<CardItem>& items) {
    const Cents off = Money::subtract(Money::sum(items, &CardItem::cents), base);
    return off < 0 ? Money::subtract(0, off) : off;
}

// What the items should add up to: the subtotal, or else the total less tax and tip, so 1100 with
// tax of 100 gives 1000.
std::optional<Cents> itemsBase(const DocumentCard& card) {
    if (card.subtotalCents) return card.subtotalCents;
    if (!card.totalCents) return std::nullopt;
    return Money::ifFits([&] {
        return Money::subtract(Money::subtract(*card.totalCents, card.taxCents.value_or(0)), card.tipCents.value_or(0));
    });
}

// Keeps the tentative items without which the sum moves further from the base. With a base of 1000
// and tentative items of 400, 300, 300 and 50 the gap is 50. Without the 50 it is 0, so that item
// goes; without any other it grows to 250 or 350, so those stay.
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
                // Entries and items must run in parallel, one item per entry in the same order,
                // because the same index is used for both.
                without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
                // An equal gap is not enough, so a tentative item of zero cents drops out here.
                if (gap(*base, without) <= fullGap) continue;
                ++helpful;
            }
            kept.push_back(entries[i].item);
        }
    } catch (const AmountTooLarge&) {
        return std::nullopt; // items whose sums leave 64 bits are all kept
    }
    // Fewer than three helpful items are too little evidence, and the caller then falls back to
    // dropping every tentative one.
    if (helpful <= 2) return std::nullopt;
    return kept;
}

// Names the amount as it was first read, since a correction may have changed the item's cents. The
// first card item with an equal description supplies it; the item's own amount is the fallback.
std::string droppedItemText(const CardItem& item, const DocumentCard& card) {
    for (const auto& original : card.items)
        if (canonicallyEqual(original.description, item.description))
            return "item " + money(original.cents, card.currency);
    return "item " + money(item.cents, card.currency);
}

} // namespace

std::optional<CardItem> printedItem(const CardItem& read, const Page& page, const std::vector<std::string>& others) {
    CardItem item = withoutUnprintedFigures(read, page);
    if (item.cents == 0) return page.showsFree(item.description, others) ? std::optional(item) : std::nullopt;
    // The quantity rule is the one test here that stays lacks, so an item that passes by it alone
    // ends up tentative in checkItems.
    if (page.prints(item.cents) || quantityRuleHolds(item, page) || explainedOtherwise(item, page)) return item;
    return std::nullopt;
}

// Sorts the card's items into kept, tentative and dropped, then lets the arithmetic settle the
// tentative ones in three stages: repair the full list, keep the helpful items, or keep none of
// them. Descriptions of what was left out are appended to dropped, which is not cleared first.
std::vector<CardItem> checkItems(const DocumentCard& card, const Page& page, std::vector<std::string>& dropped) {
    std::vector<std::string> descriptions;
    for (const auto& item : card.items) descriptions.push_back(item.description);
    // Built over all the card's items in order, so that index i means the same item here as in the
    // loop below.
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
        auto answer = printedItem(read, page, others);
        // The correction gets the item as read, because figures the page does not print can be the
        // very clue to the misreading.
        if (!answer) answer = correctedItemWith(read, page, words.othersOf(i));
        if (answer)
            entries.push_back({*answer, true});
        else
            droppedCents.push_back(read.cents);
    }
    for (Cents cents : droppedCents) dropped.push_back("item " + money(cents, card.currency));

    std::vector<CardItem> all;
    for (const auto& e : entries) all.push_back(e.item);
    // A balanced list accepts the tentative items along with the rest, so none of them is reported
    // as dropped.
    if (auto repaired = ItemRepairs::repairItems(card, all, page)) return *repaired;
    if (auto kept = keepHelpfulItems(entries, card, all)) {
        for (const auto& e : entries) {
            // The kept list has lost its link to the entries, so survivors are found again by
            // description.
            bool survives = std::any_of(kept->begin(), kept->end(), [&](const CardItem& k) {
                return canonicallyEqual(k.description, e.item.description);
            });
            if (e.tentative && !survives) dropped.push_back(droppedItemText(e.item, card));
        }
        return *kept;
    }
    // Neither way made use of the tentative items, so only the items kept outright remain and each
    // tentative one is reported.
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
