// The inference service on the small real models that scripts/models makes: each role loads
// with the settings the application gives it, answers a clear-cut question under its chat
// template, writes the figure it was given under a grammar, reads the words of a picture, and
// orders by meaning where the order is clear-cut. What is asserted is what the small page reader
// reads right, so the same files with their weights scrambled fail here.
#include "QorLlama/LlamaModel.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/tests/PictureChunks.h"
#include "QorLlama/tests/ServiceClient.h"

#include <QorInference/ModelCatalog.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor {
namespace {

using testing::Service;

std::optional<std::filesystem::path> folder() {
    const char* named = std::getenv("QOR_SMALL_MODEL_FILES");
    if (named == nullptr || *named == '\0') return std::nullopt;
    return std::filesystem::path(named);
}

// A page of printed lines, as PNG bytes.
Bytes printedPage(const std::vector<std::string>& lines, int width = 640, int height = 480) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* draw = cairo_create(surface);
    cairo_set_source_rgb(draw, 1, 1, 1);
    cairo_paint(draw);
    cairo_set_source_rgb(draw, 0, 0, 0);
    cairo_select_font_face(draw, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(draw, 34);
    double y = 80;
    for (const auto& line : lines) {
        cairo_move_to(draw, 40, y);
        cairo_show_text(draw, line.c_str());
        y += 60;
    }
    cairo_destroy(draw);
    Bytes png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* out, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<Bytes*>(out);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0;
    for (std::size_t i = 0; i < a.size(); ++i) dot += static_cast<double>(a[i]) * b[i];
    return dot;
}

class SmallRealModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto files = folder();
        if (!files) return;
        service = new Service(QOR_INFERENCE_PROGRAM, {"OMP_WAIT_POLICY=passive"});
        // The set searches without a reranker; the reranking the product's sets load is read here.
        const TierModels set = ModelCatalog::smallSetWithReranker();
        const auto load = [&](ModelRole role, const std::string& file) {
            const LoadReply reply = service->load(role, *files / file, set.loadRequest(role));
            loadErrors += reply.error ? file + ": " + *reply.error + "\n" : "";
        };
        load(ModelRole::llm, set.llmFiles().front());
        load(ModelRole::projector, set.projectorFile());
        load(ModelRole::embedder, set.embedderFile());
        load(ModelRole::reranker, *set.rerankerFile());
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        if (!folder())
            GTEST_SKIP() << "QOR_SMALL_MODEL_FILES names no folder: run scripts/models --tests and name its folder";
        ASSERT_TRUE(loadErrors.empty()) << loadErrors;
    }

    static GenerateReply generate(GenerateRequest request) {
        auto reply = service->generate(MessageCoding::encode(request));
        EXPECT_EQ(reply.wait_for(std::chrono::minutes(5)), std::future_status::ready);
        return reply.get();
    }
    static std::vector<std::vector<float>> embed(const std::vector<std::string>& texts) {
        return Service::expect<EmbedReply>([&](BlobReply reply) {
                   service->proxy.embed(MessageCoding::encode(EmbedRequest{texts}), std::move(reply));
               })
            .get()
            .vectors;
    }
    static std::vector<double> rerank(const std::string& query, const std::vector<std::string>& documents) {
        return Service::expect<RerankReply>([&](BlobReply reply) {
                   service->proxy.rerank(MessageCoding::encode(RerankRequest{query, documents}), std::move(reply));
               })
            .get()
            .scores;
    }

    static inline Service* service = nullptr;
    static inline std::string loadErrors;
};

TEST_F(SmallRealModels, AnswersUnderItsChatTemplateAndStopsByItself) {
    GenerateRequest request;
    request.id = "plain";
    request.messages = {{"system", "You answer in one short sentence."}, {"user", "What is the capital of France?"}};
    request.maxTokens = 64;
    const GenerateReply reply = generate(request);
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_GT(reply.promptTokens, 10);
    // The model ends its turn itself, long before the limit: the template's end of turn is read.
    EXPECT_EQ(reply.stop, StopReason::endOfText) << reply.text;
    EXPECT_LT(reply.generatedTokens, 32) << reply.text;
    EXPECT_NE(reply.text.find("Paris"), std::string::npos) << reply.text;
    // The template's turn marks are the engine's business, never the reply's.
    EXPECT_EQ(reply.text.find("<|im_start|>"), std::string::npos) << reply.text;
    EXPECT_EQ(reply.text.find("<end_of_utterance>"), std::string::npos) << reply.text;
}

TEST_F(SmallRealModels, WritesJsonValidUnderTheSchemaItIsGiven) {
    GenerateRequest request;
    request.id = "schema";
    request.messages = {{"user", "The receipt says: Corner Bakery, total 12.40 EUR. Give the total."}};
    request.maxTokens = 96;
    request.jsonSchema = R"({"type":"object","properties":{"merchant":{"type":"string","maxLength":40},)"
                         R"("total":{"type":"number"}},"required":["merchant","total"],"additionalProperties":false})";
    const GenerateReply reply = generate(request);
    ASSERT_FALSE(reply.error) << *reply.error;
    ASSERT_EQ(reply.stop, StopReason::endOfText) << reply.text;
    const auto json = nlohmann::json::parse(reply.text);
    EXPECT_TRUE(json.at("merchant").is_string()) << reply.text;
    // The figure it was given, as a number. (The small model names the merchant wrongly: seen
    // "12.40 EUR" and "Crown".)
    ASSERT_TRUE(json.at("total").is_number()) << reply.text;
    EXPECT_NEAR(json.at("total").get<double>(), 12.40, 1e-9) << reply.text;
}

TEST_F(SmallRealModels, ReadsAPictureThroughItsProjector) {
    GenerateRequest request;
    request.id = "picture";
    request.messages = {{"user", "Transcribe this page."}};
    request.image = printedPage({"INVOICE 4471", "Total due: 88.00"});
    request.maxTokens = 48;
    const GenerateReply reply = generate(request);
    ASSERT_FALSE(reply.error) << *reply.error;
    // The picture's embeddings take their place in the prompt beside the question's tokens.
    EXPECT_GT(reply.promptTokens, 60);
    // The words printed on it, which the question does not hold, in whatever case it writes them.
    std::string read = reply.text;
    std::transform(read.begin(), read.end(), read.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(read.find("invoice 4471"), std::string::npos) << reply.text;
    // Shown again after another question on it, the picture's kept tiles and encode read its words
    // too. The rest may come out otherwise: on a loaded machine one request read twice does not
    // always end alike.
    GenerateRequest asked = request;
    asked.id = "question";
    asked.messages = {{"system", "You classify document pages."}, {"user", "What kind of page is this?"}};
    asked.maxTokens = 8;
    ASSERT_FALSE(generate(asked).error);
    request.id = "picture again";
    const GenerateReply again = generate(request);
    ASSERT_FALSE(again.error) << *again.error;
    EXPECT_EQ(again.promptTokens, reply.promptTokens);
    std::string readAgain = again.text;
    std::transform(readAgain.begin(), readAgain.end(), readAgain.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(readAgain.find("invoice 4471"), std::string::npos) << again.text;
}

// The page reader's projector cuts a page into tiles framed by text of its own: a page's
// transcription reads the tiles of its question in the projector's own layout of its prompt, and a
// page of another shape, cut into another grid, is tiled afresh.
TEST_F(SmallRealModels, APagesTranscriptionReadsItsQuestionsTilesInTheProjectorsOwnLayout) {
    const TierModels set = ModelCatalog::smallTestSet();
    const int model = ::open((*folder() / set.llmFiles().front()).c_str(), O_RDONLY | O_CLOEXEC);
    const int projector = ::open((*folder() / set.projectorFile()).c_str(), O_RDONLY | O_CLOEXEC);
    TextModel text(LlamaModel::load({model}, -1), set.loadRequest(ModelRole::llm));
    text.loadProjector(projector);
    ::close(model);
    ::close(projector);
    const std::vector<std::string> lines{"INVOICE 4471", "Total due: 88.00"};
    const auto prompt = [&](std::vector<ChatMessage> messages) {
        return text.templates->apply(withMediaMarker(std::move(messages)), true);
    };
    const std::string question =
        prompt({{"system", "You classify document pages."}, {"user", "Classify this document page."}});
    const std::string transcription = prompt({{"user", "Transcribe this page."}});
    const auto kept = testing::expectKeptTilesReadAsTheWholePrompt(text, printedPage(lines), {question, transcription});
    ASSERT_NE(kept, nullptr);
    EXPECT_GT(mtmd_input_chunks_size(kept.get()), 3u) << "tiles framed by text";
    const PicturePrompt tall = picturePrompt(text, printedPage(lines, 480, 1400), transcription);
    EXPECT_EQ(tall.keptTiles, nullptr);
    EXPECT_FALSE(withKeptPictures(tall.chunks.get(), kept.get()));
}

TEST_F(SmallRealModels, VectorsAndScoresOrderByMeaning) {
    const std::vector<std::string> passages{
        "Electricity statement: 412 kWh used this month, amount due 61.30.",
        "Bake the sponge for forty minutes, then cover it with chocolate icing.",
        "Your flight to Lisbon leaves from gate 12 at 07:45.",
    };
    struct Case {
        std::string query;
        std::size_t relevant;
    };
    const std::vector<Case> cases{
        {"how much power did my home use", 0},
        {"a dessert recipe", 1},
        {"when does my plane depart", 2},
    };
    const auto passageVectors = embed(passages);
    ASSERT_EQ(passageVectors.size(), passages.size());
    for (const Case& c : cases) {
        const auto query = embed({c.query}).front();
        const auto scores = rerank(c.query, passages);
        ASSERT_EQ(scores.size(), passages.size());
        // The search reads a score under 0.05 as a weak passage: the scores are on the 0-1 scale,
        // where a passage on another subject entirely is weak.
        for (std::size_t other = 0; other < passages.size(); ++other) {
            EXPECT_GE(scores[other], 0.0) << c.query;
            EXPECT_LE(scores[other], 1.0) << c.query;
            if (other == c.relevant) continue;
            EXPECT_LT(scores[other], 0.05) << c.query << " / " << passages[other];
            EXPECT_GT(cosine(query, passageVectors[c.relevant]), cosine(query, passageVectors[other]))
                << c.query << " / " << passages[other];
            EXPECT_GT(scores[c.relevant], scores[other]) << c.query << " / " << passages[other];
        }
    }
}

// The cross-encoder was trained with the passage as the pair's second segment: read so, a passage
// that answers the question passes one that only shares its words, which with every token in the
// first segment it does not (the groceries pair turns round).
TEST_F(SmallRealModels, TheRerankerPutsTheAnswerOverAPassageThatSharesTheQuestionsWords) {
    struct Case {
        std::string query;
        std::string answer;
        std::string wordsOnly;
    };
    const std::vector<Case> cases{
        {"how much did I pay for groceries", "Corner Market receipt: bread, milk and apples, paid 18.40 by card.",
         "Groceries are a kind of shop in most towns."},
        {"when is the water bill due", "Please pay the 42.10 for water and sewage by 15 April.",
         "Water is a clear liquid that falls as rain."},
        {"when is the rent due", "The rent of 1,250.00 is due on the first day of each month.",
         "Rent a car at the airport for your next trip."},
        {"how much is the parking fine",
         "Penalty notice: you must pay 70.00 within 28 days for parking in a loading bay.",
         "Parking is fine on Sundays in most streets."},
    };
    for (const Case& c : cases) {
        const auto scores = rerank(c.query, {c.wordsOnly, c.answer});
        ASSERT_EQ(scores.size(), 2u) << c.query;
        EXPECT_GT(scores[1], scores[0]) << c.query;
    }
}

// The cross-encoder reads 512 tokens. Its trainers cut a longer pair at the passage's end, so what
// the passage says first counts and what lies past the window counts for nothing.
TEST_F(SmallRealModels, TheRerankerCutsALongPassageAtItsEnd) {
    const std::string answer = "Please pay the 42.10 for water and sewage by 15 April.";
    std::string filler;
    for (int i = 0; i < 40; ++i)
        filler += "The reading room of the town library opens at nine and closes at five on weekdays. ";
    const auto scores = rerank("when is the water bill due", {answer + " " + filler, filler + answer, filler});
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_GT(scores[0], scores[1]);
    // Cut to the same first tokens, the two read alike to the last bit.
    EXPECT_EQ(scores[1], scores[2]);
}

} // namespace
} // namespace qor
