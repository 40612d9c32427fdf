// The asker's question flows over a real library file: the planner's reply, the search over the
// saved documents and the answer given by closures, so each fall-back can be reached on purpose.
#include "testing/AnswerTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"

#include "answers/AnswerText.h"
#include "answers/Asker.h"
#include "search/LibrarySearch.h"
#include "reading/PageReadError.h"
#include "reading/TokenBudget.h"
#include "search/VectorIndex.h"
#include "base/SerialExecutor.h"

#include <gmock/gmock.h>

#include <deque>
#include <future>
#include <thread>

namespace qor::test {
namespace {

std::string plannerReply(const std::vector<std::string>& types, const std::optional<std::string>& from = std::nullopt,
                         const std::optional<std::string>& to = std::nullopt) {
    return nlohmann::json{{"aggregate", nullptr},
                          {"semantic_query", "lease end"},
                          {"document_types", types},
                          {"merchant_names", nlohmann::json::array()},
                          {"content_keywords", nlohmann::json::array()},
                          {"date_from", from ? nlohmann::json(*from) : nlohmann::json()},
                          {"date_to", to ? nlohmann::json(*to) : nlohmann::json()},
                          {"date_years", nlohmann::json::array()},
                          {"amount_min", nullptr},
                          {"amount_max", nullptr}}
        .dump();
}

// The texts between the excerpt markers of an answer prompt.
std::vector<std::string> excerptTexts(const GenerateRequest& request) {
    const std::string& system = request.messages[0].content;
    const std::size_t open = system.find("between <") + 9;
    const std::string marker = system.substr(open, system.find('>', open) - open);
    const std::string& prompt = request.messages[1].content;
    const std::string opening = "<" + marker + ">\n";
    std::vector<std::string> texts;
    for (std::size_t at = prompt.find(opening); at != std::string::npos; at = prompt.find(opening, at + 1)) {
        const std::size_t start = at + opening.size();
        const std::size_t end = prompt.find("\n</" + marker + ">", start);
        if (end == std::string::npos) break;
        texts.push_back(prompt.substr(start, end - start));
    }
    return texts;
}

// A question, the page line its answer shows (none where another route answers) and its document.
struct ShownLine {
    std::string question;
    std::optional<std::string> line;
    std::int64_t document = 0;
};

class QuestionFlowTest : public DocumentStoreTest {
protected:
    // Each question's answer shows its line, citing the page that prints it, or shows no line.
    void expectShownLines(const std::vector<ShownLine>& cases, const std::string& today) {
        for (const ShownLine& c : cases) {
            SCOPED_TRACE(c.question);
            const Answer result = asker().ask(c.question, {}, today, {});
            if (!c.line) {
                EXPECT_EQ(result.answer.find(" shows \""), std::string::npos) << result.answer;
                continue;
            }
            EXPECT_TRUE(result.answer.ends_with(" shows " + *c.line)) << result.answer;
            ASSERT_EQ(result.citations.size(), 1u);
            EXPECT_EQ(result.citations[0].documentID, c.document);
            EXPECT_NE(result.citations[0].text.find(c.line->substr(1, c.line->find('"', 1) - 1).substr(0, 9)),
                      std::string::npos);
        }
    }

    Asker asker() {
        Asker made = wordSearchAsker(*store);
        made.generate = [this](const GenerateRequest& request, std::stop_token) {
            generated.push_back(request);
            if (plans.empty()) return replyOf("not a plan");
            GenerateReply reply = plans.front();
            plans.pop_front();
            return reply;
        };
        made.stream = [this](const GenerateRequest& request, const Asker::Pieces& pieces, std::stop_token) {
            streamed.push_back(request);
            const bool none = request.messages[1].content.starts_with("(No excerpts matched.)");
            const std::string text = none ? AnswerText::notFound : answer;
            if (pieces) pieces(text);
            return replyOf(text);
        };
        return made;
    }

    std::deque<GenerateReply> plans;
    std::string answer = "The lease ends on 2025-06-30 [1].";
    std::vector<GenerateRequest> generated;
    std::vector<GenerateRequest> streamed;
};

TEST_F(QuestionFlowTest, SearchAnswerOnTheFirstTry) {
    addSaved("lease.pdf", cardOf("contract", std::nullopt, "2023-07-01"), {"p"},
             "The lease of the flat at Gartenstraße 5 ends on 2025-06-30.");
    plans = {replyOf(plannerReply({"contract"}))};
    std::string shown;
    const Answer result = asker().ask("When does my flat lease end?", {}, "2024-03-05",
                                      [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(result.answer, answer);
    EXPECT_EQ(shown, answer);
    EXPECT_EQ(result.plan.route, QuestionRoute::planner);
    ASSERT_EQ(result.citations.size(), 1u);
    EXPECT_EQ(result.citations[0].name, "lease.pdf");
    EXPECT_TRUE(result.citations[0].quotes);
    EXPECT_FALSE(result.value);
    const std::string& prompt = streamed.back().messages[1].content;
    EXPECT_NE(prompt.find("Gartenstraße 5 ends on 2025-06-30."), std::string::npos);
}

TEST_F(QuestionFlowTest, TypeFilterThatFindsNothingIsRelaxed) {
    addSaved("lease.pdf", cardOf("contract"), {"p"}, "The lease of the flat ends on 2025-06-30.");
    plans = {replyOf(plannerReply({"receipt"}))};
    std::string shown;
    const Answer result = asker().ask("Which receipt says when my flat lease ends?", {}, "2024-03-05",
                                      [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(result.answer, "Nothing matched those filters exactly, so I searched all your documents.\n\n" + answer);
    EXPECT_EQ(result.plan.route, QuestionRoute::plannerRelaxed);
    EXPECT_TRUE(result.plan.types.empty());
    EXPECT_EQ(shown, ""); // the fall-back's search streams nothing; the first found nothing to show
}

// "insurance" is what the renewal letter is about, not the kind it was read as, nor a business or a
// category to total: as any, a small planner's filter found nothing and the answer came from
// searching everything.
TEST_F(QuestionFlowTest, ASubjectNamedAsAKindOrABusinessFiltersNothing) {
    addSaved("renewal.pdf", cardOf("letter"), {"p"}, "Your car insurance renews on 2025-06-30.");
    nlohmann::json asBusiness = nlohmann::json::parse(plannerReply({}));
    asBusiness["aggregate"] = "sum";
    asBusiness["merchant_names"] = {"car insurance", "insurance"};
    for (const std::string& reply : {plannerReply({"insurance"}), asBusiness.dump()}) {
        SCOPED_TRACE(reply);
        plans = {replyOf(reply)};
        const Answer result = asker().ask("When does my car insurance renew?", {}, "2024-03-05", {});
        EXPECT_EQ(result.answer, answer);
        EXPECT_EQ(result.plan.route, QuestionRoute::planner);
        EXPECT_FALSE(result.plan.aggregate);
        EXPECT_TRUE(result.plan.types.empty());
        EXPECT_TRUE(result.plan.merchants.empty());
        EXPECT_TRUE(result.plan.categories.empty());
        ASSERT_EQ(result.citations.size(), 1u);
        EXPECT_EQ(result.citations[0].name, "renewal.pdf");
    }
}

TEST_F(QuestionFlowTest, DatesThatMatchOnlyUploadsFallBackToThem) {
    const std::int64_t lease = addSaved("lease.pdf", cardOf("contract", std::nullopt, "2019-01-01"), {"p"},
                                        "The lease of the flat ends on 2025-06-30.");
    execute("UPDATE documents SET added_at = strftime('%s', '2024-03-04 12:00:00') WHERE id = ?1", {lease});
    plans = {replyOf(plannerReply({}, "2024-03-04", "2024-03-05"))};
    const Answer result = asker().ask("Which flat lease did I get this week?", {}, "2024-03-05", {});
    EXPECT_EQ(result.answer, "Nothing is dated then, so this is from what you uploaded then.\n\n" + answer);
    ASSERT_TRUE(result.plan.added);
    EXPECT_EQ(result.plan.added->from, "2024-03-04");
    EXPECT_TRUE(result.plan.dates.isEmpty());
}

// A month named as when something starts is no month of documents: the letter that tells of a
// new rent was sent before it. A month of documents stays the question's own, found or not.
TEST_F(QuestionFlowTest, AMonthSomethingStartsInIsSearchedBeyond) {
    const std::int64_t larkfield =
        addSaved("rent.pdf", cardOf("letter", std::nullopt, "2025-03-10", "Larkfield Lettings"), {"p"},
                 "Larkfield Lettings. From 1 May 2025 your monthly rent rises to 1,240.00.");
    const std::int64_t birkenhof =
        addSaved("miete.pdf", cardOf("letter", std::nullopt, "2025-06-02", "Hausverwaltung Birkenhof"), {"p"},
                 "Hausverwaltung Birkenhof. Ab dem 1. August 2025 beträgt Ihre Kaltmiete 905,00 EUR.");
    struct Asked {
        std::string question;
        std::string month; // the planner's
        std::int64_t document;
        std::string reply;
    };
    for (const Asked& asked : std::vector<Asked>{
             {"What will my monthly rent be from May?", "2025-05", larkfield, "1,240.00 [1]"},
             {"What is my rent starting in May?", "2025-05", larkfield, "1,240.00 [1]"},
             {"What is my monthly rent as of May 2025?", "2025-05", larkfield, "1,240.00 [1]"},
             {"Wie hoch soll die neue Kaltmiete der Hausverwaltung Birkenhof ab August sein?", "2025-08", birkenhof,
              "905,00 EUR [1]"},
         }) {
        SCOPED_TRACE(asked.question);
        plans = {replyOf(plannerReply({}, asked.month + "-01", asked.month + "-31"))};
        answer = asked.reply;
        const Answer result = asker().ask(asked.question, {}, "2025-12-15", {});
        ASSERT_FALSE(result.citations.empty()) << result.answer;
        EXPECT_EQ(result.citations[0].documentID, asked.document);
    }
    for (const std::string question : {"What did the letter from May say about my rent?", "What was my rent in May?",
                                       "What did I pay as rent in May?", "What did I pay at the beginning of May?"}) {
        SCOPED_TRACE(question);
        plans = {replyOf(plannerReply({}, "2025-05-01", "2025-05-31"))};
        answer = "1,240.00 [1]";
        const Answer result = asker().ask(question, {}, "2025-12-15", {});
        EXPECT_EQ(result.answer, AnswerText::notFound);
        EXPECT_TRUE(result.citations.empty());
    }
}

// Money that came in is no spending: a sum of spending found none, where the statement that
// lists the dividend answers. Spending stays a sum.
TEST_F(QuestionFlowTest, MoneyThatCameInIsReadFromItsStatement) {
    DocumentCard statement = cardOf("bank_statement", std::nullopt, "2026-06-30", "Larchmont Savings");
    statement.transactions = {line("Larchmont Savings", 1240, CardTransaction::Kind::deposit, "2026-06-28")};
    const std::int64_t larchmont =
        addSaved("larchmont.pdf", statement, {"p"}, "Larchmont Savings. 28/06 Dividend paid 12.40. Closing 4,512.40.");
    nlohmann::json sum = nlohmann::json::parse(plannerReply({}, "2026-06-01", "2026-06-30"));
    sum["aggregate"] = "sum";
    sum["merchant_names"] = {"larchmont savings"};
    sum["content_keywords"] = {"dividend"};
    answer = "12.40 [1]";
    for (const std::string question :
         {"How much dividend did Larchmont Savings pay in June?", "Wie viel Dividende wurde im Juni gutgeschrieben?"}) {
        SCOPED_TRACE(question);
        plans = {replyOf(sum.dump())};
        const Answer result = asker().ask(question, {}, "2026-07-10", {});
        EXPECT_FALSE(result.plan.aggregate);
        ASSERT_EQ(result.citations.size(), 1u) << result.answer;
        EXPECT_EQ(result.citations[0].documentID, larchmont);
    }
    plans = {replyOf(sum.dump())};
    EXPECT_EQ(asker().ask("How much did I spend at Larchmont Savings in June?", {}, "2026-07-10", {}).plan.aggregate,
              Aggregate::sum);

    // What a payslip pays out came in: "What was my net pay last month?" was answered with the
    // month's spending. Its page is what is searched.
    addSaved("payslip.pdf", cardOf("pay_stub", 361247, "2026-06-30", "Corvane Systems"), {"p"},
             "Corvane Systems. Gross pay 4,850.00. Net pay 3,612.47.");
    sum["merchant_names"] = nlohmann::json::array();
    sum["content_keywords"] = nlohmann::json::array();
    sum["semantic_query"] = "net pay";
    for (const std::string question :
         {"What was my net pay last month?", "What was my take-home pay in June?", "How much was my paycheck in June?",
          "Wie hoch war mein Nettolohn im Juni?", "Quel était mon salaire net en juin ?"}) {
        SCOPED_TRACE(question);
        plans = {replyOf(sum.dump())};
        streamed.clear();
        const Answer result = asker().ask(question, {}, "2026-07-10", {});
        EXPECT_FALSE(result.plan.aggregate) << result.answer;
        ASSERT_FALSE(streamed.empty()) << result.answer;
        EXPECT_THAT(excerptTexts(streamed.front()), ::testing::Contains(::testing::HasSubstr("Net pay 3,612.47")));
    }
}

TEST_F(QuestionFlowTest, PlannerFailuresAndRewrites) {
    addSaved("lease.pdf", cardOf("contract"), {"p"}, "The lease of the flat ends on 2025-06-30.");
    // A reply that is no plan: the question is searched as it is.
    plans = {replyOf("{")};
    EXPECT_EQ(asker().ask("When does my flat lease end?", {}, "2024-03-05", {}).plan.route, QuestionRoute::search);

    GenerateReply failed = replyOf("");
    failed.error = "model gone";
    plans = {failed};
    try {
        asker().ask("When does my flat lease end?", {}, "2024-03-05", {});
        ADD_FAILURE();
    } catch (const PageReadError& error) {
        EXPECT_STREQ(error.what(), "planner: model gone");
    }

    // A follow-up rewritten into a stand-alone question becomes the answer's question.
    const std::vector<ChatTurn> turns{{1, "Where do I live?", "Gartenstraße 5 [1].", {}, true}};
    plans = {replyOf("\"When does the Gartenstraße lease end?\"\n"), replyOf(plannerReply({}))};
    EXPECT_EQ(asker().ask("When does it end?", turns, "2024-03-05", {}).question,
              "When does the Gartenstraße lease end?");
    plans = {replyOf(std::string(300, 'x')), replyOf(plannerReply({}))};
    EXPECT_EQ(asker().ask("When does it end?", turns, "2024-03-05", {}).question, "When does it end?");
}

TEST_F(QuestionFlowTest, PassagesStayWithinTheirBudget) {
    std::string big;
    while (big.size() < 9000) big += "Lease clause about the flat and its end date 2025-06-30.\n\n";
    for (int i = 0; i < 20; ++i) addSaved("lease" + std::to_string(i) + ".pdf", cardOf("contract"), {"p"}, big);
    plans = {replyOf(plannerReply({}))};
    asker().ask("When does my flat lease end?", {}, "2024-03-05", {});
    std::int64_t excerpts = 0;
    const std::vector<std::string> blocks = excerptTexts(streamed.back());
    for (const std::string& block : blocks) {
        const std::int64_t tokens = TokenBudget::byteCounts({block})[0];
        EXPECT_LE(tokens, Asker::passageTokens);
        excerpts += tokens;
    }
    EXPECT_GT(blocks.size(), 0u);
    EXPECT_LE(blocks.size(), Asker::searchHits);
    EXPECT_LE(excerpts, Asker::searchBudget);
}

// A question for one named document's total that the model answered with nothing it could cite is
// answered with the line its page prints the card's total on, citing that page: the small model
// wrote the passages back. Where the card's total is printed on no total line, or the question asks
// more, names a period or an issuer of two documents, the model's answer stands.
TEST_F(QuestionFlowTest, ADocumentsTotalIsTheLineItsCardAndPagePrint) {
    const std::string pixelgroveTotal = "Subtotal\t8,040.00\nVAT 20%\t1,608.00\n| **Total due GBP** | 9,648.00 |";
    const std::int64_t pixelgrove =
        addSaved("pixelgrove.pdf", cardOf("invoice", 964800, "2025-02-03", "Pixelgrove Design Studio"),
                 {"Pixelgrove Design Studio\nInvoice PG-2025-031\nWebsite design\t3,600.00", pixelgroveTotal},
                 "Pixelgrove Design Studio invoice PG-2025-031. Website design 3,600.00.");
    const std::int64_t stadtwerke = addSaved(
        "talheim.pdf", cardOf("utility_bill", 12285, "2025-01-20", "Stadtwerke Talheim"),
        {"Stadtwerke Talheim\nGesamtkosten 2024\t1.442,85\nAbzüglich Abschläge\t-1.320,00\nNachzahlung\t122,85"},
        "Stadtwerke Talheim Stromrechnung 2024. Gesamtkosten 2024 1.442,85. Nachzahlung 122,85.");
    // Its thousands parted by a point, as German pages print them.
    const std::int64_t lindner =
        addSaved("lindner.pdf", cardOf("invoice", 418230, "2025-04-14", "Zimmerei Lindner"),
                 {"Zimmerei Lindner\nZwischensumme\t3.514,54\nMwSt. 19 %\t667,76\nGesamtbetrag\t4.182,30"},
                 "Zimmerei Lindner Rechnung Dachstuhl.");
    // Its card took the subtotal.
    addSaved("ashdown.pdf", cardOf("invoice", 39890, "2025-05-12", "Ashdown Plumbing & Heating"),
             {"Ashdown Plumbing & Heating\nSubtotal\t398.90\nAmount due USD\t403.93"}, "Ashdown Plumbing invoice.");
    const std::int64_t lumiere =
        addSaved("lumiere.pdf", cardOf("invoice", 241200, "2025-06-30", "Atelier Lumière Photographie"),
                 {"Atelier Lumière Photographie\nTotal HT\t2 010,00\nTVA 20 %\t402,00\nTotal TTC\t2 412,00"},
                 "Atelier Lumière Photographie facture.");
    // No issuer was read: the page's heading names it.
    const std::int64_t crestline = addSaved(
        "crestline.pdf", cardOf("card_statement", 64218, "2025-10-18"),
        {"The document text is:\n\n### Crestline Card Services\nPrevious balance\t512.40\nNew balance\t642.18"},
        "Crestline statement.");
    // A statement's balance is its closing one, in the month the question names; never the balance
    // brought forward.
    const auto statement = [](const std::string& issuer, const std::string& date, Cents opening, Cents closing) {
        DocumentCard card = cardOf("bank_statement", std::nullopt, date, issuer);
        card.statement = CardStatement{};
        card.statement->openingCents = opening;
        card.statement->closingCents = closing;
        return card;
    };
    const std::int64_t littoralID =
        addSaved("littoral.pdf", statement("Banque du Littoral", "2025-03-31", 193210, 325507),
                 {"Banque du Littoral\nAncien solde au 28/02/2025\t1 932,10\nNouveau solde au 31/03/2025\t3 255,07"},
                 "Banque du Littoral relevé de compte.");
    const std::int64_t kingsbridgeID =
        addSaved("kingsbridge.pdf", statement("Kingsbridge Bank", "2025-05-31", 214560, 321157),
                 {"Kingsbridge Bank\nBalance brought forward\t2,145.60", "Balance carried forward\t3,211.57"},
                 "Kingsbridge Bank current account statement.");
    DocumentCard evergreen = cardOf("utility_bill", 15959, "2025-11-12", "Evergreen Gas");
    evergreen.dueDate = CardDay::fromText("2025-12-03");
    const std::int64_t evergreenID =
        addSaved("evergreen.pdf", evergreen,
                 {"Evergreen Gas\nTotal now due\t159.59\nPlease pay by 3 December 2025 to avoid further charges."},
                 "Evergreen Gas bill.");
    // Named by what the bill is for, as its page heads it: "Gasrechnung".
    const std::int64_t lindenau =
        addSaved("lindenau.pdf", cardOf("utility_bill", 13460, "2025-08-12", "Stadtwerke Lindenau"),
                 {"Stadtwerke Lindenau\nGasrechnung\nVerbrauch: 1.245 kWh\nGrundpreis 21,06 €\n"
                  "Rechnungsbetrag 134,60 €\nFällig am 29.08.2025"},
                 "Stadtwerke Lindenau bill.");
    for (const char* month : {"2025-01-10", "2025-02-10"})
        addSaved(std::string("brightwater-") + month + ".pdf",
                 cardOf("utility_bill", 11667, month, "Brightwater Energy"), {"Brightwater Energy\nAmount due\t116.67"},
                 "Brightwater Energy bill.");
    const std::vector<ShownLine> cases = {
        {"What is the total due on the Pixelgrove Design Studio invoice?", "\"Total due GBP 9,648.00\" [1].",
         pixelgrove},
        {"Wie hoch ist die Nachzahlung bei den Stadtwerken Talheim?", "\"Nachzahlung 122,85\" [1].", stadtwerke},
        {"Combien dois-je payer aux Stadtwerke Talheim ?", "\"Nachzahlung 122,85\" [1].", stadtwerke},
        {"Wie viel kostet die Rechnung der Zimmerei Lindner?", "\"Gesamtbetrag 4.182,30\" [1].", lindner},
        {"Was verlangt die Zimmerei Lindner?", "\"Gesamtbetrag 4.182,30\" [1].", lindner},
        {"Quel est le total TTC de la facture de l'Atelier Lumière ?", "\"Total TTC 2 412,00\" [1].", lumiere},
        {"What is the new balance on the Crestline statement?", "\"New balance 642.18\" [1].", crestline},
        {"Quel est le nouveau solde du relevé de la Banque du Littoral ?",
         "\"Nouveau solde au 31/03/2025 3 255,07\" [1].", littoralID},
        {"What was the closing balance on my Kingsbridge Bank statement for May?",
         "\"Balance carried forward 3,211.57\" [1].", kingsbridgeID},
        {"What was the closing balance on my Kingsbridge Bank statement for April?", std::nullopt},
        {"How much must I pay Evergreen Gas by 3 December?", "\"Total now due 159.59\" [1].", evergreenID},
        {"How much was the Evergreen Gas bill in October?", std::nullopt},
        {"How much does the Ashdown Plumbing invoice ask for?", std::nullopt},
        {"How much VAT is on the Pixelgrove invoice?", std::nullopt},
        {"What was the total due on the Pixelgrove invoice in March 2025?", std::nullopt},
        {"What is the total due on the Brightwater Energy bill?", std::nullopt},
        {"Wie hoch ist die Gasrechnung?", "\"Rechnungsbetrag 134,60 €\" [1].", lindenau},
        {"Wie hoch ist die Stromrechnung?", std::nullopt},
    };
    answer = "### Page 2\nSubtotal 8,040.00\nVAT 20% 1,608.00";
    expectShownLines(cases, "2025-12-31");
    // A figure cited from another business's document is no answer about the one the question names,
    // whose page heads itself with its name.
    const std::int64_t greenway = addSaved("greenway.pdf", cardOf("invoice", 48100, "2025-07-22"),
                                           {"Greenway Garden Services\nLawn mowing\t180.00\nTOTAL DUE\t481.00"},
                                           "Greenway Garden Services invoice, lawn mowing.");
    addSaved("kettle.pdf", cardOf("receipt", 1230, "2025-03-08", "Copper Kettle Café"), {"Copper Kettle Café"},
             "Copper Kettle Café garden services voucher 12.30");
    answer = "You owe 12.30 [2].";
    const Answer elsewhere = asker().ask("How much do I owe Greenway Garden Services?", {}, "2025-12-31", {});
    EXPECT_TRUE(elsewhere.answer.ends_with(" shows \"TOTAL DUE 481.00\" [1].")) << elsewhere.answer;
    ASSERT_EQ(elsewhere.citations.size(), 1u);
    EXPECT_EQ(elsewhere.citations[0].documentID, greenway);
    // A figure the model cites that is not the named document's total is no answer for its total.
    answer = "Gesamtkosten 1.442,85 [1].";
    EXPECT_EQ(asker().ask(cases[0].question, {}, "2025-12-31", {}).answer,
              "The invoice from Pixelgrove Design Studio, dated February 3, 2025, shows \"Total due GBP 9,648.00\" "
              "[1].");
}

// Where the card holds no amount its page prints on a total line, the page's one line that names
// a total by the word the question asks with answers: the small model gave a statement's credit
// line for its new balance. Lines of two amounts for that word, or none, leave the model's answer.
TEST_F(QuestionFlowTest, ANamedDocumentsAskedTotalWithoutACardAmountIsTheLineThatNamesIt) {
    DocumentCard pins = cardOf("bank_statement", std::nullopt, "2026-02-28", "Caisse des Pins");
    const std::int64_t pinsID =
        addSaved("pins.pdf", pins,
                 {"Caisse des Pins\nAncien solde au 31/01/2026\t1 204,55\n02/02 Virement reçu\t900,00\n"
                  "Nouveau solde au 28/02/2026\t2 104,55"},
                 "Caisse des Pins relevé de compte. Virement reçu 900,00.");
    const std::int64_t pellowID =
        addSaved("pellow.pdf", cardOf("invoice", std::nullopt, "2026-01-12", "Pellow Joinery"),
                 {"Pellow Joinery\nOak shelving\t1,200.00\nSubtotal\t1,200.00\nBalance due\t1,440.00"},
                 "Pellow Joinery invoice. Oak shelving 1,200.00.");
    addSaved("quarry.pdf", cardOf("invoice", std::nullopt, "2026-01-20", "Quarrystone Roofing"),
             {"Quarrystone Roofing\nBalance due\t300.00\nBalance due after 30 days\t330.00"}, "Quarrystone invoice.");
    // No issuer was read, nor any amount: the page's one total line answers for its total.
    const std::int64_t glaserID = addSaved("glaserei.pdf", cardOf("invoice"),
                                           {"Glaserei Brenninger\nRechnung 51\nZwischensumme\t300,00\nMwSt 19%\t57,00\n"
                                            "Endbetrag\t357,00\nZahlbar bis 20.03.2026"},
                                           "Glaserei Brenninger Rechnung 51.");
    // The issuer read is whom the invoice is sent to: the first page that prints the names asked names it.
    const std::int64_t dachID = addSaved(
        "dach.pdf", cardOf("invoice", 41650, "2026-02-02", "Herr Jonas Weller"),
        {"Dachdeckerei Albrechtsen\nRechnung an Herr Jonas Weller\nDachrinne erneuert\t350,00\nMwSt 19%\t66,50\n"
         "Rechnungsbetrag\t416,50"},
        "Dachdeckerei Albrechtsen Rechnung. Dachrinne erneuert 350,00.");
    const std::vector<ShownLine> cases = {
        {"Wie hoch ist der Rechnungsbetrag der Dachdeckerei Albrechtsen?", "\"Rechnungsbetrag 416,50\" [1].", dachID},
        {"Wie viel kostet die Rechnung von Brenninger?", "\"Endbetrag 357,00\" [1].", glaserID},
        {"Quel est le nouveau solde du relevé de la Caisse des Pins ?", "\"Nouveau solde au 28/02/2026 2 104,55\" [1].",
         pinsID},
        {"What is the balance due on the Pellow Joinery invoice?", "\"Balance due 1,440.00\" [1].", pellowID},
        {"What is the balance due on the Quarrystone Roofing invoice?", std::nullopt},
    };
    answer = "900,00 [1].";
    expectShownLines(cases, "2026-03-31");
}

// The document a question names is the one whose issuer it names whole, where other issuers share
// a word of it; a total line may name the tax the total includes, and a balance brought from the
// month before is no new balance. The model wrote only a file's name.
TEST_F(QuestionFlowTest, ANamedTotalIsFoundWhereIssuersShareAWordAndItsLineNamesTheTaxItIncludes) {
    const std::int64_t azurine = addSaved("azurine.pdf", cardOf("utility_bill", 3990, "2026-04-02", "Télécom Azurine"),
                                          {"Télécom Azurine\nFacture Internet\nAbonnement fibre\t34,99\nOptions\t4,91\n"
                                           "Total à payer\t39,90"},
                                          "Télécom Azurine facture internet.");
    addSaved("mutuelle.pdf", cardOf("letter", std::nullopt, "2026-03-20", "Mutuelle Azurine"),
             {"Mutuelle Azurine\nMadame, Monsieur,\nvotre cotisation passe à 48,00 € par mois."},
             "Mutuelle Azurine lettre cotisation.");
    const std::int64_t funkwelle =
        addSaved("funkwelle.pdf", cardOf("utility_bill", 2736, "2026-06-03", "Funkwelle Nord"),
                 {"Funkwelle Nord\nIhre Rechnung\nGrundgebühr\t25,36\nVerbindungen\t4,00\nGutschrift\t-2,00\n"
                  "Gesamtbetrag inkl. MwSt\t27,36\nAbbuchung am 15.06.2026"},
                 "Funkwelle Nord Rechnung.");
    const std::int64_t nordsee =
        addSaved("nordsee.pdf", cardOf("card_statement", std::nullopt, "2026-05-20", "Nordsee Kreditkarte"),
                 {"Nordsee Kreditkarte\nSaldo Vormonat\t210,00\nZahlung erhalten\t-210,00\n"
                  "12.05. Fischhaus Lüders\t88,10\nNeuer Saldo\t88,10"},
                 "Nordsee Kreditkarte Abrechnung.");
    // The reader dropped the issuer's accents.
    const std::int64_t electricite =
        addSaved("electricite.pdf", cardOf("utility_bill", 8420, "2026-05-04", "electricite Azurine"),
                 {"Électricité Azurine\nFacture d'électricité\nMontant à payer\t84,20"}, "Électricité Azurine.");
    // The reader cut the issuer's name; the page's heading prints it whole.
    DocumentCard halden = cardOf("bank_statement", std::nullopt, "2026-04-30", "Halden");
    halden.statement = CardStatement{};
    halden.statement->closingCents = 145000;
    const std::int64_t haldenID =
        addSaved("halden.pdf", halden,
                 {"# Sparkasse Halden\nKontoauszug 4/2026\nAlter Kontostand 31.03.2026\t1.200,00\n"
                  "Neuer Kontostand 30.04.2026\t1.450,00"},
                 "Sparkasse Halden Kontoauszug.");
    const std::vector<ShownLine> cases = {
        {"Wie hoch war der neue Kontostand bei der Sparkasse Halden Ende April?",
         "\"Neuer Kontostand 30.04.2026 1.450,00\" [1].", haldenID},
        {"Combien coûte la facture Télécom Azurine ?", "\"Total à payer 39,90\" [1].", azurine},
        {"Combien coûte la facture Électricité Azurine ?", "\"Montant à payer 84,20\" [1].", electricite},
        {"Wie hoch ist die Rechnung von Funkwelle Nord?", "\"Gesamtbetrag inkl. MwSt 27,36\" [1].", funkwelle},
        {"Combien ai-je dépensé chez Télécom Azurine ?", "\"Total à payer 39,90\" [1].", azurine},
        {"How much did I spend at Funkwelle Nord?", "\"Gesamtbetrag inkl. MwSt 27,36\" [1].", funkwelle},
        {"Wie hoch ist der neue Saldo der Nordsee Kreditkarte?", "\"Neuer Saldo 88,10\" [1].", nordsee},
        // Both issuers are named in part only.
        {"Combien coûte la facture Azurine ?", std::nullopt},
    };
    answer = "azurine.pdf";
    expectShownLines(cases, "2026-06-30");
}

// A bill named only by what it is for, its total asked: the one bill the model cited answers with
// the line its card and page print, where the model gave another of its figures. A question for a
// part of the bill, a statement cited, or two documents cited leave the model's answer.
TEST_F(QuestionFlowTest, ABillNamedByItsKindIsTheCitedBillsTotalLine) {
    const std::int64_t wavelink =
        addSaved("wavelink.pdf", cardOf("utility_bill", 7215, "2026-03-09", "Wavelink Cellular"),
                 {"Wavelink Cellular\nMobile phone bill\nMonthly plan\t60.00\nRoaming charges\t12.15\n"
                  "Amount due: $72.15 by 25 March 2026"},
                 "Wavelink Cellular mobile phone bill. Monthly plan 60.00.");
    DocumentCard statement = cardOf("bank_statement", std::nullopt, "2026-03-31", "Larchmont Savings");
    statement.statement = CardStatement{};
    statement.statement->closingCents = 184020;
    addSaved("larchmont.pdf", statement,
             {"Larchmont Savings\n12/03 Wavelink Cellular phone bill\t72.15\nClosing balance\t1,840.20"},
             "Larchmont Savings statement. Wavelink Cellular phone bill 72.15.");
    answer = "60.00 [1]";
    for (const std::string question : {"How much was my phone bill?", "Wie viel kostet meine Handyrechnung?"}) {
        SCOPED_TRACE(question);
        const Answer result = asker().ask(question, {}, "2026-04-30", {});
        EXPECT_TRUE(result.answer.ends_with(" shows \"Amount due: $72.15 by 25 March 2026\" [1].")) << result.answer;
        ASSERT_EQ(result.citations.size(), 1u);
        EXPECT_EQ(result.citations[0].documentID, wavelink);
    }
    EXPECT_EQ(asker().ask("How much were the roaming charges on my phone bill?", {}, "2026-04-30", {}).answer,
              "60.00 [1]");
    for (const std::string reply : {"72.15 [2]", "60.00 [1], 72.15 [2]"}) {
        SCOPED_TRACE(reply);
        answer = reply;
        const Answer result = asker().ask("How much was my phone bill?", {}, "2026-04-30", {});
        EXPECT_EQ(result.answer.find(" shows \""), std::string::npos) << result.answer;
    }
}

// Asked for one thing a named document lists, the one line that names it with an amount answers,
// where the model wrote back a file's name or gave another figure. A thing on two lines of two
// amounts, or on none, leaves the model's answer.
TEST_F(QuestionFlowTest, AThingANamedDocumentListsIsTheLineThatNamesIt) {
    DocumentCard almtal = cardOf("bank_statement", std::nullopt, "2026-09-30", "Raiffeisenbank Almtal");
    almtal.statement = CardStatement{};
    almtal.statement->closingCents = 176830;
    const std::int64_t almtalID =
        addSaved("almtal.pdf", almtal,
                 {"Raiffeisenbank Almtal\nKontoauszug 9/2026\nAlter Kontostand\t1.020,00\n"
                  "01.09. Miete Lindenweg 4\t-650,00\n15.09. Rente Deutsche Rentenversicherung\t1.482,30\n"
                  "20.09. Lastschrift Stromversorger\t-84,00\n22.09. Lastschrift Stromversorger Abschlag\t-60,00\n"
                  "Neuer Kontostand\t1.768,30"},
                 "Raiffeisenbank Almtal Kontoauszug.");
    // The thing named as part of a compound, beside the account's balances.
    DocumentCard lindtal = cardOf("bank_statement", std::nullopt, "2026-09-30", "Sparkasse Lindtal");
    lindtal.statement = CardStatement{};
    const std::int64_t lindtalID = addSaved(
        "lindtal.pdf", lindtal,
        {"Sparkasse Lindtal\nKontoauszug 9/2026\nKontostand am 31.08.2026\t2.310,00\n"
         "03.09. Rentenzahlung\t1.610,40\n12.09. Kartenzahlung Markt\t-54,20\nKontostand am 30.09.2026\t3.866,20"},
        "Sparkasse Lindtal Kontoauszug.");
    const std::int64_t pellowID =
        addSaved("pellow.pdf", cardOf("invoice", 144500, "2026-01-12", "Pellow Joinery"),
                 {"Pellow Joinery\nOak shelving\t1,200.00\nDelivery charge\t45.00\nVAT\t200.00\n"
                  "Total due\t1,445.00"},
                 "Pellow Joinery invoice.");
    const std::vector<ShownLine> cases = {
        {"Wie viel Rente wurde im September auf das Konto bei der Raiffeisenbank Almtal gezahlt?",
         "\"15.09. Rente Deutsche Rentenversicherung 1.482,30\" [1].", almtalID},
        {"Wie viel Rente kam im September auf das Konto bei der Sparkasse Lindtal?",
         "\"03.09. Rentenzahlung 1.610,40\" [1].", lindtalID},
        {"How much was the delivery charge on the Pellow Joinery invoice?", "\"Delivery charge 45.00\" [1].", pellowID},
        {"Wie viel habe ich an den Stromversorger der Raiffeisenbank Almtal gezahlt?", std::nullopt},
        {"How much was the fitting charge on the Pellow Joinery invoice?", std::nullopt},
        // The total the charge is part of is asked.
        {"What did the delivery cost at Pellow Joinery including VAT?", std::nullopt},
        // A total or a day is asked.
        {"What is the total of the Pellow Joinery invoice after the delivery charge?", std::nullopt},
        {"When is the delivery charge of Pellow Joinery due?", std::nullopt},
    };
    answer = "almtal.pdf";
    expectShownLines(cases, "2026-10-15");
}

// What a purchase cost "including" a part is the total the part is in, and so is what was paid at a
// place: a small model gave a receipt's subtotal, or its first priced line. A part a priced line
// names ("the delivery … including VAT"), or a thing asked besides the place, keeps the answer.
TEST_F(QuestionFlowTest, WhatSomethingCostIncludingAPartIsTheTotalLine) {
    const std::string receipt = "Harbour Curry House\nIndian restaurant\nPrawn biryani\t16.50\nPaneer tikka\t14.00\n"
                                "Peshwari naan\t7.50\nSubtotal\t38.00\nService 12.5%\t4.75\nTOTAL £42.75";
    const std::int64_t curry =
        addSaved("curry.pdf", cardOf("receipt", 4275, "2026-02-14", "Harbour Curry House"), {receipt}, receipt);
    const std::string invoice =
        "Pellow Joinery\nOak shelving\t1,200.00\nDelivery charge\t45.00\nVAT\t200.00\nTotal due\t1,445.00";
    addSaved("pellow.pdf", cardOf("invoice", 144500, "2026-01-12", "Pellow Joinery"), {invoice}, invoice);
    answer = "38.00 [1]";
    expectShownLines(
        {{"What did the dinner at Harbour Curry House cost including service?", "\"TOTAL £42.75\" [1].", curry},
         {"Was hat das Essen im Harbour Curry House inklusive Service gekostet?", "\"TOTAL £42.75\" [1].", curry}},
        "2026-03-01");
    answer = "16.50 [1]";
    expectShownLines({{"What did I pay at the restaurant?", "\"TOTAL £42.75\" [1].", curry},
                      {"How much did I spend at the restaurant?", "\"TOTAL £42.75\" [1].", curry},
                      {"What did the biryani cost at the restaurant?", std::nullopt}},
                     "2026-03-01");
    answer = "45.00 [1]";
    expectShownLines({{"How much was the delivery at Pellow Joinery including VAT?", std::nullopt}}, "2026-03-01");
}

DocumentCard dueCard(const std::string& type, Cents total, const std::string& date, const std::string& due,
                     const std::string& issuer) {
    DocumentCard card = cardOf(type, total, date, issuer);
    card.dueDate = CardDay::fromText(due);
    return card;
}

// A question for the day one named document is due or dated is answered with the page's line that
// prints its card's day as such, citing the page, where the model gave another day or none. Where
// the card lacks the day, its page prints it as another day's (a bill date taken for the due date,
// a period's start for the date), or the question names no single document, the model's answer
// stands.
TEST_F(QuestionFlowTest, ADocumentsDueDayAndDateAreTheLinesItsCardAndPagePrint) {
    const std::int64_t brightwater =
        addSaved("brightwater.pdf", dueCard("utility_bill", 11667, "2025-02-10", "2025-02-28", "Brightwater Energy"),
                 {"Brightwater Energy\nBill date: 10 February 2025\nAmount due\t116.67\n"
                  "Please pay by 28 February 2025. Direct Debit customers need do nothing."},
                 "Brightwater Energy electricity bill. Please pay by 28 February 2025.");
    const std::int64_t holzmann =
        addSaved("holzmann.pdf", dueCard("invoice", 390915, "2025-03-17", "2025-03-31", "Schreinerei Holzmann GmbH"),
                 {"Schreinerei Holzmann GmbH\nRechnungsdatum: 17.03.2025\nLieferdatum: 10.03.2025",
                  "Rechnungsbetrag\t3.909,15\nZahlbar ohne Abzug bis 31.03.2025."},
                 "Schreinerei Holzmann Rechnung Einbauschrank.");
    const std::int64_t bleue = addSaved(
        "bleue.pdf", dueCard("utility_bill", 13058, "2025-03-04", "2025-03-19", "Énergie Bleue"),
        {"| Énergie Bleue |\n| Date de facture : 04/03/2025 |\n| Période : du 01/02/2025 au 28/02/2025 |\n"
         "| Paiement reçu le 12/02/2025 | -88,40 |\n| Montant à payer | 130,58 |\n| Prélèvement le 19/03/2025 |"},
        "Énergie Bleue facture d'électricité.");
    // The card took the bill's date for its due date, and the billing period's start for its date.
    addSaved("riverside.pdf", dueCard("utility_bill", 8595, "2025-03-01", "2025-04-03", "Riverside Water Authority"),
             {"Riverside Water Authority\nBill date 04/03/2025\nPeriod 03/01/2025 - 03/31/2025\n"
              "Total amount due\t85.95\nDue date 04/24/2025"},
             "Riverside Water bill.");
    // No due date is kept, but the page prints it; and on another, two.
    const std::int64_t larkspur =
        addSaved("larkspur.pdf", cardOf("utility_bill", 3840, "2026-11-05", "Larkspur Mobile"),
                 {"Larkspur Mobile\nBill date: 5 November 2026\nAmount due: £38.40 by 20 November 2026"},
                 "Larkspur Mobile bill.");
    addSaved("quayside.pdf", cardOf("utility_bill", 2210, "2026-11-02", "Quayside Water"),
             {"Quayside Water\nPay by 16 November 2026\nDirect debit taken on 18 November 2026"},
             "Quayside Water bill.");
    // No due date is printed or kept.
    const std::int64_t kettle =
        addSaved("kettle.pdf", cardOf("receipt", 1230, "2025-03-08", "Copper Kettle Café"),
                 {"Copper Kettle Café\n08/03/2025 09:42 Table 6\nTOTAL\t£12.30"}, "Copper Kettle Café receipt.");
    for (const char* month : {"2025-10-12", "2025-11-12"})
        addSaved(std::string("evergreen-") + month + ".pdf",
                 dueCard("utility_bill", 15959, month, "2025-12-03", "Evergreen Gas"),
                 {"Evergreen Gas\nPlease pay by 3 December 2025."}, "Evergreen Gas bill.");
    // A letter is named by its word for a letter, in each language.
    const std::int64_t birkenhof =
        addSaved("birkenhof.pdf", cardOf("letter", std::nullopt, "2025-06-16", "Hausverwaltung Birkenhof"),
                 {"Hausverwaltung Birkenhof\nLindenallee 3, 28195 Bremen\n16. Juni 2025\nSehr geehrte Frau Kalus,\n"
                  "wir teilen Ihnen mit, dass das Treppenhaus im Juli gestrichen wird."},
                 "Hausverwaltung Birkenhof Schreiben Treppenhaus.");
    // A statement is dated the end of the period it covers, never its balance's day.
    const std::int64_t rivage =
        addSaved("rivage.pdf", cardOf("bank_statement", std::nullopt, "2025-04-30", "Caisse du Rivage"),
                 {"Caisse du Rivage\nRelevé de compte n° 7\nAncien solde au 31/03/2025\t512,00\n"
                  "Relevé du 01/04/2025 au 30/04/2025\nNouveau solde au 30/04/2025\t804,10"},
                 "Caisse du Rivage relevé.");
    const std::int64_t moorland =
        addSaved("moorland.pdf", cardOf("bank_statement", std::nullopt, "2025-05-01", "Moorland Bank"),
                 {"Moorland Bank\nStatement period 1 April 2025 to 1 May 2025\nPayment received 1 May 2025"},
                 "Moorland Bank statement.");
    const struct {
        std::string question;
        std::optional<std::string> answer; // the day's sentence, or none where the model's answer stands
        std::int64_t document = 0;
    } cases[] = {
        {"When is the Brightwater bill due?",
         "The utility bill from Brightwater Energy is due on February 28, 2025: \"Please pay by 28 February 2025. "
         "Direct Debit customers need do nothing.\" [1].",
         brightwater},
        {"What is the due date of the Brightwater Energy bill?", "is due on February 28, 2025", brightwater},
        {"When is the Brightwater payment due?", "is due on February 28, 2025", brightwater},
        {"What date is the Brightwater bill?",
         "The utility bill from Brightwater Energy is dated February 10, 2025: \"Bill date: 10 February 2025\" [1].",
         brightwater},
        {"Wann ist die Rechnung von Holzmann fällig?",
         "The invoice from Schreinerei Holzmann GmbH is due on March 31, 2025: \"Zahlbar ohne Abzug bis "
         "31.03.2025.\" [1].",
         holzmann},
        {"Bis wann muss ich die Rechnung der Schreinerei Holzmann bezahlen?", "is due on March 31, 2025", holzmann},
        {"Von wann ist die Rechnung der Schreinerei Holzmann?",
         "is dated March 17, 2025: \"Rechnungsdatum: 17.03.2025\"", holzmann},
        {"Quand faut-il payer la facture Énergie Bleue ?",
         "The utility bill from Énergie Bleue is due on March 19, 2025: \"Prélèvement le 19/03/2025\" [1].", bleue},
        {"Quelle est la date d'échéance de la facture Énergie Bleue ?", "is due on March 19, 2025", bleue},
        {"De quand date la facture Énergie Bleue ?", "is dated March 4, 2025: \"Date de facture : 04/03/2025\"", bleue},
        {"When is the Larkspur Mobile bill due?",
         "is due on November 20, 2026: \"Amount due: £38.40 by 20 November 2026\"", larkspur},
        {"When is the Quayside Water bill due?", std::nullopt},
        {"When is the Riverside Water bill due?", std::nullopt},
        {"What date is the Riverside Water bill?", std::nullopt},
        {"When is the Copper Kettle receipt due?", std::nullopt},
        {"When is the Evergreen Gas bill due?", std::nullopt},
        {"When is my bill due?", std::nullopt},
        {"When is the Brightwater bill due and how much is it?", std::nullopt},
        {"When did I pay the Brightwater bill?", std::nullopt},
        {"When was the Brightwater payment?", std::nullopt},
        {"What date is the letter from Hausverwaltung Birkenhof?", "is dated June 16, 2025: \"16. Juni 2025\"",
         birkenhof},
        {"Von wann ist der Brief der Hausverwaltung Birkenhof?", "is dated June 16, 2025", birkenhof},
        {"De quand date la lettre de la Hausverwaltung Birkenhof ?", "is dated June 16, 2025", birkenhof},
        {"What date is the Moorland Bank statement?",
         "is dated May 1, 2025: \"Statement period 1 April 2025 to 1 May 2025\"", moorland},
        {"Quelle est la date du relevé de la Caisse du Rivage ?",
         "is dated April 30, 2025: \"Relevé du 01/04/2025 au 30/04/2025\"", rivage},
        {"When did I pay at the Copper Kettle Café?",
         "The receipt from Copper Kettle Café is dated March 8, 2025: \"08/03/2025 09:42 Table 6\" [1].", kettle},
    };
    answer = "The bill is dated 10 February 2025 [1].";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        const Answer result = asker().ask(c.question, {}, "2025-12-31", {});
        if (!c.answer) {
            EXPECT_EQ(result.answer.find("\" [1]."), std::string::npos) << result.answer;
            continue;
        }
        EXPECT_NE(result.answer.find(*c.answer), std::string::npos) << result.answer;
        ASSERT_EQ(result.citations.size(), 1u);
        EXPECT_EQ(result.citations[0].documentID, c.document);
    }
    // A bill named by what it is for, or by a word its page prints (the invoice that names its
    // treating dentist is "the dentist bill"), is the one the model's answer cites, as for its total;
    // a bill named by nothing, or by a word its page lacks, leaves the model's answer.
    const struct {
        std::string page, name, issuer, type;
        Cents total;
        std::string dated, due, model, question, answer;
        std::vector<std::string> unnamed;
    } cited[] = {
        {"Northgrid Power\nBill date: 14 October 2025\nElectricity used: 312 kWh\nAmount due $86.40 by 4 November "
         "2025",
         "northgrid.pdf",
         "Northgrid Power",
         "utility_bill",
         8640,
         "2025-10-14",
         "2025-11-04",
         "It is dated 14 October 2025.",
         "When is the electricity bill due?",
         "The utility bill from Northgrid Power is due on November 4, 2025: \"Amount due $86.40 by 4 November 2025\" "
         "[1].",
         {"When is my bill due?"}},
        {"Maple Grove Dental Practice\nInvoice date: 3 October 2025\nTreating dentist: Dr Priya Raman\n"
         "Amount due $255.00 by 2 November 2025",
         "maple-grove.pdf",
         "Maple Grove Dental Practice",
         "invoice",
         25500,
         "2025-10-03",
         "2025-11-02",
         "It is dated 3 October 2025.",
         "When is the dentist bill due?",
         "The invoice from Maple Grove Dental Practice is due on November 2, 2025: \"Amount due $255.00 by 2 November "
         "2025\" [1].",
         {"When is the plumber bill due?"}},
        // A kind whose name is an adjective is a document of that kind.
        {"Northside Physio Clinic\nInvoice date: 6 October 2025\nPhysio session 60.00\nPlease pay by 20 October 2025",
         "northside.pdf",
         "Northside Physio Clinic",
         "medical",
         6000,
         "2025-10-06",
         "2025-10-20",
         "It is dated 6 October 2025.",
         "When is the physio bill due?",
         "The medical document from Northside Physio Clinic is due on October 20, 2025: \"Please pay by 20 October "
         "2025\" [1].",
         {}},
    };
    for (const auto& c : cited) {
        SCOPED_TRACE(c.question);
        const std::int64_t id = addSaved(c.name, dueCard(c.type, c.total, c.dated, c.due, c.issuer), {c.page}, c.page);
        answer = c.model;
        const Answer named = asker().ask(c.question, {}, "2025-12-31", {});
        EXPECT_EQ(named.answer, c.answer);
        ASSERT_EQ(named.citations.size(), 1u);
        EXPECT_EQ(named.citations[0].documentID, id);
        const std::string modelCited = c.model.substr(0, c.model.size() - 1) + " [";
        for (const std::string& unnamed : c.unnamed)
            EXPECT_NE(asker().ask(unnamed, {}, "2025-12-31", {}).answer.find(modelCited), std::string::npos) << unnamed;
    }
    // A planner that took the question for a sum of spending found none, and the search after it
    // answers as any search does.
    nlohmann::json summed = nlohmann::json::parse(plannerReply({"utility_bill"}));
    summed["aggregate"] = "sum";
    summed["merchant_names"] = {"brightwater energy"};
    plans = {replyOf(summed.dump())};
    const Answer searched = asker().ask("When do I have to pay the Brightwater Energy bill?", {}, "2025-12-31", {});
    EXPECT_NE(searched.answer.find("is due on February 28, 2025"), std::string::npos) << searched.answer;
    // Nor where the sum found the bill: a day is asked, not its amount.
    DocumentCard halden = dueCard("utility_bill", 4210, "2025-06-02", "2025-06-23", "Halden Water");
    halden.transactions = {line("Halden Water", 4210, CardTransaction::Kind::bill, "2025-06-02")};
    const std::int64_t haldenID = addSaved("halden.pdf", halden,
                                           {"Halden Water\nBill date 2 June 2025\nTotal due\t42.10\n"
                                            "Payment due by 23 June 2025"},
                                           "Halden Water bill.");
    summed["merchant_names"] = {"halden water"};
    plans = {replyOf(summed.dump())};
    const Answer summedDay = asker().ask("When do I have to pay the Halden Water bill?", {}, "2025-12-31", {});
    EXPECT_NE(summedDay.answer.find("is due on June 23, 2025"), std::string::npos) << summedDay.answer;
    ASSERT_EQ(summedDay.citations.size(), 1u);
    EXPECT_EQ(summedDay.citations[0].documentID, haldenID);
    // A model that gave the day asked stands, in whatever form it wrote it.
    answer = "Please pay by 28 February 2025 [1].";
    EXPECT_EQ(asker().ask(cases[0].question, {}, "2025-12-31", {}).answer, answer);
}

// A letter that changes an amount prints the old one beside the new on one line; asked for the new,
// a small model answered with the old rent, citing the letter. The new one answers, with the line.
TEST_F(QuestionFlowTest, AskedForANewAmountTheOldOneOfTheCitedLineIsNoAnswer) {
    addSaved("hartwell.pdf", cardOf("letter", std::nullopt, "2025-04-02", "Hartwell Property Management"), {"p"},
             "Hartwell Property Management\nFrom 1 June 2025 the monthly rent will be £1,185.00 instead of £1,120.00.");
    addSaved("kranich.pdf", cardOf("letter", std::nullopt, "2025-05-12", "Hausverwaltung Kranich"), {"p"},
             "Hausverwaltung Kranich\nwir bitten Sie um Zustimmung zur Erhöhung der Nettokaltmiete\n"
             "von 780,00 EUR auf 835,00 EUR monatlich ab dem 1. August 2025.");
    addSaved("mutuelle.pdf", cardOf("letter", std::nullopt, "2025-10-14", "Mutuelle Horizon"), {"p"},
             "Mutuelle Horizon\n| Votre cotisation mensuelle passera de 61,20 € à 64,80 €. |");
    addSaved("oceane.pdf", cardOf("letter", std::nullopt, "2025-05-02", "Agence Océane"), {"p"},
             "Agence Océane\nAu 1er juillet, votre loyer passera de 1 120,00 € à 1 185,00 €.");
    const struct {
        std::string question;
        std::string answer; // the model's
        std::string shown;
    } cases[] = {
        {"What will my new monthly rent be with Hartwell Property Management?", "Your rent is £1,120.00 [1].",
         "The new amount is £1,185.00: \"From 1 June 2025 the monthly rent will be £1,185.00 instead of "
         "£1,120.00.\" [1]."},
        {"Wie hoch ist die neue Nettokaltmiete der Hausverwaltung Kranich?", "Die Kaltmiete beträgt 780,00 EUR [1].",
         "The new amount is 835,00 EUR: \"von 780,00 EUR auf 835,00 EUR monatlich ab dem 1. August 2025.\" [1]."},
        {"Quelle sera la nouvelle cotisation mensuelle de la Mutuelle Horizon ?", "61,20 € [1]",
         "The new amount is 64,80 €: \"Votre cotisation mensuelle passera de 61,20 € à 64,80 €.\" [1]."},
        {"Quel sera le nouveau loyer de l'Agence Océane ?", "1 120,00 € [1]",
         "The new amount is 1 185,00 €: \"Au 1er juillet, votre loyer passera de 1 120,00 € à 1 185,00 €.\" [1]."},
        // The new amount given, or the old one asked, stands.
        {"Quelle sera la nouvelle cotisation mensuelle de la Mutuelle Horizon ?", "64,80 € [1]", "64,80 € [1]"},
        {"What was my old monthly rent with Hartwell Property Management?", "Your rent was £1,120.00 [1].",
         "Your rent was £1,120.00 [1]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        answer = c.answer;
        const Answer result = asker().ask(c.question, {}, "2025-12-31", {});
        EXPECT_EQ(result.answer, c.shown);
        EXPECT_EQ(result.citations.size(), 1u);
    }
}

// On a small model's context the passage budget is a seventh of the whole; its share of a passage
// was a tenth of a page, which cut a bill off before the total on its second page.
TEST_F(QuestionFlowTest, OnASmallContextAPassageStillHoldsAPage) {
    std::string bill = "Stadtwerke Talheim Stromrechnung 2024\n";
    for (int line = 0; line < 12; ++line) bill += "Arbeitspreis Zeile " + std::to_string(line) + "\t1.057,68\n";
    bill += "Nachzahlung\t122,85\n";
    ASSERT_GT(bill.size(), 400u);
    ASSERT_LT(bill.size(), 700u);
    addSaved("talheim.pdf", cardOf("utility_bill"), {"p"}, bill);
    for (int i = 0; i < 6; ++i)
        addSaved("other" + std::to_string(i) + ".pdf", cardOf("letter"), {"p"},
                 "Stromrechnung Hinweis " + std::to_string(i) + ": " + std::string(900, 'x'));
    plans = {replyOf(plannerReply({}))};
    Asker small = asker();
    small.budget.contextLength = 8192;
    small.ask("Stromrechnung Nachzahlung Talheim", {}, "2025-03-05", {});
    ASSERT_FALSE(streamed.empty());
    const std::string& prompt = streamed.back().messages[1].content;
    EXPECT_NE(prompt.find("Nachzahlung\t122,85"), std::string::npos) << prompt;
    std::int64_t excerpts = 0;
    for (const std::string& excerpt : excerptTexts(streamed.back())) excerpts += TokenBudget::byteCounts({excerpt})[0];
    EXPECT_LE(excerpts, small.budget.tokens(Asker::searchBudget));
}

// Where the question names a business that some of the passages found print, the others are about
// something else and are not shown: a small model shown a dozen documents wrote the question back.
// A name that no passage prints, or a question that names nothing, keeps them all.
TEST_F(QuestionFlowTest, PassagesThatPrintNothingTheQuestionNamesAreNotShown) {
    addSaved("optik.pdf", cardOf("invoice"), {"p"},
             "Brunnholz Optik GmbH\nRechnung 2291\nGleitsichtbrille\t389,00\nEndbetrag\t389,00");
    addSaved("apotheke.pdf", cardOf("receipt"), {"p"}, "Kiefernweg Apotheke\nRechnung 77\nSumme EUR\t12,40");
    addSaved("dental.pdf", cardOf("invoice"), {"p"},
             "Marsh Lane Dental Practice\nCheck-up and clean\t65.00\nYour next appointment: 4 May 2026");
    const struct {
        std::string question;
        std::vector<std::string> shown; // the first words of each excerpt shown
    } cases[] = {
        {"Wie viel kostet die Rechnung von Brunnholz Optik?", {"Brunnholz"}},
        {"Was hat die Brille bei brunnholz gekostet, laut Brunnholz?", {"Brunnholz"}},
        {"When is my next appointment at the Marsh Lane dentist?", {"Marsh"}},
        {"Combien ai-je payé chez Quillfeather ?", {"Brunnholz", "Kiefernweg", "Marsh"}},
        {"How much did the glasses cost?", {"Brunnholz", "Kiefernweg", "Marsh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        streamed.clear();
        asker().ask(c.question, {}, "2026-03-05", {});
        ASSERT_FALSE(streamed.empty());
        std::vector<std::string> shown;
        for (const std::string& excerpt : excerptTexts(streamed.back()))
            shown.push_back(excerpt.substr(0, excerpt.find(' ')));
        std::ranges::sort(shown);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(QuestionFlowTest, SourcesAnswerFromWholeDocumentsWithoutPlanning) {
    const std::int64_t lease = addSaved("lease.pdf", cardOf("contract"), {"p"}, "The lease ends on 2025-06-30.");
    addSaved("bill.pdf", cardOf("utility_bill"), {"p"}, "Water 45.50.");
    const Answer result = asker().limited({lease}).ask("When does it end?", {}, "2024-03-05", {});
    EXPECT_TRUE(generated.empty());
    EXPECT_EQ(result.plan.documents, (std::vector<std::int64_t>{lease}));
    EXPECT_EQ(result.question, "When does it end?");
    EXPECT_EQ(result.answer, answer);
}

TEST_F(QuestionFlowTest, EmptyLibraryEndsInTheNotFoundSentence) {
    plans = {replyOf(plannerReply({}))};
    std::string shown;
    const Answer result = asker().ask("When does my flat lease end?", {}, "2024-03-05",
                                      [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(result.answer, AnswerText::notFound);
    EXPECT_TRUE(result.citations.empty());
    EXPECT_EQ(shown, "");
    store->close();
    EXPECT_EQ(failureText([&] { asker().ask("When does my flat lease end?", {}, "2024-03-05", {}); }),
              "The library is locked.");
}

// An asker handed a lane reaches the store only through it: its own store and its search's are a
// closed twin of the library here, so a step that went round the lane would meet a locked library.
TEST_F(QuestionFlowTest, ThroughALaneEveryStoreStepRunsOnTheLanesThread) {
    const std::int64_t lease =
        addSaved("lease.pdf", cardOf("contract"), {"p"}, "The lease of the flat at Gartenstraße 5 ends on 2025-06-30.");
    std::shared_ptr<ImportStore> closed = openStore();
    closed->close();
    SerialExecutor owner(8);
    std::mutex lock;
    std::set<std::thread::id> threads;
    const StoreLane lane = [&](const StoreStep& step) {
        auto ran = std::make_shared<std::promise<void>>();
        owner.submit([&, ran] {
            try {
                step(*store);
                std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
                ran->set_value();
            } catch (...) {
                ran->set_exception(std::current_exception());
            }
        });
        ran->get_future().get();
    };
    Asker twin = asker();
    twin.store = closed;
    auto search = std::make_shared<LibrarySearch>(*twin.search);
    search->store = closed;
    twin.search = search;
    for (const Asker& way : {twin, twin.limited({lease})}) {
        plans = {replyOf(plannerReply({"contract"}))};
        EXPECT_EQ(way.throughLane(lane).ask("When does my flat lease end?", {}, "2024-03-05", {}).answer, answer);
        EXPECT_EQ(failureText([&] { way.ask("When does my flat lease end?", {}, "2024-03-05", {}); }),
                  "The library is locked.");
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

} // namespace
} // namespace qor::test
