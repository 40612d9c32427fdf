#include "answers/GeneralChat.h"

#include "answers/AnswerText.h"
#include "answers/ChatHistory.h"
#include "search/DocumentListing.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "reading/PageTranscript.h"

#include <chrono>

namespace qor {

namespace {

constexpr std::size_t chatTurns = 8;
constexpr std::size_t chatAnswerCharacters = 1500;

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
    const GenerateReply reply = asker_.stream(
        chatRequest(question, ChatHistory(asker_).recentTurns(turns, stop), today),
        [&](const std::string& piece) {
            if (onPiece) onPiece(piece);
        },
        stop);
    if (reply.stop == StopReason::cancelled) throw ModelCancelled();
    if (reply.error) throw ModelStepError("chat: " + *reply.error, reply.errorCode);
    Answer answer;
    answer.question = question;
    answer.plan = QuestionPlan(std::nullopt, question);
    answer.plan.route = QuestionRoute::chat;
    answer.answer = AnswerText::trimmed(reply.text);
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return answer;
}

} // namespace qor
