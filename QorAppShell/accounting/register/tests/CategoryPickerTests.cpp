// The category picker's list, keys and rows, and the coverage label, driven as a person would.
#include "guitesting/TestSupport.h"

#include "accounting/register/LedgerCategoryPicker.h"
#include "accounting/register/LedgerCoveredLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Food and Seafood both contain "food" and only Seafood contains "ea", so a query can hit two rows
// or one. The ids are what the picker hands to its choice callback, so the expected lists below
// name categories by number.
TransactionCategory food{1, "Food", "\xF0\x9F\x8D\x94", "orange"};
TransactionCategory rent{2, "Rent", "", "blue"};
TransactionCategory seafood{3, "Seafood", "", "cyan"};
// The accented letter is given as its two UTF-8 bytes. The capital in the colour name matters too:
// colour names are matched exactly, so this one falls back to slate.
TransactionCategory cafe{4, "Caf\xC3\xA9", "", "Emerald"};

// What the picker's callbacks recorded, in call order. A nullopt inside chosen means the category
// was cleared, while an empty chosen means the callback never ran.
struct Picked {
    std::vector<std::optional<std::int64_t>> chosen;
    std::vector<QString> created;
    int removals = 0;
};

// The callbacks built here capture the fixture and write into picked, so a picker must not outlive
// its test. GoogleTest makes a new fixture for each test, but a loop inside one test has to reset
// picked itself.
class CategoryPickerTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
    // Passing false for withRemove or withCreate hands over an empty function, which the picker
    // takes as "not offered": it then leaves out the matching row.
    std::unique_ptr<LedgerCategoryPicker> picker(LedgerTransaction txn, std::vector<TransactionCategory> list,
                                                 bool withRemove = true, bool withCreate = true) {
        auto made = std::make_unique<LedgerCategoryPicker>(
            std::move(txn), std::move(list), [this](std::optional<std::int64_t> id) { picked.chosen.push_back(id); },
            withRemove ? std::function<void()>([this] { ++picked.removals; }) : std::function<void()>{},
            withCreate ? std::function<void(const QString&)>([this](const QString& n) { picked.created.push_back(n); })
                       : std::function<void(const QString&)>{});
        made->show();
        return made;
    }
    // Takes in the New Category, Clear Category and Remove Rule rows as well as the categories, so
    // comparing the whole list also proves that no unexpected row is there.
    static QStringList titles(const LedgerCategoryPicker& p) {
        QStringList out;
        for (QAbstractButton* row : p.rows()) out << row->text();
        return out;
    }
    // Returns a null string when the label does not exist. QString compares null and empty as
    // equal, so an empty result cannot tell a missing label from a blank one.
    static QString noMatch(const LedgerCategoryPicker& p) {
        auto* label = p.popover()->findChild<QLabel*>(QStringLiteral("categoryNoMatch"));
        return label ? label->text() : QString();
    }
    // The merchant is fixed because the expected tooltips and row titles quote it. A suggestion is
    // kept apart from category, so a transaction with only a suggestion still counts as having no
    // category.
    static LedgerTransaction txn(std::optional<TransactionCategory> category = {}, bool ruled = false,
                                 std::optional<TransactionCategory> suggestion = {}) {
        LedgerTransaction t;
        t.id = "import-1";
        t.merchant = "ACME STORE 12";
        t.category = std::move(category);
        t.ruled = ruled;
        t.suggestion = std::move(suggestion);
        return t;
    }
    Picked picked;
};

TEST_F(CategoryPickerTest, TheQueryIsMatchedAsTypedAndReturnChoosesOrCreates) {
    struct Case {
        const char* name;
        std::vector<TransactionCategory> categories;
        QString query;
        QStringList rows;
        QString noMatch;
        std::vector<std::optional<std::int64_t>> chosen;
        std::vector<QString> created;
    };
    // "FOOD" is found in Food and Seafood, and Return takes the first, so only id 1 is chosen.
    // Three spaces match no name and give no name to create either, so Return does nothing. "
    // Food" is matched with its space and finds nothing, yet the new category is offered and
    // created under the trimmed name.
    const std::vector<Case> cases = {
        {"no categories at all", {}, "", {}, "No category matches \u201C\u201D.", {}, {}},
        {"case does not matter, order is the list's", {food, rent, seafood}, "FOOD", {"Food", "Seafood"}, "", {1}, {}},
        {"only spaces match only spaces", {food, rent}, "   ", {}, "No category matches \u201C   \u201D.", {}, {}},
        {"a leading space is kept, so Food is offered new",
         {food, rent},
         " Food",
         {"New Category \u201CFood\u201D"},
         "No category matches \u201C Food\u201D.",
         {},
         {"Food"}},
        {"accents are not ignored", {cafe}, "cafe", {"New Category \u201Ccafe\u201D"}, "", {}, {"cafe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the previous case recorded must go first.
        picked = {};
        auto p = picker(txn(), c.categories);
        p->openPopover();
        p->setQuery(c.query);
        EXPECT_EQ(titles(*p), c.rows);
        // An empty expectation means the message is not checked, not that it must be absent.
        if (!c.noMatch.isEmpty()) {
            EXPECT_EQ(noMatch(*p), c.noMatch);
        }
        p->submit();
        EXPECT_EQ(picked.chosen, c.chosen);
        EXPECT_EQ(picked.created, c.created);
        // A choice closes the list and empties the query; nothing chosen leaves both.
        const bool acted = !c.chosen.empty() || !c.created.empty();
        EXPECT_EQ(p->isOpen(), !acted);
        EXPECT_EQ(p->query(), acted ? QString() : c.query);
    }
}

TEST_F(CategoryPickerTest, WithoutCreateNoNewRowIsOfferedAndReturnDoesNothing) {
    // Removal is offered and creation is not. "Travel" matches nothing, so the list has no row for
    // Return to act on and stays open.
    auto p = picker(txn(), {food}, true, false);
    p->openPopover();
    p->setQuery(QStringLiteral("Travel"));
    EXPECT_TRUE(titles(*p).isEmpty());
    p->submit();
    EXPECT_TRUE(picked.created.empty());
    EXPECT_TRUE(p->isOpen());
}

TEST_F(CategoryPickerTest, ArrowsMoveTheHighlightWithoutWrappingAndEditingResetsIt) {
    auto p = picker(txn(), {food, rent, seafood});
    p->openPopover();
    // The highlight starts on row 0 and Up leaves it there instead of jumping to the last row.
    QTest::keyClick(p->searchField(), Qt::Key_Up);
    EXPECT_EQ(p->highlighted(), 0);
    // Five presses over three rows stop at index 2, so the Return that follows chooses the third
    // category, id 3.
    for (int i = 0; i < 5; ++i) QTest::keyClick(p->searchField(), Qt::Key_Down);
    EXPECT_EQ(p->highlighted(), 2);
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    EXPECT_EQ(picked.chosen, (std::vector<std::optional<std::int64_t>>{3}));
    // The choice closed the list and emptied the query, so all three rows are back and Down can
    // move to row 1 before the typing resets it.
    p->openPopover();
    QTest::keyClick(p->searchField(), Qt::Key_Down);
    QTest::keyClicks(p->searchField(), QStringLiteral("zz"));
    EXPECT_EQ(p->highlighted(), 0);
    // Nothing matches "zz", so the New Category row is the only one and Down has nowhere to go.
    QTest::keyClick(p->searchField(), Qt::Key_Down);
    EXPECT_EQ(p->highlighted(), 0);
}

TEST_F(CategoryPickerTest, TheFaceAndTheMenuRowsFollowHowTheCategoryWasSet) {
    struct Case {
        const char* name;
        LedgerTransaction txn;
        bool withRemove;
        QString tooltip;
        QString spoken;
        // Compared with the chip's ruled(), which is true for a suggestion as well as for a rule,
        // although the suggested transaction's own ruled flag is false.
        std::optional<bool> dashed; // none: the empty box
        QStringList extraRows;
    };
    // The extra row depends on the category that is set: one picked by hand can be cleared, one
    // from a rule can have its rule removed. A suggestion sets no category, so it gets neither.
    const std::vector<Case> cases = {
        {"picked by hand", txn(food), true, "Food", "Category: Food", false, {"Clear Category"}},
        {"from a rule",
         txn(food, true),
         true,
         "From your rule for ACME STORE 12",
         "Category: Food, from your rule for ACME STORE 12",
         true,
         {"Remove Rule for ACME STORE 12"}},
        {"from a rule, no removal offered",
         txn(food, true),
         false,
         "From your rule for ACME STORE 12",
         "Category: Food, from your rule for ACME STORE 12",
         true,
         {}},
        {"a suggestion",
         txn(std::nullopt, false, rent),
         true,
         "Read off the document. Pick a category to confirm it.",
         "Suggested category: Rent",
         true,
         {}},
        {"nothing", txn(), true, "Pick a category", "Pick a category for ACME STORE 12", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = picker(c.txn, {food, rent}, c.withRemove);
        EXPECT_EQ(p->button()->toolTip(), c.tooltip);
        EXPECT_EQ(p->button()->accessibleName(), c.spoken);
        auto* chip = p->button()->findChild<LedgerCategoryChip*>();
        // Checked with ASSERT so that the chip branch below reads dashed only when it holds a
        // value.
        ASSERT_EQ(chip != nullptr, c.dashed.has_value());
        if (chip) {
            EXPECT_EQ(chip->ruled(), *c.dashed);
        }
        QTest::mouseClick(p->button(), Qt::LeftButton);
        ASSERT_TRUE(p->isOpen());
        EXPECT_EQ(titles(*p), QStringList({"Food", "Rent"}) + c.extraRows);
        // While a query is typed, neither the clearing nor the rule row shows.
        p->setQuery(QStringLiteral("o"));
        // Creation is on here, yet "o" brings no New Category row: that row appears only when no
        // category matches.
        EXPECT_EQ(titles(*p), QStringList({"Food"}));
    }
}

TEST_F(CategoryPickerTest, ClearAndRemoveRowsCallTheirActions) {
    auto hand = picker(txn(food), {food});
    hand->openPopover();
    // The clearing or rule row comes after the categories, so back() reaches it without looking up
    // its text.
    hand->rows().back()->click();
    EXPECT_EQ(picked.chosen, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    EXPECT_FALSE(hand->isOpen());
    // This picker writes to the same picked as the first one. Its category comes from a rule, so
    // its last row removes the rule instead of clearing.
    auto ruled = picker(txn(food, true), {food});
    ruled->openPopover();
    ruled->rows().back()->click();
    EXPECT_EQ(picked.removals, 1);
    EXPECT_FALSE(ruled->isOpen());
}

TEST_F(CategoryPickerTest, ClosingFromOutsideKeepsTheQueryForTheNextOpening) {
    auto p = picker(txn(), {food, rent, seafood});
    p->openPopover();
    p->setQuery(QStringLiteral("ea"));
    // Hides the popover directly, with no choice made. Only a choice empties the query, so "ea"
    // still filters the list when it opens again.
    p->popover()->hide();
    p->openPopover();
    EXPECT_EQ(p->query(), QStringLiteral("ea"));
    EXPECT_EQ(titles(*p), QStringList({"Seafood"}));
}

TEST_F(CategoryPickerTest, PaletteNamesAreExactAndOthersAreSlate) {
    EXPECT_EQ(categoryColor(QStringLiteral("emerald")), QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(categoryColor(QStringLiteral("gray")), QColor(0x6B, 0x72, 0x80));
    for (const char* other : {"Emerald", "purple", ""}) EXPECT_EQ(categoryColor(other), QColor(0x64, 0x74, 0x8B));
}

TEST(CoveredLabelTest, SaysWhichCaseHoldsAndOffersPostAnywayOnlyWhenTheBankFileLacksTheLine) {
    test::app();
    CoveredLine lacking;
    lacking.document = 7;
    lacking.ord = 2;
    // The copy differs from the first line only in its importID, so that field alone decides which
    // text the label shows.
    CoveredLine covered = lacking;
    covered.importID = 40;
    int released = 0;
    // A release callback is given, yet no button appears: a line with an import row has nothing to
    // post anyway.
    LedgerCoveredLabel withRow(covered, [&] { ++released; });
    EXPECT_EQ(withRow.label()->text(), QStringLiteral("Covered by the bank file"));
    EXPECT_EQ(withRow.postAnyway(), nullptr);
    // The line is missing from the bank file, but without a callback there is still no button.
    // Both conditions must hold, as they do for the next label.
    LedgerCoveredLabel alone(lacking);
    EXPECT_EQ(alone.label()->text(), QStringLiteral("Not in the bank file"));
    EXPECT_EQ(alone.postAnyway(), nullptr);
    LedgerCoveredLabel offered(lacking, [&] { ++released; });
    ASSERT_NE(offered.postAnyway(), nullptr);
    offered.postAnyway()->click();
    EXPECT_EQ(released, 1);
}

} // namespace
} // namespace qor
