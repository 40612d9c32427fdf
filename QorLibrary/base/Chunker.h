#pragma once

// Cuts a document's retrieval Markdown into the chunks that full-text and vector search index:
// text and table pieces with their heading path, a context block naming the document, section and
// summary, and parent numbers that group neighbouring chunks into one passage. Lengths count
// user-perceived characters (extended grapheme clusters).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct Chunk {
    enum class Kind { text, table, summary };

    Kind kind = Kind::text;
    std::vector<std::string> section; // enclosing headings, outermost first
    std::string context;
    std::string text;
    std::int64_t parent = 0;
    bool operator==(const Chunk&) const = default;

    // documentPrefix + context + "\n\n" + text, without the context's lines that name nothing after
    // their label.
    std::string embeddingText(std::string_view documentPrefix) const;
};

std::string_view rawValue(Chunk::Kind kind);
std::optional<Chunk::Kind> chunkKind(std::string_view rawValue);

namespace Chunker {

inline constexpr std::size_t textLimit = 2000;
inline constexpr std::size_t tableLimit = 2400;
inline constexpr std::size_t parentLimit = 6000;

struct Block {
    enum class Kind { heading, paragraph, table };
    Kind kind = Kind::paragraph;
    int level = 0;                  // headings only
    std::vector<std::string> lines; // a paragraph's one text, a heading's text, or the table's lines
    bool operator==(const Block&) const = default;
};

// The chunks of the Markdown in document order; title is the caller's document title.
std::vector<Chunk> chunks(std::string_view markdown, std::string_view title);

// Fewer search words than this (two lines of a statement or a bill are still few) and a chunk is
// embedded with the text around it.
inline constexpr std::size_t fewWords = 16;
// What a chunk of few words is filled up to from its document's other chunks.
inline constexpr std::size_t filledWords = 48;

// The texts one document's chunks are embedded as, in their order: each chunk's embedding text,
// where a chunk of few search words (a heading, one line, a summary that is a name) also carries
// its document's other chunks, nearest first, until it holds enough words. Alone, a few words give
// a vector near every short question, above the documents that answer it. With the texts of the
// document's pages, a chunk of which fewer than nine in ten words are printed on them (a model's
// sentences about the document in place of its lines) carries the other chunks up to a chunk's
// length: what it says alone lies near any question about paperwork.
std::vector<std::string> embeddingTexts(const std::vector<Chunk>& chunks, std::string_view documentPrefix,
                                        const std::vector<std::string>& pages = {});

std::vector<Block> blocks(std::string_view markdown);
// A heading's level and text, when the trimmed line is one.
std::optional<std::pair<int, std::string>> heading(std::string_view line);
std::vector<std::string> pieces(std::string_view paragraph, std::size_t limit);
std::vector<std::string> sentences(std::string_view paragraph);
std::vector<std::string> slices(std::string_view text, std::size_t length);
std::size_t length(std::string_view text);

} // namespace Chunker
} // namespace qor
