#pragma once
// Where a model's JSON reply starts to go round in a loop while it streams, so that the generation
// ends there and not at its cap: inside a string (a sentence or line written for the third time, as
// in prose, or a character or a few that run on with no end, as a small model wrote hundreds of
// zeros into one tag) or in a list that writes one element or run of elements again and again (a
// small model wrote one saving of 9.30 to its cap, another a run of three amounts). A grammar fixes
// an object's members and their order, so a member never comes back, and bounds a number's digits;
// what loops is a string or a list. A list whose schema bounds its length is left to the grammar,
// which ends it: stopping there would lose the members after it.

#include "base/LoopWatch.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class JsonLoopWatch {
public:
    // The reply's JSON schema, when it has one, names the lists with a bound; the text the model
    // reads says how often a line may come back. A reply that goes on from a start already written
    // is watched from that start.
    explicit JsonLoopWatch(const std::optional<std::string>& schema = std::nullopt, std::string input = {},
                           std::string start = {});

    // Takes the next streamed piece; true once the reply has begun to loop, and from then on.
    bool pass(std::string_view piece);
    // The reply written before its loop, closed as JSON: a string keeps what it said before its
    // loop and ends there, a list keeps its elements before the copy too many. None while it has not
    // looped.
    std::optional<std::string> beforeLoop() const;
    // The same with only the string or list that loops closed, or the list of lines it is in, the
    // members around it left open: where the model may go on writing the members after it.
    std::optional<std::string> openBeforeLoop() const;
    // The reply starts again from nothing, or from its start.
    void restart();

private:
    // A list or object still open, with the elements a watched list has written and where each starts.
    struct Open {
        char closing = '}';
        bool watched = false;
        std::size_t elementStart = 0;
        std::vector<std::string> elements;
        std::vector<std::size_t> starts;
    };

    void scan(std::size_t from);
    // Counts the string's new bytes into its runs; true once one runs on past what the input prints.
    bool runsOn();
    void endElement(std::size_t end);
    void loopAt(std::size_t position, bool inString);

    std::set<std::string> bounded_;
    const std::string input_;
    const std::string start_;
    mutable std::mutex lock_;
    std::string written_;
    std::vector<Open> open_;
    bool inString_ = false;
    bool escaped_ = false;
    std::size_t stringStart_ = 0;
    std::string lastString_, key_;
    std::string stringText_; // the string being written, its escaped line breaks made real
    LoopWatch stringLoops_;
    // For each short period, how many bytes in a row repeat the byte that far back: the longest in
    // the input, and the run the string being written ends in.
    std::vector<std::size_t> printedRuns_, runs_;
    std::size_t counted_ = 0;
    std::optional<std::string> beforeLoop_, openBeforeLoop_;
};

} // namespace qor
