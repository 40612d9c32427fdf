#pragma once

// One Internet message as the mail intake reads it, and the PDFs and pictures taken from it. Plain
// values: a record holds copies of what it shows, never a view of the message it came from.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct IntakeAttachment {
    std::string filename;
    std::string data; // after its transfer encoding is undone
    bool image = false;
    bool inline_ = false; // shown inside the body: has a Content-ID or the disposition "inline"
    // The lower-case SHA-256 of the picture a PDF was made from; the parser never sets it.
    std::optional<std::string> convertedFrom;

    IntakeAttachment(std::string filename, std::string data, bool image, bool inline_,
                     std::optional<std::string> convertedFrom);
    bool operator==(const IntakeAttachment&) const = default;
};

struct IntakeEmail {
    using Date = std::chrono::sys_time<std::chrono::milliseconds>;

    std::optional<std::string> subject;
    std::optional<std::string> from;
    std::optional<Date> date;
    std::vector<IntakeAttachment> attachments;
    // Of the outermost entity: lower-case names, unfolded values, encoded words left as written.
    std::map<std::string, std::string> headers;
    std::optional<std::string> html;
    std::optional<std::string> text;
    // Content-ID to a "data:" address of the picture.
    std::map<std::string, std::string> pictures;

    IntakeEmail(std::optional<std::string> subject, std::optional<std::string> from, std::optional<Date> date,
                std::vector<IntakeAttachment> attachments, std::map<std::string, std::string> headers,
                std::optional<std::string> html, std::optional<std::string> text,
                std::map<std::string, std::string> pictures);
    bool operator==(const IntakeEmail&) const = default;
};

} // namespace qor
