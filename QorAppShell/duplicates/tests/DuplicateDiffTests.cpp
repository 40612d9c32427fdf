// The lines one document prints and another lacks: matched by letters and digits anywhere in the
// other document, each line there answering for one line here.
#include "duplicates/DuplicateDiff.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// The default box matters: a line without one is never listed as differing, so a test that leaves
// it out must pass std::nullopt on purpose.
PageElement line(const std::string& text, std::optional<Box> box = Box{100, 100, 900, 130},
                 const std::string& type = "line") {
    return {text, std::move(box), type};
}

// Flattens the pages but puts the page index, counted from 0, before each text, so a line reported
// on the wrong page fails the comparison. Coffee 3.50 on the second page reads 1:Coffee 3.50.
std::vector<std::string> texts(const DocumentLines& pages) {
    std::vector<std::string> out;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const PageElement& e : pages[p]) out.push_back(std::to_string(p) + ":" + e.text);
    return out;
}

// Each case is checked in both directions. With three coffees against two, the two on page 0 use
// up both counterparts and the one on page 1 is left over; the other way round nothing is left.
// Accents and digits of other scripts are compared as they are, so é doesn't match e.
TEST(DuplicateDiff, LinesWithoutACounterpartInTheOtherDocument) {
    const PageElement picture = line("Logo", Box{0, 0, 100, 100}, "picture");
    const struct {
        const char* name;
        DocumentLines a, b;
        std::vector<std::string> onlyA, onlyB;
    } cases[] = {
        {"reordered and moved to another page",
         {{line("Invoice 17"), line("Total 20.00")}, {line("Thank you")}},
         {{line("Thank you"), line("Total 20.00")}, {line("Invoice 17")}},
         {},
         {}},
        {"case, spacing and punctuation", {{line("TOTAL DUE:")}}, {{line("Total due")}}, {}, {}},
        {"amount punctuation", {{line("Total: $1,234.56")}}, {{line("total 1 234,56")}}, {}, {}},
        {"three times against twice",
         {{line("Coffee 3.50"), line("Coffee 3.50")}, {line("Coffee 3.50")}},
         {{line("Coffee 3.50"), line("Coffee 3.50")}},
         {"1:Coffee 3.50"},
         {}},
        {"punctuation only and pictures", {{line("-------"), picture, line("Same")}}, {{line("Same")}}, {}, {}},
        {"a changed figure",
         {{line("Amount 10.00"), line("Ref A")}},
         {{line("Amount 12.00"), line("Ref A")}},
         {"0:Amount 10.00"},
         {"0:Amount 12.00"}},
        {"lines without a box are never listed", {{line("Only here", std::nullopt)}}, {{line("Else")}}, {}, {"0:Else"}},
        {"accented letters and other scripts count",
         {{line("Café Überweisung"), line("合計 ١٢٣")}},
         {{line("cafe uberweisung"), line("合計 123")}},
         {"0:Café Überweisung", "0:合計 ١٢٣"},
         {"0:cafe uberweisung", "0:合計 123"}},
        {"no pages at all", {}, {{line("Receipt")}, {line("Page two")}}, {}, {"0:Receipt", "1:Page two"}},
    };
    for (const auto& c : cases) {
        // The keys are made once per document and serve both directions, with the document's own
        // keys passed first.
        const LineKeys ka = lineKeys(c.a), kb = lineKeys(c.b);
        const DocumentLines onlyA = differingLines(c.a, ka, kb), onlyB = differingLines(c.b, kb, ka);
        // The result keeps an entry for each page, even an empty one, so that its indexes are
        // still page numbers.
        EXPECT_EQ(onlyA.size(), c.a.size()) << c.name;
        EXPECT_EQ(texts(onlyA), c.onlyA) << c.name;
        EXPECT_EQ(texts(onlyB), c.onlyB) << c.name;
    }
}

TEST(DuplicateDiff, KeysKeepLettersAndDigitsOfAnyScript) {
    // This amount and the one below differ in their separators, yet both reduce to the digits
    // 123456; the word total stays in front of the first.
    EXPECT_EQ(lineKey(line("Total: $1,234.56")), "total123456");
    EXPECT_EQ(lineKey(line("1 234,56")), "123456");
    // Capitals are lowered with their accents kept: É becomes é and not e.
    EXPECT_EQ(lineKey(line("ÉTÉ 2026")), "été2026");
    // Text without letters or digits has no key at all rather than an empty one; with empty keys,
    // two rows of dashes would match each other.
    EXPECT_EQ(lineKey(line("— · —")), std::nullopt);
    EXPECT_EQ(lineKey(line("Logo", Box{0, 0, 1, 1}, "picture")), std::nullopt);
}

// Pages with pictures only, no elements or elements that don't decode are read from their text.
TEST(DuplicateDiff, PagesWithoutTextElementsAreReadFromTheirText) {
    // The empty line must vanish, while the spaces around Second must stay.
    const std::string text = "First line\n\n  Second  \nThird";
    const std::vector<std::string> fromText = {"First line", "  Second  ", "Third"};
    const struct {
        const char* name;
        std::optional<std::string> json;
        std::vector<std::string> lines;
    } cases[] = {
        {"no elements", std::nullopt, fromText},
        {"an empty list", "[]", fromText},
        {"pictures only", R"([{"text":"Logo","box":[0,0,10,10],"type":"picture"}])", fromText},
        {"damaged", R"([{"text":"Lo)", fromText},
        {"text elements",
         R"([{"text":"Logo","box":[0,0,10,10],"type":"picture"},{"text":"Hello","box":[1,2,3,4],"type":"line"}])",
         {"Logo", "Hello"}},
    };
    for (const auto& c : cases) {
        const auto lines = pageLines(c.json, text);
        std::vector<std::string> got;
        for (const PageElement& e : lines) got.push_back(e.text);
        EXPECT_EQ(got, c.lines) << c.name;
        // Picks out the cases that fell back to the text. In the last case one text element is
        // enough for the elements to be used, and the picture's Logo is then kept among them.
        if (c.lines == fromText)
            for (const PageElement& e : lines) {
                // Plain text has no positions, so these lines must come without a box and not with
                // a made-up one.
                EXPECT_FALSE(e.box) << c.name;
                EXPECT_EQ(e.type, "text") << c.name;
            }
    }
}

TEST(DuplicateDiff, TheCountIsWritten) {
    EXPECT_EQ(linesDifferText(3), QStringLiteral("3 lines differ"));
    EXPECT_EQ(linesDifferText(1), QStringLiteral("1 line differs"));
    // Zero takes the plural; 1 alone has its own form.
    EXPECT_EQ(linesDifferText(0), QStringLiteral("0 lines differ"));
}

} // namespace
} // namespace qor
