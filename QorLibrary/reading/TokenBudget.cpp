/*
 * Splits a token budget over several texts and cuts a text to its part. fairShare gives the
 * shares; trimToShare scales the number of characters by share over token count and looks for a
 * natural break before that point. byteCounts takes the size in bytes as the count.
 */
#include "reading/TokenBudget.h"

#include "base/ModelText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <numeric>
#include <optional>

namespace qor {

namespace {

bool isWhitespace(std::string_view character) {
    if (character.empty()) return false;
    int32_t at = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), at, static_cast<int32_t>(character.size()), c);
    return u_isUWhiteSpace(c);
}

bool endsSentence(std::string_view character) { return character == "." || character == "!" || character == "?"; }

} // namespace

// Goes from the smallest count up, so what a short text leaves unused passes to the longer ones.
// Counts 10, 50 and 100 with a budget of 90 give 10, 40 and 40: 90 / 3 covers the first, then 80 /
// 2 and 40 / 1 cap the others.
std::vector<std::int64_t> fairShare(const std::vector<std::int64_t>& counts, std::int64_t budget) {
    std::vector<std::int64_t> shares(counts.size(), 0);
    std::vector<std::size_t> order(counts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });
    std::int64_t remaining = budget;
    auto parts = static_cast<std::int64_t>(counts.size());
    for (const std::size_t index : order) {
        shares[index] = std::min(counts[index], remaining / parts);
        remaining -= shares[index];
        --parts;
    }
    return shares;
}

std::string trimToShare(const std::string& text, std::int64_t allotted, std::int64_t tokens) {
    if (allotted >= tokens) return text;
    const TextCharacters characters(text);
    // Characters times tokens may pass 64 bits.
    __extension__ using Wide = __int128;
    const Wide product = static_cast<Wide>(characters.size()) * std::max<std::int64_t>(allotted, 0);
    const auto keep = static_cast<std::size_t>(product / (tokens < 2 ? 1 : tokens));
    // 100 characters, 50 tokens and a share of 20 keep 40. The window holds one more, so a
    // sentence that ends on the 40th is recognised by the blank after it.
    const std::size_t head = std::min(keep + 1, characters.size());
    std::optional<std::size_t> cut;
    for (std::size_t i = 0; i < head; ++i) {
        if (characters.at(i) == "\n") cut = std::max(cut.value_or(0), i);
        if (endsSentence(characters.at(i)) && i + 1 < head && isWhitespace(characters.at(i + 1)))
            cut = std::max(cut.value_or(0), i + 1);
    }
    if (cut) return std::string(characters.slice(0, *cut));
    // With no line or sentence end in the window, the cut falls at the last blank so that no word
    // is split; text without a blank is cut at keep.
    for (std::size_t i = head; i > 0; --i)
        if (isWhitespace(characters.at(i - 1))) return std::string(characters.slice(0, i - 1));
    return std::string(characters.slice(0, keep));
}

std::vector<std::int64_t> TokenBudget::byteCounts(const std::vector<std::string>& texts, std::stop_token) {
    std::vector<std::int64_t> counts;
    counts.reserve(texts.size());
    for (const auto& text : texts) counts.push_back(static_cast<std::int64_t>(text.size()));
    return counts;
}

} // namespace qor
