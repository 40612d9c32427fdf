#pragma once
// The descriptive file name of a read document, made from its card.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/DocumentCard.h"

namespace qor {

// Some page element is handwritten; some is a signature or initials.
struct HandwritingFlags {
    bool handwritten = false;
    bool signature = false;
    bool operator==(const HandwritingFlags&) const = default;
};

namespace FileNamer {

// The flags come from StoreCore::handwritingFlags of the document's pages.
std::string fileName(const DocumentCard& card, std::string_view documentName, const HandwritingFlags& flags);

// Plain ASCII letters, digits and spaces.
std::string folded(std::string_view text);
std::vector<std::string> words(std::string_view text);
std::string joinedWords(std::string_view text, int limit);
std::optional<std::string> taxForm(std::string_view title);

} // namespace FileNamer

} // namespace qor
