// The mind map's outline reader and the tree nested from it: levels of headings and items, the
// root rule, the flattened list and branch ids, and the short headline of a box.

#include "studio/MindMapNode.h"
#include "studio/Outline.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Outline::Node;
using Parent = std::optional<std::string>;

// Each expected node gives its level, text, parent's text and whether it is a heading. An item
// sits one level below the current heading, or at 1 without one, plus one level for every two
// leading spaces: two or three spaces under no heading give 2, four give 3. The parent is the
// nearest earlier entry of a lower level, so the item at level 3 still hangs from "top" at level
// 1. A bare "###" adds no node but still counts as level 3, which puts "deep" at 4.
TEST(Outline, LevelsFollowHeadingsAndIndentation) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Node> nodes;
    };
    const Case cases[] = {
        {"headings and items",
         "# A\n- x\n## B\n- y\n# C\n",
         {{1, "A", {}, true}, {2, "x", "A", false}, {2, "B", "A", true}, {3, "y", "B", false}, {1, "C", {}, true}}},
        {"two spaces", "- top\n  - sub", {{1, "top", {}, false}, {2, "sub", "top", false}}},
        {"three spaces", "- top\n   - sub", {{1, "top", {}, false}, {2, "sub", "top", false}}},
        {"four spaces", "- top\n    - sub", {{1, "top", {}, false}, {3, "sub", "top", false}}},
        {"a tab is no indentation", "## T\n\t- item", {{2, "T", {}, true}, {3, "item", "T", false}}},
        {"numbered with a full stop or parenthesis",
         "1. one\n2) two\n10. ten",
         {{1, "one", {}, false}, {1, "two", {}, false}, {1, "ten", {}, false}}},
        {"a decimal number is no marker", "1.5 word\n1.5. x", {}},
        {"markers need their space", "-x\n*y\n+z\n**Bold** opener\nA paragraph.\n1.\n", {}},
        {"a hash before a word", "#Word", {{1, "Word", {}, true}}},
        {"marks alone set the heading level", "###\n- deep", {{4, "deep", {}, false}}},
        {"an empty item adds nothing", "# A\n-  \n- b", {{1, "A", {}, true}, {2, "b", "A", false}}},
        {"inline marks stay, blanks go",
         "  ##  **Mileage:** 83,211 miles \t\n\n\n* Fälligkeit: 1. März",
         {{2, "**Mileage:** 83,211 miles", {}, true}, {3, "Fälligkeit: 1. März", "**Mileage:** 83,211 miles", false}}},
        {"a parent names the nearer of equal texts",
         "# Same\n# Same\n- kid",
         {{1, "Same", {}, true}, {1, "Same", {}, true}, {2, "kid", "Same", false}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Outline::nodes(c.text), c.nodes) << c.name;
}

TEST(MindMapRoot, OneTopHeadingIsTheRootElseTheTitleIs) {
    // An id is the entry's position in the outline: Car 0, Costs 1, the mileage item 2, Repairs 3.
    // Car is the sole entry at the top level, so it becomes the root and the title passed in goes
    // unused.
    const MindMapNode map = mindMapRoot("# Car\n## Costs\n- **Mileage:** 83,211 miles\n## Repairs", "Car costs");
    const MindMapNode expected{
        0,
        "Car",
        {},
        {{1, "Costs", "Car", {{2, "**Mileage:** 83,211 miles", "Costs", {}}}}, {3, "Repairs", "Car", {}}}};
    EXPECT_EQ(map, expected);

    // Two top entries cannot both be the root, so the title takes that place with id -1, which no
    // position in the outline can equal.
    const MindMapNode two = mindMapRoot("# One\n# Two", "Title");
    EXPECT_EQ(two.id, -1);
    EXPECT_EQ(two.text, "Title");
    EXPECT_FALSE(two.parent);
    ASSERT_EQ(two.children.size(), 2u);
    EXPECT_EQ(two.children[1].id, 1);

    for (const std::string content : {"", "Only a paragraph.\n\n**bold**"})
        EXPECT_EQ(mindMapRoot(content, "Empty"), (MindMapNode{-1, "Empty", {}, {}})) << content;

    // An item before the first heading is a top entry of its own.
    const MindMapNode early = mindMapRoot("- early\n# Late", "T");
    // With no heading above it the item has level 1, the same as "Late", so the title has to hold
    // both.
    EXPECT_EQ(early.id, -1);
    ASSERT_EQ(early.children.size(), 2u);
    EXPECT_EQ(early.children[0].text, "early");
}

TEST(MindMapRoot, ALowerLevelAfterADeeperOneIsAFurtherChild) {
    std::size_t cursor = 0;
    const std::vector<Node> entries{{1, "a", {}, true}, {3, "b", "a", true}, {2, "c", "a", true}, {1, "d", {}, true}};
    // The first argument is the level above the wanted branches. Entry c at level 2 is shallower
    // than b at level 3 but deeper than a at level 1, so it becomes a's second child and not b's.
    const std::vector<MindMapNode> top = MindMapNode::branches(0, cursor, entries);
    EXPECT_EQ(cursor, entries.size());
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(top[0].children.size(), 2u);
    EXPECT_TRUE(top[0].children[0].children.empty());
    EXPECT_EQ(top[0].children[1].id, 2);
    // A call stops at its own level and leaves the cursor there.
    cursor = 1;
    // Starting at b with level 1, the call takes b and c and stops at d, whose level is 1, which
    // leaves the cursor at index 3.
    EXPECT_EQ(MindMapNode::branches(1, cursor, entries).size(), 2u);
    EXPECT_EQ(cursor, 3u);
}

TEST(MindMapRoot, FlattenedIsDepthFirstAndBranchesAreNodesWithChildren) {
    const MindMapNode root{-1, "R", {}, {{0, "A", {}, {{1, "A1", "A", {}}}}, {2, "B", {}, {}}}};
    std::vector<std::string> texts;
    for (const MindMapNode* node : MindMapNode::flattened(root)) texts.push_back(node->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"R", "A", "A1", "B"}));
    // R and A have children; A1 and B do not, so their ids are left out.
    EXPECT_EQ(MindMapNode::branchIDs(root), (std::set<std::int64_t>{-1, 0}));
    EXPECT_TRUE(MindMapNode::branchIDs({0, "leaf", {}, {}}).empty());
}

// The label counts only at the very start of the line and only when more text follows it. A
// leading blank, a label followed by nothing but blanks, or bold marks with nothing between them
// leave the line unchanged. A colon at the end of the label is dropped, whether it stands inside
// or outside the marks.
TEST(MindMapHeadline, ALeadingBoldLabelStandsForTheLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"**Mileage:** 83,211 miles", "**Mileage**"},
        {"**Mileage**: 83,211 miles", "**Mileage**"},
        {"**Fällig am** 1. März", "**Fällig am**"},
        {"**First** **Second** rest", "**First**"},
        {"**Only a label**", "**Only a label**"},
        {"**Label:**   ", "**Label:**   "},
        {"No label **here**: x", "No label **here**: x"},
        {" **Indented:** x", " **Indented:** x"},
        {"****", "****"},
        {"", ""},
    };
    for (const auto& [text, headline] : cases) EXPECT_EQ(MindMapNode::headline(text), headline) << text;
}

} // namespace
} // namespace qor
