#pragma once

// The two switches of the import that decide whether a document gets its retrieval Markdown.
// Read afresh whenever the importer starts a document; both default to on.

#include <optional>
#include <string>

namespace qor {

class UserDefaults;

struct SettingsPipeline {
    static constexpr const char* markdownKey = "features.markdownMode";
    static constexpr const char* receiptProseKey = "features.digitalReceiptProse";

    bool markdown = true;
    bool receiptProse = true;

    // A missing key or a value other than a Boolean reads as true.
    static SettingsPipeline read(const UserDefaults& defaults);
    // Whether no prose is written for a document with these pages and this kind.
    bool skipsProse(bool mostlyTextLayer, const std::optional<std::string>& kind) const;

    friend bool operator==(const SettingsPipeline&, const SettingsPipeline&) = default;
};

} // namespace qor
