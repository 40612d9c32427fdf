// The index write: chunks, vectors, card and page note saved together, the person's date and
// corrections put back on every new reading, and a process killed in the middle.
#include "testing/DocumentStoreTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/LibraryRowStore.h"
#include "store/documents/PageStore.h"

namespace qor::test {
namespace {

using IndexWriteTest = DocumentStoreTest;

// The word goes into the context line and the text of each chunk, so a LIKE pattern or a search
// can later tell which save a chunk came from. The last field is i / 4 in whole numbers: chunks 0
// to 3 get 0, chunk 4 gets 1, and 300 chunks end at 74.
std::vector<Chunk> chunksOf(const std::string& word, int count) {
    std::vector<Chunk> chunks;
    for (int i = 0; i < count; ++i)
        chunks.push_back(
            {Chunk::Kind::text, {"Section"}, "Document: " + word, word + " chunk " + std::to_string(i), i / 4});
    return chunks;
}

TEST_F(IndexWriteTest, CountsThatDifferWriteNothing) {
    const std::int64_t id = addDocument("a.pdf");
    // A first reading that succeeds, so the refused one below has something it could damage.
    store->chunks().saveIndex(cardOf("receipt", 100), chunksOf("first", 2), {{1.0f}, {2.0f}}, std::nullopt, id, 1);
    EXPECT_EQ(failureText([&] {
                  // Each chunk needs its own vector. Here three chunks meet two vectors, so the
                  // save must fail with both counts in its message.
                  store->chunks().saveIndex(cardOf("receipt", 200), chunksOf("second", 3), {{1.0f}, {2.0f}},
                                            std::nullopt, id, 1);
              }),
              "3 chunks, 2 vectors");
    EXPECT_EQ(value("SELECT count(*) FROM chunks WHERE document_id = ?1 AND text LIKE 'first%'", {id}), 2);
    // Still 100 and not 200: the card of the refused save was not written ahead of the count
    // check.
    EXPECT_EQ(value("SELECT total_cents FROM cards WHERE document_id = ?1", {id}), 100);
}

// A card's kind is stored as its text and read back as the kind; a stored text that names none
// reads as other and stays in its column as it was.
TEST_F(IndexWriteTest, EveryKindIsStoredAsItsTextAndReadBack) {
    const std::int64_t id = addDocument("a.pdf");
    for (DocumentKind kind : DocumentKind::all()) {
        DocumentCard card = cardOf("receipt", 100);
        card.type = kind;
        // Saves over the same document on each pass, so the single card row takes each kind in
        // turn.
        store->chunks().saveIndex(card, chunksOf("kind", 1), {{1.0f}}, std::nullopt, id, 1);
        EXPECT_EQ(text("SELECT type FROM cards WHERE document_id = ?1", {id}), kind.text());
        const std::optional<DocumentCard> back = store->cards().card(id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, kind) << kind.text();
    }
    // The capital letter is enough to make the text name no kind, since kinds are matched by their
    // exact text.
    execute("UPDATE cards SET type = 'Receipt' WHERE document_id = ?1", {id});
    EXPECT_EQ(store->cards().card(id)->type, DocumentKind::other);
    // Reading the card as other must not write that back, or the stored text would be lost.
    EXPECT_EQ(text("SELECT type FROM cards WHERE document_id = ?1", {id}), "Receipt");
}

TEST_F(IndexWriteTest, ASecondSaveReplacesEverythingTheFirstWrote) {
    const std::int64_t id = addDocument("a.pdf", {"one", "two"});
    // Step parts under three names: the save drops "card" and "earlier card", while "prose" has to
    // outlive it.
    store->pages().saveStepPart(0, id, "card", "{}", 0);
    store->pages().saveStepPart(0, id, "earlier card", "", 0);
    store->pages().saveStepPart(0, id, "prose", "kept", 0);
    store->chunks().saveIndex(cardOf("receipt", 100), chunksOf("pelican", 3),
                              std::vector<std::vector<float>>(3, {0.5f}),
                              std::string("read incompletely: 3 lines kept"), id, 2.5);
    // The highest id of the first reading. The second one's ids must lie above it, which fails if
    // freed ids are handed out again.
    const std::int64_t firstMax = value("SELECT max(id) FROM chunks");
    // The first vector is empty and still keeps its place, so the two-number vector is found at
    // index 1 below. Passing no note must clear the note of the first save.
    store->chunks().saveIndex(cardOf("receipt", 100), chunksOf("otter", 2), {{}, {0.25f, 1.0f}}, std::nullopt, id, 2.5);
    EXPECT_EQ(rows("SELECT ord, id > ?1, text FROM chunks ORDER BY ord", {firstMax}),
              (SQLRows{{0, 1, "otter chunk 0"}, {1, 1, "otter chunk 1"}}));
    EXPECT_TRUE(store->chunks().searchChunks({"pelican"}, 10).empty());
    EXPECT_EQ(store->chunks().allVectors()[1].vector, (std::vector<float>{0.25f, 1.0f}));
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE note IS NOT NULL"), 0);
    // The sum is zero only if both names are gone.
    EXPECT_EQ(store->pages().stepParts(id, "card").size() + store->pages().stepParts(id, "earlier card").size(), 0u);
    EXPECT_EQ(store->pages().stepParts(id, "prose").at(0).text, "kept");
    expectIndexInStep();
}

TEST_F(IndexWriteTest, ANewReadingGivesItsChunksNewIdsSoTheVectorIndexSeesTheChange) {
    const std::int64_t id = addDocument("a.pdf");
    store->chunks().saveIndex(cardOf("receipt", 100), chunksOf("pelican", 2), {{0.5f}, {0.5f}}, std::nullopt, id, 1);
    // Both readings have two chunks with vectors of one number, so a count alone would not show
    // that the content changed.
    const auto before = store->chunks().chunkStats();
    store->chunks().saveIndex(cardOf("receipt", 100), chunksOf("otter", 2), {{0.25f}, {0.25f}}, std::nullopt, id, 1);
    EXPECT_NE(store->chunks().chunkStats(), before);
}

TEST_F(IndexWriteTest, ThePersonsDateAndCorrectionsSurviveEveryReading) {
    DocumentCard read = cardOf("invoice", 10000, "2026-01-05", "Acme Power");
    read.dueDate = CardDay::fromText("2026-02-01");
    // One bill line with the same amount and name as the card, which lets corrections of total and
    // payee carry over to it.
    read.transactions = {line("Acme Power", 10000, CardTransaction::Kind::bill, "2026-01-05")};
    const std::int64_t id = addSaved("bill.pdf", read);
    store->corrections().correctCard(CardField::total, std::int64_t{15000}, id);
    // The spaces and the line break around the name are trimmed before it is stored, as the issuer
    // checked below shows.
    store->corrections().correctCard(CardField::payee, std::string("  Acme Energy\n"), id);
    store->edits().setDocumentDate(id, "2026-03-15", true);

    // The first new reading differs from the original total and the second equals it again. The
    // corrected 15000 must win both times.
    for (Cents reread : {13000, 10000}) {
        DocumentCard again = read;
        again.totalCents = reread;
        again.transactions[0].cents = reread;
        store->edits().readAgain(id);
        // Checked between readAgain and the new index write, while the card from before is still
        // the one held.
        EXPECT_EQ(store->rows().libraryRows()[0].keepsEarlierCard, true);
        store->documents().savePage(id, 0, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                    std::nullopt);
        index(id, again);
        const DocumentCard stored = *store->cards().card(id);
        EXPECT_EQ(stored.totalCents, 15000);
        EXPECT_EQ(stored.issuer, "Acme Energy");
        EXPECT_EQ(textOf(stored.date), "2026-03-15");
        EXPECT_EQ(stored.transactions[0].cents, 15000); // the single bill line follows the correction
        EXPECT_EQ(stored.transactions[0].merchant, "Acme Energy");
        // The value read is kept beside the correction and follows the latest reading: 13000 on
        // the first pass, 10000 on the second, while the card shows 15000.
        EXPECT_EQ(store->corrections().readValues(id).at(CardField::total), SQLValue(std::int64_t{reread}));
        EXPECT_EQ(store->corrections().readValues(id).at(CardField::payee), SQLValue("Acme Power"));
    }
}

// The child saves two alternating readings of one document for ever; every reading writes its
// word into the chunks, the card's title and total, and the page note.
[[noreturn]] void reindexForever(const std::filesystem::path& folder, std::int64_t id, int pipe) {
    ImportStore store(std::make_shared<LibraryDatabase>(folder / "library.db", databaseKey()), folder / "Files",
                      filesKey());
    // Even rounds save pelican with 111, odd rounds otter with 222, so any field left from the
    // other reading gives itself away.
    for (std::int64_t n = 0;; ++n) {
        const std::string word = n % 2 ? "otter" : "pelican";
        DocumentCard card = cardOf("receipt", n % 2 ? 222 : 111);
        card.title = word;
        card.items = std::vector<CardItem>(20, CardItem{word, std::nullopt, 5, {}, {}, {}, {}, {}, {}, {}});
        // 300 vectors of 256 floats make each save long enough for a kill to land inside it.
        store.chunks().saveIndex(card, chunksOf(word, 300),
                                 std::vector<std::vector<float>>(300, std::vector<float>(256, 0.5f)),
                                 "read incompletely: " + word, id, 1);
        // Reported only after saveIndex has returned, so a number in the pipe stands for a
        // finished save. _exit skips the exit handlers and static destructors the child inherited
        // from the test process.
        if (::write(pipe, &n, sizeof n) != sizeof n) ::_exit(1);
    }
}

TEST_F(IndexWriteTest, AKilledWriteLeavesTheOldReadingOrTheNewNeverAMixture) {
    const std::int64_t id = addDocument("a.pdf", {"one", "two"});
    for (int run = 0; run < 5; ++run) {
        // Closed before the fork, because an SQLite connection must not be carried into a child
        // process. The child opens its own.
        store.reset();
        // The arguments go from 2 and 0 microseconds in the first run to 6 and 12000 in the last,
        // which moves the moment of the kill.
        killAfter(forkReporting([&](int pipe) { reindexForever(folder, id, pipe); }), 2 + run,
                  static_cast<useconds_t>(run * 3000));

        store = openStore({}, std::nullopt, documentStoreHooks());
        // The title decides which reading survived, and the checks below hold the rest to it. The
        // library is kept between runs, so each child writes over what the last one left.
        const std::string word = text("SELECT title FROM cards WHERE document_id = ?1", {id});
        ASSERT_TRUE(word == "pelican" || word == "otter") << word;
        EXPECT_EQ(value("SELECT total_cents FROM cards"), word == "otter" ? 222 : 111);
        EXPECT_EQ(value("SELECT count(*) FROM chunks WHERE text LIKE ?1 || '%'", {word}), 300);
        // Together with the count above, this rules out leftovers: 300 chunks carry the word and
        // there are no others.
        EXPECT_EQ(value("SELECT count(*) FROM chunks"), 300);
        EXPECT_EQ(value("SELECT count(*) FROM card_items WHERE description = ?1", {word}), 20);
        EXPECT_EQ(text("SELECT note FROM pages WHERE note IS NOT NULL"), "read incompletely: " + word);
        // The limit of 1000 lies well above 300, so surplus hits would show instead of being cut
        // off.
        EXPECT_EQ(store->chunks().searchChunks({word}, 1000).size(), 300u);
        expectIndexInStep();
    }
}

} // namespace
} // namespace qor::test
