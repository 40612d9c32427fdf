#include "documents/ImportBatch.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

ImportCounts counts(std::int64_t queued, std::int64_t saved, std::int64_t failed) {
    return {.queued = queued, .reading = 0, .saved = saved, .failed = failed, .pages = 7};
}

TEST(ImportBatchTest, CountsOnlyTheBatchUnderWay) {
    ImportBatch batch;
    const struct {
        ImportCounts library;
        ImportCounts expected;
    } steps[] = {
        {counts(0, 40, 2), counts(0, 40, 2)},                                      // no batch yet: the library's counts
        {counts(3, 40, 2), counts(3, 0, 0)},                                       // a batch begins with base (40, 2)
        {counts(0, 42, 3), counts(0, 2, 1)},  {counts(0, 42, 3), counts(0, 2, 1)}, // kept while the queue is empty
        {counts(1, 42, 3), counts(1, 0, 0)},                                       // the next batch
        {counts(1, 41, 3), counts(1, 0, 0)}, // a removed document never makes it negative
    };
    for (const auto& step : steps) EXPECT_EQ(batch.progress(step.library), step.expected);
}

} // namespace
} // namespace qor
