// Copy detection: the copy keys of a saved document, the four copy checks, flagging a copy and the
// pass at opening that clears retired flags; and where mailed files came from.

#include "store/documents/CopyStore.h"
#include "store/documents/DuplicateStore.h"
#include "base/Chunker.h"
#include "base/DocumentKind.h"
#include "store/cards/CardStore.h"
#include "store/cards/EventStateStore.h"
#include "base/LowerHex.h"
#include "base/Regex.h"
#include "base/StoreLog.h"
#include "base/TextOrder.h"

#include <nlohmann/json.hpp>

#include <openssl/evp.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace qor {

namespace {

// These texts are stored in duplicate_reason and compared by clearRetiredFlags. After a change of
// wording, flags stored with the old text count as retired and are cleared at the next refresh.
const char* const sameText = "the same text";
const char* const sameMail = "the same email and attachment";
const char* const sameStatement = "the same statement (issuer, date, total, transactions)";
const char* const scanOfSame = "a scan of the same document (date, amount, pages and words)";

// Builds an SQL expression that maps related card types to one, so that a quote and a utility bill
// both compare as an invoice; an unlisted type stands for itself. The alias goes into the SQL as
// it is, so pass only fixed names. A null type stays null and equals nothing.
std::string family(const char* card) {
    const std::string t = std::string(card) + ".type";
    return "CASE " + t +
           " WHEN 'utility_bill' THEN 'invoice' WHEN 'quote' THEN 'invoice'"
           " WHEN 'card_statement' THEN 'bank_statement' WHEN 'investment_statement' THEN 'bank_statement'"
           " WHEN 'financial_report' THEN 'bank_statement' WHEN 'notice' THEN 'letter' ELSE " +
           t + " END";
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

// Line feed, vertical tab, form feed, carriage return, next line, and the Unicode line and
// paragraph separators.
bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// NFKC turns compatibility forms into plain ones, such as the single "fi" ligature into the two
// letters, so that two extractions of the same words compare equal. If ICU fails, the text is used
// unchanged.
std::string compatibilityComposed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return text;
    const UText16 normal = nfkc->normalize(u16(text), status);
    return U_SUCCESS(status) ? utf8(normal) : text;
}

std::string shortestDouble(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Whole numbers get a decimal part, so 12 becomes "12.0" while 12.5 stays as it is. The "e"
    // and "n" leave exponents, "inf" and "nan" alone. The result goes into the statement
    // fingerprint, so a new format would no longer match stored ones.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

std::string digitsOf(const std::string& text) {
    std::string digits;
    const UText16 wide = u16(text);
    // Steps by code point, not by UTF-16 unit, so digits outside the basic plane are seen whole.
    // Digits of other scripts are kept as written, not converted to ASCII.
    for (int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1))
        if (u_isdigit(wide.char32At(i))) digits += utf8(UText16(wide.char32At(i)));
    return digits;
}

// Lets a masked number match a full one: "**** 1234" and "5500 0000 1234" both give "1234". With
// fewer than four digits all of them are returned, and with none the result is empty, which
// disagree treats as unknown.
std::string lastFourDigits(const std::string& text) {
    const UText16 digits = u16(digitsOf(text));
    return utf8(slice(digits, std::max(0, digits.countChar32() - 4)));
}

// Both present and non-empty, and different.
bool disagree(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b && !a->empty() && !b->empty() && *a != *b;
}

// Takes copies because set_intersection needs sorted input. Repeated words count as often as both
// sides have them: "a a b" and "a b b" share two words, one "a" and one "b".
std::size_t sharedWords(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common.size();
}

std::optional<std::int64_t> firstID(const SQLRows& rows) { return rows.empty() ? std::nullopt : rows[0][0].intValue(); }

} // namespace

CopyStore::CopyStore(StoreCore& core) : core_(core) {}

// Lowers the text, filters it and joins the remaining words with single spaces, so case and
// spacing make no difference. Text hashes and fingerprints are built from these keys, so a change
// here stops new ones from matching those already stored.
std::string CopyStore::merchantKey(std::string_view text) {
    std::string key;
    for (const UText16& word :
         runsOf(u16(filteredScalars(utf8(lowered(u16(text))))), [](UChar32 c) { return !isWhite(c); }))
        key += (key.empty() ? "" : " ") + utf8(word);
    return key;
}

namespace {

// Whether the row went in: a digest keeps its first mail origin.
bool addMailOrigin(const SQLConnection& c, const std::string& sha256, const std::string& trimmedID,
                   const std::string& attachment, bool message) {
    return !c.query("INSERT OR IGNORE INTO mail_origins (sha256, message_id, attachment, message)\n"
                    "VALUES (?1, ?2, ?3, ?4) RETURNING sha256",
                    {sha256, trimmedID, attachment, message ? 1 : 0})
                .empty();
}

} // namespace

std::map<std::string, std::int64_t> CopyStore::documentsWithDigests(const std::vector<std::string>& digests) {
    std::map<std::string, std::int64_t> found;
    if (digests.empty()) return found;
    // The digests travel as one JSON array in a single parameter, so the size of the batch never
    // meets SQLite's limit on bound variables.
    const std::string list = nlohmann::json(digests).dump();
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT sha256, id FROM documents WHERE sha256 IN (SELECT value FROM json_each(?1))", {list});
    });
    for (const SQLRow& row : rows)
        if (const auto digest = row[0].textValue(); digest && row[1].intValue()) found[*digest] = *row[1].intValue();
    return found;
}

bool CopyStore::recordMailOrigin(const std::string& sha256, const std::string& messageID, const std::string& attachment,
                                 bool message) {
    const std::string id = utf8(trimmed(u16(messageID)));
    // A blank id is not recorded, since findCopy joins on message_id and would take unrelated
    // mails without an id for the same message.
    if (id.empty()) return false;
    return core_.database().withConnection(
        [&](const SQLConnection& c) { return addMailOrigin(c, sha256, id, attachment, message); });
}

void CopyStore::recordMailOrigins(const std::vector<MailOrigin>& origins) {
    if (origins.empty()) return;
    core_.custodyTransaction([&](const SQLConnection& c) {
        std::vector<CustodyEvent> events;
        for (const MailOrigin& origin : origins) {
            const std::string id = utf8(trimmed(u16(origin.messageID)));
            // Without an id no row is written and the digest is looked up among the documents
            // instead. With one, the insert itself tells whether the origin is new, so a digest
            // repeated later in the batch gets no second event.
            const bool isNew = id.empty()
                                   ? c.query("SELECT 1 FROM documents WHERE sha256 = ?1", {origin.sha256}).empty()
                                   : addMailOrigin(c, origin.sha256, id, origin.attachment, origin.message);
            if (isNew && origin.event) events.push_back(*origin.event);
        }
        return events;
    });
}

// Joins the pages in order, then reduces each line to its merchant key. Lines without a letter are
// left out: "Total due 12.50" stays, a line with only "12.50" goes. Two documents can therefore
// have the same copy text and different figures, which is why findCopy also compares their cards.
std::string CopyStore::copyText(const SQLConnection& c, std::int64_t documentID) {
    std::string joined;
    bool first = true;
    for (const SQLRow& row : c.query("SELECT text FROM pages WHERE document_id = ?1 ORDER BY page", {documentID})) {
        const auto text = row[0].textValue();
        if (!text) continue;
        joined += (first ? "" : "\n") + *text;
        first = false;
    }
    std::string copy;
    for (const UText16& line :
         runsOf(u16(compatibilityComposed(joined)), [](UChar32 ch) { return !isLineBreak(ch); })) {
        if (!hasLetter(line)) continue;
        copy += (copy.empty() ? "" : " ") + merchantKey(utf8(line));
    }
    return copy;
}

std::vector<std::string> CopyStore::copyWords(const SQLConnection& c, std::int64_t documentID) {
    std::vector<std::string> words;
    const std::string text = copyText(c, documentID);
    std::size_t start = 0;
    while (start <= text.size()) {
        // At the last word find returns npos, which min turns into the text's size; start then
        // passes the size and the loop ends. Empty text takes one round and gives no words.
        // Repeated words are kept, as sharedWords counts them.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Gives a hash only for a statement with a date, an issuer and at least one transaction or
// holding; anything less returns none, so thin cards can't match each other by this key.
std::optional<std::string> CopyStore::statementFingerprint(const SQLConnection& c, std::int64_t documentID) {
    const SQLRows card =
        c.query("SELECT type, issuer, date, total_cents, account_number, period_end FROM cards WHERE document_id = ?1",
                {documentID});
    if (card.empty()) return std::nullopt;
    const SQLRow& row = card[0];
    const std::string type = row[0].textValue().value_or("");
    const std::string date = row[2].textValue().value_or("");
    const std::string issuer = merchantKey(row[1].textValue().value_or(""));
    if ((type != DocumentKind::bankStatement && type != DocumentKind::cardStatement &&
         type != DocumentKind::investmentStatement) ||
        date.empty() || issuer.empty())
        return std::nullopt;
    std::vector<std::string> lines;
    for (const SQLRow& t :
         c.query("SELECT date, merchant, cents, kind FROM transactions WHERE document_id = ?1", {documentID}))
        lines.push_back(t[0].textValue().value_or("") + "|" + merchantKey(t[1].textValue().value_or("")) + "|" +
                        std::to_string(t[2].intValue().value_or(0)) + "|" + t[3].textValue().value_or(""));
    // Holdings are read only when there are no transactions, as for an investment statement that
    // lists positions alone.
    if (lines.empty())
        for (const SQLRow& h :
             c.query("SELECT symbol, name, shares, value_cents FROM investment_holdings WHERE document_id = ?1",
                     {documentID}))
            lines.push_back(h[0].textValue().value_or("") + "|" + merchantKey(h[1].textValue().value_or("")) + "|" +
                            shortestDouble(h[2].doubleValue().value_or(0)) + "|" +
                            std::to_string(h[3].intValue().value_or(0)));
    if (lines.empty()) return std::nullopt;
    // The queries set no order, so the lines are sorted; the same transactions stored in another
    // order then give the same hash.
    std::sort(lines.begin(), lines.end(), TextLess{});
    const auto total = row[3].intValue();
    // A missing total leaves its field empty and so differs from a total of 0. The account number
    // is reduced to its digits, so "12-34" and "1234" hash alike.
    std::string text = type + "|" + issuer + "|" + date + "|" + (total ? std::to_string(*total) : std::string()) + "|" +
                       digitsOf(row[4].textValue().value_or("")) + "|" + row[5].textValue().value_or("");
    for (const std::string& line : lines) text += "|" + line;
    return sha256Hex(text);
}

std::pair<std::optional<std::string>, std::optional<std::string>> CopyStore::storeCopyKeys(const SQLConnection& c,
                                                                                           std::int64_t documentID) {
    const std::string text = copyText(c, documentID);
    std::optional<std::string> textHash;
    // Text shorter than 50 gets no hash, so nearly empty documents don't match by text. The column
    // is then stored as null, which also means that refreshDuplicates picks such a document up
    // again on each pass.
    if (Chunker::length(text) >= 50) textHash = sha256Hex(text);
    const auto fingerprint = statementFingerprint(c, documentID);
    c.execute("UPDATE documents SET text_sha256 = ?2, statement_fingerprint = ?3 WHERE id = ?1",
              {documentID, SQLValue(textHash), SQLValue(fingerprint)});
    return {textHash, fingerprint};
}

// The query narrows the library to saved documents with the same date, type family and page count
// and an equal total or closing amount. Account, reference and finally words then decide among
// them, and the lowest matching id is returned.
std::optional<std::int64_t> CopyStore::scanCopy(const SQLConnection& c, std::int64_t documentID) {
    // True when at least nine tenths of the pages have the source "text-layer": 9 of 10 pass, 8 of
    // 10 don't. A pair where this holds for both documents is left out, so at least one must be
    // something other than mostly text layer.
    const std::string mostlyTextLayer =
        "(SELECT sum(source = 'text-layer') >= count(*) * 0.9 FROM pages WHERE document_id = ";
    const SQLRows candidates =
        c.query("SELECT d.id, this.account_number, other.account_number, this.reference, other.reference\n"
                "FROM documents mine JOIN cards this ON this.document_id = mine.id\n"
                "JOIN cards other ON other.document_id != mine.id\n"
                "JOIN documents d ON d.id = other.document_id AND d.status = 'saved'\n"
                "WHERE mine.id = ?1 AND this.date IS NOT NULL AND other.date = this.date\n"
                "    AND " +
                    family("this") + " = " + family("other") +
                    "\n"
                    "    AND (other.total_cents = this.total_cents OR other.closing_cents = this.closing_cents)\n"
                    "    AND d.page_count = mine.page_count\n"
                    "    AND NOT (" +
                    mostlyTextLayer + "mine.id) AND " + mostlyTextLayer +
                    "d.id))\n"
                    "ORDER BY d.id",
                {documentID});
    if (candidates.empty()) return std::nullopt;
    const std::vector<std::string> mine = copyWords(c, documentID);
    for (const SQLRow& row : candidates) {
        const std::int64_t other = row[0].intValue().value_or(0);
        const auto accounts = std::make_pair(row[1].textValue(), row[2].textValue());
        // Only two known account numbers with different last four digits rule a candidate out; a
        // missing one, or one without digits, does not. The references below follow the same rule,
        // compared by merchant key.
        if (accounts.first && accounts.second &&
            disagree(lastFourDigits(*accounts.first), lastFourDigits(*accounts.second)))
            continue;
        const auto references = std::make_pair(row[3].textValue(), row[4].textValue());
        if (references.first && references.second &&
            disagree(merchantKey(*references.first), merchantKey(*references.second)))
            continue;
        const std::vector<std::string> theirs = copyWords(c, other);
        const auto shared = static_cast<double>(sharedWords(mine, theirs));
        char line[160];
        std::snprintf(line, sizeof line, "copy check %lld vs %lld: %ld, %ld, %f", static_cast<long long>(documentID),
                      static_cast<long long>(other), static_cast<long>(mine.size()), static_cast<long>(theirs.size()),
                      shared);
        storeLog(LOG_NOTICE, "duplicates", line);
        // The share is measured against the longer document, so a short one contained in a long
        // one does not match: with 200 and 185 words at least 180 must be shared. The test for
        // more than zero stops two documents without words from matching as 0 of 0.
        if (shared > 0 && shared >= 0.9 * static_cast<double>(std::max(mine.size(), theirs.size()))) return other;
    }
    return std::nullopt;
}

// Tries text, mail, statement and scan in that order, and the first hit supplies the stored
// reason. The scan check comes last because it reads the page text of each remaining candidate.
// The hashes passed in are compared with those stored for other documents, so theirs must have
// been stored before.
std::optional<std::pair<std::int64_t, std::string>> CopyStore::findCopy(const SQLConnection& c, std::int64_t documentID,
                                                                        const std::optional<std::string>& textHash,
                                                                        const std::optional<std::string>& fingerprint) {
    const std::string saved = "SELECT id FROM documents WHERE id != ?1 AND status = 'saved' AND ";
    // Equal text is not enough when the cards show different dates, due dates or totals, as with
    // two bills of the same wording over 12.00 and 15.00. A null on either side makes the
    // comparison null, so a missing value, or a missing card, does not block the match.
    if (textHash)
        if (auto id =
                firstID(c.query(saved + "text_sha256 = ?2 AND NOT EXISTS (SELECT 1 FROM cards mine, cards theirs\n"
                                        "    WHERE mine.document_id = ?1 AND theirs.document_id = documents.id\n"
                                        "    AND (mine.date != theirs.date OR mine.due_date != theirs.due_date\n"
                                        "         OR mine.total_cents != theirs.total_cents)) ORDER BY id LIMIT 1",
                                {documentID, *textHash})))
            return std::make_pair(*id, std::string(sameText));
    // The same attachment name in the same message, ignoring ASCII case, but with another digest:
    // one mail fetched twice can yield files that differ in their bytes.
    if (auto id = firstID(
            c.query("SELECT d.id FROM documents me JOIN mail_origins mine ON mine.sha256 = me.sha256\n"
                    "JOIN mail_origins theirs ON theirs.message_id = mine.message_id\n"
                    "    AND lower(theirs.attachment) = lower(mine.attachment) AND theirs.sha256 != mine.sha256\n"
                    "JOIN documents d ON d.sha256 = theirs.sha256 AND d.status = 'saved'\n"
                    "WHERE me.id = ?1 ORDER BY d.id LIMIT 1",
                    {documentID})))
        return std::make_pair(*id, std::string(sameMail));
    if (fingerprint)
        if (auto id =
                firstID(c.query(saved + "statement_fingerprint = ?2 ORDER BY id LIMIT 1", {documentID, *fingerprint})))
            return std::make_pair(*id, std::string(sameStatement));
    if (auto id = scanCopy(c, documentID)) return std::make_pair(*id, std::string(scanOfSame));
    return std::nullopt;
}

// Follows the found document to the original it is flagged for, so flags point at the original and
// not at another copy: if 7 is a copy of 3, a new match with 7 is flagged for 3. A found document
// that no longer exists gives none.
std::optional<std::int64_t> CopyStore::copyRoot(const SQLConnection& c, std::int64_t found, std::int64_t checked) {
    const SQLRows rows = c.query("SELECT coalesce(d.duplicate_of, d.id), EXISTS (SELECT 1 FROM duplicate_reviews r\n"
                                 "    WHERE r.document_id = d.id AND r.of_id = ?2 AND r.status = 'dismissed')\n"
                                 "FROM documents d WHERE d.id = ?1",
                                 {found, checked});
    if (rows.empty()) return std::nullopt;
    const auto target = rows[0][0].intValue();
    // If the original is the checked document itself, a flag would make it a copy of itself. A
    // pair already dismissed from the other side is not raised again.
    if (!target || *target == checked || rows[0][1].intValue() == 1) return std::nullopt;
    return target;
}

// Checks the document afresh and returns the event for the caller to log, so it belongs inside a
// custody transaction. None means that it is not flagged: it was kept, nothing matched, or
// copyRoot refused the match.
std::optional<CustodyEvent> CopyStore::flagCopy(const SQLConnection& c, std::int64_t documentID) {
    // The old flag goes first so that a document that no longer matches ends up unflagged. "kept"
    // survives, since the test below relies on it to leave the document alone.
    c.execute("UPDATE documents SET duplicate_of = NULL,\n"
              "    duplicate_reason = CASE WHEN duplicate_reason = 'kept' THEN 'kept' ELSE NULL END WHERE id = ?1",
              {documentID});
    // Stored even for a kept document, because later documents are compared with its keys.
    const auto [textHash, fingerprint] = storeCopyKeys(c, documentID);
    const SQLRows reason = c.query("SELECT duplicate_reason FROM documents WHERE id = ?1", {documentID});
    if (!reason.empty() && reason[0][0].textValue() == std::optional<std::string>("kept")) return std::nullopt;
    const auto found = findCopy(c, documentID, textHash, fingerprint);
    if (!found) return std::nullopt;
    const auto target = copyRoot(c, found->first, documentID);
    if (!target) return std::nullopt;
    c.execute("UPDATE documents SET duplicate_of = ?2, duplicate_reason = ?3 WHERE id = ?1",
              {documentID, *target, found->second});
    // The states are carried over only when both documents have an event date, since both dates
    // are needed for it.
    const auto mine = EventStateStore::eventDate(c, documentID), theirs = EventStateStore::eventDate(c, *target);
    if (mine && theirs) EventStateStore::carryEventStates(c, documentID, *mine, *target, *theirs, true);
    return CustodyEvent{
        "duplicate_flagged", documentID, {{"of", std::to_string(*target)}, {"reason", found->second}}, std::nullopt};
}

// Picks flags with no reason or one that is not among the four current texts, and statement or
// scan flags whose cards now belong to different families. The family test needs both cards;
// without one of them the flag stays.
std::vector<std::pair<std::int64_t, std::int64_t>> CopyStore::clearRetiredFlags(const SQLConnection& c) {
    const SQLRows rows = c.query(
        "SELECT d.id, d.duplicate_of FROM documents d\n"
        "LEFT JOIN cards mine ON mine.document_id = d.id LEFT JOIN cards theirs ON theirs.document_id = "
        "d.duplicate_of\n"
        "WHERE d.duplicate_of IS NOT NULL AND (d.duplicate_reason IS NULL OR d.duplicate_reason NOT IN (?1, ?2, ?3, "
        "?4)\n"
        "    OR (d.duplicate_reason IN (?3, ?4) AND mine.document_id IS NOT NULL AND theirs.document_id IS NOT NULL\n"
        "        AND " +
            family("mine") + " != " + family("theirs") + "))",
        {sameText, sameMail, sameStatement, scanOfSame});
    std::vector<std::pair<std::int64_t, std::int64_t>> cleared;
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue(), original = row[1].intValue();
        if (!id || !original) continue;
        // Recorded while duplicate_of is still set; the update after it removes the link to the
        // original.
        DuplicateStore::recordDuplicateReview(c, *id, DuplicateOutcome::dismissed);
        c.execute("UPDATE documents SET duplicate_of = NULL, duplicate_reason = NULL WHERE id = ?1", {*id});
        cleared.emplace_back(*id, *original);
    }
    return cleared;
}

// Clearing, storing keys and flagging share one custody transaction, so the changes and their
// events are committed together or not at all.
std::pair<std::int64_t, std::int64_t> CopyStore::refreshDuplicates() {
    const auto counts = core_.custodyTransaction([](const SQLConnection& c) {
        Custodied<std::pair<std::int64_t, std::int64_t>> outcome;
        for (const auto& [id, original] : clearRetiredFlags(c))
            outcome.events.push_back(
                {"duplicate_kept", id, {{"of", std::to_string(original)}, {"check_retired", "1"}}, std::nullopt});
        outcome.result.first = static_cast<std::int64_t>(outcome.events.size());
        // Read after the clearing, so documents that just lost a flag count as unflagged here. The
        // newest come first so that the later one becomes the copy: if 5 and 9 match, 9 is flagged
        // for 5, and when 5 is checked copyRoot leads back to 5 and refuses it.
        const SQLRows unchecked = c.query("SELECT id, duplicate_of IS NULL FROM documents WHERE status = 'saved' AND "
                                          "text_sha256 IS NULL ORDER BY id DESC");
        // The keys of all these documents are stored before the first is checked; otherwise
        // flagCopy could miss a match whose key is not there yet.
        for (const SQLRow& row : unchecked)
            if (auto id = row[0].intValue()) storeCopyKeys(c, *id);
        for (const SQLRow& row : unchecked) {
            const auto id = row[0].intValue();
            // Documents that still carry a flag are passed over, since flagCopy would begin by
            // removing it.
            if (!id || row[1].intValue() != 1) continue;
            if (auto event = flagCopy(c, *id)) outcome.events.push_back(std::move(*event));
        }
        // Both kinds of event share one list, so the second count is what was added after the
        // clearing: 3 cleared and 5 events in all give 2 flagged.
        outcome.result.second = static_cast<std::int64_t>(outcome.events.size()) - outcome.result.first;
        return outcome;
    });
    if (counts.first + counts.second > 0)
        storeLog(LOG_NOTICE, "duplicates",
                 "retired checks: " + std::to_string(counts.first) + " flags cleared, " +
                     std::to_string(counts.second) + " flagged again");
    return counts;
}

} // namespace qor
