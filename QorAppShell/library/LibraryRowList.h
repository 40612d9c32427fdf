#pragma once

// The library list's rows, each held by a shared pointer: a list made from another by changing a
// few rows shares all the others, so it costs a pointer a row to make, and a row that did not
// change is the same object in both lists, known as such without comparing its fields.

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
public:
    using Row = std::shared_ptr<const LibraryRow>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LibraryRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const LibraryRow*;
        using reference = const LibraryRow&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Row>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<Row>::const_iterator at_;
    };

    LibraryRowList() = default;
    explicit LibraryRowList(std::vector<Row> rows) : rows_(std::move(rows)) {}
    // Each row in a pointer of its own.
    LibraryRowList(std::vector<LibraryRow> rows);
    LibraryRowList(std::initializer_list<LibraryRow> rows) : LibraryRowList(std::vector<LibraryRow>(rows)) {}

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const LibraryRow& operator[](std::size_t index) const { return *rows_[index]; }
    const LibraryRow& front() const { return *rows_.front(); }
    const LibraryRow& back() const { return *rows_.back(); }
    const_iterator begin() const { return const_iterator(rows_.begin()); }
    const_iterator end() const { return const_iterator(rows_.end()); }
    const std::vector<Row>& shared() const { return rows_; }

private:
    std::vector<Row> rows_;
};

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
