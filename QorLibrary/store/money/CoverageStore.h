#pragma once

// The coverage family of the store: the statement transactions that imported bank lines stand for,
// the lines elsewhere that record the same payments as a document's own, and the categories and
// postings that covered bank lines take over.

#include "books/Postable.h"
#include "money/BillCards.h"
#include "cards/Spending.h"
#include "bank/FundingAccounts.h"
#include "money/LedgerTransactions.h"
#include "bank/StatementCoverage.h"
#include "bank/StatementMatch.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class CoverageStore {
public:
    explicit CoverageStore(StoreCore& core);
    CoverageStore(const CoverageStore&) = delete;
    CoverageStore& operator=(const CoverageStore&) = delete;

    // Bank-line coverage of statements: what a statement's lines match among the bank lines.
    std::vector<StatementMatch> bankLineCoverage(std::int64_t documentID,
                                                 const std::optional<std::vector<CoveredLine>>& covered = std::nullopt);
    static std::vector<std::pair<StatementMatch, Spending::Payment>>
    statementMatchCandidates(const SQLConnection& connection, std::int64_t documentID,
                             const std::optional<std::vector<CoveredLine>>& covered);
    std::vector<CoveredLine> coveredLines();
    static std::vector<CoveredLine> coveredLines(const SQLConnection& connection);
    // What the bills of these documents show, read together: their saved cards and, by document,
    // the bank lines that paid each (bankLineCoverage's), given the statement lines bank lines cover.
    struct BillReads {
        std::map<std::int64_t, BillCard> cards;
        std::map<std::int64_t, std::vector<StatementMatch>> paidBy;
    };
    BillReads billReads(const std::vector<std::int64_t>& bills, const std::vector<CoveredLine>& covered);

    // The covered lines among one account's bank lines: the same as those of the whole library's.
    static std::vector<CoveredLine> coveredLines(const SQLConnection& connection, std::int64_t account);
    // Statement transactions in reading order; with funding accounts, each with its account.
    static std::vector<StatementLine> statementLines(const SQLConnection& connection, FundingAccounts* funding);
    // Statement lines of each ledger account as bank lines, by day.
    static std::map<std::int64_t, std::vector<BankLine>> statementBankLines(const SQLConnection& connection);
    std::map<std::int64_t, std::vector<BankLine>> statementBankLines();
    std::vector<BankLine> statementBankLines(std::int64_t account);
    // The person states the statement line is not in the bank file: date coverage no longer holds it.
    void releaseLine(std::int64_t documentID, std::int64_t ord);
    // Sources of postings whose statements are gone that imported bank lines now stand for.
    static std::set<std::string> coveredGoneSources(const SQLConnection& connection);
    // Gives covered bank lines their statement transaction's category and records.
    static void categorizeCoveredBankLines(const std::vector<CoveredLine>& covered, const SQLConnection& connection);
    // Bank lines whose category leads to a ledger account, under their "import:" keys.
    static std::vector<Postable> bankPostables(const SQLConnection& connection);

private:
    StoreCore& core_;
};

} // namespace qor
