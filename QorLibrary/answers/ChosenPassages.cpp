/*
 * Builds one text per chosen document from its best-ranked chunks followed by its summary.
 * searchWithin counts the tokens of every chunk, takes the fitted summaries out of the budget,
 * ranks the chunks by meaning and by words, and lets allotChunkTokens divide what is left. Chunks
 * are then trimmed to their allotment and joined in document order, and the joined excerpts are
 * fitted once more. The chunk lists, summaries and results are matched by position, so they must
 * keep the order of the documents.
 */
#include "answers/ChosenPassages.h"

#include "answers/PassageBudget.h"

#include "store/ImportStore.h"
#include "store/chunks/ChunkStore.h"
#include "search/LibrarySearch.h"
#include "reading/PageReadError.h"
#include "reading/TokenBudget.h"
#include "search/VectorIndex.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace qor {

namespace {

// Chunk ids by meaning and by words within the documents, fused, then every chunk in document order.
std::vector<std::int64_t> rankedChunks(const LibrarySearch& search, const std::set<std::int64_t>& documents,
                                       const std::string& question,
                                       const std::vector<std::vector<StoredChunk>>& chunks) {
    search.embedMissingVectors();
    const std::vector<std::vector<float>> reply = search.embed({search.queryPrefix + question});
    const std::vector<float> query = reply.empty() ? std::vector<float>{} : reply.front();
    // The query vector's length goes to clearVectors; when that returns true, the index is
    // refreshed and the missing vectors are embedded again before any scores are taken. An empty
    // query vector skips this, as it has no length to compare.
    const bool cleared = !query.empty() && onLane(search.lane, *search.store, [&](ImportStore& s) {
        if (!s.chunks().clearVectors(static_cast<std::int64_t>(query.size()))) return false;
        search.vectors->refresh(s);
        return true;
    });
    if (cleared) search.embedMissingVectors();
    const std::vector<std::int64_t> byWords = onLane(search.lane, *search.store, [&](ImportStore& s) {
        // Brings vectors embedded since the last refresh into the index before scores reads it
        // below.
        search.vectors->refresh(s);
        return s.chunks().searchChunks(LibrarySearch::terms(question), std::numeric_limits<std::int64_t>::max(),
                                       documents);
    });
    std::vector<std::int64_t> byMeaning;
    for (const auto& [id, similarity] :
         search.vectors->scores(query, documents, std::numeric_limits<std::size_t>::max()))
        byMeaning.push_back(id);
    std::vector<std::int64_t> ranked = LibrarySearch::fuse({byMeaning, byWords});
    // This tail gives a rank even to chunks that neither search found, so they can still receive
    // tokens. Chunks that were found appear twice, which allotChunkTokens tolerates.
    for (const std::vector<StoredChunk>& document : chunks)
        for (const StoredChunk& chunk : document) ranked.push_back(chunk.id);
    return ranked;
}

std::int64_t valueOr0(const std::map<std::int64_t, std::int64_t>& table, std::int64_t key) {
    const auto found = table.find(key);
    return found == table.end() ? 0 : found->second;
}

} // namespace

// One sum per document, in the order of chunks; a chunk without a count adds 0.
std::vector<std::int64_t> tokenSums(const std::vector<std::vector<StoredChunk>>& chunks,
                                    const std::map<std::int64_t, std::int64_t>& tokens) {
    std::vector<std::int64_t> sums;
    for (const std::vector<StoredChunk>& document : chunks) {
        std::int64_t total = 0;
        for (const StoredChunk& chunk : document) total += valueOr0(tokens, chunk.id);
        sums.push_back(total);
    }
    return sums;
}

std::map<std::int64_t, std::int64_t> allotChunkTokens(const std::vector<std::vector<StoredChunk>>& chunks,
                                                      const std::vector<std::int64_t>& ranked,
                                                      const std::map<std::int64_t, std::int64_t>& tokens,
                                                      std::int64_t budget) {
    std::map<std::int64_t, std::size_t> rank;
    // emplace keeps an id's first position, so a repeat later in ranked cannot worsen its rank.
    for (std::size_t i = 0; i < ranked.size(); ++i) rank.emplace(ranked[i], i);
    const std::vector<std::int64_t> shares = fairShare(tokenSums(chunks, tokens), budget / 2);
    std::map<std::int64_t, std::int64_t> allotted;
    for (std::size_t d = 0; d < chunks.size(); ++d) {
        std::vector<StoredChunk> order = chunks[d];
        // Ranked chunks come first, best rank leading; unranked ones follow in document order
        // because the sort is stable.
        std::ranges::stable_sort(order, [&](const StoredChunk& a, const StoredChunk& b) {
            const auto ra = rank.find(a.id);
            const auto rb = rank.find(b.id);
            if (rb == rank.end()) return ra != rank.end();
            return ra != rank.end() && ra->second < rb->second;
        });
        std::int64_t left = shares[d];
        for (const StoredChunk& chunk : order) {
            if (left <= 0) break;
            // The last chunk reached may get only part of its tokens. With a budget of 1000 and a
            // share of 500, three chunks of 300 get 300, 200 and nothing, leaving 500 for the pass
            // below.
            const std::int64_t gift = std::min(left, valueOr0(tokens, chunk.id));
            allotted[chunk.id] += gift;
            left -= gift;
            budget -= gift;
        }
    }
    // Completes chunks across all documents by rank. In the same example the second chunk takes
    // its missing 100 and the third its 300, leaving 100. A chunk too large for the rest is passed
    // over, not cut, so a smaller one further down may still fit. Repeated ids do no harm: a
    // completed chunk misses nothing, and the budget never grows.
    for (const std::int64_t id : ranked) {
        const std::int64_t missing = valueOr0(tokens, id) - valueOr0(allotted, id);
        if (missing <= 0 || missing > budget) continue;
        allotted[id] = valueOr0(tokens, id);
        budget -= missing;
    }
    return allotted;
}

// summaries needs an entry for each document, empty if it has none, because both are read with the
// same index at the end.
std::vector<Asker::ReadText> ChosenPassages::searchWithin(const std::vector<std::int64_t>& documents,
                                                          const std::vector<std::string>& summaries,
                                                          const std::string& question, std::int64_t budget,
                                                          std::stop_token stop) const {
    const PassageBudget fitting(asker_);
    std::vector<std::vector<StoredChunk>> chunks;
    std::vector<std::string> passages;
    asker_.withStore([&](ImportStore& s) {
        for (const std::int64_t id : documents) chunks.push_back(s.chunks().documentChunks(id));
    });
    // The blank line is counted with each chunk, since the pieces are later joined by one.
    for (const std::vector<StoredChunk>& document : chunks)
        for (const StoredChunk& chunk : document) passages.push_back(chunk.text + "\n\n");
    const std::vector<std::int64_t> passageCounts = fitting.counted(passages, stop);
    std::map<std::int64_t, std::int64_t> tokens;
    // The counts come back as one flat list, so this loop must visit the chunks in the same order
    // as the one that filled passages.
    std::size_t next = 0;
    for (const std::vector<StoredChunk>& document : chunks)
        for (const StoredChunk& chunk : document) tokens[chunk.id] = passageCounts[next++];

    const std::vector<Asker::ReadText> fittedSummaries = fitting.fitTexts(summaries, budget / 2, stop);
    std::vector<std::string> headedSummaries;
    for (const Asker::ReadText& summary : fittedSummaries) headedSummaries.push_back(summary.text + "\n\n");
    const std::vector<std::int64_t> summaryCounts = fitting.counted(headedSummaries, stop);
    // The summaries were fitted without their blank lines, so on a tiny budget the recount can
    // exceed it; the floor of 0 keeps the allotment from going negative.
    const std::int64_t left =
        std::max<std::int64_t>(0, budget - std::accumulate(summaryCounts.begin(), summaryCounts.end(), 0LL));

    // rankedChunks takes no stop token, so a stop is checked just before and just after it.
    checkStop(stop);
    if (!asker_.search) throw ModelStepError("search: the library has no search");
    const std::vector<std::int64_t> ranked =
        rankedChunks(*asker_.search, {documents.begin(), documents.end()}, question, chunks);
    checkStop(stop);
    const std::map<std::int64_t, std::int64_t> allotted = allotChunkTokens(chunks, ranked, tokens, left);

    std::vector<std::string> excerpts;
    std::vector<std::int64_t> readOf;
    std::vector<std::int64_t> wholeOf;
    for (const std::vector<StoredChunk>& document : chunks) {
        std::vector<StoredChunk> kept;
        std::int64_t read = 0;
        std::int64_t whole = 0;
        // Copied by value because the text and context are changed here, while chunks stays as
        // read.
        for (StoredChunk chunk : document) {
            const std::int64_t share = valueOr0(allotted, chunk.id);
            read += share;
            whole += tokens[chunk.id];
            chunk.text = trimToShare(chunk.text, share, tokens[chunk.id]);
            // Only chunk.text was counted, so the context is emptied before chunkTexts gets the
            // chunk.
            chunk.context.clear();
            if (!chunk.text.empty()) kept.push_back(std::move(chunk));
        }
        std::string excerpt;
        for (const std::string& piece : chunkTexts(kept)) excerpt += (excerpt.empty() ? "" : "\n\n") + piece;
        excerpts.push_back(std::move(excerpt));
        readOf.push_back(read);
        wholeOf.push_back(whole);
    }
    // The joined excerpts are new text whose tokens have not been counted yet, so they are fitted
    // against the same budget again.
    const std::vector<Asker::ReadText> fitted = fitting.fitTexts(excerpts, left, stop);
    std::vector<Asker::ReadText> texts;
    for (std::size_t d = 0; d < documents.size(); ++d) {
        std::string text = fitted[d].text;
        if (!fittedSummaries[d].text.empty()) text += (text.empty() ? "" : "\n\n") + fittedSummaries[d].text;
        const bool cut = fitted[d].read < fitted[d].whole;
        // The read and whole figures cover chunks only, not the summary. If 600 of a document's
        // 900 tokens were allotted and the last fitting kept 550, it reports 550 of 900; with
        // nothing cut, 600 of 900.
        texts.push_back({text, cut ? std::min(fitted[d].read, readOf[d]) : readOf[d], wholeOf[d]});
    }
    return texts;
}

} // namespace qor
