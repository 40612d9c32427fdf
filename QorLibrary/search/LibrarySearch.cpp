#include "search/LibrarySearch.h"

#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/LibraryRowStore.h"
#include "reading/LibraryModels.h"
#include "reading/ModelSession.h"
#include "base/Regex.h"
#include "search/VectorIndex.h"
#include "database/LibraryDatabase.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace qor {

namespace {

// The first characters of a text, never cutting a character in two.
std::string prefixCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

// The longest start of a text within so many bytes, never cutting a character in two.
std::string prefixBytes(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t at = bytes;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return text.substr(0, at);
}

// What the reranker reads of a chunk.
std::string passageOf(const StoredChunk& chunk) {
    return prefixCharacters(chunk.context + "\n\n" + chunk.text, LibrarySearch::passageCharacters);
}

using Ranks = std::vector<std::pair<std::int64_t, double>>;

// The first ids of two full-text rankings of separate id ranges as one ranking: lower bm25 values
// first, equal ones lower id first, as the full-text index orders a ranking of the whole. Each
// ranking comes in that order already.
std::vector<std::int64_t> mergedRanks(const Ranks& a, const Ranks& b, std::size_t count) {
    Ranks all;
    all.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all), [](const auto& x, const auto& y) {
        return x.second != y.second ? x.second < y.second : x.first < y.first;
    });
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < all.size() && i < count; ++i) ids.push_back(all[i].first);
    return ids;
}

} // namespace

std::vector<SearchResult> SearchResult::keepStrong(const std::vector<SearchResult>& results) {
    std::vector<SearchResult> kept;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (i < 5 || !results[i].isWeak()) kept.push_back(results[i]);
    return kept;
}

nlohmann::ordered_json toJson(const SearchResult& result) {
    nlohmann::ordered_json json = {{"documentID", result.documentID},
                                   {"name", result.name},
                                   {"chunkID", result.chunkID},
                                   {"section", result.section},
                                   {"text", result.text}};
    if (result.score) json["score"] = *result.score;
    json["more"] = result.more;
    if (result.similarity) json["similarity"] = *result.similarity;
    return json;
}

SearchResult searchResultFromJson(const nlohmann::json& json) {
    SearchResult result;
    result.documentID = json.at("documentID").get<std::int64_t>();
    result.name = json.at("name").get<std::string>();
    result.chunkID = json.at("chunkID").get<std::int64_t>();
    result.section = json.at("section").get<std::string>();
    result.text = json.at("text").get<std::string>();
    if (json.contains("score") && !json.at("score").is_null()) result.score = json.at("score").get<double>();
    result.more = json.at("more").get<std::vector<std::int64_t>>();
    if (json.contains("similarity") && !json.at("similarity").is_null())
        result.similarity = json.at("similarity").get<double>();
    return result;
}

LibrarySearch LibrarySearch::library(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models) {
    LibrarySearch search{std::move(store), std::make_shared<VectorIndex>(), {}, {}};
    search.embed = [models](const std::vector<std::string>& texts) { return models->embed(texts); };
    std::tie(search.queryPrefix, search.documentPrefix) = models->session()->embeddingPrefixes();
    search.farSimilarity = models->session()->models().farSimilarity();
    if (models->reranks())
        search.rerank = [models](const std::string& query, const std::vector<std::string>& passages) {
            return models->rerank(query, passages);
        };
    return search;
}

void LibrarySearch::embedMissingVectors() const {
    // Each batch is stored before the next is asked, so a failure keeps what was made before it.
    using Waiting = std::vector<std::pair<std::int64_t, std::string>>;
    const auto inBatches = [this](const Waiting& waiting, auto set) {
        for (std::size_t start = 0; start < waiting.size(); start += embedBatch) {
            const std::size_t end = std::min(waiting.size(), start + embedBatch);
            std::vector<std::string> texts;
            for (std::size_t i = start; i < end; ++i) texts.push_back(waiting[i].second);
            const std::vector<std::vector<float>> vectors = embed(texts);
            onLane(lane, *store, [&](ImportStore& s) {
                for (std::size_t i = 0; i < vectors.size() && start + i < end; ++i)
                    set(s.chunks(), vectors[i], waiting[start + i].first);
            });
        }
    };
    inBatches(
        onLane(lane, *store,
               [this](ImportStore& s) {
                   // Once all are made again, the counts by which the index knows a library are
                   // as they were: it must see them emptied first.
                   if (s.chunks().clearVectorsMadeOtherwise() && vectors) vectors->refresh(s);
                   return s.chunks().chunksWithoutVectors(documentPrefix);
               }),
        [](ChunkStore& chunks, const std::vector<float>& vector, std::int64_t id) { chunks.setVector(vector, id); });
    // Each document's pages, once its chunks are embedded: the vector index ranks a chunk by its
    // document's nearness too. Pages that hold nothing get an empty vector and are not asked again.
    const Waiting documents =
        onLane(lane, *store, [this](ImportStore& s) { return s.chunks().documentsWithoutVectors(documentPrefix); });
    Waiting read;
    for (const auto& [document, text] : documents) {
        if (text.empty())
            onLane(lane, *store, [&](ImportStore& s) { s.chunks().setDocumentVector({}, document); });
        else
            read.emplace_back(document, text);
    }
    inBatches(read, [](ChunkStore& chunks, const std::vector<float>& vector, std::int64_t id) {
        chunks.setDocumentVector(vector, id);
    });
}

std::vector<std::int64_t> LibrarySearch::fuse(const std::vector<std::vector<std::int64_t>>& lists) {
    std::unordered_map<std::int64_t, double> fused;
    for (const auto& list : lists)
        for (std::size_t r = 0; r < list.size(); ++r) fused[list[r]] += 1.0 / (60.0 + static_cast<double>(r + 1));
    std::vector<std::pair<std::int64_t, double>> ordered(fused.begin(), fused.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::vector<std::int64_t> ids;
    ids.reserve(ordered.size());
    for (const auto& [id, score] : ordered) ids.push_back(id);
    return ids;
}

std::vector<StoredChunk> LibrarySearch::pickCandidates(const std::vector<StoredChunk>& chunks) {
    std::vector<bool> chosen(chunks.size(), false);
    std::vector<std::int64_t> seen;
    std::unordered_set<std::int64_t> seenSet;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (seenSet.count(chunks[i].documentID)) continue;
        if (seen.size() == candidateChunks) break;
        seen.push_back(chunks[i].documentID);
        seenSet.insert(chunks[i].documentID);
        chosen[i] = true;
    }
    std::size_t count = seen.size();
    const std::size_t leaders = std::min<std::size_t>(2, seen.size());
    for (std::size_t i = 0; i < chunks.size() && count < candidateChunks; ++i) {
        if (chosen[i] || std::find(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(leaders),
                                   chunks[i].documentID) == seen.begin() + static_cast<std::ptrdiff_t>(leaders))
            continue;
        chosen[i] = true;
        ++count;
    }
    std::vector<StoredChunk> picked;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chosen[i]) picked.push_back(chunks[i]);
    return picked;
}

std::vector<StoredChunk>
LibrarySearch::candidatesOf(const std::vector<std::int64_t>& fused,
                            const std::function<std::vector<StoredChunk>(const std::vector<std::int64_t>&)>& read) {
    // The fusion lists hundreds of chunks, each read with its text, and the candidates come from
    // the first 50 documents: once those are read, the rest would change nothing.
    std::vector<StoredChunk> chunks;
    std::unordered_set<std::int64_t> documents;
    for (std::size_t done = 0, piece = 2 * candidateChunks; done < fused.size() && documents.size() < candidateChunks;
         piece *= 2) {
        const auto from = fused.begin() + static_cast<std::ptrdiff_t>(done);
        const std::vector<std::int64_t> ids(from,
                                            from + static_cast<std::ptrdiff_t>(std::min(piece, fused.size() - done)));
        for (StoredChunk& chunk : read(ids)) {
            documents.insert(chunk.documentID);
            chunks.push_back(std::move(chunk));
        }
        done += ids.size();
    }
    return pickCandidates(chunks);
}

std::vector<LibrarySearch::Ranked> LibrarySearch::reranked(const std::vector<StoredChunk>& candidates,
                                                           const std::string& query) const {
    Scored none;
    return reranked(candidates, query, none);
}

std::vector<LibrarySearch::Ranked> LibrarySearch::reranked(const std::vector<StoredChunk>& candidates,
                                                           const std::string& query, Scored& scored) const {
    std::vector<Ranked> ranked;
    if (!rerank || candidates.empty()) {
        for (const StoredChunk& chunk : candidates) ranked.emplace_back(chunk, std::nullopt);
        return ranked;
    }
    std::vector<std::string> passages;
    for (const StoredChunk& chunk : candidates) passages.push_back(passageOf(chunk));
    const auto known = [&](std::size_t i) {
        const auto found = scored.find(candidates[i].id);
        return found != scored.end() && found->second.first == passages[i] ? &found->second.second : nullptr;
    };
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (!known(i)) missing.push_back(i);
    if (!missing.empty()) {
        std::vector<std::string> asked;
        for (std::size_t i : missing) asked.push_back(passages[i]);
        const std::vector<double> scores = rerank(prefixBytes(query, rerankQuestionBytes), asked);
        for (std::size_t j = 0; j < missing.size() && j < scores.size(); ++j)
            scored[candidates[missing[j]].id] = {passages[missing[j]], scores[j]};
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double* score = known(i);
        if (!score) break;
        ranked.emplace_back(candidates[i], *score);
    }
    // NaN from a model ranks last, keeping the order a strict one.
    auto key = [](const Ranked& r) { return std::isnan(*r.second) ? -HUGE_VAL : *r.second; };
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) { return key(a) > key(b); });
    return ranked;
}

std::vector<SearchResult> LibrarySearch::results(const std::vector<Ranked>& ranked, std::size_t limit) const {
    std::vector<std::int64_t> order;
    std::map<std::int64_t, std::vector<const Ranked*>> groups;
    for (const Ranked& entry : ranked) {
        auto& group = groups[entry.first.documentID];
        if (group.empty()) order.push_back(entry.first.documentID);
        group.push_back(&entry);
    }
    if (order.size() > limit) order.resize(limit);
    if (order.empty()) return {};
    const auto names = onLane(lane, *store, [&](ImportStore& s) {
        return s.chunks().documentNames(std::set<std::int64_t>(order.begin(), order.end()));
    });
    std::vector<SearchResult> results;
    for (std::int64_t document : order) {
        const auto& group = groups[document];
        const StoredChunk& best = group.front()->first;
        SearchResult result{document, "", best.id, best.section, best.text, group.front()->second, {}};
        if (auto name = names.find(document); name != names.end()) result.name = name->second;
        for (std::size_t i = 1; i < group.size(); ++i)
            if (group[i]->second && *group[i]->second >= SearchResult::weakScore)
                result.more.push_back(group[i]->first.id);
        results.push_back(std::move(result));
    }
    return results;
}

std::vector<SearchResult> LibrarySearch::search(const std::string& query, const std::optional<std::string>& keywords,
                                                const std::optional<std::set<std::int64_t>>& documents,
                                                std::size_t limit) const {
    embedMissingVectors();
    // Ranking every chunk that holds a common word takes long, and the word side needs nothing of
    // the meaning side: it runs beside the query's embedding and the vector scores. With a
    // reranker, the meaning side's best candidates are then reranked until the word side ends.
    // Without one, a store the caller owns, which has a read connection besides its own, ranks the
    // chunks above the middle id on it meanwhile and those up to the middle on its own once the
    // meaning side is done; with one, that second ranking would only take the reranker's cores.
    // A failure of either side ends the search, once the word side has ended too.
    // The word side ranks only the chunks of documents that hold most of the words: the fusion
    // ranks by place alone, so that a document holding one common word of a question would
    // otherwise stand as high as the nearest by meaning.
    const std::vector<std::string> words = terms(keywords.value_or(query));
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const bool early = rerank && !words.empty() && earlyCandidates > 0;
    const bool halves = !lane && !words.empty() && !early;
    const std::int64_t middle = halves ? store->chunks().chunkStats()[2] / 2 : lowest;
    Ranks upper, lower;
    std::vector<std::int64_t> byMeaning;
    std::unordered_map<std::int64_t, float> near;
    std::exception_ptr upperFailed;
    std::atomic<bool> wordsRunning = true;
    std::promise<std::set<std::int64_t>> heldBy;
    std::future<std::set<std::int64_t>> holding = heldBy.get_future();
    bool told = false;
    Scored scored;
    {
        std::jthread beside([&] {
            // The reranking is the search's longest part and the ranking need only end before the
            // early candidates run out: the ranking takes the cores the reranker leaves.
            if (early && !lane) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            auto rank = [&](ImportStore& s) {
                const std::set<std::int64_t> most = s.chunks().documentsHoldingMostWords(words, documents);
                heldBy.set_value(most);
                told = true;
                return s.chunks().rankChunks(words, wordCandidatesRead, most, halves ? middle + 1 : lowest, highest);
            };
            try {
                if (lane) {
                    upper = onLane(lane, *store, rank);
                } else {
                    LibraryDatabase::ReadingThread reading(store->database());
                    upper = rank(*store);
                }
            } catch (...) {
                upperFailed = std::current_exception();
                if (!told) heldBy.set_exception(upperFailed);
            }
            wordsRunning = false;
        });
        const std::vector<std::vector<float>> reply = embed({queryPrefix + query});
        const std::vector<float> queryVector = reply.empty() ? std::vector<float>{} : reply.front();
        // An embedder that gave no vector says nothing about the stored widths, and the vector side
        // then has nothing to compare: the words alone decide.
        const bool cleared = !queryVector.empty() && onLane(lane, *store, [&](ImportStore& s) {
            if (!s.chunks().clearVectors(static_cast<std::int64_t>(queryVector.size()))) return false;
            vectors->refresh(s);
            return true;
        });
        if (cleared) embedMissingVectors();
        onLane(lane, *store, [&](ImportStore& s) { vectors->refresh(s); });
        for (const auto& [id, similarity] : vectors->scores(queryVector, documents, vectorCandidates)) {
            byMeaning.push_back(id);
            near.emplace(id, similarity);
        }
        // The best chunk of each of the first documents by meaning: the fusion puts them near the top.
        std::vector<StoredChunk> first;
        if (early && wordsRunning) {
            const std::vector<std::int64_t> best(
                byMeaning.begin(),
                byMeaning.begin() + static_cast<std::ptrdiff_t>(std::min(byMeaning.size(), 4 * earlyCandidates)));
            std::unordered_set<std::int64_t> seen;
            for (StoredChunk& chunk : onLane(lane, *store, [&](ImportStore& s) { return s.chunks().chunks(best); }))
                if (first.size() < earlyCandidates && seen.insert(chunk.documentID).second)
                    first.push_back(std::move(chunk));
        }
        if (halves) lower = store->chunks().rankChunks(words, wordCandidatesRead, holding.get(), lowest, middle);
        const std::string question = prefixBytes(query, rerankQuestionBytes);
        for (std::size_t start = 0; start < first.size() && wordsRunning; start += earlyBatch) {
            std::vector<std::string> passages;
            for (std::size_t i = start; i < first.size() && i < start + earlyBatch; ++i)
                passages.push_back(passageOf(first[i]));
            const std::vector<double> scores = rerank(question, passages);
            if (scores.size() != passages.size()) {
                // A short reply: the fused candidates go to the reranker in one call, as they would alone.
                scored.clear();
                break;
            }
            for (std::size_t j = 0; j < passages.size(); ++j)
                scored[first[start + j].id] = {std::move(passages[j]), scores[j]};
        }
    }
    if (upperFailed) std::rethrow_exception(upperFailed);
    const std::vector<std::int64_t> byWords = mergedRanks(lower, upper, wordCandidatesKept);
    const std::vector<StoredChunk> candidates = candidatesOf(fuse({byMeaning, byWords}), [&](const auto& ids) {
        return onLane(lane, *store, [&](ImportStore& s) { return s.chunks().chunks(ids); });
    });
    std::vector<SearchResult> found = results(reranked(candidates, query, scored), limit);
    // How near each document came by meaning, for the callers that judge whether anything was found.
    std::unordered_map<std::int64_t, double> nearest;
    for (const StoredChunk& chunk : candidates)
        if (const auto it = near.find(chunk.id); it != near.end()) {
            const auto [at, added] = nearest.emplace(chunk.documentID, it->second);
            if (!added) at->second = std::max(at->second, static_cast<double>(it->second));
        }
    for (SearchResult& result : found)
        if (const auto it = nearest.find(result.documentID); it != nearest.end()) result.similarity = it->second;
    return found;
}

std::vector<LibraryRow> matchingRows(const std::string& text, ImportStore& store,
                                     const std::optional<LibrarySearch>& search,
                                     const std::function<bool()>& embedderLoaded) {
    std::vector<LibraryRow> rows = store.rows().libraryRows(text);
    if (rows.size() > 4 || !search || LibrarySearch::terms(text).empty() || !embedderLoaded()) return rows;
    std::vector<SearchResult> found;
    try {
        LibrarySearch plain = *search;
        plain.rerank = nullptr;
        found = plain.search(text, std::nullopt, std::nullopt, 10);
    } catch (const std::exception&) {
        return rows;
    }
    std::set<std::int64_t> listed;
    for (const LibraryRow& row : rows) listed.insert(row.id);
    std::map<std::int64_t, LibraryRow> all;
    for (LibraryRow& row : store.rows().libraryRows()) all.emplace(row.id, std::move(row));
    for (const SearchResult& result : found) {
        auto row = all.find(result.documentID);
        if (row == all.end() || !listed.insert(result.documentID).second) continue;
        rows.push_back(row->second);
    }
    return rows;
}

} // namespace qor
