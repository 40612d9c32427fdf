/*
 * Keeps an ordered list as a run of shared chunks, each holding row pointers and their ids side by
 * side, beside a running total of the rows up to each chunk's end. Those totals turn a position
 * into a chunk and an offset. An edit copies a chunk the first time it changes it and leaves the
 * others shared, which lets two lists be compared by passing over the chunks they have in common.
 * Each edit moves the positions behind it, so the next index counts from the list as it then
 * stands.
 */
#include "library/LibraryRowList.h"

namespace qor {

// Chunks are filled to chunkRows and the last may be shorter; no rows make no chunk. With chunks
// of 4, ten rows give the ends 4, 8 and 10.
LibraryRowList::LibraryRowList(std::vector<Row> rows) {
    const std::size_t total = rows.size();
    for (std::size_t first = 0; first < total; first += chunkRows) {
        auto chunk = std::make_shared<Chunk>();
        const std::size_t end = std::min(total, first + chunkRows);
        chunk->rows.reserve(end - first);
        chunk->ids.reserve(end - first);
        for (std::size_t i = first; i < end; ++i) {
            // The id is read before the row's pointer is moved out on the next line.
            chunk->ids.push_back(rows[i]->id);
            chunk->rows.push_back(std::move(rows[i]));
        }
        chunks_.push_back(std::move(chunk));
        ends_.push_back(end);
    }
}

LibraryRowList::LibraryRowList(std::vector<LibraryRow> rows) : LibraryRowList(shared(std::move(rows))) {}

std::vector<LibraryRowList::Row> LibraryRowList::shared(std::vector<LibraryRow> rows) {
    std::vector<Row> made;
    made.reserve(rows.size());
    for (LibraryRow& row : rows) made.push_back(std::make_shared<const LibraryRow>(std::move(row)));
    return made;
}

// Finds the first end greater than index, which must be below the size. With ends 3 and 5, index 3
// gives chunk 1, offset 0: an end belongs to the chunk after it.
std::pair<std::size_t, std::size_t> LibraryRowList::locate(std::size_t index) const {
    const auto chunk = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
    return {chunk, chunk == 0 ? index : index - ends_[chunk - 1]};
}

const LibraryRowList::Row& LibraryRowList::row(std::size_t index) const {
    const auto [chunk, offset] = locate(index);
    return chunks_[chunk]->rows[offset];
}

std::int64_t LibraryRowList::id(std::size_t index) const {
    const auto [chunk, offset] = locate(index);
    return chunks_[chunk]->ids[offset];
}

// Walks the ids chunk by chunk, as the list is not ordered by id, so the cost grows with the list.
std::ptrdiff_t LibraryRowList::indexOf(std::int64_t id) const {
    std::size_t first = 0;
    for (const auto& chunk : chunks_) {
        const auto found = std::find(chunk->ids.begin(), chunk->ids.end(), id);
        if (found != chunk->ids.end()) return static_cast<std::ptrdiff_t>(first) + (found - chunk->ids.begin());
        first += chunk->ids.size();
    }
    return -1;
}

LibraryRowList::const_iterator LibraryRowList::at(std::size_t index) const {
    if (index >= size()) return end();
    const auto [chunk, offset] = locate(index);
    return {this, index, chunk, offset};
}

std::vector<LibraryRowList::Row> LibraryRowList::shared() const {
    std::vector<Row> rows;
    rows.reserve(size());
    for (const auto& chunk : chunks_) rows.insert(rows.end(), chunk->rows.begin(), chunk->rows.end());
    return rows;
}

// Counts the leading rows with equal ids. A row replaced by a newer one of the same document still
// counts as the same.
std::size_t LibraryRowList::sameFirst(const LibraryRowList& a, const LibraryRowList& b) {
    const std::size_t shortest = std::min(a.size(), b.size());
    std::size_t same = 0;
    // Chunks shared at the same place hold the same rows.
    std::size_t chunk = 0;
    while (chunk < a.chunks_.size() && chunk < b.chunks_.size() && a.chunks_[chunk] == b.chunks_[chunk]) {
        // Every chunk before this one is shared too, so the end is the same in both lists.
        same = a.ends_[chunk];
        ++chunk;
    }
    if (same >= shortest) return shortest;
    for (auto x = a.at(same), y = b.at(same); same < shortest && x.id() == y.id(); ++x, ++y) ++same;
    return same;
}

// Counts the trailing rows with equal ids, up to most: a caller that has counted the same first
// rows can keep the two runs from overlapping.
std::size_t LibraryRowList::sameLast(const LibraryRowList& a, const LibraryRowList& b, std::size_t most) {
    most = std::min({most, a.size(), b.size()});
    std::size_t same = 0;
    std::size_t ca = a.chunks_.size();
    std::size_t cb = b.chunks_.size();
    while (ca > 0 && cb > 0 && a.chunks_[ca - 1] == b.chunks_[cb - 1]) {
        --ca;
        --cb;
        // With ends 3, 5 and 9 and only the last chunk shared, this is 9 - 5 = 4 rows.
        same = a.size() - (ca == 0 ? 0 : a.ends_[ca - 1]);
        if (same >= most) return most;
    }
    if (same == most) return most;
    // Both iterators start just past the last row not yet compared, hence the step back before
    // each read.
    for (auto x = a.at(a.size() - same), y = b.at(b.size() - same); same < most; ++same) {
        --x;
        --y;
        if (x.id() != y.id()) break;
    }
    return same;
}

std::pair<std::size_t, std::size_t> LibraryRowList::Edit::locate(std::size_t index) const {
    const auto chunk = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
    return {chunk, chunk == 0 ? index : index - ends_[chunk - 1]};
}

const LibraryRowList::Row& LibraryRowList::Edit::row(std::size_t index) const {
    const auto [chunk, offset] = locate(index);
    return chunks_[chunk]->rows[offset];
}

// Copies the row pointers and ids, not the rows, and only once per chunk; lists that share the old
// chunk keep it as it was.
LibraryRowList::Chunk& LibraryRowList::Edit::own(std::size_t chunk) {
    if (!owned_[chunk]) {
        chunks_[chunk] = std::make_shared<Chunk>(*chunks_[chunk]);
        owned_[chunk] = true;
    }
    // Made here, not const: only this edit holds it.
    return const_cast<Chunk&>(*chunks_[chunk]);
}

void LibraryRowList::Edit::moveEnds(std::size_t from, std::ptrdiff_t by) {
    for (std::size_t c = from; c < ends_.size(); ++c)
        ends_[c] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ends_[c]) + by);
}

void LibraryRowList::Edit::erase(std::size_t index) {
    const auto [chunk, offset] = locate(index);
    // A chunk's last row takes the chunk with it, so none is left empty. Nothing needs copying for
    // that.
    if (chunks_[chunk]->rows.size() == 1) {
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk));
        owned_.erase(owned_.begin() + static_cast<std::ptrdiff_t>(chunk));
        ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(chunk));
        // The chunk that followed now has this index. Erasing index 3 from ends 3, 4, 9 leaves 3,
        // 9, then 3, 8.
        moveEnds(chunk, -1);
        return;
    }
    Chunk& rows = own(chunk);
    rows.rows.erase(rows.rows.begin() + static_cast<std::ptrdiff_t>(offset));
    rows.ids.erase(rows.ids.begin() + static_cast<std::ptrdiff_t>(offset));
    moveEnds(chunk, -1);
}

// Puts the row before the one at index; index may equal the size, for which locate would name a
// chunk past the last.
void LibraryRowList::Edit::insert(std::size_t index, Row row) {
    if (chunks_.empty()) {
        auto chunk = std::make_shared<Chunk>();
        chunk->ids.push_back(row->id);
        chunk->rows.push_back(std::move(row));
        chunks_.push_back(std::move(chunk));
        owned_.push_back(true);
        ends_.push_back(1);
        return;
    }
    // At the end, into the last chunk.
    auto [chunk, offset] = index == size() ? std::pair{chunks_.size() - 1, chunks_.back()->rows.size()} : locate(index);
    Chunk& rows = own(chunk);
    rows.ids.insert(rows.ids.begin() + static_cast<std::ptrdiff_t>(offset), row->id);
    rows.rows.insert(rows.rows.begin() + static_cast<std::ptrdiff_t>(offset), std::move(row));
    moveEnds(chunk, 1);
    if (rows.rows.size() < 2 * chunkRows) return;
    // Split in halves, so that chunks stay small to copy.
    auto second = std::make_shared<Chunk>();
    // The new row is already counted here, and each half gets chunkRows rows.
    const auto half = static_cast<std::ptrdiff_t>(rows.rows.size() / 2);
    second->rows.assign(std::make_move_iterator(rows.rows.begin() + half), std::make_move_iterator(rows.rows.end()));
    second->ids.assign(rows.ids.begin() + half, rows.ids.end());
    // Drops the pointers emptied by the move above.
    rows.rows.resize(static_cast<std::size_t>(half));
    rows.ids.resize(static_cast<std::size_t>(half));
    const auto at = static_cast<std::ptrdiff_t>(chunk) + 1;
    const std::size_t end = ends_[chunk];
    // With chunks of 4, eight rows ending at 18 become two chunks ending at 14 and 18; later ends
    // stay. The size is read before second is moved away.
    ends_[chunk] = end - second->rows.size();
    chunks_.insert(chunks_.begin() + at, std::move(second));
    owned_.insert(owned_.begin() + at, true);
    ends_.insert(ends_.begin() + at, end);
}

// The number of rows stays, so no end moves; the id is written too, as the new row may be another
// document's.
void LibraryRowList::Edit::replace(std::size_t index, Row row) {
    const auto [chunk, offset] = locate(index);
    Chunk& rows = own(chunk);
    rows.ids[offset] = row->id;
    rows.rows[offset] = std::move(row);
}

} // namespace qor
