#pragma once

// Every chunk embedding of an opened library in memory as one dense row-major matrix, so that a
// question's vector meets all of them in a single matrix-vector product.

#include <cstddef>
#include <cstdint>
#include <map>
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
        std::vector<std::int64_t> state;     // the store's vector state at the load, then its document
                                             // vectors'; empty before one
    };

    // How much a chunk's document counts beside the chunk itself in the order of the scores.
    static constexpr float documentWeight = 1.0f;

    // OpenBLAS's threads spin for about 2^28 cycles after each call, a tenth of a second or so,
    // before they sleep: on a computer of two cores, the time the reranker decodes in just after.
    // This has them sleep at once. The library reads the setting when it loads, so call this at
    // the start of main, before any other thread; a setting of the person's own is kept.
    static void quietIdleThreads();

    VectorIndex() = default;
    // An index over rows already in memory, with the vectors of their documents where given.
    explicit VectorIndex(Matrix matrix, const std::map<std::int64_t, std::vector<float>>& documentVectors = {})
        : matrix_(std::move(matrix)), documents_(documentsOf(matrix_, documentVectors)) {}
    VectorIndex(const VectorIndex&) = delete;
    VectorIndex& operator=(const VectorIndex&) = delete;

    // Reloads the rows when the store's vector state changed since the last load. A store failure
    // is thrown and leaves the rows in place. The store is read without the index's lock.
    void refresh(ImportStore& store);
    // Each row with its dot product with the query, at most limit pairs. They come best first by
    // the row's product together with documentWeight times that of its document's vector (the
    // store's vector of its pages, else the mean of its rows), ties by ascending chunk id: one
    // chunk alone of a document that holds several (a heading, a line left out, a summary) lies
    // near many questions, and the whole document tells whether it is about the question. A query
    // of another width than the rows finds nothing.
    std::vector<std::pair<std::int64_t, float>> scores(const std::vector<float>& query,
                                                       const std::optional<std::set<std::int64_t>>& documents,
                                                       std::size_t limit) const;
    std::size_t rowCount() const;
    std::size_t dimension() const;

private:
    // Made from a matrix's rows: each row's place among its documents, and each document's vector
    // (the one given of the rows' width, else the mean of its rows) at unit length, one after another.
    struct Documents {
        std::vector<std::uint32_t> ofRow;
        std::vector<float> values;
    };
    static Documents documentsOf(const Matrix& matrix, const std::map<std::int64_t, std::vector<float>>& vectors);

    mutable std::mutex lock_;
    Matrix matrix_;
    Documents documents_;
};

} // namespace qor
