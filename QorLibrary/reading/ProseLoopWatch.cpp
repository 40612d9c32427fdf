#include "reading/ProseLoopWatch.h"

#include "base/ModelText.h"
#include "reading/CardLines.h"

#include <algorithm>
#include <cctype>

namespace qor {

namespace {

// Copies that make a loop, as for a sentence; the longest block of lines watched for copies, and
// the fewest bytes of words it must hold, so that a row of short marks stays a layout.
constexpr int proseCopies = 3;
constexpr std::size_t longestCopiedBlock = 64;
constexpr std::size_t copiedBlockBytes = 8;
// White space that runs on for longer than this, and than the input ever does, is a model writing
// blank lines or spaces to its cap.
constexpr std::size_t longestBlankRun = 64;

std::size_t longestBlank(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t at = 0, run = 0; at < text.size(); ++at) {
        run = std::isspace(static_cast<unsigned char>(text[at])) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The words of a text, lower-cased and one space apart, so that a line written as Markdown ("- **Total:**
// 12.50") is found where the page prints it plain ("Total 12.50"). Bytes past ASCII count as letters.
std::string wordsOf(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || byte >= 0x80) {
            if (gap && !out.empty()) out += ' ';
            out += static_cast<char>(std::tolower(byte));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// How many times the words come in the text's words, each time as whole words.
int timesIn(const std::string& text, const std::string& words) {
    if (words.empty()) return 0;
    const std::string padded = " " + text + " ", needle = " " + words + " ";
    int times = 0;
    for (std::size_t at = padded.find(needle); at != std::string::npos; at = padded.find(needle, at + 1)) ++times;
    return times;
}

} // namespace

ProseLoopWatch::ProseLoopWatch(const std::string& input)
    : input_(wordsOf(input)), blankLimit_(std::max(longestBlankRun, longestBlank(input))) {}

bool ProseLoopWatch::pass(std::string_view piece) {
    std::lock_guard guard(lock_);
    if (loopAt_) return true;
    const std::size_t from = written_.size();
    written_ += piece;
    for (std::size_t at = from; at < written_.size(); ++at) {
        if (!std::isspace(static_cast<unsigned char>(written_[at]))) {
            blankRun_ = 0;
            continue;
        }
        if (blankRun_++ == 0) blankStart_ = at;
        if (blankRun_ > blankLimit_) {
            loopAt_ = blankStart_;
            return true;
        }
    }
    for (std::size_t end = written_.find('\n', from); end != std::string::npos && !loopAt_;
         end = written_.find('\n', end + 1)) {
        endLine(lineStart_, end);
        lineStart_ = end + 1;
    }
    while (!loopAt_) {
        const std::optional<std::size_t> start = sentences_.loopStart(written_);
        if (!start) break;
        // Written a third time by its words after the first two, or more often in full.
        const std::size_t end = sentences_.counted() - 1;
        const std::string said = wordsOf(std::string_view(written_).substr(*start, end - *start));
        const int times = std::max(proseCopies, timesIn(wordsOf(std::string_view(written_).substr(0, end)), said));
        if (!printedAsOften(said, times)) loopAt_ = *start;
    }
    return loopAt_.has_value();
}

std::optional<std::string> ProseLoopWatch::beforeLoop() const {
    std::lock_guard guard(lock_);
    if (!loopAt_) return std::nullopt;
    return CardLines::trimmedText(written_.substr(0, *loopAt_)).value_or(std::string());
}

void ProseLoopWatch::restart() {
    std::lock_guard guard(lock_);
    written_.clear();
    sentences_ = LoopWatch();
    lineStart_ = 0;
    lines_.clear();
    starts_.clear();
    emptyHeadings_ = 0;
    blankRun_ = 0;
    loopAt_.reset();
}

void ProseLoopWatch::endLine(std::size_t start, std::size_t end) {
    const std::string_view line = trimSpacesAndTabs(std::string_view(written_).substr(start, end - start));
    if (line.empty()) return;
    // Headings with nothing in them, one after another: the model lost its way.
    if (line.find_first_not_of('#') == std::string_view::npos) {
        if (emptyHeadings_++ == 0) emptyHeadingsStart_ = start;
        // All of the run goes: what came before it is the reply.
        if (emptyHeadings_ >= proseCopies) loopAt_ = emptyHeadingsStart_;
        return;
    }
    emptyHeadings_ = 0;
    std::string said = wordsOf(line);
    if (said.empty()) return;
    lines_.push_back(std::move(said));
    starts_.push_back(start);
    // A block of two lines or more written a third time in a row; one line is the sentence watch's.
    const std::size_t n = lines_.size();
    for (std::size_t length = 2; length <= longestCopiedBlock && proseCopies * length <= n; ++length) {
        const auto copyAt = [&](int back) { return lines_.begin() + static_cast<std::ptrdiff_t>(n - back * length); };
        bool again = true;
        for (int back = 2; back <= proseCopies && again; ++back)
            again = std::equal(copyAt(1), lines_.end(), copyAt(back));
        if (!again) continue;
        std::string block;
        for (auto copied = copyAt(1); copied != lines_.end(); ++copied) block += (block.empty() ? "" : " ") + *copied;
        if (block.size() < copiedBlockBytes || printedAsOften(block, proseCopies)) continue;
        loopAt_ = starts_[n - length];
        return;
    }
}

bool ProseLoopWatch::printedAsOften(const std::string& said, int times) const {
    return !said.empty() && timesIn(input_, said) >= times;
}

} // namespace qor
