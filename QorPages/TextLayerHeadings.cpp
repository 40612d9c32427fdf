#include "QorPages/TextLayerHeadings.h"

#include <algorithm>
#include <map>
#include <vector>

namespace qor::TextLayerHeadings {
namespace {

bool holdsLetter(std::u32string_view text) { return std::any_of(text.begin(), text.end(), isLetter); }

// Counts by font size. A line has a size or two, so they are looked through in place, not kept in
// a tree made for every line; text of many sizes moves into one.
class SizeCounts {
public:
    void add(double size, std::size_t count) {
        if (!many_.empty()) {
            many_[size] += count;
            return;
        }
        for (auto& [seen, counted] : few_)
            if (seen == size) {
                counted += count;
                return;
            }
        if (few_.size() < fewest) {
            few_.emplace_back(size, count);
            return;
        }
        for (const auto& [seen, counted] : few_) many_[seen] += counted;
        many_[size] += count;
        few_.clear();
    }

    // The size with the greatest count; the smaller size wins a tie.
    double mostCommon() const {
        double best = 0;
        std::size_t bestCount = 0;
        const auto consider = [&](double size, std::size_t count) {
            if (count > bestCount || (count == bestCount && count > 0 && size < best)) {
                best = size;
                bestCount = count;
            }
        };
        for (const auto& [size, count] : few_) consider(size, count);
        for (const auto& [size, count] : many_) consider(size, count);
        return best;
    }

private:
    static constexpr std::size_t fewest = 16;
    std::vector<std::pair<double, std::size_t>> few_;
    std::map<double, std::size_t> many_;
};

std::u32string trimmedBlanks(const std::u32string& text) {
    auto blank = [](char32_t ch) { return isWhiteSpace(ch) && !isNewline(ch); };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::u32string(first, last) : std::u32string();
}

// Line ranges as a by-lines enumeration gives them: CR LF counts as one terminator.
std::vector<std::pair<std::size_t, std::size_t>> lineRanges(const std::u32string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        if (!(ch == U'\n' || ch == U'\r' || ch == 0x85 || ch == 0x2028 || ch == 0x2029)) continue;
        out.emplace_back(start, i);
        if (ch == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) out.emplace_back(start, text.size());
    return out;
}

} // namespace

Line line(std::size_t from, std::size_t to, const AttributedText& text) {
    Line out{text.text.substr(from, to - from), 0, true};
    SizeCounts counts;
    for (std::size_t i = from; i < to;) {
        const int font = text.fontOf[i];
        std::size_t end = i;
        while (end < to && text.fontOf[end] == font) ++end;
        const TextFont* f = font < 0 ? nullptr : &text.fonts[std::size_t(font)];
        counts.add(f ? f->size : 0, end - i);
        if (holdsLetter(std::u32string_view(text.text).substr(i, end - i)) && !(f && f->bold)) out.bold = false;
        i = end;
    }
    out.size = counts.mostCommon();
    return out;
}

std::string marked(const AttributedText& text) {
    std::vector<Line> lines;
    for (const auto& [from, to] : lineRanges(text.text)) lines.push_back(line(from, to, text));
    SizeCounts characters;
    for (const auto& l : lines) characters.add(l.size, l.text.size());
    const double body = characters.mostCommon();
    if (lines.empty() || body <= 0) return text.utf8();
    const double threshold = body * 1.15;
    auto sizeHeading = [&](const Line& l) {
        return l.size >= threshold && l.text.size() <= 120 && holdsLetter(l.text);
    };
    double top = 0;
    for (const auto& l : lines)
        if (sizeHeading(l)) top = std::max(top, l.size);
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& l = lines[k];
        if (k > 0) out += '\n';
        const auto trimmed = trimmedBlanks(l.text);
        if (sizeHeading(l)) {
            out += (l.size >= top ? "### " : "#### ") + toUtf8(trimmed);
            continue;
        }
        const bool boldHeading =
            l.bold && !trimmed.empty() && trimmed.size() < 81 && !isLowercase(trimmed.front()) && holdsLetter(l.text);
        out += boldHeading ? "#### " + toUtf8(trimmed) : toUtf8(l.text);
    }
    return out;
}

} // namespace qor::TextLayerHeadings
