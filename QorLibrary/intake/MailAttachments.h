#pragma once

// The PDF and picture attachments of an e-mail file (RFC 5322 with MIME parts), saved as files
// of their own for the intake. Nested messages are searched too. Names come from the parts'
// file names, made safe for the file system; the kind of a part is its type or its name's
// extension.
//
// Parsing checks what a message declares against limits before it is used: a message with more
// parts, deeper nesting or more header lines in a part than below is refused as a whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qor::MailAttachments {

inline constexpr std::uintmax_t maxMessageBytes = 209'715'200;
inline constexpr int maxParts = 1000;       // every part and nested message counts
inline constexpr int maxDepth = 16;         // nested parts and messages
inline constexpr int maxHeaderLines = 1000; // in one part, folded lines counted

// A message that declares more than the limits allow. The text is a phrase that follows the
// file's name: "has more than 1000 parts".
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Attachment {
    std::string name; // safe file name with its extension
    std::string bytes;
    bool operator==(const Attachment&) const = default;
};

// The attachments of a message's bytes, in the message's order; throws Refused.
std::vector<Attachment> attachments(std::string_view message);

struct Saved {
    std::vector<std::filesystem::path> files;
    // A sentence for each failure: the message can't be read, holds nothing to import, or a save failed.
    std::vector<std::string> unopened;
    std::optional<std::string> refusal; // "Not imported: …" for a message refused by the limits
};

// Saves each attachment of the e-mail file in its own folder, made by `folder`, decoding one at a
// time. A refused message saves nothing.
Saved save(const std::filesystem::path& email, const std::function<std::filesystem::path()>& folder);

// A file name without control characters, "/" or ":", surrounding blanks or leading dots, cut to
// 180 bytes of UTF-8; "attachment" when nothing is left. The extension is kept.
std::string safeName(std::string_view name);

} // namespace qor::MailAttachments
