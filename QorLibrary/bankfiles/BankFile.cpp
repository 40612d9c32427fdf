#include "bankfiles/BankFile.h"

#include "base/LowerHex.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace qor {

namespace {

// The bytes in the named encoding, or none at the first byte sequence it does not define; with
// substitutes, such a sequence reads as U+FFFD.
std::optional<icu::UnicodeString> decoded(std::string_view bytes, const char* encoding, bool substitutes = false) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    if (!substitutes) ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString text;
    const char* source = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    std::u16string buffer(4096, u'\0');
    while (U_SUCCESS(status)) {
        UChar* target = buffer.data();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, end, nullptr, true, &status);
        text.append(buffer.data(), static_cast<int32_t>(target - buffer.data()));
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        status = U_ZERO_ERROR;
    }
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

bool utf16Marked(std::string_view bytes) {
    return bytes.size() >= 2 &&
           ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// The byte order of UTF-16 written without its mark, told by its NULs: a bank file's text is
// mostly ASCII, every other byte of which is NUL in UTF-16 and in no other encoding read here, the
// first of each pair when big-endian. None when the NULs of the first part fall neither way.
std::optional<const char*> unmarkedUTF16(std::string_view bytes) {
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return std::nullopt;
    const std::string_view sample = bytes.substr(0, 64 * 1024);
    std::size_t first = 0, second = 0;
    for (std::size_t i = 0; i < sample.size(); i += 2) {
        first += sample[i] == '\0' ? 1 : 0;
        second += sample[i + 1] == '\0' ? 1 : 0;
    }
    const std::size_t pairs = sample.size() / 2;
    if (2 * second >= pairs && 8 * first <= second) return "UTF-16LE";
    if (2 * first >= pairs && 8 * second <= first) return "UTF-16BE";
    return std::nullopt;
}

// Whether the bytes are well-formed UTF-8 as the converter reads it: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool wellFormedUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p != end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int tail;
        unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            tail = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            tail = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            tail = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else
            return false;
        if (end - p <= tail) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i <= tail; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += tail + 1;
    }
    return true;
}

// The whole file; the size is checked before reading and again while reading, for a file that grows.
std::string readBytes(const std::filesystem::path& path) {
    // Without O_NONBLOCK a named pipe would hold the open, and with it the quit, until a writer came.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        const int error = errno;
        // A socket can't be opened at all; its error names no device a person chose.
        struct stat named {};
        if (error == ENXIO && ::stat(path.c_str(), &named) == 0 && S_ISSOCK(named.st_mode)) throw BankFileNotAFile();
        throw std::system_error(error, std::generic_category(), path.string());
    }
    const auto fail = [&](int error) {
        ::close(descriptor);
        throw std::system_error(error ? error : EIO, std::generic_category(), path.string());
    };
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0) fail(errno);
    if (S_ISDIR(facts.st_mode)) fail(EISDIR);
    if (!S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        throw BankFileNotAFile();
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);
    if (static_cast<std::uintmax_t>(facts.st_size) > BankFile::sizeLimit) {
        ::close(descriptor);
        throw BankFileTooLarge();
    }
    std::string bytes(static_cast<std::size_t>(facts.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > BankFile::sizeLimit) {
                ::close(descriptor);
                throw BankFileTooLarge();
            }
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, BankFile::sizeLimit + 1));
        }
        const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    bytes.resize(filled);
    return bytes;
}

struct DecodedText {
    std::string text;
    std::string encoding;
};

// The single-byte code pages bank files outside Unicode are written in, each with the letters of
// the languages written in it beyond ASCII, lower case. Ordered: on a tie the earlier page is taken.
// A page of another script than Latin is taken only for a sample with a word of three or more of
// its letters: a few stray bytes read as its letters as readily as they read as anything.
struct CodePage {
    const char* name;
    std::vector<const char*> languages;
    UScriptCode script = USCRIPT_LATIN;
};

const std::vector<CodePage>& codePages() {
    static const std::vector<CodePage> pages{
        {"windows-1252",
         {"äöüß", "àâçéèêëîïôùûüÿœæ", "áéíñóúü", "àèéìíòóù", "áâãàçéêíóôõú", "ëïéèöüáóú", "åäöéü", "åæøéóô",
          "áðéíóúýþæö"}},
        {"windows-1257", {"ąčęėįšųūž", "āčēģīķļņšūž", "äõöüšž"}},
        {"windows-1250", {"ąćęłńóśźż", "áčďéěíňóřšťúůýž", "áäčďéíĺľňóôŕšťúýž", "áéíóöőúüű", "ăâîşţ", "čćđšž", "ëç"}},
        {"windows-1254", {"çğıiöşüâîû"}}, // "i" for the capital İ, which lower-cases to it
        {"windows-1251",
         {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя’", "абвгдеёжзійклмнопрстуўфхцчшыьэюя",
          "абвгдежзийклмнопрстуфхцчшщъьюя"},
         USCRIPT_CYRILLIC},
        {"windows-1253", {"αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋΐΰ"}, USCRIPT_GREEK},
    };
    return pages;
}

// Marks any language writes: money, quotes, dashes, degrees, spaces.
bool neutralMark(UChar32 c) {
    static const icu::UnicodeString marks =
        icu::UnicodeString::fromUTF8("€£¥¢°§«»–—‘’‚„“”…´·±²³½¼¾µ©®™•¦¨¬¿¡\u00A0\u00AD×№");
    return marks.indexOf(c) >= 0;
}

bool isSmall(UChar32 c) { return u_isULowercase(c); }
bool isCapital(UChar32 c) { return u_isUUppercase(c); }

// How well a decoded sample reads as one of a page's languages: each letter of the language counts
// one, each other letter or mark beyond ASCII counts two against. A word that mixes two scripts
// ("Mьller"), or puts a capital after a small letter beyond ASCII ("оПЛАТА"), is how a text reads in
// the wrong page: three and two against.
int readingScore(const icu::UnicodeString& sample, const CodePage& page) {
    int words = 0;
    bool longWord = page.script == USCRIPT_LATIN;
    UScriptCode wordScript = USCRIPT_COMMON;
    bool mixed = false;
    int run = 0; // letters of the page's script in a row
    UChar32 before = 0;
    for (int32_t i = 0; i <= sample.length(); i = sample.moveIndex32(i, 1)) {
        const UChar32 c = i < sample.length() ? sample.char32At(i) : 0;
        if (!u_isalpha(c)) {
            words -= mixed ? 3 : 0;
            wordScript = USCRIPT_COMMON;
            mixed = false;
            run = 0;
            before = 0;
            if (i == sample.length()) break;
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (wordScript == USCRIPT_COMMON) wordScript = script;
        mixed = mixed || (script != wordScript && script != USCRIPT_COMMON && script != USCRIPT_INHERITED);
        if (before && (before >= 0x80 || c >= 0x80) && isSmall(before) && isCapital(c)) words -= 2;
        run = script == page.script ? run + 1 : 0;
        longWord = longWord || run >= 3;
        before = c;
    }
    if (!longWord) return INT_MIN;
    int best = INT_MIN;
    for (const char* letters : page.languages) {
        const icu::UnicodeString language = icu::UnicodeString::fromUTF8(letters);
        int score = words;
        for (int32_t i = 0; i < sample.length(); i = sample.moveIndex32(i, 1)) {
            const UChar32 c = sample.char32At(i);
            if (c < 0x80 || neutralMark(c)) continue;
            score += language.indexOf(u_tolower(c)) >= 0 ? 1 : -2;
        }
        best = std::max(best, score);
    }
    return best;
}

// The first part of a file, cut after a line so that no character is cut in two.
std::string_view sampleOf(std::string_view bytes) {
    constexpr std::size_t sampleSize = 256 * 1024;
    if (bytes.size() <= sampleSize) return bytes;
    const std::size_t line = bytes.rfind('\n', sampleSize);
    return bytes.substr(0, line == std::string_view::npos ? sampleSize : line + 1);
}

// The encodings of Chinese, Japanese and Korean, told apart by ICU's detector from the frequencies
// of their characters; a reading is taken only where nearly every character beyond ASCII it gives
// is one of those languages' own.
std::optional<std::pair<icu::UnicodeString, std::string>> eastAsianPage(std::string_view bytes) {
    static const std::set<std::string> pages{"Shift_JIS", "EUC-JP", "GB18030", "Big5", "EUC-KR"};
    const std::string_view sample = sampleOf(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match) return std::nullopt;
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || !name || !pages.count(name)) return std::nullopt;
    const auto read = decoded(sample, name);
    if (!read) return std::nullopt;
    std::size_t beyond = 0, own = 0;
    for (int32_t i = 0; i < read->length(); i = read->moveIndex32(i, 1)) {
        const UChar32 c = read->char32At(i);
        if (c < 0x80) continue;
        ++beyond;
        UErrorCode scriptStatus = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &scriptStatus);
        own += script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
                       script == USCRIPT_HANGUL || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)
                   ? 1
                   : 0;
    }
    if (beyond == 0 || 10 * own < 9 * beyond) return std::nullopt;
    auto whole = decoded(bytes, name);
    if (!whole) return std::nullopt;
    return std::pair{std::move(*whole), std::string(name)};
}

// The code page whose reading of the bytes' first part looks most like one of its languages; none
// when no page defines every byte.
std::optional<std::pair<icu::UnicodeString, std::string>> guessedCodePage(std::string_view bytes) {
    if (auto eastAsian = eastAsianPage(bytes)) return eastAsian;
    const std::string_view sample = sampleOf(bytes);
    int bestScore = INT_MIN;
    const CodePage* best = nullptr;
    for (const CodePage& page : codePages()) {
        const auto read = decoded(sample, page.name);
        if (!read) continue;
        if (const int score = readingScore(*read, page); score > bestScore) bestScore = score, best = &page;
    }
    if (!best) return std::nullopt;
    auto whole = decoded(bytes, best->name);
    if (!whole) return std::nullopt;
    return std::pair{std::move(*whole), std::string(best->name)};
}

DecodedText decodedWithEncoding(std::string_view bytes) {
    const bool utf16 = utf16Marked(bytes);
    const std::optional<const char*> unmarked = utf16 ? std::nullopt : unmarkedUTF16(bytes);
    // Most exports are UTF-8 already: taken as they are, without a round through UTF-16.
    if (!utf16 && !unmarked && wellFormedUTF8(bytes))
        return {std::string(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes), "UTF-8"};
    std::optional<icu::UnicodeString> text;
    std::string encoding;
    if (utf16) text = decoded(bytes, "UTF-16"), encoding = "UTF-16";
    if (unmarked) text = decoded(bytes, *unmarked), encoding = "UTF-16";
    if (!text) text = decoded(bytes, "UTF-8"), encoding = "UTF-8";
    if (!text)
        if (auto guess = guessedCodePage(bytes)) text = std::move(guess->first), encoding = std::move(guess->second);
    // Latin-1 defines every byte, so nothing is lost.
    if (!text) text = decoded(bytes, "ISO-8859-1"), encoding = "ISO-8859-1";
    if (!text->isEmpty() && text->charAt(0) == 0xFEFF) text->remove(0, 1);
    std::string out;
    text->toUTF8String(out);
    return {std::move(out), std::move(encoding)};
}

// The text of bytes already owned: UTF-8 without its mark is kept as it is, with no copy.
DecodedText decodedOwnedText(std::string bytes) {
    const std::string_view view(bytes);
    if (utf16Marked(view) || unmarkedUTF16(view) || !wellFormedUTF8(view)) return decodedWithEncoding(view);
    if (view.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return {std::move(bytes), "UTF-8"};
}

// The text written in a single-byte code page, or none at a character it has no byte for.
std::optional<std::string> encoded(const std::string& text, const std::string& encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding.c_str(), &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    std::string bytes(
        static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(wide.length(), ucnv_getMaxCharSize(converter.get()))),
        '\0');
    const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                           wide.getBuffer(), wide.length(), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

std::string randomID() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No random bytes for a file's identity.");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = lowerHex(bytes, sizeof bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

} // namespace

BankFileTooLarge::BankFileTooLarge()
    : PlainError("This file is larger than " + std::to_string(BankFile::sizeLimit / (1024 * 1024)) +
                 " MB, too large for a bank or card export. Choose the CSV file of one account's statement.") {}

BankFileNotAFile::BankFileNotAFile()
    : PlainError("This is a named pipe, a socket or a device, not a file, so it holds no bank or card export. "
                 "Choose the CSV file of one account's statement.") {}

std::string decodedBankText(std::string_view bytes) { return decodedWithEncoding(bytes).text; }

bool rereadableEncoding(const std::string& encoding) {
    if (encoding.empty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding.c_str(), &status), ucnv_close);
    if (U_FAILURE(status)) return false;
    switch (ucnv_getType(converter.get())) {
    case UCNV_SBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_DBCS:
    case UCNV_MBCS:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> readAgainAs(const std::string& text, const std::string& readAs,
                                       const std::string& encoding) {
    if (!rereadableEncoding(readAs) || !rereadableEncoding(encoding)) return std::nullopt;
    const auto bytes = encoded(text, readAs);
    if (!bytes) return std::nullopt;
    auto read = decoded(*bytes, encoding.c_str(), true);
    if (!read) return std::nullopt;
    std::string out;
    return read->toUTF8String(out);
}

BankFile BankFile::fromBytes(std::string name, std::string_view bytes) {
    if (bytes.size() > sizeLimit) throw BankFileTooLarge();
    DecodedText decoded = decodedWithEncoding(bytes);
    return {randomID(), std::move(name), std::move(decoded.text), sha256Hex(bytes), std::move(decoded.encoding)};
}

BankFile BankFile::read(const std::filesystem::path& path) {
    std::string bytes = readBytes(path);
    std::string digest = sha256Hex(bytes);
    DecodedText decoded = decodedOwnedText(std::move(bytes));
    return {randomID(), path.filename().string(), std::move(decoded.text), std::move(digest),
            std::move(decoded.encoding)};
}

} // namespace qor
