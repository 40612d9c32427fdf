// Library rows: every document with its card fields and mail part, and the word search of the list;
// one document's detail, assembled from the store's reads.

#include "store/documents/LibraryRowStore.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "cards/FigureCheckPage.h"
#include "cards/LeftOutFigures.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/PaperTrailStore.h"
#include "store/money/CoverageStore.h"
#include "store/documents/RowSearch.h"
#include "base/DocumentKind.h"
#include "base/SearchTerms.h"
#include "store/documents/DocumentDetail.h"
#include "base/Regex.h"

#include <services/Perf.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace qor {

namespace {

// Treats an empty text like NULL, so that displayName falls through to the next candidate instead
// of showing nothing.
std::optional<std::string> nonEmpty(const SQLValue& value) {
    auto text = value.textValue();
    if (text && text->empty()) return std::nullopt;
    return text;
}

// The two texts are those the CASE in libraryRowStatement produces; its NULL, for a document
// without a mail origin, gives no part.
std::optional<EmailPart> emailPart(const SQLValue& value) {
    const auto text = value.textValue();
    if (text == std::optional<std::string>("message")) return EmailPart::message;
    if (text == std::optional<std::string>("attachment")) return EmailPart::attachment;
    return std::nullopt;
}

// The documents of the chunks a full-text match gave, which each phrase's hits are among. Looked
// up one by one, each costs a read of its chunk's row, which holds the chunk's text and vector; past
// a sixty-fourth of the index, one walk over the index of every chunk's document costs less.
class ChunkDocuments {
public:
    ChunkDocuments(const SQLConnection& c, std::vector<std::int64_t> chunks, std::int64_t indexRows) {
        // Duplicates go before the size is used, so the choice below weighs distinct chunks.
        std::sort(chunks.begin(), chunks.end());
        chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
        const auto take = [this](const SQLStep& row) {
            documents_.emplace_back(row.integer(0).value_or(0), row.integer(1).value_or(0));
        };
        if (chunks.empty()) return;
        // With 64,000 rows in the index, 1,000 chunks are looked up by id, while 1,001 switch to
        // the walk. The walk stores every chunk's document, not just those asked for, which of
        // does not mind.
        if (static_cast<std::int64_t>(chunks.size()) * 64 > indexRows) {
            // INDEXED BY makes SQLite refuse the statement when that index is missing, so renaming
            // or dropping chunks_document breaks this search rather than slowing it down.
            c.each("SELECT id, document_id FROM chunks INDEXED BY chunks_document", {}, take);
        } else {
            // Builds a JSON array such as [3,7], which travels as one bound parameter whatever the
            // number of ids.
            std::string list = "[";
            for (const std::int64_t id : chunks) list += (list.size() > 1 ? "," : "") + std::to_string(id);
            list += "]";
            c.each("SELECT id, document_id FROM chunks WHERE id IN (SELECT value FROM json_each(?1))", {list}, take);
        }
        // The binary search in of depends on this order.
        std::sort(documents_.begin(), documents_.end());
    }
    // None for a chunk deleted since the match.
    std::optional<std::int64_t> of(std::int64_t chunk) const {
        // Zero sorts below any positive document id, so the search lands on the chunk's own entry
        // when there is one.
        const auto at = std::lower_bound(documents_.begin(), documents_.end(), std::pair{chunk, std::int64_t{}});
        if (at == documents_.end() || at->first != chunk) return std::nullopt;
        return at->second;
    }

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> documents_; // by chunk
};

} // namespace

LibraryRowStore::LibraryRowStore(StoreCore& core, CardStore& cards, CoverageStore& coverage, DocumentStore& documents,
                                 CorrectionStore& corrections, PaperTrailStore& paperTrail)
    : core_(core), cards_(cards), coverage_(coverage), documents_(documents), corrections_(corrections),
      paperTrail_(paperTrail) {}

// The order of the columns is a contract with libraryRow, which reads them by position from 0 to
// 23; a column put in the middle shifts all that follow. The left joins keep documents without a
// card or a mail origin. Column 22 is true for a document that has a card and was saved before but
// is not saved now, as when it is read again. The tail becomes part of the SQL, so callers bind
// their values as parameters.
std::string LibraryRowStore::libraryRowStatement(const std::string& tail) {
    return "SELECT d.id, d.name, d.status, d.page_count, d.added_at, c.title, COALESCE(c.type, d.kind),\n"
           "    COALESCE(c.date, d.user_date),\n"
           "    c.total_cents, c.issuer, d.duplicate_of, d.duplicate_reason, c.file_name, d.sha256, c.due_date,\n"
           "    c.expires_at, d.updated_at, c.currency, c.account_number, c.reference, c.expires_kind, c.starts_at,\n"
           "    c.document_id IS NOT NULL AND d.status != 'saved' AND EXISTS (SELECT 1 FROM custody_events e\n"
           "        WHERE e.document_id = d.id AND e.type = 'document_saved'),\n"
           "    CASE WHEN m.sha256 IS NULL THEN NULL WHEN m.message THEN 'message' ELSE 'attachment' END\n"
           "FROM documents d LEFT JOIN cards c ON c.document_id = d.id LEFT JOIN mail_origins m ON m.sha256 = "
           "d.sha256\n" +
           tail;
}

// Decodes one row of libraryRowStatement, and gives nothing when the id is not an integer. Other
// missing values become an empty optional or a default.
std::optional<LibraryRow> LibraryRowStore::libraryRow(const SQLRow& row) {
    const auto id = row[0].intValue();
    if (!id) return std::nullopt;
    LibraryRow r;
    r.id = *id;
    r.name = row[1].textValue().value_or("");
    // A status text that importStatus does not know is shown as queued.
    r.status = importStatus(row[2].textValue().value_or("")).value_or(ImportStatus::queued);
    r.pages = row[3].intValue();
    r.addedAt = row[4].doubleValue().value_or(0);
    r.title = nonEmpty(row[5]);
    r.type = row[6].textValue();
    r.date = row[7].textValue();
    r.totalCents = row[8].intValue();
    r.issuer = nonEmpty(row[9]);
    r.duplicateOf = row[10].intValue();
    r.duplicateReason = row[11].textValue();
    r.fileName = row[12].textValue();
    r.sha256 = row[13].textValue().value_or("");
    r.dueDate = row[14].textValue();
    r.expiresAt = row[15].textValue();
    // The column is the time of the row's last update, which is taken as the time of saving only
    // while the document is saved.
    if (r.status == ImportStatus::saved) r.savedAt = row[16].doubleValue();
    r.currency = row[17].textValue();
    r.accountNumber = row[18].textValue();
    r.reference = row[19].textValue();
    r.expiresKind = row[20].textValue();
    r.startsAt = row[21].textValue();
    r.keepsEarlierCard = row[22].intValue() == 1;
    r.email = emailPart(row[23]);
    return r;
}

// No value means either that the document does not exist or that its status text is unknown;
// unlike libraryRow, this does not fall back to queued.
std::optional<ImportStatus> LibraryRowStore::status(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT status FROM documents WHERE id = ?1", {documentID}); });
    if (rows.empty()) return std::nullopt;
    return importStatus(rows[0][0].textValue().value_or(""));
}

// Reads every document even for a search, since the search picks from and ranks the complete list.
// Without a search the newest date comes first, undated documents last, and equal dates go by the
// time of adding. A search of nothing but blanks counts as none.
std::vector<LibraryRow> LibraryRowStore::libraryRows(const std::string& search) {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(libraryRowStatement("ORDER BY coalesce(c.date, d.user_date, '') DESC, d.added_at DESC"));
    });
    std::vector<LibraryRow> all;
    for (const SQLRow& row : rows)
        if (auto decoded = libraryRow(row)) all.push_back(std::move(*decoded));
    const std::string query = RowSearch::trimmed(search);
    if (query.empty()) return all;
    return searchedRows(all, query);
}

// Ids without a document are simply absent from the result. Up to eight ids come back in ascending
// order, but from nine on a single query without an ORDER BY answers, so callers must not rely on
// the order.
std::vector<LibraryRow> LibraryRowStore::libraryRows(const std::set<std::int64_t>& documentIDs) {
    std::vector<LibraryRow> found;
    if (documentIDs.empty()) return found;
    // A commit names a document or two: each is looked up by its id. A list of them goes through a
    // table SQLite makes for the query, whose pages it allocates anew each time.
    constexpr std::size_t lookedUpAtMost = 8;
    if (documentIDs.size() <= lookedUpAtMost) {
        core_.database().withConnection([&](const SQLConnection& c) {
            for (const std::int64_t id : documentIDs)
                for (const SQLRow& row : c.query(libraryRowStatement("WHERE d.id = ?1"), {id}))
                    if (auto decoded = libraryRow(row)) found.push_back(std::move(*decoded));
        });
        return found;
    }
    std::string list = "[";
    for (std::int64_t id : documentIDs) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    list += "]";
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query(libraryRowStatement("WHERE d.id IN (SELECT value FROM json_each(?1))"), {list});
    });
    for (const SQLRow& row : rows)
        if (auto decoded = libraryRow(row)) found.push_back(std::move(*decoded));
    return found;
}

std::uint64_t LibraryRowStore::fullTextCommits() const { return core_.fullTextCommits(); }

RowSearch LibraryRowStore::rowSearch(const std::string& text) {
    std::string query = RowSearch::trimmed(text);
    if (query.empty()) return {};
    // Taken before the index is read. A commit that lands in between then makes the search look
    // out of date at the next refresh, which tests its documents again; taken afterwards, the
    // number could cover a change the hits do not contain.
    const std::uint64_t commits = fullTextCommits();
    std::vector<std::set<std::int64_t>> hits;
    std::map<std::int64_t, double> scores;
    ChunkIndexTotals totals;
    readHits(searchTerms(query), nullptr, hits, scores, totals);
    return RowSearch(std::move(query), std::move(hits), std::move(scores), commits, std::move(totals));
}

// Brings an earlier search up to date in the cheapest way that holds: the same result when no
// full-text commit came since, a test of just the changed documents when they are few, and
// otherwise a complete new search for the same query.
RowSearch LibraryRowStore::rowSearch(const RowSearch& earlier) {
    // Past this many documents one read of the whole index costs less than testing their chunks.
    constexpr std::size_t retestedAtMost = 512;
    const std::uint64_t commits = fullTextCommits();
    if (earlier.everything() || commits == earlier.fullTextCommits()) return earlier;
    const auto changed = core_.fullTextDocumentsSince(earlier.fullTextCommits());
    // The documents tested again are scored over the totals the others were ranked by. Those hold
    // while the index keeps about as many rows: past a thirty-second more or fewer, the weights of
    // the words may have moved enough to reorder the others, and the search is read again whole,
    // as it is for an index as small as a full read costs little to.
    const std::int64_t rowsThen = earlier.totals().rows;
    const std::int64_t rowsNow =
        core_.database().withConnection([](const SQLConnection& c) { return chunkIndexTotals(c).rows; });
    // Without a list of changes there is nothing to narrow the test to. For an index that had
    // 3,200 rows, a difference of 100 is still accepted, as 3,200 is not more than 3,200, and 101
    // forces the full read. Below 32 rows a difference of one is already enough.
    if (!changed || changed->size() > retestedAtMost || rowsThen == 0 || std::abs(rowsNow - rowsThen) * 32 > rowsThen)
        return rowSearch(earlier.query());
    std::vector<std::set<std::int64_t>> hits;
    std::map<std::int64_t, double> scores;
    // The earlier totals are passed in and left as they are, because readHits only reads them when
    // it is given a set of documents.
    ChunkIndexTotals totals = earlier.totals();
    readHits(earlier.words(), &*changed, hits, scores, totals);
    return earlier.retested(*changed, std::move(hits), std::move(scores), commits);
}

// Fills hits with one set of documents for each word, in the order of the words, and scores with
// one value for each document. With among it tests only the chunks of those documents and takes
// totals as input; with null it asks the full-text index and writes totals anew. No words leave
// the scores and totals untouched.
void LibraryRowStore::readHits(const std::vector<std::string>& words, const std::set<std::int64_t>* among,
                               std::vector<std::set<std::int64_t>>& hits, std::map<std::int64_t, double>& scores,
                               ChunkIndexTotals& totals) {
    hits.assign(words.size(), {});
    if (words.empty()) return;
    // SQLite's bm25 gives lower numbers to better matches, so a document is ranked by its best
    // chunk: scores of -1.2 and -3.5 keep -3.5.
    const auto keep = [&](std::int64_t id, double value) {
        auto [it, added] = scores.emplace(id, value);
        if (!added) it->second = std::min(it->second, value);
    };
    core_.database().withConnection([&](const SQLConnection& c) {
        if (among) {
            // The documents' own chunks are tested in memory as the index would match and score
            // them, over the totals the search was ranked by: no word's list of every row that
            // holds it is read, which for a prefix most words begin with is most of the index.
            const ChunkPhrases phrases(c, words);
            std::string list = "[";
            for (std::int64_t id : *among) list += (list.size() > 1 ? "," : "") + std::to_string(id);
            list += "]";
            c.each("SELECT document_id, context, text FROM chunks\n"
                   "WHERE document_id IN (SELECT value FROM json_each(?1))",
                   {list}, [&](const SQLStep& row) {
                       const ChunkPhrases::Match match = phrases.match(row.text(1), row.text(2));
                       if (!match.any()) return;
                       const std::int64_t id = row.integer(0).value_or(0);
                       // A chunk counts for each word it holds, so the words of a query may be met
                       // by different chunks of one document.
                       for (std::size_t p = 0; p < words.size(); ++p)
                           if (match.frequency[p] > 0) hits[p].insert(id);
                       keep(id, ChunkPhrases::bm25(match, totals));
                   });
            return;
        }
        // hits was sized by the words and is indexed by phrase below, so there has to be one
        // phrase for each word, in the same order.
        const std::vector<std::string> phrases = RowSearch::phrases(words);
        // The joined expression matches a chunk that holds any of the phrases. Its chunks
        // therefore include those of each single phrase, which is why one ChunkDocuments built
        // from the scored chunks can serve both loops further down.
        std::string joined;
        for (const std::string& phrase : phrases) joined += (joined.empty() ? "" : " OR ") + phrase;
        // Read on the same connection as the matches, and replaced as a whole, since a complete
        // search starts from the index as it is now. The counts for each phrase start at zero and
        // are filled while the hits are sorted out.
        totals = chunkIndexTotals(c);
        totals.phraseRows.assign(phrases.size(), 0);
        // The index gives the chunks it matched and scored; their documents come after, from one read
        // for all of them. With one phrase the scored chunks are its hits: the index is read once,
        // not twice, which counts where the phrase is a prefix most documents' words begin with.
        const bool onePhrase = phrases.size() == 1;
        // Empty for a single phrase, which turns both loops over it into no-ops and leaves the
        // hits to the loop over the scored chunks.
        std::vector<std::vector<std::int64_t>> phraseChunks(onePhrase ? 0 : phrases.size());
        for (std::size_t p = 0; p < phraseChunks.size(); ++p)
            c.each("SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1", {phrases[p]},
                   [&](const SQLStep& row) { phraseChunks[p].push_back(row.integer(0).value_or(0)); });
        std::vector<std::pair<std::int64_t, double>> scored;
        // The first indexed column weighs twice as much as the second. ChunkPhrases::bm25 has to
        // weigh alike, because retested documents are ranked among others that were scored here.
        c.each("SELECT rowid, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE chunks_fts MATCH ?1", {joined},
               [&](const SQLStep& row) { scored.emplace_back(row.integer(0).value_or(0), row.real(1).value_or(0)); });
        std::vector<std::int64_t> chunkIDs;
        chunkIDs.reserve(scored.size());
        for (const auto& [chunk, score] : scored) chunkIDs.push_back(chunk);
        const ChunkDocuments documents(c, std::move(chunkIDs), totals.rows);
        // Chunks are counted, but documents are collected once: if chunks 10 and 11 of document 3
        // both match a phrase, its count rises by 2 and its set gains one id.
        for (std::size_t p = 0; p < phraseChunks.size(); ++p)
            for (const std::int64_t chunk : phraseChunks[p]) {
                ++totals.phraseRows[p];
                if (const auto id = documents.of(chunk)) hits[p].insert(*id);
            }
        for (const auto& [chunk, score] : scored) {
            const auto id = documents.of(chunk);
            // A chunk without a document has no row to rank, so its score is dropped.
            if (!id) continue;
            keep(*id, score);
            // With several phrases a scored chunk does not tell which of them it matched, and the
            // loop above has already filed the hits.
            if (!onePhrase) continue;
            ++totals.phraseRows[0];
            hits[0].insert(*id);
        }
    });
}

// Hands pointers to the search, so rows are copied only once they are known to be kept. The
// positions index back into rows and set the order of the result, which may therefore differ from
// the order of the list.
std::vector<LibraryRow> LibraryRowStore::searchedRows(const std::vector<LibraryRow>& rows, const std::string& query) {
    std::vector<const LibraryRow*> listed;
    listed.reserve(rows.size());
    for (const LibraryRow& row : rows) listed.push_back(&row);
    const RowSearch::Kept kept = rowSearch(query).keep(listed);
    std::vector<LibraryRow> result;
    result.reserve(kept.positions.size());
    for (std::size_t at : kept.positions) result.push_back(rows[at]);
    return result;
}

// Uses the same function as FlaggedDocumentStore::flaggedDocuments, so the detail and the import
// list agree on which checks are open.
std::vector<std::string> DocumentDetail::checks() const {
    return DocumentEditStore::visibleChecks(card, unprintedFigures, figuresLeftOut, checksDismissed);
}

// Turns a key into a label: "bank_statement" becomes "bank statement" and then "Bank statement".
// The ID document is handled first because the general rule would give it no capital D.
std::string humanizedKey(const std::string& key) {
    if (key == DocumentKind::idDocument) return "ID document";
    UText16 label = u16(key);
    label.findAndReplace(u"_", u" ");
    if (label.isEmpty()) return "";
    // Steps over one whole code point, so a first character made of two UTF-16 units is not cut in
    // half.
    const int32_t next = label.moveIndex32(0, 1);
    UText16 first = slice(label, 0, next);
    // The root locale keeps the capital independent of the user's language; under Turkish rules an
    // i would become a dotted capital.
    return utf8(first.toUpper(icu::Locale::getRoot()).append(slice(label, next)));
}

// Works in two stages: the plain reads share one use of the connection, and the other stores are
// asked only after that callback has returned. The result is empty when the document does not
// exist or has no hash.
std::optional<DocumentDetail> LibraryRowStore::documentDetail(std::int64_t documentID) {
    return Perf::interval(
        "read.detail", [documentID] { return "doc:" + std::to_string(documentID); },
        [&]() -> std::optional<DocumentDetail> {
            struct Reads {
                // The members are filled by position in the braces below, so a new read has to be
                // added at the same place in both.
                SQLRows row, document, copied, history, checks;
                std::vector<std::string> leftOut;
            };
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
                            {documentID}),
                    FigureRecheckStore::figuresLeftOut(c, documentID)};
            });
            const auto row = reads.row.empty() ? std::nullopt : libraryRow(reads.row[0]);
            // Checked before the other stores are called, so an unknown id costs no further reads.
            if (!row || reads.document.empty() || !reads.document[0][0].textValue()) return std::nullopt;
            DocumentDetail detail;
            detail.row = *row;
            detail.sha256 = *reads.document[0][0].textValue();
            detail.card = cards_.card(documentID);
            detail.prose = documents_.prose(documentID);
            detail.statementMatches = coverage_.bankLineCoverage(documentID);
            detail.pageNotes = paperTrail_.pageNoteLines(documentID);
            detail.corrections = corrections_.readValues(documentID);
            detail.error = reads.document[0][1].textValue();
            detail.errorCode = errorCode(reads.document[0][2].textValue().value_or(""));
            // The join gives no row when the document is not flagged as a copy, and the name then
            // stays unset.
            if (!reads.copied.empty()) detail.duplicateName = reads.copied[0][0].textValue();
            for (const SQLRow& event : reads.history)
                detail.history.emplace_back(event[0].textValue().value_or(""), event[1].textValue().value_or(""));
            // A document without a card has no row here, and its detail keeps the default values.
            if (!reads.checks.empty()) {
                detail.checksDismissed = reads.checks[0][0].textValue();
                detail.unprintedFigures = reads.checks[0][1].intValue() == 1;
            }
            detail.figuresLeftOut = reads.leftOut;
            // The comparison with the pages needs a card, so the page texts are loaded only when
            // there is one.
            if (detail.card) {
                std::string pages;
                for (const std::string& page : documents_.pageTexts(documentID))
                    pages += (pages.empty() ? "" : std::string(FigureCheck::pageSeparator)) + page;
                // The corrected fields go along with the card, so that notOnPage can tell them
                // from the values that were read.
                std::set<CardField> corrected;
                for (const auto& [field, read] : detail.corrections) corrected.insert(field);
                detail.notOnPage = LeftOutFigures::notOnPage(*detail.card, pages, corrected);
            }
            return detail;
        });
}

} // namespace qor
