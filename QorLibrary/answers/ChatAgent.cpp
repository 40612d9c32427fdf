// One chat question: exact questions go to the asker's own flow; others run the step loop of at
// most six model steps over the tools, cut short when the person asks, then checked and cited. The
// run reads each step the model writes and numbers the sources its tools show.

#include "answers/ChatAgent.h"

#include "answers/AgentPrompt.h"
#include "answers/AgentTools.h"
#include "answers/AnswerText.h"
#include "answers/ChatHistory.h"
#include "answers/DocumentCitations.h"
#include "answers/DraftCheck.h"
#include "answers/FollowUp.h"
#include "answers/LedgerTool.h"
#include "store/ImportStore.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "reading/PageTranscript.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>

namespace qor {

namespace {

// foldSummary picks the turn to fold by this number, so it should agree with how many turns are
// replayed: a turn that is neither replayed nor folded would be lost to the model.
constexpr std::size_t replayedTurns = 8;
constexpr std::size_t replayedCharacters = 1500;
constexpr std::size_t summaryCharacters = 1200;

const char* const firstProgress =
    "Working out what to look up… The first question after opening the app loads the models on this computer, so it "
    "takes longer.";

// The names the model may choose from at each step. run adds "remember" only where notes are in
// use, and "answer" is handled by run itself.
const std::vector<std::string>& libraryTools() {
    static const std::vector<std::string> tools{"search_documents", "read_document", "list_sources",
                                                "ledger_total",     "calendar",      "people"};
    return tools;
}

// Keyed by the names in libraryTools. A tool without an entry still runs, under the label "Looking
// further".
const std::map<std::string, std::string>& progressLabels() {
    static const std::map<std::string, std::string> labels{
        {"search_documents", "Searching your documents"}, {"read_document", "Reading a document"},
        {"list_sources", "Looking through your library"}, {"ledger_total", "Adding up your spending"},
        {"calendar", "Checking your calendar"},           {"people", "Looking up people"}};
    return labels;
}

// Two steps are the same when tool and arguments agree; "text" is left out since it doesn't change
// a lookup. A calendar step for June gives "calendar|||2025-06-01|2025-06-30|", with empty places
// for query, merchant and document.
std::string stepKey(const ChatAgent::Step& step) {
    return step.tool + "|" + step.query.value_or("") + "|" + step.merchant.value_or("") + "|" + step.from.value_or("") +
           "|" + step.to.value_or("") + "|" + (step.document ? std::to_string(*step.document) : "");
}

// A text of nothing but white space comes back empty, which foldSummary takes as no summary.
std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\n\r\v\f");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\n\r\v\f") + 1 - begin);
}

std::optional<std::string> optionalText(const nlohmann::json& json, const char* key) {
    if (!json.contains(key) || json.at(key).is_null()) return std::nullopt;
    return json.at(key).get<std::string>();
}

} // namespace

// A reply that can't be used gives no step instead of an exception, so run can ask for the JSON
// again and closingAnswer can fall back to the not-found wording.
std::optional<ChatAgent::Step> ChatAgent::Step::read(const std::string& reply) {
    try {
        const nlohmann::json json = nlohmann::json::parse(reply);
        if (!json.is_object() || !json.contains("tool") || !json.at("tool").is_string()) return std::nullopt;
        Step step;
        step.tool = json.at("tool").get<std::string>();
        step.query = optionalText(json, "query");
        step.merchant = optionalText(json, "merchant");
        step.from = optionalText(json, "from");
        step.to = optionalText(json, "to");
        if (json.contains("document") && !json.at("document").is_null()) {
            if (!json.at("document").is_number_integer()) return std::nullopt;
            step.document = json.at("document").get<std::int64_t>();
        }
        step.text = optionalText(json, "text");
        return step;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The same document under the same name keeps its first number, and the section, text, cents and
// date of later calls are then ignored. The model can so cite a source by one number however often
// the tools show it.
std::int64_t ChatAgent::sourceNumber(std::int64_t documentID, const std::string& name, const std::string& section,
                                     const std::string& text, std::optional<std::int64_t> cents,
                                     std::optional<std::string> date) {
    for (const Citation& citation : citations)
        if (citation.documentID == documentID && citation.name == name) return citation.number;
    Citation citation;
    // Numbers follow the length of the list: with two sources held, the next is 3. Removing an
    // entry during a run would hand out a number the model has already seen for another source.
    citation.number = static_cast<std::int64_t>(citations.size()) + 1;
    citation.documentID = documentID;
    citation.name = name;
    citation.section = section;
    citation.text = text;
    citation.cents = cents;
    citation.date = std::move(date);
    citations.push_back(std::move(citation));
    return citations.back().number;
}

// Sends the whole conversation so far and returns the raw reply without adding it to the messages;
// callers do that themselves, together with their own response to it.
std::string ChatAgent::nextStep(const std::vector<std::string>& tools) {
    if (stop.stop_requested()) throw ModelCancelled();
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = messages;
    request.maxTokens = 1200;
    request.jsonSchema = AgentPrompt::stepSchema(tools);
    request.temperature = 0;
    request.repeatPenalty = 1;
    // The first message is the system prompt, which stays the same through the run while later
    // messages are appended behind it.
    request.cachedPrefixMessages = 1;
    request.interactive = true;
    const GenerateReply reply = asker.generate(request, stop);
    if (reply.stop == StopReason::cancelled) throw ModelCancelled();
    if (reply.error) throw ModelStepError("agent: " + *reply.error, reply.errorCode);
    return reply.text;
}

void ChatAgent::replayEarlier(const std::vector<ChatTurn>& earlierTurns) {
    for (const ChatTurn& turn : ChatHistory(asker).recentTurns(earlierTurns, stop)) {
        messages.push_back({"user", turn.question});
        // A long earlier answer is cut in the replay only. run puts the full answers in the
        // evidence, so a figure from beyond the cut is still confirmed.
        messages.push_back({"assistant", std::string(TextCharacters(turn.answer).slice(0, replayedCharacters))});
    }
}

// Without chosen sources the question goes in as it is. With them, the model gets their text at
// once and may answer without calling a tool.
std::string ChatAgent::opening(const std::string& question) {
    if (!asker.sources) return question;
    citations = DocumentCitations(asker).wholeDocumentCitations(
        std::vector<std::int64_t>(asker.sources->begin(), asker.sources->end()), "", {}, today, stop);
    std::string texts;
    for (const Citation& citation : citations) texts += (texts.empty() ? "" : "\n") + citation.text;
    // Appended, so run has to set up the evidence before it calls this. Without the texts here,
    // figures the answer takes from the sources would count as unconfirmed.
    evidence += "\n" + texts;
    std::string content = "Question: " + question;
    for (const Citation& citation : citations)
        content += "\n\n[" + std::to_string(citation.number) + "] " + citation.name + "\n" +
                   AgentPrompt::resultBlock("source", citation.text);
    return content;
}

std::string ChatAgent::perform(const Step& step) {
    // insert reports whether the key was new, so a repeated step costs no second lookup and the
    // model is told to move on. A set that isn't empty also tells run that something has been
    // looked up.
    if (!tried.insert(stepKey(step)).second) return "You already ran this. Choose another step or answer.";
    return AgentTools(*this).dispatch(step);
}

// Reached when the steps are used up or the person asks for the answer now. The empty tool list
// makes this step an answer.
std::string ChatAgent::closingAnswer() {
    if (onStep) onStep("Writing the answer");
    messages.push_back({"user", "Answer now from what you have."});
    checkStop(stop);
    const std::optional<Step> step = Step::read(nextStep({}));
    // No second try here: a reply that can't be read, or has no text, becomes the not-found
    // answer.
    if (!step || !step->text) return AnswerText::notFound;
    return *step->text;
}

std::string ChatAgent::run(const std::string& question, const std::vector<ChatTurn>& earlierTurns) {
    // The system prompt has to be the first message, ahead of the replayed turns and the question.
    messages = {{"system", AgentPrompt::systemPrompt(today, memories)}};
    std::vector<std::string> tools = libraryTools();
    if (memories) tools.push_back("remember");
    // Kept apart from the evidence because the check compares an answer's words with the earlier
    // answers alone.
    for (const ChatTurn& turn : earlierTurns) earlier += (earlier.empty() ? "" : "\n") + turn.answer;
    // Figures the person typed, or that stand in the summary, the notes or earlier answers, count
    // as seen, so repeating one isn't reported as unconfirmed.
    evidence = question + "\n" + summary.value_or("");
    for (const std::string& note : memories.value_or(std::vector<std::string>{})) evidence += "\n" + note;
    for (const ChatTurn& turn : earlierTurns) evidence += "\n" + turn.answer;
    replayEarlier(earlierTurns);
    const std::string prefix = summary ? AgentPrompt::resultBlock("summary", *summary) + "\n\n" : "";
    messages.push_back({"user", prefix + opening(question)});
    if (onStep) onStep(firstProgress);

    // Replies that can't be read and "remember" steps use up a round too, so a model that keeps
    // failing still ends in closingAnswer.
    for (int count = 0; count < steps; ++count) {
        // Asking for the answer now ends the lookups but not the turn: the model still writes an
        // answer from what it has. A stop, by contrast, ends the turn.
        if (hurry && hurry->asked()) break;
        checkStop(stop);
        const std::string reply = nextStep(tools);
        std::optional<Step> step = Step::read(reply);
        if (!step) {
            messages.push_back({"assistant", reply});
            messages.push_back({"user", "Reply with the JSON only."});
            continue;
        }
        if (step->tool == "answer") {
            // An answer is taken only once a lookup has run or when the question came with chosen
            // sources. Otherwise the draft is held back and the library searched first.
            if (!tried.empty() || asker.sources) {
                const std::string text = step->text.value_or(AnswerText::notFound);
                // After a general answer was held back, a not-found reply means only that the
                // documents don't bear on the question, so the held answer is returned in its
                // place.
                if (text.starts_with(std::string_view(AnswerText::notFound)
                                         .substr(0, std::string_view(AnswerText::notFound).size() - 1)) &&
                    general)
                    return *general;
                return text;
            }
            // Only a draft that opens with the general-knowledge wording is kept. Any other answer
            // written before a lookup is dropped, since nothing had been read to support it.
            general = step->text && step->text->starts_with(AnswerText::notFromDocuments) ? step->text : std::nullopt;
            // The question itself becomes the search. chose stays unset, as the model didn't ask
            // for this step, so a general answer isn't later taken for one resting on documents.
            // The search fills tried, so the next "answer" is accepted.
            step = Step{"search_documents", question, {}, {}, {}, {}, {}};
        } else {
            chose = true;
        }
        checkStop(stop);
        if (step->tool == "remember") {
            // The last such step counts: a later note replaces an earlier one, and a step without
            // text clears it. The note is only proposed here; run stores nothing.
            proposal = step->text ? std::optional(AgentPrompt::cleanNote(*step->text)) : std::nullopt;
            messages.push_back({"assistant", reply});
            messages.push_back({"user", "The person will be asked to approve that note. Carry on."});
            // Goes on before perform, so tried is unchanged and an answer straight after still
            // sets off the search.
            continue;
        }
        const auto label = progressLabels().find(step->tool);
        if (onStep) onStep(label == progressLabels().end() ? "Looking further" : label->second);
        const std::string result = perform(*step);
        // Recorded for the audit, which confirms an answer's figures against all that the tools
        // returned.
        evidence += "\n" + result;
        messages.push_back({"assistant", reply});
        std::string content = AgentPrompt::resultBlock(step->tool, result);
        // Without this the model tends to be drawn into describing search results that have
        // nothing to do with a general question.
        if (general)
            content += "\n\nIf this doesn't bear on the question, repeat your earlier answer with tool \"answer\"; "
                       "never describe these results instead.";
        messages.push_back({"user", content});
    }
    return closingAnswer();
}

std::optional<std::string> ChatAgent::foldSummary(const std::vector<ChatTurn>& earlierTurns) {
    if (earlierTurns.size() < replayedTurns) return std::nullopt;
    // The eighth turn from the end drops out of the last eight once the present turn is added.
    // With 9 earlier turns that is index 1; the question before folded index 0, so each turn is
    // folded once.
    const ChatTurn& leaving = earlierTurns[earlierTurns.size() - replayedTurns];
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {
        {"system", AgentPrompt::summaryPrompt},
        {"user", AgentPrompt::resultBlock("summary", summary.value_or("(empty)")) + "\n" +
                     AgentPrompt::resultBlock("turn", "Q: " + leaving.question + "\nA: " + leaving.answer)}};
    request.maxTokens = 300;
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.interactive = true;
    // The summary is extra work around an answer, so a failure here gives no summary instead of
    // losing the answer.
    try {
        const GenerateReply reply = asker.generate(request, stop);
        if (reply.error || reply.stop == StopReason::cancelled) return std::nullopt;
        const std::string text = trimmed(reply.text);
        if (text.empty()) return std::nullopt;
        return std::string(TextCharacters(text).slice(0, summaryCharacters));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Decides whether the question can be worked out from the store without the step loop. The plan is
// limited to the asker's scope and then refined against the store before it is judged.
bool ChatAgent::answersDirectly(const std::string& question) {
    const QuestionPlan planned = asker.limit(asker.plan(question, today, stop));
    const QuestionPlan plan =
        asker.withStore([&](ImportStore& s) { return Spending::refinedPlan(planned, question, s); });
    if (plan.list || plan.added || plan.addedSince) return true;
    // A count of zero is an answer as well, so no match is needed here.
    if (plan.aggregate == Aggregate::count) return true;
    // A period of the question's own words holds the answer whether or not anything was spent in it.
    if (plan.aggregate && Asker::ownPeriod(plan, question, today)) return true;
    // Any other aggregate needs a filter and at least one matching entry; a total over nothing
    // would look like a finding, so the step loop gets the question instead.
    return plan.aggregate && plan.hasFilters() &&
           asker.withStore([&](ImportStore& s) { return Spending::answer(plan, s).count >= 1; });
}

Answer ChatAgent::answer(const Asker& asker, const std::string& question, const std::vector<ChatTurn>& earlier,
                         const std::string& today, const std::optional<std::vector<std::string>>& memories,
                         const std::optional<std::string>& summary, std::shared_ptr<const AnswerNow> hurry,
                         const Progress& onStep, const Asker::Pieces& onPiece, std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    // Chosen sources set the mode: a larger or smaller budget, no notes and no direct path, as the
    // question is about those documents.
    const bool notebook = asker.sources.has_value();
    ChatAgent agent(asker, today, asker.budget.tokens(notebook ? notebookBudget : libraryBudget));
    agent.summary = summary;
    agent.onStep = onStep;
    agent.hurry = std::move(hurry);
    agent.stop = stop;
    if (!notebook) {
        agent.memories = memories;
        std::string asked = question;
        // A follow-up such as "and in May?" can't be planned by itself, so it is first put as a
        // full question. Without earlier turns that model call is saved.
        if (!earlier.empty())
            asked =
                FollowUp::chosenQuestion(question, asker.generate(FollowUp::request(question, earlier, today), stop));
        if (agent.answersDirectly(asked)) {
            if (onStep) onStep("Adding up your documents");
            // The earlier turns are left empty because the question now stands by itself.
            Answer direct = asker.ask(asked, {}, today, onPiece, stop);
            if (direct.plan.aggregate == Aggregate::sum) {
                const SpendingAnswer spending =
                    asker.withStore([&](ImportStore& s) { return Spending::answer(direct.plan, s); });
                if (spending.count >= 1) {
                    const std::string table = "\n\n" + LedgerTool(agent).spendingTable(spending, direct.plan);
                    direct.answer += table;
                    // The answer's own text has had its chance to stream through ask, so only the
                    // table is sent; sending the whole text would repeat it.
                    if (onPiece) onPiece(table);
                }
            }
            direct.proposal.reset();
            direct.summary = agent.foldSummary(earlier);
            return direct;
        }
    }
    // The agent loop gets the question as the person put it, since run replays the earlier turns
    // for context.
    const std::string written = agent.run(question, earlier);
    const std::string checked = DraftCheck(agent).checkAnswer(written, onStep);
    std::string text = AnswerText::withoutPromptTags(checked);
    // The tables are chosen by the figures of the checked text, before any table is added, or
    // their own figures would count as stated by the answer.
    for (const std::string& table : DraftCheck(agent).ledgersForAnswer(checked)) text += "\n\n" + table;
    if (onPiece) onPiece(text);
    text = expandCitationRuns(text);
    // Read from the final text, so sources the model saw but didn't cite are left out below. Those
    // kept hold on to their numbers, which may leave gaps: an answer citing [1] and [4] returns
    // those two.
    const std::vector<std::int64_t> cited = citedNumbers(text);
    Answer result;
    result.question = question;
    result.plan = asker.limit(QuestionPlan(std::nullopt, question));
    result.plan.route = QuestionRoute::agent;
    result.answer = text;
    for (const Citation& citation : agent.citations)
        if (std::ranges::find(cited, citation.number) != cited.end()) result.citations.push_back(citation);
    result.summary = agent.foldSummary(earlier);
    result.proposal = agent.proposal;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace qor
