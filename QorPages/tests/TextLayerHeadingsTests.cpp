/*
 * Builds small pages of styled text in memory and checks which lines come back marked ### or ####.
 * Each line gets its own font entry, so size and weight vary line by line, and a long 10-point
 * line gives the short ones a body size to be measured against. Where a line must mix fonts or end
 * in CRLF, a test appends or edits the characters and their parallel arrays by hand.
 */
#include "QorPages/TextLayerHeadings.h"

#include <gtest/gtest.h>

using namespace qor;

namespace {

struct Styled {
    std::u32string text;
    double size;
    bool bold = false;
};

AttributedText page(const std::vector<Styled>& lines) {
    AttributedText out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int font = out.addFont({"Nimbus", lines[k].size, lines[k].bold});
        if (k > 0) out.append(U'\n', font);
        for (char32_t ch : lines[k].text) out.append(ch, font);
    }
    return out;
}

const std::u32string body = U"Body text that sets the common size of this page";

} // namespace

TEST(TextLayerHeadings, SizeThresholdAndLevels) {
    // 11.5 over a body of 10 is 1.15 times and gets a mark; 11.4, at 1.14, stays plain.
    EXPECT_EQ(TextLayerHeadings::marked(page({{U"Big", 11.5}, {body, 10}})), "### Big\n" + toUtf8(body));
    EXPECT_EQ(TextLayerHeadings::marked(page({{U"Near", 11.4}, {body, 10}})), "Near\n" + toUtf8(body));
    EXPECT_EQ(TextLayerHeadings::marked(page({{U"Top", 18}, {U"  Second", 14}, {body, 10}, {body, 10}})),
              "### Top\n#### Second\n" + toUtf8(body) + "\n" + toUtf8(body));
}

TEST(TextLayerHeadings, LengthLettersAndBold) {
    const std::u32string long121(121, U'x');
    const std::u32string bold81(81, U'B');
    EXPECT_EQ(TextLayerHeadings::marked(page({{long121, 18}, {body, 10}, {body, 10}})),
              toUtf8(long121) + "\n" + toUtf8(body) + "\n" + toUtf8(body));
    EXPECT_EQ(TextLayerHeadings::marked(page({{U"2024", 18}, {body, 10}})), "2024\n" + toUtf8(body));
    EXPECT_EQ(TextLayerHeadings::marked(page({{U"Account summary", 10, true}, {body, 10}})),
              "#### Account summary\n" + toUtf8(body));
    // Only the case of the first letter differs from the line above, and the mark is gone.
    EXPECT_EQ(TextLayerHeadings::marked(page({{U"account summary", 10, true}, {body, 10}})),
              "account summary\n" + toUtf8(body));
    EXPECT_EQ(TextLayerHeadings::marked(page({{bold81, 10, true}, {body, 10}})), toUtf8(bold81) + "\n" + toUtf8(body));
}

TEST(TextLayerHeadings, BoldIsJudgedOnRunsWithLetters) {
    AttributedText text;
    const int bold = text.addFont({"Nimbus-Bold", 10, true});
    const int regular = text.addFont({"Nimbus", 10, false});
    for (char32_t ch : std::u32string(U"Total ")) text.append(ch, bold);
    for (char32_t ch : std::u32string(U"2024")) text.append(ch, regular);
    EXPECT_TRUE(TextLayerHeadings::line(0, text.size(), text).bold);
    // Regular digits left the line bold; one regular letter is enough to end that.
    text.append(U'x', regular);
    EXPECT_FALSE(TextLayerHeadings::line(0, text.size(), text).bold);
}

TEST(TextLayerHeadings, LineEndsAndUnstyledText) {
    auto text = page({{U"Head", 18}, {U"", 10}, {U"  indented", 10}, {body, 10}});
    // Index 4 is the break after Head. It becomes \r with a \n put in at 5, and fontOf and boxes
    // grow at the same index to stay in step with the text.
    text.text[4] = U'\r';
    text.text.insert(5, 1, U'\n');
    text.fontOf.insert(text.fontOf.begin() + 5, text.fontOf[4]);
    text.boxes.insert(text.boxes.begin() + 5, std::nullopt);
    EXPECT_EQ(TextLayerHeadings::marked(text), "### Head\n\n  indented\n" + toUtf8(body));

    AttributedText plain;
    for (char32_t ch : std::u32string(U"a\r\nb")) plain.append(ch);
    EXPECT_EQ(TextLayerHeadings::marked(plain), "a\r\nb");
}
