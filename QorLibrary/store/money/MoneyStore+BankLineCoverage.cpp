// The lines elsewhere that record the same payments as a document's own: its bank-line coverage,
// one document's or many bills' at once.

#include "money/BillCards.h"
#include "base/HomeCurrency.h"
#include "store/money/MoneyStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>

namespace qor {

namespace {

// Finds the lines on statements, other documents and imported bank accounts that record the same
// payments as a document's own lines. Candidates are gathered by equal amount from the two
// sources, sorted, and paired by Spending::matchStatementLines; coverageOf then keeps the pairs in
// which the document takes part. One document is read through statementMatchCandidates, while many
// are read with one pair of queries and split by amount afterwards. Both ways must use the same
// transaction kinds and the same order, or they would give different answers for the same bill.
const char* const amountsOfDocument =
    "SELECT cents FROM transactions WHERE document_id = ?1 AND kind IN ('purchase', 'bill', 'fee', 'payment')";

using Candidate = std::pair<StatementMatch, Spending::Payment>;

// Lines whose amount is among `amounts`, a statement whose ?1 is `key`.
std::vector<Candidate> cardLineCandidates(const SQLConnection& c, const std::string& amounts, const SQLValue& key,
                                          const std::vector<CoveredLine>& covered) {
    // The document's own lines come back too when they pass the filters, and coverageOf needs them
    // there to find its pairs. A payment line counts only on a bank statement. A statement with a
    // page noted as cut off or incompletely read is left out as a whole. ?1 belongs to the amounts
    // statement, so the currency code is bound second.
    const SQLRows rows = c.query(
        "SELECT d.id, d.name, t.ord, coalesce(t.date, c.date), t.merchant, t.cents,\n"
        "    c.type IN ('bank_statement', 'card_statement'), t.kind, c.due_date\n"
        "FROM transactions t JOIN cards c ON c.document_id = t.document_id JOIN documents d ON d.id = t.document_id\n"
        "WHERE d.status = 'saved' AND d.duplicate_of IS NULL\n"
        "    AND (t.kind IN ('purchase', 'bill', 'fee') OR (t.kind = 'payment' AND c.type = 'bank_statement'))\n"
        "    AND (c.type NOT IN ('bank_statement', 'card_statement') OR NOT EXISTS (SELECT 1 FROM pages p\n"
        "        WHERE p.document_id = d.id AND (p.note LIKE 'cut off%' OR p.note LIKE 'read incompletely%')))\n"
        "    AND t.cents IN (" +
            amounts +
            ")\n"
            "    AND " +
            HomeCurrency::cardsCurrencyFilterSQL(2),
        {key, HomeCurrency::cachedCode()});
    std::vector<Candidate> candidates;
    // Built at the first statement row: most documents have none, and the bill matching asks for each bill.
    std::set<std::pair<std::int64_t, std::int64_t>> coveredKeys;
    for (const SQLRow& row : rows) {
        const std::int64_t id = row[0].intValue().value_or(0), ord = row[2].intValue().value_or(0);
        const std::string kind = row[7].textValue().value_or("");
        const bool onStatement = row[6].intValue() == 1;
        // Fills the set once, at the first statement row; with no covered lines it stays empty and
        // the loop costs nothing.
        if (onStatement && coveredKeys.empty())
            for (const CoveredLine& line : covered) coveredKeys.emplace(line.document, line.ord);
        // A covered statement line is dropped, whether or not it names a bank line. Imported bank
        // lines are gathered separately, so keeping it could offer one payment twice.
        if (onStatement && coveredKeys.count({id, ord})) continue;
        StatementMatch match{id,
                             row[1].textValue().value_or(""),
                             ord,
                             row[3].textValue(),
                             row[4].textValue().value_or(""),
                             row[5].intValue().value_or(0),
                             std::nullopt};
        Spending::Payment payment{
            id, match.date, match.cents, onStatement, kind == "bill", row[8].textValue(), match.merchant, std::nullopt};
        // Only a payment line has its text set as naming; purchases, bills and fees leave it
        // empty.
        if (kind == "payment") payment.naming = match.merchant;
        candidates.emplace_back(std::move(match), std::move(payment));
    }
    return candidates;
}

std::vector<Candidate> bankLineCandidates(const SQLConnection& c, const std::string& amounts, const SQLValue& key,
                                          const std::vector<CoveredLine>& covered) {
    // Tells what kind of statement transaction an imported line stands for. When several covered
    // lines name the same import, emplace keeps the first.
    std::map<std::int64_t, CardTransaction::Kind> coveringKind;
    for (const CoveredLine& line : covered)
        if (line.importID) coveringKind.emplace(*line.importID, line.kind);
    // Bank lines carry money going out as negative, document lines as positive. An amount of 4500
    // therefore looks for -4500 in the bank file, and the selected value is turned back to 4500 so
    // that both sources compare alike.
    const SQLRows rows = c.query("SELECT b.id, a.name, b.date, b.description, -b.cents FROM bank_imports b JOIN "
                                 "accounts a ON a.id = b.account_id\n"
                                 "WHERE b.cents < 0 AND b.cents IN (SELECT -cents FROM (" +
                                     amounts + "))",
                                 {key});
    std::vector<Candidate> candidates;
    for (const SQLRow& row : rows) {
        const std::int64_t importID = row[0].intValue().value_or(0);
        // Document and ord are 0 because the line belongs to no document; the import id identifies
        // it and keeps coverageOf from taking it for one of the document's own.
        StatementMatch match{0,
                             row[1].textValue().value_or(""),
                             0,
                             row[2].textValue(),
                             row[3].textValue().value_or(""),
                             row[4].intValue().value_or(0),
                             importID};
        Spending::Payment payment{std::nullopt, match.date,   match.cents,    true,
                                  false,        std::nullopt, match.merchant, std::nullopt};
        using K = CardTransaction::Kind;
        // The kind of the covered transaction is preferred to the wording. Only a bank line that
        // covers nothing is judged by its text, to see whether it reads like a payment or
        // transfer.
        if (auto kind = coveringKind.find(importID); kind != coveringKind.end()) {
            // Refunds and deposits are not payments made, so such a line is no candidate even
            // though its amount is negative.
            if (kind->second == K::refund || kind->second == K::deposit) continue;
            payment.bill = kind->second == K::bill;
            if (kind->second == K::payment) payment.naming = match.merchant;
        } else if (isPaymentOrTransferText(match.merchant)) {
            payment.naming = match.merchant;
        }
        candidates.emplace_back(std::move(match), std::move(payment));
    }
    return candidates;
}

// By date, then document, ord and bank line.
void sortCandidates(std::vector<Candidate>& candidates) {
    // Lines without a date sort first, as an empty text. The further keys settle lines of the same
    // day, so the order does not hang on which query a line came from.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const auto key = [](const StatementMatch& m) {
            return std::make_tuple(m.date.value_or(""), m.documentID, m.ord, m.importID.value_or(0));
        };
        return key(a.first) < key(b.first);
    });
}

// The lines that record the same payments as the document's own lines, among its candidates.
std::vector<StatementMatch> coverageOf(std::int64_t documentID, const std::vector<Candidate>& candidates) {
    // Kept parallel to the candidates, because the matcher answers with indexes into this list.
    std::vector<Spending::Payment> payments;
    for (const Candidate& candidate : candidates) payments.push_back(candidate.second);
    std::vector<std::pair<StatementMatch, StatementMatch>> pairs;
    auto own = [&](const StatementMatch& m) { return m.documentID == documentID && !m.importID; };
    // A document's line can stand on either side of a pair, so both are checked and its own side
    // is put first. A pair within the document is entered both ways.
    for (const auto& [s, paid] : Spending::matchStatementLines(payments, true)) {
        const StatementMatch& a = candidates[s].first;
        const StatementMatch& b = candidates[paid].first;
        if (own(a)) pairs.emplace_back(a, b);
        if (own(b)) pairs.emplace_back(b, a);
    }
    // Sorted while the own line is still attached; after that only the other side is returned, so
    // the result has the order of the pairs.
    sortStatementMatchPairs(pairs);
    std::vector<StatementMatch> matches;
    for (auto& pair : pairs) matches.push_back(std::move(pair.second));
    return matches;
}

} // namespace

std::vector<StatementMatch> MoneyStore::bankLineCoverage(std::int64_t documentID,
                                                         const std::optional<std::vector<CoveredLine>>& covered) {
    // Only the reading needs the connection; the matching works on the candidates after it has
    // been given back.
    const std::vector<Candidate> candidates = core_.database().withConnection(
        [&](const SQLConnection& c) { return statementMatchCandidates(c, documentID, covered); });
    return coverageOf(documentID, candidates);
}

std::vector<std::pair<StatementMatch, Spending::Payment>>
MoneyStore::statementMatchCandidates(const SQLConnection& c, std::int64_t documentID,
                                     const std::optional<std::vector<CoveredLine>>& covered) {
    // Holds the covered lines when the caller gave none, so that the reference below stays valid
    // to the end. A given but empty list counts as given and is not read again.
    std::optional<std::vector<CoveredLine>> read;
    const std::vector<CoveredLine>& lines = covered ? *covered : read.emplace(coveredLines(c));
    std::vector<Candidate> candidates = cardLineCandidates(c, amountsOfDocument, documentID, lines);
    for (Candidate& candidate : bankLineCandidates(c, amountsOfDocument, documentID, lines))
        candidates.push_back(std::move(candidate));
    // The two sources were appended one after the other, and the matcher gets them in this common
    // order.
    sortCandidates(candidates);
    return candidates;
}

std::map<std::int64_t, std::vector<StatementMatch>> bankLineCoverages(const SQLConnection& c,
                                                                      const std::set<std::int64_t>& documents,
                                                                      const std::vector<CoveredLine>& covered) {
    // The lines of every document's amounts at once; each document then takes those of its own
    // amounts, which are the lines its own reading would find.
    const std::string ids = nlohmann::json(documents).dump();
    // The document ids travel as one JSON array, for example [7,12], so a single ?1 serves any
    // number of them; an empty set becomes [] and finds nothing. The kinds must equal those of
    // amountsOfDocument and of the query for owned below.
    const std::string amounts = "SELECT cents FROM transactions WHERE document_id IN (SELECT value FROM json_each(?1)) "
                                "AND kind IN ('purchase', 'bill', 'fee', 'payment')";
    std::vector<Candidate> all = cardLineCandidates(c, amounts, ids, covered);
    for (Candidate& candidate : bankLineCandidates(c, amounts, ids, covered)) all.push_back(std::move(candidate));
    sortCandidates(all);
    // A set, so a document with two lines of 4500 looks that amount up once; otherwise the same
    // candidates would be entered twice.
    std::map<std::int64_t, std::set<std::int64_t>> owned;
    for (const SQLRow& row : c.query("SELECT document_id, cents FROM transactions WHERE document_id IN (SELECT value "
                                     "FROM json_each(?1)) AND kind IN ('purchase', 'bill', 'fee', 'payment')",
                                     {ids}))
        owned[row[0].intValue().value_or(0)].insert(row[1].intValue().value_or(0));
    // Each document looks only at the lines of its own amounts, in their order.
    std::map<std::int64_t, std::vector<std::size_t>> byAmount;
    // The stored values are positions in the sorted list, which lets the order be restored later
    // without comparing dates again.
    for (std::size_t i = 0; i < all.size(); ++i) byAmount[all[i].first.cents].push_back(i);
    std::map<std::int64_t, std::vector<StatementMatch>> coverage;
    for (const auto& [document, cents] : owned) {
        std::vector<std::size_t> indices;
        for (const std::int64_t amount : cents)
            if (const auto found = byAmount.find(amount); found != byAmount.end())
                indices.insert(indices.end(), found->second.begin(), found->second.end());
        // Positions were collected amount by amount. With 1200 at 2 and 5 and 4500 at 0 and 3 they
        // arrive as 2, 5, 0, 3 and become 0, 2, 3, 5, the order a reading of this document alone
        // would have.
        std::sort(indices.begin(), indices.end());
        std::vector<Candidate> candidates;
        candidates.reserve(indices.size());
        // Copied, not moved: another document with the same amount needs the same candidate in a
        // later round.
        for (const std::size_t i : indices) candidates.push_back(all[i]);
        std::vector<StatementMatch> matches = coverageOf(document, candidates);
        // A document without a match gets no entry, so callers must read a missing key as no
        // coverage.
        if (!matches.empty()) coverage[document] = std::move(matches);
    }
    return coverage;
}

} // namespace qor
