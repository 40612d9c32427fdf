// The chunk totals that spare a search its scans of the whole table: after every kind of write they
// must equal a full count, or a search would skip chunks that wait for a vector, keep vectors of an
// old width, or hold a stale vector index.
#include "testing/DocumentStoreTestSupport.h"

#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"

#include <stdexcept>

namespace qor::test {
namespace {

class ChunkTallyTest : public DocumentStoreTest {
protected:
    std::int64_t saved(const std::string& name, const std::string& markdown) {
        return addSaved(name, cardOf("receipt", 1250, "2026-03-05", name), {"p"}, markdown);
    }
    std::int64_t chunkOf(std::int64_t document) {
        return value("SELECT min(id) FROM chunks WHERE document_id = ?1", {document});
    }
    void expectCounted(const std::string& after) {
        SCOPED_TRACE(after);
        const SQLRows counted = rows("SELECT count(*), coalesce(sum(length(vector) > 0), 0), coalesce(max(id), 0),\n"
                                     "       coalesce(sum(document_id), 0) FROM chunks");
        std::vector<std::int64_t> expected;
        for (const SQLValue& v : counted[0]) expected.push_back(v.intValue().value_or(-1));
        EXPECT_EQ(store->chunks().chunkStats(), expected);
        EXPECT_EQ(static_cast<std::int64_t>(store->chunks().chunksWithoutVectors("").size()),
                  value("SELECT count(*) FROM chunks WHERE length(vector) = 0"));
    }
};

TEST_F(ChunkTallyTest, TotalsEqualAFullCountAfterEveryKindOfWrite) {
    expectCounted("an empty library");
    const std::int64_t a = saved("a.pdf", "Water bill for March.\n\n## Usage\n\nMore water than in February.");
    const std::int64_t b = saved("b.pdf", "Gas bill.");
    expectCounted("the index write");
    store->chunks().setVector({1, 2, 3}, chunkOf(a));
    store->chunks().setVector({1, 2}, chunkOf(b));
    expectCounted("two vectors of two widths");
    EXPECT_TRUE(store->chunks().clearVectors(3));
    expectCounted("the width check");
    EXPECT_FALSE(store->chunks().clearVectors(3));
    EXPECT_TRUE(store->chunks().clearVectors(5)); // another width still empties the stored ones
    expectCounted("a second width check");

    store->chunks().setVector({1, 2, 3}, chunkOf(b));
    EXPECT_THROW(store->database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                  "VALUES (?1, 99, 'text', 0, '', '', 'gone', ?2)",
                  {a, vectorData({4, 5})});
        c.execute("UPDATE chunks SET vector = ?1", {SQLBlob{}});
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    expectCounted("a rolled-back write");

    {
        const auto other = openDatabase();
        other->withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE chunks SET vector = ?1 WHERE document_id = ?2", {vectorData({7, 7, 7, 7}), a});
            c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                      "VALUES (?1, 98, 'text', 0, '', '', 'added elsewhere', x'')",
                      {b});
        });
        other->close();
    }
    expectCounted("a write by another connection");
    EXPECT_TRUE(store->chunks().clearVectors(3));
    expectCounted("the width check after another connection's vectors");

    store->duplicates().deleteDocument(a);
    expectCounted("a deleted document's chunks");
    execute("UPDATE chunks SET document_id = ?1 WHERE document_id = ?2", {b, b});
    execute("DELETE FROM chunks");
    expectCounted("every chunk deleted");
}

TEST_F(ChunkTallyTest, AFreshConnectionCountsAnExistingLibrary) {
    saved("a.pdf", "Water bill.");
    store->chunks().setVector({1, 2, 3}, chunkOf(saved("b.pdf", "Rent for April.")));
    store->close();
    store = openStore({}, std::nullopt, documentStoreHooks());
    expectCounted("a reopened library");
}

} // namespace
} // namespace qor::test
