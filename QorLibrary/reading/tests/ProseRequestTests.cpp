// The prose requests: flavour of a document type, parts of a long document, the part instruction,
// the marker that fences the document text, and the draft, rewrite and header requests.
#include "base/ModelText.h"
#include "reading/ProsePrompt.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using ProsePrompt::Flavor;
using ProsePrompt::Part;

// The string constructor can repeat only a single byte, while the letters used below take two or
// three.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::vector<std::size_t> partSizes(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::size_t> sizes;
    for (const auto& part : parts) sizes.push_back(part.size());
    return sizes;
}

// Names match whole and by case: "Receipt" is not "receipt", and "credit_card_statement" gains
// nothing from ending in "card_statement". Unknown types and no type fall back to the standard
// flavour.
TEST(ProseFlavor, ExactTypeNames) {
    const std::vector<std::pair<std::optional<std::string>, Flavor>> cases{
        {std::nullopt, Flavor::standard},      {"receipt", Flavor::receipt},
        {"Receipt", Flavor::standard},         {"credit_card_statement", Flavor::standard},
        {"card_statement", Flavor::financial}, {"account_statement", Flavor::financial},
        {"quote", Flavor::financial},          {"letter", Flavor::standard}};
    for (const auto& [type, flavor] : cases) EXPECT_EQ(ProsePrompt::flavor(type), flavor) << type.value_or("none");
    // Addresses are compared, so each flavour must return the very prompt object, not an equal
    // copy.
    EXPECT_EQ(&ProsePrompt::systemPrompt(Flavor::receipt), &ProsePrompt::receiptPrompt());
    EXPECT_EQ(&ProsePrompt::systemPrompt(Flavor::standard), &ProsePrompt::documentPrompt());
    // The standard flavour goes by the name "default" in text, and an unknown name gives nothing
    // instead of falling back.
    EXPECT_EQ(ProsePrompt::flavorNamed("default"), Flavor::standard);
    EXPECT_EQ(ProsePrompt::flavorNamed("Default"), std::nullopt);
}

TEST(ProseParts, PagesGatherUpToTheLimitAndNeverSplit) {
    const std::string five(5000, 'a');
    const std::string six(6000, 'b');
    // Two pages make 10,000 characters and a third would make 15,000, so it opens a new part. In
    // the next check 6,000 and 6,000 reach exactly 12,000 and stay together: the limit itself is
    // allowed.
    EXPECT_EQ(partSizes(ProsePrompt::parts({five, five, five}, 12000)), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(partSizes(ProsePrompt::parts({six, six}, 12000)), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(ProsePrompt::parts({}, 12000).empty());

    // Counted in user-perceived characters: 30,000 of them in 90,000 bytes, cut to 24,000 whole ones.
    const std::string wide = repeated("e\u0301", 15000) + repeated("€", 15000);
    // The long page gets a part to itself, and its short neighbours are not drawn into it. Its
    // first 15,000 characters are an e with a combining accent, so a cut by code points or bytes
    // would keep a different amount.
    const auto parts = ProsePrompt::parts({"short", wide, "tail"}, 8000);
    ASSERT_EQ(partSizes(parts), (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_EQ(parts[1][0], repeated("e\u0301", 15000) + repeated("€", 9000));
    // 12,000 characters at a limit of 12,000 pass uncut although they fill 24,000 bytes.
    EXPECT_EQ(ProsePrompt::parts({repeated("é", 12000)}, 12000)[0][0].size(), 24000u);
}

TEST(ProseParts, InstructionNamesTheRangeAndLeavesTheIdentityToTheFirstPart) {
    // The part holds the number of pages before it and the document's total, and the call supplies
    // how many pages it spans: 8 before and 8 within give pages 9 to 16.
    EXPECT_EQ((Part{8, 30}.instruction(8)),
              "This text is pages 9 to 16 of 30 of a document written in parts. Write no `##` document header and no "
              "bold summary sentence: they are written afterwards from the whole document. Never mention parts or "
              "page ranges. The first part holds the identity section (institution, holder, account, period): leave "
              "it out and write only the sections these pages print.");
    // The first part has to write the identity section itself, so the sentence forbidding it must
    // be absent.
    EXPECT_EQ((Part{0, 30}.instruction(8).find("identity")), std::string::npos);
    EXPECT_TRUE((Part{0, 1200}.instruction(1).starts_with("This text is pages 1 to 1 of 1200 of")));
}

TEST(ProseMarker, NeverInTheTextItFences) {
    const std::string text = "Total 12.50";
    // The marker is the prefix and six capital letters. The size check is fatal because the lines
    // after it cut the text at fixed places.
    const std::string marker = markerID(text, "DOC-");
    ASSERT_EQ(marker.size(), 10u);
    for (char letter : marker.substr(4)) EXPECT_TRUE(letter >= 'A' && letter <= 'Z');
    // The same text must give the same marker each time: the request tests below work it out again
    // to compare whole messages. The letters come from the text alone, whatever the prefix.
    EXPECT_EQ(markerID(text, "DOC-"), marker);
    EXPECT_EQ(markerID(text, "EXCERPT-").substr(8), marker.substr(4));
    // A text that holds its own first marker gets the next one.
    const std::string holding = text + " " + marker;
    const std::string first = markerID(holding, "DOC-");
    const std::string trap = holding + " " + first;
    // The text now holds two earlier markers, and the new one must differ from both, or the fence
    // could appear to close inside the document.
    EXPECT_EQ(trap.find(markerID(trap, "DOC-")), std::string::npos);
}

TEST(ProseRequest, DraftFencesNumberedPages) {
    // The marker is made from the joined pages with their headings, not from the raw pages, so the
    // expected document has to match to the last newline.
    const auto request = ProsePrompt::request({"Kassenbon\nSumme 12,50 €", "Seite 2"}, Flavor::receipt, std::nullopt);
    const std::string document = "### Page 1\nKassenbon\nSumme 12,50 €\n\n### Page 2\nSeite 2";
    const std::string marker = markerID(document, "DOC-");
    ASSERT_EQ(request.messages.size(), 2u);
    EXPECT_EQ(request.messages[0].role, "system");
    EXPECT_EQ(request.messages[0].content, ProsePrompt::receiptPrompt());
    EXPECT_EQ(request.messages[1].role, "user");
    EXPECT_EQ(request.messages[1].content, "Document text:\n<" + marker + ">\n" + document + "\n</" + marker + ">");
    // A thousand tokens more than the pages' characters, within the flavour's cap.
    EXPECT_EQ(request.maxTokens, 1024 + static_cast<std::int64_t>(characterCount(document)));
    // The heading's 11 characters, the page's 9,000 and the 1,024 on top make 10,035, which the
    // receipt cap cuts to 4,096.
    EXPECT_EQ(ProsePrompt::request({std::string(9000, 'x')}, Flavor::receipt, std::nullopt).maxTokens, 4096);
    EXPECT_FALSE(request.jsonSchema);
    EXPECT_FALSE(request.image);
    EXPECT_EQ(request.temperature, 0.0f);
    // A penalty of 1 leaves repeated tokens unpunished, which matters for text that must copy the
    // same amounts and words.
    EXPECT_EQ(request.repeatPenalty, 1.0f);
    // Only the system message is the same from one document to the next, so the reusable prefix
    // ends there.
    EXPECT_EQ(request.cachedPrefixMessages, 1);
    EXPECT_FALSE(request.compactJSON || request.interactive || request.stopOnRepeat);
    // 36 characters is the length of a hyphenated UUID. Even requests of the same flavour must
    // differ in it, since a request is cancelled by its id.
    EXPECT_EQ(request.id.size(), 36u);
    EXPECT_NE(request.id, ProsePrompt::request({"x"}, Flavor::receipt, std::nullopt).id);
}

TEST(ProseRequest, PartsAndRewrites) {
    const auto part = ProsePrompt::request({"a", "b"}, Flavor::financial, Part{8, 30});
    // The financial cap is twice the receipt's: the same 10,035 is cut to 8,192 here.
    EXPECT_EQ(ProsePrompt::request({std::string(9000, 'x')}, Flavor::financial, Part{8, 30}).maxTokens, 8192);
    const std::string& user = part.messages[1].content;
    // Headings continue the document's own numbering, so a part that starts after 8 pages begins
    // with Page 9.
    EXPECT_NE(user.find("\n### Page 9\na\n\n### Page 10\nb\n</DOC-"), std::string::npos);
    // The instruction follows the closing marker, which keeps it apart from the fenced document
    // text.
    EXPECT_TRUE(user.ends_with(">\n\n" + Part{8, 30}.instruction(2)));

    // The draft returns as the model's own turn and the correction as the user's answer to it.
    // Both are needed: with either one missing, the last two checks get the plain two-message
    // request.
    const auto rewrite = ProsePrompt::request({"a"}, Flavor::standard, std::nullopt, "draft", "Fix 12.50.");
    ASSERT_EQ(rewrite.messages.size(), 4u);
    EXPECT_EQ(rewrite.messages[2].role, "assistant");
    EXPECT_EQ(rewrite.messages[2].content, "draft");
    EXPECT_EQ(rewrite.messages[3].role, "user");
    EXPECT_EQ(rewrite.messages[3].content, "Fix 12.50.\nRewrite the whole Markdown with these fixed.");
    EXPECT_EQ(ProsePrompt::request({"a"}, Flavor::standard, std::nullopt, "draft", std::nullopt).messages.size(), 2u);
    EXPECT_EQ(ProsePrompt::request({"a"}, Flavor::standard, std::nullopt, std::nullopt, "fix").messages.size(), 2u);
}

TEST(ProseRequest, HeaderLeavesOutRowsAndKeepsBothEndsOfALongBody) {
    // The row that starts with a date and ends in an amount is dropped, while the closing balance
    // stays although it has an amount too.
    const auto header = ProsePrompt::headerRequest("### Summary\nClosing balance 40.00\n03/02 Coffee 4.50");
    ASSERT_EQ(header.messages.size(), 2u);
    EXPECT_EQ(header.messages[0].content, ProsePrompt::headerPrompt());
    EXPECT_EQ(header.messages[1].content, "### Summary\nClosing balance 40.00");
    EXPECT_EQ(header.maxTokens, 512);
    EXPECT_EQ(header.cachedPrefixMessages, 1);

    // Exactly 24,000 characters pass unchanged, counted as characters and not as their 48,000
    // bytes.
    const std::string exact = repeated("ü", 24000);
    EXPECT_EQ(ProsePrompt::headerRequest(exact).messages[1].content, exact);
    // One character too many: 24,001 become the first 12,000 and the last 12,000 with a blank line
    // between them, so a single ü from the middle is lost. A and Z prove that both ends survive.
    const std::string over = "A" + repeated("ü", 23999) + "Z";
    EXPECT_EQ(ProsePrompt::headerRequest(over).messages[1].content,
              "A" + repeated("ü", 11999) + "\n\n" + repeated("ü", 11999) + "Z");
}

} // namespace
} // namespace qor
