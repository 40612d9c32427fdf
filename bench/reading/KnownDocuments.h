#pragma once

// The quality benchmark's documents: receipts, invoices, utility bills, bank statements and
// letters in a few layouts, some drawn as pictures with no text layer, each with the values a
// careful reader takes from it, a search by meaning that shares no word with it and, for some, a
// question its pages answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::bench {

struct KnownDocument {
    enum class Layout { lines, table, letterhead };

    std::string file;
    std::string kind; // the card's type
    std::string issuer;
    std::string date; // yyyy-MM-dd
    std::optional<std::int64_t> totalCents;
    std::string currency;
    Layout layout = Layout::lines;
    bool picture = false;
    // Printed lines; a tab parts a label from its amount in the table layout.
    std::vector<std::string> lines;
    std::string query;
    std::string question; // empty where none is asked
};

std::vector<KnownDocument> knownDocuments();

// One US Letter page: text with a text layer, or the same drawn into a picture at 150 dpi.
void writeDocument(const KnownDocument& document, const std::filesystem::path& to);

} // namespace qor::bench
