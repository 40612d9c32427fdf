// The prose writer: whole documents and documents in parts, resumption, the check and its one
// rewrite, the page-text fallback, halving of cut-off drafts and the header pass; exact requests
// over the wire to the scripted service; and the real inference service with the tiny model.
#include "reading/ProseWriter.h"

#include "base/HomeCurrency.h"
#include "reading/LibraryModels.h"
#include "testing/ReadingTestSupport.h"

#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qor {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogLines;
using ::testing::Not;
using Json = nlohmann::json;

GenerateReply answer(const std::string& text, double seconds = 1, StopReason stop = StopReason::endOfText) {
    GenerateReply reply;
    reply.text = text;
    reply.totalSeconds = seconds;
    reply.stop = stop;
    return reply;
}

// A writer whose model answers from a function of the request, and which keeps every request.
struct FakeModel {
    explicit FakeModel(std::function<GenerateReply(const GenerateRequest&)> answers) : answers(std::move(answers)) {
        writer.generate = [this](const GenerateRequest& request, const ProseWriter::Pieces&, std::stop_token) {
            std::lock_guard guard(lock);
            requests.push_back(request);
            return this->answers(request);
        };
        writer.cancel = [](const std::string&) {};
    }
    std::vector<GenerateRequest> sent() {
        std::lock_guard guard(lock);
        return requests;
    }

    std::function<GenerateReply(const GenerateRequest&)> answers;
    ProseWriter writer;
    std::mutex lock;
    std::vector<GenerateRequest> requests;
};

const std::string& user(const GenerateRequest& request) { return request.messages.at(1).content; }
bool isHeader(const GenerateRequest& request) { return request.messages.at(0).content == ProsePrompt::headerPrompt(); }
bool isRewrite(const GenerateRequest& request) { return request.messages.size() == 4; }

class ProseWriting : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    Gate gate{2};
    LogLines log;
};

TEST_F(ProseWriting, NoPagesNoCall) {
    FakeModel model([](const GenerateRequest&) { return answer("x"); });
    EXPECT_EQ(model.writer.write({}, "receipt", gate), ProseResult{});
    EXPECT_TRUE(model.sent().empty());
}

TEST_F(ProseWriting, ACleanDraftIsOneCall) {
    FakeModel model(
        [](const GenerateRequest&) { return answer("\n## Receipt - Café Ünter\n**Total 12.50.**\n", 2.5); });
    bool told = false;
    const auto result = model.writer.write({"Café Ünter\nTotal 12.50"}, "receipt", gate, {{0, {"old", 9}}},
                                           [&](std::size_t, const ProseResult&) { told = true; });
    EXPECT_EQ(result, (ProseResult{"## Receipt - Café Ünter\n**Total 12.50.**", 2.5}));
    ASSERT_EQ(model.sent().size(), 1u);
    EXPECT_THAT(user(model.sent()[0]), Not(HasSubstr("written in parts")));
    EXPECT_FALSE(told);
    EXPECT_TRUE(log.lines().empty());
}

// The Markdown a small model fenced, between lines of its own, is kept without them; a fenced block
// that only repeats another goes; a reply with the page's own words outside its fences stays.
TEST_F(ProseWriting, AFencedDraftKeepsOnlyWhatItFenced) {
    const std::string page = "Café Ünter\nTotal 12.50";
    const std::string prose = "## Receipt - Café Ünter\n**Total 12.50.**";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"The document text is:\n```\n" + prose + "\n```\n", prose},
        {"```markdown\n" + prose + "\n```", prose},
        {"\n```\n" + prose + "\n```\n\n", prose},
        // The document written twice, each fenced, with a heading of the model's own between.
        {"The document text is:\n```\n" + prose + "\n```\n# Markdown\n```\n" + prose + "\n```", prose},
        {prose + "\n```\nTotal 12.50\n```", prose + "\n```\nTotal 12.50\n```"},
        {"```\n" + prose + "\n```\n```\nTotal 12.50\n```", prose},
        {"```\n## Receipt\n```\n```\nCafé Ünter\n```", "## Receipt\n\nCafé Ünter"},
    };
    for (const auto& [reply, kept] : cases) {
        FakeModel model([&](const GenerateRequest&) { return answer(reply); });
        EXPECT_EQ(model.writer.write({page}, "receipt", gate).text, kept) << reply;
    }
}

// The page markers of the request and a lead-in beside them, written back without fences, go
// where the page doesn't print them; a line the page prints, or one with a figure, stays.
TEST_F(ProseWriting, TheRequestsPageMarkersAndLeadInsAreNoProse) {
    const std::string page = "Hartwell Property Management\n2 April 2025\nDear Ms Reyes,\n"
                             "Your monthly rent from 1 June 2025 will be £1,185.00.";
    const std::string prose = "## Letter - Hartwell Property Management, 2025-04-02\n"
                              "**Hartwell Property Management sets the monthly rent at £1,185.00 from 1 June 2025.**";
    const std::string marked = page + "\nPage 1";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {page, "### Page 1\nThe document text is:\n### Page 1\nThe document text is:\n" + prose, prose},
        {page, "The document text is:\n\n" + prose, prose},
        {page, prose + "\n\n### Page 1\n", prose},
        {page, "### Page 1\nThe document text is:\n```\n" + prose + "\n```", prose},
        // A caption of the model's own away from a marker is its Markdown.
        {page, prose + "\nSummary:\n| From | Rent |\n| 1 June 2025 | £1,185.00 |",
         prose + "\nSummary:\n| From | Rent |\n| 1 June 2025 | £1,185.00 |"},
        {page, "Rent from 1 June 2025:\n" + prose, "Rent from 1 June 2025:\n" + prose},
        {marked, "### Page 1\n" + prose, "### Page 1\n" + prose},
    };
    for (const auto& [text, reply, kept] : cases) {
        FakeModel model([&](const GenerateRequest&) { return answer(reply); });
        EXPECT_EQ(model.writer.write({text}, "letter", gate).text, kept) << reply;
    }
}

TEST_F(ProseWriting, PartsResumeJoinInOrderAndGetAHeader) {
    // Three parts of 8,000-character pages for a financial document; parts 0 and 2 are done.
    const std::vector<std::string> pages{std::string(7990, 'a') + " 10.00", std::string(7990, 'b') + " 20.00",
                                         std::string(7990, 'c') + " 30.00"};
    FakeModel model([](const GenerateRequest& request) {
        if (isHeader(request)) return answer("## Statement - Bank\n**Closing 30.00.**", 0.5);
        return answer("## Not wanted\n### Middle\nbb 20.00\n", 2);
    });
    std::vector<std::size_t> told;
    const auto result =
        model.writer.write(pages, "bank_statement", gate, {{0, {"### First\naa 10.00", 1}}, {2, {"cc 30.00", 3}}},
                           [&](std::size_t index, const ProseResult&) { told.push_back(index); });
    ASSERT_EQ(model.sent().size(), 2u);
    EXPECT_THAT(user(model.sent()[0]), HasSubstr("This text is pages 2 to 2 of 3 of a document written in parts."));
    EXPECT_TRUE(isHeader(model.sent()[1]));
    EXPECT_EQ(user(model.sent()[1]), "### First\naa 10.00\n\n### Middle\nbb 20.00\n\ncc 30.00");
    EXPECT_THAT(told, ElementsAre(1u));
    EXPECT_EQ(result, (ProseResult{"## Statement - Bank\n**Closing 30.00.**\n\n### First\naa 10.00\n\n### Middle\nbb "
                                   "20.00\n\ncc 30.00",
                                   6.5}));
}

TEST_F(ProseWriting, HeaderThatInventsAnAmountOrFails) {
    const std::vector<std::string> pages{std::string(7990, 'a') + " 10.00", std::string(7990, 'b') + " 20.00"};
    const std::vector<std::pair<GenerateReply, std::string>> cases{
        {answer("## Statement\n\n**Closing 99.99.**"), "## Statement\n\n"},
        {answer("**Closing 99.99.**"), "\n\n"},
        {[] {
             GenerateReply failed;
             failed.error = "failed (decode)";
             return failed;
         }(),
         ""},
        {answer("  \n"), ""},
    };
    for (const auto& [header, opening] : cases) {
        FakeModel model([&](const GenerateRequest& request) {
            if (isHeader(request)) return header;
            return answer(request.messages[1].content.find("aaa") != std::string::npos ? "a 10.00" : "b 20.00", 1);
        });
        const auto result = model.writer.write(pages, "invoice", gate);
        EXPECT_EQ(result.text, opening + "a 10.00\n\nb 20.00") << header.text;
    }
    EXPECT_THAT(log.lines(), Contains("prose: prose headline summary dropped: it invents an amount"));
    EXPECT_THAT(log.lines(), Contains("prose: prose header not written: prose: failed (decode)"));
    EXPECT_THAT(log.lines(), Contains("prose: prose header not written: prose: model returned nothing"));
}

struct RewriteCase {
    const char* name;
    GenerateReply rewrite;
    std::string kept;
    std::string logLine;
};

TEST_F(ProseWriting, OneRewriteIsKeptUnlessItIsWorseOrCutOff) {
    const std::vector<std::string> pages{"Total 12.50\nAccount 4821-7730"};
    // The draft invents one number that is no amount and leaves out 12.50: two problems.
    const std::string draft = "Account 4821-7730, ref 55-1234.";
    const std::vector<RewriteCase> cases{
        {"fewer", answer("Total 12.50, account 4821-7730."), "Total 12.50, account 4821-7730.",
         "prose retry for 0 amounts, 1 other, 1 missing: retry kept, left 0 amounts, 0 other, 0 missing, clean"},
        {"tie", answer("Account 4821-7730, ref 66-4321."), "Account 4821-7730, ref 66-4321.",
         "prose retry for 0 amounts, 1 other, 1 missing: retry kept, left 0 amounts, 1 other, 1 missing, kept"},
        {"worse", answer("Ref 1-234-5, 77-8888, 99-0000."), draft,
         "prose retry for 0 amounts, 1 other, 1 missing: retry dropped, left 0 amounts, 1 other, 1 missing, kept"},
        {"cutOff", answer("Total 12.50, account 4821-7730.", 1, StopReason::maxTokens), draft,
         "prose retry for 0 amounts, 1 other, 1 missing: retry cut off, dropped, left 0 amounts, 1 other, 1 missing, "
         "kept"},
    };
    for (const auto& c : cases) {
        LogLines lines;
        FakeModel model([&](const GenerateRequest& request) { return isRewrite(request) ? c.rewrite : answer(draft); });
        const auto result = model.writer.write(pages, std::nullopt, gate);
        EXPECT_EQ(result, (ProseResult{c.kept, 2})) << c.name;
        ASSERT_EQ(model.sent().size(), 2u) << c.name;
        const auto rewrite = model.sent()[1];
        EXPECT_EQ(rewrite.messages[2].content, draft);
        EXPECT_THAT(rewrite.messages[3].content, HasSubstr("Rewrite the whole Markdown with these fixed."));
        EXPECT_THAT(lines.lines(), Contains("prose: " + c.logLine)) << c.name;
    }
}

TEST_F(ProseWriting, AnInventedAmountGivesThePageTextAndKeepsItOutOfTheLog) {
    const std::vector<std::string> pages{"Rechnung\nSumme 12.50", "Seite 2"};
    FakeModel model([](const GenerateRequest&) { return answer("Summe 12.50, Trinkgeld 123.45."); });
    EXPECT_EQ(model.writer.write(pages, "invoice", gate), (ProseResult{"Rechnung\nSumme 12.50\n\nSeite 2", 2}));
    EXPECT_THAT(log.lines(), Contains("prose: prose replaced by page text: 1 amounts <private>"));
    for (const auto& line : log.lines()) EXPECT_THAT(line, Not(HasSubstr("123.45")));

    LogLines other;
    FakeModel numbers([](const GenerateRequest&) { return answer("Summe 12.50, Konto 998877."); });
    EXPECT_EQ(numbers.writer.write(pages, "invoice", gate).text, "Summe 12.50, Konto 998877.");
    EXPECT_THAT(other.lines(), Contains("prose: prose kept: 1 unsupported, 0 missing"));
}

TEST_F(ProseWriting, CutOffDraftsAreHalvedDownToSinglePages) {
    const std::vector<std::string> pages{"p1", "p2", "p3", "p4", "p5"};
    FakeModel model([](const GenerateRequest& request) {
        const bool whole = request.messages[1].content.find("### Page 5") != std::string::npos &&
                           request.messages[1].content.find("### Page 1") != std::string::npos;
        if (whole) return answer("too long", 4, StopReason::maxTokens);
        return answer(request.messages[1].content.find("### Page 1") != std::string::npos ? "opening" : "rest", 1);
    });
    const auto result = model.writer.write(pages, std::nullopt, gate);
    EXPECT_EQ(result, (ProseResult{"opening\n\nrest", 6}));
    const auto sent = model.sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_THAT(user(sent[1]), AllOf(HasSubstr("### Page 1\np1\n\n### Page 2\np2\n</"), Not(HasSubstr("in parts"))));
    EXPECT_THAT(user(sent[2]), AllOf(HasSubstr("### Page 3\np3"),
                                     HasSubstr("This text is pages 3 to 5 of 5 of a "
                                               "document written in parts."),
                                     HasSubstr("The first part holds the identity section")));
    EXPECT_THAT(log.lines(), Contains("prose: prose cut off: 5 pages, 10 characters, default flavor"));

    FakeModel single([](const GenerateRequest&) { return answer("cut", 3, StopReason::maxTokens); });
    EXPECT_EQ(single.writer.write({"Qté 2 × 3,50 €"}, "receipt", gate), (ProseResult{"Qté 2 × 3,50 €", 3}));
    EXPECT_THAT(log.lines(), Contains("prose: prose cut off on one page: kept its page text"));
}

TEST_F(ProseWriting, ModelFailuresEndTheWriteWithTheirText) {
    const std::vector<std::string> pages{std::string(7990, 'a') + " 10.00", std::string(7990, 'b') + " 20.00"};
    std::vector<std::size_t> told;
    std::mutex toldLock;
    FakeModel model([](const GenerateRequest& request) {
        if (request.messages[1].content.find("bbb") == std::string::npos) return answer("a 10.00");
        GenerateReply failed;
        failed.error = "failed (out of memory)";
        return failed;
    });
    try {
        model.writer.write(pages, "invoice", gate, {}, [&](std::size_t index, const ProseResult&) {
            std::lock_guard guard(toldLock);
            told.push_back(index);
        });
        FAIL() << "no error";
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "prose: failed (out of memory)");
    }
    EXPECT_THAT(told, ElementsAre(0u));
}

TEST_F(ProseWriting, AStoppedWriteLeavesAtOnce) {
    std::stop_source stop;
    stop.request_stop();
    FakeModel model([](const GenerateRequest&) { return answer("x"); });
    EXPECT_THROW(model.writer.write({"Total 1.00"}, std::nullopt, gate, {}, {}, stop.get_token()), ModelCancelled);
    EXPECT_TRUE(model.sent().empty());
}

// A small model may write its prompt back: the prompt's lines and long runs of its words are left
// out, the document's own words stay even where the prompt shares them, and a reply of nothing
// but the prompt is a reply that read nothing, for which the page text is kept.
TEST_F(ProseWriting, ThePromptWrittenBackNeverReachesTheProse) {
    const std::string invoice = "Harbor Web Studio\nInvoice 2041\nTotal due $1,250.00";
    const std::string echo = "Core principle: produce Markdown whose STRUCTURE mirrors the document, because the "
                             "chunker and the keyword index rely on it";
    const struct {
        const char* name;
        std::string page;
        std::string reply;
        std::string kept;
    } cases[] = {
        {"a prompt line after the prose", invoice,
         "## Invoice - Harbor Web Studio\n**Invoice 2041 from Harbor Web Studio, total due $1,250.00.**\n\n" + echo +
             ".\nRules:",
         "## Invoice - Harbor Web Studio\n**Invoice 2041 from Harbor Web Studio, total due $1,250.00.**"},
        {"a run inside a line of the document's", invoice, "Total due $1,250.00 > " + echo + ".",
         "Total due $1,250.00"},
        {"a document that prints the prompt's words", "Rules:\nKeep every exact value for keyword matching.\n9.00",
         "Rules:\nKeep every exact value for keyword matching. 9.00",
         "Rules:\nKeep every exact value for keyword matching. 9.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModel model([&](const GenerateRequest&) { return answer(c.reply); });
        EXPECT_EQ(model.writer.write({c.page}, "invoice", gate).text, c.kept);
    }

    // The document's fences written back around the prose, alone on their lines or within one.
    FakeModel fenced([](const GenerateRequest& request) {
        std::string fence;
        for (const ChatMessage& message : request.messages)
            if (const auto at = message.content.find("<DOC-"); at != std::string::npos)
                fence = message.content.substr(at + 1, message.content.find('>', at) - at - 1);
        return answer("<" + fence + ">\n## Invoice - Harbor Web Studio\nTotal due $1,250.00</" + fence + ">\n</" +
                      fence + ">");
    });
    EXPECT_EQ(fenced.writer.write({invoice}, "invoice", gate).text,
              "## Invoice - Harbor Web Studio\nTotal due $1,250.00");

    FakeModel whole([](const GenerateRequest& request) {
        return answer(request.messages.at(0).content + "\n\n" + request.messages.at(0).content.substr(0, 400));
    });
    // A reply of the prompt alone read nothing: the page stands for its prose.
    EXPECT_EQ(whole.writer.write({invoice}, "invoice", gate).text, invoice);
    EXPECT_THAT(log.lines(), Contains(HasSubstr("prose: lines copied from the prompt left out: ")));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("prose read nothing but its instructions: kept the page text")));
}

// The writer the library builds sends exactly the request meant, over the real connection.
TEST(ProseWriterService, RequestsGoOutAsBuilt) {
    HomeCurrency::setCachedCode(std::string("USD"));
    testing::ScriptedService service(Json::array({Json{{"text", "## Receipt\n**Total 12.50.**"}}}));
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
    PagesClient unused("unused.pages");
    const ProseWriter writer = ProseWriter::library(std::make_shared<LibraryModels>(session, service.client, unused));
    Gate gate(1);
    const auto result = writer.write({"Total 12.50"}, "receipt", gate);
    EXPECT_EQ(result.text, "## Receipt\n**Total 12.50.**");
    const auto calls = service.calls("generate");
    ASSERT_EQ(calls.size(), 1u);
    const Json& request = calls[0].at("request");
    const std::string document = "### Page 1\nTotal 12.50";
    const std::string marker = markerID(document, "DOC-");
    EXPECT_EQ(request.at("messages"),
              Json::parse(Json::array({Json{{"role", "system"}, {"content", ProsePrompt::receiptPrompt()}},
                                       Json{{"role", "user"},
                                            {"content",
                                             "Document text:\n<" + marker + ">\n" + document + "\n</" + marker + ">"}}})
                              .dump()));
    EXPECT_EQ(request.at("maxTokens"), 1024 + document.size());
    EXPECT_EQ(request.at("cachedPrefixMessages"), 1);
    EXPECT_EQ(request.at("repeatPenalty"), 1.0);
}

// Over the real connection, a reply that echoes the prompt with the document's total keeps the
// total alone, and a reply that only echoes it read nothing, so the page stands for its prose.
TEST(ProseWriterService, AnEchoedPromptIsLeftOut) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::string& prompt = ProsePrompt::financialPrompt();
    testing::ScriptedService service(
        Json::array({Json{{"text", "**Total due 1,250.00.**\n" + prompt}}, Json{{"text", prompt}}}));
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
    PagesClient unused("unused.pages");
    const ProseWriter writer = ProseWriter::library(std::make_shared<LibraryModels>(session, service.client, unused));
    Gate gate(1);
    EXPECT_EQ(writer.write({"Invoice\nTotal due 1,250.00"}, "invoice", gate).text, "**Total due 1,250.00.**");
    EXPECT_EQ(writer.write({"Invoice\nTotal due 1,250.00"}, "invoice", gate).text, "Invoice\nTotal due 1,250.00");
}

// Over the real connection, a draft that goes round in a loop is stopped there, long before its
// cap: the service streams the loop and then writes nothing more until it is cancelled. The draft
// counts as cut off, so its two pages are written again one by one.
TEST(ProseWriterService, ALoopingDraftEndsThereAndIsHalvedAsIfCutOff) {
    HomeCurrency::setCachedCode(std::string("USD"));
    std::string loop = "## Receipt - Corner Deli\n";
    for (int i = 0; i < 400; ++i) loop += "##\n";
    Json pieces = Json::array();
    for (std::size_t at = 0; at < loop.size(); at += 4) pieces.push_back(loop.substr(at, 4));
    testing::ScriptedService service(Json::array({Json{{"pieces", pieces}, {"hang", true}},
                                                  Json{{"text", "## Receipt - Corner Deli\n**Coffee 3.50.**"}},
                                                  Json{{"text", "**Total 12.50.**"}}}));
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
    PagesClient unused("unused.pages");
    const ProseWriter writer = ProseWriter::library(std::make_shared<LibraryModels>(session, service.client, unused));
    LogLines log;
    Gate gate(1);
    const auto result = writer.write({"Corner Deli\nCoffee 3.50", "Total 12.50"}, "receipt", gate);
    EXPECT_EQ(result.text, "## Receipt - Corner Deli\n**Coffee 3.50.**\n\n**Total 12.50.**");
    EXPECT_THAT(log.lines(), Contains("prose: prose cut off: 2 pages, 34 characters, receipt flavor"));
    const auto calls = service.calls("generate");
    ASSERT_EQ(calls.size(), 3u);
    // A cancel is one way: the service may record it a moment after the writer went on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto cancels = service.calls("cancel");
    while (cancels.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancels = service.calls("cancel");
    }
    ASSERT_FALSE(cancels.empty()) << "the service was never told to stop the looping draft";
    for (const Json& cancel : cancels) EXPECT_EQ(cancel["id"], calls[0]["request"]["id"]);
}

// The real inference service writes prose with the tiny random-weight model: whatever it writes is
// checked against the page, so the result is the model's clean text or the page text itself.
TEST(ProseWriterChain, TheTinyModelWritesThroughTheRealService) {
    HomeCurrency::setCachedCode(std::string("USD"));
    testing::useTwoCores();
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    {
        InferenceClient inference;
        const auto session = testing::tinySession(inference, folder.path);
        PagesClient unused("unused.pages");
        ProseWriter writer = ProseWriter::library(std::make_shared<LibraryModels>(session, inference, unused));
        // The random-weight model rarely stops by itself: a short answer keeps the test quick.
        writer.generate = [send = writer.generate](GenerateRequest request, const ProseWriter::Pieces& onPiece,
                                                   std::stop_token stop) {
            request.maxTokens = 96;
            return send(request, onPiece, stop);
        };
        Gate gate(1);
        const std::vector<std::string> pages{"Bäckerei Müller\nSumme 12.50"};
        try {
            const auto result = writer.write(pages, "receipt", gate);
            EXPECT_FALSE(result.text.empty());
            EXPECT_GT(result.seconds, 0);
            EXPECT_TRUE(ProseCheck::pageFigures(ProseCheck::check(result.text, pages).invented, pages).empty());
        } catch (const PageReadError& error) {
            EXPECT_THAT(error.errorDescription, HasSubstr("prose: model returned nothing"));
        }
        EXPECT_TRUE(session->isLoaded(ModelRole::llm));
        inference.quit();
    }
    ::unsetenv("QOR_SERVICE_DIR");
}

} // namespace
} // namespace qor
