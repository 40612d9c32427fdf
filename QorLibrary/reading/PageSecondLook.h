#pragma once

// A page reader's second look: the numbers of a page whose figures disagree read again, and the
// handwritten numbers of a page reviewed, each correction put back on the line with its box.
// Reached through ModelPageReader::secondLook(); it holds the reader it was handed out by.

#include <services/PageMessages.h>
#include <services/SharedBytes.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct ModelPageReader;

class PageSecondLook {
public:
    explicit PageSecondLook(const ModelPageReader& reader) : reader_(reader) {}

    // The page's lines with the texts of its numbered lines read again.
    std::vector<PageElement> recheck(const SharedBytes& pdf, std::int64_t page, const std::vector<PageElement>& lines,
                                     const std::string& mismatch, std::stop_token stop = {}) const;
    void handwritingReview(std::vector<PageElement>& elements, const Bytes& png, std::stop_token stop = {}) const;

    // Each corrected line changes the one page line with its exact box (the nearest text among
    // several) that passes test; returns the lines and how many were matched.
    static std::pair<std::vector<PageElement>, std::size_t>
    mergeByBox(const std::vector<PageElement>& lines, const std::vector<PageElement>& corrections,
               const std::function<bool(const PageElement&)>& test);
    // Levenshtein distance in user-perceived characters.
    static std::size_t editDistance(const std::string& a, const std::string& b);

private:
    const ModelPageReader& reader_;
};

} // namespace qor
