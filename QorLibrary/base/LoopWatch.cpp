/*
 * Cuts a growing text into finished lines and sentences and reports where one begins that
 * completes a loop. Each piece passes up to four tests in turn: the same piece in a row, the same
 * key anywhere so far, a repeated block, and a number counting up. The offsets kept between calls
 * refer to the held text, so a caller that drops bytes from its start must report them through
 * passed(), or call restart() when it begins a new one.
 */
#include "base/LoopWatch.h"

#include "base/Regex.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

namespace qor {

namespace {

constexpr std::size_t loopBytes = 40;
constexpr std::size_t runBytes = 8;
constexpr std::size_t loopKeyBytes = 20;
constexpr int loopCopies = 3;
constexpr std::size_t mostBlockPieces = 4;

std::string trimmedText(const std::string& text) { return utf8(trimmed(u16(text))); }

// "The fifth section, titled Costs and fees" gives "section, titled Costs and fees", 30 bytes and
// so long enough. With fewer than 20 bytes left, or fewer than two spaces, the whole piece is the
// key.
std::string loopKey(const std::string& piece) {
    std::size_t at = 0;
    for (int word = 0; word < 2 && at != std::string::npos; ++word) {
        at = piece.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || piece.size() - at < loopKeyBytes) return piece;
    return piece.substr(at);
}

// The piece with its one run of digits left out, and that number; none where it holds no number,
// more than one, or one too long to count on.
std::optional<std::pair<std::string, long long>> oneNumber(const std::string& piece) {
    const std::size_t first = piece.find_first_of("0123456789");
    if (first == std::string::npos) return std::nullopt;
    // The search finds no end when the number closes the piece, and min() then takes the piece's
    // size. "### Page 2" gives "### Page #" and 2.
    const std::size_t end = std::min(piece.find_first_not_of("0123456789", first), piece.size());
    if (end - first > 9 || piece.find_first_of("0123456789", end) != std::string::npos) return std::nullopt;
    return std::pair{piece.substr(0, first) + "#" + piece.substr(end), std::stoll(piece.substr(first, end - first))};
}

// Where the next finished line or sentence of the text ends, looking from `from`: at a line break,
// or at the space after a sentence's last mark and any closing quote, bracket or emphasis.
std::size_t pieceEnd(const std::string& text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text[at] == '\n') return at;
        if (text[at] != ' ' || at == 0) continue;
        // Steps back over closing marks, so the space after "Stop!" in quotes still finds the
        // exclamation mark. A mark without a space or line break after it ends nothing yet, which
        // keeps "3.5" whole.
        std::size_t before = at - 1;
        while (before > 0 && std::string_view("\"')*_").find(text[before]) != std::string_view::npos) --before;
        if (std::string_view(".!?").find(text[before]) != std::string_view::npos) return at;
    }
    return std::string::npos;
}

} // namespace

std::optional<std::size_t> LoopWatch::loopStart(const std::string& held) {
    while (true) {
        const std::size_t end = pieceEnd(held, scanned_);
        if (end == std::string::npos) {
            // The next call looks at new bytes only, while checked_ still marks where the
            // unfinished piece began.
            scanned_ = held.size();
            return std::nullopt;
        }
        const std::size_t start = checked_;
        // Both offsets move past the piece before the tests, so after a return the next call goes
        // on with the following piece.
        checked_ = scanned_ = end + 1;
        const std::string piece = trimmedText(held.substr(start, end - start));
        if (piece.empty()) continue;
        if (piece == last_) {
            // Pieces under runBytes, such as a bullet "- Yes", don't add to the run.
            if (piece.size() >= runBytes && ++run_ >= loopCopies) return start;
        } else {
            last_ = piece;
            run_ = 1;
        }
        if (piece.size() >= loopBytes && ++seen_[loopKey(piece)] >= loopCopies) return start;
        if (blocks_)
            if (const auto block = blockLoop(start, piece)) return block;
        if (!countingOn_) continue;
        const auto counted = oneNumber(piece);
        // Pages 2, 3 and 4 take counted_ to 1, 2 and 3, and the third is reported. A gap or a
        // different shape starts again at 1.
        if (counted && counted->first == lastShape_ && counted->second == lastNumber_ + 1) {
            if (++counted_ >= loopCopies) return start;
        } else {
            counted_ = 1;
        }
        // A piece without a usable number breaks the run: a shape always holds "#", so none equals
        // the cleared text.
        if (counted)
            std::tie(lastShape_, lastNumber_) = *counted;
        else
            lastShape_.clear();
    }
}

// Keeps the last twelve pieces, enough for three copies of four. For A B A B A B and size 2, each
// of the first four is compared with the piece two further on, and the start of the fifth is
// returned.
std::optional<std::size_t> LoopWatch::blockLoop(std::size_t start, const std::string& piece) {
    constexpr std::size_t copies = loopCopies;
    recent_.emplace_back(start, piece);
    if (recent_.size() > copies * mostBlockPieces) recent_.erase(recent_.begin());
    const std::size_t n = recent_.size();
    for (std::size_t size = 2; size <= mostBlockPieces && copies * size <= n; ++size) {
        bool same = true;
        for (std::size_t i = n - copies * size; same && i < n - size; ++i)
            same = recent_[i].second == recent_[i + size].second;
        if (same) return recent_[n - size].first;
    }
    return std::nullopt;
}

// The bytes must not exceed counted(), or the unsigned offsets would wrap round. Pieces that began
// in the dropped part go first, so that the subtraction below holds for the rest.
void LoopWatch::passed(std::size_t bytes) {
    checked_ -= bytes;
    scanned_ -= bytes;
    std::erase_if(recent_, [&](const auto& entry) { return entry.first < bytes; });
    for (auto& entry : recent_) entry.first -= bytes;
}

// The recent pieces go because their offsets belong to the old text; the counts in seen_ and the
// current runs hold no offsets and remain.
void LoopWatch::restart() {
    checked_ = scanned_ = 0;
    recent_.clear();
}

} // namespace qor
