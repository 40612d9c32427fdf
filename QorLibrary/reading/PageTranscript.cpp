/*
 * Builds the requests that put a page image before a language model and turns the answers into
 * PageElements. A reply goes through parse, which cuts it at newlines and hands each piece to
 * parseLine; a text that proves to be a JSON-like structure is then unfolded by StructuredReply
 * into several elements. Badly formed lines are kept as unboxed text where possible, so parsing
 * has no error path. The render functions write the form that parseLine reads, which is how a
 * first reading gets back into the second-look prompts.
 */
#include "reading/PageTranscript.h"

#include "base/ModelText.h"

#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <random>

namespace qor {

namespace {

using Tokens = std::vector<std::string>;

// Runs of spaces give no empty tokens, so joining the tokens again shrinks each run to one space.
// Tabs don't part tokens here.
Tokens splitAtSpaces(std::string_view text) {
    Tokens tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) tokens.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return tokens;
}

std::string joined(Tokens::const_iterator from, Tokens::const_iterator to) {
    std::string text;
    for (auto it = from; it != to; ++it) text += (it == from ? "" : " ") + *it;
    return text;
}

bool isTypeWord(const std::string& word) { return PageTranscript::lineTypes().contains(word); }

std::string settledType(const std::string& type) { return type == "printed" ? "print" : type; }

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional sign and ASCII digits within 64 bits.
std::optional<std::int64_t> integer(std::string_view token) {
    // The sign comes off a copy first, so only one is allowed: "+-5" leaves "-5", which is not all
    // digits.
    std::string_view digits = token;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    if (!allDigits(digits)) return std::nullopt;
    // from_chars accepts a minus but no plus, so the plus has to go before the call.
    if (token.starts_with('+')) token.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A number too long for 64 bits ends here as no integer, and its line is then read as having
    // no box.
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// The size test must come first, since all_of would read past the end of a shorter list.
bool firstFourAreIntegers(const Tokens& tokens) {
    return tokens.size() >= 4 &&
           std::all_of(tokens.begin(), tokens.begin() + 4, [](const std::string& t) { return integer(t).has_value(); });
}

// Walks whole UTF-8 characters, so accented and non-Latin letters count. Ill-formed bytes make c
// negative, which is no letter. An empty text is refused, which keeps "|Total" from being read as
// a type and its bar.
bool lettersOrUnderscores(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c != '_' && !u_isUAlphabetic(c)) return false;
    }
    return !text.empty();
}

// x10, 10, and 10 all stand for 10: a leading label letter and one trailing comma go.
std::optional<std::string> coordinate(std::string token, char label) {
    // One label and one comma go at most: "x10," becomes "10", while "xx10" and "-10" are refused.
    if (token.starts_with(label)) token.erase(0, 1);
    if (token.ends_with(',')) token.pop_back();
    if (!allDigits(token)) return std::nullopt;
    return token;
}

// Repairs decorated box numbers so that firstFourAreIntegers can accept them. It is all or
// nothing: the work is done on a copy, and one token that is no coordinate gives the tokens back
// as they came, since the line may be plain text. "x10, y20, x30, y40|Total" becomes 10, 20, 30,
// 40 and "|Total".
Tokens cleanCoordinates(const Tokens& tokens) {
    if (tokens.size() < 4) return tokens;
    Tokens cut = tokens;
    // Text glued to the fourth number becomes a token of its own, bar included; parseLine removes
    // that bar later.
    const std::size_t bar = cut[3].find('|');
    if (bar != std::string::npos && bar > 0) {
        cut.insert(cut.begin() + 4, cut[3].substr(bar));
        cut[3].erase(bar);
    }
    // Without a fifth token there is no text for the box to belong to, so labelled numbers alone
    // stay as they were.
    if (cut.size() == 4) return tokens;
    static constexpr std::array<char, 4> labels{'x', 'y', 'x', 'y'};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto clean = coordinate(cut[i], labels[i]);
        if (!clean) return tokens;
        cut[i] = *clean;
    }
    return cut;
}

// The fallback for a line without a usable box. Leading integers are skipped, and if the token
// after them is a known type glued to a bar, they are dropped as a broken box: "10 20 print|Total
// 5" gives type print and text "Total 5". Otherwise the whole line is kept as type text, numbers
// included.
std::optional<PageElement> unboxedLine(const Tokens& tokens, std::string_view line) {
    auto it = std::find_if(tokens.begin(), tokens.end(), [](const std::string& t) { return !integer(t); });
    if (it != tokens.end()) {
        const std::size_t bar = it->find('|');
        if (bar != std::string::npos && isTypeWord(it->substr(0, bar))) {
            Tokens rest{it->substr(bar + 1)};
            rest.insert(rest.end(), it + 1, tokens.end());
            const std::string text(trimSpacesAndTabs(joined(rest.begin(), rest.end())));
            if (text.empty()) return std::nullopt;
            return PageElement{text, std::nullopt, settledType(it->substr(0, bar))};
        }
    }
    return PageElement{std::string(line), std::nullopt, "text"};
}

// A small model sometimes answers with a structure instead of lines:
// "{'header': ['Hollis Hardware', '04/19/2025'], 'rows': [['Cordless drill', '89.99']]}". Its
// strings and numbers are the page's words: each scalar is a line, and a list of scalars within a
// list is a table's row, its cells parted by tabs. Keys name no printed words and are dropped. A
// structure cut short by the token limit is closed where it ends; anything left after it makes the
// text no structure ("[1] Total 12.30").
class StructuredReply {
public:
    explicit StructuredReply(std::string_view text) : text(text) {}

    // Good for one call per object, since parsing moves at along and gives out away. An empty
    // result tells parse to keep the element's text as it stands, which covers plain text and a
    // structure that holds no words.
    std::vector<std::string> lines() {
        skipSpaces();
        if (at >= text.size() || (text[at] != '{' && text[at] != '[')) return {};
        // For "[1] Total 12.30" value succeeds but text is left over, so looseStrings gets its
        // turn, finds no quote and returns nothing. Whatever value had put into out by then is
        // abandoned.
        const bool whole = value(false) && (skipSpaces(), at >= text.size());
        if (whole) return std::move(out);
        return looseStrings();
    }

private:
    // A value ends at a comma, its list's close or the end of a cut reply.
    bool separatorNext(char close) {
        // Notices a quote that closed too early: in "['it's here']" scalar stops after "it", and
        // the s that follows makes value fail. looseStrings then finds "it's here".
        skipSpaces();
        return at >= text.size() || text[at] == ',' || text[at] == close;
    }
    static bool structural(char c) { return std::string_view("{}[],:").find(c) != std::string_view::npos; }
    // The next sign after the spaces from `from`, or 0 at the end.
    char nextSign(std::size_t from) const {
        while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
        return from < text.size() ? text[from] : '\0';
    }
    // A structure whose quotes don't pair ("'VISA****4417\", ..."): a string begins at a quote after
    // a structural sign and ends at a quote before one, whichever quotes they are; an apostrophe
    // within a word ends none. A string before ":" is a key.
    std::vector<std::string> looseStrings() const {
        std::vector<std::string> strings;
        bool afterSign = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if ((c == '\'' || c == '"') && afterSign) {
                std::size_t end = i + 1;
                // If no quote qualifies, end reaches the end of the text and the rest becomes the
                // last string, as in a reply cut short.
                for (; end < text.size(); ++end) {
                    const char after = nextSign(end + 1);
                    if ((text[end] == '\'' || text[end] == '"') && (after == '\0' || structural(after))) break;
                }
                const std::string_view word = trimSpacesAndTabs(text.substr(i + 1, end - i - 1));
                if (!word.empty() && nextSign(end + 1) != ':') strings.emplace_back(word);
                // Jumps to the closing quote, so quotes within the string are not looked at again.
                i = end;
                afterSign = false;
                continue;
            }
            if (structural(c))
                afterSign = true;
            else if (c != ' ' && c != '\t')
                afterSign = false;
        }
        return strings;
    }

    // Bounds the recursion of value, so a long run of opening brackets can't exhaust the stack.
    // Deeper text fails there and goes to looseStrings, which doesn't recurse.
    static constexpr int deepest = 32;

    void skipSpaces() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
    }
    // Reads a key or a value, quoted or not. Finding nothing gives nullopt and fails the parse,
    // whereas an empty quoted string is returned as such, because it is a proper value that value
    // then drops.
    std::optional<std::string> scalar() {
        skipSpaces();
        if (at >= text.size()) return std::nullopt;
        const char quote = text[at];
        std::string word;
        if (quote == '\'' || quote == '"') {
            for (++at; at < text.size() && text[at] != quote; ++at) {
                // The backslash is dropped and the next character taken as it is, so an escaped
                // quote doesn't end the string.
                if (text[at] == '\\' && at + 1 < text.size()) ++at;
                word += text[at];
            }
            if (at < text.size()) ++at;
            return word;
        }
        // An unquoted run stops at a structural sign, so an unquoted 12:30 yields 12, and the
        // colon then fails separatorNext.
        while (at < text.size() && std::string_view("{}[]:,").find(text[at]) == std::string_view::npos)
            word += text[at++];
        const std::string_view trimmed = trimSpacesAndTabs(word);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    // A row's cells where `row` is given, else lines of their own.
    bool value(bool inList, std::vector<std::string>* row = nullptr) {
        skipSpaces();
        // The reply stopped right after a key's colon, which counts as cut short and not as
        // broken.
        if (at >= text.size()) return true;
        const char open = text[at];
        if (open != '{' && open != '[') {
            std::optional<std::string> word = scalar();
            if (!word) return false;
            // Blank and null values are no printed words, but they count as read, so parsing goes
            // on.
            if (word->empty() || *word == "null" || *word == "None") return true;
            if (row)
                row->push_back(std::move(*word));
            else
                out.push_back(std::move(*word));
            return true;
        }
        // A failure needn't restore depth or at, because the first false ends the whole parse.
        if (++depth > deepest) return false;
        ++at;
        std::vector<std::string> cells;
        // Only a list directly inside a list is a row. In 'rows': [['Cordless drill', '89.99']]
        // the outer list is read with inList false and the inner one with true, so its two scalars
        // meet in cells. The list under 'header' has inList false, so its scalars become two
        // lines.
        const bool leafList = open == '[' && inList;
        const char close = open == '{' ? '}' : ']';
        for (;;) {
            skipSpaces();
            // The callers find the same end of text and stop too, so the cells gathered so far are
            // still written out on each level.
            if (at >= text.size()) break;
            if (text[at] == close) {
                ++at;
                break;
            }
            if (text[at] == ',') {
                ++at;
                continue;
            }
            if (open == '{') {
                // The key, then its value.
                if (!scalar()) return false;
                skipSpaces();
                if (at >= text.size() || text[at] != ':') return false;
                ++at;
                if (!value(false) || !separatorNext(close)) return false;
                continue;
            }
            const bool nested = text[at] == '{' || text[at] == '[';
            if (!value(true, leafList && !nested ? &cells : nullptr) || !separatorNext(close)) return false;
        }
        // Nested values have already gone to out by now, ahead of this row. Empty words never
        // reach cells, so line.empty() holds for the first cell only.
        if (!cells.empty()) {
            std::string line;
            for (const std::string& cell : cells) line += (line.empty() ? "" : "\t") + cell;
            out.push_back(std::move(line));
        }
        --depth;
        return true;
    }

    std::string_view text;
    std::size_t at = 0;
    int depth = 0;
    std::vector<std::string> out;
};

std::string upperHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

GenerateRequest imageRequest(const std::string& prompt, const Bytes& image, std::int64_t maxTokens, float temperature,
                             bool stopOnRepeat) {
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {ChatMessage{"user", prompt}};
    request.image = image;
    request.maxTokens = maxTokens;
    request.temperature = temperature;
    request.repeatPenalty = 1.1f;
    request.stopOnRepeat = stopOnRepeat;
    return request;
}

// The search resumes behind the inserted text, so a replacement that holds the placeholder neither
// loops nor is replaced again.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& with) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + with.size()))
        text.replace(at, placeholder.size(), with);
}

} // namespace

// parseLine takes apart the form asked for here, so the two must change together. "(no text)" has
// to stay equal to noText. The bars between table cells survive because parseLine looks for its
// separator only at the start of what follows the box.
const char* const PageTranscript::readPrompt =
    "Read ALL the text on this page image, printed and handwritten. Handwriting is often the "
    "most important content: scan margins, corners, between lines, form fields, blanks, "
    "signature lines, checkboxes, writing over printed text, and any sideways or diagonal "
    "writing.\n"
    "Output one line per visual line of text, in reading order (top to bottom, left to right, "
    "column by column), in exactly this form:\n"
    "x1 y1 x2 y2 type|text\n"
    "x1 y1 x2 y2 is the box around that line's glyphs in 0-1000 page coordinates, (0,0) at "
    "the top-left and (1000,1000) at the bottom-right, tight on all four sides; a rotated or "
    "sideways line gets the upright rectangle around its glyphs, its text in reading order.\n"
    "type is one of: print, handwritten, signature, stamp, mark.\n"
    "- print: any machine-printed or typed line (titles, headings, labels, values, "
    "paragraphs, headers, footers, page numbers, barcodes, table headers and table rows).\n"
    "- handwritten: any words, numbers, dates or notes written by hand, even next to a "
    "printed label. Handwriting always wins over print; a handwritten correction over printed "
    "text is two lines (the printed text first, then the handwritten line).\n"
    "- signature: handwritten signatures and handwritten initials.\n"
    "- stamp: inked rubber or digital stamps (PAID, RECEIVED, COPY, postmarks).\n"
    "- mark: checkmarks, X marks, circles, arrows, underlines and strike-throughs, named in "
    "words as the text (checkmark, X, circle, arrow, underline, strikethrough).\n"
    "Keep a label and its value on one line when they share the line, like \"Invoice #: 4471\"; "
    "an empty form field is just its label, never an invented value. Keep currency symbols, "
    "minus signs and parentheses on their amounts. For any rows-and-columns table (grid lines "
    "or not), output its header and each row, totals included, as one print line with cells "
    "separated by \" | \", keeping an empty cell as an empty space between bars so every row "
    "has the same number of cells. Transcribe exactly; write [unclear] for a word you cannot "
    "read and [illegible] for a line you cannot read at all, and still give its box: never "
    "leave out a line, single letter or mark because it is hard to read. Charts and bar "
    "graphs: output their axis labels and bar values once each, never repeat them. If the "
    "page has no text at all, output exactly: (no text)\n"
    "Output nothing but these lines.";
// handwritingRequest appends the lines below this text and writes "handwritten" as the type of
// each, whatever the element's own type, to match the form named here.
const char* const PageTranscript::handwritingPrompt =
    "Below is a first reading of the handwritten lines with numbers on this page image, each "
    "as `x1 y1 x2 y2 handwritten|text`. Look at the page again and check every handwritten "
    "character carefully: each digit (0/6/8, 1/7, 3/8, 4/9, 5/6), decimal points and commas, "
    "slashes and dashes in dates, and currency or minus signs. Report what is actually "
    "written on the page, never changing a visible digit to make totals agree. Output the "
    "same lines, same boxes and order, with any corrected text. Output nothing else.";
// numbersRequest finds both placeholders by their exact spelling.
const char* const PageTranscript::numbersPrompt =
    "Below is a first reading of the lines with numbers on this page image, each as `x1 y1 x2 "
    "y2 type|text`. The document's figures, read this way, don't agree: {mismatch} Look at "
    "the page image again and re-read every number in these lines character by character: "
    "each digit (0/6/8, 1/7, 3/8, 4/9, 5/6), decimal points and commas, and minus signs and "
    "parentheses. Report what is actually printed or written on the page, even if the "
    "document's own math still does not add up: never change a visible digit to make totals "
    "agree. {answer}";
const char* const PageTranscript::picturePrompt =
    "This is a picture cut from a page of a document. Describe it in one short paragraph of "
    "plain text: what it shows, every word printed in it exactly as printed, and for a chart "
    "or graph its title, its axes and their units, and its key numbers. Describe only what is "
    "visible; never guess a name, place or number. No opening phrase, no Markdown.";
const char* const PageTranscript::allLinesAnswer =
    "Output the same lines, same boxes, types and order, with any corrected text. Output "
    "nothing else.";
// The reply may then be empty, and an empty result from parse means no corrections, not an unread
// page.
const char* const PageTranscript::correctionsAnswer =
    "Output only the lines you correct, each with its box and type as given and its corrected "
    "text. If no line needs a correction, output nothing. Output nothing else.";

// Matching is exact, so "Print" is no type word. The list decides where no box precedes the type
// or no bar follows it; between a box and a bar, parseLine takes other words as well.
const std::unordered_set<std::string>& PageTranscript::lineTypes() {
    static const std::unordered_set<std::string> types{
        "print", "printed",     "handwritten", "signature", "stamp",        "mark",      "initials",
        "title", "heading",     "paragraph",   "list_item", "table_header", "table_row", "label",
        "value", "page_number", "header",      "footer",    "barcode",      "separator"};
    return types;
}

std::string PageTranscript::requestID() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 on success only. The fallback generator is kept per thread, so it needs
    // no lock, and is seeded once in each thread that gets here.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        thread_local std::mt19937_64 fallback{std::random_device{}()};
        for (auto& byte : bytes) byte = static_cast<unsigned char>(fallback());
    }
    // Marks the id as a random UUID: byte 6 gets version 4 in its high half and byte 8 the variant
    // bits 10, so 0xFF becomes 0x4F and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = upperHex(bytes.data(), bytes.size());
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// Of the image requests here, this one alone stops on repeats and leaves length and temperature to
// the caller; the others run at temperature 0 with a fixed limit.
GenerateRequest PageTranscript::readRequest(const Bytes& image, std::int64_t maxTokens, float temperature) {
    return imageRequest(readPrompt, image, maxTokens, temperature, true);
}

GenerateRequest PageTranscript::pictureRequest(const Bytes& image) {
    return imageRequest(picturePrompt, image, 384, 0, false);
}

GenerateRequest PageTranscript::handwritingRequest(const Bytes& image, const std::vector<PageElement>& lines) {
    return imageRequest(std::string(handwritingPrompt) + "\n\n" + render(lines, "handwritten"), image, 1024, 0, false);
}

GenerateRequest PageTranscript::numbersRequest(const Bytes& image, const std::vector<PageElement>& lines,
                                               const std::string& mismatch, bool onlyCorrections) {
    std::string prompt = numbersPrompt;
    // The answer goes in first, so a mismatch text that itself holds "{answer}" keeps it.
    replaceAll(prompt, "{answer}", onlyCorrections ? correctionsAnswer : allLinesAnswer);
    replaceAll(prompt, "{mismatch}", mismatch);
    return imageRequest(prompt + "\n\n" + render(lines), image, 4096, 0, false);
}

// Each line stands for itself, so a structure spread over several lines is not put together again.
// Elements unfolded from one structure share the box and type of their line.
std::vector<PageElement> PageTranscript::parse(std::string_view reply) {
    std::vector<PageElement> elements;
    std::size_t at = 0;
    while (at < reply.size()) {
        // The last line may lack a newline; find then gives npos, and min turns that into the end
        // of the reply.
        const std::size_t end = std::min(reply.find('\n', at), reply.size());
        if (end > at) {
            if (auto element = parseLine(reply.substr(at, end - at))) {
                std::vector<std::string> lines = StructuredReply(element->text).lines();
                if (lines.empty())
                    elements.push_back(std::move(*element));
                else
                    for (std::string& line : lines) elements.push_back({std::move(line), element->box, element->type});
            }
        }
        at = end + 1;
    }
    return elements;
}

// Reads a line in stages: a type word that may come first, four numbers, then a type and the text.
// A line whose numbers can't be read goes to unboxedLine. nullopt means there is nothing to keep:
// a blank line, a bare code fence, the no-text answer or a box without words.
std::optional<PageElement> PageTranscript::parseLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = trimSpacesAndTabs(line);
    if (trimmed.empty() || trimmed == "```" || trimmed == noText) return std::nullopt;
    const Tokens all = splitAtSpaces(trimmed);

    Tokens tokens;
    std::optional<std::string> leadingType;
    if (isTypeWord(all.front())) {
        // A type in front counts only when a full box follows, as in "stamp 10 20 30 40 PAID". In
        // "title page 3" the word may belong to the page, so the tokens are read again from the
        // first.
        Tokens rest = cleanCoordinates(Tokens(all.begin() + 1, all.end()));
        if (firstFourAreIntegers(rest)) {
            tokens = std::move(rest);
            leadingType = settledType(all.front());
        }
    }
    if (!leadingType) tokens = cleanCoordinates(all);
    if (!firstFourAreIntegers(tokens)) return unboxedLine(tokens, trimmed);

    Box box;
    // Values outside the page are pulled in: -3 becomes 0 and 1004 becomes 1000. The dereference
    // relies on the firstFourAreIntegers test above.
    for (std::size_t i = 0; i < 4; ++i) box.push_back(std::clamp<std::int64_t>(*integer(tokens[i]), 0, 1000));
    tokens.erase(tokens.begin(), tokens.begin() + 4);
    if (tokens.empty()) return std::nullopt;

    std::string type = "text";
    bool barConsumed = false;
    const std::size_t bar = tokens.front().find('|');
    if (bar != std::string::npos) {
        const std::string before = tokens.front().substr(0, bar);
        const std::string after = tokens.front().substr(bar + 1);
        // A word of letters or underscores counts as the type even when lineTypes doesn't list it.
        // "12.30|5" fails the test and stays whole as text.
        if (lettersOrUnderscores(before)) {
            type = before;
            tokens.erase(tokens.begin());
            if (!after.empty()) tokens.insert(tokens.begin(), after);
            barConsumed = true;
        }
    } else if (isTypeWord(tokens.front())) {
        type = tokens.front();
        tokens.erase(tokens.begin());
    }

    std::string text = joined(tokens.begin(), tokens.end());
    // Removes a separator still in front, as in "print | Total" or "10 20 30 40|Total". Once the
    // bar has been used, a leading bar belongs to the text: "print||5" keeps "|5", a table row
    // whose first cell is empty.
    if (!barConsumed && text.starts_with('|')) text.erase(0, 1);
    text = std::string(trimSpacesAndTabs(text));
    if (text.empty()) return std::nullopt;
    type = settledType(type);
    // The type in front wins over the vaguer text and print, while a more specific one after the
    // box stays: "print 1 2 3 4 stamp|PAID" is a stamp. settledType has to run first so that
    // "printed" counts as print.
    if (leadingType && (type == "text" || type == "print")) type = *leadingType;
    return PageElement{text, box, type};
}

// Without a box the line starts with a space, which parseLine trims before unboxedLine reads the
// type and text back.
std::string PageTranscript::renderLine(const PageElement& element, const std::optional<std::string>& type) {
    std::string line;
    if (element.box) {
        for (std::size_t i = 0; i < element.box->size(); ++i)
            line += (i ? " " : "") + std::to_string((*element.box)[i]);
    }
    return line + " " + type.value_or(element.type) + "|" + element.text;
}

// No newline follows the last line, and an empty list gives an empty text.
std::string PageTranscript::render(const std::vector<PageElement>& elements, const std::optional<std::string>& type) {
    std::string text;
    for (std::size_t i = 0; i < elements.size(); ++i) text += (i ? "\n" : "") + renderLine(elements[i], type);
    return text;
}

} // namespace qor
