// The transcript line format: replies as models really write them (stray bars, labelled and
// comma-separated numbers, code fences, boxes out of range, non-ASCII text), and the requests that
// carry lines back to the model.
#include "reading/PageTranscript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::IsEmpty;

// An empty element means the line is dropped altogether. That differs from an element without a
// box, where the text is kept and only its place on the page is unknown.
struct LineCase {
    const char* line;
    std::optional<PageElement> element;
};

// The fixture holds nothing itself; it gives the test its parameter type, so each row of the table
// below runs and fails as a test of its own.
class ParseLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, GivesTheElementOrNothing) {
    EXPECT_EQ(PageTranscript::parseLine(GetParam().line), GetParam().element) << GetParam().line;
}

// Left, top, right and bottom, shared by most rows. Rows that spell out their own box show what
// happens to odd numbers: -5 and 1200 are pulled in to 0 and 1000, while a right edge left of the
// left edge is kept as it came.
const Box box{10, 20, 300, 40};

// Where a type stands both before and after the numbers, a leading "handwritten" beats "print" but
// gives way to "stamp". An unknown word such as "a1" is no type, so it stays in the text with its
// bar, and the type falls back to "text". Three numbers lose the box but keep type and text, while
// a number too large for 64 bits leaves the whole line as plain text. A bare fence is dropped, yet
// "```json" is kept as text.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseLine,
    ::testing::Values(LineCase{"10 20 300 40 print|Total due", PageElement{"Total due", box, "print"}},
                      LineCase{"x10 y20 x300 y40 print|Total", PageElement{"Total", box, "print"}},
                      LineCase{"10, 20, 300, 40, print|Total", PageElement{"Total", box, "print"}},
                      LineCase{"10 20 300 40|Total", PageElement{"Total", box, "text"}},
                      LineCase{"10 20 300 40 print | Total", PageElement{"Total", box, "print"}},
                      LineCase{"print 10 20 300 40 Total", PageElement{"Total", box, "print"}},
                      LineCase{"handwritten 10 20 300 40 print|$45.00", PageElement{"$45.00", box, "handwritten"}},
                      LineCase{"handwritten 10 20 300 40 stamp|PAID", PageElement{"PAID", box, "stamp"}},
                      LineCase{"10 20 300 40 checkbox|[x] Yes", PageElement{"[x] Yes", box, "checkbox"}},
                      LineCase{"10 20 300 40 a1|b", PageElement{"a1|b", box, "text"}},
                      LineCase{"10 20 300 40 printed|Paid", PageElement{"Paid", box, "print"}},
                      LineCase{"10 20 300 40", std::nullopt}, LineCase{"10 20 300 40 print|", std::nullopt},
                      LineCase{"10 20 300 40 print|   ", std::nullopt},
                      LineCase{"-5 20 1200 40 print|x", PageElement{"x", Box{0, 20, 1000, 40}, "print"}},
                      LineCase{"300 20 10 40 print|x", PageElement{"x", Box{300, 20, 10, 40}, "print"}},
                      LineCase{"10 20 300 print|x", PageElement{"x", std::nullopt, "print"}},
                      LineCase{"Hello world", PageElement{"Hello world", std::nullopt, "text"}},
                      LineCase{"12 34 total", PageElement{"12 34 total", std::nullopt, "text"}},
                      LineCase{"10 20 300 40 print|a | b | c", PageElement{"a | b | c", box, "print"}},
                      LineCase{"  \t10 20 300 40 handwritten|Grüße, 3/4 \u00a0",
                               PageElement{"Grüße, 3/4", box, "handwritten"}},
                      LineCase{"10 20 300 40 print|Summe\r", PageElement{"Summe", box, "print"}},
                      LineCase{"10 20 300 40 print|a\tb", PageElement{"a\tb", box, "print"}},
                      LineCase{"99999999999999999999 20 300 40 print|x",
                               PageElement{"99999999999999999999 20 300 40 print|x", std::nullopt, "text"}},
                      LineCase{"```", std::nullopt}, LineCase{"```json", PageElement{"```json", std::nullopt, "text"}},
                      LineCase{"(no text)", std::nullopt}, LineCase{"  ", std::nullopt}));

TEST(PageTranscript, ReplyParsesLineByLineAndDropsWhatCarriesNothing) {
    EXPECT_THAT(PageTranscript::parse("(no text)"), IsEmpty());
    EXPECT_THAT(PageTranscript::parse(""), IsEmpty());
    EXPECT_THAT(PageTranscript::parse("\n\n  \n```\n\t\n"), IsEmpty());
    const auto elements =
        PageTranscript::parse("```\n112 40 488 61 print|Invoice #: 4471\n\n\n520 900 700 940 signature|J. Smith\n```");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0], (PageElement{"Invoice #: 4471", Box{112, 40, 488, 61}, "print"}));
    EXPECT_EQ(elements[1].type, "signature");
}

// A reply given as a structure is the page's lines: scalars each a line, a list within a list a
// table's row; what only looks like one stays as written.
TEST(PageTranscript, AReplyGivenAsAStructureIsReadAsItsLines) {
    // Only the texts are compared here, so these cases say nothing about the boxes or types of the
    // lines.
    const auto texts = [](std::string_view reply) {
        std::vector<std::string> out;
        for (const PageElement& element : PageTranscript::parse(reply)) out.push_back(element.text);
        return out;
    };
    using Lines = std::vector<std::string>;
    // Keys are left out and values keep their order. The inner lists under "rows" become one line
    // each with a tab between cells, while the strings directly under "header" are separate lines.
    EXPECT_EQ(
        texts("{'header': ['Marlow Tools', '88 Quay Lane, Dover', 'Reg 2'], 'rows': [['Claw hammer', "
              "'14.99'], ['Nails 200pcs', '3.25']], 'total': '18.24'}"),
        (Lines{"Marlow Tools", "88 Quay Lane, Dover", "Reg 2", "Claw hammer\t14.99", "Nails 200pcs\t3.25", "18.24"}));
    // Objects within a list are not joined into rows: each value is its own line. 2.40 keeps its
    // last zero, so the number has to be taken as written and not converted and printed again;
    // null gives no line, and the escaped quotes lose their backslashes.
    EXPECT_EQ(texts(R"([{"Artikel": "Brot", "Preis": 2.40}, {"Artikel": "Kaffee \"Hausmarke\"", "Preis": null}])"),
              (Lines{"Brot", "2.40", "Kaffee \"Hausmarke\""}));
    // Cut short by the token limit: what it holds so far.
    EXPECT_EQ(texts("{'rows': [['Baguette', '1,30'], ['Croissant', '1,"), (Lines{"Baguette\t1,30", "Croissant\t1,"}));
    // Quotes that don't pair: each string still a line, an apostrophe within a word kept.
    EXPECT_EQ(
        texts(R"({'header': ['Marlow's Tools', 'Reg 2'], 'rows': [['TOTAL', '30', 'VISA****4417", "** --", '']]})"),
        (Lines{"Marlow's Tools", "Reg 2", "TOTAL", "30", "VISA****4417", "** --"}));
    // A box before it keeps its place for every line.
    const auto boxed = PageTranscript::parse("100 80 900 120 print|['Pharmacie du Port', 'TOTAL 12,90']");
    ASSERT_EQ(boxed.size(), 2u);
    EXPECT_EQ(boxed[1], (PageElement{"TOTAL 12,90", Box{100, 80, 900, 120}, "print"}));
    // Brackets alone don't make a structure. "[1]" and "[stamp]" have text after them,
    // "{Signature}" has neither key nor quotes, and the last one is well formed but followed by
    // more words, so each must come back unchanged as one line.
    for (const char* line : {"[1] Total 12.30", "{Signature}", "[stamp] PAID 3 March", "{'a': 1} and more"})
        EXPECT_EQ(texts(line), Lines{line}) << line;
}

TEST(PageTranscript, RenderedLinesParseBackToTheSameElements) {
    // The two elements are the awkward ones for a round trip: a text with a bar of its own, and a
    // line without a box.
    const std::vector<PageElement> elements{{"Total | 1,284.00", Box{10, 20, 300, 40}, "print"},
                                            {"Paid 3/4", std::nullopt, "handwritten"}};
    // Only the first bar ends the type, so the bar within "Total | 1,284.00" survives parsing.
    // Without a box the line begins with the space that would have followed the numbers, and
    // parsing accepts that too.
    EXPECT_EQ(PageTranscript::render(elements), "10 20 300 40 print|Total | 1,284.00\n handwritten|Paid 3/4");
    EXPECT_EQ(PageTranscript::parse(PageTranscript::render(elements)), elements);
    EXPECT_EQ(PageTranscript::render({}), "");
    // The second argument replaces the element's own type in the output and leaves the element as
    // it is.
    EXPECT_EQ(PageTranscript::renderLine(elements[0], "handwritten"), "10 20 300 40 handwritten|Total | 1,284.00");
}

TEST(PageTranscript, PromptsHaveTheirFixedLengths) {
    // Lengths are in bytes, so any edit to a prompt, even to its spacing, has to be matched by a
    // new number here.
    EXPECT_EQ(std::string(PageTranscript::readPrompt).size(), 2304u);
    // The end of the counted range is the length checked just above; the two numbers have to
    // change together.
    EXPECT_EQ(std::count(PageTranscript::readPrompt, PageTranscript::readPrompt + 2304, '\n'), 11);
    EXPECT_EQ(std::string(PageTranscript::handwritingPrompt).size(), 508u);
    EXPECT_EQ(std::string(PageTranscript::numbersPrompt).size(), 530u);
    EXPECT_EQ(std::string(PageTranscript::picturePrompt).size(), 341u);
    EXPECT_EQ(std::string(PageTranscript::allLinesAnswer).size(), 97u);
    EXPECT_EQ(std::string(PageTranscript::correctionsAnswer).size(), 162u);
    EXPECT_EQ(PageTranscript::lineTypes().size(), 20u);
}

TEST(PageTranscript, RequestsCarryTheirSettingsAndAFreshIdentifier) {
    const Bytes png{0x89, 'P', 'N', 'G'};
    const GenerateRequest read = PageTranscript::readRequest(png, 8192, 0.3f);
    EXPECT_EQ(read.id.size(), 36u);
    // The same picture and the same limit still give another identifier, so it can't be derived
    // from the contents of the request.
    EXPECT_NE(read.id, PageTranscript::readRequest(png, 8192, 0).id);
    // This one stops the test, because the lines after it index the first message.
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(read.messages[0].role, "user");
    EXPECT_EQ(read.messages[0].content, PageTranscript::readPrompt);
    EXPECT_EQ(read.image, png);
    EXPECT_EQ(read.maxTokens, 8192);
    EXPECT_FLOAT_EQ(read.temperature, 0.3f);
    EXPECT_FLOAT_EQ(read.repeatPenalty, 1.1f);
    EXPECT_TRUE(read.stopOnRepeat);
    // The remaining settings have to be left unset. They are checked in one expression, so a
    // failure doesn't tell which of them was set.
    EXPECT_FALSE(read.jsonSchema || read.interactive || read.compactJSON || read.cachedPrefixMessages);

    const GenerateRequest picture = PageTranscript::pictureRequest(png);
    EXPECT_EQ(picture.maxTokens, 384);
    EXPECT_FALSE(picture.stopOnRepeat);

    // The element comes in as "print" but is sent as "handwritten": this request labels its lines
    // itself and ignores the type they had.
    const GenerateRequest review = PageTranscript::handwritingRequest(png, {{"45.00", Box{1, 2, 3, 4}, "print"}});
    EXPECT_EQ(review.messages[0].content,
              std::string(PageTranscript::handwritingPrompt) + "\n\n1 2 3 4 handwritten|45.00");
    EXPECT_EQ(review.maxTokens, 1024);
}

TEST(PageTranscript, NumbersRequestFillsTheAnswerBeforeTheMismatch) {
    const std::vector<PageElement> lines{{"Total 1,284.00", Box{10, 20, 300, 40}, "print"}};
    // The mismatch holds the very marker that the prompt uses for its answer format. Were it
    // inserted first, the filling of the marker would also reach into the mismatch, and the search
    // for its unchanged words below would fail.
    const std::string mismatch = "The items add up to {answer} 1,234.00, not 1,284.00.";
    for (const bool onlyCorrections : {false, true}) {
        // The picture is left empty, as only the message text and the token limit are looked at.
        const GenerateRequest request = PageTranscript::numbersRequest({}, lines, mismatch, onlyCorrections);
        const std::string& text = request.messages[0].content;
        const std::string answer = onlyCorrections ? PageTranscript::correctionsAnswer : PageTranscript::allLinesAnswer;
        // The lines come last, after the answer format and a blank line, whichever of the two
        // formats is asked for.
        EXPECT_TRUE(text.ends_with(answer + "\n\n10 20 300 40 print|Total 1,284.00")) << text;
        EXPECT_NE(text.find("don't agree: " + mismatch + " Look"), std::string::npos);
        EXPECT_EQ(request.maxTokens, 4096);
    }
}

} // namespace
} // namespace qor
