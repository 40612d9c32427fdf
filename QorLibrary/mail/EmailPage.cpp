/*
 * Builds the page of an e-mail: a body is chosen, HTML goes through a chain of removal passes, and
 * a header list is put before it. emailPageHTML() drives the work. It first has inlinePictures()
 * swap "cid:" references for embedded pictures and then calls sanitizedHTML(), which must come
 * second because it drops a "cid:" source but keeps a "data:" one. The passes scan bytes and build
 * no document tree, each taking the text that the one before it returned.
 */
#include "mail/EmailPage.h"

#include "mail/HtmlText.h"
#include "mail/IntakeMIME.h"
#include "mail/MailText.h"

#include <array>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace qor {
namespace {

// The floated 60 px label and the 66 px left margin of the value put both on one row with a 6 px
// gap. "pre-wrap" keeps the line breaks of a plain-text body but lets its long lines wrap.
constexpr std::string_view styleSheet =
    "body { font-family: -apple-system, Helvetica, Arial, sans-serif; font-size: 12px;\n"
    "  line-height: 1.3; color: #333; max-width: 800px; margin: 0 auto; padding: 16px; }\n"
    ".email-header { border-bottom: 1px solid #ccc; padding-bottom: 6px; margin-bottom: 10px; }\n"
    ".email-header dt { font-weight: bold; color: #666; float: left; width: 60px; }\n"
    ".email-header dd { margin-left: 66px; margin-bottom: 2px; }\n"
    "img { max-width: 100%; height: auto; }\n"
    "table { border-collapse: collapse; max-width: 100%; }\n"
    "pre { white-space: pre-wrap; font-family: inherit; }";

// Plain "href" isn't listed, so an ordinary link keeps its address.
constexpr std::array<std::string_view, 10> addressAttributes{
    "src", "srcset", "background", "poster", "lowsrc", "dynsrc", "data", "action", "formaction", "xlink:href"};

using HtmlBytes::isWhiteByte;

// The colon lets "xlink:href" be read as one name, and the hyphen makes "data-src" a name of its
// own that doesn't match "src".
bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-';
}

// "on" followed by at least one more letter, and letters only: "onclick" matches, "on" and "on-x"
// don't.
bool isEventHandler(std::string_view name) {
    if (name.size() < 3 || !MailText::startsWithNoCase(name, "on")) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

bool isAddressAttribute(std::string_view name) {
    for (const std::string_view attribute : addressAttributes)
        if (MailText::equalsNoCase(name, attribute)) return true;
    return false;
}

std::size_t findNoCase(std::string_view bytes, std::string_view needle, std::size_t from) {
    // Adding the needle's size to `at`, rather than subtracting it from the text's size, keeps the
    // unsigned bound right when the needle is longer than the text.
    for (std::size_t at = from; at + needle.size() <= bytes.size(); ++at)
        if (MailText::equalsNoCase(bytes.substr(at, needle.size()), needle)) return at;
    return std::string_view::npos;
}

// Event handlers, and address attributes other than "data:" ones, with the blanks before them.
std::string withoutActiveAttributes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t copied = 0; // also the end of the previous removal
    bool noDoubleQuote = false;
    bool noApostrophe = false;
    // Each "=" is a candidate: the name is read backwards from it and the value forwards. In `<img
    // src="a.png" alt="b">` the first "=" is at 8, the name spans 5 to 8 and the value 9 to 16.
    // The removal starts at the blank at 4, which leaves `<img alt="b">`.
    for (std::size_t equals = bytes.find('='); equals != std::string_view::npos; equals = bytes.find('=', equals + 1)) {
        std::size_t nameEnd = equals;
        while (nameEnd > copied && isWhiteByte(bytes[nameEnd - 1])) --nameEnd;
        std::size_t nameStart = nameEnd;
        while (nameStart > copied && isNameByte(bytes[nameStart - 1])) --nameStart;
        if (nameStart == nameEnd || nameStart == 0) continue;
        const char before = bytes[nameStart - 1];
        // A name must follow a separator. Quotes and "/" count as well as blanks, because
        // attributes may be run together, as in `a="1"onclick=` or `<img/src=`.
        if (!isWhiteByte(before) && before != '"' && before != '\'' && before != '/') continue;
        const std::string_view name = bytes.substr(nameStart, nameEnd - nameStart);
        const bool handler = isEventHandler(name);
        if (!handler && !isAddressAttribute(name)) continue;
        std::size_t valueStart = equals + 1;
        while (valueStart < bytes.size() && isWhiteByte(bytes[valueStart])) ++valueStart;
        std::size_t valueEnd = std::string_view::npos;
        if (valueStart < bytes.size() && (bytes[valueStart] == '"' || bytes[valueStart] == '\'')) {
            const char quote = bytes[valueStart];
            bool& none = quote == '"' ? noDoubleQuote : noApostrophe;
            // Once a search for a closing quote has failed, a later one for the same quote must
            // fail too, so the flag spares rescanning the rest of the text for each further
            // attribute.
            if (!none) {
                const std::size_t close = bytes.find(quote, valueStart + 1);
                if (close == std::string_view::npos)
                    none = true;
                else
                    valueEnd = close + 1;
            }
        }
        // Without a closed quoted value, the value runs to the next blank or ">". An empty one, as
        // in `src= >`, leaves the attribute in place.
        if (valueEnd == std::string_view::npos) {
            valueEnd = valueStart;
            while (valueEnd < bytes.size() && !isWhiteByte(bytes[valueEnd]) && bytes[valueEnd] != '>') ++valueEnd;
            if (valueEnd == valueStart) continue;
        }
        if (!handler) {
            std::string_view value = bytes.substr(valueStart, valueEnd - valueStart);
            // The opening quote is still part of the value here and has to go before the "data:"
            // test.
            while (!value.empty() && (value.front() == '"' || value.front() == '\'' || value.front() == ' '))
                value.remove_prefix(1);
            if (MailText::startsWithNoCase(value, "data:")) continue;
        }
        std::size_t removeStart = nameStart;
        while (removeStart > copied && isWhiteByte(bytes[removeStart - 1])) --removeStart;
        out.append(bytes.substr(copied, removeStart - copied));
        copied = valueEnd;
        // The search goes on after the removed value, so a "=" inside it isn't taken for another
        // attribute.
        if (valueEnd > equals + 1) equals = valueEnd - 1;
    }
    out.append(bytes.substr(copied));
    return out;
}

// Drops each "@import" through its semicolon: `a @import "x"; b` keeps `a ` and ` b`. When no
// semicolon follows, the rest of the text goes with it, as nothing marks the end of the import.
std::string withoutImports(std::string_view bytes) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = findNoCase(bytes, "@import", 0); found != std::string_view::npos;
         found = findNoCase(bytes, "@import", at)) {
        out.append(bytes.substr(at, found - at));
        const std::size_t semicolon = bytes.find(';', found);
        if (semicolon == std::string_view::npos) return out;
        at = semicolon + 1;
    }
    out.append(bytes.substr(at));
    return out;
}

// Turns `url(a.png) red` into `none red`, so the declaration around the address stays well formed.
// A "data:" address stays, quoted or not, and a "url(" without a closing parenthesis ends the pass
// with the rest kept as written.
std::string withoutStyleAddresses(std::string_view bytes) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = findNoCase(bytes, "url(", 0); found != std::string_view::npos;
         found = findNoCase(bytes, "url(", at)) {
        std::size_t value = found + 4;
        while (value < bytes.size() && isWhiteByte(bytes[value])) ++value;
        if (value < bytes.size() && (bytes[value] == '"' || bytes[value] == '\'')) ++value;
        if (MailText::startsWithNoCase(bytes.substr(value), "data:")) {
            out.append(bytes.substr(at, found + 4 - at));
            at = found + 4;
            continue;
        }
        const std::size_t close = bytes.find(')', found + 4);
        if (close == std::string_view::npos) break;
        out.append(bytes.substr(at, found - at));
        out += "none";
        at = close + 1;
    }
    out.append(bytes.substr(at));
    return out;
}

// The text with `reference` replaced by the picture's address: the picture's first showing, told
// by `shown`, always, and each later one while `room` still holds its bytes.
std::string withPicture(std::string text, std::string_view reference, std::string_view address, bool& shown,
                        std::size_t& room) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = text.find(reference); found != std::string::npos; found = text.find(reference, at)) {
        // The first showing costs no room. With an address of 1 MiB, quotes included, and the full
        // 16 MiB of room, the first showing and 16 more are replaced, and the next one ends the
        // loop.
        if (shown && address.size() > room) break;
        if (shown) room -= address.size();
        shown = true;
        out.append(text, at, found - at);
        out.append(address);
        at = found + reference.size();
    }
    // The reference is never empty, so `at` is still 0 only when nothing was replaced.
    if (at == 0) return text;
    out.append(text, at);
    return out;
}

std::string longDate(IntakeEmail::Date date) {
    // The factory hands over ownership of the format. UDate counts milliseconds since 1970, the
    // same unit and epoch as Date, so the count needs no scaling.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.time_since_epoch().count()), text);
    std::string out;
    return text.toUTF8String(out);
}

// A missing value gives no row, but an empty one gives a row with a blank value. Only the value is
// escaped; the label goes in as it is.
void appendRow(std::string& rows, std::string_view label, const std::optional<std::string>& value) {
    if (!value) return;
    rows += "<dt>";
    rows += label;
    rows += ":</dt><dd>";
    rows += escapeHTML(*value);
    rows += "</dd>";
}

} // namespace

std::string inlinePictures(std::string_view html, const std::map<std::string, std::string>& pictures) {
    // A showing past the room keeps its "cid:" source, which sanitizing drops: a logo of a few
    // kilobytes shown a hundred thousand times would make a page of gigabytes.
    std::size_t room = repeatedPictureBytes;
    std::string out(html);
    for (const auto& [id, address] : pictures) {
        bool shown = false;
        // The quotes are part of the reference, so the id "logo1" doesn't match inside
        // "cid:logo12". `shown` spans both quote styles, so a picture has one free showing in all,
        // while `room` is shared by all pictures.
        for (const char quote : {'"', '\''})
            out = withPicture(std::move(out), std::string(1, quote) + "cid:" + id + quote,
                              std::string(1, quote) + address + quote, shown, room);
    }
    return out;
}

std::string sanitizedHTML(std::string_view html) {
    // "script", "iframe" and "object" are in both lists: with a closing tag they go with their
    // content, and without one the opening tag alone is dropped.
    const std::string elements =
        removeElements(html, {"script", "noscript", "iframe", "frameset", "object", "applet", "form", "template"},
                       {"script", "link", "meta", "base", "embed", "frame", "iframe", "input", "button", "object"}, "");
    const std::string attributes = withoutActiveAttributes(elements);
    const std::string imports = withoutImports(attributes);
    return MailText::repairedUTF8(withoutStyleAddresses(imports));
}

std::string emailPageHTML(const IntakeEmail& email) {
    std::string body;
    // HTML without visible words, such as a body of bare tags, falls through to the plain text.
    if (email.html && !htmlText(*email.html).empty()) {
        body = sanitizedHTML(inlinePictures(*email.html, email.pictures));
    } else if (email.text && !email.text->empty()) {
        // The text is cut before it is escaped, so the cut can't fall inside an entity such as
        // "&amp;".
        body = "<pre>" + escapeHTML(MailText::prefixChars(*email.text, 500'000)) + "</pre>";
    } else {
        body = "<p><em>(empty email body)</em></p>";
    }
    std::string rows;
    appendRow(rows, "From", email.from);
    // The headers map keeps encoded words as written, so the value is decoded here before it is
    // shown.
    const auto to = email.headers.find("to");
    appendRow(rows, "To",
              to == email.headers.end() ? std::nullopt : std::optional(IntakeMIME::decodeWords(to->second)));
    appendRow(rows, "Date", email.date ? std::optional(longDate(*email.date)) : std::nullopt);
    appendRow(rows, "Subject", email.subject);

    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>";
    page += styleSheet;
    page += "</style></head><body><div class=\"email-header\"><dl>";
    page += rows;
    page += "</dl></div><div class=\"email-body\">";
    page += body;
    page += "</div></body></html>";
    return page;
}

} // namespace qor
