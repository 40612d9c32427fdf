#pragma once

#include <string>
#include <string_view>

namespace qor {

// Counted text. A counted phrase is written "^[%lld noun](inflect: true)"; the markup goes and the
// noun agrees with its count in English: singular after 1, plural after every other count
// ("0 documents", "1 document", "2 PDFs"). One text may hold several phrases.
//
// The format is a printf-style key; keys are their own English text, as there are no string
// tables to translate them.
std::string inflected(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a text whose arguments are already substituted.
std::string inflectText(std::string_view text);

} // namespace qor
