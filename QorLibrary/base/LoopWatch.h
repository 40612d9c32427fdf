#pragma once
// Where a small model starts to go round in a loop in a text it streams.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// A sentence or line written for the third time is a small model going round in a loop, word for
// word or counting on at its start ("The fifth section, titled…", "The sixth section, titled…"),
// in lines or inside one line that never ends. A text may well say a fact twice, in its summary
// and its findings, never three times. Pieces of at least loopBytes are compared after their
// first two words, where that leaves at least loopKeyBytes. A shorter one (a bullet, a table row)
// may come back in other sections, but written three times in a row it is the same loop.
class LoopWatch {
public:
    // With countingOn, pieces that differ only in one number that goes up by one each time
    // ("### Page 2", "### Page 3", "### Page 4") are the same loop as well. With blocks, so is a
    // block of two to four short pieces written three times in a row ("Booking date: …", "Booking
    // time: …", "Booking status: …").
    explicit LoopWatch(bool countingOn = false, bool blocks = false) : countingOn_(countingOn), blocks_(blocks) {}

    // Where, in the text held so far, the first finished line or sentence starts that is written
    // for the third time. Each finished one is counted once: between calls the held text only
    // grows at its end, or loses what passed() says from its start.
    std::optional<std::size_t> loopStart(const std::string& held);
    // Bytes of the held text counted so far: the piece loopStart() last gave ends just before.
    std::size_t counted() const { return checked_; }
    // The first `bytes` of the held text are no longer held.
    void passed(std::size_t bytes);
    // The held text starts again from nothing; what was counted stays counted.
    void restart();

private:
    // Where the third copy starts of the block the piece ends, if it ends one.
    std::optional<std::size_t> blockLoop(std::size_t start, const std::string& piece);

    std::size_t checked_ = 0; // bytes of the held text already counted
    std::size_t scanned_ = 0; // bytes of the held text already looked through for an end
    std::map<std::string, int> seen_;
    std::string last_; // the last finished piece, and how many times in a row it came
    int run_ = 0;
    bool countingOn_ = false;
    bool blocks_ = false;
    std::vector<std::pair<std::size_t, std::string>> recent_; // the last pieces, with where each starts
    std::string lastShape_; // the last piece with its one number left out, that number, and its run
    long long lastNumber_ = 0;
    int counted_ = 0;
};

} // namespace qor
