/*
 * Writes an answer's citations as the JSON text a turn stores, and reads it back, any JSON error
 * giving an empty list.
 */
#include "records/ChatTurn.h"

namespace qor {

std::string storedCitations(const Answer& answer) {
    const bool agent = answer.plan.route == QuestionRoute::agent;
    std::vector<Citation> kept = answer.citations;
    for (Citation& citation : kept) {
        // Emptied but still written, since citationFromJson requires the "text" key.
        citation.text.clear();
        if (agent) citation.reading.reset();
    }
    return toJson(kept).dump();
}

std::vector<Citation> citationsOfStoredText(const std::string& text) {
    try {
        return citationsFromJson(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

} // namespace qor
