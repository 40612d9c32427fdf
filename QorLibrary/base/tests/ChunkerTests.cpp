// The chunker on Markdown of the shapes reading produces: headings, summaries, long paragraphs,
// tables with captions, non-ASCII text counted as the person sees it.
#include "base/Chunker.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

std::vector<std::size_t> lengths(const std::vector<Chunk>& chunks) {
    std::vector<std::size_t> out;
    for (const Chunk& c : chunks) out.push_back(Chunker::length(c.text));
    return out;
}

TEST(ChunkerTest, NothingToIndexGivesNoChunks) {
    for (const char* markdown : {"", "\n\n  \t\n", "# Just a title", "## Title\n\n"})
        EXPECT_TRUE(Chunker::chunks(markdown, "Caller").empty()) << markdown;
}

TEST(ChunkerTest, ALeadingTitleNamesTheDocumentAndALaterOneIsASection) {
    const auto titled = Chunker::chunks("# Water bill\n\nAmount due 42.10.", "Caller");
    ASSERT_EQ(titled.size(), 1u);
    EXPECT_EQ(titled[0].context, "Document: Water bill");
    EXPECT_TRUE(titled[0].section.empty());

    const auto late = Chunker::chunks("Intro line.\n\n# Water bill\n\nAmount due.", "Caller");
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[1].context, "Document: Caller\nSection: Water bill");
    EXPECT_EQ(late[1].parent, 1);
}

TEST(ChunkerTest, HeadingsNestAndALevelOneHeadingReplacesTheStack) {
    const auto chunks = Chunker::chunks("# Doc\n\nA.\n\n## Costs\n\n### Water\n\nB.\n\n# Other\n\nC.", "t");
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].section, (std::vector<std::string>{"Costs", "Water"}));
    EXPECT_EQ(chunks[1].context, "Document: Doc\nSection: Costs > Water");
    EXPECT_EQ(chunks[2].section, (std::vector<std::string>{"Other"}));
}

TEST(ChunkerTest, ABoldFirstParagraphSummarisesAndStaysInTheText) {
    const auto chunks =
        Chunker::chunks("**Monthly water bill of 42.10.**\n\nDetails follow.\n\n## Usage\n\nMore.", "Bill");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].context, "Document: Bill\nSummary: Monthly water bill of 42.10.");
    EXPECT_EQ(chunks[0].text, "**Monthly water bill of 42.10.**\n\nDetails follow.");
    EXPECT_EQ(chunks[1].context, "Document: Bill\nSection: Usage\nSummary: Monthly water bill of 42.10.");
}

TEST(ChunkerTest, ParagraphsShareAChunkUpToTheLimitAndLongOnesAreCut) {
    struct Case {
        std::vector<std::size_t> paragraphs;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {{5000}, {2000, 2000, 1000}},
        {{1000, 998}, {2000}},
        {{1000, 999}, {1000, 999}},
        {{4500, 300}, {2000, 2000, 802}},
    };
    for (const Case& c : cases) {
        std::string markdown;
        for (std::size_t n : c.paragraphs) markdown += (markdown.empty() ? "" : "\n\n") + repeated("x", n);
        EXPECT_EQ(lengths(Chunker::chunks(markdown, "t")), c.expected) << c.paragraphs.size();
    }
}

TEST(ChunkerTest, LengthsCountWhatThePersonSeesAsOneCharacter) {
    // "é" written as e and a combining accent, a family emoji of seven code points, and CRLF.
    EXPECT_EQ(Chunker::length("e\u0301"), 1u);
    EXPECT_EQ(Chunker::length("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u);
    EXPECT_EQ(Chunker::length("a\r\nb"), 3u);
    const std::string accented = repeated("e\u0301", 2500);
    const auto chunks = Chunker::chunks(accented, "t");
    EXPECT_EQ(lengths(chunks), (std::vector<std::size_t>{2000, 500}));
    EXPECT_EQ(chunks[0].text + chunks[1].text, accented); // no cluster torn apart
}

TEST(ChunkerTest, SentencesEndAtStopsAndLineBreaksWhenAParagraphIsCut) {
    // The second blank follows a dropped blank, not a stop, so it stays.
    EXPECT_EQ(Chunker::sentences("One. Two!  Three?\nFour"),
              (std::vector<std::string>{"One.", "Two!", " Three?", "Four"}));
    const std::string sentence = repeated("w", 1500) + ".";
    const auto chunks = Chunker::chunks(sentence + " " + sentence + "\n" + sentence, "t");
    EXPECT_EQ(lengths(chunks), (std::vector<std::size_t>{1501, 1501, 1501}));
}

TEST(ChunkerTest, EveryTableChunkRepeatsCaptionAndHeader) {
    std::string markdown = "Transactions in March\n| Date | Merchant | Amount |\n| --- | --- | --- |\n";
    for (int i = 0; i < 120; ++i)
        markdown +=
            "| 2026-03-" + std::to_string(10 + i % 20) + " | Corner Market no " + std::to_string(i) + " | 12.50 |\n";
    const auto chunks = Chunker::chunks(markdown, "t");
    ASSERT_GT(chunks.size(), 1u);
    for (const Chunk& c : chunks) {
        EXPECT_EQ(c.kind, Chunk::Kind::table);
        EXPECT_TRUE(c.text.starts_with("Transactions in March\n| Date | Merchant | Amount |\n| --- | --- | --- |\n"));
        EXPECT_LE(Chunker::length(c.text), Chunker::tableLimit);
    }
}

TEST(ChunkerTest, ATableWithoutSeparatorHasNoHeaderAndALongCaptionStaysAParagraph) {
    const auto plain = Chunker::chunks("Caption\n| a | b |\n| c | d |", "t");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "Caption\n| a | b |\n| c | d |");
    const std::string caption = repeated("c", 401);
    const auto longCaption = Chunker::chunks(caption + "\n| a |\n| --- |\n| b |", "t");
    ASSERT_EQ(longCaption.size(), 2u);
    EXPECT_EQ(longCaption[0].kind, Chunk::Kind::text);
    EXPECT_EQ(longCaption[1].text, "| a |\n| --- |\n| b |");
}

TEST(ChunkerTest, ParentGroupsHoldAboutSixThousandCharacters) {
    std::string markdown = "## One\n\n";
    for (int i = 0; i < 4; ++i) markdown += repeated("y", 1800) + "\n\n";
    markdown += "## Two\n\nShort.";
    const auto chunks = Chunker::chunks(markdown, "t");
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].parent, 0);
    EXPECT_EQ(chunks[2].parent, 0);
    EXPECT_EQ(chunks[3].parent, 1);
    EXPECT_EQ(chunks[4].parent, 2); // a new section starts a new passage
}

TEST(ChunkerTest, BlocksSplitAtTableAndParagraphBoundaries) {
    using K = Chunker::Block::Kind;
    const auto blocks = Chunker::blocks("text\n| a |\nmore\n####### seven\n#nospace\n###   \n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].kind, K::paragraph);
    EXPECT_EQ(blocks[1].kind, K::table);
    EXPECT_EQ(blocks[2].kind, K::paragraph);
    EXPECT_EQ(blocks[2].lines[0], "more\n####### seven\n#nospace\n###");
    EXPECT_EQ(Chunker::heading("##  Totals  "), std::make_optional(std::make_pair(2, std::string("Totals"))));
}

TEST(ChunkerTest, EmbeddingTextPutsThePrefixBeforeContextAndText) {
    const Chunk chunk{Chunk::Kind::text, {}, "Document: Bill", "Due soon.", 0};
    EXPECT_EQ(chunk.embeddingText("title: none | text: "), "title: none | text: Document: Bill\n\nDue soon.");
}

// A card without a title gives "Document: " to every chunk of its document: the embedded text
// keeps only the lines that name something.
TEST(ChunkerTest, EmbeddingTextLeavesOutContextLinesThatNameNothing) {
    const struct {
        std::string context, embedded;
    } cases[] = {
        {"Document: \nSection: Page 2", "Section: Page 2\n\nDue soon."},
        {"Document:  \t", "Due soon."},
        {"", "Due soon."},
        {"Document: \nSection: Fees:\nSummary: Account: 4471", "Section: Fees:\nSummary: Account: 4471\n\nDue soon."},
        {"Document: Bill\nSection: Totals", "Document: Bill\nSection: Totals\n\nDue soon."},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Chunk{Chunk::Kind::text, {}, c.context, "Due soon.", 0}.embeddingText("")), c.embedded) << c.context;
    for (const Chunk& chunk : Chunker::chunks("### Page 1\n\nAmount due 42.10.", ""))
        EXPECT_EQ(chunk.embeddingText(""), "Section: Page 1\n\nAmount due 42.10.");
}

// A heading's line, a line the prose left out or a summary that is a name, embedded alone, lies
// near every short question; embedded with its document's text nearest to it, after its own, it
// lies near what the document is about. A chunk of enough words is embedded as it is.
TEST(ChunkerTest, AChunkOfFewWordsIsEmbeddedWithTheTextAroundIt) {
    const std::string bill = "Riverside Water quarterly bill: 14,820 gallons used, sewer charge 31.40, amount due "
                             "85.95 by the end of April, paid by direct debit";
    const std::string letter = "Your tenancy of the flat at 27 Lansdown Crescent renews in June and the monthly rent "
                               "rises from 950.00 to 990.00, as the agreement allows once a year";
    const auto chunk = [](std::string text) { return Chunk{Chunk::Kind::text, {}, "Document: Bill", text, 0}; };
    const std::vector<Chunk> chunks{chunk(bill), chunk("Thank you!"), chunk(letter), chunk("Riverside Water")};
    const std::vector<std::string> texts = Chunker::embeddingTexts(chunks, "passage: ");
    ASSERT_EQ(texts.size(), chunks.size());
    EXPECT_EQ(texts[0], chunks[0].embeddingText("passage: "));
    EXPECT_EQ(texts[2], chunks[2].embeddingText("passage: "));
    // Nearest first, the one before ahead of the one after.
    EXPECT_EQ(texts[1], "passage: Document: Bill\n\nThank you!\n\n" + bill + "\n\n" + letter + "\n\nRiverside Water");
    EXPECT_EQ(texts[3], "passage: Document: Bill\n\nRiverside Water\n\n" + letter + "\n\nThank you!\n\n" + bill);

    // The filling stops once the words say enough; two lines of a statement are still few.
    const std::string rows = "03/05 Card payment Corner Market 12.50\n04/05 Transfer to savings 200.00";
    EXPECT_EQ(Chunker::embeddingTexts({chunk(rows), chunk(bill)}, "")[0], "Document: Bill\n\n" + rows + "\n\n" + bill);
    std::vector<Chunk> readings(6, chunk(repeated("meter reading ", 30)));
    readings.insert(readings.begin() + 3, chunk("Page 2"));
    EXPECT_EQ(Chunker::embeddingTexts(readings, "")[3], "Document: Bill\n\nPage 2\n\n" + readings[0].text);

    // Alone in its document, or among chunks as short, a few words stay what they are; the filling
    // ends at a chunk's length whatever the words around hold.
    EXPECT_EQ(Chunker::embeddingTexts({chunk("Thank you!")}, "")[0], "Document: Bill\n\nThank you!");
    const std::vector<Chunk> marks(400, chunk("|---|"));
    for (const std::string& text : Chunker::embeddingTexts(marks, "")) EXPECT_LT(text.size(), Chunker::textLimit + 16);
    EXPECT_TRUE(Chunker::embeddingTexts({}, "").empty());
}

// A small reader may write sentences about a document in place of its lines ("The document text is
// a page from ..."); alone they lie near any question about paperwork, so such a chunk is embedded
// with its document's own lines. Only the words count, not the figures the sentences repeat, and
// pages that print next to nothing judge nothing.
TEST(ChunkerTest, AChunkWhoseWordsThePagesDoNotPrintIsEmbeddedWithTheDocumentsLines) {
    const std::string lines = "Dear Ms Ruiz, from 1 June the monthly rent of your flat at 27 Lansdown Crescent rises "
                              "from 950.00 to 990.00, as your tenancy agreement allows once a year.";
    const std::vector<std::string> pages{"Harbour Lettings, 4 Quay Road\n" + lines +
                                         "\nYours sincerely, Harbour Lettings"};
    const std::string sentences = "The document text is a page from a letter. The document is written by a landlord "
                                  "to a tenant about the house and the money paid each month, dated 1 June 950.00 "
                                  "990.00 950.00 990.00 950.00 990.00, as the agreement says.";
    const std::string rows = "Harbour Lettings | rent | 950.00 | 990.00 | 27 Lansdown Crescent | June | Ms Ruiz | "
                             "flat | tenancy agreement | once a year | 4 Quay Road";
    const auto chunk = [](std::string text) { return Chunk{Chunk::Kind::text, {}, "Document: Rent", text, 0}; };
    const std::vector<Chunk> chunks{chunk(lines), chunk(sentences), chunk(rows)};
    const struct {
        const char* what;
        std::vector<std::string> pages;
        std::string sentencesEmbedded;
    } cases[] = {
        {"pages that print the lines", pages, chunks[1].embeddingText("") + "\n\n" + lines + "\n\n" + rows},
        {"no pages", {}, chunks[1].embeddingText("")},
        {"pages that print next to nothing", {"Page 1", "Harbour Lettings"}, chunks[1].embeddingText("")},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> texts = Chunker::embeddingTexts(chunks, "", c.pages);
        ASSERT_EQ(texts.size(), chunks.size()) << c.what;
        EXPECT_EQ(texts[0], chunks[0].embeddingText("")) << c.what;
        EXPECT_EQ(texts[1], c.sentencesEmbedded) << c.what;
        EXPECT_EQ(texts[2], chunks[2].embeddingText("")) << c.what;
    }

    // The filling ends at about a chunk's length.
    std::vector<Chunk> long_(60, chunk(lines));
    long_.insert(long_.begin() + 30, chunk(sentences));
    const std::string filled = Chunker::embeddingTexts(long_, "", pages)[30];
    EXPECT_TRUE(filled.starts_with(long_[30].embeddingText("") + "\n\n" + lines));
    EXPECT_GE(filled.size(), Chunker::textLimit);
    EXPECT_LT(filled.size(), Chunker::textLimit + lines.size() + 2);
}

} // namespace
} // namespace qor
