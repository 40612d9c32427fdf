/*
 * Reads an e-mail as text and takes out its PDF and picture attachments, those in nested parts and
 * forwarded messages included. Walk cuts the message into parts with split, follows multipart
 * boundaries recursively and collects a Leaf for each part with an importable extension; decoded
 * turns a leaf into bytes, which save writes to disk and attachments returns in memory. The walk
 * ends before anything is decoded, so a message past a limit gives no attachment at all. Parts and
 * leaves only view the message text, which has to outlive them.
 */
#include "intake/MailAttachments.h"

#include "intake/ImportPreparation.h"
#include "intake/OutsideFile.h"
#include "services/JsonCoding.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace qor::MailAttachments {

namespace fs = std::filesystem;

namespace {

// For the stem alone: safeName adds an extension of at most 6 bytes, dot included, so a name stays
// within 186 bytes.
constexpr std::size_t maxNameBytes = 180;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

struct Part {
    std::map<std::string, std::string> headers; // lower-cased names, unfolded values
    std::string_view body;
};

// Reads header lines up to the first blank one and takes the rest as the body. Lines may end in
// "\n" or "\r\n". A header given twice keeps its last value, and a line without a colon is
// skipped.
Part split(std::string_view entity) {
    Part part;
    std::size_t at = 0;
    std::string name;
    int lines = 0;
    while (at < entity.size()) {
        std::size_t end = entity.find('\n', at);
        if (end == std::string_view::npos) end = entity.size();
        std::string_view line = entity.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        at = end + 1;
        if (line.empty()) break;
        if (++lines > maxHeaderLines)
            throw Refused("has a part with more than " + std::to_string(maxHeaderLines) + " header lines");
        // A folded line belongs to the header before it: "Content-Type: image/png;" followed by "
        // name=a.png" is kept as "image/png; name=a.png".
        if ((line.front() == ' ' || line.front() == '\t') && !name.empty()) {
            part.headers[name] += " " + std::string(trimmed(line));
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        name = lower(trimmed(line.substr(0, colon)));
        part.headers[name] = std::string(trimmed(line.substr(colon + 1)));
    }
    // Without a blank line the loop can leave "at" one past the end, where substr would throw; the
    // minimum makes the body empty instead.
    part.body = entity.substr(std::min(at, entity.size()));
    return part;
}

// A header's main value (lower-cased) and its parameters (names lower-cased, quotes removed).
std::pair<std::string, std::map<std::string, std::string>> parameters(const std::string& value) {
    std::map<std::string, std::string> found;
    std::size_t semicolon = value.find(';');
    const std::string main = lower(trimmed(std::string_view(value).substr(0, semicolon)));
    // Each round starts at a semicolon and reads one name and value. From Attachment;
    // filename="a;b.pdf" come the main value "attachment" and the filename "a;b.pdf", because
    // inside quotes a semicolon is plain text and the next one is looked for after the closing
    // quote.
    while (semicolon != std::string::npos) {
        const std::size_t start = semicolon + 1;
        const std::size_t equals = value.find('=', start);
        if (equals == std::string::npos) break;
        std::string key = lower(trimmed(std::string_view(value).substr(start, equals - start)));
        std::size_t at = equals + 1;
        while (at < value.size() && value[at] == ' ') ++at;
        std::string text;
        if (at < value.size() && value[at] == '"') {
            for (++at; at < value.size() && value[at] != '"'; ++at) {
                // A backslash makes the next character literal, so an escaped quote doesn't end
                // the value.
                if (value[at] == '\\' && at + 1 < value.size()) ++at;
                text += value[at];
            }
            semicolon = value.find(';', at);
        } else {
            semicolon = value.find(';', at);
            text = std::string(trimmed(std::string_view(value).substr(at, semicolon - at)));
        }
        found[key] = text;
    }
    return {main, found};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Mail wraps base64 over many lines, so white space is taken out before decoding. Gives none when
// base64Decode does.
std::optional<std::string> base64(std::string_view text) {
    std::string compact;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    const auto bytes = base64Decode(compact);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// A "=" before a line end is a soft break and vanishes with it; before two hex digits it stands
// for one byte, so "=3D" gives 3 × 16 + 13 = 61, the "=" itself. Any other "=" is kept. The
// underscore means a blank in header words only, so decoded passes false for bodies.
std::string quotedPrintable(std::string_view text, bool underscoreIsBlank) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_' && underscoreIsBlank) {
            out += ' ';
        } else if (c == '=' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        } else if (c == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (c == '=' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Encoded words ("=?UTF-8?B?…?=") and RFC 2231 values ("UTF-8''%E2%82%AC.pdf") of a file name.
std::string decodedName(const std::map<std::string, std::string>& params, const std::string& key) {
    // The extended form wins when both are given. In "UTF-8''%E2%82%AC.pdf" the quotes are at 5,
    // the name starts at 7, and %E2 becomes 14 × 16 + 2 = 226.
    if (auto extended = params.find(key + "*"); extended != params.end()) {
        const std::string& value = extended->second;
        const std::size_t quote = value.find("''");
        const std::string_view encoded =
            quote == std::string::npos ? std::string_view(value) : std::string_view(value).substr(quote + 2);
        std::string out;
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%' && i + 2 < encoded.size() && hexDigit(encoded[i + 1]) >= 0 &&
                hexDigit(encoded[i + 2]) >= 0) {
                out += static_cast<char>(hexDigit(encoded[i + 1]) * 16 + hexDigit(encoded[i + 2]));
                i += 2;
            } else {
                out += encoded[i];
            }
        }
        return out;
    }
    const auto plain = params.find(key);
    if (plain == params.end()) return {};
    std::string out;
    std::string_view value = plain->second;
    while (!value.empty()) {
        // A missing piece passes npos down this chain, so one test covers them all. In
        // "=?UTF-8?B?SGk=?=" charsetEnd is 7, textStart 10 and end 14, and "SGk=" decodes to "Hi".
        // The end is looked for from textStart on, because in "?Q?=E2" the question mark before
        // the text would otherwise pass for it.
        const std::size_t start = value.find("=?");
        const std::size_t charsetEnd = start == std::string_view::npos ? start : value.find('?', start + 2);
        const std::size_t textStart = charsetEnd == std::string_view::npos ? charsetEnd : charsetEnd + 3;
        const std::size_t end = textStart == std::string_view::npos ? textStart : value.find("?=", textStart);
        if (end == std::string_view::npos || textStart > value.size()) {
            out += value;
            break;
        }
        // Blanks that only separate two encoded words are dropped, so a long name split over two
        // words joins without a gap. Plain text before a word keeps its blanks.
        const std::string_view between = trimmed(value.substr(0, start));
        if (!between.empty() || out.empty()) out += value.substr(0, start);
        const char coding = static_cast<char>(std::tolower(static_cast<unsigned char>(value[charsetEnd + 1])));
        const std::string_view text = value.substr(textStart, end - textStart);
        out += coding == 'b' ? base64(text).value_or(std::string(text)) : quotedPrintable(text, true);
        value.remove_prefix(end + 2);
    }
    return out;
}

std::string lowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lower(std::string_view(name).substr(dot + 1));
}

// The extension a part is saved with: its name's when that is one we import, else its type's.
std::optional<std::string> importedExtension(const std::string& type, const std::string& name) {
    const std::string extension = lowerExtension(name);
    if (extension == "pdf" || ImportPreparation::pictureExtensions().contains(extension)) return extension;
    static const std::map<std::string, std::string> types{
        {"application/pdf", "pdf"}, {"image/jpeg", "jpg"},  {"image/jpg", "jpg"},   {"image/png", "png"},
        {"image/heic", "heic"},     {"image/heif", "heif"}, {"image/tiff", "tiff"},
    };
    if (auto known = types.find(type); known != types.end()) return known->second;
    return std::nullopt;
}

// A part to be saved: found by the walk over the message, decoded only when it is saved.
struct Leaf {
    std::string name;
    std::string coding;
    std::string_view body;
};

// Walks the message's parts, counting them as it goes; throws Refused past a limit.
class Walk {
public:
    std::vector<Leaf> leaves;

    void collect(std::string_view entity, int depth) {
        // Both limits are checked before the part is split, and containers count as parts too, so
        // recursion stops at maxDepth and the number of splits at maxParts.
        if (depth > maxDepth) throw Refused("nests its parts more than " + std::to_string(maxDepth) + " deep");
        if (++parts > maxParts) throw Refused("has more than " + std::to_string(maxParts) + " parts");
        const Part part = split(entity);
        const auto typeHeader = part.headers.find("content-type");
        const auto [type, typeParams] =
            parameters(typeHeader == part.headers.end() ? std::string("text/plain") : typeHeader->second);
        if (type.starts_with("multipart/")) {
            const auto boundary = typeParams.find("boundary");
            if (boundary == typeParams.end() || boundary->second.empty()) return;
            const std::string delimiter = "--" + boundary->second;
            std::size_t at = part.body.find(delimiter);
            // Each round takes the text between one delimiter line and the next. "--" straight
            // after the boundary marks the closing delimiter, and what follows it is ignored. With
            // no further delimiter the part runs to the end of the body, so a message cut short
            // still gives its last part.
            while (at != std::string_view::npos) {
                std::size_t start = part.body.find('\n', at);
                if (start == std::string_view::npos || part.body.substr(at + delimiter.size(), 2) == "--") return;
                ++start;
                const std::size_t next = part.body.find("\n" + delimiter, start);
                const std::size_t end = next == std::string_view::npos ? part.body.size() : next;
                collect(part.body.substr(start, end - start), depth + 1);
                at = next == std::string_view::npos ? next : next + 1;
            }
            return;
        }
        // A forwarded e-mail's body is a whole message with headers of its own, so its attachments
        // are collected as well.
        if (type == "message/rfc822") return collect(part.body, depth + 1);
        const auto disposition = part.headers.find("content-disposition");
        const auto dispositionParams = disposition == part.headers.end() ? std::map<std::string, std::string>{}
                                                                         : parameters(disposition->second).second;
        std::string name = decodedName(dispositionParams, "filename");
        if (name.empty()) name = decodedName(typeParams, "name");
        const auto extension = importedExtension(type, name);
        if (!extension) return;
        const auto encoding = part.headers.find("content-transfer-encoding");
        const std::string coding = encoding == part.headers.end() ? std::string() : lower(encoding->second);
        std::string stem = name.empty() ? std::string("attachment") : name.substr(0, name.rfind('.'));
        // Only an extension that is kept is cut from the stem: "scan.JPG" becomes "scan.jpg",
        // while "report.dat" of type "application/pdf" becomes "report.dat.pdf". A part without a
        // name becomes "attachment" with its type's extension.
        if (lowerExtension(name) != *extension) stem = name.empty() ? stem : name;
        leaves.push_back({safeName(stem + "." + *extension), coding, part.body});
    }

private:
    int parts = 0;
};

std::vector<Leaf> leavesOf(std::string_view message) {
    Walk walk;
    walk.collect(message, 0);
    return std::move(walk.leaves);
}

// The part's bytes; none when they can't be decoded or are empty.
std::optional<Attachment> decoded(const Leaf& leaf) {
    // Codings other than the two below leave the body as it stands, as "7bit", "8bit" and "binary"
    // need.
    std::optional<std::string> bytes = std::string(leaf.body);
    if (leaf.coding == "base64") bytes = base64(leaf.body);
    if (leaf.coding == "quoted-printable") bytes = quotedPrintable(leaf.body, false);
    if (!bytes || bytes->empty()) return std::nullopt;
    return Attachment{leaf.name, std::move(*bytes)};
}

} // namespace

// Makes a name from a message into a single path component: "../../x.pdf" becomes "-..-x.pdf",
// since slashes turn into dashes and leading dots go. The extension is set aside first, so
// shortening a long stem doesn't cost it. A cut at 180 inside a three-byte character that starts
// at 178 moves back to 178. A blank stem becomes "attachment".
std::string safeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) continue;
        out += c == '/' || c == ':' ? '-' : c;
    }
    std::string_view kept = trimmed(out);
    std::string extension;
    if (const std::size_t dot = kept.rfind('.');
        dot != std::string_view::npos && kept.size() - dot >= 2 && kept.size() - dot <= 6) {
        extension = std::string(kept.substr(dot));
        kept = kept.substr(0, dot);
    }
    while (kept.starts_with('.')) kept.remove_prefix(1);
    // Cut where a character starts, never inside one.
    std::size_t cut = std::min(kept.size(), maxNameBytes);
    while (cut > 0 && cut < kept.size() && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    std::string stem(kept.substr(0, cut));
    if (trimmed(stem).empty()) stem = "attachment";
    return stem + extension;
}

// Refused passes through to the caller here, while save turns it into a sentence.
std::vector<Attachment> attachments(std::string_view message) {
    std::vector<Attachment> found;
    for (const Leaf& leaf : leavesOf(message))
        if (auto attachment = decoded(leaf)) found.push_back(std::move(*attachment));
    return found;
}

Saved save(const fs::path& email, const std::function<fs::path()>& folder) {
    Saved saved;
    auto failed = [&](const std::string& reason) {
        saved.unopened.push_back(unopenedSentence(email, reason));
        return saved;
    };
    // Declared outside the try because the leaves view it until the last one is written.
    std::string message;
    try {
        const UniqueFd in = OutsideFile::open(email);
        const auto size = OutsideFile::size(in, email);
        if (size > maxMessageBytes) return failed("it's larger than 200 MB");
        message = OutsideFile::read(in, email, std::size_t(size));
    } catch (const OutsideFile::NotAFile& notAFile) {
        return failed(notAFile.what());
    } catch (const fs::filesystem_error& error) {
        return failed("it can't be read (" + error.code().message() + ")");
    }
    std::vector<Leaf> leaves;
    try {
        leaves = leavesOf(message);
    } catch (const Refused& refused) {
        saved.refusal = "Not imported: " + listedName(email) + " " + refused.what() + ".";
        return saved;
    }
    for (const Leaf& leaf : leaves) {
        try {
            const std::optional<Attachment> attachment = decoded(leaf);
            if (!attachment) continue;
            // Asked for per attachment, and only once it is decoded: a callback that makes a new
            // folder each time keeps equal names apart, and a part that gives nothing leaves no
            // folder behind.
            const fs::path file = folder() / attachment->name;
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(attachment->bytes.data(), std::streamsize(attachment->bytes.size()));
            out.close();
            // Tested after close, because a write that fails as the buffer is flushed shows only
            // then. The throw lands in the catch below, so this attachment gets a sentence and the
            // loop goes on with the rest.
            if (!out) throw fs::filesystem_error("can't write", file, std::make_error_code(std::errc::io_error));
            saved.files.push_back(file);
        } catch (const std::exception&) {
            saved.unopened.push_back(unopenedSentence(email, "one of its attachments couldn't be saved"));
        }
    }
    // Leaves that decoded to nothing left no trace above, so a message with only such parts gets
    // this reason too.
    if (saved.files.empty() && saved.unopened.empty()) return failed("it has no PDF or picture attached");
    return saved;
}

} // namespace qor::MailAttachments
