#pragma once

// The library list's rows, each held by a shared pointer, kept in chunks of about a thousand that
// lists share: a list made from another by changing a few rows copies only the chunks those rows
// are in, so a commit's rows in a list of 100,000 touch neither the other rows nor their counts of
// holders, and a row that did not change is the same object in both lists, known as such without
// comparing its fields. Each chunk keeps its rows' ids beside them, so that a walk for a few
// documents reads no row.

#include <store/documents/LibraryRow.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace qor {

class LibraryRowList {
    struct Chunk;

public:
    using Row = std::shared_ptr<const LibraryRow>;
    static constexpr std::size_t chunkRows = 1024;

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = LibraryRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const LibraryRow*;
        using reference = const LibraryRow&;

        const_iterator() = default;
        reference operator*() const { return *shared(); }
        pointer operator->() const { return shared().get(); }
        const Row& shared() const;
        std::int64_t id() const;
        // The place in the list.
        std::size_t index() const { return at_; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator& operator--();
        const_iterator operator--(int) {
            const_iterator was = *this;
            --*this;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }

    private:
        friend class LibraryRowList;
        const_iterator(const LibraryRowList* list, std::size_t at, std::size_t chunk, std::size_t offset)
            : list_(list), at_(at), chunk_(chunk), offset_(offset) {}
        const LibraryRowList* list_ = nullptr;
        std::size_t at_ = 0;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };

    class Edit;

    LibraryRowList() = default;
    explicit LibraryRowList(std::vector<Row> rows);
    // Each row in a pointer of its own.
    LibraryRowList(std::vector<LibraryRow> rows);
    LibraryRowList(std::initializer_list<LibraryRow> rows) : LibraryRowList(std::vector<LibraryRow>(rows)) {}

    static std::vector<Row> shared(std::vector<LibraryRow> rows);

    std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    bool empty() const { return size() == 0; }
    const LibraryRow& operator[](std::size_t index) const { return *row(index); }
    const Row& row(std::size_t index) const;
    std::int64_t id(std::size_t index) const;
    const LibraryRow& front() const { return *row(0); }
    const LibraryRow& back() const { return *row(size() - 1); }
    const_iterator begin() const { return {this, 0, 0, 0}; }
    const_iterator end() const { return {this, size(), chunks_.size(), 0}; }
    const_iterator at(std::size_t index) const;
    // The place of a document's row, or none.
    std::ptrdiff_t indexOf(std::int64_t id) const;
    // Every row's pointer, copied: a pointer a row.
    std::vector<Row> shared() const;
    // Calls f(row, id, index) for each row in order.
    template <class F>
    void each(F&& f) const {
        std::size_t at = 0;
        for (const auto& chunk : chunks_)
            for (std::size_t i = 0; i < chunkSize(*chunk); ++i, ++at) f(rowOf(*chunk, i), idOf(*chunk, i), at);
    }
    // How many rows both lists begin with, and end with among the rest, that are the same documents;
    // chunks both lists share are stepped over whole.
    static std::size_t sameFirst(const LibraryRowList& a, const LibraryRowList& b);
    static std::size_t sameLast(const LibraryRowList& a, const LibraryRowList& b, std::size_t most);

private:
    LibraryRowList(std::vector<std::shared_ptr<const Chunk>> chunks, std::vector<std::size_t> ends)
        : chunks_(std::move(chunks)), ends_(std::move(ends)) {}
    static std::size_t chunkSize(const Chunk& chunk);
    static const Row& rowOf(const Chunk& chunk, std::size_t i);
    static std::int64_t idOf(const Chunk& chunk, std::size_t i);
    // The chunk holding a place, and the place within it.
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const;

    std::vector<std::shared_ptr<const Chunk>> chunks_;
    std::vector<std::size_t> ends_; // each chunk's end, counted from the list's start
};

struct LibraryRowList::Chunk {
    std::vector<Row> rows;
    std::vector<std::int64_t> ids;
};

// A list made from another by a few rows taken out, put in or changed: only the chunks they are in
// are copied.
class LibraryRowList::Edit {
public:
    explicit Edit(const LibraryRowList& from) : chunks_(from.chunks_), ends_(from.ends_), owned_(chunks_.size()) {}
    std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    const Row& row(std::size_t index) const;
    void erase(std::size_t index);
    void insert(std::size_t index, Row row);
    void replace(std::size_t index, Row row);
    LibraryRowList done() && { return {std::move(chunks_), std::move(ends_)}; }

private:
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const;
    Chunk& own(std::size_t chunk);
    void moveEnds(std::size_t from, std::ptrdiff_t by);

    std::vector<std::shared_ptr<const Chunk>> chunks_;
    std::vector<std::size_t> ends_;
    std::vector<bool> owned_; // made by this edit, so changed in place
};

inline std::size_t LibraryRowList::chunkSize(const Chunk& chunk) { return chunk.rows.size(); }
inline const LibraryRowList::Row& LibraryRowList::rowOf(const Chunk& chunk, std::size_t i) { return chunk.rows[i]; }
inline std::int64_t LibraryRowList::idOf(const Chunk& chunk, std::size_t i) { return chunk.ids[i]; }

inline const LibraryRowList::Row& LibraryRowList::const_iterator::shared() const {
    return list_->chunks_[chunk_]->rows[offset_];
}

inline std::int64_t LibraryRowList::const_iterator::id() const { return list_->chunks_[chunk_]->ids[offset_]; }

inline LibraryRowList::const_iterator& LibraryRowList::const_iterator::operator++() {
    ++at_;
    if (++offset_ == list_->chunks_[chunk_]->rows.size()) {
        ++chunk_;
        offset_ = 0;
    }
    return *this;
}

inline LibraryRowList::const_iterator& LibraryRowList::const_iterator::operator--() {
    --at_;
    if (offset_ == 0) {
        --chunk_;
        offset_ = list_->chunks_[chunk_]->rows.size();
    }
    --offset_;
    return *this;
}

// A few documents' ids, asked after for each row of a whole list: a walk over a handful of them
// costs less than a lookup in a set, which at 100,000 rows a patch pays for a row.
class RowIDs {
public:
    template <class IDs>
    explicit RowIDs(const IDs& ids) : ids_(ids.begin(), ids.end()) {
        std::sort(ids_.begin(), ids_.end());
    }
    bool contains(std::int64_t id) const {
        constexpr std::size_t walked = 8;
        if (ids_.size() <= walked) return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
        return std::binary_search(ids_.begin(), ids_.end(), id);
    }

private:
    std::vector<std::int64_t> ids_;
};

} // namespace qor
