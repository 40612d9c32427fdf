// The library list's rows in shared chunks: a list edited from another holds the rows a plain array
// edited alike holds, in the same order, across the chunks' ends, and the list it came from is
// left as it was.

#include "library/LibraryRowList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qor {
namespace {

using Row = LibraryRowList::Row;

// Edits a list and a plain vector in step and checks that they agree, then checks what two lists
// count as their common first and last rows. The rows made here carry consecutive ids and nothing
// else, enough to tell them apart. An Edit starts from a list, takes erase, insert and replace by
// place, and gives the new list when done() is called on it as an rvalue. Both lists are checked
// after that, so a change written through to a chunk they share would show in the earlier one.
std::vector<Row> madeRows(std::int64_t count, std::int64_t firstID = 1) {
    std::vector<Row> rows;
    for (std::int64_t id = firstID; id < firstID + count; ++id) {
        LibraryRow row;
        row.id = id;
        rows.push_back(std::make_shared<const LibraryRow>(std::move(row)));
    }
    return rows;
}

// Walks the whole list by iterator, then looks up every 97th place by index and by id: 0, 97, 194
// and so on, 52 lookups for 5000 rows. Rows are compared as pointers, so an equal copy wouldn't
// pass. A failed ASSERT leaves this function only, and the caller goes on.
void expectHolds(const LibraryRowList& list, const std::vector<Row>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    std::size_t at = 0;
    for (auto row = list.begin(); row != list.end(); ++row, ++at) {
        ASSERT_EQ(row.shared(), expected[at]) << "at " << at;
        ASSERT_EQ(row.id(), expected[at]->id) << "at " << at;
        ASSERT_EQ(row.index(), at);
    }
    for (std::size_t i = 0; i < expected.size(); i += 97) {
        EXPECT_EQ(list.row(i), expected[i]);
        EXPECT_EQ(list.indexOf(expected[i]->id), static_cast<std::ptrdiff_t>(i));
    }
    EXPECT_EQ(list.shared(), expected);
}

TEST(LibraryRowListTest, AnEditedListHoldsWhatAnArrayEditedAlikeHoldsAndTheOneBeforeStays) {
    enum class Step { erase, insert, replace };
    struct Case {
        const char* name;
        std::int64_t rows;
        std::vector<std::pair<Step, std::size_t>> steps; // each place counted in the list as it is then
    };
    // Places are given in terms of the chunk size so that they fall on the chunks' ends whatever
    // that size is.
    const std::size_t chunk = LibraryRowList::chunkRows;
    // Each step shifts the places after it. With 5000 rows, erasing place 0 leaves the last row at
    // 4998; erasing chunk - 1 twice takes the last row of one chunk and the first of the next.
    // With 3000 rows, two inserts make 3002, so an insert at 3002 goes at the very end.
    const std::vector<Case> cases{
        {"a row changed in the middle", 5000, {{Step::replace, 2500}}},
        {"the first and last rows taken out", 5000, {{Step::erase, 0}, {Step::erase, 4998}}},
        {"a chunk's last and next chunk's first row taken out",
         5000,
         {{Step::erase, chunk - 1}, {Step::erase, chunk - 1}}},
        {"a chunk emptied row by row", 2 * chunk + 10,
         std::vector<std::pair<Step, std::size_t>>(chunk, {Step::erase, chunk})},
        {"a row put at the start, between chunks and at the end",
         3000,
         {{Step::insert, 0}, {Step::insert, chunk + 1}, {Step::insert, 3002}}},
        {"a chunk grown until it splits", 1500,
         std::vector<std::pair<Step, std::size_t>>(chunk + 5, {Step::insert, 700})},
        {"a row moved from the top to the end", 5000, {{Step::erase, 3}, {Step::insert, 4999}}},
        {"an empty list given rows", 0, {{Step::insert, 0}, {Step::insert, 1}, {Step::insert, 0}}},
        {"every row taken out", 3, {{Step::erase, 0}, {Step::erase, 0}, {Step::erase, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> original = madeRows(c.rows);
        const LibraryRowList before(original);
        std::vector<Row> expected = original;
        LibraryRowList::Edit edit(before);
        // The rows made have the ids 1 to c.rows, so fresh ones start after them. Ids stay unique,
        // which indexOf needs to give one definite place.
        std::int64_t nextID = c.rows + 1;
        for (const auto& [step, at] : c.steps) {
            // Found anew for each step, as an erase or insert invalidates the vector's iterators.
            // For an insert at the end it is end().
            const auto place = expected.begin() + static_cast<std::ptrdiff_t>(at);
            if (step == Step::erase) {
                expected.erase(place);
                edit.erase(at);
            } else {
                // One object goes into both the vector and the edit, as expectHolds compares
                // addresses.
                const Row fresh = madeRows(1, nextID++).front();
                if (step == Step::insert) {
                    expected.insert(place, fresh);
                    edit.insert(at, fresh);
                } else {
                    *place = fresh;
                    edit.replace(at, fresh);
                }
            }
            ASSERT_EQ(edit.size(), expected.size());
        }
        const LibraryRowList after = std::move(edit).done();
        expectHolds(after, expected);
        expectHolds(before, original);
    }
}

// The rows two lists begin and end with alike are told by their ids, whether their chunks are shared
// or were copied.
TEST(LibraryRowListTest, TheSameFirstAndLastRowsAreCountedAcrossSharedAndCopiedChunks) {
    const std::vector<Row> rows = madeRows(5000);
    const LibraryRowList list(rows);
    // The insert's place is counted after the erase, in a list of 4999 rows, so 4999 means the
    // end. The row put back is the same object that was taken out.
    const auto edited = [&](std::size_t erased, std::size_t inserted) {
        LibraryRowList::Edit edit(list);
        edit.erase(erased);
        edit.insert(inserted, rows[erased]);
        return std::move(edit).done();
    };
    // The row with id 4 goes from place 3 to the end. Places 0 to 2 still agree, place 3 now holds
    // id 5, and the last rows are ids 5000 and 4, so none agree from the end.
    const LibraryRowList moved = edited(3, 4999);
    EXPECT_EQ(LibraryRowList::sameFirst(list, moved), 3u);
    EXPECT_EQ(LibraryRowList::sameLast(list, moved, 5000 - 3), 0u);
    // The row with id 4001 goes up to place 10, and those from 10 to 3999 move down one. Places 0
    // to 9 agree, and so do 4001 to 4999, which makes 999. The last argument is the number of rows
    // left after the 10 counted at the start.
    const LibraryRowList movedUp = edited(4000, 10);
    EXPECT_EQ(LibraryRowList::sameFirst(list, movedUp), 10u);
    EXPECT_EQ(LibraryRowList::sameLast(list, movedUp, 5000 - 10), 999u);
    // A copy of a chunk with the same rows is the same.
    LibraryRowList::Edit same(list);
    same.replace(2500, rows[2500]);
    const LibraryRowList copied = std::move(same).done();
    EXPECT_EQ(LibraryRowList::sameFirst(list, copied), 5000u);
    EXPECT_EQ(LibraryRowList::sameLast(list, list, 5000), 5000u);
    EXPECT_EQ(LibraryRowList::sameFirst(list, LibraryRowList()), 0u);
}

} // namespace
} // namespace qor
