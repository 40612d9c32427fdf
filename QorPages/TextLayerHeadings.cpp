#include "QorPages/TextLayerHeadings.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace qor::TextLayerHeadings {
namespace {

bool holdsLetter(std::u32string_view text) { return std::any_of(text.begin(), text.end(), isLetter); }

// Counts by font size. A line has a size or two, so they are looked through in place, not kept in
// a tree or a list made for every line; text of many sizes moves into a tree.
class SizeCounts {
public:
    void add(double size, std::size_t count) {
        if (!many_.empty()) {
            many_[size] += count;
            return;
        }
        for (std::size_t k = 0; k < fewCount_; ++k)
            if (few_[k].first == size) {
                few_[k].second += count;
                return;
            }
        if (fewCount_ < few_.size()) {
            few_[fewCount_++] = {size, count};
            return;
        }
        for (const auto& [seen, counted] : few_) many_[seen] += counted;
        many_[size] += count;
        fewCount_ = 0;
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
        for (std::size_t k = 0; k < fewCount_; ++k) consider(few_[k].first, few_[k].second);
        for (const auto& [size, count] : many_) consider(size, count);
        return best;
    }

private:
    std::array<std::pair<double, std::size_t>, 16> few_{};
    std::size_t fewCount_ = 0;
    std::map<double, std::size_t> many_;
};

std::u32string_view trimmedBlanks(std::u32string_view text) {
    auto blank = [](char32_t ch) { return isWhiteSpace(ch) && !isNewline(ch); };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::u32string_view(first, last) : std::u32string_view();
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

// A line's size, the one most of its characters are set in, and whether all its runs of letters
// are bold.
struct Style {
    double size = 0;
    bool bold = true;
};

Style styleOf(std::size_t from, std::size_t to, const AttributedText& text) {
    Style out;
    SizeCounts counts;
    for (std::size_t i = from; i < to;) {
        const int font = text.fontOf[i];
        std::size_t end = i;
        while (end < to && text.fontOf[end] == font) ++end;
        const TextFont* f = font < 0 ? nullptr : &text.fonts[std::size_t(font)];
        counts.add(f ? f->size : 0, end - i);
        if (out.bold && !(f && f->bold) && holdsLetter(std::u32string_view(text.text).substr(i, end - i)))
            out.bold = false;
        i = end;
    }
    out.size = counts.mostCommon();
    return out;
}

// A line as the marking reads it: its characters where they stand in the page's text.
struct StyledLine {
    std::u32string_view text;
    Style style;
};

} // namespace

Line line(std::size_t from, std::size_t to, const AttributedText& text) {
    const auto style = styleOf(from, to, text);
    return {text.text.substr(from, to - from), style.size, style.bold};
}

std::string marked(const AttributedText& text) {
    const std::u32string_view all(text.text);
    const auto ranges = lineRanges(text.text);
    std::vector<StyledLine> lines;
    lines.reserve(ranges.size());
    for (const auto& [from, to] : ranges) lines.push_back({all.substr(from, to - from), styleOf(from, to, text)});
    SizeCounts characters;
    for (const auto& l : lines) characters.add(l.style.size, l.text.size());
    const double body = characters.mostCommon();
    if (lines.empty() || body <= 0) return text.utf8();
    const double threshold = body * 1.15;
    auto sizeHeading = [&](const StyledLine& l) {
        return l.style.size >= threshold && l.text.size() <= 120 && holdsLetter(l.text);
    };
    double top = 0;
    for (const auto& l : lines)
        if (sizeHeading(l)) top = std::max(top, l.style.size);
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& l = lines[k];
        if (k > 0) out += '\n';
        const auto trimmed = trimmedBlanks(l.text);
        if (sizeHeading(l)) {
            out += l.style.size >= top ? "### " : "#### ";
            appendUtf8(out, trimmed);
            continue;
        }
        const bool boldHeading = l.style.bold && !trimmed.empty() && trimmed.size() < 81 &&
                                 !isLowercase(trimmed.front()) && holdsLetter(l.text);
        if (boldHeading) out += "#### ";
        appendUtf8(out, boldHeading ? trimmed : l.text);
    }
    return out;
}

} // namespace qor::TextLayerHeadings
