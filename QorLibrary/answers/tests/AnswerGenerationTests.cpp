// Part-by-part reading and the answers from chosen documents, with the model's replies given by
// closures and the documents in a real library file.
#include "testing/AnswerTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"

#include "answers/AnswerText.h"
#include "answers/Asker.h"
#include "answers/CitationQuote.h"
#include "answers/PartReader.h"
#include "answers/SourceAnswers.h"
#include "reading/PageReadError.h"
#include "reading/TokenBudget.h"

#include <gmock/gmock.h>

#include <deque>

namespace qor::test {
namespace {

using ::testing::ElementsAre;

// Builds the JSON a model reply carries when sentences were found. decodeFound reads the same
// shape back, and an empty list stands for a part with nothing relevant.
std::string found(const std::vector<std::string>& sentences) { return nlohmann::json{{"sentences", sentences}}.dump(); }

// Paragraphs enough for `parts` parts of at most 8,000 characters.
std::string longText(int parts, const std::string& line) {
    // Each paragraph grows line by line to at least 7,000 characters, overshooting by less than
    // one line. Two joined paragraphs therefore pass 8,000 and cannot share a part. This holds
    // only while `line` stays well under 1,000 characters; a longer one could push a single
    // paragraph over the limit and change the part count.
    std::string text;
    for (int part = 0; part < parts; ++part) {
        std::string paragraph;
        while (paragraph.size() < 7000) paragraph += line + "\n";
        text += (text.empty() ? "" : "\n\n") + paragraph;
    }
    return text;
}

// The document ID is ten times the citation number, so a test that mixes up the two fails. The
// reading is filled with arbitrary figures so that a test can tell whether the code cleared it or
// left it alone.
Citation citationOf(std::int64_t number, std::string name, std::string text) {
    Citation citation;
    citation.number = number;
    citation.documentID = number * 10;
    citation.name = std::move(name);
    citation.text = std::move(text);
    // Uses citation.name, because the parameter `name` has already been moved from.
    citation.reading = SourceRead{citation.name, 5, 9};
    return citation;
}

// Stands in for the model with queued replies and records each request, while the documents come
// from the store of the base fixture.
class AnswerGenerationTest : public DocumentStoreTest {
protected:
    Asker asker() {
        Asker made;
        // The aliasing constructor with an empty owner gives a pointer that never deletes the
        // store. The fixture keeps ownership, so an Asker must not outlive the test.
        made.store = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
        made.count = TokenBudget::byteCounts;
        // Answers the part-by-part requests from `parts`, front first. The closure captures the
        // fixture, and once the queue is empty a part simply yields no sentences.
        made.generate = [this](const GenerateRequest& request, std::stop_token) {
            generated.push_back(request);
            // Runs after the request is recorded, so a hook that sees generated.size() == 4 is
            // running during the fourth request.
            if (onGenerate) onGenerate();
            if (parts.empty()) return replyOf(found({}));
            GenerateReply reply = parts.front();
            parts.pop_front();
            return reply;
        };
        made.stream = [this](const GenerateRequest& request, const Asker::Pieces& pieces, std::stop_token) {
            streamed.push_back(request);
            // With no answer queued the model says that nothing was found, which is what sends a
            // question on to part-by-part reading.
            const std::string text = answers.empty() ? AnswerText::notFound : answers.front();
            if (!answers.empty()) answers.pop_front();
            // An empty text gives a step of 0, but the loop below then never runs, so it cannot
            // spin.
            const std::size_t size = pieceSize ? pieceSize : text.size();
            for (std::size_t at = 0; pieces && at < text.size(); at += size) pieces(text.substr(at, size));
            return replyOf(text);
        };
        return made;
    }

    std::deque<GenerateReply> parts;
    std::deque<std::string> answers;
    // Requests pile up over the whole test; a test that counts them for one question has to clear
    // the list first or count on from the earlier ones.
    std::vector<GenerateRequest> generated;
    std::vector<GenerateRequest> streamed;
    std::function<void()> onGenerate;
    std::size_t pieceSize = 0; // streamed in pieces of this many bytes; 0 for one piece
};

TEST(AnswerReading, SentencesMustStandInThePart) {
    // The doubled space and the line break inside the first sentence show that whitespace is
    // compared loosely: the model's single spaces still match. "Kurz." is in the part but is
    // dropped as too short, and a kept sentence comes back as the model wrote it, outer spaces
    // included.
    const std::string part = "Die Miete beträgt  1.250,00 EUR\nmonatlich ab März.\nKurz.";
    EXPECT_THAT(keptSentences({"Die Miete beträgt 1.250,00 EUR monatlich ab März.", "Kurz.", "Not in the part at all.",
                               "  Die Miete beträgt  "},
                              part),
                ElementsAre("Die Miete beträgt 1.250,00 EUR monatlich ab März.", "  Die Miete beträgt  "));
    // Malformed JSON and a missing "sentences" key both count as nothing found instead of
    // throwing.
    EXPECT_TRUE(decodeFound("not json").empty());
    EXPECT_TRUE(decodeFound("{\"other\": []}").empty());
    EXPECT_THAT(decodeFound(found({"a"})), ElementsAre("a"));
    // A text of 1,500 characters is not read in parts, one of 1,501 is a single part, and the long
    // text gives three: 0 + 1 + 3 = 4.
    EXPECT_EQ(PartReader(Asker()).partCount({std::string(1500, 'a'), std::string(1501, 'a'), longText(3, "x")}), 4);
    EXPECT_EQ(readingSummary(4, 10, {}), "\n\nStopped after reading 4 of 10 parts.");
    EXPECT_EQ(readingSummary(3, 3, {"part 2 of Lease"}), "\n\nCouldn't read part 2 of Lease.");
    EXPECT_EQ(readingSummary(3, 3, {}), "");
}

TEST_F(AnswerGenerationTest, ReadingKeepsNewSentencesAndRecordsFailures) {
    const std::string line = "The monthly rent of the flat is 1,250.00 from March on.";
    // Lease has three parts, Short none because it is at the limit, and Copy one, so four replies
    // are queued in that order.
    const std::vector<Citation> citations{citationOf(1, "Lease", longText(3, line)),
                                          citationOf(2, "Short", std::string(1500, 's')),
                                          citationOf(3, "Copy", longText(1, line))};
    parts = {replyOf(found({line, "Too short."})), replyOf("", StopReason::error), replyOf(found({line})),
             replyOf(found({line}))};
    parts[1].error = "gone";
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    Reading reading(nullptr, [&](std::int64_t done, std::int64_t all) { progress.emplace_back(done, all); });
    const std::vector<Citation> read = PartReader(asker()).readParts("Rent?", citations, &reading);
    ASSERT_EQ(read.size(), 2u); // the copy found only a sentence already kept: dropped
    EXPECT_EQ(read[0].number, 1);
    EXPECT_EQ(read[0].text, line);
    // A citation cut down to its found sentences loses its reading figures, while the short one
    // below passes through unchanged.
    EXPECT_FALSE(read[0].reading);
    EXPECT_EQ(read[1], citations[1]);
    // The failed part still counts as done, so the count reaches 4 of 4 and the failure is listed
    // by its place in the document.
    EXPECT_EQ(reading.record(), (Reading::Record{4, 4, {"part 2 of Lease"}}));
    // Progress is reported once before the first part and then after each one, the failed one
    // included.
    EXPECT_THAT(progress,
                ElementsAre(std::pair<std::int64_t, std::int64_t>{0, 4}, std::pair<std::int64_t, std::int64_t>{1, 4},
                            std::pair<std::int64_t, std::int64_t>{2, 4}, std::pair<std::int64_t, std::int64_t>{3, 4},
                            std::pair<std::int64_t, std::int64_t>{4, 4}));
    // This reference points into `generated`; the next request may reallocate the vector, so it
    // must not be used after another readParts call.
    const GenerateRequest& first = generated.front();
    EXPECT_EQ(first.maxTokens, 512);
    EXPECT_EQ(first.jsonSchema, std::string(PartReader::foundSchema));
    EXPECT_TRUE(first.messages[1].content.ends_with("\n\nQuestion: Rent?"));
    EXPECT_TRUE(first.messages[1].content.starts_with("<PART-"));

    // A cancelled reply ends the whole reading with an exception, even though its text holds a
    // valid sentence. Passing no Reading is allowed.
    parts = {replyOf(found({line}), StopReason::cancelled)};
    EXPECT_THROW(PartReader(asker()).readParts("Rent?", citations, nullptr), ModelCancelled);
    EXPECT_TRUE(PartReader(asker()).readParts("Rent?", {citations[1]}, nullptr).empty()); // nothing long: nothing read
}

TEST_F(AnswerGenerationTest, StoppingLetsThePartUnderWayFinish) {
    const std::vector<Citation> citations{citationOf(1, "Lease", longText(10, "Nothing here about it at all."))};
    const auto stop = std::make_shared<AnswerNow>();
    Reading reading(stop, {});
    onGenerate = [&] {
        // Asked during the fourth request: that part is finished and counted, and a fifth is never
        // requested.
        if (generated.size() == 4) stop->ask();
    };
    EXPECT_TRUE(PartReader(asker()).readParts("Rent?", citations, &reading).empty());
    EXPECT_EQ(reading.record().done, 4);
    EXPECT_EQ(reading.record().parts, 10);
}

TEST_F(AnswerGenerationTest, ChosenDocumentsAnswerFirstAndReadWhenNothingIsFound) {
    const std::string line = "The lease of the flat ends on 2025-06-30 unless renewed.";
    const std::int64_t lease = addSaved("lease.pdf", cardOf("contract"), {"p"}, longText(2, line));
    const std::int64_t other = addSaved("other.pdf", cardOf("letter"), {"p"}, longText(2, "Nothing about it here."));
    QuestionPlan plan(std::nullopt, "q");
    // The order here sets the citation numbers: other.pdf is [1] and lease.pdf is [2].
    plan.documents = std::vector<std::int64_t>{other, lease};

    // Found at once: finished and returned with both documents.
    answers = {"It ends on 2025-06-30 [2]."};
    std::string shown;
    ComposedAnswer answer = SourceAnswers(asker()).answerFromDocuments(
        "When does the lease end?", plan, {}, "2024-03-05", [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(answer.answer, "It ends on 2025-06-30 [2].");
    EXPECT_EQ(shown, answer.answer);
    EXPECT_EQ(answer.citations.size(), 2u);
    EXPECT_TRUE(generated.empty());

    // Not found: read part by part, answered silently from the sentence, mapped back to [2].
    answers = {AnswerText::notFound, "It ends on 2025-06-30 [1]."};
    // Two parts of other.pdf come first, then two of lease.pdf, whose first part holds the
    // sentence. Only lease.pdf is left for the second answer, where it is numbered [1].
    parts = {replyOf(found({})), replyOf(found({})), replyOf(found({line})), replyOf(found({}))};
    shown.clear();
    answer = SourceAnswers(asker()).answerFromDocuments("When does the lease end?", plan, {}, "2024-03-05",
                                                        [&](const std::string& piece) { shown += piece; });
    EXPECT_EQ(answer.answer, "It ends on 2025-06-30 [2].");
    // The first reply, that nothing was found, must not reach the reader; only the final answer
    // with its mapped number is shown.
    EXPECT_EQ(shown, "It ends on 2025-06-30 [2].");
    // One request from the first question and two from this one, as the list was not cleared in
    // between.
    ASSERT_EQ(streamed.size(), 3u);
    EXPECT_NE(streamed.back().messages[1].content.find("[1] lease.pdf\n"), std::string::npos);

    // A total question reads first; nothing read and nothing found keeps the first answer. The two
    // documents pass the budget together, so they were cut: not found "in the parts I read".
    generated.clear();
    answers = {};
    answer = SourceAnswers(asker()).answerFromDocuments("What is the total of all bills?", plan, {}, "2024-03-05", {});
    EXPECT_EQ(answer.answer, AnswerText::notFoundInParts);
    EXPECT_EQ(answer.citations.size(), 2u);
    // Four parts read twice.
    EXPECT_EQ(generated.size(), 8u); // read before and after the direct answer

    // No documents: one answer without excerpts, unfinished.
    plan.documents = std::vector<std::int64_t>{};
    answers = {"Nothing to go on."};
    answer = SourceAnswers(asker()).answerFromDocuments("When?", plan, {}, "2024-03-05", {});
    EXPECT_EQ(answer.answer, "Nothing to go on.");
    EXPECT_EQ(streamed.back().messages[1].content, "(No excerpts matched.)\n\nQuestion: When?");
}

TEST_F(AnswerGenerationTest, AnEchoedExcerptTagIsNeitherShownNorKept) {
    const std::int64_t lease = addSaved("lease.pdf", cardOf("contract"), {"p"}, "The lease ends on 2025-06-30.");
    QuestionPlan plan(std::nullopt, "q");
    plan.documents = std::vector<std::int64_t>{lease};
    // Whole, byte by byte and in fives: with small pieces a tag is spread over several, so text
    // that may begin one has to be held back until it is decided. The lone less-than sign before
    // "2 years" must still come through, and the unfinished closing tag at the end must not.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        pieceSize = size;
        answers = {"<EXCERPT-QWERTY>\nIt ends on 2025-06-30 [1], in < 2 years.\n</EXCERPT-QWERTY>\n</EXCERPT-QW"};
        std::string shown;
        const ComposedAnswer answer = SourceAnswers(asker()).answerFromDocuments(
            "When does the lease end?", plan, {}, "2024-03-05", [&](const std::string& piece) { shown += piece; });
        EXPECT_EQ(answer.answer, "It ends on 2025-06-30 [1], in < 2 years.") << size;
        // The shown text keeps the line break that the stored answer has trimmed from its end.
        EXPECT_EQ(shown, "It ends on 2025-06-30 [1], in < 2 years.\n") << size;
    }
}

TEST_F(AnswerGenerationTest, ReadEverythingStoppedEarly) {
    const std::int64_t lease = addSaved("lease.pdf", cardOf("contract"), {"p"}, longText(10, "Nothing about it."));
    const auto stop = std::make_shared<AnswerNow>();
    Reading reading(stop, {});
    onGenerate = [&] {
        if (generated.size() == 3) stop->ask();
    };
    const Asker limited = asker().limited({lease});
    const Answer answer =
        SourceAnswers(limited).readEverything("When does the lease end?", {}, reading, "2024-03-05", {});
    EXPECT_EQ(answer.answer, std::string(AnswerText::notFoundInParts) + "\n\nStopped after reading 3 of 10 parts.");
    EXPECT_EQ(answer.plan.route, QuestionRoute::everything);
    // With no sentence found, the not-found text is used directly.
    EXPECT_TRUE(streamed.empty()); // no answer was asked for
    ASSERT_EQ(answer.citations.size(), 1u);
    ASSERT_TRUE(answer.citations[0].reading);
    // Three of ten parts were read, so about three tenths of the text. Multiplying first matters,
    // since 3 / 10 alone is 0 in integers; the tolerance of 1 absorbs rounding.
    EXPECT_NEAR(answer.citations[0].reading->read, answer.citations[0].reading->whole * 3 / 10, 1);
}

TEST(AnswerFinishing, NumbersMapBackAndTotalsAreFixed) {
    // Number n becomes the nth entry of the list: [1] gives 4 and [2] gives 7. [9] has no entry
    // and is removed, while [x] is not a number and stays.
    EXPECT_EQ(mapCitationNumbers("A [1], B [2][9] and [x].", {4, 7}), "A [4], B [7][9] and [x].");
    Citation rent = citationOf(1, "Rent", "Rent 1,200.00");
    Citation water = citationOf(2, "Water", "Water 45.50");
    const ComposedAnswer finished =
        finishAnswer({"- Rent 1,200.00 [1]\n- Water 45.50 [2]\nTotal 2,000.00", std::nullopt, {rent, water}, false},
                     "What was the total?", {rent, water});
    // The stated total is replaced by the sum of the listed items, 1,200.00 + 45.50.
    EXPECT_EQ(finished.answer, "- Rent 1,200.00 [1]\n- Water 45.50 [2]\nTotal 1,245.50");
    EXPECT_EQ(finished.citations.size(), 2u);
}

TEST(AnswerQuotes, ClaimsPickTheirLines) {
    // Each marker makes one claim, so [1][2] share the words before them. On the second line the
    // words of a claim start after the previous marker, which is why the last begins with a comma.
    const auto claims = CitationQuote::claims("Your bill was $48.10 [1][2]\nA was 5.00 [1], B was 7.00 [2].");
    ASSERT_EQ(claims.size(), 4u);
    EXPECT_EQ(claims[0], (CitationQuote::Claim{1, "Your bill was $48.10 ", "Your bill was $48.10 [1][2]"}));
    EXPECT_EQ(claims[1].number, 2);
    EXPECT_EQ(claims[3].words, ", B was 7.00 ");

    Citation bill = citationOf(1, "Bill", "**Amount due** 48.10\nMeter 12345 read on 2024-03-01.\nThanks!");
    Citation other = citationOf(2, "Other", "");
    const auto attached = CitationQuote::attach("Your bill was $48.10 [1].", {bill, other, citationOf(3, "X", "y")});
    // The line with the same figure is chosen, without its bold marks. Citations the answer does
    // not mention keep their quotes unset rather than empty.
    EXPECT_EQ(attached[0].quotes, (std::vector<std::string>{"Amount due 48.10"}));
    EXPECT_EQ(attached[1].quotes, std::nullopt);
    EXPECT_EQ(attached[2].quotes, std::nullopt);
    EXPECT_EQ(CitationQuote::score({"2024", "12.50", "12", "rent", "rent"}, {"2024", "12.50", "12", "rent"}), 13);
    // 300 characters without a sentence end stay one candidate, whereas the 303 below split in two
    // at the full stop.
    EXPECT_EQ(CitationQuote::candidates(std::string(300, 'a')).size(), 1u);
    EXPECT_EQ(CitationQuote::candidates(std::string(150, 'a') + ". B" + std::string(150, 'b')).size(), 2u);
}

} // namespace
} // namespace qor::test
