// Finding and answering on the small real models that scripts/models makes, through the real
// inference service, over a small library whose documents are chunked and embedded by the
// indexer's own steps, and over the sample documents as the application adds them. What must hold with any real model: an order by meaning where it is
// clear-cut, citations of documents and pages that exist, exact figures where the answer is
// computed, a report that cites only its sources. Nothing here holds a model's words.
#include "testing/DocumentStoreTestSupport.h"
#include "testing/ReadingTestSupport.h"

#include "answers/AnswerText.h"
#include "answers/Asker.h"
#include "cards/ProseCheck.h"
#include "answers/ChatAgent.h"
#include "pipeline/Indexer.h"
#include "pipeline/SampleLibrary.h"
#include "reading/LibraryModels.h"
#include "search/LibrarySearch.h"
#include "search/QueryPlanner.h"
#include "search/QuestionRouter.h"
#include "search/ReportCheck.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentStore.h"
#include "studio/NotebookStudio.h"

#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

namespace qor::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using Kind = CardTransaction::Kind;

const std::string today = "2024-04-10";

// A real-shaped document: its printed pages and its card.
struct Paper {
    std::string name;
    std::vector<std::string> pages;
    DocumentCard card;
};

DocumentCard card(const std::string& type, const std::string& issuer, const std::string& date, Cents total,
                  const std::string& title, const std::vector<CardTransaction>& lines = {}) {
    DocumentCard made = cardOf(type, total, date, issuer);
    made.title = title;
    made.transactions = lines;
    return made;
}

std::vector<Paper> papers() {
    return {
        {"northgrid-march.pdf",
         {"Northgrid Energy\nAccount 88120-4\nStatement date: 5 March 2024\nAmount due: $61.30 by 25 March 2024\n"
          "Direct debit from your account on the due date.",
          "Meter readings\nPrevious reading 18,204 on 1 February 2024\nCurrent reading 18,616 on 29 February 2024\n"
          "Consumption: 412 kWh at 0.1488 per kWh = $61.30\nDaytime tariff, single-rate meter."},
         card("utility_bill", "Northgrid Energy", "2024-03-05", 6130, "Northgrid Energy statement March 2024",
              {line("Northgrid Energy", 6130, Kind::bill, "2024-03-05")})},
        {"corner-bakery.pdf",
         {"Corner Bakery\n12 Mill Street\n9 March 2024 08:14\nSourdough loaf 4.20\nCroissant x2 5.60\n"
          "TOTAL 9.80 USD\nCard ending 4411"},
         card("receipt", "Corner Bakery", "2024-03-09", 980, "Corner Bakery receipt",
              {line("Corner Bakery", 980, Kind::purchase, "2024-03-09")})},
        {"bright-smile.pdf",
         {"Bright Smile Dental Clinic\nInvoice 2024-117\nDate: 14 March 2024\nPatient: R. Alvarez\n"
          "Hygiene appointment and check-up 120.00\nBalance due 120.00 by 30 March 2024"},
         card("invoice", "Bright Smile Dental Clinic", "2024-03-14", 12000, "Bright Smile Dental invoice",
              {line("Bright Smile Dental Clinic", 12000, Kind::bill, "2024-03-14")})},
        {"skyway-booking.pdf",
         {"Skyway Air booking confirmation\nReference QX7R2L\nFlight SW 1432 Zurich to Lisbon\n"
          "Thursday 18 April 2024, departs 07:45 from gate 12, arrives 09:30\nSeat 14C, one cabin bag"},
         card("receipt", "Skyway Air", "2024-04-02", 24900, "Skyway Air booking",
              {line("Skyway Air", 24900, Kind::purchase, "2024-04-02")})},
        {"harbor-mutual.pdf",
         {"Harbor Mutual Insurance\nPolicy HM-55102\nYour motor policy renews on 1 June 2024.\n"
          "Annual premium 842.00, cover: third party, fire and theft.\nVehicle: 2017 hatchback, reg. KT17 ZXW"},
         card("letter", "Harbor Mutual Insurance", "2024-03-28", 84200, "Harbor Mutual renewal notice")},
    };
}

class RealModelAnswers : public DocumentStoreTest {
protected:
    static void SetUpTestSuite() {
        testing::useTwoCores();
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
        // As the application runs on the set: the embedder's prefixes are those of the set in force.
        if (const auto folder = testing::smallModelFolder()) ::setenv("QOR_SMALL_MODELS", folder->c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("QOR_SERVICE_DIR");
        ::unsetenv("QOR_SMALL_MODELS");
    }

    void SetUp() override {
        const auto folder = testing::smallModelFolder();
        if (!folder)
            GTEST_SKIP() << "QOR_SMALL_MODEL_FILES names no folder: run scripts/models --tests and name its folder";
        DocumentStoreTest::SetUp();
        inference = std::make_unique<InferenceClient>();
        models = std::make_shared<LibraryModels>(testing::smallSession(*inference, *folder), *inference, unusedPages);
        fill();
        asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
    }
    void TearDown() override {
        if (inference) inference->quit();
        models.reset();
        inference.reset();
        if (store) DocumentStoreTest::TearDown();
    }

    virtual void fill() {
        for (const Paper& paper : papers()) ids[paper.name] = addIndexed(paper);
    }

    // Saved with its pages, and chunked and embedded as the indexer does after a card is read.
    std::int64_t addIndexed(const Paper& paper) {
        const std::int64_t id = addDocument(paper.name, paper.pages);
        const Indexer indexer = Indexer::library(models);
        const std::vector<Chunk> chunks = Indexer::chunks(Indexer::indexText(*store, id), paper.card, "");
        store->chunks().saveIndex(paper.card, chunks, indexer.embedChunks(chunks), std::nullopt, id, 1);
        finish(id);
        return id;
    }

    std::int64_t pageCount(std::int64_t id) { return value("SELECT page_count FROM documents WHERE id = ?1", {id}); }

    // Each citation names a document of the library, and its passage is found on one of its pages.
    void expectCitationsOnPages(const std::vector<Citation>& citations) {
        for (const Citation& citation : citations) {
            SCOPED_TRACE(citation.name);
            ASSERT_NE(citation.documentID, 0);
            const std::string found =
                citation.quotes && !citation.quotes->empty() ? citation.quotes->front() : citation.text;
            const std::optional<std::int64_t> page = store->chunks().page(found, citation.documentID);
            ASSERT_TRUE(page.has_value()) << "no page holds: " << found;
            EXPECT_GE(*page, 0);
            EXPECT_LT(*page, pageCount(citation.documentID));
        }
    }

    // A file name the text writes that is no document's is named in its check note.
    void expectInventedNamesNoted(const std::string& text) {
        const std::optional<std::string> note = ReportCheck::checkLine(text);
        for (const std::string& name : ReportCheck::unknownFileNames(text, store->chunks().allDocumentNames())) {
            ASSERT_TRUE(note.has_value()) << name << " is not marked in: " << text;
            EXPECT_NE(note->find(name), std::string::npos) << name << " is not marked in: " << *note;
        }
    }

    std::unique_ptr<InferenceClient> inference;
    PagesClient unusedPages{"unused.pages"};
    std::shared_ptr<LibraryModels> models;
    std::map<std::string, std::int64_t> ids;
    Asker asker;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST_F(RealModelAnswers, SearchByMeaningFindsADocumentThatSharesNoWordWithTheQuery) {
    struct Case {
        std::string query;
        std::string document;
    };
    const Case cases[] = {
        {"what did I spend on electricity", "northgrid-march.pdf"},
        {"when will my plane take off", "skyway-booking.pdf"},
        {"my visit to the tooth doctor", "bright-smile.pdf"},
    };
    const LibrarySearch search =
        LibrarySearch::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::int64_t wanted = ids.at(c.document);
        // The words alone can't find it: the full-text side has no term of the query in the document.
        const std::vector<std::string> printed = LibrarySearch::terms(store->chunks().documentText(wanted));
        for (const std::string& term : LibrarySearch::terms(c.query)) EXPECT_THAT(printed, Not(Contains(term)));
        const auto start = std::chrono::steady_clock::now();
        const std::vector<SearchResult> found = search.search(c.query, std::nullopt, std::nullopt, 5);
        std::cout << c.query << ": " << (found.empty() ? "nothing" : found.front().name) << " in " << seconds(start)
                  << " s\n";
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front().documentID, wanted) << found.front().name;
    }
}

// The engine gives every token of the pair the first segment's type, where the cross-encoder was
// trained with the passage as the second: its scores keep their order only where it is plain.
TEST_F(RealModelAnswers, TheRerankerPutsARelevantPassageOverAnUnrelatedOne) {
    struct Case {
        std::string query;
        std::string relevant;
        std::string unrelated;
    };
    const Case cases[] = {
        {"how many kilowatt hours did the house use", "northgrid-march.pdf", "corner-bakery.pdf"},
        {"flight departure time and gate", "skyway-booking.pdf", "harbor-mutual.pdf"},
        {"price of the bread and pastries", "corner-bakery.pdf", "bright-smile.pdf"},
        {"dental check-up invoice amount", "bright-smile.pdf", "northgrid-march.pdf"},
    };
    // The small set searches without a reranker: the search here reranks as the product's sets do.
    const auto reranking = std::make_shared<LibraryModels>(
        testing::smallSession(*inference, *testing::smallModelFolder(), ModelCatalog::smallSetWithReranker()),
        *inference, unusedPages);
    const LibrarySearch search =
        LibrarySearch::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), reranking);
    ASSERT_TRUE(search.rerank);
    const auto lastChunk = [&](const std::string& name) {
        const std::int64_t id = ids.at(name);
        const std::int64_t chunk = value("SELECT max(id) FROM chunks WHERE document_id = ?1", {id});
        return store->chunks().chunks({chunk}).front();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The unrelated passage first: the reranker has to turn the order round.
        const auto ranked = search.reranked({lastChunk(c.unrelated), lastChunk(c.relevant)}, c.query);
        ASSERT_EQ(ranked.size(), 2u);
        ASSERT_TRUE(ranked[0].second && ranked[1].second);
        EXPECT_EQ(ranked[0].first.documentID, ids.at(c.relevant)) << *ranked[0].second << " over " << *ranked[1].second;
        EXPECT_GT(*ranked[0].second, *ranked[1].second);
    }
}

// In a chat over a notebook's sources the documents are the answer's sources whether or not the
// model writes their numbers: the small model answers the figure and seldom a number.
TEST_F(RealModelAnswers, AChatQuestionIsAnsweredWithACitationOfTheRightDocumentAndAPageThatExists) {
    const auto start = std::chrono::steady_clock::now();
    std::string streamed;
    const Asker notebook = asker.limited({ids.at("corner-bakery.pdf"), ids.at("northgrid-march.pdf")});
    const Answer answer = notebook.ask("How many kWh did the meter record in February 2024?", {}, today,
                                       [&](const std::string& piece) { streamed += piece; });
    std::cout << "answer in " << seconds(start) << " s (route " << rawValue(answer.plan.route) << "): " << answer.answer
              << "\n";
    // The figure the statement prints, which the question does not hold: the model read it.
    EXPECT_NE(answer.answer.find("412"), std::string::npos) << answer.answer;
    ASSERT_FALSE(answer.citations.empty()) << answer.answer;
    std::set<std::int64_t> cited;
    for (const Citation& citation : answer.citations) cited.insert(citation.documentID);
    EXPECT_THAT(cited, Contains(ids.at("northgrid-march.pdf")));
    expectCitationsOnPages(answer.citations);
    expectInventedNamesNoted(answer.answer);
    // Every citation number the text writes is one of its citations.
    std::set<std::int64_t> numbers;
    for (const Citation& citation : answer.citations) numbers.insert(citation.number);
    for (const std::int64_t number : ReportCheck::citedNumbers(answer.answer)) EXPECT_THAT(numbers, Contains(number));
}

// Questions a small model was seen to answer with its prompt: the excerpts under their headers,
// the question, the guidance it was given. Whatever a model writes, the answer shown carries no
// sentence of the prompt's own and no source header, and cites only sources it was given, on
// pages that exist.
TEST_F(RealModelAnswers, AnAnswerNeverShowsThePromptsOwnSentences) {
    const std::vector<std::string> questions{"What is my insurance policy number and when does it renew?",
                                             "Which gate does my flight leave from?", "Summarize my documents."};
    std::string printed;
    for (const Paper& paper : papers())
        for (const std::string& page : paper.pages) printed += page + "\n";
    const Asker notebook =
        asker.limited({ids.at("corner-bakery.pdf"), ids.at("northgrid-march.pdf"), ids.at("bright-smile.pdf")});
    for (const bool limited : {true, false}) {
        Asker asking = limited ? notebook : asker;
        std::vector<GenerateRequest> sent;
        asking.stream = [&, send = asking.stream](const GenerateRequest& request, const Asker::Pieces& pieces,
                                                  std::stop_token stop) {
            sent.push_back(request);
            return send(request, pieces, stop);
        };
        for (const std::string& question : questions) {
            SCOPED_TRACE((limited ? "notebook: " : "library: ") + question);
            sent.clear();
            const auto start = std::chrono::steady_clock::now();
            const Answer answer = asking.ask(question, {}, today, {});
            std::cout << (limited ? "notebook" : "library") << ", " << question << " (" << seconds(start) << " s):\n"
                      << answer.answer << "\n";
            EXPECT_FALSE(answer.answer.empty());
            // The prompt's own words: its instructions, the question and the headers of its excerpts.
            std::string prompt = question;
            std::set<std::string> headers;
            for (const GenerateRequest& request : sent) {
                for (const ChatMessage& message : request.messages) {
                    if (message.role == "system") prompt += "\n" + message.content;
                    std::istringstream lines(message.content);
                    for (std::string line; std::getline(lines, line);)
                        if (line.starts_with("[") && line.find("] ") != std::string::npos)
                            headers.insert(testing::wordsOf(line));
                }
            }
            // The fixed answers the prompt asks for, and the application's own, are no echo of it.
            std::string written = answer.answer;
            for (const std::string_view fixed :
                 {AnswerText::notFound, AnswerText::notFoundInParts, AnswerText::onlyEcho})
                for (std::size_t at; (at = written.find(fixed)) != std::string::npos;) written.erase(at, fixed.size());
            EXPECT_THAT(testing::promptRuns(written, prompt, printed), IsEmpty());
            std::istringstream lines(answer.answer);
            for (std::string line; std::getline(lines, line);)
                EXPECT_THAT(headers, Not(Contains(testing::wordsOf(line)))) << line;
            std::set<std::int64_t> numbers;
            for (const Citation& citation : answer.citations) {
                numbers.insert(citation.number);
                if (limited) {
                    EXPECT_THAT(*notebook.sources, Contains(citation.documentID));
                }
            }
            for (const std::int64_t number : ReportCheck::citedNumbers(answer.answer))
                EXPECT_THAT(numbers, Contains(number));
            expectCitationsOnPages(answer.citations);
            expectInventedNamesNoted(answer.answer);
        }
    }
}

// The ledger's answer: the sum of the period's purchases and bills, exact, whichever way it is asked.
TEST_F(RealModelAnswers, TheSpendingAnswerIsTheExactSumOfThePeriod) {
    const std::string question = "How much did I spend in March 2024?";
    ASSERT_TRUE(QuestionRouter::route(
        question, Spending::payeeNames(*store),
        QuestionDates::Day{std::chrono::year{2024}, std::chrono::month{4}, std::chrono::day{10}}));
    const std::int64_t march = 6130 + 980 + 12000;
    const std::set<std::int64_t> marchDocuments{ids.at("northgrid-march.pdf"), ids.at("corner-bakery.pdf"),
                                                ids.at("bright-smile.pdf")};

    const Answer asked = asker.ask(question, {}, today, {});
    const Answer agent = ChatAgent::answer(asker, question, {}, today, std::nullopt, std::nullopt, nullptr, {}, {});
    for (const Answer& answer : {asked, agent}) {
        SCOPED_TRACE(answer.answer);
        EXPECT_EQ(answer.value, march);
        EXPECT_NE(answer.answer.find("$191.10"), std::string::npos);
        for (const Citation& citation : answer.citations) {
            if (citation.documentID != 0) {
                EXPECT_THAT(marchDocuments, Contains(citation.documentID));
            }
        }
    }
}

TEST_F(RealModelAnswers, ANotebookReportOverTwoDocumentsCitesOnlyThem) {
    const std::vector<NotebookSource> sources{{ids.at("northgrid-march.pdf"), "Northgrid Energy statement", "", true},
                                              {ids.at("bright-smile.pdf"), "Bright Smile Dental invoice", "", true}};
    Asker limited = asker.limited({sources[0].id, sources[1].id});
    std::mutex lock;
    std::vector<GenerateRequest> sent;
    std::vector<GenerateReply> replies;
    const auto record = [&](const GenerateRequest& request, const auto& send) {
        {
            std::lock_guard guard(lock);
            sent.push_back(request);
        }
        GenerateReply reply;
        try {
            reply = send();
        } catch (const ModelCancelled&) {
            // The report stops a pass that goes round in a loop: the call leaves with no reply.
            reply.stop = StopReason::cancelled;
            std::lock_guard guard(lock);
            replies.push_back(reply);
            throw;
        }
        std::lock_guard guard(lock);
        replies.push_back(reply);
        return reply;
    };
    // Read greedily, and with one marker round the sources: the report's own sampling, and the
    // marker drawn afresh for every report, would make what the small model writes a matter of
    // chance (with some markers it writes of no source at all).
    const auto greedy = [](GenerateRequest request) {
        request.temperature = 0;
        static const std::regex marker("SOURCE-[0-9A-Fa-f]{8}");
        for (ChatMessage& message : request.messages)
            message.content = std::regex_replace(message.content, marker, "SOURCE-5481AB57");
        return request;
    };
    limited.stream = [&, send = limited.stream](const GenerateRequest& request, const Asker::Pieces& pieces,
                                                std::stop_token stop) {
        return record(request, [&] { return send(greedy(request), pieces, stop); });
    };
    limited.generate = [&, send = limited.generate](const GenerateRequest& request, std::stop_token stop) {
        return record(request, [&] { return send(greedy(request), stop); });
    };
    const auto start = std::chrono::steady_clock::now();
    std::string lines;
    const NotebookStudio::Made report = NotebookStudio(limited).report(
        NotebookStudio::ReportFormat::briefing, "", sources, [&](const std::string& line) { lines += line; });
    std::cout << "report in " << seconds(start) << " s, " << report.calls << " calls:";
    for (const GenerateReply& reply : replies)
        std::cout << " [" << reply.promptTokens << " prompt + " << reply.generatedTokens << " generated, "
                  << rawValue(reply.stop) << ", " << reply.totalSeconds << " s]";
    std::cout << "\n" << report.text << "\n";

    EXPECT_FALSE(report.title.empty());
    EXPECT_FALSE(report.text.empty());
    ASSERT_EQ(report.reading.size(), 2u);
    for (const SourceRead& read : report.reading) EXPECT_EQ(read.read, read.whole);
    // The prompt holds both sources and nothing of the other documents.
    ASSERT_FALSE(sent.empty());
    std::string prompt;
    for (const ChatMessage& message : sent.front().messages) prompt += message.content;
    EXPECT_NE(prompt.find("412 kWh"), std::string::npos);
    EXPECT_NE(prompt.find("Hygiene appointment"), std::string::npos);
    for (const char* other : {"Sourdough", "Lisbon", "Harbor Mutual"}) EXPECT_EQ(prompt.find(other), std::string::npos);
    expectInventedNamesNoted(report.text);
    // A small model that goes round in a loop is stopped at its third copy of a line.
    std::map<std::string, int> copies;
    for (std::string line : ReportCheck::textLines(report.text)) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.size() >= 40) {
            EXPECT_LT(++copies[line], 3) << "written again: " << line;
        }
    }
    // The list of sources under the report names exactly the sources its text cites, by their
    // numbers, and is there only when the text cites one (a model may write a list of its own above
    // it: the last list is the report's).
    const std::string heading = "\n## Sources\n";
    const std::size_t listed = report.text.rfind(heading);
    // Its own words tell of what the sources say: something they print, a name, a figure or their
    // month; the list under it names them whatever the model wrote. The model samples its words,
    // so any of them counts.
    const std::string written = report.text.substr(0, listed);
    const std::vector<std::string> printed{"Northgrid", "Bright Smile", "Dental",    "kWh",
                                           "61.30",     "120.00",       "March 2024"};
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const std::string& p) {
        return written.find(p) != std::string::npos;
    })) << report.text;
    const std::set<std::int64_t> cited = ReportCheck::citedNumbers(report.text.substr(0, listed));
    std::set<std::string> expected;
    for (const std::int64_t number : cited) {
        ASSERT_TRUE(number == 1 || number == 2) << "cites [" << number << "], which is no source";
        expected.insert("[" + std::to_string(number) + "] " + sources[std::size_t(number - 1)].title);
    }
    std::set<std::string> entries;
    if (listed != std::string::npos)
        for (const std::string& entry : ReportCheck::textLines(report.text.substr(listed + heading.size())))
            if (!entry.empty() && !entry.starts_with(ReportCheck::checkNotePrefix) &&
                entry != ReportCheck::lengthNote && entry != ReportCheck::repeatNote)
                entries.insert(entry);
    EXPECT_EQ(entries, expected) << report.text;
    EXPECT_EQ(listed != std::string::npos, !cited.empty()) << report.text;
}

// A report that runs past a short token limit is continued only while the context leaves room (a
// context made small, so the passes reach it): the prompt each pass is budgeted by, counted before
// it is sent, is never less than the service's own count under the model's chat template, so no
// pass asks for more than the context holds.
TEST_F(RealModelAnswers, AReportLongerThanItsLimitIsContinuedWithinTheContext) {
    Asker small = asker;
    small.budget.contextLength = 1000;
    std::vector<GenerateRequest> sent;
    small.stream = [&, send = small.stream](const GenerateRequest& request, const Asker::Pieces& pieces,
                                            std::stop_token stop) {
        sent.push_back(request);
        return send(request, pieces, stop);
    };
    const auto start = std::chrono::steady_clock::now();
    const auto [text, replies] = NotebookStudio(small).writeReport(
        Studio::request(
            {{"system", "Create a comprehensive briefing document that summarizes the key information "
                        "from the provided sources. Include an executive summary, main findings "
                        "organized by topic, and key takeaways."},
             {"user", "Sources:\n" + papers()[0].pages[0] + "\n" + papers()[0].pages[1] + "\n" + papers()[2].pages[0]}},
            120, 0.3f),
        {}, {});
    std::cout << "long report in " << seconds(start) << " s, " << replies.size() << " passes:";
    for (const GenerateReply& reply : replies) std::cout << " " << reply.promptTokens << "+" << reply.generatedTokens;
    std::cout << "\n";

    ASSERT_EQ(replies.size(), sent.size());
    EXPECT_FALSE(text.empty());
    EXPECT_LE(replies.size(), 3u);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_FALSE(replies[i].error) << *replies[i].error;
        EXPECT_LE(replies[i].promptTokens + sent[i].maxTokens, small.budget.contextLength) << "pass " << i + 1;
        EXPECT_LE(replies[i].generatedTokens, sent[i].maxTokens) << "pass " << i + 1;
    }
}

// The sample documents, added as the application adds them: chunked, and saved without vectors.
class RealModelSamples : public RealModelAnswers {
protected:
    void fill() override {
        const char* was = std::getenv("XDG_RUNTIME_DIR");
        runtimeBefore = was ? std::optional<std::string>(was) : std::nullopt;
        const auto runtime = folder / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::plain), 6);
    }
    void TearDown() override {
        if (runtimeBefore && *runtimeBefore)
            ::setenv("XDG_RUNTIME_DIR", runtimeBefore->value().c_str(), 1);
        else if (runtimeBefore)
            ::unsetenv("XDG_RUNTIME_DIR");
        RealModelAnswers::TearDown();
    }

    // The runtime folder before the test gave the samples one of their own, once it has.
    std::optional<std::optional<std::string>> runtimeBefore;
};

// The samples are saved without vectors. The question names a business the library knows, so the
// plan holds it whatever the planner wrote, and the planner's filters out of its own examples cost
// no search. Asked for a total, the card's amount answers; otherwise the question embeds the
// samples, the search hands the answer step the plumber's invoice whole, and the model answers
// from it. Either way the answer is the invoice's $340.00, citing that invoice. The question asks
// of the work too, so that it is not one the card's printed total line answers without a model. (Seen with a model
// that did not read the passage: "The answer is: 1000" and "$18.60", the phone bill's 18.6 GB.)
TEST_F(RealModelSamples, AQuestionAboutASampleIsAnsweredWithItsTotalCitingIt) {
    const std::string oakline = "Sample – Oakline Plumbing invoice.pdf";
    ASSERT_EQ(value("SELECT count(*) FROM chunks WHERE length(vector) > 0"), 0);
    std::vector<GenerateRequest> sent;
    std::vector<std::string> planned;
    Asker asking = asker;
    asking.stream = [&, send = asker.stream](const GenerateRequest& request, const Asker::Pieces& pieces,
                                             std::stop_token stop) {
        sent.push_back(request);
        return send(request, pieces, stop);
    };
    double planning = 0;
    asking.generate = [&, send = asker.generate](const GenerateRequest& request, std::stop_token stop) {
        const auto asked = std::chrono::steady_clock::now();
        GenerateReply reply = send(request, stop);
        if (request.messages.front().content.starts_with(QueryPlanner::systemPrompt("").substr(0, 80))) {
            planned.push_back(reply.text);
            planning += seconds(asked);
        }
        return reply;
    };
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = asking.ask("How much did Oakline Plumbing charge for the work?", {}, "2026-12-31", {});
    std::cout << "answer in " << seconds(start) << " s (planner " << planning << " s), " << sent.size()
              << " answer prompts (route " << rawValue(answer.plan.route) << ", search \"" << answer.plan.search
              << "\"): " << answer.answer << "\n";
    for (const std::string& reply : planned) std::cout << "planner: " << reply << "\n";

    EXPECT_THAT(answer.plan.merchants, Contains("oakline plumbing"));
    std::set<std::string> cited;
    for (const Citation& citation : answer.citations) cited.insert(citation.name);
    // The question names no filter, so none can have matched nothing, and one search answers it.
    EXPECT_FALSE(answer.answer.starts_with("Nothing matched those filters exactly")) << answer.answer;
    EXPECT_LE(sent.size(), 1u);
    EXPECT_EQ(cited, std::set<std::string>{oakline}) << answer.answer;
    EXPECT_NE(answer.answer.find("340"), std::string::npos) << answer.answer;
    if (sent.empty()) {
        // The planner read the question as one for a total (a planner that cannot read was seen to
        // ask for an average, which the one invoice answers alike): the invoice's own amount.
        EXPECT_EQ(answer.plan.aggregate, Aggregate::sum) << answer.answer;
        EXPECT_EQ(answer.value, 34000) << answer.answer;
    } else {
        EXPECT_EQ(value("SELECT count(*) FROM chunks WHERE length(vector) = 0"), 0);
        const std::string& excerpts = sent.back().messages.back().content;
        EXPECT_NE(excerpts.find("] " + oakline + "\n"), std::string::npos) << excerpts;
        EXPECT_NE(excerpts.find("| | **Total due** | **$340.00** |"), std::string::npos) << excerpts;
        // A figure it cites is one its sources print.
        std::vector<std::string> printed;
        for (const Citation& citation : answer.citations) printed.push_back(citation.text);
        for (const std::string& figure : ProseCheck::figureRuns(answer.answer))
            EXPECT_TRUE(ProseCheck::pageFigures({figure}, printed).empty()) << figure;
    }
    // Every citation number the text writes is one of its citations.
    std::set<std::int64_t> numbers;
    for (const Citation& citation : answer.citations) numbers.insert(citation.number);
    for (const std::int64_t number : ReportCheck::citedNumbers(answer.answer)) EXPECT_THAT(numbers, Contains(number));
}

} // namespace
} // namespace qor::test
