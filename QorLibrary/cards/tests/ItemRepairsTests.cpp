// The item repairs, the card's arithmetic they must restore, and the driver that tries them.
#include <gtest/gtest.h>

#include "testing/CardTestSupport.h"
#include "cards/FigureCheck.h"
#include "cards/ItemRepairs.h"

namespace qor {
namespace {

using namespace ItemRepairs;
using FigureCheck::Page;
using test::item;
using test::payment;

// The empty body only gives the suite its own name, which TEST_F takes from the fixture class; any
// set-up comes from test::InDollars.
struct ItemRepairsTest : test::InDollars {};

TEST_F(ItemRepairsTest, ItemsBalance) {
    auto card = test::receipt(1000);
    EXPECT_TRUE(itemsBalance(card, {test::item("Lamp", 600), test::item("Bulb", 400)}));
    // An empty list never balances this card, so a repair can't succeed by dropping every item.
    EXPECT_FALSE(itemsBalance(card, {}));
    EXPECT_FALSE(itemsBalance(card, {test::item("Lamp", 600)}));
    card.type = DocumentKind::invoice;
    EXPECT_FALSE(itemsBalance(card, {test::item("Credit", 0)}));
    EXPECT_TRUE(card.items.empty()) << "the card itself is never changed";
}

TEST_F(ItemRepairsTest, ItemRepairs) {
    // The price is already net: 300 regular less 50 saved is 250. The separate -50 line would take
    // the saving off twice, so it goes.
    CardItem bananas = item("Bananas", 250);
    bananas.savingsCents = 50;
    bananas.regularCents = 300;
    auto savingsSummary = std::vector<CardItem>{bananas, item("Savings", -50)};
    EXPECT_EQ(dropSavingsSummary(savingsSummary), std::vector<CardItem>{bananas});

    auto total = test::receipt(2500);
    EXPECT_EQ(dropSummaryItems({item("Wine", 2500), item("TOTAL", 2500)}, total),
              std::vector<CardItem>{item("Wine", 2500)});
    // The amount equals the card's total, but the name is a product's, so an equal amount alone
    // drops nothing.
    EXPECT_EQ(dropSummaryItems({item("Total Wine", 2500)}, total).size(), 1u);
    total.payments = {payment("Visa", 2500)};
    EXPECT_TRUE(dropPaymentItems({item("VISA ending 1234", 2500)}, total).empty());
    // Without a payment on the card, an item that merely starts with a card's name is goods and
    // stays.
    total.payments.clear();
    EXPECT_EQ(dropPaymentItems({item("Visa Gift Set", 2500)}, total).size(), 1u);

    CardItem cereal = item("Cereal", 499);
    cereal.savingsCents = 100;
    CardItem cerealSaved = item("Cereal", 399);
    cerealSaved.regularCents = 499;
    cerealSaved.savingsCents = 100;
    // The saving printed right under the cereal is taken off its price: 499 - 100 = 399, with 499
    // kept as the regular price.
    EXPECT_EQ(applyItemSavings({cereal}, Page("CEREAL 4.99\nMember savings -1.00", false)),
              std::vector<CardItem>{cerealSaved});
    // Bread stands between the two lines, so the deal becomes an item of its own at -100 and the
    // cereal loses its savings figure.
    EXPECT_EQ(applyItemSavings({cereal}, Page("CEREAL 4.99\nBread 2.00\nMember deal 1.00", false)),
              (std::vector<CardItem>{item("Cereal", 499), item("Member deal", -100)}));

    CardItem apples = item("Apples", 300);
    apples.unitCents = 150;
    apples.quantity = 2;
    // The 2 under the price is read as a quantity: the printed 150 becomes the unit price and the
    // item 2 × 150 = 300.
    EXPECT_EQ(applyQuantities({item("Apples", 150)}, Page("APPLES 1.50\n2", false)), std::vector<CardItem>{apples});
    EXPECT_EQ(applyQuantities({item("Apples", 150)}, Page("APPLES 1.50\n100", false)),
              std::vector<CardItem>{item("Apples", 150)});
    // Two equal items share one printed line, so nothing tells which of them the quantity belongs
    // to, and the first stays as it was.
    EXPECT_EQ(applyQuantities({item("Apples", 150), item("Apples", 150)}, Page("APPLES 1.50\n2", false)).front(),
              item("Apples", 150));

    // One printed negative signs one item. In the next check an item already at -100 uses it up,
    // so the second coupon stays positive.
    EXPECT_EQ(signPrintedNegatives({item("Coupon", 100), item("Coupon", 100)}, Page("COUPON -1.00", false)),
              (std::vector<CardItem>{item("Coupon", -100), item("Coupon", 100)}));
    EXPECT_EQ(signPrintedNegatives({item("Coupon", -100), item("Coupon", 100)}, Page("COUPON -1.00", false)).back(),
              item("Coupon", 100));

    auto produce = test::receipt(500);
    std::vector<CardItem> grouped{item("Produce", 500), item("Apples", 200), item("Pears", 300)};
    // Produce is a heading's sum, 200 + 300 = 500; counting it with its parts would double the
    // receipt to 1000.
    EXPECT_EQ(dropGroupLines(grouped, produce, Page("PRODUCE 5.00\nApples 2.00\nPears 3.00", false)),
              (std::vector<CardItem>{item("Apples", 200), item("Pears", 300)}));
    // A single following item of the same amount is no group, so both stay.
    EXPECT_EQ(
        dropGroupLines({item("Produce", 500), item("Apples", 500)}, produce, Page("PRODUCE 5.00\nApples 5.00", false))
            .size(),
        2u);

    // The discount lacks its product. The page prints CEREAL at 4.99, so that line is added under
    // its printed label, ahead of the discount.
    EXPECT_EQ(addDiscountedProducts({item("BOGO Cereal", -499)}, Page("CEREAL 4.99\nBOGO CEREAL -4.99", false)),
              (std::vector<CardItem>{item("CEREAL", 499), item("BOGO Cereal", -499)}));
    // Here the only line at 4.99 carries the discount's own name, so no product can be told from
    // it.
    EXPECT_EQ(
        addDiscountedProducts({item("BOGO Cereal", -499)}, Page("BOGO CEREAL 4.99\nBOGO CEREAL -4.99", false)).size(),
        1u);
}

TEST_F(ItemRepairsTest, RepairDriverTriesFewestRepairsFirst) {
    // Balanced items come back unchanged even when a repair would change them.
    auto card = test::receipt(1000);
    std::vector<CardItem> balanced{item("Soap", 1100), item("Coupon", -100)};
    Page page("SOAP 11.00\nCOUPON -1.00\nTOTAL 10.00", false);
    EXPECT_EQ(repairItems(card, balanced, page), balanced);

    // A payment line and a summary savings line: only both repairs together balance.
    CardItem bananas = item("Bananas", 250);
    bananas.savingsCents = 50;
    auto both = test::receipt(250);
    both.payments = {payment("Visa", 700)};
    // These add up to 900 against a total of 250. Dropping only the payment leaves 200, dropping
    // only the savings line leaves 950, and dropping both leaves 250.
    std::vector<CardItem> read{bananas, item("Savings", -50), item("Visa payment", 700)};
    auto repaired = repairItems(both, read, Page("BANANAS 2.50\nVisa 7.00\nTOTAL 2.50", false));
    EXPECT_EQ(repaired, std::vector<CardItem>{bananas});
    // When no combination reaches the total the driver returns nothing, not its closest attempt.
    EXPECT_EQ(repairItems(card, {item("Soap", 900)}, page), std::nullopt);
}

} // namespace
} // namespace qor
