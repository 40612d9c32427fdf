// The asker's ways of answering over a real library file: composing, the general chat, the
// passages of hits and of chosen documents, with model calls given by closures where a test needs
// one particular reply.
#include "testing/AnswerTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"

#include "answers/AnswerComposer.h"
#include "answers/AnswerText.h"
#include "answers/Asker.h"
#include "answers/ChosenPassages.h"
#include "answers/DocumentCitations.h"
#include "answers/GeneralChat.h"
#include "search/LibrarySearch.h"
#include "search/ReportCheck.h"
#include "reading/PageReadError.h"
#include "store/chunks/ChunkStore.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>

namespace qor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

ChatTurn turnOf(std::string question, std::string answer) {
    return {0, std::move(question), std::move(answer), {}, {}};
}

class AskerTest : public DocumentStoreTest {
protected:
    Asker asker() {
        Asker made;
        made.store = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
        made.count = unevenCounts;
        made.stream = [this](const GenerateRequest& request, const Asker::Pieces& pieces, std::stop_token asked) {
            requests.push_back(request);
            stoppedBefore.reset();
            for (std::size_t i = 0; i < script.size(); ++i) {
                if (asked.stop_requested() && !stoppedBefore) stoppedBefore = i;
                pieces(script[i]);
            }
            GenerateReply reply = replyOf(std::accumulate(script.begin(), script.end(), std::string()), stop);
            reply.error = error;
            return reply;
        };
        made.generate = [this](const GenerateRequest& request, std::stop_token) {
            requests.push_back(request);
            return replyOf(rewrite);
        };
        return made;
    }

    // The reply composed from in pieces of a few characters, as a stream comes; shown gets the pieces.
    ComposedAnswer streamed(const std::string& reply, const std::string& question, const std::vector<Citation>& given,
                            bool chosen, std::string& shown) {
        script.clear();
        for (std::size_t at = 0; at < reply.size(); at += 7) script.push_back(reply.substr(at, 7));
        return AnswerComposer(asker()).compose(
            question, given, chosen, [&](const std::string& piece) { shown += piece; }, "2024-03-05");
    }

    struct Composed {
        std::string question, reply, answer;
    };
    // Each reply, composed for its question from the excerpts given, is the answer.
    void expectComposed(const std::vector<Citation>& given, const std::vector<Composed>& cases) {
        for (const Composed& c : cases) {
            SCOPED_TRACE(c.question + " " + c.reply);
            script = {c.reply};
            EXPECT_EQ(AnswerComposer(asker()).compose(c.question, given, false, {}, "2025-11-20").answer, c.answer);
        }
    }

    std::vector<std::string> script;
    std::optional<std::size_t> stoppedBefore; // the first piece of the script sent after a stop was asked
    StopReason stop = StopReason::endOfText;
    std::optional<std::string> error;
    std::string rewrite;
    std::vector<GenerateRequest> requests;
};

Citation citationOf(std::int64_t number, std::optional<SourceRead> reading = std::nullopt) {
    Citation citation;
    citation.number = number;
    citation.documentID = number;
    citation.name = "Doc " + std::to_string(number);
    citation.text = "Text " + std::to_string(number);
    citation.reading = std::move(reading);
    return citation;
}

Citation printing(std::int64_t number, std::string name, std::string text) {
    Citation citation = citationOf(number);
    citation.name = std::move(name);
    citation.text = std::move(text);
    return citation;
}

TEST_F(AskerTest, NotFoundIsHeldBackAndOtherAnswersStream) {
    const std::vector<Citation> three{citationOf(1), citationOf(2), citationOf(3)};
    struct Case {
        std::vector<std::string> pieces;
        bool partly;
        std::string answer;
        std::vector<std::int64_t> kept;
        std::string shown;
    };
    const std::vector<Case> cases{
        {{" I couldn't", " find that in your documents", "!"}, false, AnswerText::notFound, {}, ""},
        {{"I couldn't find that in your documents."}, true, AnswerText::notFoundInParts, {1, 2, 3}, ""},
        {{"I could", "n't say. It was $45.50 [2, 3]."},
         false,
         "I couldn't say. It was $45.50 [2][3].",
         {2, 3},
         "I couldn't say. It was $45.50 [2, 3]."},
        {{"It cost ", "9.00 【3】."}, false, "It cost 9.00 [3].", {3}, "It cost 9.00 【3】."},
        // Shown with no source: it says so, and that no excerpt prints its figure.
        {{"It cost ", "9.00."},
         false,
         "It cost 9.00.\n\nI couldn't confirm these figures in your documents: 9.00. I couldn't point to a source "
         "for this answer.",
         {},
         "It cost 9.00."},
        {{"It cost ", "9.00."}, true, "It cost 9.00.", {1, 2, 3}, "It cost 9.00."},
    };
    for (const Case& test : cases) {
        script = test.pieces;
        std::vector<Citation> given = three;
        if (test.partly) given[1].reading = SourceRead{"Doc 2", 10, 20};
        std::vector<std::string> shown;
        const ComposedAnswer composed = AnswerComposer(asker()).compose(
            "Q?", given, false, [&](const std::string& piece) { shown.push_back(piece); }, "2024-03-05");
        EXPECT_EQ(composed.answer, test.answer);
        std::vector<std::int64_t> kept;
        for (const Citation& citation : composed.citations) kept.push_back(citation.number);
        EXPECT_EQ(kept, test.kept) << test.answer;
        EXPECT_EQ(std::accumulate(shown.begin(), shown.end(), std::string()), test.shown);
    }
    // The held beginning goes out as one piece the moment it departs from the sentence.
    script = {"I couldn't", " see it"};
    std::vector<std::string> shown;
    AnswerComposer(asker()).compose(
        "Q?", three, false, [&](const std::string& piece) { shown.push_back(piece); }, "2024-03-05");
    EXPECT_THAT(shown, ElementsAre("I couldn't see it"));
}

// A small model answers the figure and seldom a number: the one excerpt that prints it is cited.
TEST_F(AskerTest, AnUncitedAnswerCitesTheOneExcerptThatPrintsItsFigure) {
    const std::vector<Citation> given{
        printing(1, "Doc 1", "Northwind Veterinary\nExam 60.00\nTotal due USD 145.00"),
        printing(2, "Doc 2", "Lakeside Gas\nUsage 41 therms, 412 kWh\nAmount due 62.30\nExam 60.00"),
    };
    struct Case {
        std::string reply;
        std::string answer;
        std::vector<std::int64_t> kept;
    };
    const std::vector<Case> cases{
        {"The vet charged $145.00 for the visit.", "The vet charged $145.00 for the visit [1].", {1}},
        {"You used 412 kWh and owe 62.30\nThe vet was 145.00!",
         "You used 412 kWh and owe 62.30 [2]\nThe vet was 145.00 [1]!",
         {1, 2}},
        // Printed in both, in neither, only in the question, or the model's own knowledge: left
        // uncited, and an answer shown without a source says so.
        {"412 kWh", "412 kWh [2]", {2}},
        // An amount is cited only where it is printed as one: 412 kWh is no $412.00.
        {"You paid $412.00.", "You paid $412.00.\n\nI couldn't point to a source for this answer.", {}},
        {"The exam was 60.00.", "The exam was 60.00.\n\nI couldn't point to a source for this answer.", {}},
        {"It was 999.99.",
         "It was 999.99.\n\nI couldn't confirm these figures in your documents: 999.99. I couldn't point to a "
         "source for this answer.",
         {}},
        {"You owe 62.30.", "You owe 62.30.\n\nI couldn't point to a source for this answer.", {}},
        {"Nothing was billed.", "Nothing was billed.", {}},
        {"Invoice 4471 says 145.00 [2].", "Invoice 4471 says 145.00 [2].", {2}},
        {"Not from your documents: 145.00 is a lot.", "Not from your documents: 145.00 is a lot.", {}},
    };
    // A question that names a business: only its excerpts stand for the figures, as the vet's bill
    // is no answer about the gas company.
    const std::vector<Case> named{
        {"It was 62.30.", "It was 62.30 [2].", {2}},
        {"It was 145.00.", "It was 145.00.\n\nI couldn't point to a source for this answer.", {}},
    };
    const std::pair<std::string, std::vector<Case>> questions[] = {{"Did I pay 62.30 for the gas? Q", cases},
                                                                   {"What did Lakeside Gas charge?", named}};
    for (const auto& [question, table] : questions) {
        for (const Case& test : table) {
            script = {test.reply};
            const ComposedAnswer composed = AnswerComposer(asker()).compose(question, given, false, {}, "2024-03-05");
            EXPECT_EQ(composed.answer, test.answer);
            std::vector<std::int64_t> kept;
            for (const Citation& citation : composed.citations) kept.push_back(citation.number);
            EXPECT_EQ(kept, test.kept) << test.reply;
        }
    }
    // A figure two excerpts print stands for the one whose line of it says what the question asks:
    // the payslip's "Net pay 3,612.47", not the statement's payroll line.
    const std::vector<Citation> paid{
        printing(1, "harbor.pdf", "First Harbor Bank\n10/31 Corvane Systems payroll\t+3,612.47\nClosing 4,210.60"),
        printing(2, "corvane.pdf", "Corvane Systems Inc.\nGross pay 4,850.00\nNet pay 3,612.47"),
    };
    expectComposed(paid, {
                             {"What was my net pay last month?", "3,612.47", "3,612.47 [2]"},
                             {"How much did the payroll bring in?", "It was 3,612.47.", "It was 3,612.47 [1]."},
                             {"How much did I spend on plants?", "3,612.47",
                              "3,612.47\n\nI couldn't point to a source for this answer."},
                         });
    // A day is a figure too, however the answer writes it, cited where one excerpt prints it: the
    // small model wrote "14 october 2025" with no number, as its only year is printed on many pages.
    const std::vector<Citation> dated{
        printing(1, "brightwater.pdf", "Brightwater Power\nBill date: 14 October 2025\nAmount due $86.40"),
        printing(2, "riverside.pdf",
                 "Riverside Water District\nBill date: 2 September 2025\nMeter read 28 August 2025"),
        printing(3, "corvane.pdf", "Corvane Systems Inc.\nPay date: 31 October 2025\nPay period: 1 October 2025"),
        printing(4, "oakfield.pdf", "Oakfield Property Management\nYour lease renews on 1 December 2025."),
    };
    expectComposed(
        dated, {
                   {"Q", "14 october 2025", "14 october 2025 [1]"},
                   {"Q", "It was billed on 2025-09-02.", "It was billed on 2025-09-02 [2]."},
                   {"Q", "On 31 October 2025 and 2 September 2025.", "On 31 October 2025 and 2 September 2025 [2][3]."},
                   {"Q", "October 2025", "October 2025\n\nI couldn't point to a source for this answer."},
                   // The year every page prints stands for no day of the letter whose line of it says "renews".
                   {"When does my insurance renew?", "14 october 2025", AnswerText::notFound},
                   // A name as one excerpt prints it, however the answer stops its title.
                   {"Q", "Oakfield Property Management", "Oakfield Property Management [4]"},
                   {"Q", "Corvane Systems Inc", "Corvane Systems Inc [3]"},
                   {"Q", "Riverside Water", "Riverside Water [2]"},
                   {"Q", "Riverside", "Riverside\n\nI couldn't point to a source for this answer."},
                   {"Q", "Harbor Lane Dental", "Harbor Lane Dental\n\nI couldn't point to a source for this answer."},
                   // A figure no excerpt prints, asked of what none of them names the most of: the model's own.
                   {"When is my flight to Lisbon?", "10 November 2026", AnswerText::notFound},
                   {"What is the interest rate on my mortgage?", "0.05%", AnswerText::notFound},
                   {"What is the interest rate on my mortgage?", "It is 4.2 percent.", AnswerText::notFound},
               });
}

// A figure cited from a passage that prints nothing the question names, where another passage
// prints it, is about another thing: the small model cited an electricity bill's energy charge for
// the rent a letter names. The line that names it is quoted instead; where no passage names what
// is asked, as the garden centre's receipt names no plants, the cited figure stands.
TEST_F(AskerTest, AFigureCitedFromAPassageThatNamesNothingAskedIsNoAnswerWhereAnotherNamesIt) {
    const std::vector<Citation> given{
        printing(1, "brightwater.pdf",
                 "Brightwater Power\nEnergy charge 312 kWh x 0.2150 = 67.08\nAmount due $86.40 by 4 November 2025"),
        printing(2, "oakfield.pdf",
                 "Oakfield Property Management\nYour lease renews on 1 December 2025.\n"
                 "From that date the monthly rent will be $1,520.00, up from $1,450.00."),
        printing(3, "pinehollow.pdf", "PINE HOLLOW GARDEN CENTER\nClimbing rose New Dawn\t24.50\nTOTAL\t50.48"),
    };
    const std::string rent =
        "The page shows \"From that date the monthly rent will be $1,520.00, up from $1,450.00.\" [2].";
    expectComposed(given, {
                              {"What will my rent be from December?", "312 kWh x 0.2150 = 67.08 kWh [1]", rent},
                              {"What will my rent be from December?", "67.08 [1]", rent},
                              {"What will my rent be from December?", "$1,520.00 [2]", "$1,520.00 [2]"},
                              {"What will my electricity cost?", "$86.40 [1]", "$86.40 [1]"},
                              {"How much did I spend on plants?", "50.48 [3]", "50.48 [3]"},
                              {"How much did I spend on plants?", "86.40 [1]", "86.40 [1]"},
                              // A period names no thing: "monthly" of the letter's rent is not "last month".
                              {"What was my electricity bill last month?", "$86.40 [1]", "$86.40 [1]"},
                          });
}

// A small model writes a German or French page's amount in a way of its own ("1761,20", "1,761.20"
// for "1.761,20"): it is the amount all the same, cited where one excerpt prints it and confirmed
// where several do.
TEST_F(AskerTest, AnAmountIsTheSameHoweverTheAnswerAndThePageWriteIt) {
    const std::vector<Citation> given{
        printing(1, "kessler.pdf", "Malerbetrieb Kessler\nGesamtbetrag 1.761,20 EUR"),
        printing(2, "collines.pdf", "Banque des Collines\nNouveau solde 3 118,42"),
        printing(3, "brenner.pdf", "Autohaus Brenner\nReparatur 2.480,00 EUR"),
        printing(4, "garage.pdf", "Garage Brenner\nRéparation 2 480,00 €"),
    };
    const std::string unsourced = "\n\nI couldn't point to a source for this answer.";
    const struct {
        std::string reply, answer;
        std::vector<std::int64_t> kept;
    } cases[] = {
        {"Es sind 1761,20 €.", "Es sind 1761,20 € [1].", {1}},
        {"It is 1,761.20 EUR.", "It is 1,761.20 EUR [1].", {1}},
        {"Le solde est de 3118,42 €.", "Le solde est de 3118,42 € [2].", {2}},
        {"Le solde est de 3 118,42 €.", "Le solde est de 3 118,42 € [2].", {2}},
        {"Es sind 2480,00 €.", "Es sind 2480,00 €." + unsourced, {}},
        {"C'est 2 480,00 €.", "C'est 2 480,00 €." + unsourced, {}},
    };
    for (const auto& c : cases) {
        script = {c.reply};
        const ComposedAnswer composed = AnswerComposer(asker()).compose("Q", given, false, {}, "2024-03-05");
        EXPECT_EQ(composed.answer, c.answer);
        std::vector<std::int64_t> kept;
        for (const Citation& citation : composed.citations) kept.push_back(citation.number);
        EXPECT_EQ(kept, c.kept) << c.reply;
    }
    // A figure no excerpt prints is still named.
    script = {"Es sind 1.716,20 €."};
    EXPECT_THAT(AnswerComposer(asker()).compose("Q", given, false, {}, "2024-03-05").answer,
                ::testing::HasSubstr("I couldn't confirm these figures in your documents"));
}

// An answer that starts to go round in a loop ends before its third copy, and the generation is
// asked to stop there rather than run on to its length limit.
TEST_F(AskerTest, AnAnswerThatGoesRoundInALoopEndsBeforeItsThirdCopy) {
    const std::vector<Citation> one{citationOf(1)};
    const std::string first = "The bill is due on 24 December 2026 [1].\n\n";
    const std::string copy =
        "### Northgrid Energy        BILL > Amount due  GBP 122.68 [1]\n\nPaid by Direct Debit.\n\n";
    script = {first};
    for (int i = 0; i < 6; ++i) script.push_back(copy);
    stop = StopReason::maxTokens;
    std::string shown;
    const ComposedAnswer composed = AnswerComposer(asker()).compose(
        "Q?", one, true, [&](const std::string& piece) { shown += piece; }, "2024-03-05");
    const std::string kept = first + copy + copy;
    EXPECT_EQ(composed.answer, kept.substr(0, kept.size() - 2)) << "no length note: the model was stopped";
    EXPECT_EQ(stoppedBefore, 4U);
    EXPECT_EQ(shown, kept.substr(0, kept.size() - 1)) << "the stream shows whole lines";

    // Said twice is no loop.
    script = {first, copy, copy};
    stop = StopReason::endOfText;
    EXPECT_EQ(AnswerComposer(asker()).compose("Q?", one, true, {}, "2024-03-05").answer,
              kept.substr(0, kept.size() - 2));
    EXPECT_FALSE(stoppedBefore);

    // A line counting on by one is the same loop, where lines of dates and amounts are a list.
    script.clear();
    for (int page = 2; page < 20; ++page) script.push_back("### Page " + std::to_string(page) + "\n");
    stop = StopReason::maxTokens;
    AnswerComposer(asker()).compose("Q?", one, true, {}, "2024-03-05");
    EXPECT_EQ(stoppedBefore, 3U);
    script = {"- 2024-01-05 paid 12.00 [1]\n", "- 2024-02-05 paid 12.00 [1]\n", "- 2024-03-05 paid 12.00 [1]\n",
              "- 2024-04-05 paid 12.00 [1]\n"};
    stop = StopReason::endOfText;
    AnswerComposer(asker()).compose("Q?", one, true, {}, "2024-03-05");
    EXPECT_FALSE(stoppedBefore);
    // Short lines going round as a block are the same loop: the small model wrote "Booking date",
    // "Booking time" and "Booking status" beside one day to its length limit.
    const std::vector<std::string> block{"Booking date: 12.08.2025 [1]\n", "Booking time: 12.08.2025 [1]\n",
                                         "Booking status: 12.08.2025 [1]\n"};
    script = {"Booking flight\n"};
    for (int i = 0; i < 6; ++i) script.insert(script.end(), block.begin(), block.end());
    stop = StopReason::maxTokens;
    const ComposedAnswer round = AnswerComposer(asker()).compose("Q?", one, true, {}, "2024-03-05");
    EXPECT_EQ(stoppedBefore, 10U);
    EXPECT_EQ(round.answer.find(ReportCheck::lengthNote), std::string::npos) << round.answer;
    // A block said twice is no loop.
    script = {"Booking flight\n"};
    for (int i = 0; i < 2; ++i) script.insert(script.end(), block.begin(), block.end());
    stop = StopReason::endOfText;
    AnswerComposer(asker()).compose("Q?", one, true, {}, "2024-03-05");
    EXPECT_FALSE(stoppedBefore);
}

// What a small model was seen to write back of its prompt: the excerpts under their headers, the
// question, its guidance, and sources of its own making. None of it is shown, while it streams or
// after (the stream shows a line's words once no copy can take them in, so the model's own words
// before a copy may show until the answer takes their place); an answer with nothing else says so.
TEST_F(AskerTest, WhatTheModelWritesBackOfItsPromptIsNeverTheAnswer) {
    const std::vector<Citation> given{
        printing(1, "harbor-mutual.pdf",
                 "Harbor Mutual Insurance\nPolicy HM-55102\nYour motor policy renews on 1 June 2024."),
        printing(2, "corner-bakery.pdf", "Corner Bakery\n12 Mill Street\nTOTAL 9.80 USD"),
    };
    const std::string question = "When does my insurance policy renew?";
    // Where nothing but the request came back, the excerpt's own line that answers is quoted.
    const std::string quoted = "The page shows \"Your motor policy renews on 1 June 2024.\" [1].";
    struct Case {
        std::string reply;
        bool chosen;
        std::string answer;
        std::string shown;
    };
    const std::vector<Case> cases{
        // The excerpts copied whole under their headers, then the question.
        {"[1] harbor-mutual.pdf\n\nHarbor Mutual Insurance\nPolicy HM-55102\nYour motor policy renews on 1 June "
         "2024.\n\n\n[2] corner-bakery.pdf\n\nCorner Bakery\n12 Mill Street\nTOTAL 9.80 USD\n\n\nQuestion: " +
             question,
         true, quoted, ""},
        // The search guidance, written round and round.
        {"The document contains a billing company's name for \"the vet\", a line on an invoice for \"what the repair "
         "cost\", a billing company's name for \"the gas I used\", a billing company's name for \"the repair cost\"",
         false, quoted, "The document contains "},
        // An answer after the question it repeats, and a line of an excerpt as the answer.
        {"Question: " + question + "\nYour motor policy renews on 1 June 2024 [1].", false,
         "Your motor policy renews on 1 June 2024 [1].", "Your motor policy renews on 1 June 2024 [1]."},
        {"Question: " + question + " It renews on 1 June 2024 [1].", false, "It renews on 1 June 2024 [1].",
         "It renews on 1 June 2024 [1]."},
        // The number of a source that was never given goes; the name it made up is checked.
        {"[4] the-tour-of-the-world.pdf\n12 Mill Street [2]", true,
         "the-tour-of-the-world.pdf\n12 Mill Street [2]\n\nCheck against the documents: no document is named "
         "the-tour-of-the-world.pdf.",
         "the-tour-of-the-world.pdf\n12 Mill Street [2]"},
        // Lines written round and round, under headers of sources of its own: two copies are shown,
        // and one blank line where lines were left out.
        {"12 Mill Street\n\n[4] the-truck.pdf\n\n12 Mill Street\n\n[5] the-truck.pdf\n\n12 Mill Street\n\n[6] "
         "the-truck.pdf\n\n\n12 Mill",
         true,
         "12 Mill Street\n\nthe-truck.pdf\n\n12 Mill Street\n\nthe-truck.pdf\n\n12 Mill\n\nCheck against the "
         "documents: no document is named the-truck.pdf.",
         "12 Mill Street\n\nthe-truck.pdf\n\n12 Mill Street\n\nthe-truck.pdf\n\n12 Mill"},
        // The opening the rules give for the model's own knowledge is the model's.
        {"Not from your documents:\nPolicies renew yearly.", true, "Not from your documents:\nPolicies renew yearly.",
         "Not from your documents:\nPolicies renew yearly."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        std::string shown;
        const ComposedAnswer composed = streamed(test.reply, question, given, test.chosen, shown);
        EXPECT_EQ(composed.answer, test.answer);
        EXPECT_EQ(shown, test.shown);
        if (test.answer == quoted) {
            ASSERT_EQ(composed.citations.size(), 1u);
            EXPECT_EQ(composed.citations[0].name, "harbor-mutual.pdf");
        }
    }
}

// Stored prose may hold the page marker and a lead-in of the request a small model wrote back; the
// answering model copied them after its answer until its length limit. They are no part of the
// answer, while it streams or after; a line of the passage with its figure stays.
TEST_F(AskerTest, APassagesPageMarkerAndLeadInAreNoPartOfTheAnswer) {
    const std::vector<Citation> given{
        printing(1, "16-en-letter.pdf",
                 "### Page 1\nThe document text is:\n### Page 1\nThe document text is:\nHartwell Property Management\n"
                 "From 1 June 2025 the monthly rent will be £1,185.00 instead of £1,120.00.\nAmount due:\n1,185.00")};
    std::string reply = "1,185.00 [1]\n";
    for (int i = 0; i < 6; ++i) reply += "### Page 1\nThe document text is:\n";
    std::string shown;
    const ComposedAnswer composed = streamed(reply, "What will my new monthly rent be from June?", given, false, shown);
    EXPECT_EQ(composed.answer, "1,185.00 [1]");
    EXPECT_EQ(shown, "1,185.00 [1]\n");
    shown.clear();
    EXPECT_EQ(
        streamed("Amount due: 1,185.00 [1]", "What will my new monthly rent be from June?", given, false, shown).answer,
        "Amount due: 1,185.00 [1]");
}

// A small model answers in the words it was asked: the question's words with a figure of the field
// it asks are its answer, shown whole while it streams and after, in English, German and French. The
// question alone, or with a figure of another field or one the question prints, is still written back.
TEST_F(AskerTest, TheQuestionsWordsWithAFigureOfItsFieldAreTheAnswer) {
    const std::vector<Citation> given{
        printing(1, "kessler.pdf",
                 "Malerbetrieb Kessler\nRechnung vom 12.05.2025\nZwischensumme 1.480,00\nRechnungsbetrag 1.761,20 EUR"),
        printing(2, "collines.pdf",
                 "Banque des Collines\nRelevé au 30/04/2025\nVirement reçu 2 350,00\nNouveau solde 3 118,42"),
        printing(3, "harbor.pdf",
                 "Harbor Mutual Insurance\nYour policy renews on 1 June 2024.\nAnnual premium $412.60"),
    };
    const std::string kessler = "Wie hoch ist der Rechnungsbetrag von Malerbetrieb Kessler?";
    const std::string collines = "Quel est le nouveau solde du compte à la Banque des Collines ?";
    const struct {
        std::string question, reply;
        bool answers;
        std::string cites; // the excerpt that prints the figure, if one does
    } cases[] = {
        {kessler, "Der Rechnungsbetrag von Malerbetrieb Kessler ist 1.761,20 EUR.", true, "kessler.pdf"},
        {collines, "Le nouveau solde du compte à la Banque des Collines est 3 118,42 €.", true, "collines.pdf"},
        {"What is the annual premium of my Harbor Mutual Insurance policy?",
         "The annual premium of my Harbor Mutual Insurance policy is $412.60.", true, "harbor.pdf"},
        {"Quand ma police Harbor Mutual Insurance est-elle renouvelée ?",
         "Ma police Harbor Mutual Insurance est renouvelée le 1 juin 2024.", true, "harbor.pdf"},
        // A figure of the field that no excerpt prints is an answer too, shown as one without a source.
        {collines, "Le nouveau solde du compte à la Banque des Collines est 14,62 €.", true, ""},
        {kessler, "Wie hoch ist der Rechnungsbetrag von Malerbetrieb Kessler?", false, ""},
        {kessler, "Der Rechnungsbetrag von Malerbetrieb Kessler ist 2025.", false, ""},
        {"Wann ist die Rechnung von Malerbetrieb Kessler fällig?",
         "Die Rechnung von Malerbetrieb Kessler ist fällig: 1761 EUR.", false, ""},
        {"Quel est le nouveau solde après le virement de 2 350,00 ?", "Le nouveau solde après le virement de 2 350,00.",
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question + " " + c.reply);
        std::string shown;
        const ComposedAnswer composed = streamed(c.reply, c.question, given, false, shown);
        if (!c.answers) {
            EXPECT_EQ(composed.answer, AnswerText::onlyEcho);
            EXPECT_THAT(composed.citations, IsEmpty());
            EXPECT_EQ(shown, "");
            continue;
        }
        EXPECT_EQ(shown, c.reply);
        EXPECT_THAT(composed.answer, ::testing::StartsWith(c.reply.substr(0, c.reply.size() - 1)));
        if (c.cites.empty()) {
            EXPECT_THAT(composed.citations, IsEmpty());
            EXPECT_THAT(composed.answer, ::testing::HasSubstr("I couldn't point to a source for this answer."));
            continue;
        }
        ASSERT_EQ(composed.citations.size(), 1u);
        EXPECT_EQ(composed.citations[0].name, c.cites);
    }
}

// A small model wrote the question back and went on with the page's own words: what follows the
// question is the answer where an excerpt prints it, cited to that excerpt; words no excerpt
// prints after the question are still the question written back, answered by the page's line.
TEST_F(AskerTest, TheExcerptsWordsAfterTheQuestionWrittenBackAreTheAnswer) {
    const std::vector<Citation> given{
        printing(1, "lorvain.pdf",
                 "Mairie de Lorvain\nVotre permis de construire est accordé.\n"
                 "Les travaux doivent commencer dans un délai de deux ans."),
        printing(2, "harbor.pdf", "Harbor Mutual Insurance\nYour policy renews on 1 June 2024."),
    };
    const std::string question =
        "Dans quel délai les travaux autorisés par la Mairie de Lorvain doivent-ils commencer ?";
    std::string shown;
    const ComposedAnswer answered = streamed("Dans quel délai les travaux autorisés par la Mairie de Lorvain "
                                             "doivent-ils commencer dans un délai de deux ans.",
                                             question, given, false, shown);
    EXPECT_EQ(answered.answer, "dans un délai de deux ans [1].");
    ASSERT_EQ(answered.citations.size(), 1u);
    EXPECT_EQ(answered.citations[0].name, "lorvain.pdf");
    // Written back with words no excerpt prints, or alone, it is still the question written back: the
    // page's line that answers it, saying its figure in words, is quoted.
    for (const std::string reply :
         {"Dans quel délai les travaux autorisés par la Mairie de Lorvain doivent-ils commencer dans un délai de cinq "
          "ans.",
          "Dans quel délai les travaux autorisés par la Mairie de Lorvain doivent-ils commencer ?"}) {
        SCOPED_TRACE(reply);
        shown.clear();
        EXPECT_EQ(streamed(reply, question, given, false, shown).answer,
                  "The page shows \"Les travaux doivent commencer dans un délai de deux ans.\" [1].");
    }
    // A line without a count, in figures or in words, is no answer to quote.
    const std::vector<Citation> wordless{
        printing(1, "lorvain.pdf", "Mairie de Lorvain\nLes travaux doivent commencer dans un délai raisonnable.")};
    shown.clear();
    EXPECT_EQ(streamed("Dans quel délai les travaux autorisés par la Mairie de Lorvain doivent-ils commencer ?",
                       question, wordless, false, shown)
                  .answer,
              AnswerText::onlyEcho);
}

// A small model wrote the question back and nothing else: the excerpt's line that names what it asks
// and prints a figure of its field (for an identifier, a number of four digits or more) is quoted and
// cited, read on into the next line where the figure is there; a line that names less than most of
// what it asks, two lines alike or a line without the figure leave the sentence that the model only
// repeated it.
TEST_F(AskerTest, AQuestionOnlyWrittenBackIsAnsweredWithTheLineThatAnswersIt) {
    const std::vector<Citation> given{
        printing(1, "nordlicht.pdf",
                 "BKK Nordlicht\nIhr Beitragssatz ab 1. März 2026\nSehr geehrter Herr Brandt,\n"
                 "ab dem 1. März 2026 erhöht sich Ihr Beitragssatz von 1,8 % auf 2,2 %.\nMit freundlichen Grüßen"),
        printing(2, "vauban.pdf",
                 "Centre d'ophtalmologie Vauban\nMadame,\nNous vous confirmons votre consultation de suivi\n"
                 "le jeudi 9 octobre 2025 à 14 h 15.\nCordialement"),
        printing(3, "talgrund.pdf",
                 "Raiffeisenbank Talgrund\nKontoauszug 03/2025\nKontostand am 28.02.2025 2.100,00\n"
                 "03.03. Kindergeldzahlung 255,00\n10.03. Miete -890,00\nKontostand am 31.03.2025 1.465,00"),
        printing(4, "coastline.pdf",
                 "Coastline Mobile\nPremium plan 45.00\nParking permit 12.00\nParking permit 15.00\nAmount due "
                 "52.10"),
        printing(5, "corvane.pdf",
                 "Corvane Systems Inc.\nEarnings statement\nEmployee: Dana Whitlock\tEmployee ID: 40712\n"
                 "Pay date: 31 October 2025\nNet pay 3,612.47"),
        printing(6, "netzwelt.pdf",
                 "Netzwelt Breitband GmbH\nRechnung Oktober 2026\nKundennummer: 3301874\n"
                 "Internet 250 Mbit/s 44,99 €\nPreisanpassung ab Oktober"),
    };
    const struct {
        std::string question, answer;
        std::string cites;
    } cases[] = {
        // A bill named by what it is for, by the line that prints the thing.
        {"Wie hoch ist die Internetrechnung für Oktober?", "The page shows \"Internet 250 Mbit/s 44,99 €\" [6].",
         "netzwelt.pdf"},
        {"Wie hoch ist die Stromrechnung?", AnswerText::onlyEcho, ""},
        {"Auf wie viel Prozent erhöht sich der Beitragssatz der BKK Nordlicht?",
         "The page shows \"ab dem 1. März 2026 erhöht sich Ihr Beitragssatz von 1,8 % auf 2,2 %.\" [1].",
         "nordlicht.pdf"},
        {"Quand est ma consultation au centre Vauban ?",
         "The page shows \"Nous vous confirmons votre consultation de suivi le jeudi 9 octobre 2025 à 14 h 15.\" "
         "[2].",
         "vauban.pdf"},
        {"Wie viel Kindergeld kam im März auf das Konto?", "The page shows \"03.03. Kindergeldzahlung 255,00\" [3].",
         "talgrund.pdf"},
        // An identifier, by the line that names what it numbers.
        {"What is my employee ID?", "The page shows \"Employee: Dana Whitlock Employee ID: 40712\" [5].",
         "corvane.pdf"},
        {"What is my employee number?", "The page shows \"Employee: Dana Whitlock Employee ID: 40712\" [5].",
         "corvane.pdf"},
        {"What is my passport number?", AnswerText::onlyEcho, ""},
        // One word of two names a line, two lines are alike, no line prints the account's number or the day.
        {"What is the premium of my car insurance?", AnswerText::onlyEcho, ""},
        {"How much was the parking permit?", AnswerText::onlyEcho, ""},
        {"What is my Coastline Mobile account number?", AnswerText::onlyEcho, ""},
        {"When is my premium plan renewed?", AnswerText::onlyEcho, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        std::string shown;
        const ComposedAnswer composed = streamed(c.question, c.question, given, false, shown);
        EXPECT_EQ(shown, "");
        EXPECT_EQ(composed.answer, c.answer);
        ASSERT_EQ(composed.citations.size(), c.cites.empty() ? 0u : 1u);
        if (!c.cites.empty()) {
            EXPECT_EQ(composed.citations[0].name, c.cites);
        }
    }
    // A day cited for an amount asked answers nothing either: the line that does is quoted.
    std::string shown;
    const ComposedAnswer wrongField =
        streamed("Die Miete war am 31. März 2025 [3].", "Wie hoch war die Miete im März?", given, false, shown);
    EXPECT_EQ(wrongField.answer, "The page shows \"10.03. Miete -890,00\" [3].");
    // A text layer's whole paragraph is no line to quote.
    std::string paragraph = "Harrow Lettings\nYour rent rises to 1,250.00 from 1 June 2025";
    while (paragraph.size() < 400) paragraph += ", as the tenancy agreement allows once a year";
    const std::string question = "What will my rent be at Harrow Lettings?";
    shown.clear();
    EXPECT_EQ(streamed(question, question, {printing(1, "harrow.pdf", paragraph + ".")}, false, shown).answer,
              AnswerText::onlyEcho);
}

// A small model answered a bill question with lines of another document's passage and no number:
// a passage written back is no answer, with its header or without, while one line it prints,
// cited or not, may be.
TEST_F(AskerTest, APassageWrittenBackWithoutItsHeaderIsNoAnswer) {
    const std::vector<Citation> given{
        printing(1, "pixelgrove.pdf",
                 "### Page 2\nInvoice PG-2025-031 (page 2 of 2)\nContent management set-up 850.00\nTotal due "
                 "4,120.00"),
        printing(2, "brightwater.pdf", "Brightwater Energy\nAmount due 84.20"),
    };
    const std::string question = "How much is the Brightwater Energy bill?";
    const struct {
        std::string reply;
        std::string answer;
    } cases[] = {
        {"### Page 2\n\nInvoice PG-2025-031 (page 2 of 2)\nContent management set-up 850.00", AnswerText::onlyEcho},
        {"Invoice PG-2025-031 (page 2 of 2)\nAmount due 84.20", AnswerText::onlyEcho},
        {"Amount due 84.20", "Amount due 84.20 [2]"},
        {"Amount due 84.20 [2]\nBrightwater Energy", "Amount due 84.20 [2]\nBrightwater Energy"},
        {"The bill is 84.20.\nAmount due 84.20", "The bill is 84.20 [2].\nAmount due 84.20 [2]"},
        // Framed by headings, the tab of the page's table and a last line cut off, or headings alone.
        {"### Page 2\nInvoice PG-2025-031 (page 2 of 2)\nContent management set-up\t850.00\n### brightwater.pdf\n"
         "Brightwater Ener",
         AnswerText::onlyEcho},
        {"### Page 2 ### Page 3 ### Page 4 ### Page 5", AnswerText::onlyEcho},
        {"2025\n### Page 2\nInvoice PG-2025-031 (page 2 of 2)\nContent management set-up 850.00\nTotal due "
         "4,120.00\nAmount due 84.20",
         AnswerText::onlyEcho},
        {"### Page 2\n### Page 3\n### Page 4\n### Page 5", AnswerText::onlyEcho},
        // A document's name alone answers nothing asked of it, and one no excerpt has is made up.
        {"brightwater.pdf", AnswerText::onlyEcho},
        {"**brightwater.pdf** [2]", AnswerText::onlyEcho},
        {"21-de-letter-scan.pdf", AnswerText::notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        std::string shown;
        const ComposedAnswer composed = streamed(c.reply, question, given, false, shown);
        EXPECT_EQ(composed.answer, c.answer);
        if (c.answer == AnswerText::onlyEcho) {
            EXPECT_THAT(composed.citations, IsEmpty());
        }
    }
    // Asked which document holds it, a given document's name is the answer.
    std::string shown;
    EXPECT_THAT(streamed("brightwater.pdf [2]", "Which document is the Brightwater bill?", given, false, shown).answer,
                ::testing::StartsWith("brightwater.pdf [2]"));
}

// The answer prompt ends with "Question: " and the question, and a small model went on in that
// form: a label before its answer, then questions and answers of its own. Neither is shown, while it
// streams or after, and the model is stopped where its own turn begins.
TEST_F(AskerTest, AnAnswerEndsWhereTheModelWritesATurnOfItsOwn) {
    const std::vector<Citation> given{
        printing(1, "harbor-mutual.pdf", "Harbor Mutual Insurance\nYour motor policy renews on 1 June 2024."),
        printing(2, "corner-bakery.pdf", "Corner Bakery\nTOTAL 9.80 USD"),
    };
    const std::string question = "When does my insurance policy renew?";
    // Where nothing but the request came back, the excerpt's own line that answers is quoted.
    const std::string quoted = "The page shows \"Your motor policy renews on 1 June 2024.\" [1].";
    struct Case {
        std::string reply;
        std::string answer;
        std::string shown;
        bool stopped;
    };
    const std::string renews = "It renews on 1 June 2024 [1].";
    const std::vector<Case> cases{
        {"Answer: " + renews + "\n\nQuestion: What was the total at Corner Bakery?\nAnswer: 9.80 [2]\n\nQuestion: Why?",
         renews, renews + "\n", true},
        {renews + "\nAnswer: " + renews, renews, renews, true},
        {renews + "\n\n**Q1: When does it renew?** **A1: " + renews + "**\n\n**Q2: Why?**", renews, renews + "\n",
         true},
        {"**Answer:** " + renews, renews, renews, false},
        // The question written back first is the prompt's; the labelled answer under it is the answer.
        {"Question: " + question + "\nAnswer: " + renews, renews, renews, false},
        {"Answer: I couldn't find that in your documents.", AnswerText::notFound, "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        std::string shown;
        const ComposedAnswer composed = streamed(test.reply, question, given, false, shown);
        EXPECT_EQ(composed.answer, test.answer);
        EXPECT_EQ(shown, test.shown);
        EXPECT_EQ(stoppedBefore.has_value(), test.stopped);
    }
}

TEST_F(AskerTest, ComposingStatesAndFailures) {
    const std::vector<Citation> two{citationOf(1), citationOf(2)};
    script = {"Both [1] matter."};
    ComposedAnswer composed = AnswerComposer(asker()).compose("Q?", two, true, {}, "2024-03-05");
    EXPECT_EQ(composed.citations, two);
    EXPECT_FALSE(composed.uncited);
    EXPECT_EQ(requests.back().maxTokens, 2000);

    // Chosen documents stay the answer's sources when the model writes none of their numbers, as the
    // tiny models of the tests never do; found ones go.
    script = {"No number here."};
    composed = AnswerComposer(asker()).compose("Q?", two, true, {}, "2024-03-05");
    EXPECT_EQ(composed.citations, two);
    EXPECT_TRUE(composed.uncited);
    composed = AnswerComposer(asker()).compose("Q?", two, false, {}, "2024-03-05");
    EXPECT_TRUE(composed.citations.empty());
    EXPECT_TRUE(composed.uncited);

    stop = StopReason::maxTokens;
    script = {"It went on [1]"};
    EXPECT_EQ(AnswerComposer(asker()).compose("Q?", two, false, {}, "2024-03-05").answer,
              "It went on [1]\n\nThis stopped early at its length limit, so the end is missing.");

    stop = StopReason::cancelled;
    EXPECT_THROW(AnswerComposer(asker()).compose("Q?", two, false, {}, "2024-03-05"), ModelCancelled);
    stop = StopReason::endOfText;
    error = "service stopped";
    try {
        AnswerComposer(asker()).compose("Q?", two, false, {}, "2024-03-05");
        ADD_FAILURE();
    } catch (const PageReadError& failure) {
        EXPECT_STREQ(failure.what(), "answer: service stopped");
    }
}

TEST_F(AskerTest, GeneralChat) {
    std::vector<ChatTurn> turns;
    for (int i = 1; i <= 12; ++i) turns.push_back(turnOf("Q" + std::to_string(i), std::string(4000, 'a')));
    script = {"  Paris \n"};
    std::string shown;
    const Answer answer =
        GeneralChat(asker()).chat("Capital?", turns, "2024-03-05", [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(answer.answer, "Paris");
    EXPECT_EQ(shown, "  Paris \n");
    EXPECT_EQ(answer.plan.route, QuestionRoute::chat);
    EXPECT_TRUE(answer.citations.empty());
    EXPECT_GE(answer.seconds, 0);
    const GenerateRequest& request = requests.back();
    ASSERT_EQ(request.messages.size(), 18u);
    EXPECT_TRUE(request.messages[0].content.ends_with("Today is March 5, 2024."));
    EXPECT_EQ(request.messages[1].content, "Q5");
    EXPECT_EQ(request.messages[2].content.size(), 1500u);
    EXPECT_EQ(request.messages[17].content, "Capital?");
    EXPECT_EQ(request.maxTokens, 1024);
    error = "gone";
    EXPECT_THROW(GeneralChat(asker()).chat("Capital?", {}, "2024-03-05", {}), PageReadError);
}

// The general chat never looks in the documents, so it never says that it found nothing in them:
// such a reply is held back as it streams and answered with what was done. Other replies stream.
TEST_F(AskerTest, AGeneralAnswerNeverSaysItFoundNothingInTheDocuments) {
    const std::string notSearched = GeneralChat::notSearched;
    struct Case {
        std::vector<std::string> pieces;
        std::string answer;
        std::string shown;
    };
    const std::vector<Case> cases{
        {{" I couldn't", " find that in your documents", "."}, notSearched, notSearched},
        {{"I couldn't find that in your documents"}, notSearched, notSearched},
        {{"I couldn't find that in the parts I read!"}, notSearched, notSearched},
        {{"I couldn't find that in your documents. ", "Ask me again."}, notSearched, notSearched},
        {{"I could", "n't say: ", "Paris."}, "I couldn't say: Paris.", "I couldn't say: Paris."},
        {{"Not from your documents: ", "Paris."}, "Not from your documents: Paris.", "Not from your documents: Paris."},
    };
    for (const Case& test : cases) {
        script = test.pieces;
        std::string shown;
        const Answer answer =
            GeneralChat(asker()).chat("How much was the electricity bill?", {turnOf("Rent?", AnswerText::notFound)},
                                      "2024-03-05", [&](const std::string& piece) { shown += piece; });
        EXPECT_EQ(answer.answer, test.answer) << test.pieces.front();
        EXPECT_EQ(shown, test.shown) << test.pieces.front();
        EXPECT_TRUE(answer.citations.empty());
    }
}

// "How much is the Larkspur Fibre bill this month?" was answered "1000." without the documents.
// A figure for the person's own paperwork is the model's making; their question's own figures,
// a general question, or a reply that points to Search documents stand, and stream as before.
TEST_F(AskerTest, AGeneralAnswerGivesNoFigureForThePersonsOwnPaperwork) {
    const std::string notSearched = GeneralChat::notSearched;
    const struct {
        const char* question;
        std::string reply;
        std::string answer;
    } cases[] = {
        {"How much is the Larkspur Fibre bill this month?", "1000.", notSearched},
        {"How much was my last bill?", "Your last bill was $65.40.", notSearched},
        {"What did my receipt from the pharmacy come to?", "It came to 14.62.", notSearched},
        {"What is 15% of my 80 dollar bill?", "15% of 80 is 12.", "15% of 80 is 12."},
        {"How tall is Mount Everest?", "8,849 metres.", "8,849 metres."},
        {"How much is the Larkspur Fibre bill?", "Turn on Search documents to see it.",
         "Turn on Search documents to see it."},
        {"Who is Larkspur Fibre?", "A broadband company.", "A broadband company."},
    };
    for (const auto& c : cases) {
        script = {c.reply};
        std::string shown;
        const Answer answer =
            GeneralChat(asker()).chat(c.question, {}, "2026-01-03", [&](const std::string& piece) { shown += piece; });
        EXPECT_EQ(answer.answer, c.answer) << c.question;
        EXPECT_EQ(shown, c.answer) << c.question;
    }
}

// Counting goes to the model service; a stopped question must not wait on it.
TEST_F(AskerTest, AStopEndsAChatWhileItsHistoryIsBeingCounted) {
    Asker stalled = asker();
    std::mutex mutex;
    std::condition_variable_any woken;
    bool counting = false;
    stalled.count = [&](const std::vector<std::string>& texts, std::stop_token stop) -> std::vector<std::int64_t> {
        std::unique_lock lock(mutex);
        counting = true;
        woken.notify_all();
        // A service that never answers: only the stop, or this test's own bound, ends the wait.
        woken.wait_for(lock, stop, std::chrono::seconds(120), [] { return false; });
        if (stop.stop_requested()) throw ModelCancelled();
        return std::vector<std::int64_t>(texts.size(), 1);
    };
    std::stop_source source;
    std::future<void> asked = std::async(std::launch::async, [&] {
        GeneralChat(stalled).chat("Capital?", {turnOf("Q1", "A1")}, "2024-03-05", {}, source.get_token());
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(10), [&] { return counting; }));
    }
    source.request_stop();
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the stop was not heard";
    EXPECT_THROW(asked.get(), ModelCancelled);
    EXPECT_TRUE(requests.empty()) << "nothing was generated";
}

TEST_F(AskerTest, PassagesOfHits) {
    const std::int64_t small = addSaved("small.pdf", cardOf("letter"), {"p"}, "Rent is 1,250.00 a month.");
    std::string longText;
    for (int section = 0; section < 8; ++section) {
        longText += "# Teil " + std::to_string(section) + "\n\n";
        for (int line = 0; line < 40; ++line) longText += "Abschnitt " + std::to_string(section) + " Zeile über 42.\n";
        longText += "\n";
    }
    const std::int64_t big = addSaved("big.pdf", cardOf("letter"), {"p"}, longText);
    SearchResult hit;
    hit.documentID = small;
    EXPECT_EQ(asker().passage(hit), store->chunks().documentText(small));

    const std::vector<StoredChunk> chunks = store->chunks().documentChunks(big);
    ASSERT_GT(chunks.size(), 4u);
    hit.documentID = big;
    hit.chunkID = chunks[0].id;
    hit.text = "own text";
    for (std::size_t i = 1; i < chunks.size(); ++i) hit.more.push_back(chunks[i].id);
    const std::string passage = asker().passage(hit);
    EXPECT_LE(std::count(passage.begin(), passage.end(), '['), 2); // three groups at most
    EXPECT_NE(passage.find("\n\n[…]\n\n"), std::string::npos);
    EXPECT_EQ(passage.rfind(store->chunks().parentText(chunks[0]), 0), 0u);
}

TEST_F(AskerTest, WholeDocumentsWithinTheBudget) {
    const std::int64_t first = addSaved("a.pdf", cardOf("letter"), {"p"}, "Lease ends 2025-06-30.");
    const std::int64_t empty = addDocument("empty.pdf");
    const std::int64_t second = addSaved("b.pdf", cardOf("letter"), {"p"}, "Water 45.50 for März.");
    const auto citations =
        DocumentCitations(asker()).wholeDocumentCitations({first, empty, second}, "When?", {}, "2024-03-05");
    ASSERT_EQ(citations.size(), 2u);
    EXPECT_EQ(citations[0].number, 1);
    EXPECT_EQ(citations[1].number, 2);
    EXPECT_EQ(citations[1].documentID, second);
    EXPECT_EQ(citations[1].name, "b.pdf");
    EXPECT_EQ(citations[1].text, store->chunks().documentText(second));
    ASSERT_TRUE(citations[1].reading);
    EXPECT_EQ(citations[1].reading->read, citations[1].reading->whole);
    EXPECT_TRUE(requests.empty()); // within the budget: no rewrite, no search

    const auto whole = DocumentCitations(asker()).documentCitations({empty, second});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].number, 1);

    store->close();
    EXPECT_EQ(
        failureText([&] { DocumentCitations(asker()).wholeDocumentCitations({first}, "When?", {}, "2024-03-05"); }),
        "The library is locked.");
}

TEST_F(AskerTest, SearchWithinDocumentsOverTheBudget) {
    std::string lease;
    for (int i = 0; i < 300; ++i) lease += "Clause " + std::to_string(i) + ": the tenant keeps the garden tidy.\n\n";
    lease += "The lease ends on 2025-06-30 and renews by a year.\n\n";
    std::string bill;
    for (int i = 0; i < 300; ++i) bill += "Zeile " + std::to_string(i) + ": Wasser und Abwasser für März.\n\n";
    const std::int64_t first = addSaved("lease.pdf", cardOf("contract"), {"p"}, lease);
    const std::int64_t second = addSaved("bill.pdf", cardOf("utility_bill"), {"p"}, bill);
    Asker searching = asker();
    searching.search = wordSearchAsker(*store).search;
    const std::vector<Asker::ReadText> texts = ChosenPassages(searching).searchWithin(
        {first, second}, {"A lease for the flat.", ""}, "When does the lease end?", 3000);
    ASSERT_EQ(texts.size(), 2u);
    std::int64_t total = 0;
    for (const Asker::ReadText& text : texts) {
        EXPECT_LT(text.read, text.whole);
        total += unevenTokens(text.text);
    }
    EXPECT_LE(total, 3000);
    EXPECT_NE(texts[0].text.find("The lease ends on 2025-06-30"), std::string::npos);
    EXPECT_TRUE(texts[0].text.ends_with("A lease for the flat."));
    EXPECT_FALSE(texts[1].text.empty());
}

TEST_F(AskerTest, LimitConfinesPlansToTheSources) {
    QuestionPlan plan(std::nullopt, "q");
    EXPECT_EQ(asker().limit(plan), plan);
    const Asker limited = asker().limited({9, 3, 5});
    EXPECT_EQ(limited.limit(plan).documents, (std::vector<std::int64_t>{3, 5, 9}));
    plan.documents = std::vector<std::int64_t>{5, 4, 9};
    EXPECT_EQ(limited.limit(plan).documents, (std::vector<std::int64_t>{5, 9}));
}

} // namespace
} // namespace qor::test
