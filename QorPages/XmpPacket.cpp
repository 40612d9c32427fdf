/*
 * Builds the XMP metadata of a PDF/A-3b file as text, collected line by line and joined at the
 * end. xmpPacket writes the standard properties from the info fields and, when there is
 * provenance, has appendProvenance add the document's ID, its history, the custom properties and
 * the schema that declares them. xmlEscaped, which runs xmlSafe first, prepares free text for its
 * place between tags.
 */
#include "QorPages/XmpPacket.h"
#include "services/Utf8.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace qor::PDFAWriter {

// Used both where the properties are written and where their schema is declared; the two must
// match for a validator to connect them.
const char* const provenanceNamespace = "https://quorrel.tarnwicklabs.com/ns/provenance/1.0/";

namespace {

struct ProvenanceProperty {
    const char* name;
    const char* description;
};

// The order is tied to propertyValues, which gives the values by position. A new entry needs its
// value added there at the same place and the array's size raised.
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

const char* const aiGeneratedFields = "dc:title dc:creator dc:description pdf:Keywords card.json csv md text-layer";

std::string quoted(std::string_view uri) { return "\"" + std::string(uri) + "\""; }

// One value for each entry of provenanceProperties; appendProvenance reads them by index, so with
// one too few it would read past the end.
std::vector<std::string> propertyValues(const Provenance& p) {
    return {p.originKind, p.source,        p.originalSHA256, std::to_string(p.custodyEvent),
            p.chainHead,  p.modelManifest, p.appVersion,     aiGeneratedFields};
}

// Adds three descriptions: document ID and history, the provenance values, and the extension
// schema for them. It must run while the rdf:RDF element is still open.
void appendProvenance(std::vector<std::string>& lines, const Provenance& p) {
    lines.push_back("<rdf:Description rdf:about=\"\" xmlns:xmpMM=" + quoted("http://ns.adobe.com/xap/1.0/mm/") +
                    " xmlns:stEvt=" + quoted("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#") + ">");
    lines.push_back("<xmpMM:DocumentID>" + documentID(p.originalSHA256) + "</xmpMM:DocumentID>");
    lines.push_back("<xmpMM:History><rdf:Seq>");
    for (const auto& e : p.history)
        lines.push_back("<rdf:li rdf:parseType=\"Resource\"><stEvt:action>" + xmlEscaped(e.action) +
                        "</stEvt:action><stEvt:when>" + xmlEscaped(e.when) + "</stEvt:when><stEvt:softwareAgent>" +
                        xmlEscaped(e.agent) + "</stEvt:softwareAgent><stEvt:parameters>" + xmlEscaped(e.parameters) +
                        "</stEvt:parameters></rdf:li>");
    lines.push_back("</rdf:Seq></xmpMM:History>");
    lines.push_back("</rdf:Description>");
    lines.push_back(std::string("<rdf:Description rdf:about=\"\" xmlns:quorrel=") + quoted(provenanceNamespace) + ">");
    const auto values = propertyValues(p);
    // With a custodyEvent of 42, i = 3 gives the element quorrel:custodyEvent with the text 42.
    for (std::size_t i = 0; i < provenanceProperties.size(); ++i) {
        const std::string name = provenanceProperties[i].name;
        lines.push_back("<quorrel:" + name + ">" + xmlEscaped(values[i]) + "</quorrel:" + name + ">");
    }
    lines.push_back("</rdf:Description>");
    // PDF/A allows properties outside the predefined schemas only when the packet itself describes
    // them, so this block has to name the same namespace, prefix and properties as the one above.
    lines.push_back(
        "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=" + quoted("http://www.aiim.org/pdfa/ns/extension/") +
        " xmlns:pdfaSchema=" + quoted("http://www.aiim.org/pdfa/ns/schema#") +
        " xmlns:pdfaProperty=" + quoted("http://www.aiim.org/pdfa/ns/property#") + ">");
    lines.push_back("<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">");
    lines.push_back("<pdfaSchema:schema>Quorrel provenance</pdfaSchema:schema>");
    lines.push_back(std::string("<pdfaSchema:namespaceURI>") + provenanceNamespace + "</pdfaSchema:namespaceURI>");
    lines.push_back("<pdfaSchema:prefix>quorrel</pdfaSchema:prefix>");
    lines.push_back("<pdfaSchema:property><rdf:Seq>");
    for (const auto& property : provenanceProperties)
        lines.push_back(std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + property.name +
                        "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
                        "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
                        xmlEscaped(property.description) + "</pdfaProperty:description></rdf:li>");
    lines.push_back("</rdf:Seq></pdfaSchema:property>");
    lines.push_back("</rdf:li></rdf:Bag></pdfaExtension:schemas>");
    lines.push_back("</rdf:Description>");
}

} // namespace

// XML 1.0 allows no control character below 32 but tab, line feed and carriage return, not even
// escaped; one left in would make the whole packet unparsable.
std::string xmlSafe(std::string_view text) {
    std::u32string out;
    for (char32_t ch : fromUtf8(text))
        if (ch > 31 || ch == 0x09 || ch == 0x0A || ch == 0x0D) out.push_back(ch);
    return toUtf8(out);
}

// Going byte by byte works because in UTF-8 the bytes of &, < and > never occur inside a longer
// character. Quotes stay as they are, so the result fits between tags, not in an attribute value:
// A&B becomes A&amp;B.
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
    // The bytes EF BB BF in begin are the byte order mark, which tells a reader that the packet is
    // UTF-8.
    std::vector<std::string> lines{
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>",
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
        "<rdf:RDF xmlns:rdf=" + quoted("http://www.w3.org/1999/02/22-rdf-syntax-ns#") + ">",
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=" + quoted("http://www.aiim.org/pdfa/ns/id/") + ">",
        "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
        "</rdf:Description>",
        "<rdf:Description rdf:about=\"\" xmlns:dc=" + quoted("http://purl.org/dc/elements/1.1/") + ">",
    };
    // An empty field gets no element at all. XMP holds a title as a language alternative, hence
    // the rdf:Alt with its x-default entry.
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
    if (!info.created.empty()) lines.push_back("<xmp:CreateDate>" + info.created + "</xmp:CreateDate>");
    if (!info.modified.empty()) lines.push_back("<xmp:ModifyDate>" + info.modified + "</xmp:ModifyDate>");
    lines.push_back("</rdf:Description>");
    if (provenance) appendProvenance(lines, *provenance);
    lines.push_back("</rdf:RDF>");
    lines.push_back("</x:xmpmeta>");
    lines.push_back("<?xpacket end=\"w\"?>");
    std::string out;
    // A newline goes before each line but the first, so the packet ends without one.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Derives the ID from the hash alone, so copies of the same original share it. The first 32 hex
// digits, lowercased, are grouped 8-4-4-4-12: a hash starting 0123456789ABCDEF0123456789ABCDEF
// gives uuid:01234567-89ab-cdef-0123-456789abcdef.
std::string documentID(std::string_view sha256) {
    std::string digits;
    // The casts matter: isxdigit and tolower are undefined for negative values, which a plain char
    // past 0x7F can have.
    for (char ch : sha256)
        if (std::isxdigit(static_cast<unsigned char>(ch)) && digits.size() < 32)
            digits += char(std::tolower(static_cast<unsigned char>(ch)));
    // Too few digits for that form, as with an empty hash: the input itself follows the prefix.
    if (digits.size() < 32) return "uuid:" + xmlEscaped(sha256);
    return "uuid:" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20, 12);
}

} // namespace qor::PDFAWriter
