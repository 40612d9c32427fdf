// The small real models of scripts/models, through the real inference service, over a small
// library whose documents are chunked and embedded by the indexer's own steps: a question the
// library holds nothing about is answered that nothing was found, while one it holds is answered
// with the printed figure; "last month" is last month; a citation's find text is on its page.
#include "testing/DocumentStoreTestSupport.h"
#include "testing/ReadingTestSupport.h"

#include "answers/AnswerText.h"
#include "answers/Asker.h"
#include "answers/CitationFind.h"
#include "pipeline/Indexer.h"
#include "reading/LibraryModels.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentStore.h"

#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>

#include <iostream>

namespace qor::test {
namespace {

using Kind = CardTransaction::Kind;

// Asked in December: last month is November, when the library holds nothing.
const std::string today = "2025-12-10";

struct Paper {
    std::string name;
    std::string page;
    DocumentCard card;
};

DocumentCard card(const std::string& type, const std::string& issuer, const std::string& date, Cents total,
                  const std::string& title, Kind kind) {
    DocumentCard made = cardOf(type, total, date, issuer);
    made.title = title;
    made.transactions = {line(issuer, total, kind, date)};
    return made;
}

std::vector<Paper> papers() {
    return {
        {"brightline-september.pdf",
         "Brightline Mobile\nAccount number 5521-889-04\nBill date: 14 September 2025\n"
         "Plan: Unlimited talk and text, 20 GB data\nData used this month: 18.6 GB\n"
         "Monthly charge 55.00\nInternational calls 10.40\nAmount due: $65.40 by 30 September 2025",
         card("utility_bill", "Brightline Mobile", "2025-09-14", 6540, "Brightline Mobile bill September 2025",
              Kind::bill)},
        {"corner-bakery.pdf",
         "Corner Bakery\n12 Mill Street\n9 October 2025 08:14\nSourdough loaf 4.20\nCroissant x2 5.60\n"
         "TOTAL 9.80 USD\nCard ending 4411",
         card("receipt", "Corner Bakery", "2025-10-09", 980, "Corner Bakery receipt", Kind::purchase)},
        {"harbor-mutual.pdf",
         "Harbor Mutual Insurance\nPolicy HM-55102\nYour motor policy renews on 1 June 2026.\n"
         "Annual premium 842.00, cover: third party, fire and theft.\nVehicle: 2017 hatchback, reg. KT17 ZXW",
         card("letter", "Harbor Mutual Insurance", "2025-08-28", 84200, "Harbor Mutual renewal notice", Kind::bill)},
    };
}

class SmallModelAnswerLimits : public DocumentStoreTest {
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
        const Indexer indexer = Indexer::library(models);
        for (const Paper& paper : papers()) {
            const std::int64_t id = addDocument(paper.name, {paper.page});
            const std::vector<Chunk> chunks = Indexer::chunks(Indexer::indexText(*store, id), paper.card, "");
            store->chunks().saveIndex(paper.card, chunks, indexer.embedChunks(chunks), std::nullopt, id, 1);
            finish(id);
            ids[paper.name] = id;
        }
        asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
    }
    void TearDown() override {
        if (inference) inference->quit();
        models.reset();
        inference.reset();
        if (store) DocumentStoreTest::TearDown();
    }

    Answer ask(const std::string& question, const std::string& on = today) {
        const Answer answer = asker.ask(question, {}, on, {});
        std::cout << question << " (route " << rawValue(answer.plan.route) << "): " << answer.answer << "\n";
        return answer;
    }

    std::unique_ptr<InferenceClient> inference;
    PagesClient unusedPages{"unused.pages"};
    std::shared_ptr<LibraryModels> models;
    std::map<std::string, std::int64_t> ids;
    Asker asker;
};

// Seen before: "5521-889-04 [1]", the phone bill's account number cited for a passport's.
TEST_F(SmallModelAnswerLimits, AQuestionTheLibraryHoldsNothingAboutIsAnsweredSo) {
    const Answer held = ask("How much was my phone bill?");
    EXPECT_NE(held.answer.find("65.40"), std::string::npos);
    ASSERT_FALSE(held.citations.empty());
    EXPECT_EQ(held.citations.front().documentID, ids.at("brightline-september.pdf"));

    for (const std::string question : {"What is my passport number?", "What is my blood type?"}) {
        SCOPED_TRACE(question);
        const Answer nothing = ask(question);
        EXPECT_EQ(nothing.answer, AnswerText::notFound);
        EXPECT_TRUE(nothing.citations.empty());
    }
}

// Seen before: "18.6 GB [1]", from the September bill, searched for when November held nothing.
// The bakery's October receipt answers about last month in November, and nothing does in December.
TEST_F(SmallModelAnswerLimits, LastMonthIsLastMonth) {
    const Answer november = ask("How much did I spend last month?");
    EXPECT_EQ(november.answer, "No spending found in November 2025.");
    EXPECT_TRUE(november.citations.empty());
    const Answer october = ask("How much did I spend in October 2025?");
    EXPECT_EQ(october.value, 980);
    ASSERT_EQ(october.citations.size(), 1u);
    EXPECT_EQ(october.citations.front().documentID, ids.at("corner-bakery.pdf"));

    const std::string loaf = "Which loaf did the bakery sell me last month?";
    const Answer inNovember = ask(loaf, "2025-11-20");
    EXPECT_THAT(inNovember.plan.dates, (DateFilter{"2025-10-01", "2025-10-31", {}}));
    ASSERT_FALSE(inNovember.citations.empty()) << inNovember.answer;
    for (const Citation& citation : inNovember.citations) EXPECT_EQ(citation.documentID, ids.at("corner-bakery.pdf"));
    const Answer inDecember = ask(loaf);
    EXPECT_EQ(inDecember.answer, AnswerText::notFound);
    EXPECT_TRUE(inDecember.citations.empty());
}

// What the source card hands the document's find bar: the words of the cited passage its page prints.
TEST_F(SmallModelAnswerLimits, ACitationsFindTextIsOnItsPage) {
    const Answer answer = ask("When does my car insurance renew?");
    ASSERT_FALSE(answer.citations.empty());
    const Citation& cited = answer.citations.front();
    EXPECT_EQ(cited.documentID, ids.at("harbor-mutual.pdf"));
    ASSERT_TRUE(cited.quotes && !cited.quotes->empty()) << cited.text;
    std::string passage;
    for (const std::string& quote : *cited.quotes) passage += (passage.empty() ? "" : "\n") + quote;
    const std::optional<std::int64_t> page = store->chunks().page(passage, cited.documentID);
    ASSERT_EQ(page, 0);
    const std::string printed = store->documents().pageTexts(cited.documentID).front();
    auto find = CitationFind::onPage(cited.quotes->front().substr(0, CitationFind::longest), passage, printed);
    if (!find) find = CitationFind::onPage(std::nullopt, cited.text, printed);
    ASSERT_TRUE(find) << passage;
    std::cout << "quote: " << passage << "\nfind: " << *find << "\n";
    EXPECT_NE(printed.find(*find), std::string::npos);
}

} // namespace
} // namespace qor::test
