#include "answers/FollowUp.h"

#include "answers/AnswerField.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "reading/PageTranscript.h"

#include <algorithm>
#include <set>

namespace qor::FollowUp {

const char* const examples =
    "User: How much was the gas bill? / Assistant: The Pepco bill for MARA QUILL was $48.10 [1]. / Last question: "
    "How much gas did it say I used? -> How much gas did the Pepco bill say I used?\n"
    "User: What did I pay the dentist? / Assistant: You paid $120.00 to Smile Dental [1]. / Last question: Which "
    "office was that? -> Which dental office did I pay?\n"
    "User: When was the boat registered? / Assistant: The 2019 Yamaha's registration is dated 3/2/24 [1]. / Last "
    "question: What year is it? -> What model year is the boat on its registration?\n"
    "User: How much did I spend in 2025? / Assistant: You spent $900.00 in 2025. / Last question: And the year "
    "before? -> How much did I spend in 2024?";

namespace {

constexpr std::size_t historyTurns = 3;
constexpr std::size_t answerCharacters = 600;

std::string history(const std::vector<ChatTurn>& turns) {
    std::string text;
    const std::size_t first = turns.size() > historyTurns ? turns.size() - historyTurns : 0;
    for (std::size_t i = first; i < turns.size(); ++i) {
        if (i > first) text += "\n\n";
        text += "User: " + turns[i].question +
                "\nAssistant: " + std::string(TextCharacters(turns[i].answer).slice(0, answerCharacters));
    }
    return text;
}

// The words a rewrite may put in other words: what points back at the chat, the relative dates it
// writes as the dates they mean, and the small words of German and French (the search's stop words
// are English).
const std::set<std::string>& replaceableWords() {
    static const std::set<std::string> words{
        "these", "those", "there", "them", "they", "then", "one", "ones", "its", "their", "same", "also", "too", "last",
        "next", "previous", "past", "before", "after", "earlier", "later", "following", "ago", "today", "yesterday",
        "tomorrow", "day", "days", "week", "weeks", "month", "months", "year", "years", "quarter",
        // German
        "es", "das", "dies", "diese", "dieser", "dort", "da", "und", "der", "die", "den", "dem", "ein", "eine", "ist",
        "ich", "mein", "meine", "im", "am", "wie", "was", "wann", "letzte", "letzten", "letzter", "vorigen", "heute",
        "gestern", "woche", "monat", "jahr",
        // French
        "ca", "cela", "ce", "ces", "celle", "celui", "et", "le", "la", "les", "de", "des", "du", "un", "une", "en",
        "est", "je", "ai", "mon", "ma", "mes", "dernier", "derniere", "hier", "aujourd", "hui", "semaine", "mois",
        "annee"};
    return words;
}

// One line that is no turn of the chat, with every word of the question that carries its meaning:
// a small model writes the conversation back, an earlier question, or a sum in the question's place.
// A source's mark is an answer's: "48.10 [1]." for "And how much is it?" keeps every word that
// question has to keep, as it has none.
bool keepsTheQuestion(const std::string& question, const std::string& rewrite) {
    static const Regex sourceMark("\\[\\d+\\]");
    if (rewrite.find_first_of("\n\r") != std::string::npos || sourceMark.contains(rewrite)) return false;
    for (const char* label : {"User:", "Assistant:", "Last question:"})
        if (rewrite.starts_with(label)) return false;
    // "The dentist bill was due on November 2, 2026." for "And how much is it?" tells an answer and
    // asks nothing: a rewrite asks for the field the question asks for.
    const AnswerField::Field field = AnswerField::asked(question).field;
    if (field != AnswerField::Field::any && AnswerField::asked(rewrite).field != field) return false;
    const std::vector<std::string> kept = foldedWords(rewrite);
    const std::set<std::string> rewritten(kept.begin(), kept.end());
    for (const std::string& word : foldedWords(question))
        if (word.size() > 1 && !searchStopWords().contains(word) && !replaceableWords().contains(word) &&
            !rewritten.contains(word))
            return false;
    return true;
}

bool trimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '"'; }

} // namespace

GenerateRequest request(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today) {
    const std::string system =
        "Rewrite the user's last question so it can be understood without the conversation: fill in what \"it\", "
        "\"that\", \"these\", \"there\" or a missing subject, place or date refers to, naming the document by its kind "
        "and its company or shop. Write a relative date as the date it means. If it asks about the previous answer "
        "itself (\"compare these amounts\", \"tell me more\", \"summarize the key findings\"), name what that answer "
        "was about: its documents, merchants, dates or amounts. Never write what the new question asks for into it, "
        "and keep the user's own \"I\", \"my\" and \"me\". If it already stands alone, repeat it unchanged, its dates "
        "too. Today is " +
        today + ". Reply with the question only.\n\nExamples (conversation, then last question -> rewrite):\n" +
        examples;
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {{"system", system}, {"user", history(turns) + "\n\nLast question: " + question}};
    request.maxTokens = 128;
    request.temperature = 0;
    request.repeatPenalty = 1;
    return request;
}

std::string chosenQuestion(const std::string& question, const GenerateReply& reply) {
    if (reply.error || reply.stop != StopReason::endOfText) return question;
    const auto begin = std::ranges::find_if_not(reply.text, trimmed);
    const auto end = std::find_if_not(reply.text.rbegin(), std::make_reverse_iterator(begin), trimmed).base();
    const std::string text(begin, end);
    if (text.empty() || characterCount(text) > 4 * characterCount(question) + 200) return question;
    return keepsTheQuestion(question, text) ? text : question;
}

} // namespace qor::FollowUp
