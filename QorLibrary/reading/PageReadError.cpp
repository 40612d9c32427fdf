/*
 * Shortens a model's load log to the lines that explain the failure and builds the load error from
 * them, under the role's name and with a fixed error code.
 */
#include "reading/PageReadError.h"

#include <string_view>
#include <vector>

namespace qor {

namespace {

// The views point into the given text, so it must outlive them. Blank lines are dropped, and a
// last line without a line break still counts.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) found.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return found;
}

} // namespace

std::string ModelLoadError::errorLines(const std::string& serviceError) {
    const std::vector<std::string_view> all = lines(serviceError);
    if (all.size() <= 1) return serviceError;
    // The service's own prefix ("model load failed: ") opens the first line, before the log.
    std::string kept;
    const std::string_view first = all.front();
    // For "load failed: reading", "error: bad file", "hint: try another", the result is "load
    // failed: error: bad file; hint: try another". A first line that ends at its colon gives no
    // prefix.
    if (const std::size_t colon = first.find(": "); colon != std::string_view::npos && colon + 2 < first.size())
        kept = std::string(first.substr(0, colon + 2));
    std::string said;
    for (const std::string_view line : all)
        if (line.find("error:") != std::string_view::npos || line.starts_with("hint:"))
            said += (said.empty() ? "" : "; ") + std::string(line);
    return kept + (said.empty() ? std::string(all.back()) : said);
}

ModelLoadError::ModelLoadError(const std::string& role, const std::string& serviceError)
    : PageReadError(role + ": " + errorLines(serviceError), ErrorCode::modelNotLoaded) {}

} // namespace qor
