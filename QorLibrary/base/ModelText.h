#pragma once

// Small text helpers the model readers share: user-perceived characters and cutting long texts
// into pieces for one model call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// A UTF-8 text seen as its user-perceived characters (extended grapheme clusters).
class TextCharacters {
public:
    explicit TextCharacters(std::string_view text);

    std::size_t size() const { return bounds_.size() - 1; }
    std::string_view at(std::size_t index) const { return slice(index, index + 1); }
    // Characters [from, to), both clamped to the text.
    std::string_view slice(std::size_t from, std::size_t to) const;

private:
    std::string_view text_;
    std::vector<std::size_t> bounds_; // the byte offset of every character, then the end
};

std::size_t characterCount(std::string_view text);
// The tokens a model may write in answer to a text it restates (a card, a prose rewrite): a
// thousand more than the text has characters, within `cap`. Past that a small model is going
// round in a loop, which it otherwise keeps up to the cap.
std::int64_t restatingTokens(std::string_view text, std::int64_t cap);
// Without the spaces (every Unicode space separator) and tabs at either end; line feeds stay.
std::string_view trimSpacesAndTabs(std::string_view text);

// Pieces of at most limit characters, cut between paragraphs where they fit and at line ends of an
// overlong paragraph.
std::vector<std::string> splitAtBlankLines(const std::string& text, std::size_t limit);
// Head and tail, cut at a line feed near the middle where there is one.
std::pair<std::string, std::string> splitNearMiddle(const std::string& text);
// A text over limit characters becomes its first and last limit/2 characters around a blank line.
std::string headAndTail(const std::string& text, std::size_t limit);
std::vector<std::string> firstDistinct(const std::vector<std::string>& texts, std::size_t limit);

} // namespace qor
