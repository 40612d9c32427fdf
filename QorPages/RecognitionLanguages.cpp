/*
 * Turns a locale into an ordered list of recognition languages and judges from recognised text
 * whether another language should lead that list. The steps share one constant table, which ties a
 * locale code to the engine's name and to the words that give a language away. Locale names and
 * installed languages pass through `ofLocale` into `chosen`; recognised text is split and folded
 * by `wordCounts`, then scored per language by `plainLanguage`. A winner can be put in front with
 * `withFirst` and the list written out with `joined`. `mendedLine` stands apart and works on a
 * single line of text.
 */
#include "QorPages/RecognitionLanguages.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <span>
#include <utility>

namespace qor::RecognitionLanguages {

namespace {

// Entries must be written as `folded` leaves a word, lowercase and without marks, since they are
// looked up as exact keys: an entry "für" would match nothing, because the page's "für" is counted
// as "fur".
struct Language {
    std::string_view locale;
    std::string_view name;
    // Words common in letters and bills of the language and rare in the others, and words of its
    // paperwork (sums, taxes, due days) that few sentences surround, all as they read without the
    // language's own letters: read in another language, a page loses them first.
    std::array<std::string_view, 12> words;
    std::array<std::string_view, 8> paperwork;
};

// The languages whose dates, amounts and document words the library reads.
constexpr std::array<Language, 11> kRead{{
    {"en",
     "eng",
     {"the", "and", "of", "to", "for", "your", "you", "with", "this", "please", "from", "our"},
     {"invoice", "amount", "due", "payment", "balance", "receipt", "paid", "thank"}},
    {"de",
     "deu",
     {"der", "die", "das", "und", "fur", "mit", "sie", "ihr", "ihre", "wir", "den", "bitte"},
     {"rechnung", "betrag", "mwst", "zahlbar", "gesamtbetrag", "rechnungsbetrag", "ust", "zahlung"}},
    {"fr",
     "fra",
     {"le", "les", "des", "du", "et", "pour", "vous", "votre", "nous", "une", "sur", "avec"},
     {"facture", "montant", "tva", "ttc", "paiement", "echeance", "reglement", "payer"}},
    {"es",
     "spa",
     {"el", "los", "las", "del", "y", "para", "su", "por", "con", "usted", "al", "muy"},
     {"factura", "importe", "fecha", "pago", "vencimiento", "imponible", "abonar", "recibo"}},
    {"it",
     "ita",
     {"il", "gli", "della", "di", "che", "per", "sono", "alla", "dal", "nel", "sua", "suo"},
     {"fattura", "importo", "pagamento", "scadenza", "totale", "imponibile", "versare", "ricevuta"}},
    {"nl",
     "nld",
     {"het", "een", "van", "voor", "met", "uw", "niet", "op", "wij", "bij", "zijn", "aan"},
     {"factuur", "bedrag", "btw", "betaling", "totaal", "vervaldatum", "factuurdatum", "betalen"}},
    {"pt",
     "por",
     {"o", "os", "do", "ao", "dos", "das", "com", "uma", "nao", "seu", "sua", "pelo"},
     {"fatura", "valor", "vencimento", "nif", "contribuinte", "liquidar", "recibo", "emissao"}},
    {"pl",
     "pol",
     {"nie", "dla", "oraz", "jest", "przez", "lub", "na", "za", "od", "ul", "sp", "razem"},
     {"kwota", "zaplaty", "platnosci", "nabywca", "sprzedawca", "wystawienia", "rachunek", "slownie"}},
    {"sv",
     "swe",
     {"och", "att", "som", "av", "till", "med", "vi", "ni", "det", "om", "inte", "tack"},
     {"moms", "betala", "summa", "forfallodatum", "fakturadatum", "belopp", "bankgiro", "exkl"}},
    // A Czech company's "s.r.o." reads as one word, as the Polish legal form does.
    {"cs",
     "ces",
     {"je", "pro", "jsme", "nebo", "jako", "celkem", "podle", "ze", "dne", "bude", "cena", "s.r.o"},
     {"dph", "kc", "uhrade", "splatnosti", "vystaveni", "danovy", "odberatel", "dodavatel"}},
    {"da",
     "dan",
     {"og", "til", "af", "vores", "ikke", "har", "fra", "venlig", "hilsen", "bedes", "betaling", "denne"},
     {"belob", "forfaldsdato", "fakturadato", "betales", "momsbelob", "kunde", "ialt", "indbetaling"}},
}};

// The order counts: `chosen` adds these after the locale's own language, so "pl_PL.UTF-8" with all
// installed gives pol, eng, deu, fra.
constexpr std::array<std::string_view, 3> kAlways{"eng", "deu", "fra"};

// Points into the constant table, so the result stays valid; null for a name the table lacks,
// which `plainLanguage` scores as zero.
const Language* language(std::string_view name) {
    for (const auto& one : kRead)
        if (one.name == name) return &one;
    return nullptr;
}

// The word without its letters' marks, lowered: "Úhradě" and "Uhradé" are both "uhrade", as the
// engine reads a word of one language in another's letters.
std::string folded(std::string_view word) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // Where ICU fails, the word is counted as it stands, with its case and marks.
    if (U_FAILURE(status)) return std::string(word);
    const auto decomposed =
        nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), int(word.size()))), status);
    if (U_FAILURE(status)) return std::string(word);
    icu::UnicodeString bare;
    for (int i = 0; i < decomposed.length();) {
        const UChar32 ch = decomposed.char32At(i);
        // Decomposition has split "ě" into "e" and a mark, and only the mark is dropped. A letter
        // without a decomposition, such as "ł" or "ø", stays as it is.
        if (u_charType(ch) != U_NON_SPACING_MARK) bare.append(UChar32(u_tolower(ch)));
        // A character outside the basic plane takes two UTF-16 units, so a step of one would read
        // its second half as a character.
        i += U16_LENGTH(ch);
    }
    std::string out;
    bare.toUTF8String(out);
    return out;
}

// Words as runs of letters, folded. A point between letters keeps them one word: the letters of
// "o.o." or "S.A." are no words of a language.
std::map<std::string, int> wordCounts(std::string_view text) {
    std::map<std::string, int> counts;
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) ++counts[folded(word)];
        word.clear();
    };
    const auto letter = [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        // Every byte of a multi-byte UTF-8 character is 0x80 or more, so accented letters never
        // split a word. The cast above matters too: `isalpha` is undefined for a negative `char`.
        return byte >= 0x80 || std::isalpha(byte);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // "s.r.o." becomes "s.r.o": its last point has no letter after it and ends the word.
        // Without this, "o.o." would count twice as the Portuguese "o".
        if (ch == '.' && !word.empty() && i + 1 < text.size() && letter(text[i + 1]))
            word += ch;
        else if (letter(ch))
            word += ch;
        else
            flush();
    }
    // A word that runs to the end of the text has nothing after it to flush it.
    flush();
    return counts;
}

} // namespace

std::string ofLocale(std::string_view locale) {
    // Without a separator the whole name is the code; "pt_BR.UTF-8" gives "pt", and "C" matches no
    // entry.
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    for (const auto& one : kRead)
        if (one.locale == code) return std::string(one.name);
    return {};
}

std::vector<std::string> chosen(std::string_view locale, const std::vector<std::string>& installed) {
    std::vector<std::string> wanted;
    const auto add = [&](std::string_view name) {
        // Skips languages that aren't installed and those already listed, so a German locale gives
        // deu, eng, fra with deu once.
        const bool there = std::find(installed.begin(), installed.end(), name) != installed.end();
        if (there && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.emplace_back(name);
    };
    if (const auto own = ofLocale(locale); !own.empty()) add(own);
    for (const auto name : kAlways) add(name);
    // Keeps the list from ever being empty, even though English isn't installed here.
    if (wanted.empty()) wanted.emplace_back("eng");
    return wanted;
}

std::vector<std::string> readable(const std::vector<std::string>& installed) {
    std::vector<std::string> out;
    // The result follows the table's order, not that of `installed`, and installed names the table
    // lacks are left out.
    for (const auto& one : kRead)
        if (std::find(installed.begin(), installed.end(), one.name) != installed.end()) out.emplace_back(one.name);
    return out;
}

std::string joined(const std::vector<std::string>& languages) {
    std::string out;
    for (const auto& name : languages) out += (out.empty() ? "" : "+") + name;
    return out;
}

std::optional<std::string> plainLanguage(std::string_view text, const std::vector<std::string>& languages) {
    if (languages.size() < 2) return std::nullopt;
    const auto counts = wordCounts(text);
    // Sums occurrences, not distinct words: "und" three times scores three. A word in two
    // languages' lists, such as "das" in German and Portuguese, scores for both.
    const auto hits = [&](const std::string& name) {
        int found = 0;
        if (const auto* one = language(name))
            for (const auto& list :
                 {std::span<const std::string_view>(one->words), std::span<const std::string_view>(one->paperwork)})
                for (const auto word : list)
                    if (const auto at = counts.find(std::string(word)); at != counts.end()) found += at->second;
        return found;
    };
    const int firstHits = hits(languages.front());
    std::optional<std::string> best;
    // With the strict comparison below, this sets the floor at three: against a first language
    // with 1 hit, 2 hits lose and 3 win; against 5, another needs 6. On a tie the language listed
    // earlier stays.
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
    if (at != languages.end())
        std::rotate(languages.begin(), at, at + 1);
    else
        languages.insert(languages.begin(), first);
    return languages;
}

std::string mendedLine(std::string line) {
    const auto letter = [](char c) { return c == 'o' || c == '0' || c == 'O'; };
    for (std::size_t at = line.find("Sp. z "); at != std::string::npos; at = line.find("Sp. z ", at + 1)) {
        const std::size_t form = at + 6;
        // The length test comes first, so the four characters are read only where they exist. In
        // "Sp. z 0.0." the form starts at 6 and ends exactly at the size, 10.
        if (form + 4 > line.size() || !letter(line[form]) || line[form + 1] != '.' || !letter(line[form + 2]) ||
            line[form + 3] != '.')
            continue;
        // Four characters replace four, so positions in the line hold and the search can go on
        // from `at + 1`.
        line.replace(form, 4, "o.o.");
    }
    return line;
}

std::string processLocale() {
    // A variable set to an empty string counts as unset, and the next one is tried.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

} // namespace qor::RecognitionLanguages
