// Cards of every kind stored before the figure check, checked once against their pages.

#include "cards/CardColumns.h"
#include "cards/FigureCheck.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/cards/CardStore.h"
#include "money/LedgerTransactions.h"
#include "base/StoreLog.h"

#include <nlohmann/json.hpp>

namespace qor {

namespace {

// Cards whose figures were never checked are picked by this condition and compared once with the
// text of their pages. The pass takes each id in its own transaction, where recheckCard rewrites
// the card if figures were dropped, or adds missing transaction lines if none were. The column
// figures_checked carries the state through all of it: NULL waits, 1 has been looked at, 2 has had
// amounts left out. A document with an 'earlier card' step part stays unchecked and keeps its
// NULL. The other methods read and write the same mark and the JSON list of entries left out.
const char* const uncheckedClause =
    "figures_checked IS NULL AND document_id NOT IN (SELECT document_id FROM step_parts WHERE step = 'earlier card')";

// The pages are joined in page order. A page with no text still adds its separator, so the number
// of page breaks stays true.
std::string joinedPages(const SQLConnection& c, std::int64_t documentID) {
    std::string pages;
    const SQLRows rows = c.query("SELECT text FROM pages WHERE document_id = ?1 ORDER BY page", {documentID});
    for (std::size_t i = 0; i < rows.size(); ++i)
        pages += (i ? std::string(FigureCheck::pageSeparator) : "") + rows[i][0].textValue().value_or("");
    return pages;
}

// Rows are numbered upwards from firstOrd: with firstOrd 5 the third line gets ord 7. The caller
// must choose a start above the ords the document still uses.
void insertLines(const SQLConnection& c, const std::vector<CardTransaction>& lines, std::int64_t documentID,
                 std::int64_t firstOrd) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        c.execute(
            "INSERT INTO transactions (document_id, ord, date, merchant, cents, kind) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {documentID, firstOrd + static_cast<std::int64_t>(i), textOf(lines[i].date), lines[i].merchant,
             lines[i].cents, std::string(rawValue(lines[i].kind))});
}

} // namespace

FigureRecheckStore::FigureRecheckStore(StoreCore& core) : core_(core) {}

bool FigureRecheckStore::figuresChecked(std::int64_t documentID) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        // Only the mark 2 answers yes. A card that was checked without losing an amount (1), one
        // still waiting (NULL) and a document without a card all answer no.
        return !c.query("SELECT 1 FROM cards WHERE document_id = ?1 AND figures_checked = 2", {documentID}).empty();
    });
}

void FigureRecheckStore::markFiguresLeftOut(std::int64_t documentID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE cards SET figures_checked = 2 WHERE document_id = ?1", {documentID});
    });
}

void FigureRecheckStore::recordFiguresLeftOut(std::int64_t documentID, const std::vector<std::string>& entries,
                                              bool amounts) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Without amounts the mark keeps its value, so an earlier 2 is not lowered and a NULL
        // still waits for the re-check. An empty list is stored as NULL, not as an empty JSON
        // array.
        c.execute("UPDATE cards SET figures_left_out = ?2, figures_checked = CASE WHEN ?3 THEN 2 ELSE figures_checked "
                  "END\nWHERE document_id = ?1",
                  {documentID, entries.empty() ? SQLValue() : SQLValue(nlohmann::json(entries).dump()),
                   std::int64_t{amounts ? 1 : 0}});
    });
}

std::vector<std::string> FigureRecheckStore::figuresLeftOut(std::int64_t documentID) {
    return core_.database().withConnection([&](const SQLConnection& c) { return figuresLeftOut(c, documentID); });
}

std::vector<std::string> FigureRecheckStore::figuresLeftOut(const SQLConnection& c, std::int64_t documentID) {
    const SQLRows rows = c.query("SELECT figures_left_out FROM cards WHERE document_id = ?1", {documentID});
    // No card and a card with nothing left out both give an empty list.
    return rows.empty() ? std::vector<std::string>() : leftOutEntries(rows[0][0].textValue());
}

std::vector<std::string> FigureRecheckStore::leftOutEntries(const std::optional<std::string>& stored) {
    if (!stored) return {};
    // With exceptions turned off, text that is not JSON parses to a discarded value. That value is
    // no array, so the next test turns it into an empty list.
    const nlohmann::json entries = nlohmann::json::parse(*stored, nullptr, false);
    std::vector<std::string> out;
    if (!entries.is_array()) return out;
    for (const auto& entry : entries)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

std::pair<std::int64_t, std::int64_t> FigureRecheckStore::recheckFigures() {
    try {
        // The ids are copied out before the loop starts, so the changes each card makes to
        // figures_checked cannot disturb a query that is still being read.
        const auto [lookedAt, ids] = core_.database().withConnection([](const SQLConnection& c) {
            const std::int64_t count =
                c.query(std::string("SELECT count(*) FROM cards WHERE ") + uncheckedClause)[0][0].intValue().value_or(
                    0);
            std::vector<std::int64_t> selected;
            for (const SQLRow& row : c.query(std::string("SELECT document_id FROM cards WHERE ") + uncheckedClause))
                if (auto id = row[0].intValue()) selected.push_back(*id);
            return std::make_pair(count, selected);
        });
        std::int64_t changed = 0;
        for (std::int64_t id : ids) {
            // A failure rolls back the transaction of one card only; the cards before it stay
            // changed and the loop goes on with the next.
            try {
                changed +=
                    core_.database().transaction([&](const SQLConnection& c) { return recheckCard(c, id); }) ? 1 : 0;
            } catch (const std::exception& error) {
                storeLog(LOG_ERR, "index",
                         "figures re-check: document " + std::to_string(id) + " failed: " + error.what());
                // The rollback also took back the card's mark, so it is set here, outside that
                // transaction. Otherwise the card would be picked, and could fail, on every later
                // run.
                core_.database().withConnection([&](const SQLConnection& c) {
                    c.execute("UPDATE cards SET figures_checked = 1 WHERE document_id = " + std::to_string(id));
                });
            }
        }
        // This catches cards that still match although their turn is over, such as one for which
        // recheckCard found no stored card and returned before setting a mark.
        core_.database().withConnection([](const SQLConnection& c) {
            c.execute(std::string("UPDATE cards SET figures_checked = 1 WHERE ") + uncheckedClause);
        });
        // A run that found nothing to check leaves no line in the log.
        if (lookedAt >= 1)
            storeLog(LOG_NOTICE, "index",
                     "figures re-check: " + std::to_string(lookedAt) + " cards looked at, " + std::to_string(changed) +
                         " changed");
        return {lookedAt, changed};
    } catch (const std::exception& error) {
        storeLog(LOG_ERR, "index", std::string("figures re-check stopped: ") + error.what());
        // Zeros are returned even when some cards had been done before the error; their
        // transactions are committed and stay.
        return {0, 0};
    }
}

bool FigureRecheckStore::recheckCard(const SQLConnection& c, std::int64_t documentID) {
    // The NULL condition is asked again inside the transaction, so a card marked since the ids
    // were listed is passed over and not checked twice.
    const std::vector<StoredCard> found =
        CardStore::storedCards(c, "c.document_id = ?1 AND c.figures_checked IS NULL", {documentID});
    if (found.empty()) return false;
    const StoredCard& stored = found[0];
    const std::string pages = joinedPages(c, documentID);
    const FigureCheck::Result result = FigureCheck::check(stored.card, pages);
    const std::vector<CardTransaction> lines = ledgerTransactions(result.card, result.card.type, pages);
    bool inserted = false;
    // Dropped figures mean that the whole card is written again. With nothing dropped, lines are
    // added only to a card that stored none, so existing rows are not doubled. In the remaining
    // case only the marks below change.
    if (!result.dropped.empty()) {
        writeCheckedFigures(c, result.card, stored, documentID);
    } else if (stored.card.transactions.empty() && !lines.empty()) {
        insertLines(c, lines, documentID, 0);
        inserted = true;
    }
    // The mark and the list are written in the same transaction as the figures, so they cannot
    // disagree. Two dropped entries with an amount among them give 2 and an array of two strings;
    // nothing dropped gives 1 and NULL.
    c.execute("UPDATE cards SET figures_checked = ?2, figures_left_out = ?3 WHERE document_id = ?1",
              {documentID, std::int64_t{result.dropsAmounts() ? 2 : 1},
               result.dropped.empty() ? SQLValue() : SQLValue(nlohmann::json(result.dropped).dump())});
    return !result.dropped.empty() || inserted;
}

void FigureRecheckStore::writeCheckedFigures(const SQLConnection& c, const DocumentCard& checked,
                                             const StoredCard& stored, std::int64_t documentID) {
    // A total the user corrected has a row in card_corrections and is kept, whatever the check
    // made of it. Bytes in the tags that are not valid UTF-8 are replaced when the JSON is
    // written, where the default would throw and undo the card's transaction.
    c.execute("UPDATE cards SET subtotal_cents = ?2, tax_cents = ?3, tip_cents = ?4,\n"
              "    total_cents = CASE WHEN EXISTS (SELECT 1 FROM card_corrections WHERE document_id = ?1 AND field = "
              "'total')\n"
              "        THEN total_cents ELSE ?5 END,\n"
              "    summary = ?6, key_numbers = ?7, reference = ?8, currency = ?9, tags = ?10 WHERE document_id = ?1",
              {documentID, checked.subtotalCents, checked.taxCents, checked.tipCents, checked.totalCents,
               checked.summary, nlohmann::json(checked.keyNumbers).dump(), checked.reference, checked.currency,
               nlohmann::json(checked.tags).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    replaceCardItemsAndPayments(checked, documentID, c);
    // A checked card without a statement leaves these columns as they are; it does not clear them.
    if (const auto& s = checked.statement)
        c.execute(
            "UPDATE cards SET opening_cents = ?2, closing_cents = ?3, deposits_cents = ?4, withdrawals_cents = "
            "?5,\n    fees_cents = ?6, interest_cents = ?7, minimum_payment_cents = ?8, credit_limit_cents = ?9,\n"
            "    available_credit_cents = ?10, account_number = ?11, purchase_apr = ?12, cash_apr = ?13,\n"
            "    rewards_earned = ?14, rewards_redeemed = ?15, rewards_balance = ?16 WHERE document_id = ?1",
            {documentID, s->openingCents, s->closingCents, s->depositsCents, s->withdrawalsCents, s->feesCents,
             s->interestCents, s->minimumPaymentCents, s->creditLimitCents, s->availableCreditCents, s->accountNumber,
             s->purchaseAPR, s->cashAPR, s->rewardsEarned, s->rewardsRedeemed, s->rewardsBalance});
    if (checked.holdings != stored.card.holdings || checked.activity != stored.card.activity)
        CardStore::writeInvestments(c, checked, documentID);
    // A line that only lost its running balance keeps its row.
    const auto sameLine = [](CardTransaction a, const CardTransaction& b) {
        // The first line is taken by value, so giving it the other's balance changes a copy only
        // and takes the balance out of the comparison.
        a.balanceCents = b.balanceCents;
        return a == b;
    };
    const std::vector<CardTransaction>& old = stored.card.transactions;
    std::size_t i = 0;
    // Both lists are walked in step, which needs the checked lines to keep the stored order. With
    // stored A, B, C and checked A, C, the first A matches, B is compared with C and deleted, then
    // C matches. The index j doubles as the row's ord, so the stored rows must be numbered from 0
    // without gaps.
    for (std::size_t j = 0; j < old.size(); ++j) {
        if (i < checked.transactions.size() && sameLine(checked.transactions[i], old[j])) {
            if (checked.transactions[i].balanceCents != old[j].balanceCents)
                c.execute("UPDATE transactions SET balance_cents = ?3 WHERE document_id = ?1 AND ord = ?2",
                          {documentID, static_cast<std::int64_t>(j), checked.transactions[i].balanceCents});
            ++i;
            continue;
        }
        c.execute("DELETE FROM transactions WHERE document_id = ?1 AND ord = ?2",
                  {documentID, static_cast<std::int64_t>(j)});
    }
    // Checked lines left over matched no stored row. They are numbered from the old count, above
    // every ord that was kept: with stored A, B and a changed B, the old B at ord 1 goes and the
    // new one enters at ord 2.
    insertLines(c, {checked.transactions.begin() + static_cast<std::ptrdiff_t>(i), checked.transactions.end()},
                documentID, static_cast<std::int64_t>(old.size()));
    if (checked.summary != stored.card.summary) rewriteSummaryChunk(c, checked.summary, documentID);
}

// The context is passed along although it does not change, because the index's 'delete' command
// needs the value of each indexed column as it was entered. A document without a summary chunk
// passes through all three statements untouched.
void FigureRecheckStore::rewriteSummaryChunk(const SQLConnection& c, const std::string& summary,
                                             std::int64_t documentID) {
    // The full-text table keeps its own copy of each chunk: the old text leaves it before the row
    // changes, the new one enters after.
    c.execute("INSERT INTO chunks_fts (chunks_fts, rowid, context, text)\n"
              "SELECT 'delete', id, context, text FROM chunks WHERE document_id = ?1 AND kind = 'summary'",
              {documentID});
    c.execute("UPDATE chunks SET text = ?2 WHERE document_id = ?1 AND kind = 'summary'", {documentID, summary});
    c.execute("INSERT INTO chunks_fts (rowid, context, text)\n"
              "SELECT id, context, text FROM chunks WHERE document_id = ?1 AND kind = 'summary'",
              {documentID});
}

} // namespace qor
