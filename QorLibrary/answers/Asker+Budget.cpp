// Whole documents and found passages fitted into the token budget of one answer prompt, and the
// chat's earlier turns put before a question.

#include "answers/Asker.h"

#include "answers/FollowUp.h"
#include "store/ImportStore.h"
#include "store/records/NotebookStore.h"
#include "store/chunks/ChunkStore.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "reading/TokenBudget.h"

#include <numeric>

namespace qor {

namespace {

constexpr std::size_t historyTurns = 8;
constexpr std::size_t historyAnswerCharacters = 1500;
// A cut follows the character share of the counted tokens; a text whose tail packs more tokens
// per character than its head comes out over its share and is cut again, a few times at most.
constexpr int recuts = 4;

// Callers pair texts and counts by index, so a list of another length is refused here rather than
// read out of step. No texts means no model call.
std::vector<std::int64_t> countedTexts(const Asker& asker, const std::vector<std::string>& texts,
                                       std::stop_token stop) {
    if (texts.empty()) return {};
    std::vector<std::int64_t> counts = asker.count(texts, stop);
    if (counts.size() != texts.size()) throw ModelStepError("count: the model gave no token counts");
    return counts;
}

// The 0LL start makes the addition run in 64 bits; a plain 0 would add in int.
std::int64_t sum(const std::vector<std::int64_t>& values) { return std::accumulate(values.begin(), values.end(), 0LL); }

// The fitted texts, each recounted after its cut and cut again while over its share.
std::vector<Asker::ReadText> fitCounted(const Asker& asker, const std::vector<std::string>& texts,
                                        const std::vector<std::int64_t>& counts, std::int64_t budget,
                                        std::stop_token stop) {
    return asker.cutToShares(texts, counts, fairShare(counts, budget), stop);
}

} // namespace

// Cuts each text to its share by an estimate, then has the model count what was cut and cuts again
// where the estimate was too generous. texts, counts and shares must run in parallel, and the
// result keeps their order.
std::vector<Asker::ReadText> Asker::cutToShares(const std::vector<std::string>& texts,
                                                const std::vector<std::int64_t>& counts,
                                                const std::vector<std::int64_t>& shares, std::stop_token stop) const {
    std::vector<ReadText> fitted;
    for (std::size_t i = 0; i < texts.size(); ++i)
        fitted.push_back({trimToShare(texts[i], shares[i], counts[i]), shares[i], counts[i]});
    std::vector<std::size_t> pending;
    // Uncut texts already have an exact count, and empty ones have nothing left to cut, so neither
    // costs another count.
    for (std::size_t i = 0; i < fitted.size(); ++i)
        if (fitted[i].read < fitted[i].whole && !fitted[i].text.empty()) pending.push_back(i);
    for (int pass = 0; !pending.empty(); ++pass) {
        // Passes 0 to 3 recount and cut. A text that is still pending after them is emptied, so
        // that it can't push the prompt over its budget.
        if (pass == recuts) {
            for (const std::size_t i : pending) fitted[i].text.clear();
            break;
        }
        std::vector<std::string> cut;
        for (const std::size_t i : pending) cut.push_back(fitted[i].text);
        const std::vector<std::int64_t> recounted = countedTexts(*this, cut, stop);
        std::vector<std::size_t> over;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            ReadText& text = fitted[pending[k]];
            if (recounted[k] <= text.read) continue;
            // The count is overstated by a little more on each pass, so the cut lands slightly
            // under the share and the loop moves on. With a share of 100 and a recount of 110,
            // pass 0 trims as 100 of 111, and a recount of 110 on pass 1 would trim as 100 of 112.
            text.text = trimToShare(text.text, text.read, recounted[k] + pass + 1);
            // Still pending, because the new cut is an estimate as well and has to be counted on
            // the next pass.
            if (!text.text.empty()) over.push_back(pending[k]);
        }
        pending = std::move(over);
    }
    return fitted;
}

namespace {

Citation documentCitation(std::int64_t number, std::int64_t documentID, const std::string& name,
                          const Asker::ReadText& text) {
    Citation citation;
    citation.number = number;
    citation.documentID = documentID;
    citation.name = name;
    citation.text = text.text;
    // Keeps the token share beside the full token count, so a reader of the citation can tell that
    // only part of the document was used.
    citation.reading = SourceRead{name, text.read, text.whole};
    return citation;
}

// All three lists must run parallel to documents, with entries for the empty ones too.
std::vector<Citation> citationsOf(const std::vector<std::int64_t>& documents,
                                  const std::vector<std::pair<std::string, std::string>>& whole,
                                  const std::vector<Asker::ReadText>& texts) {
    std::vector<Citation> citations;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // Documents without text get no citation, and the numbers close up: with the second of
        // three empty, the others become 1 and 2. The test is on the whole text, so a document
        // whose fitted text came out empty is still cited.
        if (whole[i].second.empty()) continue;
        citations.push_back(
            documentCitation(static_cast<std::int64_t>(citations.size()) + 1, documents[i], whole[i].first, texts[i]));
    }
    return citations;
}

} // namespace

// Cuts once by the estimate and never asks the model, unlike cutToShares, so a text that was cut
// may come out somewhat over its share.
std::vector<Asker::ReadText> fitPassages(const std::vector<std::string>& texts, const std::vector<std::int64_t>& counts,
                                         std::int64_t budget) {
    const std::vector<std::int64_t> shares = fairShare(counts, budget);
    std::vector<Asker::ReadText> fitted;
    for (std::size_t i = 0; i < texts.size(); ++i)
        fitted.push_back({trimToShare(texts[i], shares[i], counts[i]), shares[i], counts[i]});
    return fitted;
}

namespace {

// Only the answer is shortened; the question goes in whole. recentTurns counts this same text, so
// what it measures is what withHistory writes.
std::string historyLine(const ChatTurn& turn) {
    return "User: " + turn.question +
           "\nAssistant: " + std::string(TextCharacters(turn.answer).slice(0, historyAnswerCharacters));
}

} // namespace

std::string withHistory(const std::string& question, const std::vector<ChatTurn>& turns) {
    if (turns.empty()) return question;
    std::string lines;
    // Starts at the eighth turn from the end: with 10 turns, index 2. The subtraction is guarded
    // because size_t would wrap round for a shorter chat.
    for (std::size_t i = turns.size() > historyTurns ? turns.size() - historyTurns : 0; i < turns.size(); ++i)
        lines += (lines.empty() ? "" : "\n") + historyLine(turns[i]);
    return "Earlier in this chat:\n" + lines + "\n\nNow: " + question;
}

// Keeps the newest turns that fit the history budget, after the limit of eight, so no more than
// eight are sent to be counted.
std::vector<ChatTurn> Asker::recentTurns(const std::vector<ChatTurn>& turns, std::stop_token stop) const {
    const auto from = turns.size() > historyTurns ? turns.end() - historyTurns : turns.begin();
    std::vector<ChatTurn> recent(from, turns.end());
    std::vector<std::string> lines;
    for (const ChatTurn& turn : recent) lines.push_back(historyLine(turn));
    const std::vector<std::int64_t> counts = countedTexts(*this, lines, stop);
    std::int64_t used = 0;
    // Walks back from the newest turn and stops at the first that doesn't fit, so the kept turns
    // have no gap. With a budget of 100 and counts of 70, 50 and 40, the last two stay. If the
    // newest alone is too long, none does.
    std::size_t first = recent.size();
    while (first > 0 && used + counts[first - 1] <= budget.tokens(historyBudget)) used += counts[--first];
    recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(first));
    return recent;
}

std::string Asker::askingText(const std::string& question, const std::vector<ChatTurn>& turns,
                              std::stop_token stop) const {
    return withHistory(question, recentTurns(turns, stop));
}

// Counts all texts in one call; after that, just the ones that were cut are counted again.
std::vector<Asker::ReadText> Asker::fitTexts(const std::vector<std::string>& texts, std::int64_t budget,
                                             std::stop_token stop) const {
    return fitCounted(*this, texts, countedTexts(*this, texts, stop), budget, stop);
}

// Gives one entry per ID in the order asked for, and an unknown name becomes an empty string
// instead of a missing entry, because callers match the result to documents by index.
std::vector<std::pair<std::string, std::string>>
Asker::documentTexts(const std::vector<std::int64_t>& documents) const {
    return withStore([&](ImportStore& s) {
        const std::map<std::int64_t, std::string> names =
            s.chunks().documentNames({documents.begin(), documents.end()});
        std::vector<std::pair<std::string, std::string>> texts;
        for (const std::int64_t id : documents) {
            const auto name = names.find(id);
            texts.emplace_back(name == names.end() ? "" : name->second, s.chunks().documentText(id));
        }
        return texts;
    });
}

// Tries the whole texts first, then a search inside the documents, and falls back to a fair share
// of each document when the search can't be done. A failed model step therefore costs precision,
// not the answer; a failure of the first count still reaches the caller.
std::vector<Citation> Asker::wholeDocumentCitations(const std::vector<std::int64_t>& documents,
                                                    const std::string& question, const std::vector<ChatTurn>& turns,
                                                    const std::string& today, std::stop_token stop) const {
    const std::vector<std::pair<std::string, std::string>> whole = documentTexts(documents);
    const std::map<std::int64_t, std::string> summaryOf = withStore([&](ImportStore& s) {
        return s.notebooks().cardSummaries({documents.begin(), documents.end()});
    });
    std::vector<std::string> texts;
    std::vector<std::string> summaries;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        texts.push_back(whole[i].second);
        const auto summary = summaryOf.find(documents[i]);
        // A document without a summary gets an empty one, so the list stays in step with
        // documents.
        summaries.push_back(summary == summaryOf.end() ? "" : summary->second);
    }
    const std::vector<std::int64_t> counts = countedTexts(*this, texts, stop);
    const std::int64_t documentBudget = budget.tokens(passageBudget);
    // When everything fits there is no need to rewrite the question or search, and no further
    // model call is made.
    if (sum(counts) <= documentBudget) return citationsOf(documents, whole, fitPassages(texts, counts, documentBudget));

    // With earlier turns, the question may lean on them, so the model is asked for one that can be
    // searched with. Without turns it is used as it stands.
    std::string asked = question;
    if (!turns.empty()) {
        try {
            asked = FollowUp::chosenQuestion(question, generate(FollowUp::request(question, turns, today), stop));
        } catch (const ModelCancelled&) {
            // Cancelling has to be handled ahead of the general case, or a stopped question could
            // go on into the fallback and its model calls.
            throw ModelCancelled();
        } catch (const std::exception&) {
            return citationsOf(documents, whole, fitCounted(*this, texts, counts, documentBudget, stop));
        }
    }
    // There is nothing to search for, so each document gets its fair share instead.
    if (asked.empty()) return citationsOf(documents, whole, fitCounted(*this, texts, counts, documentBudget, stop));
    try {
        // searchWithin has to return one text per document in the same order, because citationsOf
        // pairs them by index.
        return citationsOf(documents, whole, searchWithin(documents, summaries, asked, documentBudget, stop));
    } catch (const ModelCancelled&) {
        throw ModelCancelled();
    } catch (const std::exception&) {
        return citationsOf(documents, whole, fitCounted(*this, texts, counts, documentBudget, stop));
    }
}

// Only the texts change. Numbers and order stay, so references to a citation remain valid even
// when its text was cut to nothing.
std::vector<Citation> Asker::fitCitations(std::vector<Citation> citations, std::stop_token stop) const {
    std::vector<std::string> texts;
    for (const Citation& citation : citations) texts.push_back(citation.text);
    const std::vector<ReadText> fitted = fitTexts(texts, budget.tokens(passageBudget), stop);
    for (std::size_t i = 0; i < citations.size(); ++i) citations[i].text = fitted[i].text;
    return citations;
}

// Gives the documents uncut, whatever the passage budget is; a caller that puts them in a prompt
// must see to the size. The counts are taken just to fill in the reading.
std::vector<Citation> Asker::documentCitations(const std::vector<std::int64_t>& documents, std::stop_token stop) const {
    const std::vector<std::pair<std::string, std::string>> whole = documentTexts(documents);
    std::vector<std::string> texts;
    for (const auto& [name, text] : whole) texts.push_back(text);
    const std::vector<std::int64_t> counts = countedTexts(*this, texts, stop);
    std::vector<ReadText> read;
    // Read and whole are the same count, which marks the document as read in full.
    for (std::size_t i = 0; i < texts.size(); ++i) read.push_back({texts[i], counts[i], counts[i]});
    return citationsOf(documents, whole, read);
}

} // namespace qor
