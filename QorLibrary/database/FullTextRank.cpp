#include "database/FullTextRank.h"

#include "database/SQLConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qor {

namespace {

// What a ranking keeps from its first row to its last: the phrases' weights over the whole index
// and the rows' token counts, kept for the connection or read by a cursor, which the matches visit
// in rising rowid.
struct Ranking {
    std::shared_ptr<const std::vector<std::uint32_t>> keptSizes; // by rowid from sizesFrom, when kept
    sqlite3_int64 sizesFrom = 0;
    std::vector<double> idf;
    std::vector<double> frequency;
    std::vector<double> weights; // the row's, by column
    double averageTokens = 0;
    sqlite3_stmt* sizes = nullptr;
    bool sizeRow = false; // the cursor stands on a row
    sqlite3_int64 sizeID = 0;
    ~Ranking() { sqlite3_finalize(sizes); }
};

// A row's token count: its columns' counts, one varint each.
int tokensOf(const unsigned char* data, int bytes) {
    std::uint64_t total = 0;
    for (int at = 0; at < bytes;) {
        std::uint64_t value = 0;
        for (int i = 0; at < bytes; ++i) {
            const unsigned char byte = data[at++];
            if (i == 8) {
                value = (value << 8) | byte;
                break;
            }
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80)) break;
        }
        total += value;
    }
    return static_cast<int>(total);
}

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* count) {
    ++*static_cast<sqlite3_int64*>(count);
    return SQLITE_OK;
}

// The rows each phrase matches and the tokens of each row, as a connection last counted them:
// counting walks every row of a common word, and searches ask the same words again and again.
// They hold while the library's committed content is what it was when they were counted.
struct KeptCounts {
    unsigned dataVersion = 0;
    sqlite3_int64 rows = -1, tokens = -1;
    std::unordered_map<std::string, sqlite3_int64> hits; // by the phrase's tokens
    // Each row's token count by rowid from sizesFrom, read in one walk for the rankings that visit
    // most rows; missingSize where no row has the id.
    std::shared_ptr<const std::vector<std::uint32_t>> sizes;
    sqlite3_int64 sizesFrom = 0;
};

constexpr std::uint32_t missingSize = 0xffffffff;

// Whether a MATCH expression is only quoted phrases joined by OR, as the chunk store writes it:
// none of its phrases is then a prefix, held to a column or a column's start, or near another,
// and its tokens alone say which rows it matches.
bool plainPhrases(std::string_view match) {
    for (std::size_t at = 0;;) {
        if (at >= match.size() || match[at] != '"') return false;
        const std::size_t close = match.find('"', at + 1);
        if (close == std::string_view::npos) return false;
        at = close + 1;
        if (at == match.size()) return true;
        if (match.substr(at, 4) != " OR ") return false;
        at += 4;
    }
}

// The phrase's tokens, each after its length, so that no two phrases share a key.
int phraseKey(const Fts5ExtensionApi* api, Fts5Context* fts, int phrase, std::string& key) {
    key.clear();
    for (int t = 0, size = api->xPhraseSize(fts, phrase); t < size; ++t) {
        const char* token = nullptr;
        int bytes = 0;
        if (const int rc = api->xQueryToken(fts, phrase, t, &token, &bytes); rc != SQLITE_OK) return rc;
        key += std::to_string(bytes);
        key += ':';
        key.append(token, static_cast<std::size_t>(bytes));
    }
    return SQLITE_OK;
}

// Whether the connection's kept counts can serve this ranking, dropping them when the library has
// changed since. A connection in a write transaction sees its own uncommitted rows, which a
// rollback takes back: it neither uses nor keeps counts.
bool keptCountsHold(sqlite3* db, KeptCounts& kept, sqlite3_int64 rows, sqlite3_int64 tokens) {
    unsigned version = 0;
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_READ ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return false;
    constexpr std::size_t mostPhrases = 4096;
    if (version != kept.dataVersion || rows != kept.rows || tokens != kept.tokens || kept.hits.size() > mostPhrases) {
        kept.hits.clear();
        kept.sizes.reset();
        kept.dataVersion = version;
        kept.rows = rows;
        kept.tokens = tokens;
    }
    return true;
}

// Reads every row's token count into kept, unless the rowids spread far wider than the rows.
int keepSizes(sqlite3* db, KeptCounts& kept, sqlite3_int64 rows) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT min(id), max(id) FROM chunks_fts_docsize", -1, &statement, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) rc = SQLITE_OK;
    const sqlite3_int64 from = sqlite3_column_int64(statement, 0), to = sqlite3_column_int64(statement, 1);
    sqlite3_finalize(statement);
    if (rc != SQLITE_OK || to < from || (to - from) / 4 > rows) return rc;
    auto sizes = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(to - from + 1), missingSize);
    rc = sqlite3_prepare_v2(db, "SELECT id, sz FROM chunks_fts_docsize", -1, &statement, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const sqlite3_int64 id = sqlite3_column_int64(statement, 0);
        if (id >= from && id <= to)
            (*sizes)[static_cast<std::size_t>(id - from)] = static_cast<std::uint32_t>(
                tokensOf(static_cast<const unsigned char*>(sqlite3_column_blob(statement, 1)),
                         sqlite3_column_bytes(statement, 1)));
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) return rc;
    kept.sizes = std::move(sizes);
    kept.sizesFrom = from;
    return SQLITE_OK;
}

int startRanking(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3* db, std::string_view match, Ranking& ranking) {
    const int phrases = api->xPhraseCount(fts);
    sqlite3_int64 rows = 0, tokens = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) return rc;
    ranking.averageTokens = static_cast<double>(tokens) / static_cast<double>(rows);
    auto& kept = *static_cast<KeptCounts*>(api->xUserData(fts));
    // Tokens of the query come with the extension's third version.
    const bool holding = keptCountsHold(db, kept, rows, tokens);
    const bool keeping = holding && api->iVersion >= 3 && plainPhrases(match);
    std::string key;
    sqlite3_int64 allHits = 0;
    for (int i = 0; i < phrases; ++i) {
        sqlite3_int64 hits = 0;
        if (keeping && (rc = phraseKey(api, fts, i, key)) != SQLITE_OK) return rc;
        if (const auto found = keeping ? kept.hits.find(key) : kept.hits.end(); found != kept.hits.end()) {
            hits = found->second;
        } else {
            if ((rc = api->xQueryPhrase(fts, i, &hits, countRow)) != SQLITE_OK) return rc;
            if (keeping) kept.hits.emplace(key, hits);
        }
        double idf =
            std::log((static_cast<double>(rows) - static_cast<double>(hits) + 0.5) / (static_cast<double>(hits) + 0.5));
        if (idf <= 0.0) idf = 1e-6;
        ranking.idf.push_back(idf);
        allHits += hits;
    }
    // A ranking that visits most rows reads their sizes from the kept ones, read once in one walk.
    if (holding && !kept.sizes && allHits * 4 >= rows && (rc = keepSizes(db, kept, rows)) != SQLITE_OK) return rc;
    if (holding && kept.sizes) {
        ranking.keptSizes = kept.sizes;
        ranking.sizesFrom = kept.sizesFrom;
    }
    ranking.frequency.resize(ranking.idf.size());
    ranking.weights.resize(static_cast<std::size_t>(std::max(api->xColumnCount(fts), 0)));
    return sqlite3_prepare_v2(db, "SELECT id, sz FROM chunks_fts_docsize WHERE id >= ?1 ORDER BY id", -1,
                              &ranking.sizes, nullptr);
}

// Moves the walk to its next row, or from the given id on.
int stepSizes(Ranking& ranking, const sqlite3_int64* from) {
    if (from) {
        sqlite3_reset(ranking.sizes);
        sqlite3_bind_int64(ranking.sizes, 1, *from);
    }
    const int rc = sqlite3_step(ranking.sizes);
    ranking.sizeRow = rc == SQLITE_ROW;
    if (ranking.sizeRow) ranking.sizeID = sqlite3_column_int64(ranking.sizes, 0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The row's token count from the walk, stepping over the few rows between two matches and seeking
// past a wide gap; the index's own lookup when the walk has no such row.
int tokensAt(const Fts5ExtensionApi* api, Fts5Context* fts, Ranking& ranking, int* tokens) {
    const sqlite3_int64 id = api->xRowid(fts);
    if (ranking.keptSizes) {
        const auto at = static_cast<std::uint64_t>(id - ranking.sizesFrom);
        const std::uint32_t size =
            id >= ranking.sizesFrom && at < ranking.keptSizes->size() ? (*ranking.keptSizes)[at] : missingSize;
        if (size == missingSize) return api->xColumnSize(fts, -1, tokens);
        *tokens = static_cast<int>(size);
        return SQLITE_OK;
    }
    constexpr int stepsBeforeSeek = 8;
    int rc = SQLITE_OK;
    if (!ranking.sizeRow || ranking.sizeID > id) rc = stepSizes(ranking, &id);
    for (int steps = 0; rc == SQLITE_OK && ranking.sizeRow && ranking.sizeID < id; ++steps)
        rc = stepSizes(ranking, steps < stepsBeforeSeek ? nullptr : &id);
    if (rc != SQLITE_OK) return rc;
    if (!ranking.sizeRow || ranking.sizeID != id) return api->xColumnSize(fts, -1, tokens);
    *tokens = tokensOf(static_cast<const unsigned char*>(sqlite3_column_blob(ranking.sizes, 1)),
                       sqlite3_column_bytes(ranking.sizes, 1));
    return SQLITE_OK;
}

void chunkRank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
               sqlite3_value** weights) {
    constexpr double k1 = 1.2, b = 0.75;
    auto* ranking = static_cast<Ranking*>(api->xGetAuxdata(fts, 0));
    if (!ranking) {
        auto fresh = new Ranking;
        // The MATCH expression, when it follows a weight for each column, lets the counts be kept.
        const int columns = api->xColumnCount(fts);
        const char* match = count > columns && sqlite3_value_type(weights[columns]) == SQLITE_TEXT
                                ? reinterpret_cast<const char*>(sqlite3_value_text(weights[columns]))
                                : nullptr;
        int rc = startRanking(api, fts, sqlite3_context_db_handle(context), match ? match : "", *fresh);
        if (rc == SQLITE_OK)
            rc = api->xSetAuxdata(fts, fresh, [](void* p) { delete static_cast<Ranking*>(p); });
        else
            delete fresh;
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
        ranking = fresh;
    }
    for (std::size_t c = 0; c < ranking->weights.size(); ++c)
        ranking->weights[c] = count > static_cast<int>(c) ? sqlite3_value_double(weights[c]) : 1.0;
    int rc = SQLITE_OK;
    for (std::size_t i = 0; rc == SQLITE_OK && i < ranking->idf.size(); ++i) {
        double f = 0.0;
        Fts5PhraseIter at;
        int column = 0, offset = 0;
        rc = api->xPhraseFirst(fts, static_cast<int>(i), &at, &column, &offset);
        for (; rc == SQLITE_OK && column >= 0; api->xPhraseNext(fts, &at, &column, &offset))
            f += static_cast<std::size_t>(column) < ranking->weights.size() ? ranking->weights[column] : 1.0;
        ranking->frequency[i] = f;
    }
    int tokens = 0;
    if (rc == SQLITE_OK) rc = tokensAt(api, fts, *ranking, &tokens);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    const double length = static_cast<double>(tokens);
    double score = 0.0;
    for (std::size_t i = 0; i < ranking->idf.size(); ++i) {
        const double f = ranking->frequency[i];
        score += ranking->idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / ranking->averageTokens)));
    }
    const double rank = -1.0 * score;
    if (const int columns = static_cast<int>(ranking->weights.size()); count > columns + 1)
        if (auto* best = static_cast<BestRanks*>(sqlite3_value_pointer(weights[columns + 1], BestRanks::pointerType)))
            best->offer(api->xRowid(fts), rank);
    sqlite3_result_double(context, rank);
}

// chunk_words(chunks_fts): the phrases of the MATCH expression the row holds, a bit each, the
// first phrase the lowest; the phrases past the 63rd are not told.
void chunkWords(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_int64 phrases = 0;
    for (int i = 0, count = std::min(api->xPhraseCount(fts), 63); i < count; ++i) {
        Fts5PhraseIter at;
        int column = 0, offset = 0;
        if (const int rc = api->xPhraseFirst(fts, i, &at, &column, &offset); rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
        if (column >= 0) phrases |= sqlite3_int64{1} << i;
    }
    sqlite3_result_int64(context, phrases);
}

bool rankedBefore(const BestRanks::Rank& a, const BestRanks::Rank& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
}

} // namespace

BestRanks::BestRanks(std::int64_t limit)
    : limit_(limit < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(limit)) {}

void BestRanks::offer(std::int64_t id, double rank) {
    const Rank offered{id, rank};
    if (kept_.size() < limit_) {
        kept_.push_back(offered);
        std::push_heap(kept_.begin(), kept_.end(), rankedBefore);
    } else if (limit_ > 0 && rankedBefore(offered, kept_.front())) {
        std::pop_heap(kept_.begin(), kept_.end(), rankedBefore);
        kept_.back() = offered;
        std::push_heap(kept_.begin(), kept_.end(), rankedBefore);
    }
}

std::vector<BestRanks::Rank> BestRanks::sorted() && {
    std::sort_heap(kept_.begin(), kept_.end(), rankedBefore);
    return std::move(kept_);
}

void addChunkRank(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
        rc = sqlite3_finalize(statement);
    }
    if (rc == SQLITE_OK && !api) rc = SQLITE_ERROR;
    auto kept = std::make_unique<KeptCounts>();
    if (rc == SQLITE_OK)
        rc = api->xCreateFunction(api, "chunk_rank", kept.get(), chunkRank,
                                  [](void* counts) { delete static_cast<KeptCounts*>(counts); });
    if (rc == SQLITE_OK) kept.release();
    if (rc == SQLITE_OK) rc = api->xCreateFunction(api, "chunk_words", nullptr, chunkWords, nullptr);
    if (rc != SQLITE_OK) throw SQLError(rc, "cannot add the full-text ranking");
}

} // namespace qor
