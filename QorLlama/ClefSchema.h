#pragma once

#include "QorLlama/ClefLayers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct ClefSchema {
    struct Option {
        std::string id;
        std::vector<int64_t> span;
    };
    struct Question {
        std::string id;
        int64_t type = 0;
        std::vector<int64_t> span;
        std::vector<Option> options;
    };
    struct Head {
        int64_t hiddenSize = 0;
        int64_t width = 0;
        int64_t heads = 0;
    };

    std::vector<int32_t> prefixIds;
    std::vector<int32_t> restIds;
    std::vector<Question> questions;
    std::vector<std::vector<float>> lexical;
    Head head;

    static ClefSchema decode(std::string_view bytes);
    // What a head can score: questions, spans, types and lexical rows that fit it.
    void validate(const ClefWeights& weights) const;
};

} // namespace qor
