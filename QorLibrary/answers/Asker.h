#pragma once

// The handle through which every way of answering reaches the library and the language model:
// the store, the search and the model calls as closures, optionally confined to the documents a
// notebook chose. Calls block the calling thread; a requested stop ends them with ModelCancelled.

#include "records/AnswerRecords.h"
#include "store/chunks/ChunkStore.h"
#include "store/StoreLane.h"
#include "records/ChatTurn.h"
#include "search/PromptBudget.h"
#include "records/QuestionPlan.h"
#include "answers/Reading.h"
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

    // Document text in one answer prompt, in tokens of the service's own tokenizer.
    static constexpr std::int64_t passageBudget = 24000;
    // The chat's earlier turns put before a question or replayed to the agent: the newest that fit.
    static constexpr std::int64_t historyBudget = 4000;

    std::shared_ptr<ImportStore> store;
    std::shared_ptr<const LibrarySearch> search;
    std::function<GenerateReply(const GenerateRequest&, std::stop_token)> generate;
    // Each generated piece goes to the callback as it arrives, possibly on another thread.
    std::function<GenerateReply(const GenerateRequest&, const Pieces&, std::stop_token)> stream;
    // Token counts of the texts; a requested stop ends the count with ModelCancelled.
    std::function<std::vector<std::int64_t>(const std::vector<std::string>&, std::stop_token)> count;
    std::optional<std::set<std::int64_t>> sources; // a notebook's documents: nothing else is answered from
    // Every budget below, and those of the chat agent and the studio, scaled to the session's context.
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

    // The model's answer to the asking text from the citations, streamed to onPiece as written; a
    // not-found answer is held back and comes only in the result. chosen: the citations are the
    // documents the person chose, not search hits. today is a "yyyy-MM-dd" day.
    ComposedAnswer compose(const std::string& text, const std::vector<Citation>& citations, bool chosen,
                           const Pieces& onPiece, const std::string& today, std::stop_token stop = {}) const;
    // The answer with the check note on the file names it writes that no document of the library
    // bears; unchanged by an asker without a store.
    std::string withNameNote(const std::string& answer) const;
    // The text that stands for a search hit: a short document whole, else up to three sibling groups.
    std::string passage(const SearchResult& hit) const;
    // An answer from the model's own knowledge, with the chat's earlier turns.
    Answer chat(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
                const Pieces& onPiece, std::stop_token stop = {}) const;

    // Hits per search, the passage budget of a search answer and the most one passage may take.
    static constexpr std::size_t searchHits = 15;
    static constexpr std::int64_t searchBudget = 18000;
    static constexpr std::int64_t passageTokens = 2000;

    // One question about the library: listed, totalled exactly or answered from the passages a
    // search finds, loosened and said so when nothing is found. today is a "yyyy-MM-dd" day.
    Answer ask(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
               const Pieces& onPiece, std::stop_token stop = {}) const;
    QuestionPlan plan(const std::string& question, const std::string& today, std::stop_token stop = {}) const;
    ComposedAnswer run(const std::string& question, const QuestionPlan& plan, const std::string& today,
                       const Pieces& onPiece, std::stop_token stop) const;
    ComposedAnswer searchAnswer(const std::string& question, const QuestionPlan& plan, const std::string& today,
                                const Pieces& onPiece, std::stop_token stop) const;
    ComposedAnswer listAnswer(const QuestionPlan& plan) const;
    ComposedAnswer spendingAnswer(const std::string& question, const QuestionPlan& plan) const;
    static std::vector<Citation> spendingCitations(const SpendingAnswer& answer);
    static QuestionPlan relaxed(const QuestionPlan& plan);

    // Whole documents read at once, budget permitting, and answered; read part by part when the
    // first answer finds nothing or the question asks for totals or lists.
    ComposedAnswer answerFromDocuments(const std::string& question, const QuestionPlan& plan,
                                       const std::vector<ChatTurn>& turns, const std::string& today,
                                       const Pieces& onPiece, std::stop_token stop = {}) const;
    // Every source read part by part for the question, with the reading's progress and stop.
    Answer readEverything(const std::string& question, const std::vector<ChatTurn>& turns, Reading& reading,
                          const std::string& today, const Pieces& onPiece, std::stop_token stop = {}) const;

    // Long cited texts are read in parts of at most this many characters; shorter ones whole.
    static constexpr std::size_t partCharacters = 8000;
    static constexpr std::size_t readWholeCharacters = 1500;
    static constexpr const char* foundSchema =
        "{\"type\":\"object\",\"properties\":{\"sentences\":{\"type\":\"array\",\"maxItems\":8,\n"
        "  \"items\":{\"type\":\"string\"}}},\"required\":[\"sentences\"]}";

    std::int64_t partCount(const std::vector<std::string>& texts) const;
    // The citations with their long texts replaced by the sentences that bear on the question; a
    // long one that yields none is dropped; empty when no text was long. Only a stop of the model
    // call ends it (ModelCancelled): a part that fails is recorded and passed over.
    std::vector<Citation> readParts(const std::string& asked, const std::vector<Citation>& citations, Reading* reading,
                                    std::stop_token stop = {}) const;
    std::vector<std::string> readDocumentParts(const std::vector<std::string>& parts, const Citation& citation,
                                               const std::string& asked, Reading* reading, std::stop_token stop) const;
    std::vector<std::string> readPart(const std::string& part, const Citation& citation, const std::string& asked,
                                      std::stop_token stop) const;

    // The texts cut to a fair share of the budget each, counted again after cutting so that
    // together they never pass it.
    std::vector<ReadText> fitTexts(const std::vector<std::string>& texts, std::int64_t budget,
                                   std::stop_token stop = {}) const;
    // The texts cut to the given shares of their counted tokens, recounted and cut again while over.
    std::vector<ReadText> cutToShares(const std::vector<std::string>& texts, const std::vector<std::int64_t>& counts,
                                      const std::vector<std::int64_t>& shares, std::stop_token stop = {}) const;
    // One citation per document with text, in order, fitted into the passage budget; over budget,
    // the passages that a search within the documents ranks best. today is a "yyyy-MM-dd" day.
    std::vector<Citation> wholeDocumentCitations(const std::vector<std::int64_t>& documents,
                                                 const std::string& question, const std::vector<ChatTurn>& turns,
                                                 const std::string& today, std::stop_token stop = {}) const;
    std::vector<Citation> fitCitations(std::vector<Citation> citations, std::stop_token stop = {}) const;
    // Whole texts, with receipts of everything read.
    std::vector<Citation> documentCitations(const std::vector<std::int64_t>& documents,
                                            std::stop_token stop = {}) const;
    // Each document's card summary and the passages a search for the question ranks best, within
    // the budget; summaries take at most half of it.
    std::vector<ReadText> searchWithin(const std::vector<std::int64_t>& documents,
                                       const std::vector<std::string>& summaries, const std::string& question,
                                       std::int64_t budget, std::stop_token stop = {}) const;
    // The last eight turns, less the oldest of them while their lines pass the history budget.
    std::vector<ChatTurn> recentTurns(const std::vector<ChatTurn>& turns, std::stop_token stop = {}) const;
    // The question after the recent turns of the chat.
    std::string askingText(const std::string& question, const std::vector<ChatTurn>& turns,
                           std::stop_token stop = {}) const;
    // The documents' names and whole texts, in order.
    std::vector<std::pair<std::string, std::string>> documentTexts(const std::vector<std::int64_t>& documents) const;
};

// The fair share of the budget for each text and the text cut to it, in input order.
std::vector<Asker::ReadText> fitPassages(const std::vector<std::string>& texts, const std::vector<std::int64_t>& counts,
                                         std::int64_t budget);
// Tokens for chunks: half the budget spread fairly over the documents, each document's share given
// to its chunks in rank order, then whole chunks topped up in rank order while the budget lasts.
std::map<std::int64_t, std::int64_t> allotChunkTokens(const std::vector<std::vector<StoredChunk>>& chunks,
                                                      const std::vector<std::int64_t>& ranked,
                                                      const std::map<std::int64_t, std::int64_t>& tokens,
                                                      std::int64_t budget);
std::vector<std::int64_t> tokenSums(const std::vector<std::vector<StoredChunk>>& chunks,
                                    const std::map<std::int64_t, std::int64_t>& tokens);
// The totals rule and the conflicting-sources note applied to a written answer.
ComposedAnswer finishAnswer(ComposedAnswer answer, const std::string& question, const std::vector<Citation>& citations);
// "[n]" of a renumbered answer back to the n-th citation's earlier number; other n stay.
std::string mapCitationNumbers(const std::string& text, const std::vector<std::int64_t>& numbers);
// The reply's "sentences", none when it does not decode.
std::vector<std::string> decodeFound(const std::string& reply);
// The sentences that stand in the part, white space aside, of at least 12 characters.
std::vector<std::string> keptSentences(const std::vector<std::string>& sentences, const std::string& part);
GenerateRequest chatRequest(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today);
// The question after the last eight turns of the chat, when there are any.
std::string withHistory(const std::string& question, const std::vector<ChatTurn>& turns);

} // namespace qor
