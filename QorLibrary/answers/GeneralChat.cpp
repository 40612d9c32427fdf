#include "answers/GeneralChat.h"

#include "answers/AnswerText.h"
#include "answers/ChatHistory.h"
#include "search/DocumentListing.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "reading/PageTranscript.h"
#include "search/QuestionRouter.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace qor {

namespace {

constexpr std::size_t chatTurns = 8;
constexpr std::size_t chatAnswerCharacters = 1500;

// The not-found sentences without their full stops: any final punctuation still counts.
bool saysNotFound(std::string_view text) {
    for (const std::string_view sentence : {AnswerText::notFound, AnswerText::notFoundInParts})
        if (text.starts_with(sentence.substr(0, sentence.size() - 1))) return true;
    return false;
}

bool maySayNotFound(std::string_view text) {
    for (const std::string_view sentence : {AnswerText::notFound, AnswerText::notFoundInParts})
        if (sentence.starts_with(text)) return true;
    return saysNotFound(text);
}

std::string_view withoutLeadingSpace(std::string_view text) {
    return text.substr(std::min(text.size(), text.find_first_not_of(" \t\n\r\v\f")));
}

// Holds the streamed reply while it may still become a not-found sentence, and passes the rest on.
class NotFoundHold {
public:
    explicit NotFoundHold(const Asker::Pieces& onPiece) : onPiece_(onPiece) {}

    void pass(const std::string& piece) {
        std::unique_lock guard(lock_);
        std::string shown = piece;
        if (held_) {
            *held_ += piece;
            const std::string_view start = withoutLeadingSpace(*held_);
            // Blanks are shown as they come; the held text begins with the first word.
            if (start.empty()) {
                shown = std::exchange(*held_, {});
            } else {
                if (maySayNotFound(start)) return;
                shown = std::move(*held_);
                held_.reset();
            }
        }
        guard.unlock();
        if (onPiece_) onPiece_(shown);
    }

    // The held reply once the stream has ended: shown when it did not become a not-found sentence.
    void finish(const std::string& answer) {
        std::unique_lock guard(lock_);
        if (!held_) return;
        held_.reset();
        guard.unlock();
        if (onPiece_ && !answer.empty()) onPiece_(answer);
    }

private:
    const Asker::Pieces& onPiece_;
    std::mutex lock_;
    std::optional<std::string> held_ = std::string();
};

bool holdsDigit(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A question about the person's own paperwork ("the electricity bill", "my receipt") that gives
// no figure of its own: this chat sees none of it, so a figure in the reply is the model's making.
// Told by the question's words alone: the chat never waits on the library.
bool asksOfOwnPaperwork(const std::string& question) {
    if (holdsDigit(question)) return false;
    if (QuestionRouter::singleDocumentWord(question)) return true;
    const std::vector<std::string> words = QuestionRouter::words(question);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "my" && words[i] != "our") continue;
        const std::string& next = words[i + 1];
        if (QuestionRouter::typeWords().contains(next) || QuestionRouter::documentWords().contains(next) ||
            QuestionRouter::billWords().contains(next))
            return true;
    }
    return false;
}

} // namespace

GenerateRequest chatRequest(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today) {
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages.push_back(
        {"system", "You are the assistant in Quorrel, an app on the user's computer that keeps the user's documents. "
                   "In this chat you don't "
                   "see their documents: answer from your own knowledge, briefly and plainly, showing the working for "
                   "arithmetic. If a question needs their documents (a bill, a receipt, an amount they paid), say so "
                   "and that turning on Search documents answers from them. Say when you're unsure. Today is " +
                       DocumentListing::longDateText(today).value_or(today) + "."});
    for (std::size_t i = turns.size() > chatTurns ? turns.size() - chatTurns : 0; i < turns.size(); ++i) {
        request.messages.push_back({"user", turns[i].question});
        request.messages.push_back(
            {"assistant", std::string(TextCharacters(turns[i].answer).slice(0, chatAnswerCharacters))});
    }
    request.messages.push_back({"user", question});
    request.maxTokens = 1024;
    request.temperature = 0;
    request.repeatPenalty = 1;
    return request;
}

Answer GeneralChat::chat(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
                         const Asker::Pieces& onPiece, std::stop_token stop) const {
    const auto start = std::chrono::steady_clock::now();
    const bool own = asksOfOwnPaperwork(question);
    // Such an answer is shown once written, never while a figure of the model's making may be on its way.
    const Asker::Pieces none;
    NotFoundHold hold(own ? none : onPiece);
    const GenerateReply reply = asker_.stream(
        chatRequest(question, ChatHistory(asker_).recentTurns(turns, stop), today),
        [&](const std::string& piece) { hold.pass(piece); }, stop);
    if (reply.stop == StopReason::cancelled) throw ModelCancelled();
    if (reply.error) throw ModelStepError("chat: " + *reply.error, reply.errorCode);
    Answer answer;
    answer.question = question;
    answer.plan = QuestionPlan(std::nullopt, question);
    answer.plan.route = QuestionRoute::chat;
    answer.answer = AnswerText::trimmed(reply.text);
    if (saysNotFound(answer.answer)) answer.answer = notSearched;
    if (own && holdsDigit(answer.answer) && answer.answer.find("Search documents") == std::string::npos)
        answer.answer = notSearched;
    hold.finish(answer.answer);
    if (own && onPiece && !answer.answer.empty()) onPiece(answer.answer);
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return answer;
}

} // namespace qor
