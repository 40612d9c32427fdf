// The reader's second look against the scripted service: corrections put back by box and nearest
// text, and the handwriting review that keeps the lines of a cut reply.
#include "reading/PageSecondLook.h"

#include "reading/tests/ScriptedPageReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::HasSubstr;
using testing::LogLines;
using testing::pagePNG;
using testing::reply;
using testing::ScriptedReader;
using Json = nlohmann::json;

TEST(SecondLook, CorrectionsChangeTheLineWithTheirBoxAndNearestText) {
    // The third line's box is one unit off, so it matches nothing and is the one dropped. The
    // fourth has no text, so parsing discards it and the log counts only 3 back.
    ScriptedReader scripted(
        Json::array({reply("10 20 300 40 print|Total 1,234.00\n10 20 300 40 print|Tax 4.00\n11 20 300 40 print|x 1\n"
                           "10 20 300 40 print|")}));
    // The first two lines share a box, so the nearest text decides: each correction is one edit
    // away from its own line. "Thank you" has no digit and "Ref 77" has no box, so neither is
    // sent.
    const std::vector<PageElement> lines{{"Total 1,284.00", Box{10, 20, 300, 40}, "print"},
                                         {"Tax 84.00", Box{10, 20, 300, 40}, "print"},
                                         {"Thank you", Box{10, 50, 300, 70}, "print"},
                                         {"Ref 77", std::nullopt, "print"}};
    LogLines log;
    const auto merged =
        scripted.reader.secondLook().recheck(SharedBytes("%PDF"), 1, lines, "The items add up to {answer} 1,234.00.");
    EXPECT_EQ(merged[0].text, "Total 1,234.00");
    EXPECT_EQ(merged[1].text, "Tax 4.00");
    EXPECT_EQ(merged[2], lines[2]);
    EXPECT_EQ(merged[3], lines[3]);
    EXPECT_THAT(log.lines(),
                ::testing::Contains("read: page 2: second look: 2 sent, 3 back, 2 matched by box, 1 dropped"));
    const Json request = scripted.service.calls("generate").at(0).at("request");
    const std::string prompt = request.at("messages").at(0).at("content");
    // The mismatch itself contains "{answer}", which has to reach the model as written and not be
    // filled in.
    EXPECT_THAT(prompt, HasSubstr("don't agree: The items add up to {answer} 1,234.00. Look"));
    EXPECT_TRUE(prompt.ends_with(std::string(PageTranscript::allLinesAnswer) +
                                 "\n\n10 20 300 40 print|Total 1,284.00\n10 20 300 40 print|Tax 84.00"));
    EXPECT_EQ(request.at("maxTokens"), 4096);
    EXPECT_EQ(request.at("stopOnRepeat"), false);
    EXPECT_EQ(scripted.renders.at(0).dpi, 200);
    EXPECT_FALSE(scripted.renders.at(0).lineBoxes);

    const std::vector<PageElement> words{{"Thank you", Box{10, 50, 300, 70}, "print"}};
    // No line here holds a number, so the lines come back unchanged and no request goes out: the
    // call count stays at 1.
    EXPECT_EQ(scripted.reader.secondLook().recheck(SharedBytes("%PDF"), 1, words, "x"), words);
    EXPECT_EQ(scripted.service.calls("generate").size(), 1u);
}

TEST(SecondLook, MergeByBoxPairsEachLineOnce) {
    const std::vector<PageElement> lines{{"Total 1,284.00", Box{10, 20, 300, 40}, "print"}};
    // Both replies carry the line's box, but a line takes only one of them. The first is one edit
    // away and wins; the second is left over, so one match is counted.
    const auto [merged, matched] = PageSecondLook::mergeByBox(
        lines, {{"Total 1,234.00", Box{10, 20, 300, 40}, "print"}, {"Total 9", Box{10, 20, 300, 40}, "print"}},
        [](const PageElement&) { return true; });
    EXPECT_EQ(merged[0].text, "Total 1,234.00");
    EXPECT_EQ(matched, 1u);
    // The distance is counted in characters: ü to u is one replacement, where UTF-8 bytes would
    // give 2.
    EXPECT_EQ(PageSecondLook::editDistance("Grüße", "Gruße"), 1u);
    EXPECT_EQ(PageSecondLook::editDistance("", "abc"), 3u);
}

TEST(SecondLook, HandwritingReviewKeepsTheLinesWhenTheReplyIsCut) {
    // Both replies hold the same text and differ only in the first one's stop reason, so it is the
    // cut alone that makes the first review leave the elements as they were.
    ScriptedReader scripted(
        Json::array({reply("10 20 300 40 print|$46.00", "maxTokens"), reply("10 20 300 40 print|$46.00")}));
    std::vector<PageElement> elements{{"$45.00", Box{10, 20, 300, 40}, "handwritten"},
                                      {"Paid", Box{10, 50, 300, 70}, "handwritten"}};
    const auto before = elements;
    scripted.reader.secondLook().handwritingReview(elements, pagePNG);
    EXPECT_EQ(elements, before);
    scripted.reader.secondLook().handwritingReview(elements, pagePNG);
    EXPECT_EQ(elements[0].text, "$46.00");
    const std::string prompt =
        scripted.service.calls("generate").at(0).at("request").at("messages").at(0).at("content");
    // Only the line with digits is sent; "Paid" stays out of the prompt.
    EXPECT_EQ(prompt, std::string(PageTranscript::handwritingPrompt) + "\n\n10 20 300 40 handwritten|$45.00");
}

} // namespace
} // namespace qor
