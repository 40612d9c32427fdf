#include "search/VectorIndex.h"

#include "store/ImportStore.h"
#include "store/chunks/ChunkStore.h"

#include <cblas.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace qor {

namespace {

VectorIndex::Matrix loaded(std::vector<StoredVector> stored, std::vector<std::int64_t> state) {
    VectorIndex::Matrix matrix;
    matrix.state = std::move(state);
    for (const StoredVector& row : stored)
        if (!row.vector.empty()) {
            matrix.dimension = row.vector.size();
            break;
        }
    if (matrix.dimension == 0) return matrix;
    std::size_t rows = 0;
    for (const StoredVector& row : stored) rows += row.vector.size() == matrix.dimension ? 1 : 0;
    matrix.ids.reserve(rows);
    matrix.documents.reserve(rows);
    matrix.values.reserve(rows * matrix.dimension);
    for (StoredVector& row : stored) {
        if (row.vector.size() != matrix.dimension) continue;
        matrix.ids.push_back(row.id);
        matrix.documents.push_back(row.documentID);
        matrix.values.insert(matrix.values.end(), row.vector.begin(), row.vector.end());
        row.vector = {};
    }
    return matrix;
}

} // namespace

void VectorIndex::refresh(ImportStore& store) {
    std::vector<std::int64_t> state = store.chunks().chunkStats();
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (matrix_.state == state && !matrix_.state.empty()) return;
    }
    Matrix fresh = loaded(store.chunks().allVectors(), std::move(state));
    std::lock_guard<std::mutex> hold(lock_);
    matrix_ = std::move(fresh);
}

std::vector<std::pair<std::int64_t, float>> VectorIndex::scores(const std::vector<float>& query,
                                                                const std::optional<std::set<std::int64_t>>& documents,
                                                                std::size_t limit) const {
    std::lock_guard<std::mutex> hold(lock_);
    const std::size_t rows = matrix_.ids.size(), width = matrix_.dimension;
    if (rows == 0 || query.size() != width || limit == 0) return {};
    // BLAS counts rows and columns in ints; an index past that size is not something a library holds.
    if (rows > static_cast<std::size_t>(INT_MAX) || width > static_cast<std::size_t>(INT_MAX)) return {};
    std::vector<float> similarity(rows);
    cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(width), 1.0f,
                matrix_.values.data(), static_cast<int>(width), query.data(), 1, 0.0f, similarity.data(), 1);
    std::vector<std::uint32_t> kept;
    kept.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row)
        if (!documents || documents->count(matrix_.documents[row])) kept.push_back(static_cast<std::uint32_t>(row));
    // A stored vector may hold NaN; it ranks last so that the order stays a strict one. Rows are
    // in ascending chunk id, so the row position breaks ties the same way.
    for (float& value : similarity)
        if (std::isnan(value)) value = -std::numeric_limits<float>::infinity();
    auto better = [&](std::uint32_t a, std::uint32_t b) {
        return similarity[a] != similarity[b] ? similarity[a] > similarity[b] : a < b;
    };
    const std::size_t count = std::min(limit, kept.size());
    std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(count), kept.end(), better);
    std::vector<std::pair<std::int64_t, float>> best;
    best.reserve(count);
    for (std::size_t i = 0; i < count; ++i) best.emplace_back(matrix_.ids[kept[i]], similarity[kept[i]]);
    return best;
}

std::size_t VectorIndex::rowCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return matrix_.ids.size();
}

std::size_t VectorIndex::dimension() const {
    std::lock_guard<std::mutex> hold(lock_);
    return matrix_.dimension;
}

} // namespace qor
