/*
 * Strips one leading page counter from an error; text without one comes back unchanged.
 */
#include "PlainError.h"

#include <regex>

namespace qor {

std::string PlainError::shortText(const std::string& error) {
    static const std::regex pagePrefix(R"(^[Pp]age \d+ of \d+:\s*)");
    return std::regex_replace(error, pagePrefix, "", std::regex_constants::format_first_only);
}

}  // namespace qor
