#pragma once

// The small records the bookkeeping store keeps beside the journal: saved report settings,
// vendors, classes and the ties between transactions and documents.

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

struct SavedReport {
    std::int64_t id = 0;
    std::string name;
    std::string spec; // the report builder's own JSON, kept as given
    bool operator==(const SavedReport&) const = default;
};

struct Vendor {
    std::int64_t id = 0; // 0 until saved
    std::string name;
    std::optional<std::string> email;
    std::optional<std::int64_t> termsDays;
    bool is1099 = false;
    bool active = true;
    bool operator==(const Vendor&) const = default;
};

struct LedgerClass {
    std::int64_t id = 0;
    std::string name;
    bool active = true;
    bool operator==(const LedgerClass&) const = default;
};

enum class TransactionLink { attached, rejected };

inline std::string rawValue(TransactionLink link) {
    return link == TransactionLink::attached ? "attached" : "rejected";
}

inline std::optional<TransactionLink> transactionLink(const std::string& text) {
    if (text == "attached") return TransactionLink::attached;
    if (text == "rejected") return TransactionLink::rejected;
    return std::nullopt;
}

} // namespace qor
