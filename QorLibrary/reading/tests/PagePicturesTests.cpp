// The pictures of a text-layer page: chosen by their share of the page and described on one line.
#include "reading/PagePictures.h"

#include "reading/tests/ScriptedPageReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;
using testing::reply;
using testing::ScriptedReader;
using Json = nlohmann::json;

TEST(Pictures, ChosenByAreaAndDescribedOnOneLine) {
    PageReply page;
    page.pictures = {{0, 0, 400, 500},  {0, 0, 1000, 600}, {0, 0, 500, 800},    {0, 0, 1000, 100},
                     {0, 0, 500, 1000}, {0, 0, 400, 500},  {0, 0, 100, 100, 5}, {500, 0, 0, 500}};
    const auto elements = PagePictures::pictureElements(page);
    ASSERT_TRUE(elements);
    std::vector<Box> boxes;
    for (const auto& e : *elements) boxes.push_back(*e.box);
    // 40%, 20% and exactly 10%; 60% and exactly 50% are the page itself.
    EXPECT_THAT(boxes, ElementsAre(Box{0, 0, 500, 800}, Box{0, 0, 400, 500}, Box{0, 0, 1000, 100}));
    EXPECT_FALSE(PagePictures::pictureElements(PageReply{}));

    ScriptedReader scripted(Json::array({reply("  A bar chart\n\n of  monthly\u00a0costs.\n", "maxTokens")}));
    EXPECT_EQ(scripted.reader.pictures().describe(SharedBytes("%PDF"), 0, Box{0, 0, 500, 800}),
              "A bar chart of monthly costs.");
    EXPECT_EQ(scripted.renders.at(0).crop, (Box{0, 0, 500, 800}));
    const Json request = scripted.service.calls("generate").at(0).at("request");
    EXPECT_EQ(request.at("messages").at(0).at("content"), PageTranscript::picturePrompt);
    EXPECT_EQ(request.at("maxTokens"), 384);
}

} // namespace
} // namespace qor
