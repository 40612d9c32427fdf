// Copies found by text, mail, statement and scan likeness; the person's keep and its undo; and
// deletion, which hands an original's place, categories, corrections, calendar states and ledger
// entries to its oldest copy in one custody transaction.
#include "testing/DocumentStoreTestSupport.h"

#include "books/JournalEntry.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/CopyStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/documents/LibraryRowStore.h"

#include <fstream>

namespace qor::test {
namespace {

using DuplicatesTest = DocumentStoreTest;
using K = CardTransaction::Kind;

// The first line with its line break is 14 characters long, which is why a test below cuts the
// text with substr(14) to replace the shop's name. The text is well over the 50 characters needed
// for a text hash.
const std::string receiptText =
    "Corner Market\n123 Main Street, Springfield\nMilk 2 percent organic 4.50\nBread whole wheat loaf 3.25\n"
    "TOTAL 7.75\nThank you for shopping with us";

// Makes count distinct words numbered from offset, with a line break after each tenth. Ranges that
// do not overlap share no word: words(30) gives 0 to 29 and words(30, 50) gives 50 to 79. The text
// ends in a space or line break, so a caller can append more words directly.
std::string words(int count, int offset = 0) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "word" + std::to_string(i + offset) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

// Posts an entry for a document and ties it to the file's hash in ledger_sources. The two lines
// balance at 775 each. Returning the event together with the id lets custodyTransaction record it
// in the same transaction as the entry and its source row.
std::int64_t postEntry(DocumentStoreTest& t, const std::string& sha256, std::int64_t documentID) {
    return t.store->custodyTransaction([&](const SQLConnection& c) {
        const EntryDraft draft{"2026-03-05", "Corner Market", documentID, std::nullopt, {{45, 775, 0}, {1, 0, 775}}};
        auto [id, event] = insertEntry(draft, c);
        c.execute("INSERT INTO ledger_sources (source, sha256, entry_id, signature) VALUES (?1, ?2, ?3, 'sig')",
                  {"doc:0|" + sha256, sha256, id});
        return Custodied<std::int64_t>{{event}, id};
    });
}

// Equal text makes a copy only if the cards do not contradict each other. A different date does, a
// missing one does not.
TEST_F(DuplicatesTest, TheSameTextIsACopyUnlessTheCardsDisagree) {
    const DocumentCard card = cardOf("receipt", 775, "2026-03-05", "Corner Market");
    const std::int64_t a = addSaved("a.pdf", card, {receiptText});
    // The name is in capitals and a line with a date and time is added at the end, yet the text
    // still counts as the same.
    const std::int64_t b = addSaved("b.pdf", card, {"CORNER MARKET\n" + receiptText.substr(14) + "\n2026-03-05 10:14"});
    EXPECT_EQ(rows("SELECT duplicate_of, duplicate_reason FROM documents WHERE id = ?1", {b}),
              (SQLRows{{a, "the same text"}}));
    EXPECT_EQ(custodyTypes(b).back(), "duplicate_flagged");
    // Only the date differs, 03-06 against 03-05, and that is enough to keep two files with equal
    // text apart.
    DocumentCard later = card;
    later.date = CardDay::fromText("2026-03-06");
    const std::int64_t c = addSaved("c.pdf", later, {receiptText + "\n"});
    EXPECT_EQ(rows("SELECT duplicate_of FROM documents WHERE id = ?1", {c}), (SQLRows{{SQLValue()}}));
    // Without a date this card agrees with both a and c, whose texts are equal too. The flag names
    // a, the older of the two.
    const std::int64_t d =
        addSaved("d.pdf", cardOf("receipt", 775, std::nullopt, "Corner Market"), {receiptText + " "});
    EXPECT_EQ(value("SELECT duplicate_of FROM documents WHERE id = ?1", {d}), a);
}

// The limit for a text hash lies at 50 characters: 49 leave the column NULL, 50 give the 64 hex
// digits of a SHA-256. Without the limit, files with next to no text could pass as copies of each
// other.
TEST_F(DuplicatesTest, ShortTextsGetNoHashAndAreLookedAtAgainAtEveryOpening) {
    const std::int64_t a = addSaved("a.pdf", cardOf("other"), {std::string(49, 'a')});
    const std::int64_t b = addSaved("b.pdf", cardOf("other"), {std::string(50, 'b')});
    EXPECT_EQ(rows("SELECT text_sha256 FROM documents WHERE id = ?1", {a}), (SQLRows{{SQLValue()}}));
    EXPECT_EQ(value("SELECT length(text_sha256) FROM documents WHERE id = ?1", {b}), 64);
    // The hash that is still NULL does not count as a change: a refresh with nothing to do returns
    // zero twice.
    EXPECT_EQ(store->copies().refreshDuplicates(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
}

// Two files are copies when both the mail and the attachment name agree, even if their texts were
// read differently. The texts here share hardly any words, so neither the text check nor the scan
// check could give the flag.
TEST_F(DuplicatesTest, FilesOfOneMailUnderOneAttachmentNameAreCopies) {
    const std::int64_t a =
        addSaved("Invoice.PDF", cardOf("invoice", 100), {"first reading of the invoice " + words(30)});
    // A message id of blanks alone is refused, since it would tie unrelated files together.
    EXPECT_FALSE(store->copies().recordMailOrigin(sha256Hex("x"), " \n ", "Invoice.PDF", false));
    // The file is identified by its hash, which in these tests is the hash of the name. The blanks
    // around the id do not count: the record for invoice.pdf below has none and still matches.
    EXPECT_TRUE(
        store->copies().recordMailOrigin(sha256Hex("Invoice.PDF"), " <m1@example.com>\n", "Invoice.PDF", false));
    // The first origin of a file stands. A second one returns false and leaves the record as it
    // was.
    EXPECT_FALSE(store->copies().recordMailOrigin(sha256Hex("Invoice.PDF"), "<m2@example.com>", "other.pdf", true));
    // The origin is recorded before the document is added, so it has to wait under the hash until
    // the file arrives. The attachment name matches Invoice.PDF regardless of case.
    EXPECT_TRUE(store->copies().recordMailOrigin(sha256Hex("invoice.pdf"), "<m1@example.com>", "invoice.pdf", false));
    // Same attachment name but another mail, so c must stay unflagged.
    EXPECT_TRUE(store->copies().recordMailOrigin(sha256Hex("other.pdf"), "<m9@example.com>", "Invoice.PDF", false));
    const std::int64_t b =
        addSaved("invoice.pdf", cardOf("invoice", 100), {"another reading entirely " + words(30, 50)});
    const std::int64_t c = addSaved("other.pdf", cardOf("invoice", 100), {"a third reading " + words(30, 90)});
    EXPECT_EQ(
        rows("SELECT id, duplicate_of, duplicate_reason FROM documents ORDER BY id"),
        (SQLRows{{a, SQLValue(), SQLValue()}, {b, a, "the same email and attachment"}, {c, SQLValue(), SQLValue()}}));
    // The accepted records all passed false as the last argument, which reads back as an
    // attachment; the one call with true was refused.
    EXPECT_EQ(store->rows().libraryRows()[0].email, EmailPart::attachment);
}

// A scan is compared with a digital file by date, amount, pages and words. A card statement and a
// bank statement may still be the same paper, and account numbers agree here when their last
// digits do: "xxxx-xxxx-1234" and "0001234".
TEST_F(DuplicatesTest, AScanOfAStatementIsACopyWhenNinetyPercentOfWordsAgree) {
    DocumentCard card = cardOf("card_statement", std::nullopt, "2026-03-31", "Chase");
    card.statement = CardStatement{};
    card.statement->closingCents = 53050;
    card.statement->accountNumber = "xxxx-xxxx-1234";
    DocumentCard bank = card;
    bank.type = DocumentKind::bankStatement;
    bank.statement->accountNumber = "0001234";
    const std::int64_t digital = addSaved("digital.pdf", card, {words(100)});
    // Run while digital.pdf is the only document, so the files added later keep the source that
    // addSaved gives them and count as scans.
    execute("UPDATE pages SET source = 'text-layer'");
    // 95 of the 100 words agree, which is over the limit; the five others stand for misread words.
    const std::int64_t scan = addSaved("scan.pdf", bank, {words(95) + "smudge1 smudge2 smudge3 smudge4 smudge5"});
    EXPECT_EQ(rows("SELECT duplicate_of, duplicate_reason FROM documents WHERE id = ?1", {scan}),
              (SQLRows{{digital, "a scan of the same document (date, amount, pages and words)"}}));
    // Words 0 to 88 agree and 11 do not, so 89 of 100, just below the limit.
    const std::int64_t poor = addSaved("poor.pdf", bank, {words(89) + words(11, 500)});
    EXPECT_EQ(rows("SELECT duplicate_of FROM documents WHERE id = ?1", {poor}), (SQLRows{{SQLValue()}}));
    // With 96 agreeing words this file would pass, but account number 9999 contradicts 1234 and
    // outweighs the likeness.
    DocumentCard otherAccount = bank;
    otherAccount.statement->accountNumber = "9999";
    const std::int64_t other = addSaved("other.pdf", otherAccount, {words(96) + "smudge6 smudge7 smudge8 smudge9"});
    EXPECT_EQ(rows("SELECT duplicate_of FROM documents WHERE id = ?1", {other}), (SQLRows{{SQLValue()}}));
    // Now both files have a text layer. The check is called directly, because the flag already set
    // on the scan would hide its answer.
    execute("UPDATE pages SET source = 'text-layer'");
    EXPECT_EQ(store->database().transaction([&](const SQLConnection& c) { return CopyStore::scanCopy(c, scan); }),
              std::nullopt); // two text-layer files are never compared
}

// The fingerprint must not depend on the order of the lines or on capitals in the merchant. The
// word ranges of the two texts, 0 to 39 and 300 to 339, do not overlap, so the flag can come only
// from the statement check.
TEST_F(DuplicatesTest, TheSameStatementLinesGiveTheSameFingerprint) {
    DocumentCard card = cardOf("bank_statement", 500, "2026-03-31", "First National, Inc.");
    card.transactions = {line("Coffee", 450, K::purchase, "2026-03-05"), line("Co-op.", 50, K::fee, "2026-03-06")};
    DocumentCard shuffled = card;
    // After the swap Coffee is at index 1, so the next line changes the same purchase to capitals.
    std::swap(shuffled.transactions[0], shuffled.transactions[1]);
    shuffled.transactions[1].merchant = "COFFEE";
    const std::int64_t a = addSaved("a.pdf", card, {"statement a " + words(40)});
    const std::int64_t b = addSaved("b.pdf", shuffled, {"statement b " + words(40, 300)});
    EXPECT_EQ(rows("SELECT duplicate_of, duplicate_reason FROM documents WHERE id = ?1", {b}),
              (SQLRows{{a, "the same statement (issuer, date, total, transactions)"}}));
}

// Keeping clears duplicate_of and overwrites the reason with "kept", so the row no longer says
// what it was a copy of. The undo has to bring back both the original and the reason from
// elsewhere.
TEST_F(DuplicatesTest, KeepingACopyAndUndoingItRestoreTheSameFlag) {
    const DocumentCard card = cardOf("receipt", 775, "2026-03-05", "Corner Market");
    const std::int64_t a = addSaved("a.pdf", card, {receiptText});
    const std::int64_t b = addSaved("b.pdf", card, {receiptText});
    store->duplicates().keepDuplicate(b);
    EXPECT_EQ(rows("SELECT duplicate_of, duplicate_reason FROM documents WHERE id = ?1", {b}),
              (SQLRows{{SQLValue(), "kept"}}));
    EXPECT_EQ(store->duplicates().duplicateReviews().at(0).status, DuplicateOutcome::dismissed);
    finish(b); // saved again: a kept document is not flagged again
    EXPECT_EQ(text("SELECT duplicate_reason FROM documents WHERE id = ?1", {b}), "kept");
    EXPECT_TRUE(store->duplicates().undoKeepDuplicate(b));
    EXPECT_EQ(rows("SELECT duplicate_of, duplicate_reason FROM documents WHERE id = ?1", {b}),
              (SQLRows{{a, "the same text"}}));
    // The first undo used up the keep, so a second one finds nothing to undo and reports false.
    EXPECT_FALSE(store->duplicates().undoKeepDuplicate(b));
    EXPECT_EQ(custodyTypes(b).back(), "duplicate_flagged");
    // Kept once more, then the original is deleted. An undo would now point b at a document that
    // does not exist, so it must refuse.
    store->duplicates().keepDuplicate(b);
    store->duplicates().deleteDocument(a);
    EXPECT_FALSE(store->duplicates().undoKeepDuplicate(b)); // the original is gone
    EXPECT_TRUE(store->duplicates().duplicateReviews().empty() || store->duplicates().duplicateReviews()[0].id != b);
}

// Gives the original one item of each kind that hangs on a document, deletes it, and checks where
// each went. The first of the three copies has the lowest id and becomes the new original.
TEST_F(DuplicatesTest, DeletingAnOriginalHandsItsPlaceToItsOldestCopy) {
    DocumentCard card = cardOf("invoice", 775, "2026-03-05", "Corner Market");
    card.dueDate = CardDay::fromText("2026-03-20");
    card.transactions = {line("Corner Market", 775, K::bill, "2026-03-05")};
    const std::int64_t original = addSaved("original.pdf", card, {receiptText});
    std::vector<std::int64_t> copies;
    for (const char* name : {"c1.pdf", "c2.pdf", "c3.pdf"}) copies.push_back(addSaved(name, card, {receiptText}));
    // Made after the copies were saved, so their cards still show the old issuer. The survivor can
    // show "Corner Market Inc" only if the correction is carried over and applied to its card.
    store->corrections().correctCard(CardField::payee, std::string("Corner Market Inc"), original);
    execute("INSERT INTO transaction_categories VALUES (?1, '2026-03-05', 'Corner Market', 775, 1)", {original});
    execute("INSERT INTO event_states (document_id, due_date, status, updated_at) VALUES (?1, '2026-03-20', "
            "'completed', 0),\n"
            "    (?1, '2026-04-20', 'pending', 0)",
            {original});
    // The key of a link starts with the document's id, so handing it over means rewriting the key
    // and not just an id column. The linked document, the third copy, stays the same.
    execute("INSERT INTO transaction_links VALUES (?1 || '|2026-03-05|Corner Market|775', ?2, 'attached', 0)",
            {original, copies[2]});
    const std::string sha = sha256Hex("original.pdf");
    const std::int64_t entry = postEntry(*this, sha, original);
    // The temporary stream is closed at the end of this statement, so the sealed file is complete
    // on disk before the deletion looks for it.
    std::ofstream(store->sealedFileURL(sha)) << "sealed";

    store->duplicates().deleteDocument(original);
    const std::int64_t survivor = copies[0];
    // The survivor loses its own flag and the other two copies are pointed at it. Leaving them as
    // they were would have them refer to a deleted row.
    EXPECT_EQ(rows("SELECT id, duplicate_of FROM documents ORDER BY id"),
              (SQLRows{{copies[0], SQLValue()}, {copies[1], survivor}, {copies[2], survivor}}));
    EXPECT_EQ(value("SELECT count(*) FROM transaction_categories WHERE document_id = ?1", {survivor}), 1);
    EXPECT_EQ(rows("SELECT due_date, status FROM event_states WHERE document_id = ?1 ORDER BY due_date", {survivor}),
              (SQLRows{{"2026-03-20", "completed"}, {"2026-04-20", "pending"}}));
    EXPECT_EQ(text("SELECT issuer FROM cards WHERE document_id = ?1", {survivor}), "Corner Market Inc");
    EXPECT_EQ(value("SELECT count(*) FROM transaction_links WHERE key LIKE ?1 || '|%'", {survivor}), 1);
    // The posted entry is not deleted but answered by a reversing one, while its source row goes.
    EXPECT_EQ(value("SELECT count(*) FROM journal_entries WHERE reverses = ?1", {entry}), 1);
    EXPECT_EQ(value("SELECT count(*) FROM ledger_sources"), 0);
    EXPECT_EQ(custodyTypes(survivor).back(), "duplicate_kept");
    // The custody events of a document outlive its row, so the deletion itself stays on record.
    EXPECT_EQ(custodyTypes(original).back(), "document_deleted");
    EXPECT_EQ(store->duplicates().duplicateReviews().at(0).status, DuplicateOutcome::originalDeleted);
    // The outcome is still listed after the deletion, but it can no longer name the original.
    EXPECT_EQ(store->duplicates().duplicateReviews().at(0).ofID, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(store->sealedFileURL(sha)));
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

// The entry is already reversed, so the reversal inside the deletion throws. Flags, custody
// events, source row and sealed file must all be as before.
TEST_F(DuplicatesTest, ADeletionThatCannotReverseItsEntriesChangesNothing) {
    const DocumentCard card = cardOf("receipt", 775, "2026-03-05", "Corner Market");
    const std::int64_t original = addSaved("original.pdf", card, {receiptText});
    const std::int64_t copy = addSaved("copy.pdf", card, {receiptText});
    const std::string sha = sha256Hex("original.pdf");
    std::ofstream(store->sealedFileURL(sha)) << "sealed";
    const std::int64_t entry = postEntry(*this, sha, original);
    // This form of the transaction returns just the events to record, with no value beside them;
    // insertReversal gives the event as the second part of its pair.
    store->custodyTransaction(
        [&](const SQLConnection& c) { return std::vector{insertReversal(entry, std::nullopt, c).second}; });
    // Counted after the reversal above, which adds an event of its own.
    const std::int64_t events = value("SELECT count(*) FROM custody_events");

    EXPECT_EQ(failureText([&] { store->duplicates().deleteDocument(original); }), "That entry is already reversed.");
    EXPECT_EQ(rows("SELECT id, duplicate_of FROM documents ORDER BY id"),
              (SQLRows{{original, SQLValue()}, {copy, original}}));
    EXPECT_EQ(value("SELECT count(*) FROM custody_events"), events);
    EXPECT_EQ(value("SELECT count(*) FROM ledger_sources"), 1);
    EXPECT_TRUE(store->duplicates().duplicateReviews().empty());
    // A removed file cannot be rolled back like a row, so it may be deleted only once the database
    // work has succeeded. Removing it earlier would leave a document without its file here.
    EXPECT_TRUE(std::filesystem::exists(store->sealedFileURL(sha)));
}

// Covers a copy, a document that is being read, one without a sealed file and one already deleted.
// The two refusals give the messages expected below.
TEST_F(DuplicatesTest, DeletionRefusesWhatIsGoneOrBeingRead) {
    const std::int64_t a = addSaved("a.pdf", cardOf("receipt", 100), {receiptText});
    const std::int64_t b = addSaved("b.pdf", cardOf("receipt", 100), {receiptText});
    store->duplicates().deleteDocument(b); // a copy: its original keeps everything
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 1);
    // The outcome for a deleted copy is "deleted"; "originalDeleted" is for the case where the
    // original went and a copy took its place.
    EXPECT_EQ(store->duplicates().duplicateReviews().at(0).status, DuplicateOutcome::deleted);
    execute("UPDATE documents SET status = 'reading'");
    EXPECT_EQ(failureText([&] { store->duplicates().deleteDocument(a); }),
              "It's being read right now. Try again shortly.");
    execute("UPDATE documents SET status = 'saved'");
    store->duplicates().deleteDocument(a); // its sealed file was never written: still fine
    EXPECT_EQ(failureText([&] { store->duplicates().deleteDocument(a); }),
              "That document is no longer in the library.");
}

// A flag whose reason no current check gives is removed by the refresh. Both texts are too short
// for a hash, so no check can set the flag again.
TEST_F(DuplicatesTest, RetiredFlagsAreClearedAtOpeningAndCanBeUndone) {
    const std::int64_t a = addSaved("a.pdf", cardOf("receipt", 100), {"alpha"});
    const std::int64_t b = addSaved("b.pdf", cardOf("receipt", 100), {"beta"});
    execute("UPDATE documents SET duplicate_of = ?1, duplicate_reason = 'an old check' WHERE id = ?2", {a, b});
    // The first number counts the flags cleared.
    EXPECT_EQ(store->copies().refreshDuplicates(), std::make_pair(std::int64_t{1}, std::int64_t{0}));
    // Sorted downwards so that the latest custody event of b comes first. Its payload marks the
    // clearing as the work of a retired check and not of a person.
    EXPECT_EQ(text("SELECT payload FROM custody_events WHERE document_id = ?1 ORDER BY sequence DESC", {b})
                      .find("\"check_retired\":\"1\"") != std::string::npos,
              true);
    // The undo serves this clearing as well as a person's keep, and restores the old reason word
    // for word.
    EXPECT_TRUE(store->duplicates().undoKeepDuplicate(b));
    EXPECT_EQ(text("SELECT duplicate_reason FROM documents WHERE id = ?1", {b}), "an old check");
}

// Flags never form a chain here: a match with a copy is passed on to that copy's original.
TEST_F(DuplicatesTest, ACopyOfACopyPointsAtTheOriginalAndADismissedPairIsNotRaisedAgain) {
    const DocumentCard card = cardOf("receipt", 775, "2026-03-05", "Corner Market");
    const std::int64_t a = addSaved("a.pdf", card, {receiptText});
    const std::int64_t b = addSaved("b.pdf", card, {receiptText});
    // Without its hash a cannot be found by text, so c can match b alone.
    execute("UPDATE documents SET text_sha256 = NULL WHERE id = ?1", {a});
    const std::int64_t c = addSaved("c.pdf", card, {receiptText});
    EXPECT_EQ(value("SELECT duplicate_of FROM documents WHERE id = ?1", {c}), a); // found b, flagged against a
    // The keep was made on b, yet it must also hold when a is the one being checked. Otherwise
    // saving a again would flag it as a copy of b and bring back the pair the other way round.
    store->duplicates().keepDuplicate(b);
    finish(a); // a now finds b, which the person kept apart from a
    EXPECT_EQ(rows("SELECT duplicate_of FROM documents WHERE id = ?1", {a}), (SQLRows{{SQLValue()}}));
}

} // namespace
} // namespace qor::test
