// Answers that say the library holds nothing where it holds nothing on the question: the search's
// own figures decide whether any passage bears on it, and the model's replies come from the
// scripted inference service, so what it writes without an excerpt can be chosen.
#include "answers/tests/ScriptedAsker.h"
#include "testing/DocumentStoreTestSupport.h"

#include "answers/AnswerComposer.h"
#include "answers/AnswerField.h"
#include "answers/AnswerText.h"
#include "answers/ChatAgent.h"
#include "search/LibrarySearch.h"
#include "search/VectorIndex.h"

#include <gmock/gmock.h>

#include <cmath>

namespace qor::test {
namespace {

using Json = nlohmann::json;

const std::string bill = "Brightline Mobile\nAccount number 5521-889-04\nBill date: 14 September 2025\n"
                         "Data used this month: 18.6 GB\nAmount due: $65.40 by 30 September 2025";

// A search whose vectors put every passage at `similarity` to the question, and whose reranker,
// when there is one, scores every passage `score`; its embedder's far line is `far`.
std::shared_ptr<LibrarySearch> judgedSearch(ImportStore& store, const std::string& question, double similarity,
                                            std::optional<double> score, std::optional<double> far = 0.33) {
    auto search = std::make_shared<LibrarySearch>(*wordSearchAsker(store).search);
    search->vectors = std::make_shared<VectorIndex>();
    search->farSimilarity = far;
    search->embed = [question, similarity](const std::vector<std::string>& texts) {
        std::vector<std::vector<float>> vectors;
        for (const std::string& text : texts)
            vectors.push_back(text.ends_with(question)
                                  ? std::vector<float>{static_cast<float>(similarity),
                                                       static_cast<float>(std::sqrt(1 - similarity * similarity))}
                                  : std::vector<float>{1, 0});
        return vectors;
    };
    if (score)
        search->rerank = [score](const std::string&, const std::vector<std::string>& passages) {
            return std::vector<double>(passages.size(), *score);
        };
    return search;
}

Json reply(const std::string& text) { return Json{{"text", text}}; }

TEST(SearchResultJson, KeepsTheSimilarity) {
    SearchResult near{4, "Bill.pdf", 17, "", "Due 12.50", std::nullopt, {}};
    EXPECT_FALSE(toJson(near).contains("similarity"));
    near.similarity = 0.42;
    EXPECT_EQ(searchResultFromJson(nlohmann::json::parse(toJson(near).dump())), near);
}

class NothingFoundTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        phoneBill =
            addSaved("brightline.pdf", cardOf("utility_bill", 6540, "2025-09-14", "Brightline Mobile"), {bill}, bill);
    }

    // The user message of the answer prompt: the excerpts and the question.
    static std::string asked(const Json& call) {
        return call.at("request").at("messages").back().at("content").get<std::string>();
    }

    std::int64_t phoneBill = 0;
};

// The similarities and scores are those the small set gave: a passport question against a phone
// bill 0.30 near and scored 0.00002, a bill asked about in other words 0.42 near and scored as low.
// The far line is the embedder's: one that puts unrelated passages nearer has a higher one, and
// where none is known the similarity decides nothing.
TEST_F(NothingFoundTest, NoPassageBearsOnTheQuestionWhenNoFigureOfTheSearchSaysOne) {
    const std::string question = "What is my passport number?";
    const struct {
        double similarity;
        std::optional<double> score;
        std::optional<double> far;
        bool excerpts;
    } cases[] = {
        {0.30, std::nullopt, 0.33, false}, {0.30, 0.00002, 0.33, false},
        {0.42, 0.00002, 0.33, true},       {0.42, std::nullopt, 0.33, true},
        {0.10, 0.6, 0.33, true},           {0.33, 0.0499, 0.33, true},
        {0.42, 0.00002, 0.55, false},      {0.42, std::nullopt, 0.55, false},
        {0.56, 0.00002, 0.55, true},       {0.10, 0.00002, std::nullopt, false},
        {0.10, 0.6, std::nullopt, true},   {0.10, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.similarity) + " " + ::testing::PrintToString(c.score) + " " +
                     ::testing::PrintToString(c.far));
        // The planner's reply reads as no plan: the question is searched as it is.
        ScriptedAsker scripted(Json::array({reply("{"), reply("It is on your Brightline bill [1]."), reply("unasked")}),
                               *store);
        scripted.asker.search = judgedSearch(*store, question, c.similarity, c.score, c.far);
        std::string shown;
        const Answer answer =
            scripted.asker.ask(question, {}, "2025-12-10", [&](const std::string& piece) { shown += piece; });
        const auto calls = scripted.service.calls("generate");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(asked(calls[1]).starts_with("(No excerpts matched.)"), !c.excerpts) << asked(calls[1]);
        if (c.excerpts) {
            EXPECT_EQ(answer.answer, "It is on your Brightline bill [1].");
            EXPECT_EQ(answer.citations.size(), 1u);
            continue;
        }
        // What the model writes of the person's own things without an excerpt is never shown.
        EXPECT_EQ(answer.answer, AnswerText::notFound);
        EXPECT_TRUE(answer.citations.empty());
        EXPECT_EQ(shown, "");
    }
    // A request about the documents as a whole is about all of them, however far each is.
    const std::string whole = "Summarize my documents.";
    ScriptedAsker scripted(Json::array({reply("{"), reply("It is a phone bill [1]."), reply("unasked")}), *store);
    scripted.asker.search = judgedSearch(*store, whole, 0.10, 0.00002);
    EXPECT_EQ(scripted.asker.ask(whole, {}, "2025-12-10", {}).answer, "It is a phone bill [1].");
    EXPECT_FALSE(asked(scripted.service.calls("generate").back()).starts_with("(No excerpts matched.)"));
    // A passage that prints every word the question names a thing by bears on it, however far its
    // meaning: the small embedder put a lease that prints "Property Manager" under its far line for
    // "Who is my property manager?".
    for (const auto& [named, bears] :
         {std::pair{"How much data did I use on Brightline?", true},
          std::pair{"How much data did I use on Skyway?", false}, std::pair{"¿Cuánto es el total de Brightline?", true},
          std::pair{"¿Cuánto es el total de Skyway?", false}}) {
        SCOPED_TRACE(named);
        ScriptedAsker near(Json::array({reply("{"), reply("18.6 GB [1]"), reply("unasked")}), *store);
        near.asker.search = judgedSearch(*store, named, 0.10, std::nullopt);
        const Answer answer = near.asker.ask(named, {}, "2025-12-10", {});
        EXPECT_EQ(asked(near.service.calls("generate").back()).starts_with("(No excerpts matched.)"), !bears);
        EXPECT_EQ(answer.citations.size(), bears ? 1u : 0u) << answer.answer;
    }
}

TEST_F(NothingFoundTest, WithoutAnExcerptOnlyAnAnswerFromTheModelsOwnKnowledgeStands) {
    const std::string question = "How tall is Mount Everest?";
    const std::string general = "Not from your documents: Mount Everest is 8,849 metres tall.";
    ScriptedAsker scripted(Json::array({reply("{"), reply(general), reply("unasked")}), *store);
    scripted.asker.search = judgedSearch(*store, question, 0.05, 0.00001);
    std::string shown;
    const Answer answer =
        scripted.asker.ask(question, {}, "2025-12-10", [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(answer.answer, general);
    EXPECT_TRUE(answer.citations.empty());
    EXPECT_EQ(shown, general); // once, when written
}

// "Last month" asked in December is November's documents and lines: a September bill is no answer
// to it, whichever way the question is asked, and no model is asked to find one.
TEST_F(NothingFoundTest, LastMonthIsLastMonthsDocumentsAndLines) {
    const std::string question = "How much did I spend last month?";
    for (const bool november : {false, true}) {
        SCOPED_TRACE(november);
        if (november) {
            DocumentCard receipt = cardOf("receipt", 980, "2025-11-09", "Corner Bakery");
            receipt.transactions = {line("Corner Bakery", 980, CardTransaction::Kind::purchase, "2025-11-09")};
            addSaved("bakery.pdf", receipt, {"Corner Bakery\n9 November 2025\nTOTAL 9.80 USD"});
        }
        ScriptedAsker scripted(Json::array({reply("Your bill was $65.40 [1].")}), *store);
        scripted.asker.search = judgedSearch(*store, question, 0.42, 0.4);
        const Answer asked = scripted.asker.ask(question, {}, "2025-12-10", {});
        const Answer agent =
            ChatAgent::answer(scripted.asker, question, {}, "2025-12-10", std::nullopt, std::nullopt, nullptr, {}, {});
        for (const Answer& answer : {asked, agent}) {
            EXPECT_EQ(answer.plan.dates, (DateFilter{"2025-11-01", "2025-11-30", {}}));
            if (!november) {
                EXPECT_EQ(answer.answer, "No spending found in November 2025.");
                EXPECT_TRUE(answer.citations.empty());
                continue;
            }
            EXPECT_TRUE(answer.answer.starts_with("You spent $9.80 in November 2025, across 1 transaction."))
                << answer.answer;
            ASSERT_EQ(answer.citations.size(), 1u);
            EXPECT_EQ(answer.citations[0].name, "bakery.pdf");
        }
        EXPECT_TRUE(scripted.service.calls("generate").empty());
    }
}

// "The bill this month" in a month without one is no spending that month, and the newest bill of
// the company asked about, under its own date; what was spent this month stays this month's.
TEST_F(NothingFoundTest, ABillOfThisMonthWhenNoneIsDatedSoIsTheNewestWithItsDay) {
    const struct {
        const char* question;
        const char* answer;
        bool cited;
    } cases[] = {
        {"How much is the Larkspur Fibre bill this month?",
         "No spending found at Larkspur Fibre from December 1, 2025 to December 10, 2025. The newest bill was $52.50 "
         "at Larkspur Fibre on August 1, 2025.",
         true},
        {"How much did I spend at Larkspur Fibre this month?",
         "No spending found at Larkspur Fibre from December 1, 2025 to December 10, 2025.", false},
    };
    DocumentCard fibre = cardOf("utility_bill", 5250, "2025-08-01", "Larkspur Fibre");
    fibre.transactions = {line("Larkspur Fibre", 5250, CardTransaction::Kind::bill, "2025-08-01")};
    const std::int64_t fibreBill =
        addSaved("larkspur.pdf", fibre, {"Larkspur Fibre\nBill date 01/08/2025\nTotal to pay 52.50"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        ScriptedAsker scripted(Json::array({reply("Your bill was $65.40 [1].")}), *store);
        scripted.asker.search = judgedSearch(*store, c.question, 0.42, 0.4);
        const Answer answer = scripted.asker.ask(c.question, {}, "2025-12-10", {});
        EXPECT_EQ(answer.answer, c.answer);
        ASSERT_EQ(answer.citations.size(), c.cited ? 1u : 0u);
        if (c.cited) {
            EXPECT_EQ(answer.citations[0].documentID, fibreBill);
        }
    }
}

TEST(AnswerField, TheFieldAQuestionAsksFor) {
    using Field = AnswerField::Field;
    const struct {
        const char* question;
        AnswerField::Asked asked;
    } cases[] = {
        {"How much did I spend last month?", {Field::amount, {}}},
        {"How much was my phone bill?", {Field::amount, {}}},
        {"What did the plumber charge?", {Field::amount, {}}},
        {"How much data did my plan use?", {}},
        {"What was the total at Hollis & Daughters Hardware?", {Field::amount, {}}},
        {"What was the grand total of the hotel bill?", {Field::amount, {}}},
        {"What was the total energy I used in March?", {}},
        {"How many kWh did I use?", {}},
        {"When does my car insurance renew?", {Field::date, {}}},
        {"On which day is the rent due?", {Field::date, {}}},
        {"What is my passport number?", {Field::identifier, {"passport"}}},
        {"What's my National Insurance number?", {Field::identifier, {"national", "insurance"}}},
        {"What is the number of transactions?", {}},
        // A count of things, however it is asked, is no identifier named "total".
        {"What is the total number of transactions?", {}},
        {"What's the overall number of pages in my lease?", {}},
        {"What is the average number of items on my grocery receipts?", {}},
        {"Did I pay 62.30 for the gas?", {}},
        {"Wann ist die Rechnung fällig?", {Field::date, {}}},
        {"Bis wann muss ich die Rechnung bezahlen?", {Field::date, {}}},
        {"Quand dois-je payer la facture ?", {Field::date, {}}},
        {"Quelle est la date d'échéance de la facture ?", {Field::date, {}}},
        {"Wie viel habe ich bezahlt?", {Field::amount, {}}},
        {"Wieviel kostet das Jahresabo?", {Field::amount, {}}},
        {"Was kostet die Reparatur beim Autohaus Brenner?", {Field::amount, {}}},
        {"Wie hoch ist die Gasrechnung für März?", {Field::amount, {}}},
        {"Wie hoch war der Kontostand am 31. Mai?", {Field::amount, {}}},
        {"Was war der Gesamtbetrag der Rechnung?", {Field::amount, {}}},
        {"Wie viel Strom habe ich im Winter verbraucht?", {}},
        {"Wie viele Buchungen gab es im März?", {}},
        {"Auf wie viel Prozent steigt der Zinssatz?", {}},
        {"Habe ich die Miete für Mai bezahlt?", {}},
        {"Welche Rechnung ist die älteste?", {}},
        {"Wie lautet meine Kundennummer beim Stromanbieter?", {Field::identifier, {"kunden"}}},
        {"Combien dois-je payer ?", {Field::amount, {}}},
        {"Combien coûte l'abonnement internet ?", {Field::amount, {}}},
        {"À combien s'élève la facture d'eau ?", {Field::amount, {}}},
        {"Quel est le montant de la cotisation annuelle ?", {Field::amount, {}}},
        {"Quel est le total de la note du restaurant ?", {Field::amount, {}}},
        {"Combien de fois ai-je payé le parking ?", {}},
        {"Est-ce que la facture d'eau est payée ?", {}},
        {"Quel est mon numéro de contrat chez l'assureur ?", {Field::identifier, {"contrat"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(AnswerField::asked(c.question), c.asked) << c.question;
}

// What the small model wrote from its excerpts: a cited figure answers the question's field from
// the passage it cites, or the answer is that nothing was found.
TEST_F(NothingFoundTest, ACitedFigureAnswersTheQuestionsFieldFromThePassageItCites) {
    const std::string receipt = "Corner Bakery\n9 October 2025\nSourdough loaf 4.20\nTOTAL 9.80 USD";
    std::vector<Citation> excerpts(2);
    for (std::size_t i = 0; i < excerpts.size(); ++i) {
        excerpts[i].number = static_cast<std::int64_t>(i) + 1;
        excerpts[i].documentID = static_cast<std::int64_t>(i) + 1;
        excerpts[i].name = i == 0 ? "brightline.pdf" : "bakery.pdf";
        excerpts[i].text = i == 0 ? bill : receipt;
    }
    const struct {
        std::string question, reply;
        bool kept;
    } cases[] = {
        {"How much did I spend last month?", "18.6 GB [1]", false},
        {"How much was my phone bill?", "18.6", false}, // cited where it is printed, as no amount
        {"How much was my phone bill?", "$65.40 [1]", true},
        {"How much was my phone bill?", "You paid 65.4 [1].", true},
        {"How much was my phone bill?", "$9.80 [1]", false},
        {"What was the total at the bakery?", "4417 [2]", false}, // a card's last digits, no amount
        {"What was the total at the bakery?", "$9.80 [2]", true},
        {"When is my phone bill due?", "$65.40 [1]", false},
        {"When is my phone bill due?", "By 30 September 2025 [1].", true},
        {"When is my phone bill due?", "By 30 October 2025 [1].", false},
        {"When is my phone bill due?", "At the end of September [1].", true},
        {"Quand faut-il payer la facture de téléphone ?", "$65.40 [1]", false},
        {"Quand faut-il payer la facture de téléphone ?", "Fin septembre [1].", true},
        {"Wann ist die Telefonrechnung fällig?", "Am 30. September 2025 [1].", true},
        {"What is my passport number?", "5521-889-04 [1]", false},
        {"What is my account number?", "5521-889-04 [1]", true},
        {"How much data did I use?", "18.6 GB [1]", true},
        {"How much was my phone bill?", "It was paid [1].", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question + " " + c.reply);
        ScriptedAsker scripted(Json::array({reply(c.reply)}), *store);
        const ComposedAnswer answer =
            AnswerComposer(scripted.asker).compose(c.question, excerpts, false, {}, "2025-12-10");
        if (c.kept) {
            EXPECT_NE(answer.answer, AnswerText::notFound);
            EXPECT_FALSE(answer.citations.empty());
            continue;
        }
        EXPECT_EQ(answer.answer, AnswerText::notFound);
        EXPECT_TRUE(answer.citations.empty());
    }
}

// The small model answered "What is the total due" with the subtotal printed a line above it: a
// line the question names by its label gives the answer's amount, or nothing was found.
TEST(AnswerField, AnAmountTheQuestionNamesByItsLabelIsThatLinesAmount) {
    const std::vector<std::string> invoice{"Invoice PG-2025-031 (page 2 of 2)\nHosting, first year\t240.00\n"
                                           "Subtotal\t8,040.00\nVAT 20%\t1,608.00\nTotal due GBP\t9,648.00"};
    const struct {
        const char* question;
        const char* answer;
        bool answers;
    } cases[] = {
        {"What is the total due on the Pixelgrove invoice?", "8,040.00 [1]", false},
        {"What is the total due on the Pixelgrove invoice?", "9,648.00 [1]", true},
        {"What is the total due on the Pixelgrove invoice?", "The total due is £9,648.00 [1].", true},
        {"How much is the total due?", "1,608.00 [1]", false},
        {"How much was the Pixelgrove invoice?", "8,040.00 [1]", true}, // no line named: any amount printed
        {"What was the subtotal of the invoice?", "8,040.00 [1]", true},
        {"How much did the hosting cost in its first year?", "240.00 [1]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerField::answers(c.question, c.answer, invoice), c.answers) << c.question << " " << c.answer;
}

// German and French pages print their amounts with a decimal comma and their thousands parted by a
// point or a space; an answer may write them either way.
TEST(AnswerField, AmountsAsGermanAndFrenchPagesPrintThem) {
    const std::vector<std::string> invoice{"Malerbetrieb Kessler\nRechnung vom 12.05.2025\nZwischensumme 1.480,00\n"
                                           "MwSt. 19 % 281,20\nGesamtbetrag brutto 1.761,20 EUR"};
    const std::vector<std::string> statement{"Banque des Collines\nRelevé au 30/04/2025\nAncien solde 1 204,10\n"
                                             "Virement reçu 2 350,00\nNouveau solde au 30/04/2025 3 118,42"};
    const std::vector<std::string> account{"Sparkasse Auental\nAlter Kontostand 288,10\nNeuer Kontostand 512,40"};
    const struct {
        const char* question;
        const char* answer;
        const std::vector<std::string>& cited;
        bool answers;
    } cases[] = {
        {"Wie viel kostet der Anstrich bei Kessler?", "1.761,20 € [1]", invoice, true},
        {"Wie viel kostet der Anstrich bei Kessler?", "Er kostet 1761,20 EUR [1].", invoice, true},
        {"Wie viel kostet der Anstrich bei Kessler?", "1,761.20 [1]", invoice, true},
        {"Wie viel kostet der Anstrich bei Kessler?", "1.716,20 € [1]", invoice, false},
        {"Wie viel kostet der Anstrich bei Kessler?", "Am 12.05.2025 [1].", invoice, false},
        {"Wie hoch ist der Gesamtbetrag brutto bei Kessler?", "1.480,00 € [1]", invoice, false},
        {"Wie hoch ist der Gesamtbetrag brutto bei Kessler?", "1.761,20 € [1]", invoice, true},
        {"Quel est le nouveau solde du compte ?", "3 118,42 € [1]", statement, true},
        {"Quel est le nouveau solde du compte ?", "Le nouveau solde est de 3118,42 euros [1].", statement, true},
        {"Quel est le nouveau solde du compte ?", "1 204,10 [1]", statement, false},
        {"Quel est le nouveau solde du compte ?", "2 350,00 [1]", statement, false},
        {"Combien ai-je reçu par virement ?", "2 350,00 € [1]", statement, true},
        {"Combien ai-je reçu par virement ?", "3 118,00 € [1]", statement, false},
        {"Combien ai-je reçu par virement ?", "2025 [1]", statement, false},
        {"Wie hoch ist der neue Kontostand?", "512,40 € [1]", account, true},
        {"Wie hoch ist der neue Kontostand?", "288,10 € [1]", account, false},
        // A rate asked is a rate the passage prints, not a day or an amount of it.
        {"Wie viel Prozent MwSt. berechnet Kessler?", "19 % [1]", invoice, true},
        {"Wie viel Prozent MwSt. berechnet Kessler?", "Kessler berechnet 19 Prozent [1].", invoice, true},
        {"Wie viel Prozent MwSt. berechnet Kessler?", "Am 12.05.2025 [1].", invoice, false},
        {"Wie viel Prozent MwSt. berechnet Kessler?", "281,20 € [1]", invoice, false},
        {"Wie viel Prozent MwSt. berechnet Kessler?", "16 % [1]", invoice, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerField::answers(c.question, c.answer, c.cited), c.answers) << c.question << " " << c.answer;
}

// The chat agent's search tool finds nothing where nothing bears on the question, outside a
// notebook; in a notebook its sources are the question's by choice.
TEST_F(NothingFoundTest, TheAgentsSearchFindsNothingUnrelated) {
    const std::string question = "What is my passport number?";
    const Json search = Json{
        {"why", "w"},    {"tool", "search_documents"}, {"query", question}, {"merchant", nullptr}, {"from", nullptr},
        {"to", nullptr}, {"document", nullptr},        {"text", nullptr}};
    Json answer = search;
    answer["tool"] = "answer";
    answer["query"] = nullptr;
    answer["text"] = AnswerText::notFound;
    for (const bool notebook : {false, true}) {
        SCOPED_TRACE(notebook);
        Json script = Json::array({reply(search.dump()), reply(answer.dump())});
        if (!notebook) script.insert(script.begin(), reply("{")); // the planner, outside a notebook
        ScriptedAsker scripted(script, *store);
        scripted.asker.search = judgedSearch(*store, question, 0.30, 0.00002);
        const Asker asker = notebook ? scripted.asker.limited({phoneBill}) : scripted.asker;
        ChatAgent::answer(asker, question, {}, "2025-12-10", std::nullopt, std::nullopt, nullptr, {}, {});
        const auto calls = scripted.service.calls("generate");
        ASSERT_GE(calls.size(), 2u);
        const std::string result = asked(calls.back());
        EXPECT_EQ(result.find("Nothing found.") != std::string::npos, !notebook) << result;
        EXPECT_EQ(result.find("Account number 5521-889-04") != std::string::npos, notebook) << result;
    }
}

} // namespace
} // namespace qor::test
