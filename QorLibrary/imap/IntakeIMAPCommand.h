#pragma once

// Writing IMAP commands: a tag and parts, each an atom written as it is or a string written
// quoted or, where quoting can't carry it, as a synchronising literal. A command is a list of
// chunks the session sends one at a time, waiting for the server's "+" after each literal
// announcement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

namespace IntakeIMAPCommand {

struct Part {
    enum class Kind { atom, string };
    Kind kind;
    std::string text;

    static Part atom(std::string text) { return {Kind::atom, std::move(text)}; }
    static Part string(std::string text) { return {Kind::string, std::move(text)}; }
    bool operator==(const Part&) const = default;
};

std::vector<std::string> chunks(std::string_view tag, const std::vector<Part>& parts);

// AUTHENTICATE XOAUTH2 with its initial response on the command line.
std::vector<Part> xoauth2(std::string_view user, std::string_view token);
// UID SEARCH for the UIDs above `after` (none when 0 or less) within the days given
// ("yyyy-MM-dd"; BEFORE excludes its own day).
std::vector<Part> search(std::int64_t after, const std::optional<std::string>& since,
                         const std::optional<std::string>& before);
// "yyyy-MM-dd" as an IMAP date ("5-Mar-2024"), or none.
std::optional<std::string> date(std::string_view day);
// A mailbox name in IMAP's modified UTF-7.
std::string mailbox(std::string_view name);

} // namespace IntakeIMAPCommand

} // namespace qor
