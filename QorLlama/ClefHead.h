#pragma once

#include "QorLlama/ClefLayers.h"
#include "QorLlama/ClefSchema.h"

#include <cstdint>
#include <vector>

namespace qor {

// The rows [first, end) of the hidden-state matrix.
struct RowSpan {
    int64_t first = 0;
    int64_t end = 0;
};

// One question as the head sees it: spans in absolute rows.
struct HeadQuestion {
    int64_t type = 0;
    RowSpan span;
    std::vector<RowSpan> optionSpans;
    std::vector<std::vector<float>> lexical;
};

std::vector<HeadQuestion> headQuestions(const ClefSchema& schema, int64_t offset);

struct ClefHead {
    int64_t width = 0;
    int64_t heads = 0;
    ClefWeights weights;

    // One logit list per question, each in option order. Spans must lie within the rows.
    std::vector<std::vector<float>> score(int64_t rows, int64_t dimension, const std::vector<float>& hidden,
                                          const std::vector<HeadQuestion>& questions) const;
};

} // namespace qor
