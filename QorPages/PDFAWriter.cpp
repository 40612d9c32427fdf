/*
 * Makes an archive copy of a PDF by appending an incremental update and leaving the input's bytes
 * as they are. incrementalUpdate reads the last trailer, the cross-reference table it points to
 * and the catalog, then collects new objects in a NewObjects, whose running counter hands out
 * their numbers. metadataEntries and embeddedFileEntries return catalog entries that refer to
 * those objects, and rewriteCatalog merges them in. The changed and new objects are then written
 * with their offsets, followed by a cross-reference section that links back to the old one. Input
 * that can't be followed this way ends in a WriteError.
 */
#include "QorPages/PDFAWriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace qor::PDFAWriter {

// Read again for each copy by readProfile; without a usable file there, metadataEntries throws and
// no copy is made.
const char* const sRGBProfilePath = "/usr/share/color/icc/sRGB.icc";
const char* const overlappingObjects = "its cross-reference table gives objects more bytes than the file has";

namespace {

// The views point into the given text and live no longer than it does. The loop runs one step past
// the end so that a last line without a line end is taken too. The two characters of a CR LF leave
// an empty line between them, which is dropped; a NUL also separates, as std::strchr finds the
// set's terminator.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !std::strchr("\n\r\v\f", text[i])) continue;
        if (i > start) lines.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return lines;
}

// Accepts a whole number and nothing else: " 12 " gives 12, while "12a", "+" and a value too large
// for 64 bits give nothing.
std::optional<std::int64_t> integer(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == t.size() || !std::all_of(t.begin() + std::ptrdiff_t(i), t.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    try {
        return std::stoll(t);
    } catch (std::exception&) {
        return std::nullopt;
    }
}

// For references: "3 0 R" gives the object number 3.
std::optional<std::int64_t> firstWordAsInteger(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::istringstream words(*value);
    std::string first;
    words >> first;
    return integer(first);
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const auto start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<std::string> readProfile() {
    std::ifstream file(sRGBProfilePath, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 128) return std::nullopt;
    return bytes;
}

bool isWhite(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v' || ch == '\0';
}

bool isDelimiter(char ch) { return isWhite(ch) || std::strchr("()<>[]{}/%", ch) != nullptr; }

std::size_t skipWhite(std::string_view text, std::size_t i) {
    while (i < text.size() && isWhite(text[i])) ++i;
    return i;
}

// Declared ahead because skipBracketed and skipValue call each other for nested values.
std::size_t skipValue(std::string_view text, std::size_t i);

// Past a bracketed value: an array, a dictionary, a literal or hexadecimal string.
std::size_t skipBracketed(std::string_view text, std::size_t i) {
    if (text[i] == '(') {
        int depth = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i;
                continue;
            }
            depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
            if (depth == 0) return i + 1;
        }
        return text.size();
    }
    if (text.substr(i, 2) == "<<" || text[i] == '[') {
        const bool dictionary = text[i] == '<';
        i += dictionary ? 2 : 1;
        while (true) {
            i = skipWhite(text, i);
            if (i >= text.size()) return text.size();
            if (dictionary && text.substr(i, 2) == ">>") return i + 2;
            if (!dictionary && text[i] == ']') return i + 1;
            // A stray delimiter such as ")" moves skipValue no further, so the index is pushed on
            // by one; without that the loop would never end.
            const auto next = skipValue(text, i);
            i = next > i ? next : i + 1;
        }
    }
    const auto close = text.find('>', i);
    return close == std::string_view::npos ? text.size() : close + 1;
}

// The slash is a delimiter itself, so it is stepped over first to take a name as one token. At
// another delimiter the index comes back unchanged.
std::size_t skipToken(std::string_view text, std::size_t i) {
    if (i < text.size() && text[i] == '/') ++i;
    while (i < text.size() && !isDelimiter(text[i])) ++i;
    return i;
}

// Past one direct value, taking "n g R" as one indirect reference.
std::size_t skipValue(std::string_view text, std::size_t i) {
    i = skipWhite(text, i);
    if (i >= text.size()) return i;
    if (std::strchr("(<[", text[i])) return skipBracketed(text, i);
    // Looks two tokens ahead before deciding. "12 0 R" is passed as a whole, while of the numbers
    // in "[ 1 2 3 ]" just the first is passed, since the third token isn't R.
    const auto end = skipToken(text, i);
    const auto generationStart = skipWhite(text, end);
    const auto generationEnd = skipToken(text, generationStart);
    const auto rStart = skipWhite(text, generationEnd);
    const auto rEnd = skipToken(text, rStart);
    if (integer(text.substr(i, end - i)) && integer(text.substr(generationStart, generationEnd - generationStart)) &&
        text.substr(rStart, rEnd - rStart) == "R")
        return rEnd;
    return end;
}

// The head without the top-level entries of the given keys.
std::string withoutKeys(std::string_view head, const std::set<std::string>& keys) {
    // Expects a dictionary without its closing brackets, as rewriteCatalog passes it. Each key is
    // copied or dropped together with its value and the white space before it: without Names, "<<
    // /Type /Catalog /Names 5 0 R /Pages 2 0 R" becomes "<< /Type /Catalog /Pages 2 0 R". A nested
    // key of the same name is part of a value and so isn't looked at. From the first thing that
    // isn't a key, the rest is copied unchanged.
    const auto open = head.find("<<");
    if (open == std::string_view::npos) return std::string(head);
    std::string out(head.substr(0, open + 2));
    std::size_t i = open + 2;
    while (true) {
        const auto keyStart = skipWhite(head, i);
        if (keyStart >= head.size() || head[keyStart] != '/') {
            out += head.substr(i);
            return out;
        }
        const auto keyEnd = skipToken(head, keyStart);
        const auto valueEnd = skipValue(head, keyEnd);
        const std::string key(head.substr(keyStart + 1, keyEnd - keyStart - 1));
        if (!keys.count(key)) out += head.substr(i, valueEnd - i);
        i = valueEnd;
    }
}

// Four random words of eight digits each, 32 hexadecimal digits or 16 bytes in all.
std::string newIdentifier() {
    std::random_device random;
    std::string out;
    char buffer[16];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(buffer, sizeof buffer, "%08X", unsigned(random()));
        out += buffer;
    }
    return out;
}

} // namespace

// Returns the number the object got and moves the counter on, so after the last object nextNumber
// is one above the highest number, which is what the new trailer's Size needs.
std::int64_t NewObjects::addObject(std::string_view body) {
    objects.emplace_back(nextNumber, Bytes(body));
    return nextNumber++;
}

// The prefix must be an open dictionary: the length and the closing brackets are added here.
// Length counts the data alone, not the line feed before "endstream".
std::int64_t NewObjects::addStream(std::string_view dictionaryPrefix, std::string_view data) {
    Bytes body(dictionaryPrefix);
    body += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body += data;
    body += "\nendstream";
    return addObject(body);
}

Trailer readTrailer(std::string_view pdf) {
    // The trailer is looked for in the last 2048 bytes, and searching backwards makes the latest
    // update's trailer win over earlier ones.
    const std::string_view tail = pdf.substr(pdf.size() > 2048 ? pdf.size() - 2048 : 0);
    const auto startxrefAt = tail.rfind("startxref");
    if (startxrefAt == std::string_view::npos) throw WriteError("no trailer");
    const auto after = nonEmptyLines(tail.substr(startxrefAt + 9));
    const auto startxref = after.empty() ? std::nullopt : integer(after.front());
    if (!startxref) throw WriteError("no trailer");
    const auto trailerAt = tail.rfind("trailer");
    // The keyword must end before startxref begins; otherwise the length computed below would wrap
    // around.
    if (trailerAt == std::string_view::npos || trailerAt + 7 > startxrefAt) throw WriteError("no trailer");
    const std::string dictionary(tail.substr(trailerAt + 7, startxrefAt - trailerAt - 7));
    const auto sizeValue = dictionaryValue("Size", dictionary);
    const auto size = sizeValue ? integer(*sizeValue) : std::nullopt;
    const auto root = firstWordAsInteger(dictionaryValue("Root", dictionary));
    if (!size || !root) throw WriteError("trailer has no Size or Root");
    Trailer trailer{*size, *root, firstWordAsInteger(dictionaryValue("Info", dictionary)), std::nullopt, *startxref};
    // Keeps the first of the two identifiers, and only in hexadecimal form. Without a match the id
    // stays unset and crossReferenceSection makes a new one.
    static const std::regex idPattern(R"(\/ID\s*\[\s*<([0-9A-Fa-f]+)>)");
    std::smatch m;
    if (std::regex_search(dictionary, m, idPattern)) trailer.id = m[1].str();
    return trailer;
}

std::map<std::int64_t, std::int64_t> readCrossReferenceTable(std::string_view pdf, std::int64_t startxref,
                                                             std::int64_t size) {
    if (startxref < 0 || startxref >= std::int64_t(pdf.size())) throw WriteError("bad startxref");
    // An entry takes 20 bytes, so a Size of 100 gives a window of 2064 bytes. Size comes from the
    // file: clamping it to the file's length first keeps the product from overflowing.
    const auto window = std::size_t(std::clamp<std::int64_t>(size, 0, std::int64_t(pdf.size())) * 20 + 64);
    const std::string_view text = pdf.substr(std::size_t(startxref), window);
    if (text.substr(0, 4) != "xref") throw WriteError("not a cross-reference table");
    std::map<std::int64_t, std::int64_t> offsets;
    const auto lines = nonEmptyLines(text);
    std::int64_t number = 0;
    std::int64_t left = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].substr(0, 7) == "trailer") break;
        const auto f = fields(lines[k]);
        // With no entries left to read, the line must open a subsection: "3 2" says that the next
        // two lines are objects 3 and 4. A line that isn't two integers ends the table.
        if (left == 0) {
            const auto first = f.size() == 2 ? integer(f[0]) : std::nullopt;
            const auto count = f.size() == 2 ? integer(f[1]) : std::nullopt;
            if (!first || !count) break;
            number = *first;
            left = *count;
            continue;
        }
        // Free entries are not stored, but they still advance the number, since an entry's number
        // follows from its place in the subsection.
        if (f.size() >= 3 && f[2] == "n")
            if (auto offset = integer(f[0])) offsets[number] = *offset;
        ++number;
        --left;
    }
    return offsets;
}

std::optional<std::string> readObject(std::string_view pdf, std::int64_t offset) {
    if (offset < 0 || offset >= std::int64_t(pdf.size())) return std::nullopt;
    const std::string_view text = pdf.substr(std::size_t(offset), 65536);
    const auto obj = text.find("obj");
    const auto endobj = text.find("endobj");
    // The first "obj" may be the tail of "endobj" itself, three characters into it; the last
    // condition catches that as well as a keyword out of order. An object that doesn't end within
    // the 65536 bytes read gives nothing.
    if (obj == std::string_view::npos || endobj == std::string_view::npos || endobj < obj + 3) return std::nullopt;
    return trimmed(text.substr(obj + 3, endobj - obj - 3));
}

// Adds three objects in a fixed order, as the intent has to name the profile's number. With a Size
// of 10 the profile is 10, the intent 11 and the metadata 12, and the result is "/Metadata 12 0 R
// /OutputIntents [ 11 0 R ]".
std::string metadataEntries(NewObjects& objects, const InfoFields& info, const std::optional<Provenance>& provenance) {
    const auto profile = readProfile();
    if (!profile) throw WriteError("no sRGB profile");
    const auto profileNumber = objects.addStream("<< /N 3 /Alternate /DeviceRGB", *profile);
    const auto intent = objects.addObject(
        "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB "
        "IEC61966-2.1) /RegistryName (http://www.color.org) /DestOutputProfile " +
        std::to_string(profileNumber) + " 0 R >>");
    const auto metadata = objects.addStream("<< /Type /Metadata /Subtype /XML", xmpPacket(info, provenance));
    return "/Metadata " + std::to_string(metadata) + " 0 R /OutputIntents [ " + std::to_string(intent) + " 0 R ]";
}

// Each attachment becomes a stream and then a file specification that refers to it; the name tree
// comes last. The mime type is coded by pdfName, but relationship goes in as it is and must
// already be a valid PDF name. Without attachments the result is empty and the catalog keeps its
// own names.
std::string embeddedFileEntries(const std::vector<Attachment>& attachments, NewObjects& objects,
                                std::chrono::system_clock::time_point now) {
    if (attachments.empty()) return {};
    const auto modified = pdfDate(now);
    std::vector<std::pair<std::string, std::int64_t>> specs;
    for (const auto& a : attachments) {
        const auto size = std::to_string(a.data.size());
        const auto stream = objects.addStream("<< /Type /EmbeddedFile /Subtype /" + pdfName(a.mime) +
                                                  " /Params << /Size " + size + " /ModDate (" + modified + ") >>",
                                              a.data);
        const auto token = pdfTextString(a.name);
        const auto streamRef = std::to_string(stream) + " 0 R";
        const auto spec = objects.addObject("<< /Type /Filespec /F " + token + " /UF " + token + " /Desc " + token +
                                            " /AFRelationship /" + a.relationship + " /EF << /F " + streamRef +
                                            " /UF " + streamRef + " >> >>");
        specs.emplace_back(a.name, spec);
    }
    auto sorted = specs;
    // A PDF name tree must have its keys in order. Equal names keep the order they were given in,
    // and the AF array below uses the unsorted list.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::string names;
    for (const auto& [name, spec] : sorted)
        names += (names.empty() ? "" : " ") + pdfTextString(name) + " " + std::to_string(spec) + " 0 R";
    const auto tree = objects.addObject("<< /EmbeddedFiles << /Names [ " + names + " ] >> >>");
    std::string af;
    for (const auto& [name, spec] : specs) af += (af.empty() ? "" : " ") + std::to_string(spec) + " 0 R";
    return " /Names " + std::to_string(tree) + " 0 R /AF [ " + af + " ]";
}

std::string pdfName(std::string_view text) {
    std::string out;
    char buffer[4];
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // The slash is among the coded characters, so "text/csv" becomes "text#2Fcsv" and stays a
        // single name.
        if (byte >= 33 && byte <= 126 && !std::strchr("#/()<>[]{}%", ch)) {
            out += ch;
            continue;
        }
        std::snprintf(buffer, sizeof buffer, "#%02X", byte);
        out += buffer;
    }
    return out;
}

// The keys to replace are read from the added text itself: each name there that is followed by
// white space. Old entries under them are removed first, because a key may occur only once in a
// dictionary; their values are replaced, not merged. The new entries go before the last closing
// brackets.
std::string rewriteCatalog(std::string_view catalog, std::string_view adding) {
    const auto close = catalog.rfind(">>");
    if (close == std::string_view::npos) throw WriteError("catalog isn't a dictionary");
    static const std::regex keyPattern(R"(\/([A-Za-z]+)\s)");
    std::set<std::string> keys;
    const std::string added(adding);
    for (std::sregex_iterator it(added.begin(), added.end(), keyPattern), end; it != end; ++it)
        keys.insert((*it)[1].str());
    return withoutKeys(catalog.substr(0, close), keys) + added + " " + std::string(catalog.substr(close));
}

// PDF/A wants a CIDToGIDMap in embedded fonts of this type, so fonts without one get Identity,
// inserted before their closing brackets. The bodies come back under their old numbers, for the
// update to write as newer versions. The catalog is passed over because incrementalUpdate rewrites
// it itself, and bodies with a stream are left alone.
std::vector<std::pair<std::int64_t, std::string>>
cidFontFixes(std::string_view pdf, const std::map<std::int64_t, std::int64_t>& offsets, std::int64_t root) {
    std::vector<std::pair<std::int64_t, std::string>> fixes;
    std::size_t fixed = 0;
    for (const auto& [number, offset] : offsets) {
        if (number == root) continue;
        const auto body = readObject(pdf, offset);
        if (!body || body->find("/CIDFontType2") == std::string::npos ||
            body->find("/CIDToGIDMap") != std::string::npos || body->find("stream") != std::string::npos)
            continue;
        const auto close = body->rfind(">>");
        if (close == std::string::npos) continue;
        // A file's objects don't overlap: a table whose entries share one object would have it
        // written again for each of them.
        fixed += body->size();
        if (fixed > pdf.size()) throw WriteError(overlappingObjects);
        fixes.emplace_back(number, body->substr(0, close) + "/CIDToGIDMap /Identity " + body->substr(close));
    }
    return fixes;
}

// Gives each object a subsection of its own, so the numbers need not be consecutive. Prev points
// at the old table, through which readers still find the objects this update doesn't touch.
std::string crossReferenceSection(std::vector<std::pair<std::int64_t, std::int64_t>> entries, std::int64_t size,
                                  std::int64_t root, std::optional<std::int64_t> info,
                                  const std::optional<std::string>& id, std::int64_t prev) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::string out = "xref\n";
    char buffer[32];
    for (const auto& [number, offset] : entries) {
        // An entry must be exactly 20 bytes long, which the space before the line feed completes:
        // offset 1234 gives "0000001234 00000 n " and the line end.
        std::snprintf(buffer, sizeof buffer, "%010lld 00000 n \n", static_cast<long long>(offset));
        out += std::to_string(number) + " 1\n" + buffer;
    }
    const auto identifier = id ? *id : newIdentifier();
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R";
    if (info) out += " /Info " + std::to_string(*info) + " 0 R";
    out += " /Prev " + std::to_string(prev) + " /ID [ <" + identifier + "> <" + identifier + "> ] >>\n";
    return out;
}

// Returns just the part to append. Its offsets hold only when it directly follows these same input
// bytes.
Bytes incrementalUpdate(std::string_view pdf, const std::vector<Attachment>& attachments, const InfoMap& info,
                        const std::optional<Provenance>& provenance, std::chrono::system_clock::time_point now) {
    const auto trailer = readTrailer(pdf);
    const auto offsets = readCrossReferenceTable(pdf, trailer.startxref, trailer.size);
    const auto catalogAt = offsets.find(trailer.root);
    const auto catalog = catalogAt == offsets.end() ? std::nullopt : readObject(pdf, catalogAt->second);
    if (!catalog) throw WriteError("no catalog");
    // Stays empty when the trailer names no information dictionary or it can't be read; the
    // creator, producer and dates are then left out of the XMP.
    std::string existingInfo;
    if (trailer.info && offsets.count(*trailer.info))
        existingInfo = readObject(pdf, offsets.at(*trailer.info)).value_or("");
    const auto fields = infoFields(existingInfo, info);
    // Numbering starts at the old Size, which is one above the highest number in use.
    NewObjects objects{trailer.size, {}};
    // Metadata objects take the first new numbers, the attachments the ones after them.
    auto entries = metadataEntries(objects, fields, provenance);
    entries += embeddedFileEntries(attachments, objects, now);
    const auto newCatalog = rewriteCatalog(*catalog, entries);
    const auto fontFixes = cidFontFixes(pdf, offsets, trailer.root);

    Bytes output;
    // The first object must start on a line of its own, so a missing line end is supplied and
    // counted in the offsets.
    if (pdf.empty() || pdf.back() != '\n') output += '\n';
    // Offsets count from the start of the input, which the update follows.
    const auto at = [&] { return std::int64_t(pdf.size() + output.size()); };
    std::vector<std::pair<std::int64_t, std::int64_t>> written;
    const auto append = [&](std::int64_t number, std::string_view body) {
        // The offset is taken before the object's header is added, as a cross-reference entry
        // points at the object number.
        written.emplace_back(number, at());
        output += std::to_string(number) + " 0 obj\n";
        output += body;
        output += "\nendobj\n";
    };
    // Written under its old number, the new catalog takes the place of the old one and Root stays
    // the same.
    append(trailer.root, newCatalog);
    for (const auto& [number, body] : fontFixes) append(number, body);
    for (const auto& [number, body] : objects.objects) append(number, body);
    // Taken before the section is appended, since startxref must point at the word "xref".
    const auto xrefOffset = at();
    output +=
        crossReferenceSection(written, objects.nextNumber, trailer.root, trailer.info, trailer.id, trailer.startxref);
    output += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    return output;
}

Bytes archive(std::string_view pdf, const std::vector<Attachment>& attachments, const InfoMap& info,
              const std::optional<Provenance>& provenance, std::chrono::system_clock::time_point now) {
    return std::string(pdf) + incrementalUpdate(pdf, attachments, info, provenance, now);
}

} // namespace qor::PDFAWriter
