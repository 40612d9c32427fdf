/*
 * Checks that a page failure keeps its fields on two routes. The first test turns failures into
 * their texts with text() and reads them back with pageFailure(), then offers texts that resemble
 * the known ones and must give nothing. The second sends the fields through a PageReply encoded as
 * JSON, and decodes replies whose failure is absent or uses words this build does not know. Both
 * tests build their failures with one positional helper.
 */
#include "services/MessageCoding.h"
#include "services/PageFailure.h"
#include "services/PageMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor {
namespace {

using Kind = PageFailure::Kind;
using Step = PageFailure::Step;

// Callers pass {} for a field they skip, which leaves that optional empty. Page, pages and limit
// share one type, so an argument in the wrong position still compiles.
PageFailure failure(Kind kind, std::optional<std::int64_t> page = std::nullopt,
                    std::optional<std::int64_t> pages = std::nullopt, std::optional<double> seconds = std::nullopt,
                    std::optional<std::int64_t> limit = std::nullopt, std::optional<Step> step = std::nullopt) {
    return {kind, page, pages, seconds, limit, step};
}

// The texts are those the page service and its client have always written, which libraries hold
// and peers of earlier builds read; each reads back into the fields it was written from.
TEST(PageFailure, ItsTextIsTheServicesOwnAndReadsBackIntoItsFields) {
    // Page fields count from one, but the "cannot render" text counts from zero: page 3 of 12 is
    // written as "page 2 of 12", while the time texts keep page 3 as 3. The form of the seconds
    // matters as well: 65 without a decimal reads back as tooLong with no step, whereas 120.0 and
    // 0.001 read back as deadline.
    const std::vector<std::pair<PageFailure, std::string>> cases{
        {failure(Kind::unreadable), "not a readable PDF"},
        {failure(Kind::passwordProtected), "the PDF is password-protected"},
        {failure(Kind::noPages), "the PDF has no pages"},
        {failure(Kind::treeLoops), "the PDF's page tree leads back into itself"},
        {failure(Kind::treeTooDeep, {}, {}, {}, 64), "the PDF's page tree is nested more than 64 levels deep"},
        {failure(Kind::treeTooLarge, {}, {}, {}, 1'000'000), "the PDF's page tree holds more than 1,000,000 entries"},
        {failure(Kind::undrawn, 1, 1), "cannot render page 0 of 1"},
        {failure(Kind::undrawn, 3, 12), "cannot render page 2 of 12"},
        {failure(Kind::tooLong, 3, {}, 60, {}, Step::draw), "page 3 took longer than 60 seconds to draw"},
        {failure(Kind::tooLong, 1, {}, 1, {}, Step::readText), "page 1 took longer than 1 seconds to read its text"},
        {failure(Kind::tooLong, 2, {}, 110, {}, Step::recognize),
         "page 2 took longer than 110 seconds to recognize its text"},
        {failure(Kind::tooLong, 9, {}, 60, {}, Step::measure), "page 9 took longer than 60 seconds to measure"},
        {failure(Kind::tooLong, 4, {}, 65), "page 4 took longer than 65 seconds"},
        {failure(Kind::deadline, 7, {}, 120), "page 7 took longer than 120.0 seconds"},
        {failure(Kind::deadline, 1, {}, 0.001), "page 1 took longer than 0.001 seconds"},
    };
    for (const auto& [named, said] : cases) {
        EXPECT_EQ(text(named), said);
        // The reverse trip compares whole failures, so a field lost or invented while reading the
        // text fails here even when the kind is right.
        EXPECT_EQ(pageFailure(said), named) << said;
    }
    EXPECT_EQ(pageTreeWords(failure(Kind::treeTooLarge, {}, {}, {}, 1'000'000)),
              "page tree holds more than 1,000,000 entries");
    // The answer follows from the kind: it holds here although no limit is set.
    EXPECT_TRUE(failure(Kind::treeTooDeep).refusesPageTree());
    EXPECT_FALSE(failure(Kind::noPages).refusesPageTree());
    // A single unexpected piece, such as a trailing "(damaged)", an "x" for a number, the step
    // "paint" or an exponent, must make the whole text unrecognized, not yield a failure with some
    // fields missing.
    for (const char* other : {"", "the PDF's page tree is lovely", "cannot render page 1 of 3 (damaged)",
                              "cannot render page x of 3", "page 1 took longer than 100 seconds to paint",
                              "page 1 took longer than 1e-05 seconds", "model took longer than 120 seconds",
                              "not enough memory to read page 4", "the PDF's page tree holds more than many entries"})
        EXPECT_EQ(pageFailure(other), std::nullopt) << other;
}

// The fields travel beside the error's text; a reply of a build that sends none, or a kind or
// step this build does not know, still decodes.
TEST(PageFailure, TravelsInTheReplyAndAnUnknownKindStillDecodes) {
    PageReply reply;
    reply.error = "the PDF's page tree is nested more than 64 levels deep";
    reply.errorCode = ErrorCode::tooLarge;
    reply.failure = failure(Kind::treeTooDeep, {}, {}, {}, 64);
    const std::string written = MessageCoding::encode(reply);
    // The brace right after 64 shows that the empty fields, page, pages, seconds and step, leave
    // no key in the JSON.
    EXPECT_NE(written.find(R"("failure":{"kind":"treeTooDeep","limit":64})"), std::string::npos) << written;
    EXPECT_EQ(MessageCoding::decode<PageReply>(written).failure, reply.failure);
    reply.failure = failure(Kind::tooLong, 2, {}, 60, {}, Step::recognize);
    EXPECT_EQ(MessageCoding::decode<PageReply>(MessageCoding::encode(reply)).failure, reply.failure);

    // The error text is one that pageFailure() can read, yet the decoded failure stays empty:
    // decoding does not derive the fields from the text.
    const std::string earlier =
        R"({"pageCount":0,"pixelWidth":0,"pixelHeight":0,"renderSeconds":0,"recognizeSeconds":0,"paragraphs":0,"tables":[],"lines":[],"imageCoverage":0,"pictures":[],"source":"vision","error":"the PDF has no pages","errorCode":"noPages"})";
    EXPECT_EQ(MessageCoding::decode<PageReply>(earlier).failure, std::nullopt);
    for (const char* newer : {R"({"kind":"treeTooWide","limit":9})", R"({"kind":"tooLong","page":1,"step":"paint"})"}) {
        std::string blob = earlier;
        // Inserting before the last character puts the new key inside the object's closing brace,
        // so the reply stays valid JSON.
        blob.insert(blob.size() - 1, std::string(R"(,"failure":)") + newer);
        // An unknown step changes the kind too: tooLong with "paint" becomes other, not tooLong
        // without a step.
        EXPECT_EQ(MessageCoding::decode<PageReply>(blob).failure->kind, Kind::other) << newer;
    }
}

} // namespace
} // namespace qor
