#include "QorPages/ContentBounds.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/PageGeometry.h"
#include "QorPages/PdfLimits.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

namespace {

// Ends a stream's decoding early; qpdf may take it for a failure of its own, so whatever was
// learnt is kept before it is thrown.
struct Stop : std::exception {};

// Nesting of forms drawn by forms past which nothing more is counted: the document's limits
// refuse forms nested deeper before a page is read.
constexpr int maxFormDepth = 32;

enum class ByteClass : unsigned char { regular, white, delimiter };

// Looked up rather than compared: every byte of a page's content passes through here.
constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (const unsigned char c : {0, 9, 10, 12, 13, 32}) classes[c] = ByteClass::white;
    for (const unsigned char c : std::string_view("()<>[]{}/%")) classes[c] = ByteClass::delimiter;
    return classes;
}();

bool isWhite(unsigned char c) { return byteClasses[c] == ByteClass::white; }

bool isDelimiter(unsigned char c) { return byteClasses[c] == ByteClass::delimiter; }

bool isPathSegment(std::string_view op) {
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

std::vector<QPDFObjectHandle> streamsOf(QPDFObjectHandle content) {
    if (content.isArray()) return content.getArrayAsVector();
    return {content};
}

// Counts the bytes a stream decodes to, up to a limit.
class Measured final : public Pipeline {
public:
    explicit Measured(std::size_t limit) : Pipeline("measured", nullptr), limit_(limit) {}
    void write(unsigned char const*, size_t length) override {
        size_ += length;
        if (size_ > limit_) {
            beyond = true;
            throw Stop();
        }
    }
    void finish() override {}
    bool beyond = false;

private:
    std::size_t limit_;
    std::size_t size_ = 0;
};

bool decodesPast(QPDFObjectHandle stream, std::size_t limit) {
    if (!stream.isStream()) return false;
    Measured measured(limit);
    try {
        stream.pipeStreamData(&measured, 0, qpdf_dl_generalized, true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A stream that cannot be decoded is not read by the engines either.
    }
    return measured.beyond;
}

// The glyphs a Type 1 font program declares in its encrypted part ("/CharStrings 300 dict"), read
// as the part is decrypted; nothing when it names none. FreeType and poppler size tables by it.
std::optional<std::int64_t> type1Glyphs(std::string_view program) {
    const auto start = program.find("eexec");
    if (start == std::string_view::npos) return std::nullopt;
    // One line end or blank ends the keyword; what follows may be any byte.
    auto at = start + 5;
    if (program.substr(at, 2) == "\r\n")
        at += 2;
    else if (at < program.size() && std::strchr("\r\n \t", program[at]) && program[at] != '\0')
        ++at;
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const bool hex = at + 4 <= program.size() &&
                     std::all_of(program.begin() + std::ptrdiff_t(at), program.begin() + std::ptrdiff_t(at + 4), isHex);
    const std::string_view key = "/CharStrings";
    std::uint16_t r = 55665;
    std::string recent;
    std::optional<std::int64_t> count;
    bool counting = false;
    std::size_t skipped = 0;
    const auto plain = [&](unsigned char cipher) {
        const auto c = static_cast<unsigned char>(cipher ^ (r >> 8));
        r = static_cast<std::uint16_t>((cipher + r) * 52845u + 22719u);
        return c;
    };
    const auto take = [&](unsigned char c) {
        if (skipped < 4) return ++skipped, false; // the random bytes that start the part
        if (counting) {
            if (c >= '0' && c <= '9') {
                count = std::min<std::int64_t>(count.value_or(0) * 10 + (c - '0'), std::int64_t(1) << 40);
                return false;
            }
            if (count || (c != ' ' && c != '\t' && c != '\r' && c != '\n')) return true;
            return false;
        }
        recent += char(c);
        if (recent.size() > key.size()) recent.erase(0, 1);
        counting = recent == key;
        return false;
    };
    const auto nibble = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
    };
    for (int high = -1; at < program.size(); ++at) {
        unsigned char cipher = static_cast<unsigned char>(program[at]);
        if (hex) {
            if (!isHex(program[at])) continue;
            if (high < 0) {
                high = nibble(program[at]);
                continue;
            }
            cipher = static_cast<unsigned char>(high * 16 + nibble(program[at]));
            high = -1;
        }
        if (take(plain(cipher))) break;
    }
    return count;
}

// Entries of a width table, counting those of the arrays within it.
std::int64_t entries(QPDFObjectHandle table) {
    if (!table.isArray()) return 0;
    std::int64_t count = table.getArrayNItems();
    for (int i = 0; i < table.getArrayNItems() && count <= maxWidths; ++i) {
        auto item = table.getArrayItem(i);
        if (item.isArray()) count += item.getArrayNItems();
    }
    return count;
}

std::int64_t saturated(double value) {
    if (!(value > 0)) return 0;
    return value >= 1e15 ? std::int64_t(1e15) : std::int64_t(value);
}

} // namespace

// Tokens of a content stream as they pass, a byte at a time: strings, comments and an inline
// image's data are skipped, and only what the bounds count is looked at.
class ContentCounter final : public Pipeline {
public:
    ContentCounter(ContentBounds& bounds, QPDFObjectHandle resources, int formDepth, const Deadline& deadline)
        : Pipeline("content bounds", nullptr), bounds_(bounds), resources_(std::move(resources)), formDepth_(formDepth),
          deadline_(deadline) {}

    void write(unsigned char const* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            // Most of a page of text is its strings, whose other bytes change nothing.
            if (state_ == State::string && !escaped_)
                while (i < length && data[i] != '\\' && data[i] != '(' && data[i] != ')') ++i;
            if (i < length) step(data[i]);
        }
        passed_ += length;
        if (passed_ >= nextLook_) {
            nextLook_ = passed_ + (std::size_t(1) << 20);
            if (deadline_.passed()) {
                stopped = true;
                throw Stop();
            }
        }
    }
    // Each stream of a page's content ends a token; the next one goes on from there.
    void finish() override { step('\n'); }

    ContentBounds::Counts counts;
    bool stopped = false;

private:
    enum class State { normal, comment, string, hex, name, lessThan, greaterThan, imageData };

    void step(unsigned char c) {
        switch (state_) {
        case State::comment:
            if (c == '\r' || c == '\n') state_ = State::normal;
            return;
        case State::string:
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '(')
                ++parentheses_;
            else if (c == ')' && --parentheses_ == 0)
                state_ = State::normal;
            return;
        case State::hex:
            if (c == '>') state_ = State::normal;
            return;
        case State::lessThan:
            state_ = c == '<' ? State::normal : c == '>' ? State::normal : State::hex;
            if (c == '<') key_.clear(); // a dictionary is the key's value
            return;
        case State::greaterThan:
            state_ = State::normal;
            if (c == '>') return;
            break;
        case State::imageData:
            // The data ends at EI between white space and white space or a delimiter.
            if (recent_[1] == 'E' && recent_[2] == 'I' && isWhite(recent_[0]) && (isWhite(c) || isDelimiter(c))) {
                state_ = State::normal;
                break;
            }
            recent_[0] = recent_[1];
            recent_[1] = recent_[2];
            recent_[2] = c;
            return;
        case State::name:
            if (!isWhite(c) && !isDelimiter(c)) {
                keep(c);
                return;
            }
            state_ = State::normal;
            name();
            tokenSize_ = 0;
            break;
        case State::normal:
            break;
        }
        if (isWhite(c)) return word();
        if (!isDelimiter(c)) return keep(c);
        word();
        if (c == '%') state_ = State::comment;
        if (c == '(') {
            state_ = State::string;
            parentheses_ = 1;
        }
        if (c == '<') state_ = State::lessThan;
        if (c == '>') state_ = State::greaterThan;
        if (c == '/') state_ = State::name;
    }

    // Tokens longer than any operator or number are cut: they are neither.
    void keep(unsigned char c) {
        if (tokenSize_ < sizeof token_) token_[tokenSize_++] = char(c);
    }

    // The name just read, its slash put back.
    void name() {
        const std::string_view text(token_, tokenSize_);
        if (!inImageDictionary_) {
            lastName_.assign(1, '/').append(text);
            return;
        }
        if (key_.empty())
            key_.assign(1, '/').append(text);
        else
            key_.clear(); // a name as a key's value
    }

    void word() {
        if (tokenSize_ == 0) return;
        const std::string_view text(token_, tokenSize_);
        tokenSize_ = 0;
        const char first = text[0];
        if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
            if (inImageDictionary_ && !key_.empty()) {
                auto& value = imageValues_[key_];
                value = std::max(value, saturated(std::strtod(std::string(text).c_str(), nullptr)));
                key_.clear();
            }
            return;
        }
        if (text == "true" || text == "false" || text == "null") {
            key_.clear();
            return;
        }
        if (inImageDictionary_) {
            if (text == "ID") imageDataBegins();
            return;
        }
        run(text);
        lastName_.clear();
    }

    void run(std::string_view op) {
        if (op == "q") {
            ++depth_;
            counts.nesting = std::max(counts.nesting, depth_);
            if (depth_ > maxNesting) stop("nests its graphics states more than 1,000 levels deep");
        } else if (op == "Q") {
            depth_ = std::max(0, depth_ - 1);
        } else if (isPathSegment(op)) {
            if (++counts.segments > maxPathSegments) stop("draws more than 2,000,000 path segments");
        } else if (op == "BI") {
            inImageDictionary_ = true;
            imageValues_.clear();
            key_.clear();
        } else if (op == "Do" && !lastName_.empty()) {
            drawForm(lastName_);
        }
    }

    std::int64_t imageValue(const char* shortKey, const char* longKey, std::int64_t absent) const {
        std::int64_t out = -1;
        for (const char* key : {shortKey, longKey})
            if (auto found = imageValues_.find(key); found != imageValues_.end()) out = std::max(out, found->second);
        return out < 0 ? absent : out;
    }

    void imageDataBegins() {
        inImageDictionary_ = false;
        state_ = State::imageData;
        recent_[0] = recent_[1] = recent_[2] = 0;
        const auto width = imageValue("/W", "/Width", 0);
        const auto height = imageValue("/H", "/Height", 0);
        if (width > PdfLimits::maxSide || height > PdfLimits::maxSide || width * height > PdfLimits::maxPixels)
            stop("holds an image of more pixels than an image may have");
        if (imageValue("/Predictor", "/Predictor", 1) > 1 &&
            !PdfLimits::predictorRow(imageValue("/Columns", "/Columns", 1), imageValue("/Colors", "/Colors", 1),
                                     imageValue("/BPC", "/BitsPerComponent", 8)))
            stop("holds an image whose rows are longer than an image's row may be");
    }

    // Forms are counted once the content has passed: qpdf may not read one stream while it pipes
    // another.
    void drawForm(const std::string& name) {
        auto& use = forms_[name];
        ++use.times;
        use.depth = std::max(use.depth, depth_);
    }

public:
    // Adds what the forms the content drew cost, each as many times as it was drawn.
    void countForms() {
        if (formDepth_ >= maxFormDepth || !resources_.isDictionary()) return;
        auto xobjects = resources_.getKey("/XObject");
        if (!xobjects.isDictionary()) return;
        for (const auto& [name, use] : forms_) {
            auto object = xobjects.getKey(name);
            if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
            const auto drawn = bounds_.form(object, resources_, formDepth_ + 1, deadline_);
            if (drawn.beyond) return exceeded(*drawn.beyond);
            // A form is drawn in a graphics state of its own.
            counts.nesting = std::max(counts.nesting, use.depth + 1 + drawn.nesting);
            if (counts.nesting > maxNesting) return exceeded("nests its graphics states more than 1,000 levels deep");
            counts.segments += use.times * drawn.segments;
            if (counts.segments > maxPathSegments) return exceeded("draws more than 2,000,000 path segments");
        }
    }

private:
    struct FormUse {
        std::int64_t times = 0;
        int depth = 0; // the deepest nesting it was drawn at
    };

    void exceeded(const std::string& why) {
        counts.beyond = why;
        stopped = true;
    }

    [[noreturn]] void stop(const std::string& why) {
        exceeded(why);
        throw Stop();
    }

    ContentBounds& bounds_;
    QPDFObjectHandle resources_;
    const int formDepth_;
    const Deadline& deadline_;
    State state_ = State::normal;
    char token_[64] = {};
    std::size_t tokenSize_ = 0;
    bool escaped_ = false;
    int parentheses_ = 0;
    int depth_ = 0;
    std::string lastName_;
    bool inImageDictionary_ = false;
    std::string key_;
    std::map<std::string, std::int64_t> imageValues_;
    unsigned char recent_[3] = {0, 0, 0};
    std::size_t passed_ = 0;
    std::size_t nextLook_ = std::size_t(1) << 20;
    std::map<std::string, FormUse> forms_;
};

ContentBounds::Counts ContentBounds::counted(QPDFObjectHandle content, QPDFObjectHandle resources, int formDepth,
                                             const Deadline& deadline) {
    ContentCounter counter(*this, std::move(resources), formDepth, deadline);
    for (auto& stream : streamsOf(content)) {
        if (!stream.isStream()) continue;
        try {
            stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A stream that cannot be decoded any further is drawn as far as it decodes.
        }
        if (counter.stopped) break;
    }
    if (!counter.stopped) counter.countForms();
    return counter.counts;
}

ContentBounds::Counts ContentBounds::form(QPDFObjectHandle object, QPDFObjectHandle inherited, int formDepth,
                                          const Deadline& deadline) {
    const auto id = object.getObjGen();
    if (auto known = forms_.find(id); known != forms_.end()) return known->second;
    // A form that draws itself is drawn once by the engines.
    if (!formsOpen_.insert(id).second) return {};
    auto own = object.getDict().getKey("/Resources");
    auto resources = own.isDictionary() ? own : inherited;
    auto counts = counted(object, resources, formDepth, deadline);
    if (!counts.beyond) counts.beyond = fontsBeyond(resources, deadline);
    formsOpen_.erase(id);
    if (!deadline.passed()) forms_[id] = counts;
    return counts;
}

// What a font's glyphs cost before any is laid out: as many as an embedded Type 1 program declares,
// the widths the font lists, and what its Type 3 glyphs draw, each counted as a form is. The glyph
// counts of TrueType, OpenType and CFF programs are 16-bit numbers, within the bound by their form.
std::optional<std::string> ContentBounds::glyphsBeyond(QPDFObjectHandle font, const Deadline& deadline) {
    const std::string many = "uses a font that declares more than 65,535 glyphs";
    if (entries(font.getKey("/Widths")) > maxWidths || entries(font.getKey("/W")) > maxWidths ||
        entries(font.getKey("/W2")) > maxWidths)
        return "uses a font whose widths take more than 196,608 entries";
    auto descriptor = font.getKey("/FontDescriptor");
    if (descriptor.isDictionary()) {
        auto program = descriptor.getKey("/FontFile");
        if (program.isStream()) {
            const auto decoded = BoundedDecoding::decoded(program, maxFontFile, qpdf_dl_generalized);
            if (type1Glyphs(decoded.bytes).value_or(0) > maxGlyphs) return many;
        }
    }
    auto procedures = font.getKey("/CharProcs");
    if (!font.getKey("/Subtype").isNameAndEquals("/Type3") || !procedures.isDictionary()) return std::nullopt;
    auto own = font.getKey("/Resources");
    Counts drawn;
    for (const auto& name : procedures.getKeys()) {
        auto glyph = procedures.getKey(name);
        if (!glyph.isStream()) continue;
        const auto counts = counted(glyph, own, 1, deadline);
        if (counts.beyond) return "uses a font whose glyph " + *counts.beyond;
        drawn.segments += counts.segments;
        drawn.nesting = std::max(drawn.nesting, counts.nesting);
        if (drawn.segments > maxPathSegments) return "uses a font whose glyphs draw more than 2,000,000 path segments";
        if (deadline.passed()) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> ContentBounds::fontBeyond(QPDFObjectHandle font, const Deadline& deadline) {
    if (!font.isDictionary()) return std::nullopt;
    const auto id = font.getObjGen();
    if (id.isIndirect())
        if (auto known = fonts_.find(id); known != fonts_.end()) return known->second;
    // A Type 3 glyph may show text in its own font: the font is looked at once.
    if (id.isIndirect()) fonts_[id] = std::nullopt;
    std::optional<std::string> beyond;
    const std::string map = "uses a font whose character map is larger than 4 MiB";
    if (decodesPast(font.getKey("/ToUnicode"), maxCharacterMap) ||
        decodesPast(font.getKey("/Encoding"), maxCharacterMap) ||
        decodesPast(font.getKey("/CIDToGIDMap"), maxCharacterMap))
        beyond = map;
    auto descriptor = font.getKey("/FontDescriptor");
    if (!beyond && descriptor.isDictionary())
        for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
            if (decodesPast(descriptor.getKey(key), maxFontFile)) beyond = "uses a font larger than 64 MiB";
    if (!beyond) beyond = glyphsBeyond(font, deadline);
    auto descendants = font.getKey("/DescendantFonts");
    if (!beyond && descendants.isArray())
        for (auto& descendant : descendants.getArrayAsVector())
            if (!beyond && descendant.getObjGen() != id) beyond = fontBeyond(descendant, deadline);
    if (id.isIndirect() && (beyond || !deadline.passed())) fonts_[id] = beyond;
    if (id.isIndirect() && !beyond && deadline.passed()) fonts_.erase(id);
    return beyond;
}

std::optional<std::string> ContentBounds::fontsBeyond(QPDFObjectHandle resources, const Deadline& deadline) {
    if (!resources.isDictionary()) return std::nullopt;
    auto fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) return std::nullopt;
    for (auto& [name, font] : fonts.ditems())
        if (auto beyond = fontBeyond(font, deadline)) return beyond;
    return std::nullopt;
}

std::optional<std::string> ContentBounds::refusal(std::int64_t index, const Deadline& deadline) {
    if (auto known = pages_.find(index); known != pages_.end()) return known->second;
    std::optional<std::string> beyond;
    try {
        auto page = pageIndex_.at(index);
        if (!page) return std::nullopt;
        auto resources = page->getAttribute("/Resources", false);
        beyond = fontsBeyond(resources, deadline);
        if (!beyond) beyond = counted(page->getObjectHandle().getKey("/Contents"), resources, 0, deadline).beyond;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // What qpdf cannot follow of a damaged file is left to the reader's own limits.
        return std::nullopt;
    }
    if (deadline.passed() && !beyond) return std::nullopt;
    auto& kept = pages_[index];
    if (beyond) kept = "page " + std::to_string(index + 1) + " " + *beyond;
    return kept;
}

} // namespace qor
