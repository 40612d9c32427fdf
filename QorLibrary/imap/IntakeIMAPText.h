#pragma once

// ASCII case changes of protocol text: IMAP's words, codes and host names are ASCII, and no
// locale may change how they compare.

#include <string>
#include <string_view>

namespace qor::IntakeIMAPText {

inline std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

inline std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

} // namespace qor::IntakeIMAPText
