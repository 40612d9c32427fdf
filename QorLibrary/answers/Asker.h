#pragma once

// The handle through which every way of answering reaches the library and the language model:
// the store, the search and the model calls as closures, optionally confined to the documents a
// notebook chose, with the question flow of a search answer. Calls block the calling thread; a
// requested stop ends them with ModelCancelled.

#include "records/AnswerRecords.h"
#include "store/StoreLane.h"
#include "records/ChatTurn.h"
#include "search/PromptBudget.h"
#include "records/QuestionPlan.h"
#include "search/SpendingAnswer.h"

#include <services/GenerationMessages.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ImportStore;
class LibraryModels;
struct LibrarySearch;

struct SearchResult;

// One way of answering's result before it becomes an Answer.
struct ComposedAnswer {
    std::string answer;
    std::optional<std::int64_t> value; // the exact figure of a listing or spending answer
    std::vector<Citation> citations;
    bool uncited = false; // the model cited no passage number
    bool matched = false; // the plan found passages, rows or amounts to answer from
    bool operator==(const ComposedAnswer&) const = default;

    bool empty() const { return citations.empty() && value.value_or(0) == 0; }
};

struct Asker {
    using Pieces = std::function<void(const std::string& piece)>;

    // A text fitted into its share of a budget: read tokens of whole; read == whole when uncut.
    struct ReadText {
        std::string text;
        std::int64_t read = 0;
        std::int64_t whole = 0;
        bool operator==(const ReadText&) const = default;
    };

    std::shared_ptr<ImportStore> store;
    std::shared_ptr<const LibrarySearch> search;
    std::function<GenerateReply(const GenerateRequest&, std::stop_token)> generate;
    // Each generated piece goes to the callback as it arrives, possibly on another thread.
    std::function<GenerateReply(const GenerateRequest&, const Pieces&, std::stop_token)> stream;
    // Token counts of the texts; a requested stop ends the count with ModelCancelled.
    std::function<std::vector<std::int64_t>(const std::vector<std::string>&, std::stop_token)> count;
    std::optional<std::set<std::int64_t>> sources; // a notebook's documents: nothing else is answered from
    // Every budget of the ways of answering, the chat agent's and the studio's, scaled to the session's context.
    PromptBudget budget;
    std::function<std::vector<DueItem>(ImportStore&, const std::string& today)> dueItems;
    // Where the store's reads and writes run; the model calls stay on the calling thread.
    StoreLane lane{};

    static Asker library(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models);

    // This asker with its store steps and its search's run through lane.
    Asker throughLane(StoreLane lane) const;
    // The step's result, run on the store through the lane.
    template <class Step>
    auto withStore(Step&& step) const {
        return onLane(lane, *store, std::forward<Step>(step));
    }

    Asker limited(const std::vector<std::int64_t>& documents) const;
    // The plan confined to the sources: its own documents that are sources, or all sources.
    QuestionPlan limit(QuestionPlan plan) const;

    // A document of at most this many characters is a hit's passage whole.
    static constexpr std::size_t wholePassageCharacters = 6000;
    // Hits per search, the passage budget of a search answer and the most one passage may take.
    static constexpr std::size_t searchHits = 15;
    static constexpr std::int64_t searchBudget = 18000;
    static constexpr std::int64_t passageTokens = 2000;
    static constexpr std::int64_t pagePassageTokens = 800;
    // Whether any hit bears on the question: one the reranker scores at the weak line or over, or
    // one at the embedder's far similarity or nearer; a hit with neither figure is not judged and
    // counts, nor is its similarity where the embedder's line is not known. The
    // reranker alone is not trusted to rule one out: a small one scores a passage asked about in
    // other words as low as one about something else. A request about the documents as a whole
    // ("Summarize my documents") bears on all of them, near or not, and a passage that prints every
    // word the question names a thing by bears on it.
    static bool anyRelevant(const std::string& question, const std::vector<SearchResult>& hits,
                            std::optional<double> farSimilarity);

    // One question about the library: listed, totalled exactly or answered from the passages a
    // search finds, loosened and said so when nothing is found. today is a "yyyy-MM-dd" day.
    Answer ask(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
               const Pieces& onPiece, std::stop_token stop = {}) const;
    QuestionPlan plan(const std::string& question, const std::string& today, std::stop_token stop = {}) const;
    ComposedAnswer run(const std::string& question, const QuestionPlan& plan, const std::string& today,
                       const Pieces& onPiece, std::stop_token stop) const;
    ComposedAnswer searchAnswer(const std::string& question, const QuestionPlan& plan, const std::string& today,
                                const Pieces& onPiece, std::stop_token stop) const;
    // The answer where no passage bears on the question: the not-found sentence, or the model's
    // answer from its own knowledge where it marks it so.
    ComposedAnswer withoutExcerpts(const std::string& question, const std::string& today, const Pieces& onPiece,
                                   std::stop_token stop) const;
    ComposedAnswer listAnswer(const QuestionPlan& plan) const;
    ComposedAnswer spendingAnswer(const std::string& question, const QuestionPlan& plan) const;
    static std::vector<Citation> spendingCitations(const SpendingAnswer& answer);
    static QuestionPlan relaxed(const QuestionPlan& plan);
    // The plan's dates are the period the question's own words name ("last month", "in March 2024").
    static bool ownPeriod(const QuestionPlan& plan, const std::string& question, const std::string& today);
    // The text that stands for a search hit: a short document whole, else up to three sibling groups.
    std::string passage(const SearchResult& hit) const;
};

} // namespace qor
