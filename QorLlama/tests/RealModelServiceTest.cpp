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

// The set's embedder as its original reads a German bill's line: the hub's model at the pinned
// revision, its tokens' last states averaged and normalised (scripts/embed_check.py does the same
// for the benchmark's texts). A conversion that shifts the positions by one row stands at 0.95.
TEST_F(SmallRealModels, TheEmbeddersVectorIsItsOriginals) {
    ASSERT_EQ(ModelCatalog::smallSet().embedderPack, "minilm-l12-multilingual") << "the reference is that model's";
    const std::vector<float> original{
        -0.0315, 0.0958,  0.0192,  0.0531,  0.0260,  -0.0714, -0.0161, 0.0891,  0.0325,  0.0457,  0.0502,  -0.1173,
        -0.0257, -0.0430, -0.0174, -0.0144, 0.0204,  0.0509,  0.0411,  -0.0206, 0.0517,  -0.0681, 0.0004,  -0.0521,
        0.1383,  0.0252,  0.0539,  -0.0247, -0.0393, -0.0397, 0.0141,  0.0162,  0.0432,  -0.0241, 0.0279,  0.0251,
        -0.0237, -0.0403, -0.0275, 0.0580,  -0.0460, -0.0698, -0.0243, -0.0144, -0.0073, -0.0221, 0.0473,  -0.0168,
        -0.0675, 0.0049,  0.0551,  -0.0212, -0.0636, -0.0266, 0.0263,  -0.0995, 0.1073,  0.0076,  -0.0326, 0.0001,
        0.0601,  0.0181,  -0.0893, 0.0078,  -0.0325, -0.0740, 0.0474,  -0.0011, -0.0049, -0.0217, 0.0291,  -0.1347,
        -0.0095, -0.0943, -0.0141, -0.0181, 0.0021,  0.0602,  0.0171,  -0.0601, 0.0970,  -0.0271, 0.0065,  -0.0488,
        0.0058,  0.0302,  0.0537,  0.0335,  0.1020,  -0.0753, 0.0491,  0.0291,  0.0343,  -0.0817, 0.0720,  0.0107,
        -0.0695, -0.0357, 0.0026,  0.1464,  -0.0530, 0.0275,  0.0507,  0.0607,  -0.0624, -0.0140, -0.0349, 0.0537,
        0.0058,  0.0001,  -0.0374, 0.0283,  -0.1121, 0.0166,  0.0239,  0.0176,  0.0528,  -0.0430, 0.0198,  0.0852,
        -0.0223, -0.0073, 0.0047,  -0.0199, 0.0053,  -0.0299, 0.0319,  0.0368,  -0.0262, -0.0332, 0.0827,  -0.0529,
        -0.0552, 0.0229,  -0.0089, -0.0178, 0.0816,  -0.0040, -0.0300, 0.0334,  0.0216,  0.0035,  0.0860,  -0.0033,
        0.0471,  0.0686,  0.0270,  0.0136,  0.0174,  -0.0563, 0.0861,  -0.0265, 0.1117,  -0.0147, 0.0514,  -0.0384,
        0.0255,  -0.0015, 0.1451,  -0.0164, -0.0645, -0.0075, -0.0743, 0.0024,  0.0110,  0.0381,  0.0028,  -0.0481,
        0.0145,  -0.0296, 0.0129,  0.0770,  -0.0025, 0.0628,  0.0601,  -0.0330, -0.0427, 0.0164,  -0.1136, -0.0078,
        -0.1287, 0.1020,  -0.0081, 0.0336,  0.0257,  -0.0288, 0.0179,  -0.0084, -0.0428, 0.0444,  -0.0562, -0.1171,
        0.0669,  -0.0286, -0.0220, -0.0424, -0.0187, 0.0307,  0.0236,  -0.0310, -0.0075, -0.0061, 0.0085,  0.0039,
        0.0111,  0.0590,  -0.0425, -0.0048, 0.0035,  0.0334,  0.0421,  -0.0562, 0.1102,  0.0283,  0.0497,  0.0299,
        -0.0740, 0.0560,  0.0493,  0.0659,  0.0287,  -0.0005, -0.0355, -0.0571, -0.0186, 0.0979,  -0.0659, 0.0610,
        0.0686,  -0.0550, -0.1106, -0.0711, 0.0128,  -0.0046, -0.0714, -0.0496, 0.0132,  -0.0065, 0.0407,  0.0135,
        0.0050,  -0.1148, -0.0967, 0.0333,  -0.0174, -0.0216, -0.0152, 0.0526,  -0.0616, 0.0066,  -0.0183, -0.1019,
        -0.0394, -0.0160, -0.0369, 0.0277,  0.0270,  0.0361,  -0.0422, -0.0870, 0.0539,  -0.0564, -0.0685, 0.0573,
        0.0454,  -0.0038, -0.1030, -0.0476, -0.0412, -0.1109, -0.0095, -0.1210, -0.0161, -0.0627, 0.1426,  -0.1074,
        0.0067,  0.0354,  0.0175,  0.0564,  0.0874,  0.0736,  -0.0050, 0.0219,  0.0721,  0.0170,  0.0184,  0.0385,
        -0.0602, 0.0308,  0.0601,  0.0435,  0.0325,  0.0138,  0.0340,  0.0425,  0.0551,  -0.0469, -0.0539, 0.0038,
        0.0000,  0.0136,  0.0089,  -0.0484, -0.0282, -0.0421, 0.0352,  -0.0288, 0.0856,  -0.0733, 0.0081,  -0.0541,
        0.0466,  0.0274,  -0.0095, 0.0490,  -0.0033, 0.0164,  0.0175,  -0.1074, -0.0375, -0.0099, -0.0558, 0.0222,
        0.0630,  -0.0791, -0.0259, -0.0111, -0.0387, 0.0004,  0.0396,  -0.0211, -0.0519, 0.0215,  0.0307,  -0.0020,
        0.0016,  0.0466,  0.0030,  0.0216,  0.0654,  0.0931,  -0.0098, 0.0190,  -0.0219, 0.0447,  0.0075,  0.0586,
        0.0104,  -0.0623, 0.0022,  0.0386,  -0.0600, -0.0062, -0.0476, 0.0189,  0.0063,  0.0298,  -0.0268, 0.0356,
        0.0550,  -0.1061, 0.0346,  0.0727,  -0.0376, -0.0154, -0.1190, 0.0259,  -0.0251, 0.0770,  -0.0115, 0.0150,
        0.0301,  0.0277,  0.0247,  0.0249,  -0.0028, -0.0849, -0.0690, 0.0226,  0.0212,  -0.0738, -0.0533, 0.0037};
    const auto ours =
        embed({"Stadtwerke Lindau: Ihre Jahresabrechnung Strom. Verbrauch 3.412 kWh, zu zahlen 89,00 € bis "
               "15.03.2026."});
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(ours.front().size(), original.size());
    double norm = 0;
    for (float value : original) norm += static_cast<double>(value) * value;
    EXPECT_GT(cosine(ours.front(), original) / std::sqrt(norm), 0.999);
}

// A card statement of 45 rows is three times the length the set's embedder was trained on.
// Embedded whole its vector is one generic to any long list, and cut to that length it holds only
// the first rows; in windows, the row that answers a question lifts the statement wherever it lies.
TEST_F(SmallRealModels, ARowAnywhereInALongStatementBringsItNearerTheQuestionItAnswers) {
    const std::vector<std::string> shops{"Greenleaf Market groceries",
                                         "Harbour Fuel station",
                                         "Northline Rail ticket",
                                         "Cafe Lumen",
                                         "Brightwave Mobile top-up",
                                         "City Parking",
                                         "Oakridge Pharmacy",
                                         "Pageturn Books",
                                         "Streamly subscription",
                                         "Corner Bakery",
                                         "Hillside Hardware",
                                         "Bluefin Sushi",
                                         "Metro Cinema",
                                         "Quickwash Laundry",
                                         "Sunrise Gym membership",
                                         "Tidewater Insurance",
                                         "Crestview Water",
                                         "Lumen Electric",
                                         "Parcel Post",
                                         "Riverside Taxi"};
    struct Case {
        std::string query;
        std::string row;
    };
    const std::vector<Case> cases{
        {"paid the vet for my dog's injections", "Pawprint Veterinary Clinic, vaccinations"},
        {"train ticket to the airport", "Skyline Airport Express rail fare"},
        {"new glasses from the optician", "Clearview Opticians, spectacles"},
    };
    const auto statement = [&](const std::string& row, int at) {
        std::string text = "Card statement, March\nDate Description Amount\n";
        std::uint32_t seed = 7;
        for (int line = 0; line < 45; ++line) {
            seed = seed * 1103515245u + 12345u;
            const std::string day = std::to_string(101 + line % 28).substr(1);
            text += day + "/03 " + (line == at ? row : shops[(seed >> 16) % shops.size()]) + " " +
                    std::to_string(3 + (seed >> 8) % 178) + "." + std::to_string(10 + seed % 90) + "\n";
        }
        return text;
    };
    // Embedded whole, the rows lifted these statements by 0.008-0.046 on average, many of them by
    // nothing; in windows by 0.048-0.093, every row by 0.026 or more.
    double sum = 0;
    std::size_t count = 0;
    std::string seen;
    for (const Case& c : cases) {
        const auto query = embed({c.query});
        std::vector<std::string> texts{statement(c.row, -1)};
        for (int at = 0; at < 45; at += 3) texts.push_back(statement(c.row, at));
        const auto vectors = embed(texts);
        ASSERT_EQ(query.size(), 1u);
        ASSERT_EQ(vectors.size(), texts.size());
        const double without = cosine(query.front(), vectors.front());
        seen += "\n" + c.query + ":";
        for (std::size_t i = 1; i < vectors.size(); ++i) {
            const double gain = cosine(query.front(), vectors[i]) - without;
            EXPECT_GT(gain, 0.01) << c.query << ", row " << 3 * (i - 1) << " of 45";
            sum += gain;
            ++count;
            seen += " " + std::to_string(gain).substr(0, 6);
        }
    }
    EXPECT_GT(sum / static_cast<double>(count), 0.04) << "gains by row:" << seen;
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
