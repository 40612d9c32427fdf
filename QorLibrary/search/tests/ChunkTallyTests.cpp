// The chunk totals that spare a search its scans of the whole table: after every kind of write they
// must equal a full count, or a search would skip chunks or documents that wait for a vector, keep
// vectors of an old width, or hold a stale vector index.
#include "testing/DocumentStoreTestSupport.h"

#include "store/chunks/ChunkStore.h"
#include "store/chunks/ChunkTally.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Sets the store's running totals against counts made by SQL over the tables themselves, so a
// write that bypasses or miscounts a total shows up as a difference.
class ChunkTallyTest : public DocumentStoreTest {
protected:
    std::int64_t saved(const std::string& name, const std::string& markdown) {
        return addSaved(name, cardOf("receipt", 1250, "2026-03-05", name), {"p"}, markdown);
    }
    // The document's lowest chunk id. The document must have a chunk, since min over no rows is
    // NULL and not an id.
    std::int64_t chunkOf(std::int64_t document) {
        return value("SELECT min(id) FROM chunks WHERE document_id = ?1", {document});
    }
    // Only reads, so it can follow any step without disturbing the next; the trace names the step
    // that a failure belongs to.
    void expectCounted(const std::string& after) {
        SCOPED_TRACE(after);
        // The comparison yields 1 or 0, so its sum counts the non-empty vectors. Over no rows sum
        // and max are NULL, and coalesce turns them into the zeros expected of an empty library.
        const SQLRows counted = rows("SELECT count(*), coalesce(sum(length(vector) > 0), 0), coalesce(max(id), 0),\n"
                                     "       coalesce(sum(document_id), 0) FROM chunks");
        std::vector<std::int64_t> expected;
        for (const SQLValue& v : counted[0]) expected.push_back(v.intValue().value_or(-1));
        EXPECT_EQ(store->chunks().chunkStats(), expected);
        EXPECT_EQ(static_cast<std::int64_t>(store->chunks().chunksWithoutVectors("").size()),
                  value("SELECT count(*) FROM chunks WHERE length(vector) = 0"));

        // The tally is also read directly over the connection, for the two document totals that
        // chunkStats doesn't hold.
        const ChunkTally tally =
            store->database().withConnection([](const SQLConnection& c) { return ChunkTally::read(c); });
        const std::string chunked = "EXISTS (SELECT 1 FROM chunks c WHERE c.document_id = d.id)";
        // A document waits when it has chunks but no row in document_vectors. A row with an empty
        // vector ends the waiting too, so the test is for the row and not for its length.
        const std::string waits =
            chunked + " AND NOT EXISTS (SELECT 1 FROM document_vectors v WHERE v.document_id = d.id)";
        EXPECT_EQ(tally.chunkedDocuments, value("SELECT count(*) FROM documents d WHERE " + chunked));
        EXPECT_EQ(tally.waitingDocuments, value("SELECT count(*) FROM documents d WHERE " + waits));
        EXPECT_EQ(store->chunks().documentVectorStats(),
                  numbers(rows("SELECT count(*), coalesce(sum(length(vector) > 0), 0) FROM document_vectors")[0]));
        // Equal counts could still hide the wrong documents, so the ids are compared as well, in
        // ascending order.
        std::vector<std::int64_t> waiting, listed;
        for (const auto& [id, text] : store->chunks().documentsWithoutVectors("")) waiting.push_back(id);
        for (const SQLRow& row : rows("SELECT id FROM documents d WHERE " + waits + " ORDER BY id"))
            listed.push_back(row[0].intValue().value_or(-1));
        EXPECT_EQ(waiting, listed);
    }
    static std::vector<std::int64_t> numbers(const SQLRow& row) {
        std::vector<std::int64_t> values;
        for (const SQLValue& v : row) values.push_back(v.intValue().value_or(-1));
        return values;
    }
};

TEST_F(ChunkTallyTest, TotalsEqualAFullCountAfterEveryKindOfWrite) {
    expectCounted("an empty library");
    const std::int64_t a = saved("a.pdf", "Water bill for March.\n\n## Usage\n\nMore water than in February.");
    const std::int64_t b = saved("b.pdf", "Gas bill.");
    expectCounted("the index write");
    // Only the first chunk of each document gets a vector, one three wide and one two wide. The
    // check for width 3 therefore has something to clear and returns true, and the same check made
    // again returns false.
    store->chunks().setVector({1, 2, 3}, chunkOf(a));
    store->chunks().setVector({1, 2}, chunkOf(b));
    expectCounted("two vectors of two widths");
    EXPECT_TRUE(store->chunks().clearVectors(3));
    expectCounted("the width check");
    EXPECT_FALSE(store->chunks().clearVectors(3));
    EXPECT_TRUE(store->chunks().clearVectors(5)); // another width still empties the stored ones
    expectCounted("a second width check");

    // Gives the abandoned transaction a filled vector to empty. Its insert and update change both
    // the number of chunks and the number of vectors, and the totals have to go back together with
    // the rows.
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
        // These writes don't pass through the store's own connection, so totals it remembered from
        // its own work would be out of date. The vectors four wide are also what the later check
        // for width 3 has to find.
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
    // Setting a document id to the value it has must leave the sum of ids as it was; a total that
    // added the new id without taking off the old one would drift here.
    execute("UPDATE chunks SET document_id = ?1 WHERE document_id = ?2", {b, b});
    // SQLite may carry out a DELETE without WHERE without visiting the rows one by one; the totals
    // must still drop to zero.
    execute("DELETE FROM chunks");
    expectCounted("every chunk deleted");
}

// Every way a document comes to wait for the vector of its pages, or stops waiting: the search
// makes that vector for the documents the totals say wait, and the vector index reloads on the
// counts of the vectors.
TEST_F(ChunkTallyTest, DocumentTotalsEqualAFullCountThroughEveryChangeOfTheirVectors) {
    const std::int64_t a = saved("a.pdf", "Water bill for March.\n\n## Usage\n\nMore water than in February.");
    const std::int64_t b = saved("b.pdf", "Gas bill.");
    const std::int64_t c = saved("c.pdf", "Rent for April.");
    // A document without chunks never counts as waiting. The assertion makes sure the later step
    // on it really tests that case.
    const std::int64_t empty = addSaved("d.pdf", cardOf("receipt", 100, "2026-03-05", "d.pdf"), {"p"}, "");
    ASSERT_EQ(value("SELECT count(*) FROM chunks WHERE document_id = ?1", {empty}), 0);
    expectCounted("documents read");
    // Leaves no document waiting, so the step after it starts from a known state. Document b gets
    // an empty vector, which keeps the count of rows and the count of non-empty vectors apart.
    const auto makeAll = [&] {
        for (const auto& [id, text] : store->chunks().chunksWithoutVectors(""))
            store->chunks().setVector({1, 2, 3}, id);
        for (const auto& [id, text] : store->chunks().documentsWithoutVectors(""))
            store->chunks().setDocumentVector(id == b ? std::vector<float>{} : std::vector<float>{1, 2, 3}, id);
    };
    struct Step {
        std::string name;
        std::function<void()> change;
    };
    // The steps run in this order on one library, each starting from what the one before left, so
    // moving or dropping one changes what the later ones test.
    const std::vector<Step> steps{
        {"a vector of the pages, and an empty one",
         [&] {
             store->chunks().setDocumentVector({1, 2, 3}, a);
             store->chunks().setDocumentVector({}, b);
         }},
        {"a vector made again over the one there",
         [&] {
             store->chunks().setDocumentVector({3, 2, 1}, a);
             store->chunks().setDocumentVector({1, 1, 1}, b);
         }},
        {"a vector for a document without chunks",
         [&] {
             store->chunks().setDocumentVector({1, 2, 3}, empty);
         }},
        {"all made", makeAll},
        {"read anew",
         [&] {
             // One empty vector is passed for each chunk, so the new chunks of a come without
             // vectors.
             const std::vector<Chunk> chunks = Chunker::chunks("Water bill for April.", "");
             store->chunks().saveIndex(cardOf("receipt"), chunks, std::vector<std::vector<float>>(chunks.size()),
                                       std::nullopt, a, 1.0);
         }},
        {"read anew to no chunks", [&] { store->chunks().saveIndex(cardOf("receipt"), {}, {}, std::nullopt, c, 1.0); }},
        {"all made again", makeAll},
        {"an embedder of another width", [&] { EXPECT_TRUE(store->chunks().clearVectors(2)); }},
        {"all made after the width check", makeAll},
        {"vectors made another way",
         [&] {
             execute("DELETE FROM chunk_embedding");
             store->chunks().clearVectorsMadeOtherwise();
         }},
        {"all made after that", makeAll},
        {"a rolled-back write",
         [&] {
             // Each delete would move a different total: a without its vector would wait again,
             // and b without chunks would no longer count as chunked. The exception must undo
             // both.
             EXPECT_THROW(store->database().transaction([&](const SQLConnection& connection) {
                 connection.execute("DELETE FROM document_vectors WHERE document_id = ?1", {a});
                 connection.execute("DELETE FROM chunks WHERE document_id = ?1", {b});
                 throw std::runtime_error("abandoned");
             }),
                          std::runtime_error);
         }},
        {"a write by another connection",
         [&] {
             const auto other = openDatabase();
             other->withConnection([&](const SQLConnection& connection) {
                 connection.execute("DELETE FROM document_vectors WHERE document_id = ?1", {a});
             });
             other->close();
         }},
        {"a chunk moved to another document",
         [&] {
             execute(
                 "UPDATE chunks SET document_id = ?1 WHERE id = (SELECT min(id) FROM chunks WHERE document_id = ?2)",
                 {b, a});
             // Document c was read to no chunks earlier, so this one statement takes the last
             // chunks from b and gives c its first.
             execute("UPDATE chunks SET document_id = ?1 WHERE document_id = ?2", {c, b});
         }},
        {"a deleted document", [&] { store->duplicates().deleteDocument(c); }},
        {"every chunk deleted", [&] { execute("DELETE FROM chunks"); }},
    };
    for (const Step& step : steps) {
        step.change();
        expectCounted(step.name);
    }
}

// One document has both its chunk and its page vector filled and the other has neither, so no
// total can be right by being all or nothing.
TEST_F(ChunkTallyTest, AFreshConnectionCountsAnExistingLibrary) {
    saved("a.pdf", "Water bill.");
    store->chunks().setVector({1, 2, 3}, chunkOf(saved("b.pdf", "Rent for April.")));
    store->chunks().setDocumentVector({1, 2, 3}, value("SELECT max(id) FROM documents"));
    // The store is closed before a new one opens, so the totals can't come from what the old one
    // held in memory.
    store->close();
    store = openStore({}, std::nullopt, documentStoreHooks());
    expectCounted("a reopened library");
}

} // namespace
} // namespace qor::test
