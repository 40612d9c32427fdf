#pragma once

// The PDF and picture attachments of an e-mail file (RFC 5322 with MIME parts), saved as files
// of their own for the intake. Nested messages are searched too. Names come from the parts'
// file names, made safe for the file system; the kind of a part is its type or its name's
// extension.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::MailAttachments {

inline constexpr std::uintmax_t maxMessageBytes = 209'715'200;

struct Attachment {
    std::string name; // safe file name with its extension
    std::string bytes;
    bool operator==(const Attachment&) const = default;
};

// The attachments of a message's bytes, in the message's order.
std::vector<Attachment> attachments(std::string_view message);

struct Saved {
    std::vector<std::filesystem::path> files;
    std::int64_t failures = 0; // the message can't be read, holds nothing to import, or a save failed
};

// Saves each attachment of the e-mail file in its own folder, made by `folder`.
Saved save(const std::filesystem::path& email, const std::function<std::filesystem::path()>& folder);

// A file name without control characters, "/" or ":", surrounding blanks or leading dots, cut to
// 180 bytes of UTF-8; "attachment" when nothing is left. The extension is kept.
std::string safeName(std::string_view name);

} // namespace qor::MailAttachments
