#pragma once

#include "testing/StorageTestSupport.h"

#include <functional>
#include <string>

namespace qor::test {

// A fresh library with its store open.
class BooksTest : public LibraryFolder {
protected:
    void SetUp() override;
    void TearDown() override;

    // The id of the account with that code.
    std::int64_t account(const std::string& code);
    std::int64_t post(const std::string& date, const std::string& memo, const std::string& debitCode,
                      const std::string& creditCode, std::int64_t cents);
    // Runs a statement with the journal's guards off, as a damaged or tampered file would have it.
    void tamper(const std::string& sql, const std::vector<SQLValue>& values = {});

    std::unique_ptr<ImportStore> store;
};

// What every flow must leave true of the books: balanced entries of two or more lines with one
// positive side each, the four immutability triggers in force, reversals one-to-one and never
// reversed, every entry recorded in the custody log with its digest, a trial balance whose two
// columns agree, a posting run that changes nothing when nothing changed, and every finished
// reconciliation at a difference of 0.
void expectBooksHold(ImportStore& store);

} // namespace qor::test
