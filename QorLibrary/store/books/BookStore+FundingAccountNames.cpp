// New bank and card accounts made from a name the person typed.

#include "store/books/BookStore.h"
#include "money/FundingAccounts.h"

#include <set>

namespace qor {

namespace {

// Makes a funding account from a typed name, trimming it, deriving a key and numbering that key
// until it is free. The work is split so that newFundingAccount can run on a connection whose
// transaction the caller already holds, while addFundingAccount opens its own.
std::string trimmedOfBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\v\f");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\v\f") - first + 1);
}

} // namespace

std::int64_t BookStore::addFundingAccount(const std::string& typed, bool card) {
    return core_.database().transaction([&](const SQLConnection& c) { return newFundingAccount(typed, card, c); });
}

std::int64_t BookStore::newFundingAccount(const std::string& typed, bool card, const SQLConnection& c) {
    const std::string name = trimmedOfBlanks(typed);
    const std::string key = FundingAccounts::nameKey(name);
    std::set<std::string> used;
    for (const SQLRow& row :
         c.query("SELECT lower(issuer) FROM funding_accounts WHERE source = ?1", {std::string(card ? "card" : "bank")}))
        used.insert(row[0].textValue().value_or(""));
    // The first account keeps the bare key and numbering starts at 2. With "acme" and "acme #2"
    // taken, n ends at 3, giving key "acme #3" and, for a bank account typed "Acme", the name
    // "Acme Account 3". Cards and banks are numbered apart.
    std::int64_t n = 1;
    while (used.count(n == 1 ? key : key + " #" + std::to_string(n))) ++n;
    std::string accountName =
        name.empty() ? (card ? "Credit Card" : "Bank Account") : name + (card ? " Card" : " Account");
    if (n > 1) accountName += " " + std::to_string(n);
    return FundingAccounts::createAccount(n == 1 ? key : key + " #" + std::to_string(n), accountName, card, c);
}

} // namespace qor
