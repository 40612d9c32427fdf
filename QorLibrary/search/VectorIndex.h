#pragma once

// Every chunk embedding of an opened library in memory as one dense row-major matrix, so that a
// question's vector meets all of them in a single matrix-vector product.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

class VectorIndex {
public:
    struct Matrix {
        std::vector<std::int64_t> ids;       // chunk ids, ascending
        std::vector<std::int64_t> documents; // the document of each row
        std::size_t dimension = 0;           // 0 while no chunk has a vector
        std::vector<float> values;           // ids.size() × dimension floats, row after row
        std::vector<std::int64_t> state;     // the store's vector state at the load; empty before one
    };

    // OpenBLAS's threads spin for about 2^28 cycles after each call, a tenth of a second or so,
    // before they sleep: on a computer of two cores, the time the reranker decodes in just after.
    // This has them sleep at once. The library reads the setting when it loads, so call this at
    // the start of main, before any other thread; a setting of the person's own is kept.
    static void quietIdleThreads();

    VectorIndex() = default;
    // An index over rows already in memory.
    explicit VectorIndex(Matrix matrix) : matrix_(std::move(matrix)) {}
    VectorIndex(const VectorIndex&) = delete;
    VectorIndex& operator=(const VectorIndex&) = delete;

    // Reloads the rows when the store's vector state changed since the last load. A store failure
    // is thrown and leaves the rows in place. The store is read without the index's lock.
    void refresh(ImportStore& store);
    // The dot product of each row with the query, best first, ties by ascending chunk id; at most
    // limit pairs. A query of another width than the rows finds nothing.
    std::vector<std::pair<std::int64_t, float>> scores(const std::vector<float>& query,
                                                       const std::optional<std::set<std::int64_t>>& documents,
                                                       std::size_t limit) const;
    std::size_t rowCount() const;
    std::size_t dimension() const;

private:
    mutable std::mutex lock_;
    Matrix matrix_;
};

} // namespace qor
