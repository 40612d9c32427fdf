// Answers through the inference service over the real connection: the tiny models, whose
// tokenizer is the one the budget is counted by, and the scripted service for particular replies.
#include "answers/tests/ScriptedAsker.h"
#include "testing/AnswerTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"
#include "testing/ReadingTestSupport.h"

#include "answers/AgentPrompt.h"
#include "answers/AnswerComposer.h"
#include "answers/AnswerText.h"
#include "answers/ChatAgent.h"
#include "answers/ChatHistory.h"
#include "answers/DocumentCitations.h"
#include "answers/GeneralChat.h"
#include "answers/PartReader.h"
#include "answers/SourceAnswers.h"
#include "reading/LibraryModels.h"
#include "pipeline/Indexer.h"
#include "pipeline/SampleDocuments.h"
#include "pipeline/SampleLibrary.h"
#include "store/documents/DocumentStore.h"
#include "studio/NotebookStudio.h"
#include "reading/PageReadError.h"
#include "store/chunks/ChunkStore.h"
#include "search/LibrarySearch.h"

#include <base/PlainError.h>
#include <gmock/gmock.h>

#include <QorPages/PagesClient.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

namespace qor::test {
namespace {

using Json = nlohmann::json;
using ::testing::Contains;

// Text whose tokens per character vary from line to line: words, German, CJK and long digit runs.
std::string mixedText(int lines, int seed) {
    const std::string kinds[] = {"Die Nebenkostenabrechnung für Wohnung 3 weist Heizkosten aus. ",
                                 "請於月底前繳納管理費與水電費用。", "4711-0815-2024 1234567890 31.12.2024 ",
                                 "The tenant pays rent of 1,250.00 on the first of each month. "};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += kinds[(i * 7 + seed) % 4] + kinds[(i + seed) % 4] + "\n";
        if (i % 25 == 24) text += "\n# Teil " + std::to_string(i / 25) + "\n\n";
    }
    return text;
}

// Every excerpt between the answer prompt's markers, as sent.
std::vector<std::string> excerptsOf(const GenerateRequest& request) {
    const std::string& system = request.messages.front().content;
    const std::size_t open = system.find("between <") + 9;
    const std::string marker = system.substr(open, system.find('>', open) - open);
    const std::string& user = request.messages.back().content;
    std::vector<std::string> excerpts;
    const std::string opening = "<" + marker + ">\n";
    for (std::size_t at = user.find(opening); at != std::string::npos; at = user.find(opening, at + 1)) {
        const std::size_t start = at + opening.size();
        excerpts.push_back(user.substr(start, user.find("\n</" + marker + ">", start) - start));
    }
    return excerpts;
}

// Keeps every prompt streamed to the model and answers it as not found.
decltype(Asker::stream) keptAsNotFound(std::mutex& lock, std::vector<GenerateRequest>& sent) {
    return [&lock, &sent](const GenerateRequest& request, const Asker::Pieces&, std::stop_token) {
        std::lock_guard guard(lock);
        sent.push_back(request);
        GenerateReply reply;
        reply.text = AnswerText::notFound;
        reply.stop = StopReason::endOfText;
        return reply;
    };
}

// A planner's reply with no filters but the changed ones.
std::string plannerReply(const Json& changes) {
    Json reply{{"aggregate", nullptr},
               {"semantic_query", "cost"},
               {"document_types", Json::array()},
               {"merchant_names", Json::array()},
               {"content_keywords", Json::array()},
               {"date_from", nullptr},
               {"date_to", nullptr},
               {"date_years", Json::array()},
               {"amount_min", nullptr},
               {"amount_max", nullptr}};
    for (const auto& [key, value] : changes.items()) reply[key] = value;
    return reply.dump();
}

class AnswerChainTest : public DocumentStoreTest {
protected:
    // The samples as the application adds them, chunked without vectors; their ids by name.
    std::map<std::string, std::int64_t> addSamples() {
        std::map<std::string, std::int64_t> ids;
        for (const SampleDocument& sample : SampleDocuments::documents()) {
            const std::int64_t id = addDocument(sample.name, {sample.prose});
            store->documents().saveProse(sample.prose, id, 0);
            const std::vector<Chunk> chunks = Indexer::chunks(sample.prose, sample.card, "");
            store->chunks().saveIndex(sample.card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt,
                                      id, 0);
            finish(id);
            ids[sample.name] = id;
        }
        return ids;
    }

    // As the small models' tokenizer counts English texts: about four bytes to a token.
    static std::vector<std::int64_t> smallModelCounts(const std::vector<std::string>& texts, std::stop_token) {
        std::vector<std::int64_t> counts = TokenBudget::byteCounts(texts);
        for (std::int64_t& count : counts) count = (count + 3) / 4;
        return counts;
    }
};

TEST_F(AnswerChainTest, PromptsNeverPassTheBudgetByTheServicesOwnCount) {
    testing::useTwoCores();
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    InferenceClient inference;
    PagesClient unused("unused.pages");
    const auto models =
        std::make_shared<LibraryModels>(testing::tinySession(inference, folder.path, 32768), inference, unused);
    Asker asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
    // The tiny embedder holds 512 positions, fewer than a chunk's tokens: the search ranks by words.
    asker.search = wordSearchAsker(*store).search;
    std::mutex lock;
    std::vector<GenerateRequest> sent;
    // The prompts are counted by the service's tokenizer, not generated from: the tiny model's
    // positions end long before a full budget.
    asker.stream = keptAsNotFound(lock, sent);
    const auto tokens = [&](const std::vector<std::string>& texts) {
        const std::vector<std::int64_t> counts = models->count(texts);
        return std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    };

    std::vector<std::int64_t> documents;
    for (int i = 0; i < 3; ++i)
        documents.push_back(
            addSaved("Abrechnung " + std::to_string(i) + ".pdf", cardOf("utility_bill"), {"p"}, mixedText(700, i)));
    std::vector<ChatTurn> turns;
    for (int i = 0; i < 12; ++i) turns.push_back({i, "Frage " + std::to_string(i) + "?", mixedText(40, i), {}, true});

    // Whole documents over the budget: passages by search within them.
    ASSERT_GT(tokens({store->chunks().documentText(documents[0])}) * 3, DocumentCitations::passageBudget);
    const std::vector<Citation> fitted =
        DocumentCitations(asker).wholeDocumentCitations(documents, "Wie hoch sind die Heizkosten?", {}, "2024-03-05");
    ASSERT_EQ(fitted.size(), 3u);
    std::vector<std::string> texts;
    for (const Citation& citation : fitted) texts.push_back(citation.text);
    EXPECT_LE(tokens(texts), DocumentCitations::passageBudget);
    EXPECT_GT(tokens(texts), DocumentCitations::passageBudget / 2);

    // The answer prompt of chosen documents with a long chat history before the question.
    QuestionPlan plan(std::nullopt, "q");
    plan.documents = documents;
    SourceAnswers(asker).answerFromDocuments("Wie hoch sind die Heizkosten?", plan, turns, "2024-03-05", {});
    ASSERT_FALSE(sent.empty());
    const GenerateRequest& answered = sent.front();
    EXPECT_LE(tokens(excerptsOf(answered)), DocumentCitations::passageBudget);
    // The whole prompt: documents, the newest turns that fit their budget, and the fixed words around them.
    std::vector<Citation> bare = fitted;
    for (Citation& citation : bare) citation.text.clear();
    const GenerateRequest words = AnswerText::prompt("Wie hoch sind die Heizkosten?", bare, true, "2024-03-05");
    const auto contents = [](const GenerateRequest& request) {
        std::vector<std::string> all;
        for (const ChatMessage& message : request.messages) all.push_back(message.content);
        return all;
    };
    EXPECT_LE(tokens(contents(answered)),
              DocumentCitations::passageBudget + ChatHistory::historyBudget + tokens(contents(words)) + 50);
    EXPECT_NE(answered.messages.back().content.find("Earlier in this chat:\nUser: "), std::string::npos);

    // Many passages found by a search: each within its share, all within the search budget.
    for (int i = 0; i < 20; ++i)
        addSaved("Vertrag " + std::to_string(i) + ".pdf", cardOf("contract"), {"p"}, mixedText(120, i));
    sent.clear();
    asker.searchAnswer("rent tenant", QuestionPlan(std::nullopt, "rent tenant"), "2024-03-05", {}, {});
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<std::string> passages = excerptsOf(sent.front());
    EXPECT_GT(passages.size(), 5u);
    for (const std::string& passage : passages) EXPECT_LE(tokens({passage}), Asker::passageTokens);
    EXPECT_LE(tokens(passages), Asker::searchBudget);
}

// The whole prompt as the service reads it: the tiny model's chat template, then its begin token.
std::int64_t templatedTokens(const LibraryModels& models, const GenerateRequest& request) {
    std::string prompt;
    for (const ChatMessage& message : request.messages)
        prompt += "<|im_start|>" + message.role + "\n" + message.content + "<|im_end|>\n";
    return models.count({prompt + "<|im_start|>assistant\n"}).front() + 1;
}

// Model replies that lead each flow as far as it goes: nothing found in a part, agent steps over
// the tools, a plain text elsewhere.
GenerateReply scriptedReply(const GenerateRequest& request, int& step) {
    GenerateReply reply;
    reply.stop = StopReason::endOfText;
    const std::string schema = request.jsonSchema.value_or("");
    if (schema == PartReader::foundSchema) {
        reply.text = R"({"sentences":[]})";
    } else if (schema.find("\"why\"") != std::string::npos) {
        const Json steps[] = {Json{{"why", "w"}, {"tool", "search_documents"}, {"query", "Heizkosten Miete"}},
                              Json{{"why", "w"}, {"tool", "read_document"}, {"document", 1}},
                              Json{{"why", "w"}, {"tool", "read_document"}, {"document", 2}},
                              Json{{"why", "w"}, {"tool", "search_documents"}, {"query", "Wohnung tenant"}}};
        reply.text =
            step < 4 ? steps[step++].dump() : Json{{"why", "w"}, {"tool", "answer"}, {"text", "42 [1]"}}.dump();
    } else {
        reply.text = schema.empty() ? "Heizkosten" : "{}";
    }
    return reply;
}

// In the small contexts of the lite and standard sets every budget shrinks with the context: no
// prompt of an answer, a part reading, the chat, the agent or the studio passes it, and each keeps
// room for its reply, by the service's own count of the whole templated prompt.
TEST_F(AnswerChainTest, BudgetsFollowTheSessionsContext) {
    HomeCurrency::setCachedCode(std::string("USD"));
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    std::vector<std::int64_t> documents;
    for (int i = 0; i < 3; ++i)
        documents.push_back(
            addSaved("Abrechnung " + std::to_string(i) + ".pdf", cardOf("utility_bill"), {"p"}, mixedText(700, i)));
    for (int i = 0; i < 20; ++i)
        addSaved("Vertrag " + std::to_string(i) + ".pdf", cardOf("contract"), {"p"}, mixedText(120, i));
    std::vector<ChatTurn> turns;
    for (int i = 0; i < 12; ++i) turns.push_back({i, "Frage " + std::to_string(i) + "?", mixedText(40, i), {}, true});
    std::vector<NotebookSource> sources;
    for (const std::int64_t id : documents) sources.push_back({id, "Abrechnung", mixedText(30, 1), true});
    const std::string question = "Wie hoch sind die Heizkosten?";

    for (const std::int64_t context : {std::int64_t{8192}, std::int64_t{16384}}) {
        SCOPED_TRACE(context);
        testing::Folder folder;
        InferenceClient inference;
        PagesClient unused("unused.pages");
        const auto models =
            std::make_shared<LibraryModels>(testing::tinySession(inference, folder.path, context), inference, unused);
        Asker asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
        ASSERT_EQ(asker.budget.contextLength, context);
        asker.search = wordSearchAsker(*store).search;
        std::mutex lock;
        std::vector<GenerateRequest> sent;
        int step = 0;
        asker.generate = [&](const GenerateRequest& request, std::stop_token) {
            std::lock_guard guard(lock);
            sent.push_back(request);
            return scriptedReply(request, step);
        };
        asker.stream = keptAsNotFound(lock, sent);

        QuestionPlan chosen(std::nullopt, question);
        chosen.documents = documents;
        SourceAnswers(asker).answerFromDocuments(question, chosen, turns, "2024-03-05", {});
        asker.searchAnswer("rent tenant", QuestionPlan(std::nullopt, "rent tenant"), "2024-03-05", {}, {});
        GeneralChat(asker).chat("Was heißt Nebenkosten?", turns, "2024-03-05", {});
        ChatAgent::answer(asker.limited(documents), question, turns, "2024-03-05", std::nullopt, std::nullopt, nullptr,
                          {}, {});
        step = 0;
        ChatAgent::answer(asker, "Was steht in den Verträgen über Heizung?", turns, "2024-03-05", std::nullopt,
                          std::nullopt, nullptr, {}, {});
        NotebookStudio(asker.limited(documents))
            .report(NotebookStudio::ReportFormat::briefing, "Heizkosten", sources, {});

        EXPECT_GT(sent.size(), 20u);
        for (const GenerateRequest& request : sent)
            EXPECT_LE(templatedTokens(*models, request) + std::min<std::int64_t>(request.maxTokens, 2000), context)
                << request.messages.front().content.substr(0, 80);
    }
}

Json stepReply(const std::string& tool, const std::string& field = "", const Json& value = nullptr) {
    Json step{{"why", "w"},      {"tool", tool},  {"query", nullptr},    {"merchant", nullptr},
              {"from", nullptr}, {"to", nullptr}, {"document", nullptr}, {"text", nullptr}};
    if (!field.empty()) step[field] = value;
    return Json{{"text", step.dump()}};
}

TEST_F(AnswerChainTest, AgentStepsAndChecksOverTheConnection) {
    HomeCurrency::setCachedCode(std::string("USD"));
    // In a notebook the loop starts at once: no rewrite, no planning.
    const std::int64_t water =
        addSaved("water.pdf", cardOf("utility_bill"), {"p"}, "Water bill for March: 45.50 due 2024-04-01.");
    ScriptedAsker scripted(Json::array({stepReply("search_documents", "query", "water bill"),
                                        stepReply("answer", "text", "You paid $54.50 [7]."),
                                        stepReply("answer", "text", "You paid $45.50 [1].")}),
                           *store);
    std::vector<std::string> steps;
    const Answer answer =
        ChatAgent::answer(scripted.asker.limited({water}), "What was my water bill?", {}, "2024-03-05", std::nullopt,
                          std::nullopt, nullptr, [&](const std::string& text) { steps.push_back(text); }, {});
    EXPECT_EQ(answer.answer, "You paid $45.50 [1].");
    ASSERT_EQ(answer.citations.size(), 1u);
    EXPECT_EQ(answer.citations[0].name, "water.pdf");
    EXPECT_NE(std::ranges::find(steps, "Checking the answer"), steps.end());
    const auto calls = scripted.service.calls("generate");
    ASSERT_EQ(calls.size(), 3u);
    const Json& rewrite = calls[2].at("request");
    EXPECT_EQ(rewrite.at("jsonSchema"), AgentPrompt::stepSchema({}));
    EXPECT_EQ(rewrite.at("interactive"), true);
    EXPECT_TRUE(rewrite.at("messages")
                    .back()
                    .at("content")
                    .get<std::string>()
                    .starts_with("I couldn't confirm these figures in your documents: $54.50. I couldn't point to a "
                                 "source for this answer. "
                                 "Write the answer again"));
}

// A question as long as the chat takes (2,000 characters) is ranked by the reranker, which reads the
// question and a passage in one window of 512 tokens; a failure the reranker still reports is told
// to the person as a sentence, its own words kept for the log.
TEST_F(AnswerChainTest, AQuestionAsLongAsTheChatTakesIsRankedAndARerankFailureIsASentence) {
    testing::useTwoCores();
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    InferenceClient inference;
    PagesClient unused("unused.pages");
    TierModels set = testing::tinyModelSet(folder.path);
    set.rerankerPack = "qwen3-reranker-600m";
    std::filesystem::create_symlink(testModels().reranker, folder.path / *set.rerankerFile());
    const auto session =
        ModelSession::make(inference, set, {}, [place = folder.path](const auto& names, const auto& pack) {
            ModelStore files;
            files.directory = place;
            return files.fileHandles(names, pack);
        });
    const auto models = std::make_shared<LibraryModels>(session, inference, unused);
    ASSERT_TRUE(models->reranks());
    for (int i = 0; i < 3; ++i)
        addSaved("Abrechnung " + std::to_string(i) + ".pdf", cardOf("utility_bill"), {"p"}, mixedText(30, i));
    // 1,997 characters, 2,802 bytes: 35 times 57 characters, then two.
    std::string question;
    for (int i = 0; i < 35; ++i) question += "Wie hoch waren die Heizkosten für Wohnung 3? 請於月底前繳納管理費。 ";
    question += "Wi";

    const LibrarySearch search =
        LibrarySearch::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
    std::vector<SearchResult> found;
    ASSERT_NO_THROW(found = search.search(question, std::nullopt, std::nullopt, 5));
    ASSERT_FALSE(found.empty());
    for (const SearchResult& result : found) EXPECT_TRUE(result.score.has_value()) << result.name;

    // Asked without the search's cut, the reranker refuses the whole window.
    try {
        models->rerank(question + question, {"Heizkosten"});
        ADD_FAILURE() << "the reranker took the whole question";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("exceeds"));
        EXPECT_EQ(PlainError::report(error, "fallback"), "Search couldn't rank what it found for this question.");
    }
}

// The samples as the application adds them, chunked without vectors, asked about the plumber's
// bill with the plan the small planner wrote (filters of its own examples, no total asked for) and
// the answers the small model wrote from it. Whichever it writes, the Oakline invoice reaches the answer prompt
// whole, and an answer that cites no excerpt says so, naming a figure that no excerpt prints.
TEST_F(AnswerChainTest, TheSamplesReachTheAnswerPromptAndAnAnswerWithoutASourceSaysSo) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::map<std::string, std::int64_t> ids = addSamples();
    const std::string oakline = "Sample – Oakline Plumbing invoice.pdf";
    const Json planned{{"aggregate", nullptr},
                       {"semantic_query", "cost"},
                       {"document_types", {"receipt", "invoice", "bill"}},
                       {"merchant_names", {"jiffy lube"}},
                       {"content_keywords", {"cost", "car wash receipt price"}},
                       {"date_from", "2026-03-01"},
                       {"date_to", "2026-03-31"},
                       {"date_years", {2026, 2025}},
                       {"amount_min", 50},
                       {"amount_max", 50.0}};
    const std::string sourceless = "I couldn't point to a source for this answer.";
    struct Case {
        std::string reply;
        std::string shown;
        std::vector<std::string> cited;
    };
    const Case cases[] = {
        {"The answer is: 1000",
         "The answer is: 1000\n\nI couldn't confirm these figures in your documents: 1000. " + sourceless,
         {}},
        // The phone bill prints 18.6 GB and $65.40, but it names nothing the question names, and
        // only the Oakline invoice is shown.
        {"$18.60", "$18.60\n\nI couldn't confirm these figures in your documents: $18.60. " + sourceless, {}},
        {"$65.40", "$65.40\n\nI couldn't confirm these figures in your documents: $65.40. " + sourceless, {}},
        {"Oakline Plumbing charged $340.00.", "Oakline Plumbing charged $340.00 [", {oakline}},
        {"There is no bill from them.", "There is no bill from them.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Json script = Json::array({Json{{"text", planned.dump()}}});
        for (int i = 0; i < 4; ++i) script.push_back(Json{{"text", c.reply}});
        ScriptedAsker scripted(script, *store);
        scripted.asker.count = smallModelCounts;
        // Asked for more than the invoice's total, which its card would answer where the model cites nothing.
        const Answer answer =
            scripted.asker.ask("How much did Oakline Plumbing charge for the repair?", {}, "2026-12-31", {});
        const std::vector<Json> calls = scripted.service.calls("generate");
        ASSERT_GE(calls.size(), 2u);
        GenerateRequest last;
        for (const Json& message : calls.back().at("request").at("messages"))
            last.messages.push_back({message.at("role"), message.at("content")});
        const std::vector<std::string> excerpts = excerptsOf(last);
        EXPECT_THAT(excerpts, Contains(store->chunks().documentText(ids.at(oakline))));
        EXPECT_NE(last.messages.back().content.find("] " + oakline + "\n"), std::string::npos);
        std::vector<std::string> cited;
        for (const Citation& citation : answer.citations) cited.push_back(citation.name);
        EXPECT_EQ(cited, c.cited);
        if (c.cited.empty()) {
            EXPECT_EQ(answer.answer, c.shown);
        } else {
            EXPECT_NE(answer.answer.find(c.shown), std::string::npos) << answer.answer;
            EXPECT_EQ(answer.answer.find(sourceless), std::string::npos) << answer.answer;
        }
    }
}

// What the small planner wrote for a question that names no filter: kinds of document, a merchant,
// a month, years and an amount out of its prompt's examples. They never cost a search, and the
// fall-back's sentence comes only when a filter the question named matched nothing.
TEST_F(AnswerChainTest, OnlyFiltersTheQuestionNamesAreSearched) {
    HomeCurrency::setCachedCode(std::string("USD"));
    addSamples();
    const std::string oakline = "Sample – Oakline Plumbing invoice.pdf";
    // The same examples' filters on a plan that searches: a receipt, a merchant, a month, $50.
    const std::string searched = R"({"aggregate": null, "semantic_query": "jiffy lube oil change price receipt", )"
                                 R"("document_types": ["receipt"], "merchant_names": ["jiffy lube"], )"
                                 R"("content_keywords": [], "date_from": "2026-03-01", "date_to": "2026-03-31", )"
                                 R"("date_years": [], "amount_min": 50, "amount_max": null})";
    const auto named = [](const Json& from, const Json& to) {
        return plannerReply({{"semantic_query", "plumbing invoice charge"},
                             {"merchant_names", {"Oakline Plumbing"}},
                             {"date_from", from},
                             {"date_to", to}});
    };
    const std::string relaxed = "Nothing matched those filters exactly, so I searched all your documents.\n\n";
    const std::string charged = "Oakline Plumbing charged $340.00.";
    struct Case {
        std::string question, today, plan;
        std::vector<std::string> answers; // the model's answers, one per answer prompt
        bool prefixed;
        std::vector<std::string> merchants;
        DateFilter dates;
    };
    const Case cases[] = {
        {"How much did Oakline Plumbing charge?", "2026-12-31", searched, {charged}, false, {"oakline plumbing"}, {}},
        {"What did Oakline Plumbing charge in August?",
         "2026-12-31",
         named("2026-08-01", "2026-08-31"),
         {charged},
         false,
         {"oakline plumbing"},
         {"2026-08-01", "2026-08-31", {}}},
        {"What did Oakline Plumbing charge me last month?",
         "2026-09-05",
         named("2026-08-01", "2026-08-31"),
         {charged},
         false,
         {"oakline plumbing"},
         {"2026-08-01", "2026-08-31", {}}},
        // The merchant found the invoice and the model found no answer in it: the search of
        // everything doesn't claim that the filter matched nothing. (Asked for the invoice's total
        // alone, its card would answer.)
        {"What did Oakline Plumbing charge for the repair?",
         "2026-12-31",
         named(nullptr, nullptr),
         {AnswerText::notFound, charged},
         false,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        Json script = Json::array({Json{{"text", c.plan}}});
        for (const std::string& reply : c.answers) script.push_back(Json{{"text", reply}});
        script.push_back(Json{{"text", "unasked"}});
        ScriptedAsker scripted(script, *store);
        scripted.asker.count = smallModelCounts;
        const Answer answer = scripted.asker.ask(c.question, {}, c.today, {});
        EXPECT_EQ(scripted.service.calls("generate").size(), 1 + c.answers.size());
        EXPECT_EQ(answer.answer.starts_with(relaxed), c.prefixed) << answer.answer;
        EXPECT_NE(answer.answer.find(charged.substr(0, charged.size() - 1) + " ["), std::string::npos) << answer.answer;
        ASSERT_FALSE(answer.citations.empty());
        EXPECT_EQ(answer.citations.front().name, oakline);
        EXPECT_EQ(answer.plan.merchants, c.merchants);
        EXPECT_EQ(answer.plan.dates, c.dates);
        EXPECT_TRUE(answer.plan.types.empty() && answer.plan.keywords.empty() && !answer.plan.minCents &&
                    !answer.plan.maxCents);
    }
    // Named, and dated otherwise: the month the question names holds nothing, and no other month
    // answers it. What the model writes without an excerpt (asked once for the invoice dates, once
    // for the upload dates) is not shown.
    ScriptedAsker scripted(Json::array({Json{{"text", named("2026-03-01", "2026-03-31")}}, Json{{"text", charged}},
                                        Json{{"text", charged}}, Json{{"text", "unasked"}}}),
                           *store);
    scripted.asker.count = smallModelCounts;
    const Answer march = scripted.asker.ask("What did Oakline Plumbing charge in March?", {}, "2026-12-31", {});
    EXPECT_EQ(scripted.service.calls("generate").size(), 3u);
    EXPECT_EQ(march.answer, AnswerText::notFound);
    EXPECT_TRUE(march.citations.empty());
    EXPECT_EQ(march.plan.merchants, std::vector<std::string>{"oakline plumbing"});
    EXPECT_EQ(march.plan.dates, (DateFilter{"2026-03-01", "2026-03-31", {}}));
}

// Replies the small planner wrote for questions that name a business: with its prompt's examples,
// or with none. A business the library knows by its leading word is planned whatever the planner
// wrote, and a total of it is the cards' own; a capitalised word the library knows no payee by, or
// the word a payee's name ends with, is no business.
TEST_F(AnswerChainTest, TheBusinessTheQuestionNamesIsPlannedWhenTheLibraryKnowsIt) {
    HomeCurrency::setCachedCode(std::string("USD"));
    addSamples();
    const std::string copied = R"({"aggregate": "sum", "semantic_query": "cost", "document_types": [ "receipt", )"
                               R"("invoice", "bill", "electricity usage kilowatt hours kwh electric bill", "car )"
                               R"(wash receipt price", "jiffy lube", "legal deal contract settlement agreement", )"
                               R"("jiffy lube email address contact"], "merchant_names": ["jiffy lube"], )"
                               R"("content_keywords": ["cost", "electricity usage kilowatt hours kwh electric )"
                               R"(bill", "car wash receipt price", "jiffy lube", "legal deal contract settlement )"
                               R"(agreement", "jiffy lube email address contact"], "date_from": "2026-03-01", )"
                               R"("date_to": "2026-03-31", "date_years": [2026, 2025, 2024, 2023, 2022, 2021, )"
                               R"(2020, 2019], "amount_min": 50, "amount_max": 50.0})";
    const auto reply = [](const Json& aggregate, const Json& merchants) {
        return plannerReply({{"aggregate", aggregate},
                             {"merchant_names", merchants},
                             {"content_keywords", {"costco", "the ski shop"}}});
    };
    const std::string oakline = "Sample – Oakline Plumbing invoice.pdf";
    const std::string spent = "You spent $340.00 at Oakline Plumbing, across 1 transaction.";
    struct Case {
        std::string question, plan;
        std::vector<std::string> merchants;
        std::string answer;  // the answer, or the start of a searched one
        std::size_t prompts; // answer prompts streamed after the planner's call
    };
    const Case cases[] = {
        {"How much did Oakline Plumbing charge?", copied, {"oakline plumbing"}, spent, 0},
        {"How much did Oakline Plumbing charge?", reply("sum", {"costco"}), {"oakline plumbing"}, spent, 0},
        {"How much did Oakline Plumbing charge?", reply("sum", {"Oakline Plumbing"}), {"oakline plumbing"}, spent, 0},
        {"What did Oakline charge me?", reply(nullptr, Json::array()), {"oakline"}, "Oakline charged $340.00 [", 1},
        {"How much did Costco charge?", reply("sum", Json::array()), {}, "", 1},
        {"When does my auto insurance renew?", reply(nullptr, Json::array()), {}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question + " " + c.plan);
        ScriptedAsker scripted(Json::array({Json{{"text", c.plan}}, Json{{"text", "Oakline charged $340.00."}},
                                            Json{{"text", "unasked"}}}),
                               *store);
        scripted.asker.count = smallModelCounts;
        const Answer answer = scripted.asker.ask(c.question, {}, "2026-12-31", {});
        EXPECT_EQ(answer.plan.merchants, c.merchants);
        EXPECT_EQ(scripted.service.calls("generate").size(), 1 + c.prompts);
        if (c.prompts == 0) {
            EXPECT_EQ(answer.answer, c.answer);
            EXPECT_EQ(answer.value, 34000);
        } else {
            EXPECT_TRUE(answer.answer.starts_with(c.answer)) << answer.answer;
        }
        if (!c.answer.empty()) {
            ASSERT_EQ(answer.citations.size(), 1u) << answer.answer;
            EXPECT_EQ(answer.citations.front().name, oakline);
        }
    }
}

// A small model answered with the excerpt tags of its prompt and a tag cut off at the end.
TEST_F(AnswerChainTest, ExcerptTagsTheModelEchoesAreNotKeptInTheAnswer) {
    const std::int64_t letter = addSaved("letter.pdf", cardOf("letter"), {"p"}, "The rent rises to 1,800.00 in May.");
    ScriptedAsker echoing(
        Json::array({Json{{"text", "The rent rises to 1,800.00 [1].\n<EXCERPT-RUQRQX>\n1,800.00\n</EXCERPT-RUQRQX"}}}),
        *store);
    Citation source;
    source.number = 1;
    source.documentID = letter;
    source.name = "letter.pdf";
    source.text = "The rent rises to 1,800.00 in May.";
    const ComposedAnswer answer =
        AnswerComposer(echoing.asker).compose("What will the rent be?", {source}, false, {}, "2024-03-05");
    EXPECT_EQ(answer.answer, "The rent rises to 1,800.00 [1].\n\n1,800.00");
    ASSERT_EQ(answer.citations.size(), 1u);
    EXPECT_EQ(answer.citations[0].documentID, letter);
}

// A report streamed in pieces that cut the source tags the model copies in two, continued once
// after its length limit and ending on a tag cut off; then a mind map that copies them whole.
TEST_F(AnswerChainTest, TheStudioKeepsNoneOfTheSourceTagsTheModelEchoesAsItStreamsOrStores) {
    const std::vector<NotebookSource> sources{
        {addSaved("lease.pdf", cardOf("letter"), {"p"}, "The rent rises to 1,800.00 in May."), "Lease", "", true}};
    ScriptedAsker echoing(
        Json::array({Json{{"pieces",
                           {"# Rent rise\n", "The rent rises to 1,800.00 [1].\n<SOU",
                            "RCE-AB12CD34>\n1,800.00\n</SOURCE-AB", "12CD34>\nFrom Ma"}},
                          {"stop", "maxTokens"}},
                     Json{{"pieces", {"From May on [1].\n</SOURCE-AB"}}},
                     Json{{"text", "# Lease\n<SOURCE-AB12CD34>\n- **Rent:** 1,800.00\n</SOURCE-AB12CD34>"}}}),
        *store);
    const NotebookStudio studio(echoing.asker);
    std::string shown;
    const auto report = studio.report(NotebookStudio::ReportFormat::briefing, "", sources,
                                      [&](const std::string& lines) { shown += lines; });
    EXPECT_EQ(report.calls, 2);
    EXPECT_EQ(shown, "# Rent rise\nThe rent rises to 1,800.00 [1].\n\n1,800.00\n\nFrom May on [1].\n");
    EXPECT_EQ(report.text, "# Rent rise\nThe rent rises to 1,800.00 [1].\n\n1,800.00\n\nFrom May on [1].\n\n"
                           "## Sources\n[1] Lease");
    // The continuation carries the text as shown, not as the model wrote it.
    const std::vector<Json> sent = echoing.service.calls("generate");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["request"]["messages"][2]["content"],
              "# Rent rise\nThe rent rises to 1,800.00 [1].\n\n1,800.00\n\n");

    const auto map = studio.mindMap(sources);
    EXPECT_EQ(map.text, "# Lease\n\n- **Rent:** 1,800.00");
}

// The small model names files that are no document's: the answer and the report say so under the
// text, and a name that is a document's, in any case, is left alone.
TEST_F(AnswerChainTest, AFileNameThatNamesNoDocumentIsMarkedInAnswersAndReports) {
    const std::int64_t receipt = addSaved("Corner Bakery.pdf", cardOf("receipt"), {"p"}, "Sourdough 4.20, total 9.80.");
    const std::vector<NotebookSource> sources{{receipt, "Corner Bakery receipt", "", true}};
    ScriptedAsker naming(
        Json::array(
            {Json{{"text", "You paid 9.80 at the bakery, as receipt_2024.pdf shows [1]."}},
             Json{{"text", "You paid 9.80, as BAKERY.PDF shows [1]."}},
             Json{{"pieces", {"# Bakery\nSourdough 4.20 [1], from scan_0001.jp", "g and Corner Bakery.pdf.\n"}}}}),
        *store);
    Citation source;
    source.number = 1;
    source.documentID = receipt;
    source.name = "Corner Bakery.pdf";
    source.text = "Sourdough 4.20, total 9.80.";
    const ComposedAnswer invented =
        AnswerComposer(naming.asker).compose("What did I pay?", {source}, false, {}, "2024-03-05");
    EXPECT_EQ(invented.answer, "You paid 9.80 at the bakery, as receipt_2024.pdf shows [1].\n\nCheck against the "
                               "documents: no document is named receipt_2024.pdf.");
    ASSERT_EQ(invented.citations.size(), 1u);
    const ComposedAnswer named =
        AnswerComposer(naming.asker).compose("What did I pay?", {source}, false, {}, "2024-03-05");
    EXPECT_EQ(named.answer, "You paid 9.80, as BAKERY.PDF shows [1].");

    const auto report = NotebookStudio(naming.asker).report(NotebookStudio::ReportFormat::briefing, "", sources, {});
    EXPECT_EQ(report.text, "# Bakery\nSourdough 4.20 [1], from scan_0001.jpg and Corner Bakery.pdf.\n\nCheck "
                           "against the documents: no document is named scan_0001.jpg.\n\n## Sources\n[1] Corner "
                           "Bakery receipt");
}

TEST_F(AnswerChainTest, FailedAndCancelledAnswersEndInTheirText) {
    addSaved("water.pdf", cardOf("utility_bill"), {"p"}, "Water bill for March: 45.50.");
    ScriptedAsker failing(Json::array({Json{{"text", "half an ans"}, {"error", "the model stopped"}}}), *store);
    std::string shown;
    const AnswerComposer composer(failing.asker);
    try {
        composer.compose(
            "Water?", {}, false, [&](const std::string& piece) { shown += piece; }, "2024-03-05");
        ADD_FAILURE();
    } catch (const PageReadError& error) {
        EXPECT_STREQ(error.what(), "answer: the model stopped");
        EXPECT_EQ(PlainError::report(error, "This question couldn't be answered."),
                  "This question couldn't be answered.");
    }

    ScriptedAsker hanging(Json::array({Json{{"text", "partial"}, {"hang", true}}}), *store);
    std::stop_source stop;
    std::thread cancel([&] {
        while (hanging.service.calls("generate").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    Asker interactive = hanging.asker;
    interactive.stream = [models = hanging.models](const GenerateRequest& request, const Asker::Pieces& pieces,
                                                   std::stop_token token) {
        return models->generate(request, true, pieces, token);
    };
    EXPECT_THROW(GeneralChat(interactive).chat("Capital?", {}, "2024-03-05", {}, stop.get_token()), ModelCancelled);
    cancel.join();
    EXPECT_EQ(hanging.service.calls("cancel").size(), 1u);
}

// A stop of a streamed answer at each moment of its stream, in both ways an answer is written
// (from the model's knowledge and from citations), over the real service and the tiny model: the
// call leaves at once, no piece reaches the caller after it has left, and the service stops writing
// for it.
TEST_F(AnswerChainTest, AStreamStoppedAtAnyMomentEndsWithTheCall) {
    using namespace std::chrono_literals;
    struct Moment {
        const char* name;
        int afterPieces;  // 0: before the request is sent
        bool fromHandler; // asked while a piece is being handed over
    };
    const Moment moments[] = {
        {"before it is sent", 0, false},
        {"on the first piece", 1, true},
        {"after a few pieces", 4, false},
        {"midway, while a piece is handed over", 12, true},
    };
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    testing::Folder folder;
    InferenceClient inference;
    PagesClient unused("unused.pages");
    const auto models =
        std::make_shared<LibraryModels>(testing::tinySession(inference, folder.path, 8192), inference, unused);
    const Asker asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
    using Way = std::function<void(const Asker::Pieces&, std::stop_token)>;
    const std::pair<const char*, Way> ways[] = {
        {"chat",
         [&](const Asker::Pieces& pieces, std::stop_token stop) {
             GeneralChat(asker).chat("Tell me a long story about rent", {}, "2024-03-05", pieces, stop);
         }},
        {"compose",
         [&](const Asker::Pieces& pieces, std::stop_token stop) {
             AnswerComposer(asker).compose("Tell me a long story about rent", {}, false, pieces, "2024-03-05", stop);
         }},
    };
    for (const auto& [way, write] : ways) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(std::string(way) + ", " + moment.name);
            // Outlives the call, so that a piece after it is counted rather than lost in freed memory.
            struct Heard {
                std::atomic<int> pieces{0};
                std::atomic<bool> left{false};
                std::atomic<int> late{0};
            };
            auto heard = std::make_shared<Heard>();
            std::stop_source stop;
            if (moment.afterPieces == 0) stop.request_stop();
            const Asker::Pieces onPiece = [heard, &stop, moment](const std::string&) {
                if (heard->left) ++heard->late;
                if (++heard->pieces == moment.afterPieces && moment.fromHandler) stop.request_stop();
            };
            std::jthread stopper([&, moment](std::stop_token own) {
                if (moment.afterPieces == 0 || moment.fromHandler) return;
                while (heard->pieces < moment.afterPieces && !own.stop_requested()) std::this_thread::sleep_for(1ms);
                stop.request_stop();
            });
            testing::endsWithin(60s, [&] { EXPECT_THROW(write(onPiece, stop.get_token()), ModelCancelled); });
            heard->left = true;
            // The service was told: it stops writing, its reply ends the stream and the
            // connection lets the handler go.
            EXPECT_TRUE(testing::becomesTrue(
                [&] { return inference.status().get().activeRequests == 0 && inference.router().count() == 0; }, 10s));
            EXPECT_EQ(heard->late, 0);
            EXPECT_GE(heard->pieces, moment.afterPieces);
        }
    }
    inference.quit();
}

} // namespace
} // namespace qor::test
