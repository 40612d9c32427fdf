// The person's edits of a stored document: its date, dismissed checks and page notes, the category
// of a line item, and sending it to be read again.

#include "store/documents/DocumentEditStore.h"
#include "store/documents/PaperTrailStore.h"
#include "cards/CardDates.h"
#include "cards/CardColumns.h"
#include "cards/FileNamer.h"
#include "cards/FigureCheckResult.h"
#include "cards/LeftOutFigures.h"
#include "base/StoreTime.h"
#include "store/cards/CardStore.h"
#include "store/cards/EventStateStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "base/PlainError.h"

#include <chrono>

namespace qor {

namespace {

// The general sentence, used when figures were left out but none can be named.
const char* const unprintedFiguresText = "Some amounts the AI read aren't printed on the page, so they were left out.";

CustodyEvent edited(const char* field, std::int64_t documentID) {
    return {"document_edited", documentID, {{"field", field}}, std::nullopt};
}

// Puts line breaks between the sentences and none at the end: "A" and "B" give "A\nB". Dismissed
// checks are stored and compared in this form, so changing it would make dismissed checks show
// again.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

} // namespace

// The four stores are kept as references and must outlive this one.
DocumentEditStore::DocumentEditStore(StoreCore& core, CardStore& cards, FigureRecheckStore& figureRechecks,
                                     PaperTrailStore& paperTrail)
    : core_(core), cards_(cards), figureRechecks_(figureRechecks), paperTrail_(paperTrail) {}

// Works the name out from the card as stored, so call it after the card's update and on the same
// connection. Without a card it does nothing.
void DocumentEditStore::refreshFileName(const SQLConnection& c, std::int64_t documentID) {
    const std::vector<StoredCard> found = CardStore::storedCards(c, "c.document_id = ?1", {documentID});
    if (found.empty()) return;
    const std::string name =
        FileNamer::fileName(found[0].card, found[0].name, StoreCore::handwritingFlags(c, documentID));
    c.execute("UPDATE cards SET file_name = ?2 WHERE document_id = ?1", {documentID, name});
}

// The card's date is set in either case; keep decides whether the date is also stored as the
// person's own in user_date. With keep false, an earlier user_date is cleared. A missing date is
// allowed and blanks the card's date.
void DocumentEditStore::setDocumentDate(std::int64_t documentID, const std::optional<std::string>& date, bool keep) {
    if (date && !CardPrompt::isoDate(date)) throw PlainError("Enter the date as YYYY-MM-DD, like 2026-03-15.");
    core_.custodyTransaction([&](const SQLConnection& c) {
        // Read before the updates and compared with the date read after them, so that event states
        // can move from the old day to the new one. If either day is missing, nothing moves.
        const auto oldEvent = EventStateStore::eventDate(c, documentID);
        c.execute("UPDATE documents SET user_date = ?2 WHERE id = ?1",
                  {documentID, keep ? SQLValue(date) : SQLValue()});
        c.execute("UPDATE cards SET date = ?2 WHERE document_id = ?1", {documentID, SQLValue(date)});
        if (oldEvent)
            if (auto newEvent = EventStateStore::eventDate(c, documentID))
                EventStateStore::carryEventStates(c, documentID, *oldEvent, documentID, *newEvent, false);
        // Comes after the card's update because the name is built from the stored card.
        refreshFileName(c, documentID);
        return std::vector<CustodyEvent>{edited("date", documentID)};
    });
}

bool DocumentEditStore::hasUserDate(std::int64_t documentID) {
    return core_.database().withConnection([&](const SQLConnection& c) { return userDate(c, documentID).has_value(); });
}

// Nullopt means either that the document doesn't exist or that no date of the person's is stored.
std::optional<std::string> DocumentEditStore::userDate(const SQLConnection& c, std::int64_t documentID) {
    const SQLRows rows = c.query("SELECT user_date FROM documents WHERE id = ?1", {documentID});
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

// Builds the full list, dismissed or not, in a fixed order: statement problems, amount problems,
// then left-out figures. The order matters because the joined text is what a dismissal is compared
// with.
std::vector<std::string> DocumentEditStore::checkSentences(const std::optional<DocumentCard>& card, bool figuresLeftOut,
                                                           const std::vector<std::string>& leftOut) {
    std::vector<std::string> sentences;
    if (card) {
        sentences = card->statementProblems();
        for (std::string& problem : card->amountProblems()) sentences.push_back(std::move(problem));
    }
    const std::vector<std::string> named =
        LeftOutFigures::sentences(leftOut, card ? card->currency : std::optional<std::string>());
    sentences.insert(sentences.end(), named.begin(), named.end());
    // Left-out zeros alone are nothing read; a card saved before the entries were kept has none.
    if (figuresLeftOut && named.empty() && (leftOut.empty() || !std::ranges::all_of(leftOut, FigureCheck::isZeroEntry)))
        sentences.push_back(unprintedFiguresText);
    return sentences;
}

// A dismissal hides the checks only while the sentences are exactly those dismissed. If "A" was
// dismissed and the list is now "A" and "B", both are shown, "A" included.
std::vector<std::string> DocumentEditStore::visibleChecks(const std::optional<DocumentCard>& card, bool figuresLeftOut,
                                                          const std::vector<std::string>& leftOut,
                                                          const std::optional<std::string>& dismissed) {
    std::vector<std::string> sentences = checkSentences(card, figuresLeftOut, leftOut);
    if (dismissed && *dismissed == joinedLines(sentences)) return {};
    return sentences;
}

// Stores the text of the present sentences instead of a flag, which lets visibleChecks notice when
// they change. With no sentences it writes nothing and records no event.
void DocumentEditStore::dismissChecks(std::int64_t documentID) {
    const std::vector<std::string> sentences =
        checkSentences(cards_.card(documentID), figureRechecks_.figuresChecked(documentID),
                       figureRechecks_.figuresLeftOut(documentID));
    if (sentences.empty()) return;
    setDismissedChecks(documentID, joinedLines(sentences));
}

// Passing nullopt stores NULL, which makes the checks visible again.
void DocumentEditStore::setDismissedChecks(std::int64_t documentID, const std::optional<std::string>& dismissed) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        c.execute("UPDATE cards SET checks_dismissed = ?2 WHERE document_id = ?1", {documentID, SQLValue(dismissed)});
        return std::vector<CustodyEvent>{edited("figure checks", documentID)};
    });
}

// Checks and page notes are dismissed in separate transactions, each with its own event, and
// either half is skipped when it has nothing to dismiss.
void DocumentEditStore::dismissNotes(std::int64_t documentID) {
    dismissChecks(documentID);
    if (paperTrail_.pageNoteLines(documentID).empty()) return;
    core_.custodyTransaction([&](const SQLConnection& c) {
        c.execute("UPDATE pages SET note_dismissed = 1 WHERE document_id = ?1", {documentID});
        return std::vector<CustodyEvent>{edited("page notes", documentID)};
    });
}

// A missing name clears the line's category; a given name must exist in categories.
void DocumentEditStore::setItemCategory(const std::optional<std::string>& name, std::int64_t documentID,
                                        std::int64_t line) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        std::optional<std::string> stored;
        if (name) {
            const SQLRows found = c.query("SELECT name FROM categories WHERE name = ?1", {*name});
            if (found.empty() || !found[0][0].textValue()) throw PlainError("There's no category named " + *name + ".");
            // The name is taken from the table's row and not from the argument, so the item holds
            // the spelling stored there.
            stored = found[0][0].textValue();
        }
        // RETURNING gives back a row for each line updated, so an empty result shows that no such
        // line exists.
        const SQLRows updated =
            c.query("UPDATE card_items SET category = ?3 WHERE document_id = ?1 AND ord = ?2 RETURNING ord",
                    {documentID, line, SQLValue(stored)});
        if (updated.empty()) throw PlainError("That line isn't on the card any more.");
        return std::vector<CustodyEvent>{edited("item category", documentID)};
    });
}

// Puts the document back in the queue with its pages and step results removed. The cards row, the
// corrections and the person's date are not touched here, so corrections remain for
// applyCorrections to lay over a new card.
void DocumentEditStore::readAgain(std::int64_t documentID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        const SQLRows rows = c.query("SELECT status FROM documents WHERE id = ?1", {documentID});
        if (rows.empty()) throw PlainError("That document is no longer in the library.");
        // Checked in the same transaction as the deletions, so pages aren't removed from under a
        // reading whose status is already stored.
        if (rows[0][0].textValue() == std::optional<std::string>("reading"))
            throw PlainError("It's being read right now. Try again shortly.");
        c.execute("DELETE FROM pages WHERE document_id = ?1", {documentID});
        c.execute("DELETE FROM step_parts WHERE document_id = ?1", {documentID});
        // Leaves a marker that a card existed before this reading; a document without a card gets
        // none, as the SELECT finds no row. It must follow the DELETE above, which would otherwise
        // remove it.
        c.execute("INSERT INTO step_parts (document_id, step, ord, body, seconds)\n"
                  "SELECT document_id, 'earlier card', 0, '', 0 FROM cards WHERE document_id = ?1",
                  {documentID});
        // Attempts start again from 0, and the earlier error, prose and kind are cleared so they
        // don't pass for results of the new reading.
        c.execute(
            "UPDATE documents SET status = 'queued', attempts = 0, error = NULL, error_code = NULL, prose = NULL,\n"
            "    prose_seconds = NULL, kind = NULL, updated_at = ?2 WHERE id = ?1",
            {documentID, secondsSince1970()});
        return std::vector<CustodyEvent>{{"document_reprocessed", documentID, {}, std::nullopt}};
    });
}

} // namespace qor
