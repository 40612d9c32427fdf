// Each main road of a document's reading through the real inference service with the tiny
// random-weight models: the card, a later statement part, the whole-statement pass, the page type
// and the people. The tiny model writes nonsense in the schema's shape, so each test holds what
// must hold whatever it writes: the answer decodes strictly or fails with the decoder's error, a
// cut-off answer is recovered or dropped, and nothing unprinted is kept.
#include "reading/CardPrompt.h"
#include "reading/TypePrompt.h"
#include "reading/StatementPrompt.h"
#include "reading/ReplyCard.h"
#include "base/HomeCurrency.h"
#include "reading/LibraryModels.h"
#include "reading/PeoplePrompt.h"
#include "reading/PeopleReply.h"
#include "reading/NameWords.h"
#include "testing/ReadingTestSupport.h"

#include <QorPages/PagesClient.h>
#include <QorPages/Raster.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

const std::string statementText = "Harborlight Bank\nCard statement for Dana Ruiz, 12 Elm St\n"
                                  "Statement period 03/01/2025 - 03/31/2025\n"
                                  "03/02 Café Ünter 12.50\n03/05 Bäckerei Müller 4.20\nNew balance 16.70";

class ReadingChain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HomeCurrency::setCachedCode(std::string("USD"));
        testing::useTwoCores();
        folder = new testing::Folder;
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
        inference = new InferenceClient;
        // The tiny model's tokenizer spends more tokens on the card prompt and schema than a real one.
        pages = new PagesClient("unused.pages");
        models = new LibraryModels(testing::tinySession(*inference, folder->path, 16384), *inference, *pages);
    }
    static void TearDownTestSuite() {
        inference->quit();
        delete models;
        delete pages;
        delete inference;
        delete folder;
        ::unsetenv("QOR_SERVICE_DIR");
    }

    // The reply to one request on the language model, under the call time-out.
    static GenerateReply generate(GenerateRequest request, std::int64_t maxTokens = 256) {
        request.maxTokens = maxTokens;
        const GenerateReply reply = withModelDeadline(
            request.id, [](const std::string& id) { models->cancel(id); },
            [&](std::stop_token stop) { return models->generate(request, false, {}, stop); });
        EXPECT_FALSE(reply.error) << *reply.error;
        return reply;
    }
    static bool cut(const GenerateReply& reply) { return reply.stop == StopReason::maxTokens; }

    static testing::Folder* folder;
    static InferenceClient* inference;
    static PagesClient* pages;
    static LibraryModels* models;
};

testing::Folder* ReadingChain::folder = nullptr;
InferenceClient* ReadingChain::inference = nullptr;
PagesClient* ReadingChain::pages = nullptr;
LibraryModels* ReadingChain::models = nullptr;

TEST_F(ReadingChain, CardAnswerDecodesOrIsRecoveredFromItsCut) {
    const GenerateReply reply = generate(CardPrompt::documentRequest(statementText, 256, std::nullopt, {}));
    if (cut(reply)) {
        EXPECT_NO_THROW(ReplyCard::cardFromCutReply(reply.text));
        return;
    }
    try {
        const DocumentCard card = ReplyCard::card(reply.text);
        EXPECT_TRUE(std::find(CardPrompt::categoryNames().begin(), CardPrompt::categoryNames().end(),
                              card.category.value_or("other")) != CardPrompt::categoryNames().end());
    } catch (const CardPrompt::ReplyDecodingError& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

// The card's members before its tags, as a reply writes them.
std::string cardStart(const std::string& tags) {
    return R"({"document_type":"receipt","date":null,"due_date":null,"expires_at":null,"expires_kind":null,)"
           R"("starts_at":null,"total_amount":4.2,"subtotal":null,"tax":null,"tip":null,"currency":"GBP",)"
           R"("issuer":"Mill Lane Bakery","author":null,"recipient":null,"title":"Receipt","reference":null,)"
           R"("time":null,"location":null,"category":null,"tags":[)" +
           tags;
}

std::string copies(const std::string& one, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += (i ? "," : "") + one;
    return all;
}

struct GrammarCase {
    std::string name;
    std::optional<DocumentKind> kind;
    std::string start;
    // What the reply must go on with, spaces aside: "*" anything, empty where the start is refused.
    std::string next;
};

// Whatever the tiny model would write, the grammar leaves it one way on: a list at the prompt's
// bound closes, a member the kind has not is null or empty, and a start past either is refused.
TEST_F(ReadingChain, TheCardGrammarHoldsThePromptsBoundsAndTheKindsBlocks) {
    const std::string twelveNumbers = R"(],"key_numbers":[)" + copies(R"("4.20")", 12);
    const std::string receiptHead =
        cardStart(R"("bakery"],"key_numbers":["4.20"],"summary":"A receipt.","statement":{"account_number":null,)"
                  R"("account_holder":null,"institution":null,"account_type":null,"period_start":null,)"
                  R"("period_end":null,"opening_balance":)");
    const std::string letterHead = cardStart(R"(],"key_numbers":[],"summary":"A letter.","statement":null,"items":)");
    const std::vector<GrammarCase> cases{
        {"EightTagsClose", std::nullopt, cardStart(copies(R"("bakery")", 8)), "]"},
        {"NineTagsAreRefused", std::nullopt, cardStart(copies(R"("bakery")", 9)), ""},
        {"TwelveKeyNumbersClose", std::nullopt, cardStart(twelveNumbers), "]"},
        {"ThirteenKeyNumbersAreRefused", std::nullopt, cardStart(twelveNumbers + R"(,"4.20")"), ""},
        {"AReceiptsStatementHasNoFigures", DocumentKind::receipt, receiptHead, "null"},
        {"AReceiptsFigureIsRefused", DocumentKind::receipt, receiptHead + "12.3", ""},
        {"AStatementKeepsItsFigures", DocumentKind::bankStatement, receiptHead + "12.3", "*"},
        {"ALetterHasNoLines", DocumentKind::letter, letterHead, "[]"},
        {"ALettersLineIsRefused", DocumentKind::letter, letterHead + "[{", ""},
    };
    for (const GrammarCase& c : cases) {
        GenerateRequest request = CardPrompt::documentRequest("Mill Lane Bakery\nReceipt\nTotal 4.20", 8, std::nullopt, {});
        request.jsonSchema = CardPrompt::schemaForKind(std::nullopt, c.kind, CardPrompt::categoryNames());
        request.replyStart = c.start;
        request.maxTokens = 8;
        const GenerateReply reply = withModelDeadline(
            request.id, [](const std::string& id) { models->cancel(id); },
            [&](std::stop_token stop) { return models->generate(request, false, {}, stop); });
        if (c.next.empty()) {
            ASSERT_TRUE(reply.error) << c.name << " went on with " << reply.text;
            EXPECT_THAT(*reply.error, ::testing::HasSubstr("the reply start does not fit the schema")) << c.name;
            continue;
        }
        ASSERT_FALSE(reply.error) << c.name << ": " << *reply.error;
        std::string written;
        for (const char ch : reply.text)
            if (ch != ' ') written += ch;
        EXPECT_TRUE(c.next == "*" || written.starts_with(c.next) || c.next.starts_with(written))
            << c.name << " went on with " << reply.text;
        EXPECT_FALSE(written.empty()) << c.name << " wrote nothing";
    }
}

TEST_F(ReadingChain, LaterPartAndWholeStatementPass) {
    const GenerateReply part = generate(StatementPrompt::laterPartRequest(
        statementText, "Statement: Harborlight Bank\n\n", std::string("card_statement")));
    if (cut(part)) {
        EXPECT_NO_THROW(ReplyCard::moreFromCutReply(part.text));
    } else {
        try {
            for (const auto& line : ReplyCard::more(part.text).transactions) {
                EXPECT_GE(line.cents, 0);
                if (line.date) {
                    EXPECT_TRUE(line.date->day()) << line.date->text();
                }
            }
        } catch (const CardPrompt::ReplyDecodingError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.summary = "before";
    const GenerateReply whole = generate(StatementPrompt::wholeRequest(statementText, card));
    try {
        const DocumentCard applied = StatementPrompt::applyWhole(whole.text, card);
        EXPECT_EQ(applied.type, "card_statement");
    } catch (const CardPrompt::ReplyDecodingError&) {
        // A cut or unfitting answer leaves the card to its caller unchanged.
    }
}

TEST_F(ReadingChain, PageTypeFromThePageImage) {
    // A page of grey lines on white, as the page service renders it.
    Raster page{96, 128, 1, std::vector<std::uint8_t>(96 * 128, 255)};
    for (int row = 16; row < 112; row += 12)
        for (int x = 8; x < 88; ++x) page.pixels[static_cast<std::size_t>(row * 96 + x)] = 60;
    const auto png = encodePNG(page);
    ASSERT_TRUE(png);
    const GenerateReply reply = generate(TypePrompt::pageRequest(Bytes(png->begin(), png->end())), 64);
    const auto answers = TypePrompt::pageAnswers(reply.text);
    if (answers) {
        EXPECT_FALSE(answers->empty());
    }
}

TEST_F(ReadingChain, PeopleAreOnlyThoseThePagePrints) {
    const GenerateReply reply = generate(PeoplePrompt::request(statementText, "Harborlight Bank"), 384);
    DocumentPeople people;
    try {
        people = PeopleReply::people(reply.text, statementText, "Harborlight Bank");
    } catch (const CardPrompt::ReplyDecodingError&) {
        EXPECT_TRUE(cut(reply)) << reply.text;
        return;
    }
    const auto [words, tokens] = NameWords::documentWords(statementText);
    for (const auto& name : people.names)
        EXPECT_TRUE(name.name == "Harborlight Bank" || NameWords::isPrinted(name.name, words, tokens)) << name.name;
    for (const auto& relation : people.relations) {
        EXPECT_NE(relation.subject, relation.object);
        EXPECT_LT(static_cast<std::size_t>(relation.object), people.names.size());
    }
}

// The embedder is loaded with a batch larger than the tiny model's trained context: a text longer
// than that context is cut to it, and the service goes on serving.
TEST_F(ReadingChain, EmbeddingTextsLongerThanTheModelsContextAreCut) {
    std::string longText;
    while (longText.size() < std::size_t{3} * test_models::embeddingContextLength) longText += "Café Ünter 12,50 € — ";
    for (const auto& texts : {std::vector<std::string>{longText}, std::vector<std::string>{"short", longText, ""}}) {
        const auto vectors = models->embed(texts);
        ASSERT_EQ(vectors.size(), texts.size());
        for (const auto& vector : vectors) {
            ASSERT_EQ(vector.size(), static_cast<std::size_t>(test_models::embeddingLength));
            float sum = 0;
            for (const float value : vector) sum += value * value;
            EXPECT_NEAR(sum, 1.0f, 1e-4f);
        }
    }
}

} // namespace
} // namespace qor
