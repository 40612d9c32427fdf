// An agent's answer checked before the person sees it: figures against what the turn saw, sources
// against what the tools showed, one rewrite when either fails, and notes on what stayed unconfirmed.

#include "answers/ChatAgent.h"

#include "answers/AnswerText.h"
#include "reading/PageReadError.h"
#include "reading/PageTranscript.h"
#include "base/Regex.h"

namespace qor {

namespace {

// The wording less its last character, so an answer matches whether it ends there or runs on. The
// string is static because the returned view points into it.
std::string_view notFoundStem() {
    static const std::string stem(AnswerText::notFound, std::string_view(AnswerText::notFound).size() - 1);
    return stem;
}

bool hasMarker(const std::string& text) {
    static const Regex marker("\\[\\d+\\]");
    return marker.contains(text);
}

// The whole text has to be a number: stold stops at the first character it can't use, so "12a" is
// refused by the length test. Empty and out-of-range texts make it throw, which gives no value
// too.
std::optional<long double> decimalValue(const std::string& text) {
    try {
        std::size_t used = 0;
        const long double value = std::stold(text, &used);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Wide enough for what combined builds: two values of at most 30 digits add up to less than 2
// followed by 30 zeros, and the type holds 38 digits.
__extension__ using Wide = __int128;

// The canonical text of a sum or difference of two canonical texts, exact to their decimals.
std::optional<std::string> combined(const std::string& a, const std::string& b, int sign) {
    const auto scale = [](const std::string& text) {
        const std::size_t point = text.find('.');
        return point == std::string::npos ? std::size_t{0} : text.size() - point - 1;
    };
    // Both texts are brought to the same number of decimals and reckoned as whole numbers, so no
    // rounding enters. 12.5 and 0.75 become 1250 and 75, their sum 1325 becomes "13.25".
    const std::size_t places = std::max(scale(a), scale(b));
    if (places > 6) return std::nullopt;
    const auto units = [&](const std::string& text) -> std::optional<Wide> {
        std::string digits = text;
        const std::size_t point = digits.find('.');
        std::size_t have = 0;
        if (point != std::string::npos) {
            have = digits.size() - point - 1;
            digits.erase(point, 1);
        }
        // Pads the fraction to the shared number of places: "12.5" at two places has become "125"
        // and now becomes "1250". The loop below takes each character for a digit, so only
        // canonical texts may come in.
        digits.append(places - have, '0');
        if (digits.empty() || digits.size() > 30) return std::nullopt;
        Wide value = 0;
        for (const char c : digits) value = value * 10 + (c - '0');
        return value;
    };
    const auto x = units(a);
    const auto y = units(b);
    if (!x || !y) return std::nullopt;
    // A difference below zero is no figure the answer could have taken from the evidence.
    const Wide value = *x + sign * *y;
    if (value < 0) return std::nullopt;
    std::string digits;
    Wide rest = value;
    // The body runs once even for zero, so a difference of nothing is written as "0" and not as an
    // empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
        rest /= 10;
    } while (rest > 0);
    // Small values need leading zeros before the point can go in: 5 at two places grows from "5"
    // to "005" and ends as "0.05".
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    if (places) digits.insert(digits.size() - places, ".");
    // Brought back to canonical form, because the caller looks the text up among canonical
    // figures: "120.50" has to be found as "120.5".
    return AgentText::canonicalFigure(digits);
}

// Takes the space before a marker as well, so "nothing there [1]." becomes "nothing there.".
std::string withoutMarkers(const std::string& text) {
    static const Regex marker("\\s*\\[\\d+\\]");
    return utf8(marker.replacingAll(u16(text), UText16()));
}

} // namespace

namespace AgentText {

bool saysNothingFound(const std::string& text) {
    static const Regex wording("\\b(there (are|is) no|no \\w+ (are|is)|couldn't find|could not find|nothing)\\b",
                               UREGEX_CASE_INSENSITIVE);
    return wording.contains(text);
}

// Compares canonical texts, so "$1,200.50" in the answer is confirmed by "1200.5" in the evidence.
// What comes back is the figure as the answer wrote it, for the note to the person.
std::vector<std::string> unconfirmedFigures(const std::string& answer, const std::string& evidence) {
    const std::set<std::string> seen = evidenceFigures(evidence);
    std::vector<std::string> unconfirmed;
    for (const Figure& figure : answerFigures(answer)) {
        if (seen.contains(figure.canonical)) continue;
        bool difference = false;
        // Only a figure with a decimal point may pass as the difference of two seen ones; a whole
        // number has to appear itself. With 120.50 and 100.25 seen, 20.25 passes, since 100.25 +
        // 20.25 gives the seen "120.5".
        if (figure.display.find('.') != std::string::npos && decimalValue(figure.canonical))
            for (const std::string& each : seen)
                if (seen.contains(combined(each, figure.canonical, 1).value_or("")) ||
                    seen.contains(combined(each, figure.canonical, -1).value_or(""))) {
                    difference = true;
                    break;
                }
        if (!difference) unconfirmed.push_back(figure.display);
    }
    return unconfirmed;
}

} // namespace AgentText

ChatAgent::Audit ChatAgent::auditAnswer(const std::string& answer) const {
    // An answer that says it found nothing makes no claim to check.
    if (answer.starts_with(notFoundStem())) return {};
    Audit audit;
    audit.unconfirmed = AgentText::unconfirmedFigures(answer, evidence);
    std::set<std::int64_t> numbers;
    for (const Citation& citation : citations) numbers.insert(citation.number);
    const std::vector<std::int64_t> cited = citedNumbers(answer);
    const bool negative = AgentText::answerFigures(answer).empty() && AgentText::saysNothingFound(answer);
    // A source is asked for only when there are citations to point to and the model chose a tool
    // or the question is bound to chosen sources. The answer then fails if it cites nothing or if
    // even one cited number was not handed out.
    audit.unsourced =
        !citations.empty() && (chose || asker.sources) && !negative &&
        (cited.empty() || std::ranges::any_of(cited, [&](std::int64_t n) { return !numbers.contains(n); }));
    return audit;
}

std::string ChatAgent::nextStep(const std::vector<std::string>& tools) {
    // Tested before the request so that a stopped turn starts no more work; a stop during
    // generation shows up as the reply's stop reason and ends in the same exception.
    if (stop.stop_requested()) throw ModelCancelled();
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = messages;
    request.maxTokens = 1200;
    // The schema limits the tool names the model can write to those passed in, plus "answer".
    request.jsonSchema = AgentText::stepSchema(tools);
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.cachedPrefixMessages = 1;
    request.interactive = true;
    const GenerateReply reply = asker.generate(request, stop);
    if (reply.stop == StopReason::cancelled) throw ModelCancelled();
    if (reply.error) throw ModelStepError("agent: " + *reply.error, reply.errorCode);
    return reply.text;
}

// Returns the text to show, at the cost of at most one more model step. A stop or a model error in
// that step leaves as an exception from nextStep.
std::string ChatAgent::checkAnswer(const std::string& answer, const Progress& progress) {
    if (answer.starts_with(notFoundStem()) || answer.starts_with(AnswerText::notFromDocuments)) return answer;
    std::set<std::string> shared;
    // The merge needs both ranges sorted, which the sets from longWords are.
    std::ranges::set_intersection(AgentText::longWords(answer), AgentText::longWords(earlier),
                                  std::inserter(shared, shared.end()));
    // An answer that shares two long words with earlier ones counts as resting on documents even
    // when no tool was chosen this turn, so it goes through the audit instead of being labelled
    // general knowledge.
    const bool fromDocuments = chose || asker.sources || hasMarker(answer) || shared.size() >= 2;
    if (!fromDocuments) return std::string(AnswerText::notFromDocuments) + " " + answer;

    std::string text = answer;
    Audit audit = auditAnswer(text);
    if (!audit.unconfirmed.empty() || audit.unsourced) {
        if (progress) progress("Checking the answer");
        // The draft and its faults have to be in the messages before nextStep, which sends the
        // conversation as it stands.
        messages.push_back({"assistant", text});
        messages.push_back({"user", AgentText::checkNotes(audit.unconfirmed, audit.unsourced) +
                                        " Write the answer again using only figures exactly as the results give them, "
                                        "cite each with its source number, and leave out what they don't support."});
        // With no tools passed, the model can only answer. If the reply can't be read or has no
        // text, the draft and its first audit both stay.
        const std::optional<Step> rewrite = Step::read(nextStep({}));
        if (rewrite && rewrite->text) {
            text = *rewrite->text;
            // Audited again, so that the notes added below describe the text being returned and
            // not the draft.
            audit = auditAnswer(text);
        }
    }
    // A text that reports nothing and states no figure has nothing for a marker to support.
    if (AgentText::answerFigures(text).empty() && AgentText::saysNothingFound(text)) text = withoutMarkers(text);
    std::string final = asker.withNameNote(text);
    if (!audit.unconfirmed.empty() || audit.unsourced)
        final += "\n\n" + AgentText::checkNotes(audit.unconfirmed, audit.unsourced);
    if (thin) final += "\n\nThis rests on a weak match in your documents, so check the source.";
    return final;
}

std::vector<std::string> ChatAgent::ledgersForAnswer(const std::string& answer) const {
    const Audit audit = auditAnswer(answer);
    // When the audit fails, the person gets all the tables to compare with. Otherwise only those
    // whose total the answer states are added.
    if (!audit.unconfirmed.empty() || audit.unsourced) return ledgers;
    std::set<std::string> figures;
    for (const AgentText::Figure& figure : AgentText::answerFigures(answer)) figures.insert(figure.canonical);
    std::vector<std::string> chosen;
    for (const std::string& table : ledgers)
        if (AgentText::ledgerTotalStated(table, figures)) chosen.push_back(table);
    return chosen;
}

} // namespace qor
