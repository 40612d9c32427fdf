// The chunk store on a real library file: half-float vectors, full-text search of whatever a person
// types, and the full-text table kept in step with its chunks through every change.
#include "testing/DocumentStoreTestSupport.h"

#include "base/SearchTerms.h"
#include "search/LibrarySearch.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/documents/LibraryRowStore.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace qor::test {
namespace {

// Each row's rank (its second value) is bm25's (its third) bit for bit.
void expectRanksAreBm25s(const SQLRows& rows, std::size_t& compared) {
    // ASSERT_EQ returns from this helper alone, so a mismatch ends the current result set while
    // the calling test goes on. The caller's counter grows by one for each row that passed, which
    // lets the test show at its end that the queries did return rows.
    for (const SQLRow& row : rows) {
        // The doubles are compared as 64-bit patterns, so a difference in the last bit of the
        // mantissa fails. A tolerance would hide sums that were added up in another order.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*row[1].doubleValue()),
                  std::bit_cast<std::uint64_t>(*row[2].doubleValue()))
            << "row " << *row[0].intValue() << ": " << *row[1].doubleValue() << " against " << *row[2].doubleValue();
        ++compared;
    }
}

// Adds to the document fixture a short way to store a text as a finished document, and a larger
// generated library for the ranking tests. Both helpers work on the fixture's own store.
class ChunkStoreTest : public DocumentStoreTest {
protected:
    // Stores one document and returns its id. The card is the same for each call, so documents
    // made here differ just in name, markdown and page texts. Tests that care about the pages pass
    // their own.
    std::int64_t saved(const std::string& name, const std::string& markdown,
                       const std::vector<std::string>& pages = {"p"}) {
        return addSaved(name, cardOf("receipt", 1250, "2026-03-05", "Corner Market"), pages, markdown);
    }
    // Chunks of many lengths and contexts in two documents; a rare word, "otter", with gaps of
    // every width up to 20 between the rows that hold it, and runs of deleted chunks.
    std::pair<std::int64_t, std::int64_t> mixedChunks() {
        const std::int64_t first = saved("a.pdf", "Water bill.");
        const std::int64_t second = saved("b.pdf", "Gas bill.");
        const std::vector<std::string> words{"water", "bill", "gas", "rent", "lease", "tax"};
        // The fixed seed makes the same chunks on each run. The raw generator output with a
        // remainder is used because the standard fixes what mt19937 yields, while the results of
        // its distributions may differ between libraries.
        std::mt19937 random(9);
        // A row gets "otter" once more than gap rows have passed since the last one, and then the
        // gap grows by one. Starting from 0 and 0 the word lands on k = 0, 2, 5, 9 and so on;
        // after a gap of 20 it starts again at 0, so 600 rows run through the cycle more than
        // twice.
        std::int64_t sinceOtter = 0, gap = 0;
        for (int k = 0; k < 600; ++k) {
            std::string text;
            for (std::uint32_t w = 0, count = 1 + random() % 60; w < count; ++w)
                text += words[random() % words.size()] + " ";
            if (++sinceOtter > gap) {
                text += "otter ";
                sinceOtter = 0;
                gap = (gap + 1) % 21;
            }
            // A third of the rows carry "Water" in the context column and the rest carry
            // "Document". A word can thus match in either column or in both, which makes the two
            // column weights matter to the score.
            const std::string context = k % 3 ? "Document" : "Water " + words[random() % words.size()];
            // The ord starts at 10, above the chunk that each saved text made for itself. Odd k
            // goes to the first document and even k to the second, so a filter on one document
            // cuts through the whole id range.
            execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                    "VALUES (?1, ?2, 'text', 0, '', ?3, ?4, x'')",
                    {k % 2 ? first : second, k + 10, context, text});
        }
        // The third of the chunk statistics serves as the highest chunk id, from which the deleted
        // run is counted back.
        const std::int64_t top = store->chunks().chunkStats()[2];
        // BETWEEN takes in both ends, so 51 neighbouring ids go, besides each id divisible by 17.
        // Rankings that walk over ids therefore meet one long hole and many single ones.
        execute("DELETE FROM chunks WHERE id BETWEEN ?1 AND ?2 OR id % 17 = 0", {top - 400, top - 350});
        return {first, second};
    }
};

TEST(VectorDataTest, HalfFloatsRoundToNearestAndKeepSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    // Picked for the edges of the half-float format: 65504 is its largest finite value, 70000 lies
    // beyond it and becomes infinity, 5.96e-8 rounds to the smallest subnormal, 2^-24, and 1e-9 is
    // less than half of that and becomes zero.
    const std::vector<float> values{0.0f,     -0.0f, 1.0f,     -2.5f, 0.1f,     65504.0f,
                                    70000.0f, -inf,  5.96e-8f, 1e-9f, 0.333333f};
    const std::vector<float> back = vectorFromData(vectorData(values));
    EXPECT_EQ(back, (std::vector<float>{0.0f, -0.0f, 1.0f, -2.5f, 0.0999755859375f, 65504.0f, inf, -inf,
                                        5.9604644775390625e-8f, 0.0f, 0.333251953125f}));
    // NaN is checked on its own because it is unequal to itself and would fail the comparison of
    // whole vectors above.
    EXPECT_TRUE(std::isnan(vectorFromData(vectorData({std::nanf("")}))[0]));
    // The half-float 1.0 is 0x3C00 and is stored low byte first. This pins the byte order of
    // vectors in library files, so changing it would make stored vectors unreadable.
    EXPECT_EQ(vectorData({1.0f}), (SQLBlob{0x00, 0x3C}));
    EXPECT_EQ(vectorFromData(SQLBlob{0x00, 0x3C, 0x7F}), (std::vector<float>{1.0f})); // a last odd byte is ignored
    EXPECT_TRUE(vectorFromData(SQLBlob{0x01}).empty());
}

TEST_F(ChunkStoreTest, AChangeOfEmbedderWidthEmptiesOtherVectorsButNoWidthNever) {
    const std::int64_t id = saved("a.pdf", "Water bill for March.");
    const std::int64_t chunk = value("SELECT id FROM chunks WHERE document_id = ?1", {id});
    store->chunks().setVector(std::vector<float>(768, 0.5f), chunk);
    // Two bytes for each of the 768 numbers.
    EXPECT_EQ(value("SELECT length(vector) FROM chunks WHERE id = ?1", {chunk}), 1536);
    // clearVectors takes the width now in use and tells whether it emptied anything. The stored
    // width matches here, and zero or a negative number stands for no known width; in all three
    // calls the vectors must stay, which the read below confirms.
    EXPECT_FALSE(store->chunks().clearVectors(768));
    EXPECT_FALSE(store->chunks().clearVectors(0));
    EXPECT_FALSE(store->chunks().clearVectors(-3));
    EXPECT_EQ(store->chunks().allVectors()[0].vector, std::vector<float>(768, 0.5f));
    // With 1024 wanted, the vector of 768 no longer fits. It is emptied while its chunk stays, so
    // the chunk turns up again among those waiting, its text led by the prefix passed in.
    EXPECT_TRUE(store->chunks().clearVectors(1024));
    EXPECT_TRUE(store->chunks().allVectors()[0].vector.empty());
    const auto waiting = store->chunks().chunksWithoutVectors("title: none | text: ");
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].second, "title: none | text: Water bill for March.");
}

// Vectors of a library that records no way they were made, or another one, are emptied once: by
// the search's first backfill, or by a reading saved beside them, which keeps its own new vectors.
TEST_F(ChunkStoreTest, VectorsMadeAnotherWayAreEmptiedOnceAndANewReadingKeepsItsOwn) {
    const std::int64_t water = saved("a.pdf", "Water bill for March.");
    const std::int64_t gas = saved("b.pdf", "Gas bill for March.");
    EXPECT_EQ(value("SELECT version FROM chunk_embedding"), chunkEmbeddingVersion);
    // Gives a vector to each chunk that still lacks one. The cases below need this state, since
    // clearing an already empty library would prove nothing.
    const auto embedAll = [&] {
        for (const auto& [id, text] : store->chunks().chunksWithoutVectors("")) store->chunks().setVector({0.5f}, id);
    };
    const auto waiting = [&] { return value("SELECT count(*) FROM chunks WHERE length(vector) = 0"); };
    embedAll();
    // Saving the documents recorded the current version, so nothing is emptied here. Without that
    // record the first search after an import would throw away fresh vectors.
    EXPECT_FALSE(store->chunks().clearVectorsMadeOtherwise());
    EXPECT_EQ(waiting(), 0);

    // The record is the SQL that brings the library into the state named.
    struct Case {
        std::string name;
        std::string record;
    };
    // A missing record, a lower version and a higher one all count as made another way. The
    // version is thus matched for equality, and 99 is not taken as good enough for being newer.
    const std::vector<Case> cases{
        {"no record", "DELETE FROM chunk_embedding"},
        {"an older way", "UPDATE chunk_embedding SET version = 1"},
        {"a later way", "UPDATE chunk_embedding SET version = 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        execute(c.record);
        // The first call empties the vectors and also writes the current version. That is why the
        // second call below returns false; if the version were not written, each call would empty
        // the vectors again.
        EXPECT_TRUE(store->chunks().clearVectorsMadeOtherwise());
        EXPECT_EQ(waiting(), value("SELECT count(*) FROM chunks"));
        EXPECT_EQ(value("SELECT version FROM chunk_embedding"), chunkEmbeddingVersion);
        EXPECT_FALSE(store->chunks().clearVectorsMadeOtherwise());
        // Fills the vectors again so that the next case starts with something to lose.
        embedAll();
    }

    execute("DELETE FROM chunk_embedding");
    const std::vector<Chunk> chunks = Chunker::chunks("Gas bill for April.", "");
    // saveIndex gets one vector below, so the text has to make exactly one chunk for the two lists
    // to match.
    ASSERT_EQ(chunks.size(), 1u);
    // Runs while the record is missing, so the save itself has to deal with the old vectors. It
    // must empty them before or apart from storing its own: the other document's vector goes, and
    // the 0.25 passed here is the one vector left.
    store->chunks().saveIndex(cardOf("bill"), chunks, {{0.25f}}, std::nullopt, gas, 1.0);
    EXPECT_EQ(value("SELECT count(*) FROM chunks WHERE document_id = ?1 AND length(vector) = 0", {water}), 1);
    EXPECT_EQ(rows("SELECT document_id, vector FROM chunks WHERE length(vector) > 0"),
              (SQLRows{{gas, vectorData({0.25f})}}));
    // The save has recorded the version as well. Otherwise the next clearing would find no record
    // and empty the vector just stored.
    EXPECT_EQ(value("SELECT version FROM chunk_embedding"), chunkEmbeddingVersion);
    EXPECT_FALSE(store->chunks().clearVectorsMadeOtherwise());
}

// A document waits for the vector of its pages until it has one, and again once its chunks are read
// anew or its vectors are emptied; pages that hold nothing wait for nothing once told so.
TEST_F(ChunkStoreTest, ADocumentsPagesWaitForTheirVectorUntilMadeAndAfterEachChange) {
    const std::int64_t water = saved("a.pdf", "Water bill for March.", {"Riverside Water", "Meter 1234"});
    const std::int64_t blank = saved("b.pdf", "Gas bill.", {" \n"});
    // Fifty characters over the limit, so that the text offered for embedding has to be cut.
    const std::string longPage(documentCharacters + 50, 'x');
    const std::int64_t bulky = saved("c.pdf", "Rent.", {longPage});
    using Waiting = std::vector<std::pair<std::int64_t, std::string>>;
    // Pages are joined by a line break and cut to documentCharacters before the prefix is put in
    // front, so the prefix does not use up the limit. A document with nothing but white space
    // yields an empty text without the prefix, by which the caller can tell that there is nothing
    // to embed.
    EXPECT_EQ(store->chunks().documentsWithoutVectors("doc: "),
              (Waiting{{water, "doc: Riverside Water\nMeter 1234"},
                       {blank, ""},
                       {bulky, "doc: " + longPage.substr(0, documentCharacters)}}));
    // An empty text is answered with an empty vector. That still marks the document as dealt with;
    // skipping the call would leave the blank document waiting forever.
    const auto makeAll = [&](std::vector<float> vector) {
        for (const auto& [id, text] : store->chunks().documentsWithoutVectors(""))
            store->chunks().setDocumentVector(text.empty() ? std::vector<float>{} : vector, id);
    };
    makeAll({0.5f, 0.5f});
    EXPECT_TRUE(store->chunks().documentsWithoutVectors("").empty());
    // Three documents are dealt with, but two have a vector to compare; the blank one is left out
    // here and in the list of vectors below.
    EXPECT_EQ(store->chunks().documentVectorStats(), (std::vector<std::int64_t>{3, 2}));
    ASSERT_EQ(store->chunks().allDocumentVectors().size(), 2u);
    EXPECT_EQ(store->chunks().allDocumentVectors()[0], (StoredVector{water, water, {0.5f, 0.5f}}));

    // The ids come in the order the store gives them, and the cases compare that order too.
    const auto waitingIds = [&] {
        std::vector<std::int64_t> ids;
        for (const auto& [id, text] : store->chunks().documentsWithoutVectors("")) ids.push_back(id);
        return ids;
    };
    // The change is kept as a function and runs when its turn comes in the loop, after the case
    // before it has been cleaned up. The ids are those that must wait right after it.
    struct Case {
        std::string name;
        std::function<void()> change;
        std::vector<std::int64_t> waiting;
    };
    // Each case touches a different set. A new reading affects its own document alone. A width of
    // 3 empties the vectors of two numbers but leaves the blank document, whose empty vector has
    // no width to be wrong. Vectors made another way put all three back, the blank one included.
    const std::vector<Case> cases{
        {"read anew",
         [&] {
             store->chunks().saveIndex(cardOf("bill"), Chunker::chunks("Water bill for April.", ""), {{0.25f, 0.25f}},
                                       std::nullopt, water, 1.0);
         },
         {water}},
        {"an embedder of another width", [&] { store->chunks().clearVectors(3); }, {water, bulky}},
        {"vectors made another way",
         [&] {
             execute("DELETE FROM chunk_embedding");
             store->chunks().clearVectorsMadeOtherwise();
         },
         {water, blank, bulky}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(waitingIds(), c.waiting);
        // Chunks and documents are both given vectors of two numbers again, so each case begins
        // with nothing waiting and with a width that differs from the 3 used above.
        for (const auto& [id, text] : store->chunks().chunksWithoutVectors(""))
            store->chunks().setVector({0.5f, 0.5f}, id);
        makeAll({0.5f, 0.5f});
    }
    // A document deleted while its pages were embedded keeps nothing.
    execute("DELETE FROM documents WHERE id = ?1", {bulky});
    // The embedder may finish after the document is gone. Storing the vector must then add no row
    // and must not throw, or a vector without a document would stay in the library.
    store->chunks().setDocumentVector({1, 0}, bulky);
    EXPECT_EQ(value("SELECT count(*) FROM document_vectors WHERE document_id = ?1", {bulky}), 0);
}

// The search embeds a chunk that waits for its vector as the importer embedded it: a chunk of few
// words with its document's other chunks, also where those have their vectors already.
TEST_F(ChunkStoreTest, AWaitingChunkIsEmbeddedAsTheImporterEmbedsIt) {
    // The second page makes a chunk of two words, too few to say what it is about. Such a chunk is
    // embedded together with the text of its neighbours.
    const std::string markdown = "### Page 1\n\nRiverside Water quarterly bill: 14,820 gallons used, sewer charge "
                                 "31.40, amount due 85.95 by the end of April.\n\n### Page 2\n\nThank you!";
    const std::int64_t water = saved("water.pdf", markdown);
    saved("gas.pdf", "Gas bill.");
    const std::vector<Chunk> chunks = Chunker::chunks(markdown, "");
    ASSERT_EQ(chunks.size(), 2u);
    const std::vector<std::string> imported = Chunker::embeddingTexts(chunks, "passage: ");
    // Only the long chunk gets its vector, so the short one waits alone in its document. Its text
    // must still be built from both chunks; building it from the waiting ones alone would lose the
    // first page.
    store->chunks().setVector({0.5f}, value("SELECT id FROM chunks WHERE document_id = ?1 AND ord = 0", {water}));
    const auto waiting = store->chunks().chunksWithoutVectors("passage: ");
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].first, value("SELECT id FROM chunks WHERE document_id = ?1 AND ord = 1", {water}));
    // Compared with the second of the texts made from the complete list of chunks, which is what
    // the importer embeds. Were the two to differ, a chunk's vector would depend on who made it.
    EXPECT_EQ(waiting[0].second, imported[1]);
    // The chunk's own words come first and its neighbour's follow after a blank line. This pins
    // the joining itself, which the comparison above would not notice if both sides changed
    // together.
    EXPECT_NE(waiting[0].second.find("Thank you!\n\nRiverside Water quarterly bill"), std::string::npos)
        << waiting[0].second;
    EXPECT_EQ(waiting[1].second, "passage: Gas bill.");

    // The page texts the importer judged a chunk's words by are read with it.
    const std::vector<std::string> pages{
        "Riverside Water Authority, Dayton\nQuarterly bill: 14,820 gallons used, sewer "
        "charge 31.40, amount due 85.95 by the end of April, paid by direct debit"};
    const std::string sentences = "The document text is a page from a company that sends letters to people about "
                                  "the money they owe each month for the house, written in the spring.";
    const std::string told = "### Page 1\n\n" + pages[0] + "\n\n### Page 2\n\n" + sentences;
    const std::int64_t prose = saved("prose.pdf", told, pages);
    const std::vector<std::string> importedWithPages = Chunker::embeddingTexts(Chunker::chunks(told, ""), "", pages);
    ASSERT_EQ(importedWithPages.size(), 2u);
    // Makes sure the pages do change the text of the second chunk. If they did not, the last check
    // would pass even with a store that ignored them.
    ASSERT_NE(importedWithPages[1], Chunker::embeddingTexts(Chunker::chunks(told, ""), "")[1]);
    // Chunks of the earlier documents are waiting too, so the texts are looked up by chunk id
    // instead of by position.
    std::map<std::int64_t, std::string> waitingNow;
    for (auto& [id, text] : store->chunks().chunksWithoutVectors("")) waitingNow[id] = text;
    EXPECT_EQ(waitingNow[value("SELECT id FROM chunks WHERE document_id = ?1 AND ord = 1", {prose})],
              importedWithPages[1]);
}

TEST_F(ChunkStoreTest, WhateverAPersonTypesIsSearchedAsPlainWords) {
    const std::int64_t id = saved("notes.pdf", "Firmware ver1.1 AND the C++ toolkit -x flag, paid 😀 in \"full\".");
    const std::int64_t chunk = value("SELECT id FROM chunks WHERE document_id = ?1", {id});
    struct Case {
        std::vector<std::string> terms;
        bool found;
    };
    // Operators and marks of the full-text query language count as text. "AND" is found because
    // the note contains that word, while "{text}: firmware" is not read as a column filter and
    // finds nothing, although "firmware" alone would. A term made of marks only, or the emoji,
    // finds nothing but raises no error. With several terms one match is enough.
    const Case cases[] = {
        {{"ver1.1"}, true},    {{"AND"}, true},          {{"\""}, false},        {{"C++"}, true},
        {{"-x"}, true},        {{"😀"}, false},           {{"NEAR(a b)"}, false}, {{"ful\"l"}, true},
        {{"toolkit*"}, true},  {{"a\0b", "paid"}, true}, {{"OR", "NOT"}, false}, {{"{text}: firmware"}, false},
        {{"^firmware"}, true}, {{"\"\"\""}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> ids;
        // A term that reached the query unquoted would show up here as an exception from a syntax
        // error, not merely as a wrong result.
        ASSERT_NO_THROW(ids = store->chunks().searchChunks(c.terms, 10)) << c.terms[0];
        EXPECT_EQ(ids, c.found ? std::vector<std::int64_t>{chunk} : std::vector<std::int64_t>{}) << c.terms[0];
        // The same text also goes to the library's list of documents, where it must not throw
        // either; the rows it returns are not checked here.
        EXPECT_NO_THROW(store->rows().libraryRows(c.terms[0])) << c.terms[0];
    }
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 1); // nothing was dropped along the way
}

// Both documents contain "water", one in its heading and the other in its text. The heading counts
// as context, which weighs more, so that document must come first.
TEST_F(ChunkStoreTest, SearchRanksContextMatchesFirstAndKeepsToTheDocumentsGiven) {
    const std::int64_t water = saved("water.pdf", "# Water bill\n\nPaid by card.");
    const std::int64_t power = saved("power.pdf", "# Power bill\n\nIncludes a water heater rental.");
    const auto ids = store->chunks().searchChunks({"water"}, 10);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(store->chunks().chunks({ids[0]})[0].documentID, water);
    // A missing set means the whole library, while an empty set means no document at all and finds
    // nothing. Treating the two alike would turn a filter that matched nothing into a search of
    // everything.
    EXPECT_EQ(store->chunks().searchChunks({"water"}, 10, std::set<std::int64_t>{power}).size(), 1u);
    EXPECT_TRUE(store->chunks().searchChunks({"water"}, 10, std::set<std::int64_t>{}).empty());
    EXPECT_TRUE(store->chunks().searchChunks({}, 10).empty());
}

TEST_F(ChunkStoreTest, RankingsOfSeparateIdRangesMergeIntoTheRankingOfAll) {
    // Many chunks of a few words: most of them rank equal, and the cut at the limit falls among equals.
    const std::int64_t first = saved("a.pdf", "Water bill.");
    const std::int64_t second = saved("b.pdf", "Gas bill.");
    const std::vector<std::string> words{"water", "bill", "gas", "rent"};
    std::mt19937 random(5);
    // Each text has exactly six words out of four, so lengths are equal and the score depends on
    // little more than how often the two terms occur. That leaves few different scores for 300
    // rows.
    for (int k = 0; k < 300; ++k) {
        std::string text;
        for (int w = 0; w < 6; ++w) text += words[random() % words.size()] + " ";
        execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                "VALUES (?1, ?2, 'text', 0, '', 'Document', ?3, x'')",
                {k % 2 ? first : second, k + 10, text});
    }
    const std::vector<std::string> terms{"water", "bill"};
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const std::int64_t top = store->chunks().chunkStats()[2];
    // Run once over the whole library and once within a single document, since the filter must not
    // disturb the merging.
    for (const auto& documents : {std::optional<std::set<std::int64_t>>{}, std::optional(std::set{first})}) {
        const std::vector<std::int64_t> all = store->chunks().searchChunks(terms, 100, documents);
        // A full 100 shows that the limit did cut something off; with fewer rows the order at the
        // cut would not matter.
        ASSERT_EQ(all.size(), 100u);
        // The dividing ids include the extremes. With lowest or 0 the lower part is empty, with
        // top the upper part is, and top - 1 leaves a single id above.
        for (const std::int64_t middle : {lowest, std::int64_t{0}, top / 3, top / 2, top - 1, top}) {
            SCOPED_TRACE(std::to_string(middle) + (documents ? " in one document" : ""));
            // Both bounds belong to the range, so the parts end at middle and start at middle + 1
            // without sharing a row. Each part is asked for the full limit because the best 100
            // may all lie on one side. Scores can be merged only if each part counts words over
            // the whole library and not over its own range.
            auto ranks = store->chunks().rankChunks(terms, 100, documents, lowest, middle);
            const auto above = store->chunks().rankChunks(terms, 100, documents, middle + 1, highest);
            ranks.insert(ranks.end(), above.begin(), above.end());
            // Smaller values of bm25 are better, so the order is ascending, and equal scores go by
            // lower id. The store has to break ties in the same way for the lists to agree.
            std::sort(ranks.begin(), ranks.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second < b.second : a.first < b.first;
            });
            std::vector<std::int64_t> merged;
            std::size_t equal = 0;
            for (std::size_t i = 0; i < ranks.size() && i < all.size(); ++i) {
                merged.push_back(ranks[i].first);
                if (i > 0 && ranks[i].second == ranks[i - 1].second) ++equal;
            }
            EXPECT_EQ(merged, all);
            EXPECT_GT(equal, 0u); // the order of equals was put to the test
        }
    }
}

TEST_F(ChunkStoreTest, TheChunkRankingIsTheIndexsOwnBm25BitForBit) {
    // Beside the mixed chunks, an uncommitted chunk in the transaction that ranks.
    const auto [first, second] = mixedChunks();
    const std::int64_t top = store->chunks().chunkStats()[2];
    // The weights are pasted into the arguments of both functions, so chunk_rank and bm25 get the
    // same ones. Columns without a weight count as 1.0 in bm25, which the empty and the single
    // weight try out.
    struct Case {
        std::string match;
        std::string weights;
    };
    // Between them the queries use common words, the rare word with its gaps, a word given twice,
    // one found in the context alone, and "walrus", which matches nothing until the transaction
    // below adds it.
    const Case cases[] = {
        {"\"water\"", ", 2.0, 1.0"},
        {"\"water\" OR \"bill\"", ", 2.0, 1.0"},
        {"\"otter\"", ", 2.0, 1.0"},
        {"\"otter\" OR \"tax\" OR \"lease\"", ", 2.0, 1.0"},
        {"\"bill\" OR \"bill\"", ", 2.0, 1.0"},
        {"\"water\" OR \"gas\"", ""},
        {"\"rent\" OR \"otter\"", ", 0.3, 1.7"},
        {"\"document\"", ", 2.0"},
        {"\"walrus\"", ", 2.0, 1.0"},
    };
    struct Range {
        std::int64_t low, high;
    };
    // The fourth range spans the run of deleted ids, top - 400 to top - 350, and the last holds a
    // single id. Those reaching to top + 1 leave room for the chunk inserted in the transaction.
    const Range ranges[] = {{0, top + 1}, {0, top / 2}, {top / 2 + 1, top + 1}, {top - 420, top - 300}, {5, 5}};
    std::size_t compared = 0;
    auto compare = [&](const SQLConnection& c, const std::string& where) {
        for (const Case& test : cases)
            for (const Range& range : ranges) {
                SCOPED_TRACE(test.match + test.weights + " " + std::to_string(range.low) + "-" +
                             std::to_string(range.high) + where);
                // Both scores come from the same row of the same statement, so they see the same
                // state of the library. The extra text follows the bounds on the row id, which is
                // why it can be either a further condition or an ordering with a limit.
                const SQLRows rows =
                    c.query("SELECT rowid, chunk_rank(chunks_fts" + test.weights + "), bm25(chunks_fts" + test.weights +
                                ") FROM chunks_fts WHERE chunks_fts MATCH ?1 AND rowid >= ?2 AND "
                                "rowid <= ?3" +
                                where,
                            {test.match, range.low, range.high});
                expectRanksAreBm25s(rows, compared);
            }
    };
    store->database().withConnection([&](const SQLConnection& c) { compare(c, ""); });
    store->database().withConnection([&](const SQLConnection& c) {
        compare(c, " ORDER BY chunk_rank(chunks_fts, 2.0, 1.0) LIMIT 50");
        compare(c, " AND rowid IN (SELECT id FROM chunks WHERE document_id = " + std::to_string(first) + ")");
    });
    // The new chunk changes the row count, the average length and the number of rows with "otter",
    // and none of that is committed. A ranking built on committed figures would differ from bm25
    // here.
    store->database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                  "VALUES (?1, 5000, 'text', 0, '', 'Water', 'otter otter water bill walrus', x'')",
                  {first});
        compare(c, "");
    });
    EXPECT_GT(compared, 3000u);
    // The walk over the sizes ends with its ranking: a statement left stepping would hold the
    // connection to what it read.
    store->chunks().rankChunks({"otter"}, 10, std::nullopt, 0, top / 2);
    // Goes through all prepared statements of the connection. A statement counts as busy when it
    // has been stepped but neither finished nor reset, and such a statement would keep a read
    // transaction open.
    store->database().withConnection([&](const SQLConnection& c) {
        for (sqlite3_stmt* statement = sqlite3_next_stmt(c.pointer, nullptr); statement;
             statement = sqlite3_next_stmt(c.pointer, statement))
            EXPECT_FALSE(sqlite3_stmt_busy(statement)) << sqlite3_sql(statement);
    });
}

TEST_F(ChunkStoreTest, ARankingOfAnIdRangeIsTheIndexsOwnOrderByBm25) {
    const auto [first, second] = mixedChunks();
    const std::int64_t top = store->chunks().chunkStats()[2];
    const std::vector<std::vector<std::string>> terms{{"water"},        {"water", "bill"}, {"otter"},
                                                      {"otter", "tax"}, {"walrus"},        {"Document"}};
    // One limit is larger than the number of rows, and -1 means no limit, as in SQLite's own
    // LIMIT.
    const std::int64_t limits[] = {1, 7, 100, 100000, -1};
    const std::pair<std::int64_t, std::int64_t> ranges[] = {
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
        {0, top / 2},
        {top / 2 + 1, top + 1},
        {top - 420, top - 300}};
    for (const auto& documents : {std::optional<std::set<std::int64_t>>{}, std::optional(std::set{second})})
        for (const auto& words : terms)
            for (const std::int64_t limit : limits)
                for (const auto& [low, high] : ranges) {
                    SCOPED_TRACE(words.front() + " " + std::to_string(limit) + " " + std::to_string(low) + "-" +
                                 std::to_string(high) + (documents ? " in one document" : ""));
                    // The member function needs this-> because the variable being declared already
                    // hides its name. The row id is the second sort key, so rows of equal score
                    // have one fixed order, also where the limit cuts between them.
                    const SQLRows rows =
                        this->rows("SELECT rowid, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE chunks_fts MATCH ?1 "
                                   "AND rowid >= ?2 AND rowid <= ?3" +
                                       std::string(documents ? " AND rowid IN (SELECT id FROM chunks WHERE "
                                                               "document_id = " +
                                                                   std::to_string(second) + ")"
                                                             : "") +
                                       " ORDER BY bm25(chunks_fts, 2.0, 1.0), rowid LIMIT ?4",
                                   {ftsQuery(words), low, high, limit});
                    // Scores are kept as bit patterns beside their ids, so one comparison covers
                    // the rows, their order and the exact values.
                    std::vector<std::pair<std::int64_t, std::uint64_t>> expected, ranked;
                    for (const SQLRow& row : rows)
                        expected.emplace_back(*row[0].intValue(), std::bit_cast<std::uint64_t>(*row[1].doubleValue()));
                    for (const auto& [id, value] : store->chunks().rankChunks(words, limit, documents, low, high))
                        ranked.emplace_back(id, std::bit_cast<std::uint64_t>(value));
                    EXPECT_EQ(ranked, expected);
                }
}

TEST_F(ChunkStoreTest, ADocumentHoldsMostWordsWithHalfOfThemAndHalfTheirWeightInAnyOfItsChunks) {
    const std::map<std::string, std::int64_t> documents{
        {"bakery", saved("a.pdf", "Harbour Street Bakery, sourdough loaf, total 12.30")},
        {"pharmacy", saved("b.pdf", "High Street Pharmacy, cough syrup, total 6.38")},
        {"energy", saved("c.pdf", "Brightwater electricity bill, total 111.11")},
        {"plumber",
         saved("d.pdf", "## Work\n\nHot water valves replaced.\n\n## Payment\n\nPlumbing invoice, total 280.50")},
    };
    // The case with words in different chunks depends on this text being split in two.
    ASSERT_EQ(value("SELECT count(*) FROM chunks WHERE document_id = ?1", {documents.at("plumber")}), 2);
    // Without a set in within, the whole library is searched. Names stand for the ids, which are
    // known only once the documents are saved.
    struct Case {
        std::vector<std::string> words;
        std::set<std::string> holding;
        std::optional<std::set<std::string>> within = std::nullopt;
    };
    // In the first case the pharmacy holds "street" and "total", half of the four words, but other
    // documents hold them too, so they weigh less than half. In the case with "cough" twice there
    // are three different words and each document holds one of them; counting the repeat would
    // give the pharmacy two of four.
    const Case cases[] = {
        // Two of four words, but only those that other documents hold too.
        {{"harbour", "street", "bakery", "total"}, {"bakery"}},
        // One word of four is no match.
        {{"pastries", "hot", "drink", "breakfast"}, {}},
        // Of two words one is enough, also where the library holds none of the other.
        {{"electricity", "invoice"}, {"energy", "plumber"}},
        {{"electricity", "mortgage"}, {"energy"}},
        {{"electricity", "invoice"}, {"energy"}, std::set<std::string>{"energy", "bakery"}},
        // The words may stand in different chunks of the document.
        {{"valves", "plumbing", "bakery"}, {"plumber"}},
        // A word given twice is one word.
        {{"cough", "cough", "sourdough", "brightwater"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // Stays unset unless the case names documents, so that no restriction is not mistaken for
        // a restriction to nothing.
        std::optional<std::set<std::int64_t>> within;
        if (c.within) {
            within.emplace();
            for (const std::string& name : *c.within) within->insert(documents.at(name));
        }
        std::set<std::int64_t> expected;
        for (const std::string& name : c.holding) expected.insert(documents.at(name));
        EXPECT_EQ(store->chunks().documentsHoldingMostWords(c.words, within), expected);
    }
}

TEST_F(ChunkStoreTest, KeptPhraseCountsScoreAsCountedForEveryKindOfPhrase) {
    // Phrases of two tokens and prefixes of the same tokens, asked in turn on one connection: only a
    // phrase of the very same tokens may take another's count.
    const auto [first, second] = mixedChunks();
    // "u.s." is split into the tokens u and s, which makes a phrase of two tokens out of one
    // written word. "waterfalls" matches the prefix "water" * but not the word "water", so the
    // counts of the two differ and a mix-up would change the score.
    for (int k = 0; k < 40; ++k)
        execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                "VALUES (?1, ?2, 'text', 0, '', 'Document', ?3, x'')",
                {first, 2000 + k, k % 3 ? "u.s. tax on waterfalls" : "water bill tax u.s"});
    // Neighbours in this list are easy to confuse: "water bill" is one phrase, "water" OR "bill"
    // two; "u.s" is one phrase of two tokens, "u" OR "s" two phrases of one. Others wrap the same
    // words in NEAR, a column filter, a start mark, AND, NOT or brackets, or hold a doubled quote
    // or an empty phrase.
    const std::string matches[] = {
        "\"water\"",
        "\"water bill\"",
        "\"water\" OR \"bill\"",
        "\"water bill\" OR \"water\"",
        "\"u.s\" OR \"tax\"",
        "\"u\" OR \"s\"",
        "wat*",
        "\"water\" * OR \"bill\"",
        "\"water\" OR \"water\" *",
        "water OR bill",
        "NEAR(\"water\" \"bill\", 2)",
        "context : \"water\"",
        "^\"water\" OR \"tax\"",
        "\"water\" \"bill\"",
        "\"water\" AND \"tax\"",
        "\"water\" NOT \"tax\"",
        "(\"water\" OR \"bill\")",
        "\"water\"\"\" OR \"bill\"",
        "\"\" OR \"tax\"",
        "\"walrus\"",
    };
    std::size_t compared = 0;
    store->database().withConnection([&](const SQLConnection& c) {
        // In the second round counts kept from the first can be used, after all the other phrases
        // have been asked in between.
        for (int round = 0; round < 2; ++round)
            for (const std::string& match : matches) {
                SCOPED_TRACE(match + (round ? ", asked again" : ""));
                // The query text is bound once and used twice, as the match and as the last
                // argument of chunk_rank.
                const SQLRows rows = c.query("SELECT rowid, chunk_rank(chunks_fts, 2.0, 1.0, ?1), "
                                             "bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE chunks_fts MATCH ?1",
                                             {match});
                expectRanksAreBm25s(rows, compared);
            }
    });
    EXPECT_GT(compared, 5000u);
}

TEST_F(ChunkStoreTest, KeptPhraseCountsDropWhenTheLibraryChangesOnEitherConnection) {
    // The search ranks on the read connection while imports and deletions commit on the other; the
    // writer also ranks in its own transaction, which then rolls back.
    mixedChunks();
    // "walrus" and "u.s" are missing from the library at first and come in through later changes,
    // so a kept count of zero has to be dropped as well.
    const std::vector<std::vector<std::string>> terms{{"otter"}, {"otter", "tax"}, {"walrus", "water"}, {"u.s"}};
    using Ranks = std::vector<std::pair<std::int64_t, std::uint64_t>>;
    // The index's own ranking, read on whichever connection the calling code is using at the time.
    // Within a reading scope it therefore sees the same library as the ranking it is compared
    // with.
    auto expected = [&](const std::vector<std::string>& words) {
        Ranks ranks;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const SQLRow& row : c.query("SELECT rowid, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE "
                                             "chunks_fts MATCH ?1 ORDER BY bm25(chunks_fts, 2.0, 1.0), rowid",
                                             {ftsQuery(words)}))
                ranks.emplace_back(*row[0].intValue(), std::bit_cast<std::uint64_t>(*row[1].doubleValue()));
        });
        return ranks;
    };
    auto ranked = [&](const std::vector<std::string>& words) {
        Ranks ranks;
        for (const auto& [id, value] :
             store->chunks().rankChunks(words, -1, std::nullopt, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()))
            ranks.emplace_back(id, std::bit_cast<std::uint64_t>(value));
        return ranks;
    };
    // Every ranking the same asked twice, and the index's own; a change that should move the scores
    // moved them, and one that should not left them.
    std::vector<Ranks> before;
    // Ranks all terms and compares with the ranking before. The first call has an empty list
    // before it, so it counts as moved.
    auto rankAll = [&](const std::string& after, bool moves) {
        std::vector<Ranks> now;
        for (const auto& words : terms) {
            SCOPED_TRACE(words.front() + " after " + after);
            now.push_back(ranked(words));
            // The second asking may be answered from the counts kept by the first and must give
            // the same.
            EXPECT_EQ(now.back(), ranked(words));
            EXPECT_EQ(now.back(), expected(words));
        }
        if (moves)
            EXPECT_NE(now, before) << after;
        else
            EXPECT_EQ(now, before) << after;
        before = now;
    };
    // The reading object lives until the end of the lambda, so the whole comparison runs on the
    // read connection and the thread goes back to the writer afterwards.
    auto onReader = [&](const std::string& after, bool moves) {
        LibraryDatabase::ReadingThread reading(store->database());
        rankAll(after, moves);
    };
    // Changes that keep the library's number of rows and of tokens: an otter turned walrus, and two
    // chunks of different lengths that trade ids.
    auto rewrite = [](const SQLConnection& c) {
        // Takes one row with "otter" and puts a copy with "walrus" in its place. One token
        // replaces one token and one row replaces one row, so totals stay as they were; kept
        // counts checked against the totals alone would wrongly be reused. The copy is read from
        // the old row, so the deletion has to come second.
        const std::int64_t id =
            *c.query("SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH 'otter' LIMIT 1")[0][0].intValue();
        c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                  "SELECT document_id, ord + 10000, kind, parent, section, context, replace(text, 'otter', "
                  "'walrus'), vector FROM chunks WHERE id = ?1",
                  {id});
        c.execute("DELETE FROM chunks WHERE id = ?1", {id});
    };
    auto trade = [](const SQLConnection& c) {
        const std::int64_t top = *c.query("SELECT max(id) FROM chunks")[0][0].intValue();
        // The nearest chunk below the highest one whose recorded token counts differ. With equal
        // lengths the trade might leave the scores as they were and prove nothing.
        const std::int64_t other =
            *c.query("SELECT id FROM chunks_fts_docsize WHERE id < ?1 AND sz != (SELECT sz FROM chunks_fts_docsize "
                     "WHERE id = ?1) ORDER BY id DESC LIMIT 1",
                     {top})[0][0]
                 .intValue();
        const std::string columns = "document_id, ord, kind, parent, section, context, text, vector";
        // Sorted by id, so the first row belongs to the lower id and the second to the highest;
        // the loop below pairs them crosswise.
        const SQLRows rows =
            c.query("SELECT " + columns + " FROM chunks WHERE id IN (?1, ?2) ORDER BY id", {other, top});
        // Both rows must be gone before either goes back in, because each is inserted under the id
        // the other one had.
        c.execute("DELETE FROM chunks WHERE id IN (?1, ?2)", {other, top});
        for (const auto& [id, row] : {std::pair{top, rows[0]}, std::pair{other, rows[1]}}) {
            std::vector<SQLValue> values{id};
            values.insert(values.end(), row.begin(), row.end());
            c.execute("INSERT INTO chunks (id, " + columns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", values);
        }
    };
    onReader("nothing", true);
    store->database().transaction(rewrite);
    onReader("a chunk rewritten with as many tokens", true);
    store->database().transaction(trade);
    onReader("two chunks trading ids", true);
    // Brings "u.s" into the library for the first time, and more rows with "otter" and "walrus".
    saved("c.pdf", "Otter walrus u.s. tax report.\n\nThe otter paid the water tax.");
    onReader("an import", true);
    execute("DELETE FROM chunks WHERE id IN (SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH 'otter' LIMIT 20)");
    onReader("a deletion", true);
    // All rankings so far ran on the read connection. The writer must now reach the same result
    // without any change in between.
    rankAll("nothing on the writer", false);
    store->database().transaction(rewrite);
    rankAll("a chunk rewritten on the writer", true);
    store->database().transaction(trade);
    rankAll("two chunks trading ids on the writer", true);
    execute("DELETE FROM chunks WHERE id IN (SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH 'tax' LIMIT 30)");
    rankAll("a deletion on the writer", true);
    // A type of its own lets EXPECT_THROW tell this deliberate end from an error raised by the
    // store.
    struct RolledBack {};
    EXPECT_THROW(store->database().transaction([&](const SQLConnection& c) {
        rewrite(c);
        trade(c);
        // Ranking inside the transaction lets counts of uncommitted rows be kept. They are right
        // here, but must not outlive the rollback.
        for (const auto& words : terms)
            for (const SQLRow& row : c.query("SELECT chunk_rank(chunks_fts, 2.0, 1.0, ?1), bm25(chunks_fts, 2.0, 1.0) "
                                             "FROM chunks_fts WHERE chunks_fts MATCH ?1",
                                             {ftsQuery(words)}))
                ASSERT_EQ(std::bit_cast<std::uint64_t>(*row[0].doubleValue()),
                          std::bit_cast<std::uint64_t>(*row[1].doubleValue()))
                    << words.front() << " in the transaction";
        throw RolledBack{};
    }),
                 RolledBack);
    // After the rollback the ranking has to equal the one from before the transaction. Counts kept
    // inside it would still include the rewritten chunk and the traded ids.
    rankAll("a rollback", false);
    onReader("a rollback on the writer", false);
}

TEST_F(ChunkStoreTest, TheFullTextTableFollowsEveryChangeOfItsChunks) {
    const std::int64_t a = saved("a.pdf", "Quarterly pelican report.\n\n## Costs\n\nFerry tickets.");
    const std::int64_t b = saved("b.pdf", "Annual walrus summary.");
    expectIndexInStep();
    // Reads the first document anew. The old words must leave the full-text table together with
    // the old chunks, or searches would return ids of chunks that are gone.
    index(a, cardOf("receipt", 100, "2026-01-01", "Shop"), "Second reading about otters.");
    expectIndexInStep();
    EXPECT_TRUE(store->chunks().searchChunks({"pelican"}, 10).empty());
    EXPECT_EQ(store->chunks().searchChunks({"otters"}, 10).size(), 1u);

    execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
            "VALUES (?1, 9, 'summary', 5, '', 'Document: b', 'old summary of walrus', x'')",
            {b});
    // The summary is rewritten in place through the connection of the running transaction. The old
    // words must no longer be found and the new ones must be, so an update has to reach the
    // full-text table just as an insert or a deletion does.
    store->database().transaction(
        [&](const SQLConnection& c) { FigureRecheckStore::rewriteSummaryChunk(c, "new summary of seals", b); });
    expectIndexInStep();
    EXPECT_TRUE(store->chunks().searchChunks({"old"}, 10).empty());
    EXPECT_EQ(store->chunks().searchChunks({"seals"}, 10).size(), 1u);

    // Both documents carry a receipt card. Deleting the second document below accounts for its own
    // chunks only, so the count of zero also shows that requeuing removed those of the first.
    store->cards().requeueDocuments(std::set<std::string>{"receipt"});
    expectIndexInStep();
    store->duplicates().deleteDocument(b);
    expectIndexInStep();
    EXPECT_EQ(value("SELECT count(*) FROM chunks"), 0);
    EXPECT_TRUE(store->chunks().searchChunks({"seals"}, 10).empty());
}

TEST_F(ChunkStoreTest, ChunksComeBackInTheOrderAskedAndTextsWithTheirSections) {
    const std::int64_t id = saved("a.pdf", "Intro.\n\n## Costs\n\nWater.\n\nPower.\n\n## Notes\n\nPaid.");
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : rows("SELECT id FROM chunks ORDER BY ord")) ids.push_back(*row[0].intValue());
    // The two paragraphs under the heading Costs share one chunk, which leaves three for the whole
    // text.
    ASSERT_EQ(ids.size(), 3u);
    // Four ids are asked for and three chunks come back: the repeated id is answered twice, in its
    // places, and the unknown 999 is left out without an error.
    const auto picked = store->chunks().chunks({ids[2], ids[0], ids[2], 999});
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0], picked[2]);
    EXPECT_EQ(picked[1].id, ids[0]);
    // The text is put together again from the chunks, with section headings at the third level
    // whatever level they had in the markdown.
    EXPECT_EQ(store->chunks().documentText(id), "Intro.\n\n### Costs\n\nWater.\n\nPower.\n\n### Notes\n\nPaid.");
    EXPECT_EQ(store->chunks().parentText(picked[0]), "Paid.");
    EXPECT_EQ(store->chunks().documentNames({id, 404}), (std::map<std::int64_t, std::string>{{id, "a.pdf"}}));
    // Three chunks, none with a vector yet, the highest chunk id, and the document id added up
    // over the three chunks, here three times the same.
    EXPECT_EQ(store->chunks().chunkStats(), (std::vector<std::int64_t>{3, 0, ids[2], 3 * id}));
}

TEST_F(ChunkStoreTest, AQuoteIsFoundOnItsPageDespiteCaseAndLineBreaks) {
    std::vector<std::string> pages{
        "Cover page of the policy.", "Your premium is due on\nMarch 15 and covers the whole year.",
        "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda", "alpha beta gamma delta epsilon zeta"};
    const std::int64_t id = saved("policy.pdf", "Policy.", pages);
    // Pages are counted from 0. Runs of spaces in the quote and the line break in the page both
    // count as one space.
    EXPECT_EQ(store->chunks().page("YOUR PREMIUM is   due on march 15", id), 1);
    // A quote whose start is on no page: the page with the most of its first 12 words, if half or more.
    EXPECT_EQ(store->chunks().page("zeta eta theta iota kappa lambda alpha beta gamma delta epsilon mu nu", id), 2);
    // Six of the twelve words stand on each of the last two pages, which is just enough. On a tie
    // the earlier page is taken.
    EXPECT_EQ(store->chunks().page("alpha beta gamma delta epsilon zeta omega psi chi phi upsilon tau", id), 2);
    // Four of twelve is less than half, so no page is named rather than a doubtful one. A quote
    // without any words, as in the next check, has no page either.
    EXPECT_EQ(store->chunks().page("alpha beta gamma delta omega psi chi phi upsilon tau sigma rho", id), std::nullopt);
    EXPECT_EQ(store->chunks().page("  \n ", id), std::nullopt);
}

} // namespace
} // namespace qor::test
