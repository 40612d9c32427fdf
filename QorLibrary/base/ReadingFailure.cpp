/*
 * Writes and reads the page prefix of stored failure texts. ofPage builds the prefix for documents
 * of two pages or more. Going the other way, named strips it, hands the rest to pageFailure and
 * puts the page, counted from 1, and the page count on the result.
 */
#include "base/ReadingFailure.h"

#include <charconv>

namespace qor::ReadingFailure {

namespace {

std::optional<std::int64_t> number(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts a leading minus and stops at the first character that isn't a digit, so
    // negative values and leftovers such as "3x" are refused here.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0)
        return std::nullopt;
    return value;
}

// rest is a view into the stored text and must not outlive it.
struct Prefix {
    std::int64_t page = 0;
    std::int64_t pages = 0;
    std::string_view rest;
};

// "page 3 of 12: " (or "Page") and the spaces after it.
std::optional<Prefix> prefixOf(std::string_view stored) {
    if (!stored.starts_with("page ") && !stored.starts_with("Page ")) return std::nullopt;
    const auto of = stored.find(" of ", 5);
    const auto colon = stored.find(':', 5);
    // In "page 3 of 12: x" the two marks lie at 6 and 12. A colon before " of ", as in "page 3:
    // out of range", means no prefix; the check also keeps the length taken below from going under
    // zero.
    if (of == std::string_view::npos || colon == std::string_view::npos || colon < of) return std::nullopt;
    const auto page = number(stored.substr(5, of - 5));
    const auto pages = number(stored.substr(of + 4, colon - of - 4));
    if (!page || !pages) return std::nullopt;
    std::string_view rest = stored.substr(colon + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n'))
        rest.remove_prefix(1);
    return Prefix{*page, *pages, rest};
}

} // namespace

std::string ofPage(std::int64_t index, std::int64_t pages, const std::string& text) {
    if (pages < 2) return text;
    return "page " + std::to_string(index + 1) + " of " + std::to_string(pages) + ": " + text;
}

std::optional<PageFailure> named(std::string_view stored) {
    const auto prefix = prefixOf(stored);
    auto failure = pageFailure(prefix ? prefix->rest : stored);
    if (failure && prefix) {
        failure->page = prefix->page;
        failure->pages = prefix->pages;
    }
    return failure;
}

} // namespace qor::ReadingFailure
