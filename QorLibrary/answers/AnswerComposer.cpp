#include "answers/AnswerComposer.h"

#include "answers/AnswerText.h"
#include "answers/AnswerChecks.h"
#include "answers/AnswerField.h"
#include "answers/ChangedAmount.h"
#include "answers/EchoScreen.h"
#include "answers/FigureCitations.h"
#include "answers/NamingPassages.h"
#include "answers/PrintedTotal.h"
#include "answers/QuotedLine.h"
#include "base/LoopWatch.h"
#include "base/SearchTerms.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/chunks/ChunkStore.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "search/QuestionRouter.h"
#include "search/ReportCheck.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace qor {

namespace {

// The not-found sentence without its full stop: any final punctuation still counts.
std::string_view notFoundStem() {
    static const std::string stem(AnswerText::notFound, std::string_view(AnswerText::notFound).size() - 1);
    return stem;
}

// Holds the streamed text while it may still become the not-found answer, the end of it while it
// may still become a prompt's marker tag, and the words of a line that may still be what the model
// writes back of the request: those are shown once the line is whole and screened. Where the text
// starts to go round in a loop or on to a turn of its own, what comes before is shown and nothing
// after it, and onLoop is told once.
class PieceHold {
public:
    PieceHold(const Asker::Pieces& onPiece, EchoScreen screen, std::function<void()> onLoop)
        : onPiece_(onPiece), onLoop_(std::move(onLoop)), echo_(std::move(screen)) {}

    void pass(const std::string& piece) {
        std::unique_lock guard(lock_);
        if (loopAt_) return;
        std::string text = screen_.pass(piece);
        const std::size_t before = written_.size();
        written_ += text;
        loopAt_ = loops_.loopStart(written_);
        if (loopAt_) {
            // A loop of whole lines may start before the line being written: none of it is shown.
            const std::size_t lineStart = before - line_.size();
            line_.resize(*loopAt_ > lineStart ? std::min(line_.size(), *loopAt_ - lineStart) : 0);
            text.resize(*loopAt_ > before ? *loopAt_ - before : 0);
        }
        std::string clean;
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            clean += endLine(text.substr(0, end));
        line_ += text;
        // A turn of the model's own making ends the answer as a loop does.
        if (!loopAt_ && echo_.turnStarts(line_)) loopAt_ = written_.size();
        const std::string settled = echo_.settled(line_);
        if (settled.size() > shown_.size() && settled.starts_with(shown_)) {
            clean += shown_.empty() ? (lines_++ ? "\n" : "") + settled : settled.substr(shown_.size());
            shown_ = settled;
        }
        const bool looped = loopAt_.has_value();
        release(std::move(clean), guard);
        if (guard.owns_lock()) guard.unlock();
        if (looped && onLoop_) onLoop_();
    }

    // The last line, once the reply has ended.
    void finish() {
        std::unique_lock guard(lock_);
        release(endLine(loopAt_ ? std::string() : screen_.rest()), guard);
    }

    // The text written before the loop or the invented turn, once one started.
    std::optional<std::string> beforeLoop() {
        std::lock_guard guard(lock_);
        if (!loopAt_) return std::nullopt;
        return written_.substr(0, *loopAt_);
    }

private:
    // What is left to show of the line that ends with the text, screened whole.
    std::string endLine(const std::string& text) {
        const std::optional<std::string> kept = echo_.line(std::exchange(line_, {}) + text);
        const std::string shown = std::exchange(shown_, {});
        if (!kept) return {};
        if (shown.empty()) return (lines_++ ? "\n" : "") + *kept;
        return kept->starts_with(shown) ? kept->substr(shown.size()) : std::string();
    }

    void release(std::string clean, std::unique_lock<std::mutex>& guard) {
        if (clean.empty()) return;
        if (held_) {
            *held_ += clean;
            const std::string_view start =
                std::string_view(*held_).substr(std::min(held_->size(), held_->find_first_not_of(" \t\n\r\v\f")));
            if (notFoundStem().starts_with(start) || start.starts_with(notFoundStem())) return;
            clean = std::move(*held_);
            held_.reset();
        }
        guard.unlock();
        if (onPiece_) onPiece_(clean);
    }

    const Asker::Pieces& onPiece_;
    std::function<void()> onLoop_;
    std::mutex lock_;
    std::optional<std::string> held_ = std::string();
    AnswerText::PromptTagScreen screen_;
    EchoScreen echo_;
    std::string line_;  // the line being written
    std::string shown_; // what of it was shown
    std::size_t lines_ = 0;
    std::string written_;
    LoopWatch loops_{true, true};
    std::optional<std::size_t> loopAt_;
};

// What an answer's figures may stand on: the question and the excerpts it was given.
std::string evidenceOf(const std::string& asked, const std::vector<Citation>& excerpts) {
    std::string evidence = asked;
    for (const Citation& excerpt : excerpts)
        evidence += "\n" + excerpt.name + "\n" + excerpt.section + "\n" + excerpt.text;
    return evidence;
}

// A found answer that cites no excerpt is shown with no source, so it says so, and names the figures
// that neither the question nor any excerpt holds: a small model writes numbers of its own.
std::string withSourceNotes(const std::string& answer, const std::string& asked,
                            const std::vector<Citation>& excerpts) {
    if (!citedNumbers(answer).empty() || answer.starts_with(AnswerText::notFromDocuments)) return answer;
    // An answer that says nothing was found, and names no figure, needs no source.
    if (AnswerChecks::answerFigures(answer).empty() && AnswerChecks::saysNothingFound(answer)) return answer;
    return answer + "\n\n" +
           AnswerChecks::checkNotes(AnswerChecks::unconfirmedFigures(answer, evidenceOf(asked, excerpts)), true);
}

// An uncited figure that neither the question nor any excerpt holds, where no excerpt prints most of
// the words the question names a thing by, stands on nothing: the excerpts were near the question in
// meaning only, and the small model made up "10 November 2026" for a flight no page names. An
// excerpt that names most of them is about what is asked, and a figure of it misread is shown with
// its note.
bool madeUp(const std::string& answer, const std::string& asked, const std::vector<Citation>& excerpts) {
    if (!citedNumbers(answer).empty() || answer.starts_with(AnswerText::notFromDocuments)) return false;
    const std::vector<std::string> things = NamingPassages::thingWords(asked);
    const auto namesMost = [&](const Citation& excerpt) {
        const std::string text = excerpt.name + "\n" + excerpt.text;
        const auto named = std::ranges::count_if(
            things, [&](const std::string& thing) { return NamingPassages::printsAny(text, {thing}); });
        return 2 * static_cast<std::size_t>(named) > things.size();
    };
    if (things.empty() || std::ranges::any_of(excerpts, namesMost)) return false;
    const std::string evidence = evidenceOf(asked, excerpts);
    return !AnswerChecks::unconfirmedFigures(answer, evidence).empty() ||
           AnswerField::writesField(asked, answer, evidence);
}

// The question asks which document or file holds something, whose name is then an answer.
bool asksForADocument(const std::string& question) {
    static const std::set<std::string> words{"which", "document", "documents", "file", "files", "pdf", "scan", "scans"};
    return std::ranges::any_of(QuestionRouter::words(question),
                               [](const std::string& word) { return words.contains(word); });
}

// The cited passages print nothing the question names while another given one does: the answer is
// about another thing.
bool aboutAnotherThing(const std::string& question, const std::vector<Citation>& cited,
                       const std::vector<Citation>& given) {
    const std::vector<std::string> things = NamingPassages::thingWords(question);
    const auto names = [&](const Citation& c) { return NamingPassages::printsAny(c.name + "\n" + c.text, things); };
    if (things.empty() || std::ranges::any_of(cited, names)) return false;
    return std::ranges::any_of(given, names);
}

} // namespace

ComposedAnswer AnswerComposer::compose(const std::string& text, const std::vector<Citation>& citations, bool chosen,
                                       const Asker::Pieces& onPiece, const std::string& today,
                                       std::stop_token stop) const {
    const GenerateRequest request = AnswerText::prompt(text, citations, chosen, today);
    // The answer is stopped where the model starts to loop, as well as when the caller stops: a
    // small model wrote one sentence again and again to its length limit.
    std::stop_source looped;
    const std::stop_callback forward(stop, [&] { looped.request_stop(); });
    PieceHold hold(onPiece, EchoScreen(request, citations, text), [&] { looped.request_stop(); });
    GenerateReply reply;
    try {
        reply = asker_.stream(
            request, [&](const std::string& piece) { hold.pass(piece); }, looped.get_token());
    } catch (const ModelCancelled&) {
        if (!hold.beforeLoop() || stop.stop_requested()) throw;
    }
    const std::optional<std::string> beforeLoop = stop.stop_requested() ? std::nullopt : hold.beforeLoop();
    if (beforeLoop) {
        reply.stop = StopReason::repeating;
        reply.error.reset();
    }
    if (reply.stop == StopReason::cancelled) throw ModelCancelled();
    if (reply.error) throw ModelStepError("answer: " + *reply.error, reply.errorCode);
    hold.finish();

    const std::string answer = AnswerText::trimmed(AnswerText::withoutPromptTags(beforeLoop.value_or(reply.text)));
    const bool partly = std::ranges::any_of(citations, &Citation::readInPart);
    // The not-found sentence after an "Answer:" label is not found all the same.
    if (AnswerText::trimmed(AnswerChecks::withoutInventedTurns(answer)).starts_with(notFoundStem())) {
        if (partly) return {AnswerText::notFoundInParts, std::nullopt, citations, false};
        return {AnswerText::notFound, std::nullopt, {}, false};
    }
    const std::string written =
        AnswerText::trimmed(withoutEcho(expandCitationRuns(writtenCitations(answer)), request, citations, text));
    if (written.empty()) return quoted(text, citations, {AnswerText::onlyEcho, std::nullopt, {}, false});
    const bool cites = !citedNumbers(written).empty();
    if (!cites && onlyExcerptLines(written, citations))
        return quoted(text, citations, {AnswerText::onlyEcho, std::nullopt, {}, false});
    // A document's name is no answer but to a question that asks for a document, and one that no
    // excerpt is named is the model's own making.
    if (const std::optional<std::string> name = onlyAFileName(written)) {
        const bool given = std::ranges::any_of(
            citations, [&](const Citation& citation) { return foldedWords(citation.name) == foldedWords(*name); });
        if (!given) return {AnswerText::notFound, std::nullopt, {}, false};
        if (!asksForADocument(text)) return quoted(text, citations, {AnswerText::onlyEcho, std::nullopt, {}, false});
    }
    // A small model seldom writes the numbers: where it wrote none, a figure stands for the one
    // excerpt that prints it.
    std::string expanded = cites ? written : FigureCitations::cite(written, citations, text);
    // A cited figure of another field than the question's, one the passage it cites doesn't print,
    // or one of a passage about another thing than the question names, is no answer to it: "18.6
    // GB" for what was spent, an account number for a passport's, an electricity bill's charge for
    // the rent a letter names.
    // An answer that cites nothing says so in its notes.
    if (!chosen && !partly && !citedNumbers(expanded).empty()) {
        std::vector<std::string> cited;
        for (const Citation& citation : keepCited(citations, expanded)) cited.push_back(citation.text);
        if (!AnswerField::answers(text, expanded, cited) ||
            aboutAnotherThing(text, keepCited(citations, expanded), citations))
            return quoted(text, citations, {AnswerText::notFound, std::nullopt, {}, false});
        // The old amount of a change the cited line prints is no answer for the new one.
        if (auto newer = ChangedAmount::mended(text, expanded, keepCited(citations, expanded)))
            expanded = std::move(*newer);
    }
    if (!chosen && !partly && madeUp(expanded, text, citations)) return {AnswerText::notFound, std::nullopt, {}, false};
    // Chosen documents and sources read in part stay the answer's sources, cited or not.
    const std::string shown = withNameNote(chosen || partly ? expanded : withSourceNotes(expanded, text, citations));
    ComposedAnswer composed;
    composed.answer = reply.stop == StopReason::maxTokens ? shown + "\n\n" + ReportCheck::lengthNote : shown;
    // Documents chosen for the question are its sources whether or not the model wrote their numbers.
    composed.citations = chosen ? citations : keepCited(citations, expanded);
    composed.uncited = !cites;
    return composed;
}

ComposedAnswer AnswerComposer::quoted(const std::string& text, const std::vector<Citation>& citations,
                                      ComposedAnswer otherwise) const {
    // The documents' names and issuers name what the question is about, not what it asks of it.
    std::vector<std::string> naming;
    std::map<std::int64_t, DocumentCard> cards;
    for (const Citation& citation : citations) {
        naming.push_back(citation.name);
        if (!asker_.store || cards.contains(citation.documentID)) continue;
        if (auto card = asker_.withStore([&](ImportStore& s) { return s.cards().card(citation.documentID); })) {
            naming.push_back(card->issuer);
            cards.emplace(citation.documentID, std::move(*card));
        }
    }
    const std::optional<QuotedLine::Quoted> line = QuotedLine::find(text, citations, naming);
    if (!line) return otherwise;
    const Citation& cited = citations[line->excerpt];
    std::string phrase = "The page";
    if (const auto card = cards.find(cited.documentID); card != cards.end() && !card->second.issuer.empty())
        phrase = PrintedTotal::documentPhrase(card->second, {cited.documentID, cited.name, card->second.issuer, ""});
    ComposedAnswer composed;
    composed.answer = phrase + " shows \"" + line->line + "\" [" + std::to_string(cited.number) + "].";
    composed.citations = {cited};
    composed.matched = true;
    return composed;
}

std::string AnswerComposer::withNameNote(const std::string& answer) const {
    if (!asker_.store) return answer;
    const auto names = asker_.withStore([](ImportStore& s) { return s.chunks().allDocumentNames(); });
    const auto note = ReportCheck::nameNote(answer, names);
    return note ? answer + "\n\n" + *note : answer;
}

} // namespace qor
