#pragma once

// Long documents read part by part: the model copies the sentences that could bear on the
// question, and only sentences that really stand in the part are kept.

#include "answers/Asker.h"
#include "answers/Reading.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class PartReader {
public:
    // Long cited texts are read in parts of at most this many characters; shorter ones whole.
    static constexpr std::size_t partCharacters = 8000;
    static constexpr std::size_t readWholeCharacters = 1500;
    static constexpr const char* foundSchema =
        "{\"type\":\"object\",\"properties\":{\"sentences\":{\"type\":\"array\",\"maxItems\":8,\n"
        "  \"items\":{\"type\":\"string\"}}},\"required\":[\"sentences\"]}";

    explicit PartReader(const Asker& asker) : asker_(asker) {}

    std::int64_t partCount(const std::vector<std::string>& texts) const;
    // The citations with their long texts replaced by the sentences that bear on the question; a
    // long one that yields none is dropped; empty when no text was long. Only a stop of the model
    // call ends it (ModelCancelled): a part that fails is recorded and passed over.
    std::vector<Citation> readParts(const std::string& asked, const std::vector<Citation>& citations, Reading* reading,
                                    std::stop_token stop = {}) const;
    std::vector<std::string> readDocumentParts(const std::vector<std::string>& parts, const Citation& citation,
                                               const std::string& asked, Reading* reading, std::stop_token stop) const;
    std::vector<std::string> readPart(const std::string& part, const Citation& citation, const std::string& asked,
                                      std::stop_token stop) const;

private:
    const Asker& asker_;
};

// The reply's "sentences", none when it does not decode.
std::vector<std::string> decodeFound(const std::string& reply);
// The sentences that stand in the part, white space aside, of at least 12 characters.
std::vector<std::string> keptSentences(const std::vector<std::string>& sentences, const std::string& part);

} // namespace qor
