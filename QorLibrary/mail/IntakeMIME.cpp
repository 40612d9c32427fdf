// The structure of a message: multipart containers, embedded messages, body texts, documents and
// pictures, walked depth first into one record.

#include "mail/IntakeMIME.h"
#include "mail/MailText.h"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

namespace qor::IntakeMIME {
namespace {

// Names are held in lower case, so `name` has to be given that way. The pointer leads into
// `fields` and lasts no longer than they do. Null means the field is absent, while a field with
// nothing after its colon is found and empty.
const std::string* field(const Fields& fields, const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

const std::string* parameter(const Parameters& parameters, const char* name) {
    const auto found = parameters.find(name);
    return found == parameters.end() ? nullptr : &found->second;
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && MailText::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// What a line holds after a delimiter: "--" or white space only makes it a delimiter line.
enum class Delimiter { none, open, close };

// With the delimiter "--ab", the line "--ab--" closes, "--ab " opens, and "--abc" is ordinary
// text, so a boundary that begins like another one isn't taken for it.
Delimiter delimiterKind(std::string_view line, std::string_view delimiter) {
    if (!line.starts_with(delimiter)) return Delimiter::none;
    const std::string_view rest = line.substr(delimiter.size());
    if (rest.starts_with("--")) return Delimiter::close;
    bool white = true;
    MailText::forEachChar(rest, [&](char32_t c, std::size_t, std::size_t) {
        if (!MailText::isWhite(c)) white = false;
    });
    return white ? Delimiter::open : Delimiter::none;
}

} // namespace

// Compares exactly: valueAndParameters has already put the type in lower case and cut its
// parameters off.
bool isPDFType(std::string_view type) { return type == "application/pdf" || type == "application/x-pdf"; }

bool isImageType(std::string_view type) {
    static constexpr std::array<std::string_view, 7> types{"image/jpeg", "image/jpg",  "image/pjpeg", "image/png",
                                                           "image/heic", "image/heif", "image/tiff"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string normalizeLineEnds(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t pair = bytes.find("\r\n", at);
        if (pair == std::string_view::npos) {
            out.append(bytes.substr(at));
            break;
        }
        out.append(bytes.substr(at, pair - at));
        // Skips the CR alone, so the LF is copied with the next stretch: "a\r\nb" gives "a", then
        // "\nb". A CR without an LF after it stays.
        at = pair + 1;
    }
    return out;
}

IntakeEmail parse(std::string_view message) {
    // The one copy of the message: without CR LF pairs the caller's bytes serve as they are.
    std::string normalized;
    // `top` and each entity walked below it hold views into these bytes, so `normalized` has to
    // live until the walk is done. The line ends come first because splitEntity and splitMultipart
    // look for LF only.
    std::string_view bytes = message;
    if (message.find("\r\n") != std::string_view::npos) {
        normalized = normalizeLineEnds(message);
        bytes = normalized;
    }
    Entity top = splitEntity(bytes);
    const std::string* subject = field(top.fields, "subject");
    const std::string* from = field(top.fields, "from");
    const std::string* date = field(top.fields, "date");
    IntakeEmail email(subject ? std::optional(decodeWords(*subject)) : std::nullopt,
                      from ? std::optional(decodeWords(*from)) : std::nullopt, date ? parseDate(*date) : std::nullopt,
                      {}, top.fields, std::nullopt, std::nullopt, {});
    walk(top, 0, email);
    // Decided after the whole walk, since a PDF may stand behind the pictures. With a PDF, a
    // signature picture shown inline goes and a photo attached beside it stays; without one,
    // inline pictures stay as well. `email.pictures` isn't touched.
    const bool anyPDF = std::any_of(email.attachments.begin(), email.attachments.end(),
                                    [](const IntakeAttachment& attachment) { return !attachment.image; });
    if (anyPDF) std::erase_if(email.attachments, [](const IntakeAttachment& attachment) { return attachment.inline_; });
    return email;
}

void walk(const Entity& entity, int depth, IntakeEmail& email) {
    // The message itself is depth 0, so sixteen levels are read and anything deeper is left out
    // without a word. This also bounds the recursion.
    if (depth > maxDepth) return;
    const Fields& fields = entity.fields;
    const std::string* contentType = field(fields, "content-type");
    const auto [type, typeParameters] = valueAndParameters(contentType ? *contentType : defaultContentType);
    if (type.starts_with("multipart/")) {
        const std::string* boundary = parameter(typeParameters, "boundary");
        // A multipart that names no boundary can't be split and goes on below as a single part.
        if (boundary && !boundary->empty()) {
            for (const std::string_view part : splitMultipart(entity.body, *boundary))
                walk(splitEntity(part), depth + 1, email);
            return;
        }
    }
    const std::string* disposition = field(fields, "content-disposition");
    const auto [dispositionValue, dispositionParameters] = valueAndParameters(disposition ? *disposition : "");
    // The disposition's file name wins over the type's name. Having a name at all decides much
    // below: a named text isn't a body, and a named embedded message isn't opened.
    std::optional<std::string> name;
    if (const std::string* filename = parameter(dispositionParameters, "filename"))
        name = decodeWords(*filename);
    else if (const std::string* typeName = parameter(typeParameters, "name"))
        name = decodeWords(*typeName);
    const std::string* encodingField = field(fields, "content-transfer-encoding");
    const std::string encoding = MailText::lower(MailText::trimBlanks(encodingField ? *encodingField : ""));

    // The embedded message gives only its bodies, documents and pictures. Its subject, sender and
    // date aren't read, so the record keeps those of the outer message.
    if (type == "message/rfc822" && !name) {
        // An embedded message sent as it is stands in the message's own bytes: walked there, so that
        // fifteen of them inside each other hold no copy. Decoded bytes live as long as this call.
        if (encoding != "base64" && encoding != "quoted-printable") {
            walk(splitEntity(entity.body), depth + 1, email);
            return;
        }
        const std::string inner = decodeBody(entity.body, encoding);
        walk(splitEntity(inner), depth + 1, email);
        return;
    }
    if (!name && dispositionValue != "attachment" && (type == "text/html" || type == "text/plain")) {
        storeText(decodeBody(entity.body, encoding), type, typeParameters, email);
        return;
    }
    // Set for images only: a part that the HTML body can show by its id is kept in
    // `email.pictures`, whether or not it is also filed as an attachment.
    const std::string* contentID = type.starts_with("image/") ? field(fields, "content-id") : nullptr;
    // The name counts as well as the type, so "application/octet-stream" named "Bill.PDF" is a
    // document.
    const bool pdf = isPDFType(type) || (name && endsWithNoCase(MailText::lower(*name), ".pdf"));
    const bool picture = !pdf && name && isImageType(type);
    if (!pdf && !picture && !contentID) return;
    const bool full = email.attachments.size() >= maxAttachments;
    // A full list stops further attachments, but pictures with an id are still kept, under their
    // own limit.
    if (full && !contentID) return;
    std::string data = decodeBody(entity.body, encoding);
    // Has to come before the attachment is made, which moves `data` away.
    if (contentID) storePicture(*contentID, type, data, email);
    if ((!pdf && !picture) || full) return;
    // A picture of 51,199 bytes is dropped and one of 51,200 is filed; a PDF is filed at any size
    // but zero.
    if (data.empty() || (picture && data.size() < minPictureBytes)) return;
    // A content id makes a picture count as inline even where its disposition says "attachment";
    // parse goes by this mark when the mail also has a PDF.
    const bool shownInline = picture && (field(fields, "content-id") || dispositionValue == "inline");
    // The default name can only fall to a PDF, since a picture without a name never gets this far.
    email.attachments.emplace_back(name ? *name : std::string(defaultFileName), std::move(data), picture, shownInline,
                                   std::nullopt);
}

// Goes line by line and answers views into `body`. With the boundary "b", "x\n--b\nA\n--b--" gives
// the one part "A": the text before the first delimiter and after the closing one belongs to no
// part.
std::vector<std::string_view> splitMultipart(std::string_view body, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    std::vector<std::string_view> parts;
    std::size_t partStart = std::string_view::npos;
    for (std::size_t at = 0; at <= body.size();) {
        std::size_t end = body.find('\n', at);
        if (end == std::string_view::npos) end = body.size();
        const Delimiter kind = delimiterKind(body.substr(at, end - at), delimiter);
        if (kind != Delimiter::none) {
            // The LF before a delimiter line belongs to the delimiter.
            if (partStart != std::string_view::npos) {
                // Two delimiter lines in a row leave `at` equal to `partStart`; the part is then
                // empty, and stepping back over the LF would put its end before its start.
                const std::size_t partEnd = at > partStart ? at - 1 : partStart;
                parts.push_back(body.substr(partStart, partEnd - partStart));
            }
            if (kind == Delimiter::close) return parts;
            partStart = end + 1 <= body.size() ? end + 1 : body.size();
        }
        if (end == body.size()) break;
        at = end + 1;
    }
    // Without a closing delimiter, as in a message cut short, the rest of the body is the last
    // part.
    if (partStart != std::string_view::npos && partStart < body.size()) parts.push_back(body.substr(partStart));
    return parts;
}

// Expects the encoding trimmed and in lower case, as walk passes it. Any other name, "7bit" and
// "8bit" among them, gives the bytes unchanged.
std::string decodeBody(std::string_view body, std::string_view encoding) {
    if (encoding == "base64") return MailText::decodeBase64Letters(body);
    if (encoding == "quoted-printable") return decodeQuotedPrintable(body);
    return std::string(body);
}

void storeText(std::string_view bytes, std::string_view type, const Parameters& parameters, IntakeEmail& email) {
    // An oversized text leaves its slot open, so a later one of the same type can still take it.
    if (bytes.size() > maxBodyTextBytes) return;
    std::optional<std::string>& slot = type == "text/html" ? email.html : email.text;
    // The first text of each type stays, even when it is empty; later ones are ignored.
    if (slot) return;
    const std::string* charset = parameter(parameters, "charset");
    auto text = decodeText(bytes, charset ? *charset : "utf-8");
    // Bytes that don't fit their charset are repaired instead of dropped, so the slot is filled
    // either way.
    slot = text ? std::move(*text) : MailText::repairedUTF8(bytes);
}

void storePicture(std::string_view contentID, std::string_view type, std::string_view data, IntakeEmail& email) {
    const auto trimmed = [](char c) { return c == '<' || c == '>' || c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = contentID.size();
    while (begin < end && trimmed(contentID[begin])) ++begin;
    while (end > begin && trimmed(contentID[end - 1])) --end;
    // The id without its angle brackets and outer blanks: "<logo@mail>" is kept as "logo@mail".
    const std::string key(contentID.substr(begin, end - begin));
    if (key.empty() || data.empty() || data.size() > maxInlinePictureBytes) return;
    // Once twenty ids are held, nothing more is stored, not even under an id already there. Below
    // that, a repeated id replaces the earlier picture.
    if (email.pictures.size() >= maxInlinePictures) return;
    // The type is written into the data URI as it stands, so one holding a quote, a blank or an
    // angle bracket costs the picture its place.
    bool plainType = true;
    MailText::forEachChar(type, [&](char32_t c, std::size_t, std::size_t) {
        if (!u_isalpha(static_cast<UChar32>(c)) && !u_isdigit(static_cast<UChar32>(c)) && c != '/' && c != '+' &&
            c != '.' && c != '-')
            plainType = false;
    });
    if (!plainType) return;
    email.pictures[key] = "data:" + std::string(type) + ";base64," + MailText::base64(data);
}

} // namespace qor::IntakeMIME
