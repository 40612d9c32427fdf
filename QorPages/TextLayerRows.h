#pragma once

#include "QorPages/TextLayer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qor {

// Rewrites the tables of a page's text layer row by row: each table row becomes
// one line with its cells separated by tabs, placed where the table's first
// character stood. Everything else passes through unchanged. Rows are found with
// the text turned upright by its direction.
namespace TextLayerRows {

struct Glyph {
    std::int64_t index = 0;
    PdfRect box;
    char32_t lead = 0; // written in front of the character when set: a space
};

using Cell = std::vector<Glyph>;
using Line = std::vector<Glyph>;

struct Row {
    std::vector<Cell> cells;
    bool isTable = false;
};

using Table = std::vector<Row>;

AttributedText tabulated(const AttributedText& text);
// The same, handing the text itself back when it has no table to rewrite.
AttributedText tabulated(AttributedText&& text);

std::vector<Glyph> glyphs(const AttributedText& text);
std::vector<Line> lines(std::vector<Glyph> glyphs);
std::vector<Cell> cells(std::span<const Glyph> line, const std::u32string& text);
std::vector<std::u32string> cellTexts(const std::vector<Cell>& cells, const std::u32string& text);
bool isTableRow(const std::vector<std::u32string>& cellTexts);
bool isNumericWord(const std::u32string& word);

// The lines of a text split at every newline, each without its whitespace, as a set. It finds a
// line by a hash of its characters and reads them where they stand, so the text must outlive it.
class LineKeys {
public:
    explicit LineKeys(const std::u32string& text);
    bool contains(const std::u32string& characters) const;

private:
    struct Line {
        std::uint64_t hash;
        std::size_t from, to;
    };
    static constexpr std::uint64_t seed = 14695981039346656037ull;
    static std::uint64_t mixed(std::uint64_t hash, char32_t ch);
    bool sameWithoutWhiteSpace(const Line& line, const std::u32string& characters) const;

    const std::u32string& text_;
    std::vector<Line> lines_;
};
LineKeys lineKeys(const std::u32string& text);
std::vector<Table> tables(const std::vector<Row>& rows, const std::u32string& text);
bool isPassedOver(const std::vector<Cell>& cells, const std::array<const Row*, 2>& neighbours,
                  const std::u32string& text);
AttributedText splice(const std::vector<Table>& tables, const AttributedText& source);

} // namespace TextLayerRows
} // namespace qor
