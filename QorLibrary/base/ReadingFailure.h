#pragma once

// A document's reading failure as the library stores it: the failure's text, after "page 3 of
// 12: " where it is of one page of a document of several. A stored text of the page service's
// failures is read back into its fields, so that a failure is worded from its fields whether it
// was stored before the service sent them or since.

#include <services/PageFailure.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::ReadingFailure {

// The stored text of a failure of page `index` (counted from 0) of a document of `pages`.
std::string ofPage(std::int64_t index, std::int64_t pages, const std::string& text);
// The page failure a stored text names, with the page and the pages of its prefix where it has
// one; none for any other text.
std::optional<PageFailure> named(std::string_view stored);

} // namespace qor::ReadingFailure
