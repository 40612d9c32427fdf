#pragma once

// The ledger account that pays or receives a bank or card statement's money, found by name keys
// of the statement's issuer and institution, with the account number's last four digits.

#include "people/EntityName.h"
#include "database/SQLConnection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class FundingAccounts {
public:
    struct Statement {
        bool card = false;
        std::string issuer;
        std::string institution;
        std::optional<std::string> lastFour;
        auto operator<=>(const Statement&) const = default;

        // Four columns from `column`: the card's type, issuer, institution and account number.
        static Statement fromRow(const SQLRow& row, std::size_t column);
        // The same from the row a statement stands on.
        static Statement fromStep(const SQLStep& row, int column);
        // Institution and issuer, leaving out an empty one; one empty text when both are.
        std::vector<std::string> names() const;
    };

    // Reads the stored mappings, the entity decisions and the accounts with imported bank lines.
    // With writes on, remembering a mapping stores its keys.
    FundingAccounts(const SQLConnection& connection, bool writes);

    std::optional<std::int64_t> account(const Statement& statement);
    std::vector<std::string> issuerKeys(const Statement& statement) const;
    std::vector<std::string> nameKeys(const Statement& statement) const;
    std::string rootKey(const std::string& name) const;
    std::int64_t remember(const Statement& statement, std::int64_t account);

    // Creates the ledger account with the lowest free code of the bank or card range and its first
    // key row; throws "No account codes left for <name>." when the range is full.
    static std::int64_t createAccount(const std::string& issuer, const std::string& name, bool card,
                                      const SQLConnection& connection);
    // The account name a new funding account of the statement gets.
    static std::string accountName(const Statement& statement);

    // The entity key of the text, lower-cased, reduced to letters, digits and white space, re-spaced.
    static std::string nameKey(const std::string& text);

private:
    const SQLConnection& connection_;
    bool writes_;
    std::map<std::string, std::int64_t> accounts_;
    std::map<std::string, std::string> roots_;
    std::map<std::string, std::vector<std::string>> groups_;
    std::set<std::int64_t> withCSV_;
    std::map<Statement, std::int64_t> settled_;
};

} // namespace qor
