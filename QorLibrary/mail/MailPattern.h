#pragma once

// The regular expressions of the mail intake: ICU's engine, compiled at each test, letter case
// ignored, searched anywhere in the text. A pattern that does not compile matches nothing. Subjects,
// bodies and the person's rules come from outside, so every match runs under a time limit, and a
// match that reaches it counts as no match.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::MailPattern {

// ICU's time limit on one match, in its steps of the match engine (each of the order of a
// millisecond).
inline constexpr int matchTimeLimit = 50;

bool found(std::string_view pattern, std::string_view text);

// The groups of the first match, UTF-8; a group that took no part is none. None without a match.
std::optional<std::vector<std::optional<std::string>>> firstMatch(std::string_view pattern, std::string_view text);

} // namespace qor::MailPattern
