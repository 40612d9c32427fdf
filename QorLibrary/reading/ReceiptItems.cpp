/*
 * Turns the items a model wrote into card items, comparing amounts in whole minor units. Inside
 * items() the order is fixed: a discount that lists itself as savings is cleared, savings lines
 * are folded into the item above, then discounts already listed in an item's savings are dropped.
 * The receipt total can undo that last step, and cardItem converts what is left.
 * droppingSavingsLines works on a finished card with its own check against the total. Sums go
 * through Money::ifFits, so one that overflows counts as no match.
 */
#include "reading/ReceiptItems.h"

#include "reading/CardLines.h"
#include "base/DocumentKind.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/Regex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qor::ReceiptItems {

using CardLines::cents;
using CardLines::trimmedText;
using CardPrompt::ReplyItem;

namespace {

// The sum of amounts a model wrote; none past 64 bits, which no printed figure can match.
std::optional<Cents> replyTotal(const std::vector<Cents>& values) {
    return Money::ifFits([&] { return Money::sum(values); });
}

bool isSavingsLine(const ReplyItem& item) {
    return cents(item.amount) < 0 && lowered(item.description).find("saving") != std::string::npos;
}

// Negative lines held back until a run of them is matched against one whole savings list.
class DiscountMatcher {
public:
    // A line that is not negative, or that lists savings of its own, settles the held lines first,
    // so they are matched only against items above them. Any other discount tries to use up one
    // savings entry and waits in held_ when none equals it.
    void add(const ReplyItem& item) {
        const Cents c = cents(item.amount);
        const std::vector<Cents> own = savingsCents(item);
        if (c >= 0 || !own.empty()) {
            flush();
            result_.push_back(item);
            open_.push_back(own);
            return;
        }
        if (!takeEntry(-c)) held_.push_back(item);
    }

    std::vector<ReplyItem> finish() {
        flush();
        return std::move(result_);
    }

private:
    bool takeEntry(Cents discount) {
        // The search starts at the latest item. The entry is erased so that it absorbs one line
        // only: with a single entry of 100 and two lines of -100, the second is held.
        for (auto list = open_.rbegin(); list != open_.rend(); ++list) {
            for (auto entry = list->begin(); entry != list->end(); ++entry) {
                if (*entry != discount) continue;
                list->erase(entry);
                return true;
            }
        }
        return false;
    }

    bool takeList(Cents total) {
        for (auto list = open_.rbegin(); list != open_.rend(); ++list) {
            if (list->empty() || replyTotal(*list) != total) continue;
            list->clear();
            return true;
        }
        return false;
    }

    // Tries ever longer runs from line i until one equals a whole savings list, then leaves that
    // run out. Held lines of -100 and -200 against a list of 150 and 150 give runs of 100 and 300,
    // so both go. When no run from i matches, line i is kept and the search restarts at the next.
    void flush() {
        std::size_t i = 0;
        while (i < held_.size()) {
            Cents run = 0;
            std::size_t end = i;
            bool matched = false;
            while (end < held_.size() && !matched) {
                const std::optional<Cents> longer = replyTotal({run, -cents(held_[end].amount)});
                if (!longer) break;
                run = *longer;
                ++end;
                matched = takeList(run);
            }
            if (matched) {
                i = end;
                continue;
            }
            result_.push_back(held_[i]);
            ++i;
        }
        held_.clear();
    }

    std::vector<ReplyItem> result_;
    std::vector<ReplyItem> held_;
    // Lists follow the order of the items added, but result_ also receives held lines, so
    // positions in the two do not correspond.
    std::vector<std::vector<Cents>> open_;
};

} // namespace

std::vector<Cents> savingsCents(const ReplyItem& item) {
    std::vector<Cents> out;
    if (!item.savings) return out;
    for (const double s : *item.savings)
        if (const Cents c = cents(std::fabs(s)); c != 0) out.push_back(c);
    return out;
}

// An item at unit price 5.00 and amount 4.00, followed by a savings line of -1.00, becomes one
// item with savings 1.00 and regular price 5.00. The difference must equal the discount exactly
// and the item must have no savings yet; otherwise the line stays a line.
std::vector<ReplyItem> foldSavingsLines(const std::vector<ReplyItem>& items) {
    std::vector<ReplyItem> out;
    for (const ReplyItem& item : items) {
        if (!isSavingsLine(item) || out.empty()) {
            out.push_back(item);
            continue;
        }
        ReplyItem& above = out.back();
        const Cents discount = -cents(item.amount);
        const bool single = !above.quantity || *above.quantity == 1;
        if (savingsCents(above).empty() && single && above.unitPrice &&
            cents(*above.unitPrice) - cents(above.amount) == discount) {
            above.savings = std::vector<double>{static_cast<double>(discount) /
                                                static_cast<double>(HomeCurrency::minorUnitsPerUnit())};
            above.regularPrice = above.unitPrice;
            continue;
        }
        out.push_back(item);
    }
    return out;
}

std::vector<ReplyItem> dropRepeatedDiscounts(const std::vector<ReplyItem>& items) {
    DiscountMatcher matcher;
    for (const ReplyItem& item : items) matcher.add(item);
    return matcher.finish();
}

bool itemsMatchTotal(const std::vector<ReplyItem>& items, std::optional<Cents> totalCents, Cents taxAndTipCents) {
    if (!totalCents) return false;
    std::vector<Cents> lines{taxAndTipCents};
    for (const ReplyItem& item : items) lines.push_back(cents(item.amount));
    const std::optional<Cents> total = replyTotal(lines);
    if (!total) return false;
    // The distance as unsigned 64 bits, where it always fits.
    const auto above = static_cast<std::uint64_t>(std::max(*total, *totalCents)),
               below = static_cast<std::uint64_t>(std::min(*total, *totalCents));
    return above - below < 2;
}

std::vector<CardItem> items(const std::vector<ReplyItem>& replies, std::optional<Cents> totalCents,
                            Cents taxAndTipCents) {
    std::vector<ReplyItem> cleared = replies;
    for (ReplyItem& item : cleared) {
        const Cents c = cents(item.amount);
        // A discount of -2.00 that lists 2.00 as its own savings would enter the matcher as an
        // item with savings and never be compared with the items above.
        if (c < 0 && replyTotal(savingsCents(item)) == -c) {
            item.savings.reset();
            item.regularPrice.reset();
        }
    }
    const std::vector<ReplyItem> folded = foldSavingsLines(cleared);
    const std::vector<ReplyItem> dropped = dropRepeatedDiscounts(folded);
    // The folded list comes back only when dropping removed a line and broke a sum that did add
    // up. Without a total neither list matches, so the dropped one is used.
    const bool keepFolded = dropped.size() < folded.size() && !itemsMatchTotal(dropped, totalCents, taxAndTipCents) &&
                            itemsMatchTotal(folded, totalCents, taxAndTipCents);
    std::vector<CardItem> out;
    for (const ReplyItem& item : keepFolded ? folded : dropped) out.push_back(cardItem(item));
    return out;
}

std::optional<Cents> regularCents(const ReplyItem& item) {
    const Cents a = std::llabs(cents(item.amount));
    const double quantity = item.quantity.value_or(1);
    if (!item.regularPrice) {
        const std::vector<Cents> savings = savingsCents(item);
        const std::optional<Cents> b = replyTotal(savings);
        if (!b || *b <= 0 || !item.unitPrice) return std::nullopt;
        const Cents u = cents(*item.unitPrice);
        const Cents m = HomeCurrency::clampedMinorUnits(static_cast<double>(u) * quantity);
        // Quantity 2 at 5.00 with amount 8.00 and savings 2.00 gives 1000 on both sides, the
        // regular price of the line. The second test accepts a unit price that already covers the
        // whole line.
        if (replyTotal({a, *b}) == m) return m;
        if (replyTotal({a, *b}) == u) return u;
        return std::nullopt;
    }
    const Cents r = cents(*item.regularPrice);
    if (!item.quantity || *item.quantity <= 1 || std::llabs(r) >= a) return r;
    // A regular price below the amount is tried as a price per unit: 3 at 4.00 against an amount
    // of 10.00 becomes 1200. If the product still falls short, the written price is returned and
    // cardItem discards it.
    if (std::round(*item.quantity * static_cast<double>(std::llabs(r))) >= static_cast<double>(a))
        return HomeCurrency::clampedMinorUnits(*item.quantity * static_cast<double>(r));
    return r;
}

CardItem cardItem(const ReplyItem& item) {
    CardItem out;
    out.description = item.description;
    out.quantity = item.quantity;
    out.cents = cents(item.amount);
    if (item.unitPrice) out.unitCents = cents(*item.unitPrice);
    // Savings that do not fit are not taken.
    Cents savings = replyTotal(savingsCents(item)).value_or(0);
    std::optional<Cents> regular = regularCents(item);
    // A regular price equal to the amount with no savings shows no discount, and one below the
    // amount contradicts it; in both cases neither value is recorded.
    const bool cleared = regular && ((savings == 0 && std::llabs(*regular) == std::llabs(out.cents)) ||
                                     std::llabs(*regular) < std::llabs(out.cents));
    if (cleared) {
        regular.reset();
        savings = 0;
    }
    out.regularCents = regular;
    if (savings != 0) out.savingsCents = savings;
    out.department = trimmedText(item.department);
    out.code = trimmedText(item.code);
    out.taxCode = trimmedText(item.taxCode);
    out.category = trimmedText(item.category);
    return out;
}

DocumentCard droppingSavingsLines(const DocumentCard& card) {
    const auto hasSavings = [](const CardItem& item) { return item.savingsCents && *item.savingsCents >= 1; };
    if (card.type != DocumentKind::receipt || !card.totalCents ||
        std::none_of(card.items.begin(), card.items.end(), hasSavings))
        return card;
    std::vector<CardItem> kept;
    for (const CardItem& item : card.items)
        if (!(item.cents < 0 && lowered(item.description).find("saving") != std::string::npos)) kept.push_back(item);
    // How far the lines fall from the total; none past 64 bits, and then nothing is dropped.
    const auto off = [&](const std::vector<CardItem>& lines) {
        return Money::ifFits([&] {
            const Cents extra = Money::add(card.taxCents.value_or(0), card.tipCents.value_or(0));
            const Cents total =
                Money::subtract(Money::add(extra, Money::sum(lines, &CardItem::cents)), *card.totalCents);
            return total < 0 ? Money::subtract(0, total) : total;
        });
    };
    if (kept.size() >= card.items.size()) return card;
    const std::optional<Cents> keptOff = off(kept), allOff = off(card.items);
    // With an item of 4.00 that saved 1.00, a savings line of -1.00 and a total of 4.00, all lines
    // are off by 100 and the kept ones by 0, so the line goes. A card already within 1 is returned
    // unchanged.
    if (!keptOff || !allOff || *keptOff > 1 || *allOff < 2) return card;
    DocumentCard out = card;
    out.items = std::move(kept);
    return out;
}

} // namespace qor::ReceiptItems
