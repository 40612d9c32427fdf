#pragma once

// One money movement ready to post: a bank line or a statement transaction, under its source key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct Postable {
    std::string source; // "import:<id>" or "doc:<n>|<sha256>|<date>|<cents>|<merchant>"
    std::optional<std::string> sha256;
    std::optional<std::int64_t> documentID;
    std::string date;
    std::string memo;
    std::string origin; // the statement's name or the bank line's account name, for skip texts
    std::int64_t cents = 0;
    bool inflow = false;
    std::int64_t funding = 0; // the bank or card account
    std::int64_t account = 0; // the category's account
    bool operator==(const Postable&) const = default;

    // What a re-post compares: account|funding|inflow|cents|date; memo and origin do not count.
    std::string signature() const {
        return std::to_string(account) + "|" + std::to_string(funding) + "|" + (inflow ? "true" : "false") + "|" +
               std::to_string(cents) + "|" + date;
    }
};

struct LedgerPostResult {
    std::int64_t posted = 0;
    std::int64_t reversed = 0;
    std::vector<std::string> skipped;
    bool operator==(const LedgerPostResult&) const = default;
};

} // namespace qor
