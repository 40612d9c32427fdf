/*
 * Checks which saved documents are listed as needing a look, and with which notes. Reasons come
 * from two places, notes on pages and open checks on cards, and the full list merges them by
 * document with page notes first. The helpers save documents through the store and then write
 * notes and check states straight into the tables. Dismissed reasons and documents not yet read
 * are left out, and each of the two reads is limited by itself before the merge.
 */
#include "testing/BooksTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"
#include "store/documents/FlaggedDocumentStore.h"

namespace qor::test {
namespace {

// Compared word for word. The same text stored as the dismissed check is what keeps a card off the
// list.
const std::string leftOut = "Some amounts the AI read aren't printed on the page, so they were left out.";

class FlaggedDocumentTest : public DocumentStoreTest {
protected:
    void TearDown() override {
        // Each test also ends with a check that the books still hold. The store is tested first
        // because it may not be open.
        if (store) expectBooksHold(*store);
        DocumentStoreTest::TearDown();
    }
    std::int64_t saved(const std::string& name, int pages = 1) {
        return addSaved(name, cardOf("receipt", 1250, "2024-03-05", "Shop"), std::vector<std::string>(pages, "text"));
    }
    // Pages are numbered from 0 in the table but from 1 in the listed notes: page 3 here reads
    // "page 4".
    void note(std::int64_t document, std::int64_t page, const std::string& text, bool dismissed = false) {
        execute("UPDATE pages SET note = ?3, note_dismissed = ?4 WHERE document_id = ?1 AND page = ?2",
                {document, page, text, dismissed ? 1 : 0});
    }
    // Without a dismissed text the check is open and lists the document; with the matching text it
    // is quiet.
    void leaveFiguresOut(std::int64_t document, const std::optional<std::string>& dismissed = std::nullopt) {
        execute("UPDATE cards SET figures_checked = 2, checks_dismissed = ?2 WHERE document_id = ?1",
                {document, SQLValue(dismissed)});
    }
};

// The notes are written out of page order and must come back in it. The "empty" note on the second
// page is dropped because other pages of that document were read.
TEST_F(FlaggedDocumentTest, PageNotesAndOpenChecksAreGatheredNewestFirst) {
    const std::int64_t cutOff = saved("Kontoauszug März.pdf", 3);
    note(cutOff, 2, "read incompletely");
    note(cutOff, 0, "cut off at the bottom");
    note(cutOff, 1, "empty");
    note(saved("dismissed.pdf"), 0, "cut off", true);
    // This document has a note too, but it is still queued and must not be listed.
    const std::int64_t queued = addDocument("queued.pdf");
    note(queued, 0, "cut off");
    const std::int64_t receipt = saved("receipt.pdf", 4);
    leaveFiguresOut(receipt);
    note(receipt, 3, "rotated");
    leaveFiguresOut(saved("quiet.pdf"), leftOut);

    const std::vector<FlaggedDocument> pages{
        {receipt, "receipt.pdf", {"page 4 rotated"}},
        {cutOff, "Kontoauszug März.pdf", {"page 1 cut off at the bottom", "page 3 read incompletely"}}};
    EXPECT_EQ(store->flagged().pageNoteDocuments(51), pages);
    std::vector<FlaggedDocument> flagged = pages;
    // The receipt has both kinds of reason, so the check's text follows its page note in one row.
    flagged[0].notes.push_back(leftOut);
    EXPECT_EQ(store->flagged().flaggedDocuments(51), flagged);
    // Each read keeps to the limit: the newest card is the quiet one, so the receipt shows its page note only.
    EXPECT_EQ(store->flagged().flaggedDocuments(1), std::vector<FlaggedDocument>{pages[0]});
    EXPECT_TRUE(store->flagged().flaggedDocuments(0).empty());
}

// A page read to nothing beside read pages is a blank page; a document of nothing but such pages
// was read to nothing and is listed.
TEST_F(FlaggedDocumentTest, ADocumentReadToNothingIsListedByItsEmptyPages) {
    const std::int64_t nothing = addSaved("photo.pdf", cardOf("other"), std::vector<std::string>{"", ""});
    note(nothing, 0, "empty");
    note(nothing, 1, "empty");
    const std::int64_t blankBack = saved("letter.pdf", 2);
    // Blanks the second of two pages, like an empty back of a letter, so its note alone doesn't
    // list the document.
    execute("UPDATE pages SET text = '' WHERE document_id = ?1 AND page = 1", {blankBack});
    note(blankBack, 1, "empty");
    const std::int64_t dismissed = addSaved("dismissed.pdf", cardOf("other"), std::vector<std::string>{""});
    note(dismissed, 0, "empty", true);
    EXPECT_EQ(store->flagged().pageNoteDocuments(51),
              (std::vector<FlaggedDocument>{{nothing, "photo.pdf", {"page 1 empty", "page 2 empty"}}}));
}

// With 60 documents and a limit of 51 the nine oldest, indexes 0 to 8, fall away, which makes
// index 9 the last one listed.
TEST_F(FlaggedDocumentTest, TheLimitKeepsTheNewestDocuments) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 60; ++i) {
        ids.push_back(saved("doc " + std::to_string(i) + ".pdf"));
        leaveFiguresOut(ids.back());
    }
    const std::vector<FlaggedDocument> flagged = store->flagged().flaggedDocuments(51);
    ASSERT_EQ(flagged.size(), 51u);
    EXPECT_EQ(flagged.front().id, ids.back());
    EXPECT_EQ(flagged.back().id, ids[9]);
}

} // namespace
} // namespace qor::test
