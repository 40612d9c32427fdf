#pragma once

// Deterministic mutations of real inputs, for the short fuzz loops of the default tests.
// Each loop takes a few real files, derives a few thousand variants from a fixed seed and
// feeds them to one reader: the reader must answer with an error or a value, never crash,
// and the sanitizer run must stay silent.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qor::testing {

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    // One variant of `input`: one to four edits drawn at random.
    std::string mutate(const std::string& input, const std::vector<std::string>& corpus = {}) {
        std::string out = input;
        const int edits = 1 + int(pick(4));
        for (int i = 0; i < edits; ++i) edit(out, corpus);
        return out;
    }

private:
    std::size_t pick(std::size_t bound) { return bound == 0 ? 0 : std::size_t(random_() % bound); }

    void edit(std::string& out, const std::vector<std::string>& corpus) {
        static constexpr std::array<std::uint64_t, 10> interesting{
            0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0xffff, 0x7fffffff, 0xffffffff, 0xffffffffffffffff};
        switch (pick(out.empty() ? 2 : 9)) {
        case 0: // insert random bytes
        {
            const std::size_t at = pick(out.size() + 1);
            std::string bytes(1 + pick(16), '\0');
            for (auto& c : bytes) c = char(pick(256));
            out.insert(at, bytes);
            return;
        }
        case 1: // splice in a piece of another input
        {
            if (corpus.empty()) return;
            const auto& other = corpus[pick(corpus.size())];
            if (other.empty()) return;
            const std::size_t from = pick(other.size());
            const std::size_t length = 1 + pick(std::min<std::size_t>(other.size() - from, 64));
            out.insert(pick(out.size() + 1), other.substr(from, length));
            return;
        }
        case 2: // flip one bit
            out[pick(out.size())] ^= char(1u << pick(8));
            return;
        case 3: // set one byte
            out[pick(out.size())] = char(pick(256));
            return;
        case 4: // overwrite with an interesting little-endian value
        {
            const std::uint64_t value = interesting[pick(interesting.size())];
            const std::size_t width = std::size_t{1} << pick(4);
            const std::size_t at = pick(out.size());
            for (std::size_t i = 0; i < width && at + i < out.size(); ++i)
                out[at + i] = char((value >> (8 * i)) & 0xff);
            return;
        }
        case 5: // erase a range
        {
            const std::size_t at = pick(out.size());
            out.erase(at, 1 + pick(std::min<std::size_t>(out.size() - at, 64)));
            return;
        }
        case 6: // duplicate a range
        {
            const std::size_t at = pick(out.size());
            const std::size_t length = 1 + pick(std::min<std::size_t>(out.size() - at, 64));
            out.insert(pick(out.size() + 1), out.substr(at, length));
            return;
        }
        case 7: // cut the end off
            out.resize(pick(out.size()));
            return;
        default: // replace an ASCII digit, which moves numbers, lengths and offsets in text formats
        {
            const std::size_t at = pick(out.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                auto& c = out[(at + i) % out.size()];
                if (c >= '0' && c <= '9') {
                    c = "0123456789"[pick(10)];
                    if (pick(4) == 0) out.insert((at + i) % out.size(), std::string(1 + pick(12), '9'));
                    return;
                }
            }
            return;
        }
        }
    }

    std::mt19937_64 random_;
};

// Runs `body` on up to `count` variants, stopping early once `budget` has passed so a slow
// machine (or a sanitizer build) keeps the loop short; the first `least` variants run however long
// they take, for a test that counts on that many. Returns how many variants ran.
template <class Body>
std::size_t fuzzLoop(const std::vector<std::string>& seeds, std::size_t count, std::chrono::milliseconds budget,
                     std::uint64_t seed, Body&& body, std::size_t least = 0) {
    if (seeds.empty()) return 0;
    Mutator mutator(seed);
    const auto end = std::chrono::steady_clock::now() + budget;
    std::size_t ran = 0;
    for (; ran < count; ++ran) {
        if (ran >= least && (ran & 15) == 0 && std::chrono::steady_clock::now() > end) break;
        body(mutator.mutate(seeds[ran % seeds.size()], seeds));
    }
    return ran;
}

} // namespace qor::testing
