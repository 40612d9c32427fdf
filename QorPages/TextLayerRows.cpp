#include "QorPages/TextLayerRows.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string_view>

namespace qor::TextLayerRows {
namespace {

double midY(const PdfRect& r) { return (r.y0 + r.y1) / 2; }

bool within(double value, double low, double high) { return value >= low && value <= high; }

// A word of a cell, as isNumericWord reads it, looked at where it stands.
bool isNumericRun(std::u32string_view word) {
    static constexpr std::u32string_view strip = U"$€£()+-–—%";
    const auto first = word.find_first_not_of(strip);
    if (first == std::u32string_view::npos) return true;
    const auto last = word.find_last_not_of(strip);
    const auto core = word.substr(first, last - first + 1);
    if (!isNumberChar(core.front())) return false;
    return std::all_of(core.begin(), core.end(),
                       [](char32_t ch) { return isNumberChar(ch) || ch == U',' || ch == U'.' || ch == U'/'; });
}

// A currency some languages write after the figure: "14 375,00 kr", "12 450,90 Kč", "1 945,80 CHF".
bool isCurrencyWord(std::u32string_view word) {
    static constexpr std::array<std::u32string_view, 22> kCurrencies{
        U"kr",  U"kr.", U"Kč",  U"zł",  U"Ft",  U"lei", U"EUR", U"USD", U"GBP", U"CHF", U"SEK",
        U"NOK", U"DKK", U"ISK", U"PLN", U"CZK", U"HUF", U"RON", U"BGN", U"JPY", U"CAD", U"AUD"};
    return std::find(kCurrencies.begin(), kCurrencies.end(), word) != kCurrencies.end();
}

// Reads a cell's words in turn for one that is text: a currency word that follows a figure and
// ends the cell is the figure's, so that a figure with its currency after it stays a figure.
class TextWordWatch {
public:
    // Whether the words so far, this one last, hold a text word.
    bool holdsText(std::u32string_view word) {
        if (currency_) return true;
        if (isNumericRun(word)) {
            figure_ = true;
            return false;
        }
        currency_ = figure_ && isCurrencyWord(word);
        return !currency_;
    }

private:
    bool figure_ = false;
    bool currency_ = false;
};

std::vector<std::u32string> words(const std::u32string& text) {
    std::vector<std::u32string> out;
    std::u32string current;
    for (char32_t ch : text) {
        if (ch == U' ') {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(ch);
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

bool holdsTextWord(const std::u32string& cellText) {
    TextWordWatch watch;
    for (const auto& word : words(cellText))
        if (watch.holdsText(word)) return true;
    return false;
}

bool holdsNumber(const std::u32string& text) { return std::any_of(text.begin(), text.end(), isNumberChar); }

std::u32string cellText(const Cell& cell, const std::u32string& text) {
    std::u32string out;
    for (const auto& g : cell) {
        if (g.lead) out.push_back(g.lead);
        out.push_back(text[std::size_t(g.index)]);
    }
    return out;
}

void rowCharacters(const Row& row, const std::u32string& text, std::u32string& out) {
    out.clear();
    for (const auto& cell : row.cells)
        for (const auto& g : cell) out.push_back(text[std::size_t(g.index)]);
}

std::vector<std::int64_t> indexes(const Row& row) {
    std::vector<std::int64_t> out;
    for (const auto& cell : row.cells)
        for (const auto& g : cell) out.push_back(g.index);
    return out;
}

std::vector<Cell> joinLeaders(std::vector<Cell> cells, const std::u32string& text) {
    std::vector<Cell> out;
    out.reserve(cells.size());
    for (auto& cell : cells) {
        const bool dots = !cell.empty() && std::all_of(cell.begin(), cell.end(), [&](const Glyph& g) {
            return text[std::size_t(g.index)] == U'.';
        });
        if (out.empty() || !dots) {
            out.push_back(std::move(cell));
            continue;
        }
        cell.front().lead = U' ';
        out.back().insert(out.back().end(), cell.begin(), cell.end());
    }
    return out;
}

std::vector<Cell> moveCurrency(std::vector<Cell> cells, const std::u32string& text) {
    for (std::size_t k = 0; k + 1 < cells.size(); ++k) {
        auto& cell = cells[k];
        auto& next = cells[k + 1];
        if (cell.empty() || next.empty()) continue;
        const char32_t last = text[std::size_t(cell.back().index)];
        if (last != U'$' && last != U'€' && last != U'£') continue;
        Glyph moved = cell.back();
        cell.pop_back();
        moved.lead = 0;
        next.front().lead = U' ';
        next.insert(next.begin(), moved);
    }
    return cells;
}

void appendSlice(std::size_t at, std::size_t length, const AttributedText& source, AttributedText& output) {
    std::size_t from = at;
    const std::size_t end = std::min(at + length, source.size());
    const char32_t last = output.text.empty() ? U'\n' : output.text.back();
    auto droppable = [&](char32_t ch) {
        if (last == U'\n') return ch == U' ' || ch == U'\t' || ch == U'\n';
        if (last == U' ') return ch == U' ' || ch == U'\t';
        return false;
    };
    while (from < end && droppable(source.text[from])) ++from;
    output.appendRange(source, from, end);
}

AttributedText tableText(const Table& table, const AttributedText& source) {
    AttributedText out;
    for (const auto& row : table) {
        for (std::size_t j = 0; j < row.cells.size(); ++j) {
            for (std::size_t k = 0; k < row.cells[j].size(); ++k) {
                const auto& g = row.cells[j][k];
                const auto i = std::size_t(g.index);
                const char32_t lead = (j > 0 && k == 0) ? U'\t' : g.lead;
                const int font = source.fontOf[i] < 0 ? -1 : out.addFont(source.fonts[std::size_t(source.fontOf[i])]);
                if (lead) out.append(lead, font);
                out.appendRange(source, i, i + 1);
            }
        }
        out.append(U'\n');
    }
    return out;
}

// holdsTextWord of the cell's text, read from its glyphs and their leads as cellText writes them.
// The word's characters go into `word`, kept between calls so that a page's cells cost no
// allocation each.
bool cellHoldsTextWord(const Cell& cell, const std::u32string& text, std::u32string& word) {
    word.clear();
    TextWordWatch watch;
    const auto put = [&](char32_t ch) {
        if (ch != U' ') {
            word.push_back(ch);
            return false;
        }
        const bool textWord = !word.empty() && watch.holdsText(word);
        word.clear();
        return textWord;
    };
    for (const auto& g : cell)
        if ((g.lead && put(g.lead)) || put(text[std::size_t(g.index)])) return true;
    return !word.empty() && watch.holdsText(word);
}

bool cellHoldsNumber(const Cell& cell, const std::u32string& text) {
    return std::any_of(cell.begin(), cell.end(), [&](const Glyph& g) {
        return (g.lead && isNumberChar(g.lead)) || isNumberChar(text[std::size_t(g.index)]);
    });
}

// isTableRow of the cells' texts, from the cells themselves.
bool isTableCells(const std::vector<Cell>& cells, const std::u32string& text, std::u32string& word) {
    if (cells.size() < 2) return false;
    std::size_t start = 0;
    bool labelled = false;
    for (std::size_t k = cells.size(); k-- > 0;) {
        if (cellHoldsTextWord(cells[k], text, word)) {
            start = k + 1;
            labelled = true;
            break;
        }
    }
    const auto n = std::count_if(cells.begin() + std::ptrdiff_t(start), cells.end(),
                                 [&](const Cell& cell) { return cellHoldsNumber(cell, text); });
    return labelled ? n >= 1 : n >= 2;
}

} // namespace

bool isNumericWord(const std::u32string& word) { return isNumericRun(word); }

namespace {

// Whether a character is drawn as a glyph of a line: it has a box and is no whitespace.
bool isGlyph(const AttributedText& text, std::size_t i) {
    const auto& box = text.boxes[i];
    return box && box->width() > 0 && box->height() > 0 && !isWhiteSpace(text.text[i]);
}

// The boxes of a page's characters with the text turned upright, read in place when it is upright.
class UprightBoxes {
public:
    explicit UprightBoxes(const AttributedText& text) : text_(text), turned_(text.direction % 360 != 0) {
        if (!turned_) return;
        const auto upright = Affine::turned(-text.direction);
        boxes_.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            if (isGlyph(text, i)) boxes_[i] = text.boxes[i]->transformed(upright);
    }
    const PdfRect& operator[](std::size_t i) const { return turned_ ? boxes_[i] : *text_.boxes[i]; }

private:
    const AttributedText& text_;
    const bool turned_;
    std::vector<PdfRect> boxes_;
};

// Sorts glyphs into lines, the top line first and each line from left to right, and gives where
// each line starts among them, the end last. `boxOf` reads a glyph's box, `indexOf` its index.
template <class G, class BoxOf, class IndexOf>
std::vector<std::size_t> sortIntoLines(std::vector<G>& glyphs, const BoxOf& boxOf, const IndexOf& indexOf) {
    // Text in reading order is often in this order already, and a stable sort would leave it so.
    const auto higher = [&](const G& l, const G& r) { return midY(boxOf(l)) > midY(boxOf(r)); };
    if (!std::is_sorted(glyphs.begin(), glyphs.end(), higher)) std::stable_sort(glyphs.begin(), glyphs.end(), higher);
    std::vector<std::size_t> starts;
    PdfRect reference;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const PdfRect& b = boxOf(glyphs[k]);
        const bool joins =
            !starts.empty() &&
            (within(midY(b), reference.y0 + reference.height() * 0.25, reference.y1 - reference.height() * 0.25) ||
             within(midY(reference), b.y0 + b.height() * 0.25, b.y1 - b.height() * 0.25));
        if (!joins) {
            starts.push_back(k);
            reference = b;
        }
    }
    starts.push_back(glyphs.size());
    // Glyphs differ by index, so the order is total and a line already in it is left as it is.
    const auto before = [&](const G& l, const G& r) {
        const PdfRect& a = boxOf(l);
        const PdfRect& b = boxOf(r);
        return a.x0 != b.x0 ? a.x0 < b.x0 : indexOf(l) < indexOf(r);
    };
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const auto first = glyphs.begin() + std::ptrdiff_t(starts[k]);
        const auto last = glyphs.begin() + std::ptrdiff_t(starts[k + 1]);
        if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
    }
    return starts;
}

// The page's glyphs sorted line by line in one array, line k the run from starts[k] to
// starts[k + 1], so that a page's lines cost no allocation each.
struct LineRuns {
    std::vector<Glyph> glyphs;
    std::vector<std::size_t> starts;

    std::size_t count() const { return starts.size() - 1; }
    std::span<const Glyph> line(std::size_t k) const {
        return {glyphs.data() + starts[k], glyphs.data() + starts[k + 1]};
    }
};

LineRuns lineRuns(std::vector<Glyph> glyphs) {
    auto starts = sortIntoLines(
        glyphs, [](const Glyph& g) -> const PdfRect& { return g.box; }, [](const Glyph& g) { return g.index; });
    return {std::move(glyphs), std::move(starts)};
}

} // namespace

std::vector<Glyph> glyphs(const AttributedText& text) {
    const UprightBoxes boxes(text);
    std::vector<Glyph> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isGlyph(text, i)) out.push_back({std::int64_t(i), boxes[i]});
    return out;
}

std::vector<Line> lines(std::vector<Glyph> glyphs) {
    const auto runs = lineRuns(std::move(glyphs));
    std::vector<Line> out;
    out.reserve(runs.count());
    for (std::size_t k = 0; k < runs.count(); ++k) {
        const auto line = runs.line(k);
        out.emplace_back(line.begin(), line.end());
    }
    return out;
}

std::vector<Cell> cells(std::span<const Glyph> line, const std::u32string& text) {
    // The glyphs with their leads, and where each cell starts among them: each cell is then made
    // at its size rather than grown a glyph at a time.
    Line led(line.begin(), line.end());
    std::vector<std::size_t> starts;
    double right = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < led.size(); ++k) {
        auto& g = led[k];
        const double gap = g.box.x0 - right;
        const double h = g.box.height();
        if (starts.empty() || gap > h) {
            starts.push_back(k);
        } else {
            const char32_t before = g.index >= 1 ? text[std::size_t(g.index - 1)] : 0;
            const bool blankBefore = g.index >= 1 && (before == U' ' || before == U'\t' || before == U'\n' ||
                                                      before == U'\r' || before == 0xA0);
            if (gap > h * 0.15 || (gap > 0 && blankBefore)) g.lead = U' ';
        }
        right = std::max(right, g.box.x1);
    }
    starts.push_back(led.size());
    std::vector<Cell> out;
    out.reserve(starts.size() - 1);
    for (std::size_t k = 0; k + 1 < starts.size(); ++k)
        out.emplace_back(led.begin() + std::ptrdiff_t(starts[k]), led.begin() + std::ptrdiff_t(starts[k + 1]));
    out = moveCurrency(joinLeaders(std::move(out), text), text);
    std::erase_if(out, [](const Cell& c) { return c.empty(); });
    return out;
}

std::vector<std::u32string> cellTexts(const std::vector<Cell>& cells, const std::u32string& text) {
    std::vector<std::u32string> out;
    for (const auto& cell : cells) out.push_back(cellText(cell, text));
    return out;
}

bool isTableRow(const std::vector<std::u32string>& texts) {
    if (texts.size() < 2) return false;
    std::size_t start = 0;
    bool labelled = false;
    for (std::size_t k = texts.size(); k-- > 0;) {
        if (holdsTextWord(texts[k])) {
            start = k + 1;
            labelled = true;
            break;
        }
    }
    const auto n = std::count_if(texts.begin() + std::ptrdiff_t(start), texts.end(), holdsNumber);
    return labelled ? n >= 1 : n >= 2;
}

LineKeys::LineKeys(const std::u32string& text) : text_(text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text[i])) continue;
        std::uint64_t hash = seed;
        for (std::size_t k = start; k < i; ++k)
            if (!isWhiteSpace(text[k])) hash = mixed(hash, text[k]);
        lines_.push_back({hash, start, i});
        start = i + 1;
    }
    std::sort(lines_.begin(), lines_.end(), [](const Line& l, const Line& r) { return l.hash < r.hash; });
}

bool LineKeys::contains(const std::u32string& characters) const {
    std::uint64_t hash = seed;
    for (char32_t ch : characters) hash = mixed(hash, ch);
    auto it =
        std::lower_bound(lines_.begin(), lines_.end(), hash, [](const Line& l, std::uint64_t h) { return l.hash < h; });
    for (; it != lines_.end() && it->hash == hash; ++it)
        if (sameWithoutWhiteSpace(*it, characters)) return true;
    return false;
}

std::uint64_t LineKeys::mixed(std::uint64_t hash, char32_t ch) { return (hash ^ ch) * 1099511628211ull; }

bool LineKeys::sameWithoutWhiteSpace(const Line& line, const std::u32string& characters) const {
    std::size_t k = 0;
    for (std::size_t i = line.from; i < line.to; ++i) {
        const char32_t ch = text_[i];
        if (isWhiteSpace(ch)) continue;
        if (k == characters.size() || characters[k] != ch) return false;
        ++k;
    }
    return k == characters.size();
}

LineKeys lineKeys(const std::u32string& text) { return LineKeys(text); }

bool isPassedOver(const std::vector<Cell>& cells, const std::array<const Row*, 2>& neighbours,
                  const std::u32string& text) {
    if (cells.empty() || cells.front().empty()) return false;
    double x = std::numeric_limits<double>::lowest();
    for (const auto& g : cells.front()) x = std::max(x, g.box.x1);
    x += cells.front().front().box.height();
    for (const Row* neighbour : neighbours) {
        if (!neighbour) return false;
        const bool satisfied = std::any_of(neighbour->cells.begin(), neighbour->cells.end(), [&](const Cell& c) {
            return !c.empty() && c.front().box.x0 > x && holdsTextWord(cellText(c, text));
        });
        if (!satisfied) return false;
    }
    return true;
}

std::vector<Table> tables(const std::vector<Row>& input, const std::u32string& text) {
    // The rows are walked with an empty one after the last, which closes the last group; they are
    // not copied for it.
    static const Row end{};
    const std::size_t count = input.size() + 1;
    const auto rowAt = [&](std::size_t k) -> const Row& { return k < input.size() ? input[k] : end; };
    std::vector<const Row*> nextTable(count, nullptr);
    const Row* upcoming = nullptr;
    for (std::size_t k = count; k-- > 0;) {
        nextTable[k] = upcoming;
        if (rowAt(k).isTable) upcoming = &rowAt(k);
    }
    std::vector<Table> result;
    Table group;
    Table pending;
    auto close = [&] {
        const auto tableRows = std::count_if(group.begin(), group.end(), [](const Row& r) { return r.isTable; });
        if (tableRows >= 2) result.push_back(std::move(group));
        group.clear();
        pending.clear();
    };
    for (std::size_t k = 0; k < count; ++k) {
        const Row& r = rowAt(k);
        if (r.isTable) {
            group.insert(group.end(), pending.begin(), pending.end());
            group.push_back(r);
            pending.clear();
            continue;
        }
        if (group.empty() || r.cells.size() != 1) {
            close();
            continue;
        }
        if (isPassedOver(r.cells, {&group.back(), nextTable[k]}, text)) continue;
        if (pending.size() == 3) {
            close();
            continue;
        }
        pending.push_back(r);
    }
    return result;
}

AttributedText splice(const std::vector<Table>& tables, const AttributedText& source) {
    std::set<std::int64_t> covered;
    std::map<std::int64_t, AttributedText> anchored;
    for (const auto& table : tables) {
        if (table.empty() || table.front().cells.empty() || table.front().cells.front().empty()) continue;
        for (const auto& row : table)
            for (auto i : indexes(row)) covered.insert(i);
        anchored[table.front().cells.front().front().index] = tableText(table, source);
    }
    AttributedText out;
    std::size_t pos = 0;
    for (auto it = covered.begin(); it != covered.end();) {
        const auto a = *it;
        auto b = a;
        while (it != covered.end() && *it == b) {
            ++it;
            ++b;
        }
        appendSlice(pos, std::size_t(a) - pos, source, out);
        for (auto anchor = anchored.lower_bound(a); anchor != anchored.end() && anchor->first < b; ++anchor) {
            if (!out.text.empty() && out.text.back() != U'\n') out.append(U'\n');
            out.appendRange(anchor->second, 0, anchor->second.size());
        }
        pos = std::size_t(b);
    }
    appendSlice(pos, source.size() - std::min(pos, source.size()), source, out);
    return out;
}

namespace {

// Whether a line's characters are those of one line of the text without its whitespace: its
// glyphs stand in the text's order, with only whitespace that ends no line between them and
// around them up to the ends of that line.
bool readsAsATextLine(std::span<const std::size_t> line, const std::u32string& text) {
    auto at = line.front();
    for (std::size_t i = at; i-- > 0 && !isNewline(text[i]);)
        if (!isWhiteSpace(text[i])) return false;
    for (const std::size_t next : line.subspan(1)) {
        if (next <= at) return false;
        for (std::size_t i = at + 1; i < next; ++i)
            if (!isWhiteSpace(text[i]) || isNewline(text[i])) return false;
        at = next;
    }
    for (std::size_t i = at + 1; i < text.size() && !isNewline(text[i]); ++i)
        if (!isWhiteSpace(text[i])) return false;
    return true;
}

// The tables that change the page's text, none for most pages.
std::vector<Table> changingTables(const AttributedText& text) {
    const auto& s = text.text;
    if (!holdsNumber(s)) return {};
    // The glyphs are sorted into lines as their indexes, their boxes read where they stand.
    const UprightBoxes boxes(text);
    std::vector<std::size_t> glyphs;
    glyphs.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (isGlyph(text, i)) glyphs.push_back(i);
    auto starts = sortIntoLines(
        glyphs, [&](std::size_t i) -> const PdfRect& { return boxes[i]; }, [](std::size_t i) { return i; });
    const std::size_t count = starts.size() - 1;
    // Only a table with a row whose characters are no line of the text is kept (below), and a row's
    // characters are its line's glyphs in their order. When every line is plainly a line of the
    // text, no table is kept, so the rows and cells are not made.
    std::size_t k = 0;
    while (k < count && readsAsATextLine(std::span(glyphs).subspan(starts[k], starts[k + 1] - starts[k]), s)) ++k;
    if (k == count) return {};
    LineRuns runs{{}, std::move(starts)};
    runs.glyphs.reserve(glyphs.size());
    for (const auto i : glyphs) runs.glyphs.push_back({std::int64_t(i), boxes[i]});
    std::vector<Row> rows;
    rows.reserve(count);
    std::u32string word;
    for (std::size_t j = 0; j < count; ++j) {
        Row row{cells(runs.line(j), s), false};
        row.isTable = isTableCells(row.cells, s, word);
        rows.push_back(std::move(row));
    }
    auto found = tables(rows, s);
    // Most pages have no table: the lines of the plain text are keyed only for a page that has one.
    if (found.empty()) return {};
    const auto keys = lineKeys(s);
    std::vector<Table> retained;
    std::u32string characters;
    for (auto& table : found) {
        const bool changes = std::any_of(table.begin(), table.end(), [&](const Row& r) {
            if (!r.isTable) return false;
            rowCharacters(r, s, characters);
            return !keys.contains(characters);
        });
        if (changes) retained.push_back(std::move(table));
    }
    return retained;
}

} // namespace

AttributedText tabulated(const AttributedText& text) {
    const auto found = changingTables(text);
    return found.empty() ? text : splice(found, text);
}

AttributedText tabulated(AttributedText&& text) {
    const auto found = changingTables(text);
    return found.empty() ? std::move(text) : splice(found, text);
}

} // namespace qor::TextLayerRows
