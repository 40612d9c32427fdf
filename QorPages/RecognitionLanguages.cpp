#include "QorPages/RecognitionLanguages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <utility>

namespace qor::RecognitionLanguages {

namespace {

struct Language {
    std::string_view locale;
    std::string_view name;
    // Short words common in letters and bills of the language and rare in the others.
    std::array<std::string_view, 12> words;
};

// The languages whose dates, amounts and document words the library reads.
constexpr std::array<Language, 7> kRead{{
    {"en", "eng", {"the", "and", "of", "to", "for", "your", "you", "with", "this", "please", "from", "our"}},
    {"de", "deu", {"der", "die", "das", "und", "für", "mit", "sie", "ihr", "ihre", "wir", "den", "bitte"}},
    {"fr", "fra", {"le", "les", "des", "du", "et", "pour", "vous", "votre", "nous", "une", "sur", "avec"}},
    {"es", "spa", {"el", "los", "las", "del", "y", "para", "su", "por", "con", "usted", "al", "muy"}},
    {"it", "ita", {"il", "gli", "della", "di", "che", "per", "sono", "alla", "dal", "nel", "sua", "suo"}},
    {"nl", "nld", {"het", "een", "van", "voor", "met", "uw", "niet", "op", "wij", "bij", "zijn", "aan"}},
    {"pt", "por", {"o", "os", "do", "ao", "dos", "das", "com", "uma", "não", "seu", "sua", "pelo"}},
}};

constexpr std::array<std::string_view, 3> kAlways{"eng", "deu", "fra"};

const Language* language(std::string_view name) {
    for (const auto& one : kRead)
        if (one.name == name) return &one;
    return nullptr;
}

// Words as runs of letters, ASCII lowered; the bytes of other letters are kept as they are.
std::map<std::string, int> wordCounts(std::string_view text) {
    std::map<std::string, int> counts;
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) ++counts[word];
        word.clear();
    };
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80 || (byte >= 'a' && byte <= 'z'))
            word += ch;
        else if (byte >= 'A' && byte <= 'Z')
            word += char(byte - 'A' + 'a');
        else
            flush();
    }
    flush();
    return counts;
}

} // namespace

std::string ofLocale(std::string_view locale) {
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    for (const auto& one : kRead)
        if (one.locale == code) return std::string(one.name);
    return {};
}

std::vector<std::string> chosen(std::string_view locale, const std::vector<std::string>& installed) {
    std::vector<std::string> wanted;
    const auto add = [&](std::string_view name) {
        const bool there = std::find(installed.begin(), installed.end(), name) != installed.end();
        if (there && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.emplace_back(name);
    };
    if (const auto own = ofLocale(locale); !own.empty()) add(own);
    for (const auto name : kAlways) add(name);
    if (wanted.empty()) wanted.emplace_back("eng");
    return wanted;
}

std::string joined(const std::vector<std::string>& languages) {
    std::string out;
    for (const auto& name : languages) out += (out.empty() ? "" : "+") + name;
    return out;
}

std::optional<std::string> plainLanguage(std::string_view text, const std::vector<std::string>& languages) {
    if (languages.size() < 2) return std::nullopt;
    const auto counts = wordCounts(text);
    const auto hits = [&](const std::string& name) {
        int found = 0;
        if (const auto* one = language(name))
            for (const auto word : one->words)
                if (const auto at = counts.find(std::string(word)); at != counts.end()) found += at->second;
        return found;
    };
    const int firstHits = hits(languages.front());
    std::optional<std::string> best;
    int bestHits = std::max(2, firstHits);
    for (std::size_t i = 1; i < languages.size(); ++i)
        if (const int found = hits(languages[i]); found > bestHits) {
            best = languages[i];
            bestHits = found;
        }
    return best;
}

std::vector<std::string> withFirst(std::vector<std::string> languages, const std::string& first) {
    const auto at = std::find(languages.begin(), languages.end(), first);
    if (at != languages.end()) std::rotate(languages.begin(), at, at + 1);
    return languages;
}

std::string processLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

} // namespace qor::RecognitionLanguages
