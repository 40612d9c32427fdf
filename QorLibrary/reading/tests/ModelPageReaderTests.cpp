// The page reader: routing by fixed rules, the model transcription with its retry and recovery
// paths against the scripted service (every request compared with what was meant to be sent),
// and the whole chain through the real page service and the real inference service with the tiny
// models.
#include "reading/ModelPageReader.h"

#include "reading/PageTranscript.h"
#include "reading/ProsePrompt.h"
#include "reading/tests/ScriptedPageReader.h"

#include <QorPages/BenchPDFs.h>
#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qor {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogLines;
using testing::pagePNG;
using testing::reply;
using testing::ScriptedReader;
using testing::ScriptedService;
using Json = nlohmann::json;

// Lines of one type, one under the other down the page.
std::vector<PageElement> lines(std::initializer_list<const char*> texts, const char* type) {
    std::vector<PageElement> out;
    int top = 80;
    for (const char* text : texts) out.push_back({text, Box{120, top, 600, top + 15}, type}), top += 25;
    return out;
}

std::string describeError(const std::function<void()>& work) {
    try {
        work();
    } catch (const PageReadError& error) {
        return error.errorDescription;
    }
    return "(no error)";
}

TEST(PageRoute, FixedRulesDecide) {
    struct Case {
        std::string text;
        double coverage;
        std::optional<double> handwriting;
        std::optional<double> document;
        ModelPageReader::Route route;
    };
    using Kind = ModelPageReader::Route::Kind;
    const std::string fifty(50, 'x');
    const std::vector<Case> cases{
        {std::string(49, 'x'), 0, std::nullopt, std::nullopt, {Kind::model, "no text layer"}},
        {fifty, 0.4, std::nullopt, std::nullopt, {Kind::textLayer, ""}},
        {fifty, 0.5, std::nullopt, std::nullopt, {Kind::model, "scan with a text layer"}},
        {fifty, 0.2, 0.5, std::nullopt, {Kind::model, "handwriting"}},
        {fifty, 0.2, 0.49, std::nullopt, {Kind::textLayer, ""}},
        {"", 0, std::nullopt, 0.09, {Kind::skip, ""}},
        {"", 0, std::nullopt, 0.1, {Kind::model, "no text layer"}},
    };
    for (const auto& c : cases) {
        PageReply reply;
        reply.textLayer = c.text;
        reply.imageCoverage = c.coverage;
        reply.classes = ClassifierAnswers{};
        if (c.handwriting) (*reply.classes)["has_handwriting"]["true"] = *c.handwriting;
        if (c.document) (*reply.classes)["is_document"]["true"] = *c.document;
        EXPECT_EQ(ModelPageReader::route(reply), c.route) << c.text.size() << " " << c.coverage;
    }
    // Characters, not bytes: 25 two-byte letters are too few.
    PageReply accented;
    for (int i = 0; i < 25; ++i) accented.textLayer = accented.textLayer.value_or("") + "é";
    EXPECT_EQ(ModelPageReader::route(accented).reason, "no text layer");
}

TEST(PageReader, TextLayerPagesKeepTheirLinesAndPictures) {
    ScriptedReader scripted(Json::array());
    int classified = 0;
    scripted.reader.classify = [&](const Bytes&, std::stop_token) -> ClassifyReply {
        ++classified;
        throw std::runtime_error("classifier gone");
    };
    scripted.reader.render = [&](const PageRequest& request, const SharedBytes&, std::stop_token) {
        scripted.renders.push_back(request);
        PageReply reply;
        reply.png = pagePNG;
        reply.textLayer = "A\n\n  B  \n   " + std::string(60, ' ') + "Kontoauszug für März";
        reply.imageCoverage = 0.2;
        reply.pictures = {{0, 0, 500, 200}, {0, 0, 1000, 1000}, {0, 0, 500, 200}, {0, 0, 200, 500, 1}};
        return reply;
    };
    LogLines log;
    const PageReply page = scripted.reader.readPage(SharedBytes("%PDF"), 0);
    EXPECT_EQ(page.source, "text-layer");
    EXPECT_THAT(page.lines, ElementsAre("A", "B", "Kontoauszug für März"));
    EXPECT_FALSE(page.png);
    ASSERT_TRUE(page.elements);
    EXPECT_THAT(*page.elements, ElementsAre(PageElement{"", Box{0, 0, 500, 200}, "picture"}));
    // Page 0 of a reader that classifies itself renders at 200 dpi; a failed classification is logged.
    EXPECT_EQ(scripted.renders.at(0).dpi, 200);
    EXPECT_EQ(classified, 1);
    EXPECT_THAT(log.lines(), ElementsAre("read: page 1: not classified: classifier gone"));
    // A later page is not classified at all, and renders at 100 dpi.
    scripted.reader.readPage(SharedBytes("%PDF"), 3);
    EXPECT_EQ(classified, 1);
    EXPECT_EQ(scripted.renders.at(1).dpi, 100);
    EXPECT_FALSE(scripted.renders.at(1).wantsImage);
    EXPECT_TRUE(scripted.service.calls("generate").empty());
}

// A printed page that the reading model itself says holds handwriting is read for it only where
// the page bears it out: a picture on it, or a recognised line the text layer does not hold. Where
// everything recognised is the layer's, the layer stands and no model read is made; too little
// recognised to tell, or a dedicated classifier's answer, leaves the read as it was.
TEST(PageReader, AHandwritingAnswerThePageDoesNotBearOutCostsNoRead) {
    const std::string layer =
        "Northwind Traders\nInvoice 2024-117\nConsulting, 2 days   1,200.00\nTotal due EUR 1,200.00";
    const std::vector<PageElement> print{{"Northwind Traders", Box{100, 50, 400, 70}, "vision"},
                                         {"Invoice 2024-117", Box{100, 90, 400, 110}, "vision"},
                                         {"Consulting, 2 days 1,200.00", Box{100, 300, 900, 320}, "vision"},
                                         {"Total due EUR 1,200.00", Box{600, 400, 900, 420}, "vision"}};
    std::vector<PageElement> noted = print;
    noted.push_back({"Paid in cash, thanks J.W.", Box{100, 700, 500, 730}, "vision"});
    std::vector<PageElement> misread = print;
    misread.at(1).text = "lnvoice 2O24-1l7";
    struct Case {
        std::string name;
        std::optional<std::vector<PageElement>> recognised;
        std::vector<Box> pictures;
        bool readerClassifies;
        std::string source;
    };
    const std::vector<Case> cases{
        {"all of it the layer's print", print, {}, true, "text-layer"},
        {"a note the layer does not hold", noted, {}, true, "pending"},
        {"a line recognised wrong", misread, {}, true, "pending"},
        {"a picture on the page", print, {{600, 800, 900, 900}}, true, "pending"},
        {"too little recognised",
         std::vector<PageElement>{{"Total due", Box{600, 400, 900, 420}, "vision"}},
         {},
         true,
         "pending"},
        {"nothing recognised", std::nullopt, {}, true, "pending"},
        {"a dedicated classifier's answer", print, {}, false, "pending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader scripted(Json::array());
        scripted.reader.readerClassifies = c.readerClassifies;
        scripted.reader.classify = [](const Bytes&, std::stop_token) {
            ClassifyReply classified;
            classified.answers = ClassifierAnswers{{"has_handwriting", {{"true", 1.0}, {"false", 0.0}}},
                                                   {"is_document", {{"true", 1.0}, {"false", 0.0}}}};
            return classified;
        };
        scripted.reader.render = [&](const PageRequest& request, const SharedBytes&, std::stop_token) {
            PageReply reply;
            if (request.wantsImage) reply.png = pagePNG;
            reply.textLayer = layer;
            reply.imageCoverage = c.pictures.empty() ? 0 : 0.03;
            reply.pictures = c.pictures;
            if (request.lineBoxes) reply.visionLines = c.recognised;
            return reply;
        };
        LogLines log;
        const PageReply page = scripted.reader.readPage(SharedBytes("%PDF"), 0);
        EXPECT_EQ(page.source, c.source);
        if (c.source != "text-layer") continue;
        EXPECT_THAT(page.lines, ElementsAre("Northwind Traders", "Invoice 2024-117", "Consulting, 2 days   1,200.00",
                                            "Total due EUR 1,200.00"));
        EXPECT_FALSE(page.png);
        EXPECT_THAT(log.lines(), ElementsAre("read: page 1: the model's answer of handwriting is not borne out by the "
                                             "page (4 recognised lines, each mostly the text layer's words, "
                                             "and no picture); the text layer is kept"));
        EXPECT_EQ(scripted.reader.transcribe(page, 0).source, "text-layer");
        EXPECT_TRUE(scripted.service.calls("generate").empty());
    }
}

// A classifier that calls a photographed letter no document looked at a small picture; where the
// page's recognition reads lines of words and figures, the page is read. Specks and a few
// characters do not overrule it.
TEST(PageReader, ANoDocumentAnswerIsNotBorneOutByRecognisedPrint) {
    const std::vector<PageElement> letter{{"Fernbrook Allotment Society", Box{100, 50, 500, 70}, "vision"},
                                          {"Dear members, the spring meeting", Box{100, 200, 700, 220}, "vision"},
                                          {"is on 14 March at 19:30 in the hall.", Box{100, 230, 700, 250}, "vision"}};
    const std::vector<PageElement> specks(6, PageElement{"i ; . ,~ 1l '| -", Box{100, 80, 400, 100}, "vision"});
    struct Case {
        std::string name;
        std::vector<PageElement> recognised;
        std::string source;
    };
    const std::vector<Case> cases{
        {"a letter recognised", letter, "pending"},
        {"specks recognised", specks, "skipped"},
        {"a line recognised", {letter.front()}, "skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader scripted(Json::array());
        scripted.reader.classify = [](const Bytes&, std::stop_token) {
            ClassifyReply classified;
            classified.answers =
                ClassifierAnswers{{"has_handwriting", {{"true", 0.0}}}, {"is_document", {{"true", 0.02}}}};
            return classified;
        };
        int lined = 0;
        scripted.reader.render = [&](const PageRequest& request, const SharedBytes&, std::stop_token) {
            PageReply reply;
            if (request.wantsImage) reply.png = pagePNG;
            if (request.lineBoxes) reply.visionLines = c.recognised, ++lined;
            return reply;
        };
        LogLines log;
        const PageReply page = scripted.reader.readPage(SharedBytes("%PDF"), 0);
        EXPECT_EQ(page.source, c.source);
        EXPECT_EQ(lined, 1) << "the page is recognised once";
        if (c.source != "pending") continue;
        EXPECT_EQ(page.png, pagePNG);
        ASSERT_TRUE(page.visionLines);
        EXPECT_EQ(page.visionLines->size(), letter.size());
        EXPECT_THAT(log.lines(), ::testing::Contains(HasSubstr("the answer of no document is not borne out")));
    }
}

// The picture that page 0 was asked about is the one the model reads: its recognised lines are
// read without drawing and sending it again. A later page's picture comes with its lines.
TEST(PageReader, APageIsDrawnOnceForTheQuestionAndTheModel) {
    ScriptedReader scripted(Json::array());
    scripted.reader.classify = [](const Bytes&, std::stop_token) { return ClassifyReply{}; };
    int drawn = 0;
    scripted.reader.render = [&](const PageRequest& request, const SharedBytes&, std::stop_token) {
        scripted.renders.push_back(request);
        PageReply reply;
        if (request.wantsImage) reply.png = Bytes{std::uint8_t(++drawn)};
        if (request.lineBoxes) reply.visionLines = std::vector<PageElement>{{"Total 12.50", Box{1, 2, 3, 4}, "vision"}};
        return reply;
    };
    const PageReply first = scripted.reader.readPage(SharedBytes("%PDF"), 0);
    EXPECT_EQ(first.source, "pending");
    EXPECT_EQ(first.png, Bytes{1});
    ASSERT_TRUE(first.visionLines);
    ASSERT_EQ(scripted.renders.size(), 2u);
    EXPECT_EQ(scripted.renders.at(1).dpi, 200);
    EXPECT_TRUE(scripted.renders.at(1).lineBoxes);
    EXPECT_FALSE(scripted.renders.at(1).wantsImage);

    const PageReply later = scripted.reader.readPage(SharedBytes("%PDF"), 1);
    EXPECT_EQ(later.source, "pending");
    EXPECT_EQ(later.png, Bytes{2});
    EXPECT_FALSE(scripted.renders.at(2).wantsImage);
    EXPECT_TRUE(scripted.renders.at(3).wantsImage && scripted.renders.at(3).lineBoxes);
}

// A photo that recognition found lying a quarter turn off is read by the model as the page
// service set it upright, not as first drawn; the lines the model places on the upright picture
// are placed back where they lie on the page as shown.
TEST(PageReader, APageRecognitionSetUprightIsReadUpright) {
    ScriptedReader scripted(Json::array({reply("100 200 400 260 print|Total 12.50")}));
    scripted.reader.classify = [](const Bytes&, std::stop_token) { return ClassifyReply{}; };
    scripted.reader.render = [&](const PageRequest& request, const SharedBytes&, std::stop_token) {
        PageReply reply;
        if (request.wantsImage) reply.png = Bytes{1};
        if (request.lineBoxes) {
            reply.visionLines = std::vector<PageElement>{};
            reply.upright = 1;
            reply.png = Bytes{9};
        }
        return reply;
    };
    const PageReply pending = scripted.reader.readPage(SharedBytes("%PDF"), 0);
    EXPECT_EQ(pending.source, "pending");
    EXPECT_EQ(pending.png, Bytes{9});
    EXPECT_EQ(pending.upright, 1);
    const PageReply page = scripted.reader.transcribe(pending, 0);
    ASSERT_TRUE(page.elements);
    ASSERT_EQ(page.elements->size(), 1u);
    EXPECT_EQ(page.elements->front().box, (Box{200, 600, 260, 900}));
    EXPECT_EQ(page.lines, std::vector<std::string>{"Total 12.50"});
}

// A first page that no answer sends anywhere but to the model, or past as no document, has its
// lines recognised while its question is asked; a printed page, which the answer may keep to its
// text layer, is drawn again only once the answer says it is needed.
TEST(PageReader, APageBoundForTheModelIsRecognisedBesideItsQuestion) {
    const std::string printed = "Northwind Traders\nInvoice 2024-117\nTotal due EUR 1,200.00 by bank transfer";
    struct Case {
        std::string name;
        std::string layer;
        double coverage;
        double handwriting;
        double document;
        std::string source;
        bool beside;
    };
    const std::vector<Case> cases{
        {"a picture of a page", "", 0, 0, 1, "pending", true},
        {"a scan with a text layer", printed, 0.9, 0, 1, "pending", true},
        {"not a document", "", 0, 0, 0, "skipped", true},
        {"a printed page", printed, 0.1, 0, 1, "text-layer", false},
        {"a printed page said to hold handwriting", printed, 0.1, 1, 1, "pending", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader scripted(Json::array());
        std::mutex mutex;
        std::condition_variable recognising;
        std::vector<PageRequest> renders;
        scripted.reader.render = [&](const PageRequest& request, const SharedBytes&, std::stop_token) {
            {
                const std::lock_guard lock(mutex);
                renders.push_back(request);
            }
            recognising.notify_all();
            PageReply reply;
            if (request.wantsImage) reply.png = pagePNG;
            reply.textLayer = c.layer;
            reply.imageCoverage = c.coverage;
            if (request.lineBoxes)
                reply.visionLines = std::vector<PageElement>{{"Total 12.50", Box{1, 2, 3, 4}, "vision"}};
            return reply;
        };
        bool besideTheQuestion = false;
        std::size_t drawnWhenAnswered = 0;
        scripted.reader.classify = [&](const Bytes&, std::stop_token) {
            std::unique_lock lock(mutex);
            const auto seen = [&] { return renders.size() == 2 && renders.back().lineBoxes; };
            besideTheQuestion = c.beside ? recognising.wait_for(lock, std::chrono::seconds(30), seen) : seen();
            drawnWhenAnswered = renders.size();
            ClassifyReply classified;
            classified.answers = ClassifierAnswers{{"has_handwriting", {{"true", c.handwriting}}},
                                                   {"is_document", {{"true", c.document}}}};
            return classified;
        };
        const PageReply page = scripted.reader.readPage(SharedBytes("%PDF"), 0);
        EXPECT_EQ(page.source, c.source);
        EXPECT_EQ(besideTheQuestion, c.beside) << drawnWhenAnswered << " renders when the question was answered";
        if (c.source == "pending") {
            EXPECT_EQ(page.png, pagePNG);
            EXPECT_TRUE(page.visionLines);
        }
        // The page is drawn for its lines once at the most, never drawn again as a picture.
        ASSERT_EQ(renders.size(), c.source == "text-layer" ? 1u : 2u);
        EXPECT_TRUE(renders.front().wantsImage);
        if (renders.size() == 2) {
            EXPECT_TRUE(renders.back().lineBoxes);
            EXPECT_FALSE(renders.back().wantsImage);
        }
    }
}

TEST(PageReader, AnEarlyStopIsRetriedWarmerAndTheLongerCutReplyIsKept) {
    ScriptedReader scripted(
        Json::array({reply("10 20 300 40 print|Summe 12,50 €\n10 50 300 70 print|Summe", "maxTokens"),
                     reply("10 20 300 40 print|Summe 12,50 €")}));
    const PageReply page = scripted.reader.transcribe(scripted.pending(), 2);
    EXPECT_EQ(page.source, "model");
    EXPECT_FALSE(page.note);
    EXPECT_FALSE(page.png);
    EXPECT_FALSE(page.visionLines);
    EXPECT_THAT(page.lines, ElementsAre("Summe 12,50 €"));
    const auto sent = scripted.service.calls("generate");
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& call : sent) {
        const Json& request = call.at("request");
        EXPECT_EQ(request.at("messages").at(0).at("content"), PageTranscript::readPrompt);
        EXPECT_EQ(request.at("messages").at(0).at("role"), "user");
        EXPECT_EQ(request.at("maxTokens"), 8192);
        EXPECT_FLOAT_EQ(request.at("repeatPenalty").get<float>(), 1.1f);
        EXPECT_EQ(request.at("stopOnRepeat"), true);
        EXPECT_EQ(request.at("cachedPrefixMessages"), 0);
        EXPECT_FALSE(request.contains("jsonSchema") && !request.at("jsonSchema").is_null());
    }
    EXPECT_FLOAT_EQ(sent[0].at("request").at("temperature").get<float>(), 0);
    EXPECT_FLOAT_EQ(sent[1].at("request").at("temperature").get<float>(), 0.3f);
    EXPECT_NE(sent[0].at("request").at("id"), sent[1].at("request").at("id"));

    ScriptedReader repeating(
        Json::array({reply("10 20 300 40 print|Summe 12,50 € €", "repeating"), reply("x", "repeating")}));
    const PageReply cut = repeating.reader.transcribe(repeating.pending(), 0);
    EXPECT_EQ(cut.note, "cut off");
    ASSERT_TRUE(cut.elements);
    // The model's box gave way to the recognised line's.
    EXPECT_EQ(cut.elements->at(0).box, (Box{100, 500, 300, 520}));
}

// A page with a text layer that the model reads for its handwriting keeps the model's read only
// when it carries nearly all the layer's words: a small model wrote one line of a full bill, or the
// bill in words of its own that lost its due date. The handwriting the read adds stays with the layer.
TEST(PageReader, ATextLayerIsKeptOverAModelReadThatLosesItsWords) {
    const std::string layer = "Northwind Power & Light\nBill to: Dana Whitfield\nAmount due $84.12\n"
                              "Due date: 2025-12-01";
    const std::vector<std::string> layerLines{"Northwind Power & Light", "Bill to: Dana Whitfield", "Amount due $84.12",
                                              "Due date: 2025-12-01"};
    const std::string whole = "10 20 300 40 print|Northwind Power & Light\n10 50 300 70 print|Bill to: Dana "
                              "Whitfield\n10 80 300 100 print|Amount due $84.12\n10 110 300 130 print|Due date: "
                              "2025-12-01";
    struct Case {
        std::string transcript;
        std::string source;
        std::vector<std::string> lines;
    };
    for (const Case& c : std::vector<Case>{
             {"10 20 300 40 print|Northwind", "text-layer", layerLines},
             {"10 20 300 40 print|Northwind Power & Light, bill to Dana Whitfield, due $84.12", "text-layer",
              layerLines},
             // A read of less than half the print is none of the page, handwriting and all.
             {"10 20 300 40 print|Northwind\n10 300 300 320 handwriting|Paid in cash, thanks J.W.", "text-layer",
              layerLines},
             {"10 20 300 40 print|Northwind Power & Light, bill to Dana Whitfield, due $84.12\n10 300 300 320 "
              "handwriting|Paid in cash, thanks J.W.",
              "model",
              {"Northwind Power & Light", "Bill to: Dana Whitfield", "Amount due $84.12", "Due date: 2025-12-01",
               "Paid in cash, thanks J.W."}},
             {whole + "\n10 300 300 320 handwriting|Paid in cash",
              "model",
              {"Northwind Power & Light", "Bill to: Dana Whitfield", "Amount due $84.12", "Due date: 2025-12-01",
               "Paid in cash"}},
         }) {
        ScriptedReader scripted(Json::array({reply(c.transcript)}));
        PageReply pending = scripted.pending();
        pending.textLayer = layer;
        const PageReply page = scripted.reader.transcribe(pending, 0);
        EXPECT_EQ(page.source, c.source) << c.transcript;
        EXPECT_EQ(page.lines, c.lines) << c.transcript;
    }
    // Without a usable text layer, or over a scan's, the model's read stands, however short.
    ScriptedReader plain(Json::array({reply("10 20 300 40 print|Northwind")}));
    EXPECT_EQ(plain.reader.transcribe(plain.pending(), 0).source, "model");
    ScriptedReader scan(Json::array({reply("10 20 300 40 print|Northwind")}));
    PageReply scanned = scan.pending();
    scanned.textLayer = layer;
    scanned.imageCoverage = 0.9;
    EXPECT_EQ(scan.reader.transcribe(scanned, 0).source, "model");
}

// A scan's recognised lines stay where the model's read holds less of them: a small model wrote
// five lines of a letter's body, and the rest could not be found.
TEST(PageReader, AScansRecognisedLinesAreKeptOverAModelReadThatHoldsLessOfThem) {
    const std::vector<PageElement> letter{
        {"Harbour Lettings Ltd", Box{100, 80, 400, 100}, "vision"},
        {"Dear Mr Grant, the monthly rent", Box{100, 200, 600, 220}, "vision"},
        {"will change from 925.00 to 960.00", Box{100, 230, 620, 250}, "vision"},
        {"from 1 April 2024.", Box{100, 260, 400, 280}, "vision"},
    }; // 101 characters
    struct Case {
        std::string transcript;
        std::vector<PageElement> recognised;
        std::string source;
    };
    for (const Case& c : std::vector<Case>{
             {"10 20 300 40 print|Harbour Lettings Ltd\n10 50 300 70 print|Dear Mr Grant,", letter, "vision"},
             {"", letter, "vision"},
             // More than half its characters, without the figures.
             {"10 20 300 40 print|Harbour Lettings Ltd\n10 50 300 70 print|Dear Mr Grant, the monthly rent will "
              "change",
              letter, "vision"},
             // Recognition that caught two lines of a photo takes nothing from a read of the whole.
             {"10 20 300 40 print|Harbour Lettings Ltd\n10 50 300 70 print|Dear Mr Grant, the monthly rent\n10 80 "
              "300 100 print|will change from 925.00 to 960.00\n10 110 300 130 print|from 1 April 2024.",
              {letter[0], letter[1]},
              "model"},
             // A few specks read as letters never replace a read.
             {"", {{"i ; . ,~ 1l", Box{100, 80, 400, 100}, "vision"}}, "model"},
         }) {
        ScriptedReader scripted(Json::array({reply(c.transcript)}));
        PageReply pending = scripted.pending();
        pending.visionLines = c.recognised;
        const PageReply page = scripted.reader.transcribe(pending, 0);
        EXPECT_EQ(page.source, c.source) << c.transcript;
        if (c.source != "vision") continue;
        EXPECT_THAT(page.lines, ElementsAre("Harbour Lettings Ltd", "Dear Mr Grant, the monthly rent",
                                            "will change from 925.00 to 960.00", "from 1 April 2024."));
        ASSERT_TRUE(page.elements);
        EXPECT_EQ(page.elements->at(2).box, (Box{100, 230, 620, 250}));
        EXPECT_EQ(page.elements->at(2).type, "print");
        EXPECT_FALSE(page.note);
    }
    // A read of nothing but the instructions, or of nothing in two cut tries, fails only a page
    // without recognised lines to stand for it.
    for (const Json& replies : {Json::array({reply("Read ALL the text on this page image, printed and handwritten.\n"
                                                   "Output nothing but these lines.")}),
                                Json::array({reply("(no text)", "maxTokens"), reply("```", "repeating")})}) {
        ScriptedReader scripted(replies);
        PageReply pending = scripted.pending();
        pending.visionLines = letter;
        const PageReply page = scripted.reader.transcribe(pending, 0);
        EXPECT_EQ(page.source, "vision") << replies.dump();
        EXPECT_EQ(page.lines.size(), 4u) << replies.dump();
    }
}

// A small model misspells a receipt's words, drops its figures for figures of its own and repeats
// them, down to lone digits: it holds a word or two that recognition lacks, but lacks more of the
// figures the page prints, and the page keeps its recognised lines, without the lone digits. A
// read that holds the recognised figures and the words stands.
TEST(PageReader, AReadThatLosesTheRecognisedFiguresLosesToRecognition) {
    const auto recognised =
        lines({"Wrenfield Hardware", "8 Mill Street, Tadley", "14/02/2026 10:42", "Wood screws 4,95",
               "Paint roller 6,40", "Sandpaper x3 2,85", "TOTAL 14,20", "Cash 20,00", "Change 5,80"},
              "vision");
    const auto misread = lines({"Receipt",
                                "Wrenfeld Hardware",
                                "8 Mill Street, Tadley",
                                "14/2/2026 10:40",
                                "Wood screws",
                                "4,95",
                                "Paint holder",
                                "6,40",
                                "Sandpaper",
                                "TOTAL",
                                "14,20",
                                "Cash",
                                "20,00",
                                "Chance",
                                "3,00",
                                "7,00",
                                "9,00",
                                "12,00",
                                "3,00",
                                "7,00",
                                "3",
                                "7"},
                               "print");
    const auto wholeRead =
        lines({"Receipt", "Wrenfield Hardware", "8 Mill Street, Tadley", "14/02/2026 10:42", "Wood screws 4,95",
               "Paint roller 6,40", "Sandpaper x3 2,85", "TOTAL 14,20", "Cash 20,00", "Change 5,80", "Thank you"},
              "print");
    struct Case {
        const char* name;
        std::vector<PageElement> read;
        std::string source;
    };
    for (const Case& c : std::vector<Case>{{"a read that loses the figures", misread, "vision"},
                                           {"a read of the whole", wholeRead, "model"}}) {
        PageReply read;
        read.source = "model";
        read.elements = c.read;
        for (const PageElement& line : c.read) read.lines.push_back(line.text);
        LogLines log;
        ModelPageReader::keepRecognitionOverAShorterRead(read, recognised, 0);
        EXPECT_EQ(read.source, c.source) << c.name;
        if (c.source == "model") {
            EXPECT_EQ(read.elements, c.read) << c.name;
            continue;
        }
        EXPECT_EQ(read.lines.size(), recognised.size()) << c.name;
        EXPECT_EQ(read.lines.at(6), "TOTAL 14,20") << c.name;
        EXPECT_THAT(log.lines(), ElementsAre("read: page 1: the model's read lacks 3 of the 13 longer recognised words "
                                             "and 4 of the 13 recognised figures, and holds 4 that recognition lacks; "
                                             "the recognised lines are kept"));
    }
}

// A photo's recognition that read too little to stand for the page still read the shop's name
// set large and the total, which a small model dropped: those are kept among the read's lines, by
// their place on the page; specks, the paper's edges read as signs and the lines the read holds
// are not.
TEST(PageReader, RecognisedLinesTheReadLacksAreKeptBesideIt) {
    const std::string transcript = "10 300 600 320 print|Sourdough loaf 4.20\n"
                                   "10 330 600 350 print|Flat white 3.10\n"
                                   "10 420 600 440 print|Thank you for visiting";
    const std::vector<PageElement> recognised{
        {"KESTREL LANE BAKERY", Box{200, 100, 800, 130}, "vision"},
        {"| ; F =", Box{100, 200, 400, 220}, "vision"},
        {"white 3.10", Box{100, 330, 600, 350}, "vision"},
        {"| TOTAL 12.90", Box{100, 370, 600, 390}, "vision"},
    }; // 49 characters: too few to stand for the page
    ScriptedReader scripted(Json::array({reply(transcript)}));
    PageReply pending = scripted.pending();
    pending.visionLines = recognised;
    const PageReply page = scripted.reader.transcribe(pending, 0);
    EXPECT_EQ(page.source, "model");
    EXPECT_THAT(page.lines, ElementsAre("KESTREL LANE BAKERY", "Sourdough loaf 4.20", "Flat white 3.10",
                                        "| TOTAL 12.90", "Thank you for visiting"));
    ASSERT_TRUE(page.elements);
    EXPECT_EQ(page.elements->front().type, "print");
    EXPECT_EQ(page.elements->front().box, (Box{200, 100, 800, 130}));

    // A printed page's text layer stands for its print: recognition adds nothing to it.
    PageReply printed;
    printed.source = "model";
    printed.textLayer = "Kestrel Lane Bakery, 27 Mill Road, Tewkesbury, receipt of 3 November 2026";
    printed.elements = std::vector<PageElement>{{"Paid, thank you", Box{100, 600, 400, 620}, "handwritten"}};
    printed.lines = {"Paid, thank you"};
    ModelPageReader::keepRecognisedLinesTheReadLacks(printed, recognised, 0);
    EXPECT_THAT(printed.lines, ElementsAre("Paid, thank you"));
}

// Reads of the quality bench's scans and photos by the small readers. On a clean scan recognition
// held the letterhead and the body, where the reader dropped the letterhead and misspelled the body
// ("Zusatzbezirk", "Sehr gehre", "Inê Dubois", "nous vous prons") at nearly recognition's length, or
// wrote lines the page does not print; where recognition missed a photo's figures, the read's stay.
TEST(PageReader, RecognitionIsKeptWhereARealReadHoldsLessOfThePage) {
    const auto healthInsurer =
        lines({"Krankenkasse Vitalis", "Postfach 10 20 30, 20095 Hamburg", "Hamburg, 28.11.2025", "Frau Merve Aydin",
               "Lerchenweg 7, 22307 Hamburg", "Ihr Zusatzbeitrag ab 1. Januar 2026", "Sehr geehrte Frau Aydin,",
               "zum 1. Januar 2026 steigt unser Zusatzbeitrag von 2,5 % auf 2,9 %.",
               "Sie haben deshalb ein Sonderkündigungsrecht bis zum 31. Januar 2026.",
               "Ihr Versicherungsschutz bleibt unverändert.", "Mit freundlichen Grüßen", "Ihre Krankenkasse Vitalis"},
              "vision");
    const auto healthInsurerRead =
        lines({"Postfach 10 20 30, 20095 Hamburg", "Hamburg. 28.11.2025", "Frau Merve Aydin",
               "Lerchenweg 7, 22307 Hamburg", "Ihr Zusatzbezirk ab 1. Januar 2026",
               "Sehr gehre Frau Aydin, zum 1. Januar 2026 sind einzeln Zusatzbezirk von 2.5 % auf 2.9 %. Sie haben "
               "deshalb ein Sonderkundigkeitgestellt bis zum 31. Januar 2026, mit freundlichen Grüßen Mit "
               "freundlichen Grüßen",
               "Ihr Krankenkasse Vitals", "Mit freundlichen Grüßen", "Ihre Krankenkasse Vitals"},
              "text");
    const auto mutual =
        lines({"Mutuelle Horizon", "Service adhérents, 40 rue Nationale, 59000 Lille", "Lille, le 14 octobre 2025",
               "Mme Inès Dubois", "Objet : votre cotisation 2026", "Madame,",
               "votre contrat santé sera reconduit au ler janvier 2026.",
               "Votre cotisation mensuelle passera de 61,20 € à 64,80 ©",
               "Vous pouvez résilier votre contrat jusqu'au 30 novembre 2025.",
               "Nous vous prions d'agréer, Madame, nos salutations distinguées.", "Le service adhérents"},
              "vision");
    const auto mutualRead = lines(
        {"Service adhérents, 40 rue rue Nationale, 59000 Lille, Mme Inê Dubois, Object: votre cotisation 2026, Madame, "
         "votre contrat sans autorisation de recueil du janvier 2026, Votre cotisation mensuelle passera de 61.20 à "
         "64.80 €. Vous pouvez résiller votre contract jusqu'à 30 novembre 2025. Nous vous prons d'agréer, Madame, nos "
         "salutations distinguées."},
        "text");
    const auto translation =
        lines({"Ubersetzungsbiiro Wortwerk", "Beeidigte Ubersetzungen Deutsch - Englisch - Französisch",
               "Schillerplatz 2, 55116 Mainz", "Rechnung WW-25-203", "Rechnungsdatum 08.10.2025",
               "Fällig am 22.10.2025", "Auftraggeberin: Frau Clara Jansen", "Übersetzung Geburtsurkunde 65,00",
               "Übersetzung Zeugnis, 2 Seiten 1 10,00", "Beglaubigung 25,00", "Porto 4,50", "Zwischensumme 204,50",
               "MwSt 19% 38,86", "Endbetrag 243,36"},
              "vision");
    const auto translationRead = lines(
        {"Übersetzungsbuchsgruppe Wortwerk", "Beideitig Übertszungen Deutsch - Englisch - Französisch",
         "Schillerplatz 2, 55116 Mainz", "Rechnung WW-25-203", "Rechnungsdatum: 08.10.2025", "Fällig am 22.10.2025",
         "Aufstaggeber: Frau Clara Jansen", "Übersetzung Zurückbewusst und Zukünftigkeiten (German Edition)",
         "Übersetzungszugrunde: Übersetzung zurückbewusst und zukünftigkeiten (German Edition)"},
        "text");
    const auto drugstore = lines({"Drogeriemarkt Lindenhof", "Lindenstraße 40, VF 14 Köln", "Zahnpasta Kräuter 1, 9°",
                                  "Wa hmittel < WI 5,95", "Rabatt Kundenkarte 10% 1,93"},
                                 "vision");
    const auto drugstoreRead = lines({"06.05.2025 18:22", "1,95", "2,45", "1,95", "2,45", "5,95", "8,95", "19,30",
                                      "-1,93", "17,37", "EC-Karte", "Summe EUR", "Sommen Sour", "summe EUR", "17,37"},
                                     "text");
    auto paidByHand = healthInsurerRead;
    paidByHand.push_back({"Bezahlt per Dauerauftrag, M. Aydin", Box{120, 420, 400, 440}, "handwritten"});
    struct Case {
        const char* page;
        std::vector<PageElement> recognised;
        std::vector<PageElement> read;
        std::string source;
        std::vector<std::string> added; // the read's lines kept after the recognised ones
    };
    for (const Case& c : std::vector<Case>{
             {"a German letter scanned, 500M", healthInsurer, healthInsurerRead, "vision", {}},
             {"a French letter scanned, 500M", mutual, mutualRead, "vision", {}},
             {"a German invoice photographed, 256M", translation, translationRead, "vision", {}},
             {"the German letter with a note by hand",
              healthInsurer,
              paidByHand,
              "model",
              {"Bezahlt per Dauerauftrag, M. Aydin"}},
             // Recognition held the shop and its goods, the read the figures, the total among them.
             {"a German receipt photographed, 500M",
              drugstore,
              drugstoreRead,
              "model",
              {"06.05.2025 18:22", "2,45", "2,45", "19,30", "17,37", "17,37"}},
         }) {
        PageReply read;
        read.source = "model";
        read.elements = c.read;
        for (const PageElement& line : c.read) read.lines.push_back(line.text);
        ModelPageReader::keepRecognitionOverAShorterRead(read, c.recognised, 0);
        EXPECT_EQ(read.source, c.source) << c.page;
        if (c.source == "model" && c.added.empty()) {
            EXPECT_EQ(read.elements, c.read) << c.page;
            continue;
        }
        std::vector<std::string> kept;
        for (const PageElement& line : c.recognised) kept.push_back(line.text);
        kept.insert(kept.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(read.lines, kept) << c.page;
        ASSERT_TRUE(read.elements) << c.page;
        ASSERT_EQ(read.elements->size(), kept.size()) << c.page;
        EXPECT_EQ(read.elements->front().type, "print") << c.page;
        EXPECT_EQ(read.elements->back().type, c.added.empty() ? "print" : c.read.back().type) << c.page;
    }
    // A whole read of a long statement stands over recognition's one figure more, a speck it read.
    std::vector<PageElement> statementRead;
    for (int day = 1; day <= 26; ++day)
        statementRead.push_back({(day < 10 ? "0" : "") + std::to_string(day) + ".04. Kartenzahlung Bäckerei Lindner " +
                                     std::to_string(day + 20) + ",80",
                                 Box{120, 60 + 25 * day, 600, 75 + 25 * day}, "text"});
    std::vector<PageElement> statementRecognised = statementRead;
    for (PageElement& line : statementRecognised) line.type = "vision";
    statementRecognised.push_back({"Beleg 4471", Box{480, 800, 580, 815}, "vision"});
    PageReply whole;
    whole.source = "model";
    whole.elements = statementRead;
    for (const PageElement& line : statementRead) whole.lines.push_back(line.text);
    ModelPageReader::keepRecognitionOverAShorterRead(whole, statementRecognised, 0);
    EXPECT_EQ(whole.source, "model");
    EXPECT_EQ(whole.elements, statementRead);
    // A printed page's text layer, kept with the read's handwriting, is not recognition's to replace.
    PageReply printed;
    printed.source = "model";
    printed.textLayer = "Krankenkasse Vitalis\nPostfach 10 20 30, 20095 Hamburg\nHamburg, 28.11.2025";
    printed.imageCoverage = 0;
    printed.elements = paidByHand;
    for (const PageElement& line : paidByHand) printed.lines.push_back(line.text);
    ModelPageReader::keepRecognitionOverAShorterRead(printed, healthInsurer, 0);
    EXPECT_EQ(printed.source, "model");
    EXPECT_EQ(printed.elements, paidByHand);
}

// The read prompt's own lines, written back by a small model, are no lines of the page.
TEST(PageReader, TheInstructionsWrittenBackAreNoLinesOfThePage) {
    ScriptedReader echo(Json::array(
        {reply("10 20 300 40 print|Northwind Energy\n"
               "x1 y1 x2 y2 is the box around that line's glyphs in 0-1000 page coordinates, (0,0) at the top-left\n"
               "type is one of: print, handwritten, signature, stamp, mark.\n"
               "10 50 300 70 print|Amount due $61.30\nOutput nothing but these lines.")}));
    const PageReply page = echo.reader.transcribe(echo.pending(), 0);
    // The page's one recognised line, which the read lacks, is kept after the read's.
    EXPECT_THAT(page.lines, ElementsAre("Northwind Energy", "Amount due $61.30", "Summe 12,50 €"));

    ScriptedReader only(Json::array({reply("Read ALL the text on this page image, printed and handwritten.\n"
                                           "Output nothing but these lines.")}));
    const PageReply pending = only.pending();
    EXPECT_EQ(describeError([&] { only.reader.transcribe(pending, 0); }),
              "model returned nothing but its instructions");
}

TEST(PageReader, NothingIsKeptThatThePageDoesNotBearOut) {
    ScriptedReader nothing(Json::array({reply("(no text)", "maxTokens"), reply("```", "repeating")}));
    const PageReply pending = nothing.pending();
    EXPECT_EQ(describeError([&] { nothing.reader.transcribe(pending, 0); }), "model returned nothing (maxTokens)");

    // A read of nothing keeps nothing but what recognition read of the page.
    ScriptedReader empty(Json::array({reply(""), reply("")}));
    const PageReply page = empty.reader.transcribe(empty.pending(), 0);
    EXPECT_EQ(page.source, "model");
    EXPECT_THAT(page.lines, ElementsAre("Summe 12,50 €"));
    PageReply unrecognised = empty.pending();
    unrecognised.visionLines = std::vector<PageElement>{};
    const PageReply blank = empty.reader.transcribe(unrecognised, 0);
    EXPECT_THAT(*blank.elements, ::testing::IsEmpty());
    EXPECT_THAT(blank.lines, ::testing::IsEmpty());

    PageReply noImage = empty.pending();
    noImage.png = std::nullopt;
    EXPECT_EQ(describeError([&] { empty.reader.transcribe(noImage, 4); }), "page 5 has no render");
    PageReply done;
    done.source = "text-layer";
    EXPECT_EQ(empty.reader.transcribe(done, 0).source, "text-layer");
    EXPECT_EQ(empty.service.calls("generate").size(), 2u);
}

TEST(PageReader, OneRequestsFailureLeavesTheServiceRunning) {
    ScriptedReader scripted(Json::array({Json{{"text", ""}, {"stop", "error"}, {"error", "image decode failed (-1)"}},
                                         reply("10 20 300 40 print|Paid")}));
    EXPECT_EQ(describeError([&] { scripted.reader.transcribe(scripted.pending(), 0); }),
              "model: image decode failed (-1)");
    EXPECT_TRUE(scripted.service.calls("quit").empty());
    EXPECT_EQ(scripted.reader.transcribe(scripted.pending(), 1).lines,
              (std::vector<std::string>{"Paid", "Summe 12,50 €"}));
    EXPECT_EQ(scripted.service.calls("status").size(), 2u);
}

TEST(PageReader, AFailedLoadStartsTheServiceAfresh) {
    ScriptedReader scripted(Json::array(), "llm:out of memory");
    EXPECT_EQ(describeError([&] { scripted.reader.transcribe(scripted.pending(), 0); }), "model: out of memory");
    // The quit is sent after the failure is answered; a busy machine can take seconds for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (scripted.service.calls("quit").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(scripted.service.calls("quit").size(), 1u);
    EXPECT_TRUE(scripted.service.calls("generate").empty());
}

TEST(PageReader, AnOverlongCallIsCancelledAtTheService) {
    ScriptedReader scripted(Json::array({Json{{"hang", true}}}));
    scripted.reader.callTimeout = std::chrono::milliseconds(300);
    EXPECT_EQ(describeError([&] { scripted.reader.transcribe(scripted.pending(), 0); }),
              "model took longer than 0.3 seconds");
    const auto sent = scripted.service.calls("generate");
    ASSERT_EQ(sent.size(), 1u);
    for (int i = 0; i < 100 && scripted.service.calls("cancel").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(scripted.service.calls("cancel").size(), 1u);
    EXPECT_EQ(scripted.service.calls("cancel")[0].at("id"), sent[0].at("request").at("id"));
}

// A stop while the page is read with a slow service, through the real page service: at the page's
// classification and at its transcription. The stop ends the read and cancels the request.
TEST(PageReaderChain, AStopEndsAReadWaitingOnASlowService) {
    using namespace std::chrono_literals;
    testing::Folder folder;
    BenchPDFs::write(1, BenchPDFs::Kind::scan, folder.path / "scan.pdf");
    std::ifstream in(folder.path / "scan.pdf", std::ios::binary);
    const SharedBytes pdf(std::string{std::istreambuf_iterator<char>(in), {}});
    struct Case {
        std::string stage;
        Json script;
    };
    const std::vector<Case> cases{
        {"classification", Json::array({Json{{"hang", true}}})},
        {"transcription", Json::array({reply(""), Json{{"hang", true}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
        PagesClient pages;
        ScriptedService service(c.script);
        const auto session =
            ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
        const ModelPageReader reader = ModelPageReader::library(session, service.client, pages);
        std::stop_source stop;
        bool reached = false;
        std::chrono::steady_clock::time_point stopped;
        std::thread stopper([&] {
            reached = testing::becomesTrue([&] { return service.calls("generate").size() == c.script.size(); }, 60s);
            stopped = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        // Rendering and recognising the page comes before the hanging call and takes what a loaded
        // machine gives it: the stop's bound runs from the stop.
        EXPECT_THROW(testing::endsWithin(80s, [&] { reader.read(pdf, 0, stop.get_token()); }), ModelCancelled);
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_TRUE(reached);
        EXPECT_LT(ended - stopped, 10s);
        const auto sent = service.calls("generate");
        ASSERT_FALSE(sent.empty());
        const Json hanging = sent.back().at("request").at("id");
        EXPECT_TRUE(testing::becomesTrue(
            [&] {
                const auto cancels = service.calls("cancel");
                return !cancels.empty() && cancels.back().at("id") == hanging;
            },
            10s));
        pages.quit();
    }
}

// The real page service renders and recognises a scanned statement page; the real inference service
// reads it with the tiny random-weight model, whose reply takes whichever road it takes: its read
// stands, or the recognised lines where they hold more of the page.
TEST(PageReaderChain, AScannedPageGoesThroughBothServices) {
    testing::Folder folder;
    const auto pdfPath = folder.path / "scan.pdf";
    BenchPDFs::write(1, BenchPDFs::Kind::scan, pdfPath);
    std::ifstream in(pdfPath, std::ios::binary);
    const SharedBytes pdf(std::string{std::istreambuf_iterator<char>(in), {}});
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    {
        InferenceClient inference;
        PagesClient pages;
        const auto session = testing::tinySession(inference, folder.path);
        const ModelPageReader reader = ModelPageReader::library(session, inference, pages);
        const PageReply pending = reader.readPage(pdf, 0);
        ASSERT_FALSE(pending.error) << *pending.error;
        EXPECT_EQ(pending.source, "pending");
        ASSERT_TRUE(pending.png);
        ASSERT_TRUE(pending.visionLines);
        EXPECT_FALSE(pending.visionLines->empty());
        try {
            const PageReply page = reader.transcribe(pending, 0);
            EXPECT_THAT(page.source, AnyOf("model", "vision"));
            EXPECT_FALSE(page.png);
            EXPECT_FALSE(page.visionLines);
            ASSERT_TRUE(page.elements);
            EXPECT_EQ(page.lines.size(), ProsePrompt::printedRows(*page.elements).size());
        } catch (const PageReadError& error) {
            EXPECT_THAT(error.errorDescription, HasSubstr("model returned nothing ("));
        }
        EXPECT_TRUE(session->isLoaded(ModelRole::llm));
        inference.quit();
        pages.quit();
    }
    ::unsetenv("QOR_SERVICE_DIR");
}

} // namespace
} // namespace qor
