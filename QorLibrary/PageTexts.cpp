/*
 * Turns each stored page into one text. The page's element JSON is preferred: its pieces become
 * lines, with the type in brackets before handwritten, signed or stamped ones. When the JSON is
 * absent, does not decode or holds only pictures, the plain text is split into lines, column-like
 * runs are rewritten with tabs, and the lines are joined again.
 */
#include "PageTexts.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "ImportStore.h"
#include "JsonCoding.h"
#include "PageTextLines.h"

namespace qor {

namespace {

// Cuts at every newline and keeps empty pieces, so "a\n" gives "a" and "", and joinedLines
// restores the exact text. Empty text gives one empty line.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (true) {
        std::size_t next = text.find('\n', at);
        lines.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return lines;
        at = next + 1;
    }
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    auto flush = [&] {
        std::size_t start = cell.find_first_not_of(" \t"), end = cell.find_last_not_of(" \t");
        // Blank cells are dropped, so leading indentation adds no empty first cell.
        if (start != std::string::npos) cells.push_back(cell.substr(start, end - start + 1));
        cell.clear();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A tab or two spaces in a row end a cell, while a single space stays inside it: "Net pay
        // 12.00" gives "Net pay" and "12.00".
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

}

namespace ProsePrompt {
std::vector<PageElement> joinedPrintedRows(const std::vector<PageElement>& elements) { return pageTextLines(elements); }
}

namespace TextLayerTables {
std::vector<std::string> tabulated(const std::vector<std::string>& lines)
{
    std::vector<std::vector<std::string>> cells;
    for (const auto& line : lines) cells.push_back(cellsOf(line));
    std::vector<std::string> out = lines;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::size_t end = i;
        // Neighbouring lines may differ by one cell, so counts of 2, 3 and 4 form one run although
        // its ends differ by two. The signed casts keep 2 minus 3 from wrapping round.
        while (end < lines.size() && cells[end].size() >= 2 &&
               (end == i || std::llabs(static_cast<long long>(cells[end].size()) - static_cast<long long>(cells[end - 1].size())) <= 1))
            ++end;
        if (end - i >= 3)
            for (std::size_t k = i; k < end; ++k) {
                std::string row;
                for (std::size_t c = 0; c < cells[k].size(); ++c) row += (c ? "\t" : "") + cells[k][c];
                out[k] = row;
            }
        // A line with fewer than two cells leaves end at i, so the step of one keeps the loop
        // moving.
        i = std::max(end, i + 1);
    }
    return out;
}
}

namespace PageTexts {

std::string markedPageText(const std::optional<std::string>& elements, const std::string& text)
{
    static const std::set<std::string> marked{"handwritten", "signature", "initials", "stamp", "mark"};
    if (elements) {
        try {
            auto decoded = fromJson<std::vector<PageElement>>(Json::parse(*elements));
            if (!PageElement::onlyPictures(decoded)) {
                std::vector<std::string> lines;
                for (const auto& e : ProsePrompt::joinedPrintedRows(decoded))
                    lines.push_back(marked.count(e.type) ? "[" + e.type + "] " + e.text : e.text);
                return joinedLines(lines);
            }
        } catch (const std::exception&) {
            // Elements that do not decode: the page is read from its plain text.
        }
    }
    return joinedLines(TextLayerTables::tabulated(splitLines(text)));
}

std::vector<std::string> markedPageTexts(ImportStore& store, std::int64_t documentID)
{
    std::vector<std::string> texts;
    for (const auto& [elements, text] : store.pageElements(documentID)) texts.push_back(markedPageText(elements, text));
    return texts;
}

}

}
