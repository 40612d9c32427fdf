/*
 * Loads the store's chunk vectors into one flat matrix, derives a unit-length vector for each
 * document in it, and ranks rows against a query by their own dot product plus the weighted one of
 * their document. A refresh compares the store's counters with those of the last load, builds new
 * tables outside the lock and swaps them in together under it. Scoring holds the same lock
 * throughout, so the rows and document vectors it reads belong to one load. The products go
 * through OpenBLAS where it can be opened at run time, and through plain loops otherwise.
 */
#include "search/VectorIndex.h"

#include "store/ImportStore.h"
#include "store/chunks/ChunkStore.h"

#include <cblas.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace qor {

namespace {

// The first non-empty vector sets the width, and rows of another width, empty ones included, are
// dropped. Stored widths of 0, 3, 2 and 3 give a matrix of two rows of dimension 3. Without a
// single vector the matrix still carries its state, so a refresh can tell that this state was
// loaded.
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

// OpenBLAS is loaded by the first scores, not with the program: loading starts a thread for each
// core, in a program that may never search.
using Sgemv = decltype(&cblas_sgemv);

// The static is set once, even when two threads come first together, and a failed load is
// remembered as null and not tried again. The library is never closed, so the pointer stays valid.
Sgemv loadedSgemv() {
    static const Sgemv found = []() -> Sgemv {
        void* blas = ::dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
        return blas ? reinterpret_cast<Sgemv>(::dlsym(blas, "cblas_sgemv")) : nullptr;
    }();
    return found;
}

} // namespace

// Documents are numbered in the order their first row appears: rows of documents 7, 9, 7 give
// ofRow 0, 1, 0 and two vectors.
VectorIndex::Documents VectorIndex::documentsOf(const Matrix& matrix,
                                                const std::map<std::int64_t, std::vector<float>>& vectors) {
    Documents documents;
    const std::size_t width = matrix.dimension;
    if (width == 0 || matrix.values.size() != matrix.ids.size() * width) return documents;
    std::unordered_map<std::int64_t, std::uint32_t> place;
    for (std::size_t row = 0; row < matrix.ids.size(); ++row) {
        // The size is read before the insertion, so a new document gets the next free number; one
        // already there keeps its own.
        const auto [at, added] = place.emplace(matrix.documents[row], static_cast<std::uint32_t>(place.size()));
        if (added) documents.values.resize(documents.values.size() + width);
        documents.ofRow.push_back(at->second);
        // Taken only after the resize, which may move the buffer.
        float* mean = documents.values.data() + at->second * width;
        if (const auto given = vectors.find(matrix.documents[row]);
            given != vectors.end() && given->second.size() == width) {
            // A given vector is copied at the document's first row; its later rows add nothing to
            // it.
            if (added) std::copy(given->second.begin(), given->second.end(), mean);
            continue;
        }
        // A row holding NaN ranks last on its own; in the mean it would take its whole document down.
        const float* values = matrix.values.data() + row * width;
        if (!std::all_of(values, values + width, [](float value) { return std::isfinite(value); })) continue;
        // The sum isn't divided by the number of rows, since only its direction outlasts the
        // scaling below: (1, 0) and (0, 1) sum to (1, 1), which scales to about (0.71, 0.71), just
        // as their mean would.
        for (std::size_t column = 0; column < width; ++column) mean[column] += values[column];
    }
    for (std::size_t start = 0; start < documents.values.size(); start += width) {
        double sum = 0;
        for (std::size_t column = 0; column < width; ++column)
            sum += double(documents.values[start + column]) * documents.values[start + column];
        const auto length = static_cast<float>(std::sqrt(sum));
        // A vector of length 0 stays all zeros instead of turning into NaN, and then adds nothing
        // to its rows' rank.
        for (std::size_t column = 0; column < width && length > 0; ++column) documents.values[start + column] /= length;
    }
    return documents;
}

void VectorIndex::quietIdleThreads() { ::setenv("OPENBLAS_THREAD_TIMEOUT", "4", 0); }

namespace {

// similarity = values · query, by the library, or row by row where it can't be loaded.
void similarities(const std::vector<float>& values, std::size_t rows, std::size_t width,
                  const std::vector<float>& query, std::vector<float>& similarity) {
    if (const Sgemv sgemv = loadedSgemv()) {
        // The casts rely on scores having checked both sizes against INT_MAX; there are never more
        // documents than rows. The factor 0 makes the call overwrite similarity.
        sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(width), 1.0f, values.data(),
              static_cast<int>(width), query.data(), 1, 0.0f, similarity.data(), 1);
        return;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        float sum = 0;
        for (std::size_t column = 0; column < width; ++column) sum += values[row * width + column] * query[column];
        similarity[row] = sum;
    }
}

} // namespace

void VectorIndex::refresh(ImportStore& store) {
    // The state is read before the rows: a write that lands in between leaves an older state
    // beside newer rows, and the next refresh loads again instead of missing it.
    std::vector<std::int64_t> state = store.chunks().chunkStats();
    for (std::int64_t count : store.chunks().documentVectorStats()) state.push_back(count);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (matrix_.state == state && !matrix_.state.empty()) return;
    }
    Matrix fresh = loaded(store.chunks().allVectors(), std::move(state));
    std::map<std::int64_t, std::vector<float>> documentVectors;
    for (StoredVector& stored : store.chunks().allDocumentVectors())
        documentVectors.emplace(stored.documentID, std::move(stored.vector));
    // Must come before fresh is moved from.
    Documents means = documentsOf(fresh, documentVectors);
    std::lock_guard<std::mutex> hold(lock_);
    matrix_ = std::move(fresh);
    documents_ = std::move(means);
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
    similarities(matrix_.values, rows, width, query, similarity);
    const std::size_t documentCount = documents_.values.size() / width;
    std::vector<float> documentSimilarity(documentCount);
    similarities(documents_.values, documentCount, width, query, documentSimilarity);
    // Ranking works on a copy because the pairs returned carry the row's own product. A row of 0.5
    // in a document of 0.9 ranks at 1.4, ahead of a row of 0.8 in a document of 0.3 at 1.1, so the
    // returned numbers need not descend.
    std::vector<float> rank(similarity);
    if (documents_.ofRow.size() == rows)
        for (std::size_t row = 0; row < rows; ++row)
            rank[row] += documentWeight * documentSimilarity[documents_.ofRow[row]];
    std::vector<std::uint32_t> kept;
    kept.reserve(rows);
    // No set lets every row through, while an empty set lets none.
    for (std::size_t row = 0; row < rows; ++row)
        if (!documents || documents->count(matrix_.documents[row])) kept.push_back(static_cast<std::uint32_t>(row));
    // A stored vector may hold NaN; it ranks last so that the order stays a strict one. Rows are
    // in ascending chunk id, so the row position breaks ties the same way.
    for (std::vector<float>* values : {&similarity, &rank})
        for (float& value : *values)
            if (std::isnan(value)) value = -std::numeric_limits<float>::infinity();
    auto better = [&](std::uint32_t a, std::uint32_t b) { return rank[a] != rank[b] ? rank[a] > rank[b] : a < b; };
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
