/*
 * Audits a chat agent's draft and settles the text that is shown. Fixed replies pass untouched,
 * and an answer with no tie to the documents only gets an opening that says so. Others are
 * audited; a failure asks the agent for one rewrite, and what still fails is noted under the text.
 * Evidence, citations and messages live in the agent, held by reference, so it must outlive this
 * object and have its tool results in place before an audit.
 */
#include "answers/DraftCheck.h"

#include "answers/AnswerChecks.h"
#include "answers/AnswerComposer.h"
#include "answers/AnswerText.h"
#include "answers/LedgerTool.h"
#include "base/ModelText.h"
#include "base/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>

namespace qor {

namespace {

// Leaves off the last character, so a reply that ends the sentence differently still matches. The
// static string keeps the returned view valid.
std::string_view notFoundStem() {
    static const std::string stem(AnswerText::notFound, std::string_view(AnswerText::notFound).size() - 1);
    return stem;
}

bool hasMarker(const std::string& text) {
    static const Regex marker("\\[\\d+\\]");
    return marker.contains(text);
}

std::string withoutMarkers(const std::string& text) {
    // Blanks before the marker go with it: "Nothing was found [2]." becomes "Nothing was found."
    static const Regex marker("\\s*\\[\\d+\\]");
    return utf8(marker.replacingAll(u16(text), UText16()));
}

} // namespace

DraftCheck::Audit DraftCheck::auditAnswer(const std::string& answer) const {
    if (answer.starts_with(notFoundStem())) return {};
    Audit audit;
    audit.unconfirmed = AnswerChecks::unconfirmedFigures(answer, agent_.evidence);
    std::set<std::int64_t> numbers;
    for (const Citation& citation : agent_.citations) numbers.insert(citation.number);
    const std::vector<std::int64_t> cited = citedNumbers(answer);
    // A reply that says nothing was found, and states no figure, has no source to name.
    const bool negative = AnswerChecks::answerFigures(answer).empty() && AnswerChecks::saysNothingFound(answer);
    // With sources 1 and 2 given, an answer that cites [1] passes, while one that cites nothing,
    // or [1] and [3], is unsourced.
    audit.unsourced =
        !agent_.citations.empty() && (agent_.chose || agent_.asker.sources) && !negative &&
        (cited.empty() || std::ranges::any_of(cited, [&](std::int64_t n) { return !numbers.contains(n); }));
    return audit;
}

std::string DraftCheck::checkAnswer(const std::string& answer, const ChatAgent::Progress& progress) {
    if (answer.starts_with(notFoundStem()) || answer.starts_with(AnswerText::notFromDocuments)) return answer;
    std::set<std::string> shared;
    // The intersection needs sorted input, which std::set provides.
    std::ranges::set_intersection(longWords(answer), longWords(agent_.earlier), std::inserter(shared, shared.end()));
    const bool fromDocuments = agent_.chose || agent_.asker.sources || hasMarker(answer) || shared.size() >= 2;
    // Returns before the audit, so such an answer gets no rewrite and no notes.
    if (!fromDocuments) return std::string(AnswerText::notFromDocuments) + " " + answer;

    std::string text = answer;
    Audit audit = auditAnswer(text);
    if (!audit.unconfirmed.empty() || audit.unsourced) {
        if (progress) progress("Checking the answer");
        // The draft goes in ahead of the request, so the model sees the text it is told to
        // correct.
        agent_.messages.push_back({"assistant", text});
        agent_.messages.push_back(
            {"user", AnswerChecks::checkNotes(audit.unconfirmed, audit.unsourced) +
                         " Write the answer again using only figures exactly as the results give them, "
                         "cite each with its source number, and leave out what they don't support."});
        const std::optional<ChatAgent::Step> rewrite = ChatAgent::Step::read(agent_.nextStep({}));
        // Without a usable rewrite the draft and its failed audit both stand, and the notes below
        // still appear.
        if (rewrite && rewrite->text) {
            text = *rewrite->text;
            audit = auditAnswer(text);
        }
    }
    // Comes after the audits, which read the markers.
    if (AnswerChecks::answerFigures(text).empty() && AnswerChecks::saysNothingFound(text)) text = withoutMarkers(text);
    std::string final = AnswerComposer(agent_.asker).withNameNote(text);
    if (!audit.unconfirmed.empty() || audit.unsourced)
        final += "\n\n" + AnswerChecks::checkNotes(audit.unconfirmed, audit.unsourced);
    if (agent_.thin) final += "\n\nThis rests on a weak match in your documents, so check the source.";
    return final;
}

std::vector<std::string> DraftCheck::ledgersForAnswer(const std::string& answer) const {
    const Audit audit = auditAnswer(answer);
    // When the audit fails, the answer's figures are no sound guide to which tables it used.
    if (!audit.unconfirmed.empty() || audit.unsourced) return agent_.ledgers;
    std::set<std::string> figures;
    for (const AnswerChecks::Figure& figure : AnswerChecks::answerFigures(answer)) figures.insert(figure.canonical);
    std::vector<std::string> chosen;
    for (const std::string& table : agent_.ledgers)
        if (LedgerTool::ledgerTotalStated(table, figures)) chosen.push_back(table);
    return chosen;
}

// Anything but a letter ends a word, so "Landlord's lease-end 2024" gives "landlord" and "lease".
// Length is counted in code points, so an accented letter stored as one counts once.
std::set<std::string> DraftCheck::longWords(const std::string& text) {
    const UText16 low = lowered(u16(text));
    std::set<std::string> words;
    UText16 word;
    const auto close = [&] {
        if (word.countChar32() >= 5) words.insert(utf8(word));
        word.remove();
    };
    for (int32_t i = 0; i < low.length(); i = low.moveIndex32(i, 1)) {
        const UChar32 c = low.char32At(i);
        if (u_isalpha(c))
            word.append(c);
        else
            close();
    }
    // Text that ends in a letter has nothing after it to close its last word.
    close();
    return words;
}

} // namespace qor
