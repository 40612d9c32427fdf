/*
 * Builds the XMP packet of a PDF/A-3B file and holds the coding of PDF strings and dates that goes
 * with it. infoFields collects the fields: some from the caller's map, others cut out of the old
 * information dictionary by dictionaryValue and decoded by decodedPDFString and xmpDate. xmpPacket
 * then writes them as lines of RDF, and when there is a provenance, appendProvenance adds its
 * history, its properties and the schema that describes them. pdfDate and pdfTextString go the
 * other way and code values for PDF objects.
 */
#include "QorPages/PDFAWriter.h"
#include "QorPages/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <regex>

namespace qor::PDFAWriter {

// Written twice into a packet, as the namespace of the property elements and as the schema's
// namespaceURI. The two must be equal for the schema to describe those elements.
const char* const provenanceNamespace = "https://quorrel.tarnwicklabs.com/ns/provenance/1.0/";

namespace {

// The name serves both as the element's name and as the name in the extension schema; the
// description goes into the schema alone.
struct ProvenanceProperty {
    const char* name;
    const char* description;
};

// The order is shared with propertyValues: entry i here names the value at index i there. An
// addition, removal or move must be made in both, and the array's size changed with it.
const std::array<ProvenanceProperty, 8> provenanceProperties{{
    {"originKind",
     "How the document entered the library: drop, watched_folder, email, browser, iphone, sample or unknown"},
    {"source", "The email's RFC 5322 Message-ID, or the library's keyed origin"},
    {"originalSHA256", "SHA-256 of the original file's bytes, as the library's history records it"},
    {"custodyEvent", "Sequence number of the history event that recorded this copy"},
    {"chainHead", "Hash of the history's newest event before this copy was written"},
    {"modelManifest", "Identifier of the model and prompt set that read the document"},
    {"appVersion", "The app version and build that wrote this copy"},
    {"aiGeneratedFields", "The parts of this copy written by the AI on the computer that made it, where present"},
}};

// A constant, written the same into each packet that has a provenance; it doesn't depend on which
// of these parts the copy holds.
const char* const aiGeneratedFields = "dc:title dc:creator dc:description pdf:Keywords card.json csv md text-layer";

// Adds the quotes of an XML attribute and escapes nothing, so it suits constants without quotes or
// ampersands, which is what it gets here.
std::string quoted(std::string_view uri) { return "\"" + std::string(uri) + "\""; }

// One value for each entry of provenanceProperties, in its order. appendProvenance indexes this
// list up to that array's size, so a shorter list would be read past its end.
std::vector<std::string> propertyValues(const Provenance& p) {
    return {p.originKind, p.source,        p.originalSHA256, std::to_string(p.custodyEvent),
            p.chainHead,  p.modelManifest, p.appVersion,     aiGeneratedFields};
}

// Appends three description blocks: the document's identifier and history, the provenance
// properties, and the extension schema that PDF/A requires for properties outside the predefined
// schemas. They use the rdf prefix without declaring it, so they must land inside the RDF element
// that xmpPacket opens.
void appendProvenance(std::vector<std::string>& lines, const Provenance& p) {
    lines.push_back("<rdf:Description rdf:about=\"\" xmlns:xmpMM=" + quoted("http://ns.adobe.com/xap/1.0/mm/") +
                    " xmlns:stEvt=" + quoted("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#") + ">");
    // Not escaped here, because documentID returns either hexadecimal digits with hyphens or a
    // text it has escaped itself.
    lines.push_back("<xmpMM:DocumentID>" + documentID(p.originalSHA256) + "</xmpMM:DocumentID>");
    lines.push_back("<xmpMM:History><rdf:Seq>");
    // The list is an ordered one, so the events keep the order in which the provenance holds them.
    // An empty history leaves an empty list.
    for (const auto& e : p.history)
        lines.push_back("<rdf:li rdf:parseType=\"Resource\"><stEvt:action>" + xmlEscaped(e.action) +
                        "</stEvt:action><stEvt:when>" + xmlEscaped(e.when) + "</stEvt:when><stEvt:softwareAgent>" +
                        xmlEscaped(e.agent) + "</stEvt:softwareAgent><stEvt:parameters>" + xmlEscaped(e.parameters) +
                        "</stEvt:parameters></rdf:li>");
    lines.push_back("</rdf:Seq></xmpMM:History>");
    lines.push_back("</rdf:Description>");
    lines.push_back(std::string("<rdf:Description rdf:about=\"\" xmlns:quorrel=") + quoted(provenanceNamespace) + ">");
    const auto values = propertyValues(p);
    for (std::size_t i = 0; i < provenanceProperties.size(); ++i) {
        const std::string name = provenanceProperties[i].name;
        lines.push_back("<quorrel:" + name + ">" + xmlEscaped(values[i]) + "</quorrel:" + name + ">");
    }
    lines.push_back("</rdf:Description>");
    lines.push_back(
        "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=" + quoted("http://www.aiim.org/pdfa/ns/extension/") +
        " xmlns:pdfaSchema=" + quoted("http://www.aiim.org/pdfa/ns/schema#") +
        " xmlns:pdfaProperty=" + quoted("http://www.aiim.org/pdfa/ns/property#") + ">");
    lines.push_back("<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">");
    lines.push_back("<pdfaSchema:schema>Quorrel provenance</pdfaSchema:schema>");
    lines.push_back(std::string("<pdfaSchema:namespaceURI>") + provenanceNamespace + "</pdfaSchema:namespaceURI>");
    lines.push_back("<pdfaSchema:prefix>quorrel</pdfaSchema:prefix>");
    lines.push_back("<pdfaSchema:property><rdf:Seq>");
    // The schema is written from the same array as the elements above, so the names in both places
    // can't drift apart.
    for (const auto& property : provenanceProperties)
        lines.push_back(std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + property.name +
                        "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
                        "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
                        xmlEscaped(property.description) + "</pdfaProperty:description></rdf:li>");
    lines.push_back("</rdf:Seq></pdfaSchema:property>");
    lines.push_back("</rdf:li></rdf:Bag></pdfaExtension:schemas>");
    lines.push_back("</rdf:Description>");
}

// The end of a literal string that opens at `open`: the matching ")" with
// escapes and balanced parentheses, or the end of the text.
std::size_t literalEnd(std::string_view text, std::size_t open) {
    // Depth counts open parentheses, and a backslash skips the character after it: in "(a\)b)" the
    // escaped one is passed over and the result is 6.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i + 1;
    }
    return text.size();
}

// Expects the bytes after the byte order mark, high byte first. A high surrogate takes the next
// two bytes only if they hold a low one: D835 DC00 gives 0x10000 + 0xD400 + 0 = U+1D400. Otherwise
// it becomes U+FFFD and the next unit is read on its own.
std::string utf16ToUtf8(const std::string& bytes) {
    std::u32string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit =
            char32_t((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            char32_t low =
                char32_t((static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]));
            if (low >= 0xDC00 && low < 0xE000) {
                out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        out.push_back(unit >= 0xD800 && unit < 0xE000 ? U'\uFFFD' : unit);
    }
    return toUtf8(out);
}

// The token must still have its angle brackets, which the substr drops; decodedPDFString checks
// for both. White space between digits is skipped, and an odd count is filled up with 0, so "<4 1
// 5>" gives 41 50.
std::string hexBytes(std::string_view token) {
    std::string digits;
    for (char ch : token.substr(1, token.size() - 2))
        if (std::isxdigit(static_cast<unsigned char>(ch))) digits += ch;
    if (digits.size() % 2) digits += '0';
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

std::string trimmed(std::string_view text) {
    const auto blank = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blank) - first + 1));
}

// XML 1.0 forbids control characters other than tab, line feed and carriage return, even as
// character references, so they are dropped rather than escaped: "a", U+0001, "b" comes out as
// "ab".
std::string xmlSafe(std::string_view text) {
    std::u32string out;
    for (char32_t ch : fromUtf8(text))
        if (ch > 31 || ch == 0x09 || ch == 0x0A || ch == 0x0D) out.push_back(ch);
    return toUtf8(out);
}

// Fit for element content but not for attribute values, since quotes stay as they are. Going byte
// by byte is enough because no byte of a multibyte UTF-8 character equals an ASCII one, and the
// single pass never escapes its own output again.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char ch : xmlSafe(text)) {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else
            out += ch;
    }
    return out;
}

std::string xmpPacket(const InfoFields& info, const std::optional<Provenance>& provenance) {
    // The begin attribute holds the UTF-8 byte order mark. The part and conformance lines are what
    // declares the file as PDF/A-3B; the Dublin Core block opened last stays open for the title
    // and the lines after it.
    std::vector<std::string> lines{
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>",
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
        "<rdf:RDF xmlns:rdf=" + quoted("http://www.w3.org/1999/02/22-rdf-syntax-ns#") + ">",
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=" + quoted("http://www.aiim.org/pdfa/ns/id/") + ">",
        "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
        "</rdf:Description>",
        "<rdf:Description rdf:about=\"\" xmlns:dc=" + quoted("http://purl.org/dc/elements/1.1/") + ">",
    };
    // Empty fields are left out here and below instead of being written as empty elements. Title
    // and subject are language alternatives with a default entry, the author an ordered list, as
    // XMP defines these properties.
    if (!info.title.empty())
        lines.push_back("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(info.title) +
                        "</rdf:li></rdf:Alt></dc:title>");
    if (!info.author.empty())
        lines.push_back("<dc:creator><rdf:Seq><rdf:li>" + xmlEscaped(info.author) + "</rdf:li></rdf:Seq></dc:creator>");
    if (!info.subject.empty())
        lines.push_back("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(info.subject) +
                        "</rdf:li></rdf:Alt></dc:description>");
    if (provenance) {
        lines.push_back("<dc:format>application/pdf</dc:format>");
        lines.push_back("<dc:identifier>sha256:" + xmlEscaped(provenance->originalSHA256) + "</dc:identifier>");
        lines.push_back("<dc:source>" + xmlEscaped(provenance->originKind) + "</dc:source>");
    }
    lines.push_back("</rdf:Description>");
    lines.push_back("<rdf:Description rdf:about=\"\" xmlns:pdf=" + quoted("http://ns.adobe.com/pdf/1.3/") + ">");
    if (!info.keywords.empty()) lines.push_back("<pdf:Keywords>" + xmlEscaped(info.keywords) + "</pdf:Keywords>");
    if (!info.producer.empty()) lines.push_back("<pdf:Producer>" + xmlEscaped(info.producer) + "</pdf:Producer>");
    lines.push_back("</rdf:Description>");
    lines.push_back("<rdf:Description rdf:about=\"\" xmlns:xmp=" + quoted("http://ns.adobe.com/xap/1.0/") + ">");
    if (!info.creator.empty()) lines.push_back("<xmp:CreatorTool>" + xmlEscaped(info.creator) + "</xmp:CreatorTool>");
    // The dates go in without escaping. That holds for what xmpDate returns, which is empty or
    // made of digits and date punctuation; anyone filling InfoFields another way has to keep to
    // that form.
    if (!info.created.empty()) lines.push_back("<xmp:CreateDate>" + info.created + "</xmp:CreateDate>");
    if (!info.modified.empty()) lines.push_back("<xmp:ModifyDate>" + info.modified + "</xmp:ModifyDate>");
    lines.push_back("</rdf:Description>");
    // Must come before the RDF element is closed, as the blocks it adds belong inside.
    if (provenance) appendProvenance(lines, *provenance);
    lines.push_back("</rdf:RDF>");
    lines.push_back("</x:xmpmeta>");
    lines.push_back("<?xpacket end=\"w\"?>");
    std::string out;
    // Line feeds go between the lines, with none after the closing packet instruction.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Takes the first 32 hexadecimal digits, lowercased, and groups them 8-4-4-4-12, so the same
// original gets the same identifier each time. Of a full SHA-256 with its 64 digits that is the
// first half. With fewer than 32 digits the text itself follows the prefix, escaped, because
// appendProvenance inserts the result as it is.
std::string documentID(std::string_view sha256) {
    std::string digits;
    for (char ch : sha256)
        if (std::isxdigit(static_cast<unsigned char>(ch)) && digits.size() < 32)
            digits += char(std::tolower(static_cast<unsigned char>(ch)));
    if (digits.size() < 32) return "uuid:" + xmlEscaped(sha256);
    return "uuid:" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20, 12);
}

InfoFields infoFields(std::string_view existingInfo, const InfoMap& info) {
    auto given = [&](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    auto existing = [&](const char* key) { return decodedPDFString(dictionaryValue(key, existingInfo)); };
    // The first four come from the application and the last four from the input's own dictionary.
    // They fill InfoFields by position, so a reordering of its members has to be followed here.
    return {given("kCGPDFContextTitle"),       given("kCGPDFContextAuthor"), given("kCGPDFContextSubject"),
            given("kCGPDFContextKeywords"),    existing("Creator"),          existing("Producer"),
            xmpDate(existing("CreationDate")), xmpDate(existing("ModDate"))};
}

std::optional<std::string> dictionaryValue(std::string_view key, std::string_view dictionary) {
    const std::string needle = "/" + std::string(key);
    const auto at = dictionary.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const auto rest = dictionary.substr(at + needle.size());
    const auto start = rest.find_first_not_of(" \t\r\n\f\v");
    // A single "<" opens a hexadecimal string and "<<" a dictionary, hence the look at two
    // characters. A string that is never closed gives the rest of the text.
    if (start != std::string_view::npos && rest[start] == '<' && rest.substr(start, 2) != "<<") {
        const auto close = rest.find('>', start);
        return trimmed(rest.substr(start, close == std::string_view::npos ? close : close - start + 1));
    }
    // Literal strings run to their own closing parenthesis, so "/" and ">" inside them are kept.
    if (start != std::string_view::npos && rest[start] == '(')
        return trimmed(rest.substr(start, literalEnd(rest, start) - start));
    const auto end = rest.find_first_of("/>");
    return trimmed(rest.substr(0, end));
}

std::string decodedPDFString(const std::optional<std::string>& token) {
    if (!token) return {};
    const std::string& t = *token;
    if (t.size() >= 2 && t.front() == '<' && t.back() == '>') {
        const auto bytes = hexBytes(t);
        // FE FF marks UTF-16; other bytes are passed through the UTF-8 decoder and encoder.
        if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return utf16ToUtf8(bytes.substr(2));
        return toUtf8(fromUtf8(bytes));
    }
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        std::string out;
        for (std::size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i] != '\\' || i + 2 >= t.size()) {
                out += t[i];
                continue;
            }
            const char next = t[++i];
            // The letters n, r and t become control characters; after a backslash another
            // character stands for itself, which covers parentheses and the backslash.
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        }
        return out;
    }
    return t;
}

std::string xmpDate(std::string_view pdfDate) {
    static const std::regex pattern(R"(D:(\d{4})(\d{2})(\d{2})(\d{2})?(\d{2})?(\d{2})?([Z+\-])?(\d{2})?'?(\d{2})?)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(pdfDate.begin(), pdfDate.end(), m, pattern)) return {};
    // A part that didn't match reads as "00", so "D:2023051709" gives 2023-05-17T09:00:00Z. An
    // offset keeps its sign: "D:20230517093000-05'00'" ends in -05:00.
    auto part = [&](int i) { return m[i].matched ? m[i].str() : std::string("00"); };
    std::string zone = "Z";
    if (m[7].matched && m[7].str() != "Z") zone = m[7].str() + part(8) + ":" + part(9);
    return m[1].str() + "-" + m[2].str() + "-" + m[3].str() + "T" + part(4) + ":" + part(5) + ":" + part(6) + zone;
}

std::string pdfDate(std::chrono::system_clock::time_point moment) {
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm utc{};
    // Broken down as UTC, which is why the text can end in a fixed zero offset. gmtime_r fills the
    // local struct, so calls on several threads don't share a result.
    gmtime_r(&t, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02dZ00'00'", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

std::string pdfTextString(std::string_view text) {
    const auto scalars = fromUtf8(text);
    const bool wide = std::any_of(scalars.begin(), scalars.end(), [](char32_t ch) { return ch > 127; });
    // A text within ASCII stays readable as a literal string; one character beyond it switches the
    // whole text to UTF-16. The letter U+00E9 alone gives "<FEFF00E9>", while "a(b" gives
    // "(a\(b)".
    if (wide) {
        std::string out = "<FEFF";
        char buffer[8];
        auto unit = [&](unsigned u) {
            std::snprintf(buffer, sizeof buffer, "%02X%02X", (u >> 8) & 0xFF, u & 0xFF);
            out += buffer;
        };
        for (char32_t ch : scalars) {
            if (ch >= 0x10000) {
                unit(0xD800 + ((ch - 0x10000) >> 10));
                unit(0xDC00 + ((ch - 0x10000) & 0x3FF));
            } else {
                unit(unsigned(ch));
            }
        }
        return out + ">";
    }
    std::string out = "(";
    for (char ch : text) {
        if (ch == '\\' || ch == '(' || ch == ')') out += '\\';
        out += ch;
    }
    return out + ")";
}

} // namespace qor::PDFAWriter
