#pragma once

// The posting family of the store: the run that brings the books in line with the library's
// categorised money movements, posting what is new, reversing what changed or went, and reporting
// what it leaves unposted.

#include "books/LedgerReports.h"
#include "books/Postable.h"
#include "custody/Custody.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class PostingStore {
public:
    explicit PostingStore(StoreCore& core);
    PostingStore(const PostingStore&) = delete;
    PostingStore& operator=(const PostingStore&) = delete;

    // The posting run, in one custody transaction; a second run over an unchanged library does nothing.
    LedgerPostResult postToBooks();
    static std::pair<LedgerPostResult, std::vector<CustodyEvent>> postLedger(const SQLConnection& connection);
    // Reverses and forgets postings whose movement changed or went; changed ones go back into byS.
    static std::pair<std::int64_t, std::vector<CustodyEvent>>
    reverseChangedPostings(std::map<std::string, Postable>& byS, const SQLConnection& connection);
    static std::vector<std::string> unpostedStatementNotes(const SQLConnection& connection);
    // The account the posting of a bank line or statement transaction's key debited.
    std::optional<std::int64_t> postedAccount(const std::string& source);

private:
    StoreCore& core_;
};

} // namespace qor
