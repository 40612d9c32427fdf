#include "cards/CardMetadata.h"

#include "base/Regex.h"

namespace qor::CardMetadata {

namespace {

// Control characters other than tab, line feed and carriage return are not
// allowed in the XML of the archive's metadata.
std::string xmlSafe(const std::string& text) {
    UText16 in = u16(text), out;
    for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
        UChar32 c = in.char32At(i);
        if (c >= 32 || c == 9 || c == 10 || c == 13) out.append(c);
    }
    return utf8(out);
}

} // namespace

std::map<std::string, std::string> attributes(const DocumentCard& card) {
    std::string keywords(card.type.text());
    for (char& c : keywords)
        if (c == '_') c = ' ';
    for (const auto& tag : card.tags) keywords += ", " + tag;
    for (const auto& number : card.keyNumbers) keywords += ", " + number;
    return {{"kCGPDFContextTitle", xmlSafe(card.title)},
            {"kCGPDFContextAuthor", xmlSafe(card.issuer)},
            {"kCGPDFContextSubject", xmlSafe(card.summary)},
            {"kCGPDFContextKeywords", xmlSafe(keywords)}};
}

} // namespace qor::CardMetadata
