#pragma once
// Where a small model's prose starts to go round in a loop while it streams, so that the
// generation ends there and not at its cap: a line or sentence written for the third time (the
// base watch), a block of lines written again and again, a run of headings with nothing in them,
// or blank lines and spaces that run on. What the model reads may print a line or block as often: then it is no loop.

#include "base/LoopWatch.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class ProseLoopWatch {
public:
    // input: the text the model rewrites into prose.
    explicit ProseLoopWatch(const std::string& input = {});

    // Takes the next streamed piece; true once the reply has begun to loop, and from then on.
    bool pass(std::string_view piece);
    // The reply written before its loop; none while it has not looped.
    std::optional<std::string> beforeLoop() const;
    // The reply starts again from nothing.
    void restart();

private:
    void endLine(std::size_t start, std::size_t end);
    bool printedAsOften(const std::string& words, int times) const;

    const std::string input_; // its words, as wordsOf() gives them
    mutable std::mutex lock_;
    std::string written_;
    LoopWatch sentences_;
    std::size_t lineStart_ = 0;
    std::vector<std::string> lines_; // the finished lines that hold words, as words
    std::vector<std::size_t> starts_;
    int emptyHeadings_ = 0;
    std::size_t emptyHeadingsStart_ = 0;
    const std::size_t blankLimit_;
    std::size_t blankRun_ = 0, blankStart_ = 0;
    std::optional<std::size_t> loopAt_;
};

} // namespace qor
