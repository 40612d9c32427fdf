// The person's corrections and edits of stored documents: typed values checked, the card, its bill
// line, its calendar state and its custody history changed together, and reading again.
#include "testing/DocumentStoreTestSupport.h"

#include "base/PlainError.h"
#include "cards/PrintedType.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/FlaggedDocumentStore.h"
#include "store/documents/LibraryRowStore.h"
#include "store/documents/PageStore.h"
#include "store/documents/PaperTrailStore.h"

namespace qor::test {
namespace {

using DocumentEditsTest = DocumentStoreTest;
using K = CardTransaction::Kind;

// Total, payee and date on the card equal those of its one bill line. The corrections tested below
// carry over to the line because of that agreement, so a change here must be made on both sides.
DocumentCard bill() {
    DocumentCard card = cardOf("invoice", 10000, "2026-01-05", "Acme Power");
    card.dueDate = CardDay::fromText("2026-02-01");
    card.transactions = {line("Acme Power", 10000, K::bill, "2026-01-05")};
    return card;
}

TEST(CardFieldTest, TypedValuesAreCheckedBeforeAnythingIsWritten) {
    // A stored value that is null (a cleared date) differs from no stored value at all (a
    // refusal), which is why the field is an optional around a value that may itself be null.
    struct Case {
        CardField field;
        SQLValue typed;
        std::optional<SQLValue> stored; // none: refused
    };
    // A total runs from 0 to 999,999,999,999,999 cents and must be an integer, so 250.0 is refused
    // although it is whole. A payee is trimmed and must not end up empty. A date is checked but
    // kept as typed, so 2026/3/5 isn't rewritten.
    const Case cases[] = {
        {CardField::total, std::int64_t{0}, std::int64_t{0}},
        {CardField::total, std::int64_t{999'999'999'999'999}, std::int64_t{999'999'999'999'999}},
        {CardField::total, std::int64_t{1'000'000'000'000'000}, std::nullopt},
        {CardField::total, std::int64_t{-1}, std::nullopt},
        {CardField::total, 250.0, std::nullopt},
        {CardField::payee, " \n Acme \t", "Acme"},
        {CardField::payee, " \n ", std::nullopt},
        {CardField::payee, std::int64_t{5}, std::nullopt},
        {CardField::dueDate, "2026/3/5", "2026/3/5"},
        {CardField::dueDate, SQLValue(), SQLValue()},
        {CardField::dueDate, "March 5", std::nullopt},
        {CardField::expiry, "2026-02-30", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            // What validate() returns is what gets stored, so it is compared with the expected
            // form and not with the typed one.
            EXPECT_EQ(validate(c.field, c.typed), *c.stored);
            continue;
        }
        EXPECT_THROW(validate(c.field, c.typed), PlainError);
    }
    EXPECT_EQ(failureText([] { validate(CardField::total, std::int64_t{-1}); }), "Enter an amount like 250 or 99.50.");
    EXPECT_EQ(failureText([] { validate(CardField::payee, ""); }), "Enter the payee's name.");
    EXPECT_EQ(failureText([] { validate(CardField::expiry, "soon"); }),
              "Enter the date as YYYY-MM-DD, like 2026-03-15.");
}

TEST_F(DocumentEditsTest, ACorrectionRemembersWhatWasReadUntilItGoesBack) {
    const std::int64_t id = addSaved("bill.pdf", bill());
    const std::size_t before = custodyTypes(id).size();
    store->corrections().correctCard(CardField::total, std::int64_t{10000}, id); // the value shown: nothing happens
    EXPECT_EQ(custodyTypes(id).size(), before);
    // The second correction replaces 12000 with 15000 in the same row, but the read value stays
    // 10000. Taking the previous value instead would lose the way back to what was read.
    store->corrections().correctCard(CardField::total, std::int64_t{12000}, id);
    store->corrections().correctCard(CardField::total, std::int64_t{15000}, id);
    EXPECT_EQ(rows("SELECT field, value, read_value FROM card_corrections"), (SQLRows{{"total", 15000, 10000}}));
    EXPECT_EQ(value("SELECT cents FROM transactions"), 15000);
    // Typing the read value again is the same as undoing the correction: its row goes, and the
    // card has 10000 once more.
    store->corrections().correctCard(CardField::total, std::int64_t{10000}, id);
    EXPECT_EQ(value("SELECT count(*) FROM card_corrections"), 0);
    EXPECT_EQ(value("SELECT total_cents FROM cards"), 10000);
    // Three events: to 12000, to 15000 and back to 10000. The first call, which changed nothing,
    // left none.
    EXPECT_EQ(custodyTypes(id).size(), before + 3);
    EXPECT_EQ(text("SELECT payload FROM custody_events ORDER BY sequence DESC").find("\"field\":\"total\"") !=
                  std::string::npos,
              true);

    // The payee is stored twice, as the card's issuer and as the bill line's merchant. Both must
    // return to the read name together.
    store->corrections().correctCard(CardField::payee, std::string("Acme Energy"), id);
    store->corrections().useReadValue(CardField::payee, id);
    EXPECT_EQ(text("SELECT issuer FROM cards"), "Acme Power");
    EXPECT_EQ(text("SELECT merchant FROM transactions"), "Acme Power");
    const std::size_t after = custodyTypes(id).size();
    store->corrections().useReadValue(CardField::payee, id); // nothing to go back to
    EXPECT_EQ(custodyTypes(id).size(), after);
}

TEST_F(DocumentEditsTest, TheBillLineFollowsOnlyWhenItIsTheOnlyOneAndStillShowsTheOldValue) {
    // Both lines show the old total, so there is no telling which of them the correction is about,
    // and neither is changed.
    DocumentCard two = bill();
    two.transactions.push_back(line("Acme Power", 10000, K::bill));
    const std::int64_t a = addSaved("two.pdf", two);
    // One bill line, but it shows 9000 where the card had 10000. It never mirrored the total, so
    // it must not be overwritten with 15000.
    DocumentCard other = bill();
    other.transactions[0].cents = 9000;
    const std::int64_t b = addSaved("other.pdf", other);
    store->corrections().correctCard(CardField::total, std::int64_t{15000}, a);
    store->corrections().correctCard(CardField::total, std::int64_t{15000}, b);
    EXPECT_EQ(rows("SELECT document_id, cents FROM transactions ORDER BY document_id, ord"),
              (SQLRows{{a, 10000}, {a, 10000}, {b, 9000}}));
}

TEST_F(DocumentEditsTest, DateCorrectionsCarryTheCalendarState) {
    const std::int64_t id = addSaved("bill.pdf", bill());
    // The state is tied to a document and a date. When the event's date moves, the state has to
    // move too, or a bill marked as completed would appear open again.
    execute("INSERT INTO event_states (document_id, due_date, status, updated_at) VALUES (?1, '2026-02-01', "
            "'completed', 0)",
            {id});
    store->corrections().correctCard(CardField::dueDate, SQLValue(), id); // the event falls back to the card's date
    EXPECT_EQ(text("SELECT due_date FROM event_states"), "2026-01-05");
    store->edits().setDocumentDate(id, "2026-01-09", true); // no due date: the state follows the date
    EXPECT_EQ(text("SELECT due_date FROM event_states"), "2026-01-09");
    // The date is kept both on the document, as the person's own, and on the card; the two must
    // not drift apart.
    EXPECT_EQ(rows("SELECT user_date, (SELECT date FROM cards) FROM documents"),
              (SQLRows{{"2026-01-09", "2026-01-09"}}));
    // The first call sets an expiry, the second moves it from 1 March to 1 April. A state stored
    // for 1 March would go along; the one for 9 January belongs to another event and stays.
    store->corrections().correctCard(CardField::expiry, std::string("2026-03-01"), id);
    store->corrections().correctCard(CardField::expiry, std::string("2026-04-01"), id);
    EXPECT_EQ(text("SELECT due_date FROM event_states"), "2026-01-09"); // no state on the old expiry
    // Passing no date clears it in both places, and nothing read earlier comes back in its stead.
    store->edits().setDocumentDate(id, std::nullopt, false);
    EXPECT_EQ(rows("SELECT user_date, (SELECT date FROM cards) FROM documents"), (SQLRows{{SQLValue(), SQLValue()}}));
    EXPECT_EQ(failureText([&] { store->edits().setDocumentDate(id, "9 March", true); }),
              "Enter the date as YYYY-MM-DD, like 2026-03-15.");
    // A document that hasn't been read has no card to correct, so the call is refused with a
    // reason.
    EXPECT_EQ(failureText([&] {
                  store->corrections().correctCard(CardField::total, std::int64_t{1}, addDocument("unread.pdf"));
              }),
              "It hasn't been read yet. Try again once it is.");
}

TEST_F(DocumentEditsTest, DismissedChecksStayHiddenOnlyWhileTheyAreTheSame) {
    // The subtotal and tax add up to 900 while the total says 1000, which is enough to raise a
    // check.
    DocumentCard card = cardOf("receipt", 1000, "2026-03-05", "Shop");
    card.subtotalCents = 800;
    card.taxCents = 100;
    const std::int64_t id = addSaved("r.pdf", card);
    const std::vector<std::string> shown = store->rows().documentDetail(id)->checks();
    ASSERT_FALSE(shown.empty());
    store->edits().dismissChecks(id);
    EXPECT_TRUE(store->rows().documentDetail(id)->checks().empty());
    // One more check makes the earlier ones visible again as well, hence the size plus one. A
    // dismissal holds for the set of checks as it was shown, not for each sentence.
    store->figureRechecks().markFiguresLeftOut(id);
    EXPECT_EQ(store->rows().documentDetail(id)->checks().size(), shown.size() + 1);
    EXPECT_EQ(store->rows().documentDetail(id)->checks().back(),
              "Some amounts the AI read aren't printed on the page, so they were left out.");

    // With no checks to hide, dismissing does nothing and adds nothing to the custody history.
    const std::int64_t clean = addSaved("clean.pdf", cardOf("receipt", 1000, "2026-03-05", "Shop"));
    const std::size_t events = custodyTypes(clean).size();
    store->edits().dismissChecks(clean);
    EXPECT_EQ(custodyTypes(clean).size(), events);
}

TEST_F(DocumentEditsTest, TheChecksNameEachFigureLeftOutAndThePageTellsWhatItDoesNotPrint) {
    // The page prints 08/18/2026 and Net 30, and 30 days after 18 August is 17 September, the
    // card's due date. Neither that date nor a currency is on the page itself.
    DocumentCard card = cardOf("invoice", 12000, "2026-08-18", "Oakline Plumbing");
    card.dueDate = CardDay::fromText("2026-09-17");
    card.currency = "EUR";
    const std::int64_t id = addSaved("invoice.pdf", card, {"Oakline Plumbing\nInvoice 08/18/2026\nNet 30"});
    // The entry for the currency gets a sentence of its own, which sets the card's EUR against the
    // USD that was read. The other entry is quoted as it is. The last argument says whether an
    // amount was among them.
    store->figureRechecks().recordFiguresLeftOut(id, {"purchase APR 2026%", "currency USD"}, false);
    EXPECT_FALSE(store->figureRechecks().figuresChecked(id)); // no amount among them
    const std::vector<std::string> named{
        "Left out because no page prints it: the purchase APR 2026%.",
        "The pages print the amounts in EUR, not in USD as the AI read them.",
    };
    const auto detail = store->rows().documentDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->checks(), named);
    // These remarks explain where a value came from. They are kept apart from the checks, which
    // ask for attention.
    EXPECT_EQ(
        detail->notOnPage,
        (std::vector<std::string>{"The pages print no due date; it was worked out from the payment terms they print.",
                                  "The pages print no currency; the amounts are read as EUR."}));
    // The list of flagged documents must give the same sentences as the detail, so both have to
    // change together, here and after the dismissal below.
    const auto flagged = store->flagged().flaggedDocuments(10);
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged[0].notes, named);
    store->edits().dismissChecks(id);
    EXPECT_TRUE(store->rows().documentDetail(id)->checks().empty());
    EXPECT_TRUE(store->flagged().flaggedDocuments(10).empty());
    // An amount among them marks the card, and the entries stand in for the general sentence.
    store->figureRechecks().recordFiguresLeftOut(id, {"total $2,025.00"}, true);
    EXPECT_TRUE(store->figureRechecks().figuresChecked(id));
    // The new record replaces the earlier one: the APR and the currency are no longer named. The
    // dismissal was for those sentences, so it doesn't hide this one.
    EXPECT_EQ(store->rows().documentDetail(id)->checks(),
              (std::vector<std::string>{"Left out because no page prints it: the total $2,025.00."}));
    // Zeros the model wrote for blank figures leave nothing to say, and flag nothing.
    store->figureRechecks().recordFiguresLeftOut(id, {"tax $0.00", "total $0.00"}, true);
    EXPECT_TRUE(store->rows().documentDetail(id)->checks().empty());
    EXPECT_TRUE(store->flagged().flaggedDocuments(10).empty());
}

TEST_F(DocumentEditsTest, ItemCategoriesTakeTheStoredSpelling) {
    DocumentCard card = cardOf("receipt", 398, "2026-03-05", "Shop");
    card.items = {CardItem{"Milk", std::nullopt, 398, {}, {}, {}, {}, {}, {}, {}}};
    const std::int64_t id = addSaved("r.pdf", card);
    // The name is looked up without regard to case, and the category's own spelling is what goes
    // on the item. Otherwise one category could appear under two spellings.
    store->edits().setItemCategory(std::string("groceries & supplies"), id, 0);
    EXPECT_EQ(text("SELECT category FROM card_items"), "Groceries & Supplies");
    EXPECT_EQ(failureText([&] { store->edits().setItemCategory(std::string("Snacks"), id, 0); }),
              "There's no category named Snacks.");
    // The card has one item, at position 0. Position 1 is refused even though the call would just
    // clear a category.
    EXPECT_EQ(failureText([&] { store->edits().setItemCategory(std::nullopt, id, 1); }),
              "That line isn't on the card any more.");
    store->edits().setItemCategory(std::nullopt, id, 0);
    EXPECT_EQ(rows("SELECT category FROM card_items"), (SQLRows{{SQLValue()}}));
}

TEST_F(DocumentEditsTest, ReadingAgainKeepsTheEarlierCardAndDropsThePages) {
    const std::int64_t id = addSaved("bill.pdf", bill(), {"one", "two"}, "Bill text.");
    // Gives the pages and the document something to lose, so the checks below can tell a reset
    // from values that were empty all along.
    execute("UPDATE pages SET note = 'cut off', note_dismissed = 1");
    execute("UPDATE documents SET kind = 'invoice', prose = 'p'");
    store->edits().readAgain(id);
    store->edits().readAgain(id); // queued: again is fine
    // The second call must not fail or save the card a second time. Status, attempts, prose and
    // kind are back to those of a document waiting to be read.
    EXPECT_EQ(rows("SELECT status, attempts, prose, kind FROM documents"),
              (SQLRows{{"queued", 0, SQLValue(), SQLValue()}}));
    EXPECT_EQ(value("SELECT count(*) FROM pages"), 0);
    // The card is kept as a step of its own before the pages go. Together with the remaining chunk
    // it lets the library go on showing the document while it waits.
    EXPECT_EQ(store->pages().stepParts(id, "earlier card").size(), 1u);
    EXPECT_EQ(value("SELECT count(*) FROM chunks"), 1);
    EXPECT_TRUE(store->rows().libraryRows()[0].showsCard());
    // Once reading has begun the request is refused, since dropping the pages now would cut into
    // the work under way.
    execute("UPDATE documents SET status = 'reading'");
    EXPECT_EQ(failureText([&] { store->edits().readAgain(id); }), "It's being read right now. Try again shortly.");
    EXPECT_EQ(failureText([&] { store->edits().readAgain(404); }), "That document is no longer in the library.");
    // A document that was never read has no card, so nothing is saved as an earlier one.
    const std::int64_t unread = addDocument("new.pdf");
    store->edits().readAgain(unread);
    EXPECT_TRUE(store->pages().stepParts(unread, "earlier card").empty());
}

TEST_F(DocumentEditsTest, PageNotesOfIncompleteReadingAreReplacedAndDismissed) {
    const std::int64_t id = addDocument("a.pdf", {"one", "two", "three"});
    execute("UPDATE pages SET note = 'empty' WHERE page = 0");
    // Pages are stored from 0 and shown from 1, so the note saved for page 1 appears as "page 2".
    // The note on the first page isn't touched.
    store->chunks().saveIndex(cardOf("receipt", 100), {}, {}, std::string("read incompletely: 4 lines kept"), id, 1);
    EXPECT_EQ(store->paperTrail().pageNoteLines(id),
              (std::vector<std::string>{"page 1 empty", "page 2 read incompletely: 4 lines kept"}));
    // A note that begins with the same words, whatever their case, takes the earlier one's place.
    // There are still two lines, not three.
    store->chunks().saveIndex(cardOf("receipt", 100), {}, {}, std::string("Read Incompletely: 9 lines kept"), id, 1);
    EXPECT_EQ(store->paperTrail().pageNoteLines(id).size(), 2u);
    store->edits().dismissNotes(id);
    // All three pages are marked, the third too, although it has no note.
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE note_dismissed = 1"), 3);
    EXPECT_EQ(custodyTypes(id).back(), "document_edited");
}

TEST_F(DocumentEditsTest, TheKindComesFromWeightedClassesAndThePrintedHeading) {
    const std::int64_t id = addDocument("a.pdf", {"Tax Invoice\nPAID\nBalance due: $0.00", "more"});
    // Saves a page with the classes the model gave it, after which the document's kind can be
    // read. The page text is passed as well, because the printed heading takes part in the choice.
    auto classify = [&](std::int64_t page, const std::string& classes) {
        store->documents().savePage(id, page, page ? "more" : "Tax Invoice\nPAID\nBalance due: $0.00", std::nullopt,
                                    std::nullopt, "vision", nlohmann::json::parse(classes).get<PageClasses>(), 0,
                                    std::nullopt);
    };
    // By weight alone this would be an invoice, 0.6 to 0.4. The page says PAID with a balance of
    // $0.00, which makes the printed kind a receipt.
    classify(0, R"({"document_type": {"invoice": 0.6, "receipt": 0.4}})");
    EXPECT_EQ(store->corrections().documentKind(id),
              "receipt"); // the printed paid invoice wins over the model's invoice
    // The page's weight is its chance of being a document: 0.1 times 9.0 gives 0.9. The first page
    // states no such chance and counts in full, at 0.6.
    classify(1, R"({"is_document": {"true": 0.1}, "document_type": {"bank_statement": 9.0}})");
    EXPECT_EQ(store->corrections().documentKind(id), "bank_statement"); // 0.9 against 0.6: no printed override
    // Classes that can't be parsed are passed over without an error, so the first page decides
    // alone again. The row is changed directly, so the kind has to be worked out anew by the call
    // that follows.
    execute("UPDATE pages SET classes = 'not json' WHERE page = 1");
    store->database().transaction([&](const SQLConnection& c) { CorrectionStore::updateDocumentKind(c, id); });
    EXPECT_EQ(store->corrections().documentKind(id), "receipt");
    // The heading needn't be the first line; here the shop's name comes before it.
    EXPECT_EQ(PrintedType::printedKind("CORNER MARKET\nSales Receipt\nDate: 2024-03-05"), "receipt");
    // A heading mark and a number after the word don't prevent a match, but a label such as
    // Invoice Number or Invoice Date names a field and says nothing about the kind.
    EXPECT_EQ(PrintedType::printedKind("# Invoice #INV-1042"), "invoice");
    EXPECT_EQ(PrintedType::printedKind("Invoice Number: 1042\n# Invoice Date: 2024-03-05"), std::nullopt);
    // A mention of how it was paid isn't enough to make a receipt while $45.10 is still due.
    EXPECT_EQ(PrintedType::printedKind("Invoice\nPaid by Visa ending 4242\nTotal due $45.10"), "invoice");
    // The word stands on the ninth line, too far down to be taken for a heading.
    EXPECT_EQ(PrintedType::printedKind("1\n2\n3\n4\n5\n6\n7\n8\nReceipt"), std::nullopt);
}

} // namespace
} // namespace qor::test
