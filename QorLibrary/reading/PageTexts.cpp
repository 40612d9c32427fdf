/*
 * Prepares page text in two separate ways. tabulated finds runs of plain lines that look like
 * table rows and rewrites them with tabs between the cells. markedPageText builds a page's text
 * from its stored JSON elements and falls back to the plain text when they are absent or can't be
 * used.
 */
#include "reading/PageTexts.h"

#include <algorithm>
#include <cstdlib>

#include "services/JsonCoding.h"
#include "reading/PageTextLines.h"
#include "reading/ProsePrompt.h"

namespace qor {

namespace {

std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    auto flush = [&] {
        std::size_t start = cell.find_first_not_of(" \t"), end = cell.find_last_not_of(" \t");
        // Empty cells vanish, so a row with a blank column comes out shorter than its neighbours.
        if (start != std::string::npos) cells.push_back(cell.substr(start, end - start + 1));
        cell.clear();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A tab or at least two spaces end a cell, while a single space belongs to it: "Unit price
        // 12.50" gives "Unit price" and "12.50".
        bool gap = line[i] == '\t' || (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ');
        if (!gap) {
            cell += line[i];
            continue;
        }
        flush();
        while (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) ++i;
    }
    flush();
    return cells;
}

} // namespace

namespace ProsePrompt {
std::vector<PageElement> joinedPrintedRows(const std::vector<PageElement>& elements) { return pageTextLines(elements); }
} // namespace ProsePrompt

namespace TextLayerTables {
std::vector<std::string> tabulated(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& line : lines) cells.push_back(cellsOf(line));
    // Starting from a copy leaves lines outside a table exactly as they were, their spacing
    // included.
    std::vector<std::string> out = lines;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::size_t end = i;
        // Each row is compared with the one before it, not with the first: cell counts 2, 3, 4
        // form one run, while 2, 4 break it. The signed casts keep the difference from wrapping.
        while (end < lines.size() && cells[end].size() >= 2 &&
               (end == i || std::llabs(static_cast<long long>(cells[end].size()) -
                                       static_cast<long long>(cells[end - 1].size())) <= 1))
            ++end;
        // Two aligned lines are not enough to count as a table.
        if (end - i >= 3)
            for (std::size_t k = i; k < end; ++k) {
                std::string row;
                for (std::size_t c = 0; c < cells[k].size(); ++c) row += (c ? "\t" : "") + cells[k][c];
                out[k] = row;
            }
        // When the line at i has fewer than two cells, end equals i, and the extra step keeps the
        // loop moving.
        i = std::max(end, i + 1);
    }
    return out;
}
} // namespace TextLayerTables

namespace PageTexts {

std::string markedPageText(const std::optional<std::string>& elements, const std::string& text) {
    if (elements) {
        try {
            // A standard exception thrown while parsing, converting or building the text leads to
            // the plain text below.
            return ProsePrompt::pageText(fromJson<std::vector<PageElement>>(Json::parse(*elements)), text);
        } catch (const std::exception&) {
            // Elements that do not decode: the page is read from its plain text.
        }
    }
    return ProsePrompt::pageText(std::nullopt, text);
}

std::vector<std::string> markedPageTexts(const std::vector<std::pair<std::optional<std::string>, std::string>>& pages) {
    std::vector<std::string> texts;
    // Pages are decoded one by one, so bad elements on one don't affect the others, and the
    // results keep the order of the input.
    for (const auto& [elements, text] : pages) texts.push_back(markedPageText(elements, text));
    return texts;
}

} // namespace PageTexts

} // namespace qor
