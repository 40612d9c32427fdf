/*
 * Answers a question from whole documents, either composed straight from their text or from the
 * sentences a reading in parts found. The found sentences are numbered from 1 for the composer,
 * and its citations are then mapped back to the documents' own numbers before totals and conflicts
 * are checked. The full reading tries the parts first and falls back on the direct way, which
 * itself reads in parts where it finds nothing.
 */
#include "answers/SourceAnswers.h"

#include "answers/AnswerComposer.h"
#include "answers/AnswerText.h"
#include "answers/AnswerTotals.h"
#include "answers/ChatHistory.h"
#include "answers/CitationQuote.h"
#include "answers/DocumentCitations.h"
#include "answers/PartReader.h"
#include "answers/SourceConflicts.h"
#include "base/Regex.h"
#include "base/StoreTime.h"

#include <chrono>

namespace qor {

namespace {

// Compares the whole text, so it has to be asked before a conflict note or a reading's summary is
// added to the answer.
bool isNotFound(const std::string& text) { return text == AnswerText::notFound || text == AnswerText::notFoundInParts; }

} // namespace

ComposedAnswer finishAnswer(ComposedAnswer answer, const std::string& question,
                            const std::vector<Citation>& citations) {
    static const Regex total("\\btotal\\b", UREGEX_CASE_INSENSITIVE);
    std::vector<std::string> sources;
    for (const Citation& citation : citations) sources.push_back(citation.text);
    const std::string written = answer.answer;
    // The conflict note is worked out from the answer as composed, not from the text with its
    // totals fixed. A question with "subtotal" alone does not count as asking for a total, as the
    // pattern wants the whole word.
    answer.answer = AnswerTotals::fixTotals(written, sources, total.contains(question)) +
                    SourceConflicts::conflictNote(question, written, citations);
    return answer;
}

// Takes each [n] as a place in numbers, counted from 1: with numbers 4 and 7, "[2]" becomes "[7]",
// while "[3]" stays as written. The text is walked once, so a number put in is never mapped again.
std::string mapCitationNumbers(const std::string& text, const std::vector<std::int64_t>& numbers) {
    static const Regex cited("\\[(\\d+)\\]");
    const UText16 whole = u16(text);
    std::string mapped;
    int32_t at = 0;
    for (const RegexMatch& match : cited.matches(whole)) {
        mapped += utf8(slice(whole, at, match.start()));
        const std::string digits = utf8(match.text(whole, 1));
        // Eighteen digits always fit 64 bits, where std::stoll would throw on a longer run that
        // does not; such a run becomes 0, which is no place in the list, and is kept as it stands.
        const std::int64_t n = digits.size() <= 18 ? std::stoll(digits) : 0;
        const bool known = n >= 1 && n <= static_cast<std::int64_t>(numbers.size());
        mapped += "[" + (known ? std::to_string(numbers[static_cast<std::size_t>(n - 1)]) : digits) + "]";
        at = match.end();
    }
    return mapped + utf8(slice(whole, at));
}

ComposedAnswer SourceAnswers::answerFromDocuments(const std::string& question, const QuestionPlan& plan,
                                                  const std::vector<ChatTurn>& turns, const std::string& today,
                                                  const Asker::Pieces& onPiece, std::stop_token stop) const {
    const AnswerComposer composer(asker_);
    const std::vector<Citation> citations = DocumentCitations(asker_).wholeDocumentCitations(
        plan.documents.value_or(std::vector<std::int64_t>{}), question, turns, today, stop);
    const std::string asked = ChatHistory(asker_).askingText(question, turns, stop);
    // With no document to cite, the composed answer goes back as it is, with no totals or
    // conflicts to check.
    if (citations.empty()) return composer.compose(asked, {}, false, onPiece, today, stop);

    // The sentences a reading found, renumbered and answered without showing; mapped back and finished.
    const auto readAndAnswer = [&]() -> std::optional<ComposedAnswer> {
        std::vector<Citation> read = PartReader(asker_).readParts(asked, citations, nullptr, stop);
        if (read.empty()) return std::nullopt;
        std::vector<std::int64_t> numbers;
        for (std::size_t i = 0; i < read.size(); ++i) {
            // The number is kept before it is overwritten: sentences from documents 2 and 5 are
            // shown to the composer as 1 and 2, and its "[2]" is turned back into "[5]".
            numbers.push_back(read[i].number);
            read[i].number = static_cast<std::int64_t>(i) + 1;
        }
        // Composed without a callback, since its pieces would carry the temporary numbers; the
        // finished text is handed over in one piece below.
        ComposedAnswer silent = composer.compose(asked, read, true, {}, today, stop);
        if (isNotFound(silent.answer)) return std::nullopt;
        silent.answer = mapCitationNumbers(silent.answer, numbers);
        // The mapped numbers point at the whole documents again, so those replace the renumbered
        // sentences as the answer's citations.
        silent.citations = citations;
        ComposedAnswer finished = finishAnswer(std::move(silent), question, citations);
        if (onPiece) onPiece(finished.answer);
        return finished;
    };
    const auto direct = [&]() -> ComposedAnswer {
        ComposedAnswer first = composer.compose(asked, citations, true, onPiece, today, stop);
        if (!isNotFound(first.answer)) return finishAnswer(std::move(first), question, citations);
        return readAndAnswer().value_or(std::move(first));
    };
    // A list question is read in parts first, and goes the direct way only where that finds
    // nothing.
    if (AnswerText::isListQuestion(question))
        if (std::optional<ComposedAnswer> read = readAndAnswer()) return std::move(*read);
    return direct();
}

Answer SourceAnswers::readEverything(const std::string& question, const std::vector<ChatTurn>& turns, Reading& reading,
                                     const std::string& today, const Asker::Pieces& onPiece,
                                     std::stop_token stop) const {
    const DocumentCitations cited(asker_);
    const auto start = std::chrono::steady_clock::now();
    QuestionPlan plan(std::nullopt, question);
    plan.route = QuestionRoute::search;
    plan = asker_.limit(std::move(plan));
    // Set after limit, which is given the plan as a search; the result and the fallback carry this
    // route.
    plan.route = QuestionRoute::everything;
    const std::vector<Citation> documents =
        cited.documentCitations(plan.documents.value_or(std::vector<std::int64_t>{}), stop);
    const std::string asked = ChatHistory(asker_).askingText(question, turns, stop);

    std::optional<std::string> answer;
    const std::vector<Citation> read = PartReader(asker_).readParts(asked, documents, &reading, stop);
    if (!read.empty()) {
        std::vector<Citation> fitted = cited.fitCitations(read, stop);
        std::vector<std::int64_t> numbers;
        for (std::size_t i = 0; i < fitted.size(); ++i) {
            // Taken from the fitted citations, not from those read, because the composer's numbers
            // are places in the fitted list.
            numbers.push_back(fitted[i].number);
            fitted[i].number = static_cast<std::int64_t>(i) + 1;
        }
        ComposedAnswer silent = AnswerComposer(asker_).compose(asked, fitted, true, {}, today, stop);
        if (!isNotFound(silent.answer)) {
            silent.answer = mapCitationNumbers(silent.answer, numbers);
            answer = finishAnswer(std::move(silent), question, documents).answer;
            if (onPiece) onPiece(*answer);
        }
    }
    // Once the person has stopped the reading, no second attempt is made, and the answer says how
    // far it got.
    if (!answer && !reading.stopped()) {
        ComposedAnswer whole = answerFromDocuments(question, plan, turns, today, onPiece, stop);
        if (!isNotFound(whole.answer)) answer = whole.answer;
    }
    const Reading::Record record = reading.record();
    // Failed parts count as done, so both tests are needed: 10 of 10 done with one failed is still
    // a partial reading.
    const bool partly = record.done < record.parts || !record.failed.empty();
    const std::string notFound = partly ? AnswerText::notFoundInParts : AnswerText::notFound;

    Answer result;
    result.question = question;
    result.plan = plan;
    result.answer = answer.value_or(notFound) + readingSummary(record.done, record.parts, record.failed);
    // A complete reading that found nothing cites no documents; a partial one cites them even
    // without an answer, to show how much of each was read.
    if (answer || partly) {
        for (Citation citation : documents) {
            if (citation.reading)
                citation.reading->read = static_cast<std::int64_t>(reading.fractionRead(citation.documentID) *
                                                                   static_cast<double>(citation.reading->whole));
            result.citations.push_back(std::move(citation));
        }
        result.citations = CitationQuote::attach(result.answer, result.citations);
    }
    result.seconds = secondsSince(start);
    return result;
}

} // namespace qor
