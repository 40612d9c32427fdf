#pragma once

// The book-record family of the store: the records kept beside the journal with no custody, the
// saved reports, vendors and classes, and each transaction's class and links to documents.

#include "books/BookRecords.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class BookRecordStore {
public:
    explicit BookRecordStore(StoreCore& core);
    BookRecordStore(const BookRecordStore&) = delete;
    BookRecordStore& operator=(const BookRecordStore&) = delete;

    std::vector<SavedReport> savedReports();
    std::int64_t saveReport(const std::string& name, const std::string& spec);
    void deleteSavedReport(std::int64_t id);
    std::vector<Vendor> vendors();
    std::int64_t saveVendor(const Vendor& vendor);
    std::vector<LedgerClass> ledgerClasses();
    std::int64_t saveClass(std::int64_t id, const std::string& name, bool active);
    std::map<std::string, std::int64_t> transactionClasses();
    void setTransactionClass(const std::string& key, std::optional<std::int64_t> classID);
    std::map<std::string, std::map<std::int64_t, TransactionLink>> transactionLinks();
    void setTransactionLink(std::int64_t documentID, const std::string& key, std::optional<TransactionLink> kind);

private:
    StoreCore& core_;
};

} // namespace qor
