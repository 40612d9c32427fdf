// The agent's tools over the library, but for the spending total, which the ledger tool gives.

#include "answers/AgentTools.h"

#include "answers/AnswerText.h"
#include "answers/LedgerTool.h"
#include "answers/PassageBudget.h"
#include "answers/SpendingSentences.h"
#include "store/ImportStore.h"
#include "store/cards/PeopleStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/LibraryRowStore.h"
#include "search/LibrarySearch.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "base/Regex.h"
#include "reading/TokenBudget.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <map>

namespace qor {

namespace {

// A search whose best hit scores below this marks the agent's results as thin.
constexpr double thinScore = 0.3;
constexpr std::size_t mostDue = 40;
constexpr std::size_t mostPeople = 20;
constexpr std::int64_t calendarDays = 366;
// A rough rate that lets readDocument size its text without counting tokens; fitPassage counts
// them instead.
constexpr std::int64_t charactersPerToken = 4;

const char* const notInNotebook = "Not available in a notebook.";

std::string joinedLines(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? separator : "") + lines[i];
    return text;
}

// The calendar type takes care of month ends and leap years: 2026-01-31 and 366 days give
// 2027-02-01. A day that can't be read comes back unchanged.
std::string dayAfter(const std::string& today, std::int64_t days) {
    const auto day = SpendingSentences::dayDate(today);
    if (!day) return today;
    const std::chrono::year_month_day date(*day + std::chrono::days(days));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Case and diacritics ignored: decomposed, marks dropped, case folded.
std::string foldedForSearch(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If ICU fails here or in the next step, the text is only lowercased and keeps its accents.
    if (U_FAILURE(status)) return lowered(text);
    const UText16 decomposed = nfd->normalize(u16(text), status);
    if (U_FAILURE(status)) return lowered(text);
    UText16 kept;
    // Steps by code point, so a surrogate pair is read whole. "Müller" ends up as "muller".
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1))
        if (u_charType(decomposed.char32At(i)) != U_NON_SPACING_MARK) kept.append(decomposed.char32At(i));
    return utf8(kept.foldCase(U_FOLD_CASE_DEFAULT));
}

} // namespace

// The tool is picked by its exact name. An unknown name is answered in words the model can read,
// not with an exception, and a missing query counts as an empty one.
std::string AgentTools::dispatch(const ChatAgent::Step& step) {
    if (step.tool == "search_documents") return searchDocuments(step.query.value_or(""));
    if (step.tool == "read_document") return readDocument(step.document);
    if (step.tool == "list_sources") return listSources();
    if (step.tool == "ledger_total") return LedgerTool(agent_).ledgerTotal(step);
    if (step.tool == "calendar") return calendar(step);
    if (step.tool == "people") return people(step.query.value_or(""));
    return "No such tool.";
}

std::string AgentTools::fitPassage(const std::string& passage) {
    const std::vector<std::int64_t> counts = agent_.asker.count({passage}, agent_.stop);
    const std::int64_t tokens = counts.empty() ? 0 : counts.front();
    // The smallest of three limits applies: the passage's own tokens, what is left of the budget
    // and the cap for a tool. With 600 left, a passage of 900 gets at most 600. The floor of zero
    // keeps a negative limit from adding to the budget below.
    const std::int64_t allotted =
        std::max<std::int64_t>(0, std::min({tokens, agent_.left, agent_.asker.budget.tokens(toolTokens)}));
    agent_.left -= allotted;
    if (allotted >= tokens) return passage;
    // The cut is recounted: a passage never takes more of the budget than it was allotted.
    return PassageBudget(agent_.asker).cutToShares({passage}, {tokens}, {allotted}, agent_.stop).front().text;
}

// The store first names the documents the plan allows, and the search looks only among those. Each
// hit is then fitted to the budget in order, so earlier hits take their share first.
std::string AgentTools::searchDocuments(const std::string& query) {
    const QuestionPlan plan = agent_.asker.limit(QuestionPlan(std::nullopt, query));
    const std::vector<std::int64_t> allowed =
        agent_.asker.withStore([&](ImportStore& s) { return Spending::documentIDs(plan, false, s); });
    // A library without a search raises an error, whereas a search without hits is an ordinary
    // reply.
    if (!agent_.asker.search) throw ModelStepError("search: the library has no search");
    const std::vector<SearchResult> hits = SearchResult::keepStrong(agent_.asker.search->search(
        query, std::nullopt, std::set<std::int64_t>(allowed.begin(), allowed.end()), Asker::searchHits));
    // A notebook's documents are the question's by choice, however far a search finds them.
    if (hits.empty() || (!agent_.asker.sources && !Asker::anyRelevant(query, hits, agent_.asker.search->farSimilarity)))
        return "Nothing found.";
    // Only the first hit is looked at, and a hit without a score changes nothing. The mark is set
    // here and not taken back by a later, better search.
    if (hits.front().score && *hits.front().score < thinScore) agent_.thin = true;
    std::vector<std::string> entries;
    for (const SearchResult& hit : hits) {
        const std::string fitted = fitPassage(agent_.asker.passage(hit));
        // Skipped before a number is asked for, so a hit with no text to show doesn't become a
        // source through this call.
        if (fitted.empty()) continue;
        const std::int64_t number = agent_.sourceNumber(hit.documentID, hit.name, hit.section, fitted);
        entries.push_back("[" + std::to_string(number) + "] " + hit.name + "\n" + fitted);
    }
    return entries.empty() ? "Nothing found." : joinedLines(entries, "\n\n");
}

// The number must be one already given to a source in this chat's citations. A missing number
// matches none of them, and a citation with document 0 has no document to read, so both get the
// same reply.
std::string AgentTools::readDocument(std::optional<std::int64_t> number) {
    const auto citation =
        std::ranges::find_if(agent_.citations, [&](const Citation& each) { return number && each.number == *number; });
    if (citation == agent_.citations.end() || citation->documentID == 0)
        return "No such source. Use a number from a result.";
    const std::string text =
        agent_.asker.withStore([&](ImportStore& s) { return s.chunks().documentText(citation->documentID); });
    if (text.empty()) return "This source has no text.";
    // With no budget left this is zero and the reply is an empty text.
    const std::int64_t tokens =
        std::max<std::int64_t>(0, std::min(agent_.left, agent_.asker.budget.tokens(toolTokens)));
    const std::string kept(TextCharacters(text).slice(0, static_cast<std::size_t>(tokens * charactersPerToken)));
    // Charges for what was kept, not for what was allowed, so a short document costs only its own
    // length. The division rounds down: 403 characters cost 100 tokens.
    agent_.left -= static_cast<std::int64_t>(characterCount(kept)) / charactersPerToken;
    return kept;
}

// Counts saved documents under a key of year and type, such as "2025 unread: 3". The map sorts the
// keys, so years rise and "undated" follows them. In a notebook only its own documents count.
std::string AgentTools::listSources() {
    std::map<std::string, std::int64_t> groups;
    for (const LibraryRow& row : agent_.asker.withStore([](ImportStore& s) { return s.rows().libraryRows(); })) {
        if (row.status != ImportStatus::saved || (agent_.asker.sources && !agent_.asker.sources->contains(row.id)))
            continue;
        const std::string year = row.date ? row.date->substr(0, 4) : "undated";
        ++groups[year + " " + row.type.value_or("unread")];
    }
    std::vector<std::string> lines;
    for (const auto& [key, count] : groups) lines.push_back(key + ": " + std::to_string(count));
    return joinedLines(lines, "\n");
}

// One row can give up to three items: due, expiring and starting. Only the due item carries an
// amount.
std::vector<DueItem> AgentTools::libraryDueItems() {
    std::vector<DueItem> items;
    for (const LibraryRow& row : agent_.asker.withStore([](ImportStore& s) { return s.rows().libraryRows(); })) {
        if (row.status != ImportStatus::saved) continue;
        // The issuer is preferred, then the title, then the file's name.
        const std::string name = row.issuer ? *row.issuer : row.title ? *row.title : row.name;
        if (row.dueDate) items.push_back({*row.dueDate, name, "due", row.totalCents, row.id, row.name, row.date});
        if (row.expiresAt) {
            const std::optional<ExpiryKind> kind =
                row.expiresKind ? fromRawValue<ExpiryKind>(*row.expiresKind) : std::nullopt;
            // A missing or unknown kind still gives an item, with the plain word "expires".
            const std::string title = kind ? lowered(std::string(Expiry::title(*kind))) : "expires";
            items.push_back({*row.expiresAt, name, title, std::nullopt, row.id, row.name, row.date});
        }
        if (row.startsAt)
            items.push_back({*row.startsAt, name, "subscription starts", std::nullopt, row.id, row.name, row.date});
    }
    return items;
}

// Dates are compared as text, which is date order only because they are written yyyy-MM-dd with
// leading zeros. Without dates in the step, the range runs from today for 366 days.
std::string AgentTools::calendar(const ChatAgent::Step& step) {
    if (agent_.asker.sources) return notInNotebook;
    const std::string from = step.from.value_or(agent_.today);
    // Counted from today even when the step names another start.
    const std::string to = step.to.value_or(dayAfter(agent_.today, calendarDays));
    // The application's own source of due items takes the place of the library's rows when it is
    // set; the two are not merged.
    std::vector<DueItem> items =
        agent_.asker.dueItems
            ? agent_.asker.withStore([&](ImportStore& s) { return agent_.asker.dueItems(s, agent_.today); })
            : libraryDueItems();
    // Both ends belong to the range.
    std::erase_if(items, [&](const DueItem& item) { return item.date < from || item.date > to; });
    // Sorted before the cut at 40, so the soonest are kept; items of the same day keep the order
    // they came in.
    std::ranges::stable_sort(items, {}, &DueItem::date);
    if (items.empty()) return "Nothing due in those dates. Search the documents before you say it isn't there.";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < items.size() && i < mostDue; ++i) {
        const DueItem& item = items[i];
        std::string line;
        // An item without a document, its number below 1, is listed without a source to cite.
        if (item.documentID >= 1)
            line = "[" +
                   std::to_string(agent_.sourceNumber(item.documentID, item.file, "", "", std::nullopt, item.date)) +
                   "] ";
        line += item.date + " " + item.name + " " + item.kind;
        if (item.cents) line += " " + AnswerText::money(*item.cents);
        if (item.dated) line += ", document dated " + *item.dated;
        lines.push_back(std::move(line));
    }
    // Tells the model the list is cut, for example "The first 40 of 57 are shown."
    if (items.size() > mostDue)
        lines.push_back("The first " + std::to_string(mostDue) + " of " + std::to_string(items.size()) + " are shown.");
    return joinedLines(lines, "\n");
}

std::string AgentTools::people(const std::string& query) {
    if (agent_.asker.sources) return notInNotebook;
    std::vector<GraphEntity> entities = agent_.asker.withStore([](ImportStore& s) { return s.people().entityGraph(); });
    // Query and names are folded alike and matched anywhere in the name, so "muller" finds
    // "Müller". An empty query keeps everyone.
    if (!query.empty()) {
        const std::string wanted = foldedForSearch(query);
        std::erase_if(entities, [&](const GraphEntity& entity) {
            return foldedForSearch(entity.name).find(wanted) == std::string::npos;
        });
    }
    // Those with the most documents come first, so the cut at 20 below drops the least documented;
    // ties keep their order.
    std::ranges::stable_sort(entities, std::greater<>(), [](const GraphEntity& e) { return e.documents.size(); });
    if (entities.empty()) return "Nobody found.";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entities.size() && i < mostPeople; ++i) {
        const GraphEntity& entity = entities[i];
        std::string line = entity.name;
        // The first role with a text is shown, and a name without one stands alone.
        const auto role = std::ranges::find_if(entity.roles, [](const auto& each) { return !each.second.empty(); });
        if (role != entity.roles.end()) line += " (" + role->second + ")";
        lines.push_back(line + ", " + std::to_string(entity.documents.size()) + " documents");
    }
    return joinedLines(lines, "\n");
}

} // namespace qor
