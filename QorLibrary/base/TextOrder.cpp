/*
 * Orders texts in three ways. TextLess compares composed forms byte by byte, and isComposed spares
 * it the conversion where it can. foldedRanks turns a whole list into numbered places through one
 * key per text, while localizedStandardCompare weighs two texts directly. Collators are kept per
 * thread, so they need no lock, and where none can be made the order falls back to bytes.
 */
#include "base/TextOrder.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

namespace qor {

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

namespace {

// Most texts are composed already; telling so reads the UTF-8 once and converts nothing.
bool isComposed(std::string_view text) {
    // ASCII text is its own NFC form, so ICU is not asked.
    if (isASCII(text)) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Answering false only sends the caller to composed, which returns the text unchanged if ICU
    // fails there too.
    if (U_FAILURE(status)) return false;
    const bool normal = nfc->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
    return U_SUCCESS(status) && normal;
}

} // namespace

std::string composed(std::string_view text) {
    if (isComposed(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString normal = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    std::string out;
    return U_SUCCESS(status) ? normal.toUTF8String(out) : std::string(text);
}

// UTF-8 byte order is Unicode scalar order.
bool TextLess::operator()(const std::string& a, const std::string& b) const {
    // Two composed texts are compared without a copy. Otherwise both are converted, so "é" and "e"
    // with a combining accent are neither less than the other and count as one key in an ordered
    // container.
    if (isComposed(a) && isComposed(b)) return a < b;
    return composed(a) < composed(b);
}

std::vector<std::uint32_t> foldedRanks(const std::vector<std::string_view>& texts, const std::string& locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> collators;
    icu::Collator* collator = nullptr;
    if (!locale.empty() && locale != "C" && locale != "POSIX") {
        auto& made = collators[locale];
        if (!made) {
            UErrorCode status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
            // The empty entry stays in the map, so this call sorts by folded bytes and the next
            // one for the locale tries again.
            if (U_FAILURE(status)) made.reset();
            // Lets the collator give canonically equivalent texts the same key even when they come
            // in decomposed.
            if (made) made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        }
        collator = made.get();
    }
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (std::string_view text : texts) {
        // Simple folding, one character for one: "Straße" is not "STRASSE".
        const icu::UnicodeString read =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        icu::UnicodeString folded;
        for (int32_t at = 0; at < read.length(); at = read.moveIndex32(at, 1))
            folded.append(u_foldCase(read.char32At(at), U_FOLD_CASE_DEFAULT));
        std::string key;
        if (!collator) {
            folded.toUTF8String(key);
        } else {
            // The first call only measures and the second writes. Sort keys compare bytewise in
            // the collator's order, so the sort below needs no further ICU calls.
            const int32_t size = collator->getSortKey(folded, nullptr, 0);
            key.resize(static_cast<std::size_t>(size));
            collator->getSortKey(folded, reinterpret_cast<uint8_t*>(key.data()), size);
        }
        keys.push_back(std::move(key));
    }
    std::vector<std::uint32_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorts indexes, not keys, so each place can be written back to its text's position. The order
    // among equal keys doesn't matter, as they share a rank.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> rank(texts.size());
    std::uint32_t next = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        // Ranks leave no gaps: keys b, a, b sort as indexes 1, 0, 2 and give the ranks 1, 0, 1.
        if (n > 0 && keys[order[n - 1]] != keys[order[n]]) ++next;
        rank[order[n]] = next;
    }
    return rank;
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    // Made once per thread, so a later change of the default locale is not seen by a thread that
    // has already compared.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale's collation orders every capital before every small letter; names of
        // people and firms sort without regard to case, as the root order does.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made) return std::unique_ptr<icu::Collator>();
        // Secondary strength ignores case but still tells accents apart. With numeric collation,
        // "File 2" comes before "file 10".
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    if (!collator) return a < b ? -1 : (b < a ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace qor
