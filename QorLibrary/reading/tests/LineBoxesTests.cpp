// Boxes for model-read lines from the page's recognised lines: a page whose model boxes sit 30
// units low, lines the model joined or split, twins, and lines nothing on the page bears out.
#include "reading/LineBoxes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Puts small pages made by hand through LineBoxes::fit and compares the boxes that come back; one
// test calls the matcher LineBoxes::closest directly. Each page is two lists, the lines the model
// read and the recognised lines (ink), and fit takes them in that order. The result follows the
// order of the read lines, so expected boxes are listed by their index there. Coordinates are
// chosen so that a box kept, moved, borrowed or sliced gives different numbers wherever the test
// has to tell them apart.
PageElement line(const std::string& text, std::optional<Box> box, const std::string& type = "print") {
    return {text, std::move(box), type};
}

// A missing box stays in the list as nullopt, so positions still match those of the lines.
std::vector<std::optional<Box>> boxes(const std::vector<PageElement>& lines) {
    std::vector<std::optional<Box>> out;
    for (const auto& l : lines) out.push_back(l.box);
    return out;
}

TEST(LineBoxes, ClosestStretchFindsThePatternInsideTheText) {
    const auto found = LineBoxes::closest({1, 2, 3}, {9, 9, 1, 2, 3, 9});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->distance, 0u);
    // Both ends are inclusive: 1, 2, 3 lie at indices 2 to 4.
    EXPECT_EQ(found->lo, 2u);
    EXPECT_EQ(found->hi, 4u);
    // Only the 3 is missing from the text, which costs one edit.
    const auto edited = LineBoxes::closest({1, 2, 3, 4}, {1, 2, 4});
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->distance, 1u);
    // An empty pattern or an empty text gives no result, not a distance.
    EXPECT_FALSE(LineBoxes::closest({}, {1}));
    EXPECT_FALSE(LineBoxes::closest({1}, {}));
}

TEST(LineBoxes, WithoutRecognisedLinesTheReadLinesStayAsTheyAre) {
    // Even "---" keeps its box here. Once there are recognised lines, a line without letters or
    // digits comes back with none, as the drift test shows.
    const std::vector<PageElement> read{line("Total 9.99", Box{1, 2, 3, 4}), line("---", Box{5, 6, 7, 8})};
    EXPECT_EQ(LineBoxes::fit(read, std::nullopt), read);
    EXPECT_EQ(LineBoxes::fit(read, std::vector<PageElement>{}), read);
    EXPECT_THAT(LineBoxes::fit({}, std::vector<PageElement>{line("x", Box{1, 2, 3, 4})}), ::testing::IsEmpty());
}

TEST(LineBoxes, DriftOfTheModelsBoxesIsLearntFromTheSurePairs) {
    std::vector<PageElement> read;
    std::vector<PageElement> ink;
    const std::vector<std::string> texts{"Rechnung Nr. 4471", "Kunde: Jörg Müller", "Datum 2024-03-07",
                                         "Zahlbar bis 2024-04-01"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Tops fall at 100, 200, 300 and 400, and each read box sits 30 lower, so the four exact
        // pairs agree on one offset.
        const std::int64_t y = 100 + 100 * static_cast<std::int64_t>(i);
        read.push_back(line(texts[i], Box{100, y + 30, 400, y + 50}));
        ink.push_back(line(texts[i], Box{100, y, 400, y + 20}));
    }
    // The model ran on past the printed line: less than 0.6 of its key is matched.
    read.push_back(line("Balance due 99.00 thank you for shopping", Box{100, 630, 900, 650}));
    // The keys are 14 and 33 characters long, so about 0.42 is matched. The read box is moved up
    // by the learnt 30, from 630 to 600, but keeps its own right edge of 900.
    ink.push_back(line("Balance due 99.00", Box{100, 600, 400, 620}));
    // This line matches nothing and is expected where it was, at 900 and not at 870.
    read.push_back(line("Nothing printed says this", Box{100, 900, 400, 920}, "handwritten"));
    read.push_back(line("— * —", Box{100, 950, 400, 960}));
    ink.push_back(line("7", Box{50, 950, 60, 960}));

    const auto fitted = LineBoxes::fit(read, ink);
    EXPECT_THAT(boxes(fitted), ::testing::ElementsAre(Box{100, 100, 400, 120}, Box{100, 200, 400, 220},
                                                      Box{100, 300, 400, 320}, Box{100, 400, 400, 420},
                                                      Box{100, 600, 900, 620}, Box{100, 900, 400, 920}, std::nullopt));
    // Only boxes may change: text and type stay the model's, index by index.
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(fitted[i].text, read[i].text);
        EXPECT_EQ(fitted[i].type, read[i].type);
    }
}

TEST(LineBoxes, AJoinedLineTakesBothBoxesAndSplitLinesTakeSlices) {
    // The joined line gets the union of the first two boxes, 700 to 740 down and 100 to 400
    // across, so the model's right edge of 500 is dropped. The split falls at 100 + 400 * 6 / 15 =
    // 260, not at the model's 300.
    const std::vector<PageElement> ink{line("Subtotal 10.00", Box{100, 700, 400, 718}),
                                       line("Tax 0.80", Box{100, 722, 300, 740}),
                                       line("Tea 3.50 Coffee 4.10", Box{100, 100, 500, 120})};
    const std::vector<PageElement> read{line("Subtotal 10.00 Tax 0.80", Box{100, 700, 500, 740}),
                                        line("Tea 3.50", Box{100, 100, 300, 120}),
                                        line("Coffee 4.10", Box{300, 100, 500, 120})};
    // Slices of the 15-character key "tea350coffee410": characters 0-5 and 6-14 of a 400-unit line.
    EXPECT_THAT(boxes(LineBoxes::fit(read, ink)),
                ::testing::ElementsAre(Box{100, 700, 400, 740}, Box{100, 100, 260, 120}, Box{260, 100, 500, 120}));
}

TEST(LineBoxes, TwinLinesAreNeverForcedOntoALineOutsideTheirPlace) {
    const std::vector<PageElement> ink{line("Total", Box{100, 100, 200, 110}), line("Total", Box{100, 800, 200, 810})};
    // The read line's middle is at 500, 395 from one twin and 305 from the other. The nearer one
    // is still not taken, and the line keeps its own box.
    const std::vector<PageElement> read{line("Total", Box{100, 495, 200, 505})};
    EXPECT_EQ(LineBoxes::fit(read, ink)[0].box, (Box{100, 495, 200, 505}));
    // Alone, the same recognised line is sure, and lends its box even from afar.
    EXPECT_EQ(LineBoxes::fit(read, std::vector<PageElement>{ink[0]})[0].box, (Box{100, 100, 200, 110}));
}

TEST(LineBoxes, ARecognisedLineLendsItsBoxOnlyOnce) {
    const std::vector<PageElement> ink{line("Invoice 4471", Box{100, 100, 300, 120})};
    const std::vector<PageElement> read{line("Invoice 4471", Box{100, 100, 300, 120}),
                                        line("Invoice 4471", Box{100, 104, 300, 124})};
    const auto fitted = LineBoxes::fit(read, ink);
    EXPECT_EQ(fitted[0].box, (Box{100, 100, 300, 120}));
    // The second line is left to a slice of the same recognised line.
    EXPECT_EQ(fitted[1].box, (Box{100, 100, 300, 120}));
    // A read line without a box can still get one, from its text alone.
    const std::vector<PageElement> unboxed{line("Invoice 4471", std::nullopt)};
    EXPECT_EQ(LineBoxes::fit(unboxed, ink)[0].box, (Box{100, 100, 300, 120}));
}

} // namespace
} // namespace qor
