/*
 * Builds the list of kinds once from the table of texts and finds a kind by its text, so the table
 * must keep the order of the enum's values.
 */
#include "base/DocumentKind.h"

namespace qor {

const std::vector<DocumentKind>& DocumentKind::all() {
    static const std::vector<DocumentKind> kinds = [] {
        std::vector<DocumentKind> made;
        for (std::size_t i = 0; i < texts.size(); ++i) made.push_back(static_cast<Value>(i));
        return made;
    }();
    return kinds;
}

std::optional<DocumentKind> DocumentKind::named(std::string_view text) {
    for (DocumentKind kind : all())
        if (kind.text() == text) return kind;
    return std::nullopt;
}

} // namespace qor
