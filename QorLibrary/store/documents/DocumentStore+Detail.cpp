// One document's detail, assembled from the store's reads.

#include "store/documents/DocumentDetail.h"
#include "store/documents/DocumentStore.h"
#include "store/cards/CardStore.h"
#include "store/money/CoverageStore.h"
#include "base/Regex.h"

#include <services/Perf.h>
#include <unicode/locid.h>

namespace qor {

// Worked out anew at each call from the card, the unprinted-figures mark and the dismissed text,
// so these must be filled in first.
std::vector<std::string> DocumentDetail::checks() const {
    return DocumentStore::visibleChecks(card, unprintedFigures, checksDismissed);
}

// "bank_statement" becomes "Bank statement": only the first character is raised. An empty key
// gives an empty label.
std::string humanizedKey(const std::string& key) {
    if (key == "id_document") return "ID document";
    UText16 label = u16(key);
    label.findAndReplace(u"_", u" ");
    if (label.isEmpty()) return "";
    // Steps over one whole code point, so a first character stored as a surrogate pair isn't cut
    // in half.
    const int32_t next = label.moveIndex32(0, 1);
    UText16 first = slice(label, 0, next);
    // The root locale keeps the result independent of the user's language; under Turkish rules,
    // "i" would become a dotted capital.
    return utf8(first.toUpper(icu::Locale::getRoot()).append(slice(label, next)));
}

std::optional<DocumentDetail> DocumentStore::documentDetail(std::int64_t documentID) {
    return Perf::interval(
        "read.detail", [documentID] { return "doc:" + std::to_string(documentID); },
        [&]() -> std::optional<DocumentDetail> {
            struct Reads {
                SQLRows row, document, copied, history, checks;
            };
            // Gathers the plain rows in one use of the connection; the calls to other readers
            // below run after this callback has returned.
            const Reads reads = core_.database().withConnection([&](const SQLConnection& c) {
                return Reads{
                    c.query(libraryRowStatement("WHERE d.id = ?1"), {documentID}),
                    c.query("SELECT sha256, error, error_code FROM documents WHERE id = ?1", {documentID}),
                    c.query(
                        "SELECT other.name FROM documents this JOIN documents other ON other.id = this.duplicate_of\n"
                        "WHERE this.id = ?1",
                        {documentID}),
                    c.query("SELECT type, created_at FROM custody_events WHERE document_id = ?1 ORDER BY sequence",
                            {documentID}),
                    c.query("SELECT checks_dismissed, figures_checked = 2 FROM cards WHERE document_id = ?1",
                            {documentID})};
            });
            const auto row = reads.row.empty() ? std::nullopt : libraryRow(reads.row[0]);
            // A document without a usable library row or content hash has no detail, and the
            // remaining reads are skipped.
            if (!row || reads.document.empty() || !reads.document[0][0].textValue()) return std::nullopt;
            DocumentDetail detail;
            detail.row = *row;
            detail.sha256 = *reads.document[0][0].textValue();
            detail.card = cards_.card(documentID);
            detail.prose = prose(documentID);
            detail.statementMatches = coverage_.bankLineCoverage(documentID);
            detail.pageNotes = pageNoteLines(documentID);
            detail.corrections = readValues(documentID);
            detail.error = reads.document[0][1].textValue();
            detail.errorCode = errorCode(reads.document[0][2].textValue().value_or(""));
            // Stays unset when the document is no duplicate, and also when the one it points to no
            // longer exists, since the join then finds no row.
            if (!reads.copied.empty()) detail.duplicateName = reads.copied[0][0].textValue();
            for (const SQLRow& event : reads.history)
                detail.history.emplace_back(event[0].textValue().value_or(""), event[1].textValue().value_or(""));
            // Without a card the defaults remain: nothing dismissed and no unprinted figures.
            if (!reads.checks.empty()) {
                detail.checksDismissed = reads.checks[0][0].textValue();
                // SQL yields 1 only when figures_checked is exactly 2; other numbers give 0 and
                // NULL stays NULL, and both count as false.
                detail.unprintedFigures = reads.checks[0][1].intValue() == 1;
            }
            return detail;
        });
}

} // namespace qor
