/*
 * Tokenizes a search's words and a chunk's two columns with the FTS5 tokenizer and scores the
 * chunk in memory. The constructor gets the tokenizer from the connection and turns each word into
 * a phrase; match() counts the phrases in a chunk's tokens, and bm25() turns those counts and the
 * index's totals into a score, lower being better. Phrases keep the order of the words throughout,
 * so entry p of the frequencies and of phraseRows must mean the same word. chunkIndexTotals()
 * leaves phraseRows empty, and bm25() takes a missing entry as zero rows.
 */
#include "database/ChunkPhrases.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qor {

namespace {

// The index truncates every token to this many bytes, in the rows and in the queries alike.
constexpr int longestToken = 32768;

// One varint of SQLite's own format, as the index writes its totals.
std::uint64_t varint(const unsigned char* data, int bytes, int& at) {
    // Each byte gives seven bits, the highest first, and its top bit says that another follows:
    // 0x81 0x48 is 1 * 128 + 72 = 200. A ninth byte gives all eight of its bits. Reading stops at
    // the end of the data with the value so far, and at is left on the next number.
    std::uint64_t value = 0;
    for (int i = 0; at < bytes; ++i) {
        const unsigned char byte = data[at++];
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    return value;
}

} // namespace

ChunkIndexTotals chunkIndexTotals(const SQLConnection& connection) {
    // The index's own record of its totals: the rows, then each column's tokens.
    ChunkIndexTotals totals;
    // Without such a row the callback doesn't run and the totals stay zero.
    connection.each("SELECT block FROM chunks_fts_data WHERE id = 1", {}, [&](const SQLStep& row) {
        const auto block = row.blob(0);
        const auto* data = reinterpret_cast<const unsigned char*>(block.data());
        const int bytes = static_cast<int>(block.size());
        int at = 0;
        totals.rows = static_cast<std::int64_t>(varint(data, bytes, at));
        while (at < bytes) totals.tokens += static_cast<std::int64_t>(varint(data, bytes, at));
    });
    return totals;
}

struct ChunkPhrases::Tokenizer {
    fts5_tokenizer methods{};
    Fts5Tokenizer* instance = nullptr;
};

ChunkPhrases::ChunkPhrases(const SQLConnection& connection, const std::vector<std::string>& words) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(connection.pointer, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        // FTS5 writes its API's address through this pointer, but only when the type name matches
        // exactly, so api can still be null after a statement that succeeded.
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
        rc = sqlite3_finalize(statement);
    }
    auto tokenizer = std::make_unique<Tokenizer>();
    void* context = nullptr;
    if (rc == SQLITE_OK && !api) rc = SQLITE_ERROR;
    // The tokenizer the index's schema names: porter over unicode61.
    if (rc == SQLITE_OK) rc = api->xFindTokenizer(api, "porter", &context, &tokenizer->methods);
    // Porter only stems; the argument names the tokenizer that splits the text for it.
    const char* arguments[] = {"unicode61"};
    if (rc == SQLITE_OK) rc = tokenizer->methods.xCreate(context, arguments, 1, &tokenizer->instance);
    if (rc != SQLITE_OK) throw SQLError(rc, "cannot tokenize the search's words");
    // tokens() reads tokenizer_, so it has to be set before the first word is tokenized.
    tokenizer_ = tokenizer.release();
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string word = words[w];
        std::erase_if(word, [](char c) { return c == '"' || c == '\0'; });
        const bool prefix = w + 1 == words.size();
        // A word that yields no tokens still adds an empty phrase, which keeps the later phrases
        // at their words' positions.
        phrases_.push_back(tokens(word, FTS5_TOKENIZE_QUERY | (prefix ? FTS5_TOKENIZE_PREFIX : 0)));
    }
    lastIsPrefix_ = !words.empty();
}

ChunkPhrases::~ChunkPhrases() {
    // The instance goes first, because the method that deletes it is held in the struct deleted
    // next.
    if (tokenizer_ && tokenizer_->instance) tokenizer_->methods.xDelete(tokenizer_->instance);
    delete tokenizer_;
}

std::vector<std::string> ChunkPhrases::tokens(std::string_view text, int flags) const {
    std::vector<std::string> found;
    // Captures nothing, so it can be passed as a C callback; the result vector reaches it through
    // the context pointer.
    const auto take = [](void* into, int tokenFlags, const char* token, int bytes, int, int) {
        // A token at the place of the one before (a synonym) takes no place of its own; neither
        // tokenizer of the index makes one.
        if (tokenFlags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
        static_cast<std::vector<std::string>*>(into)->emplace_back(
            token, static_cast<std::size_t>(std::min(bytes, longestToken)));
        return SQLITE_OK;
    };
    const int rc = tokenizer_->methods.xTokenize(tokenizer_->instance, &found, flags, text.data(),
                                                 static_cast<int>(text.size()), take);
    if (rc != SQLITE_OK) throw SQLError(rc, "cannot tokenize a chunk's text");
    return found;
}

bool ChunkPhrases::Match::any() const {
    return std::any_of(frequency.begin(), frequency.end(), [](double f) { return f > 0; });
}

ChunkPhrases::Match ChunkPhrases::match(std::string_view context, std::string_view text) const {
    Match match;
    match.frequency.assign(phrases_.size(), 0.0);
    const std::pair<std::string_view, double> columns[] = {{context, 2.0}, {text, 1.0}};
    for (const auto& [column, weight] : columns) {
        // Each column is tokenized by itself, so a phrase can't match across the end of one and
        // the start of the next.
        const std::vector<std::string> row = tokens(column, FTS5_TOKENIZE_DOCUMENT);
        // The length counts both columns' tokens without their weights.
        match.tokens += static_cast<int>(row.size());
        for (std::size_t p = 0; p < phrases_.size(); ++p) {
            const std::vector<std::string>& phrase = phrases_[p];
            // A phrase of no tokens matches nothing.
            if (phrase.empty() || phrase.size() > row.size()) continue;
            const bool prefix = lastIsPrefix_ && p + 1 == phrases_.size();
            for (std::size_t at = 0; at + phrase.size() <= row.size(); ++at) {
                bool holds = true;
                for (std::size_t t = 0; holds && t < phrase.size(); ++t) {
                    const std::string& token = row[at + t];
                    // Only the last token of the last phrase may match as a prefix; the tokens
                    // before it must be equal.
                    holds = prefix && t + 1 == phrase.size() ? token.starts_with(phrase[t]) : token == phrase[t];
                }
                // A phrase found once in the context and twice in the text gets 2.0 + 1.0 + 1.0 =
                // 4.0.
                if (holds) match.frequency[p] += weight;
            }
        }
    }
    return match;
}

double ChunkPhrases::bm25(const Match& match, const ChunkIndexTotals& totals) {
    // The index's own arithmetic, step for step, so that a score compares with those it gave.
    constexpr double k1 = 1.2, b = 0.75;
    // The rows are a divisor here, so they must not be zero.
    const double averageTokens = static_cast<double>(totals.tokens) / static_cast<double>(totals.rows);
    const double length = static_cast<double>(match.tokens);
    double score = 0.0;
    for (std::size_t p = 0; p < match.frequency.size(); ++p) {
        const std::int64_t hits = p < totals.phraseRows.size() ? totals.phraseRows[p] : 0;
        double idf = std::log((static_cast<double>(totals.rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
        // A phrase in more than half the rows has a logarithm below zero: 60 of 100 gives ln(40.5
        // / 60.5). The small floor keeps a match from making the score worse.
        if (idf <= 0.0) idf = 1e-6;
        const double f = match.frequency[p];
        // For a chunk of average length the inner bracket is 1, so a frequency of 1 adds 2.2 / 2.2
        // = 1 times the idf. A phrase the chunk lacks adds nothing.
        score += idf * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / averageTokens)));
    }
    return -1.0 * score;
}

} // namespace qor
