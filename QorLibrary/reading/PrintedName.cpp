#include "reading/PrintedName.h"

#include "base/DayReading.h"
#include "base/Regex.h"
#include "reading/NameWords.h"
#include "cards/PrintedAmounts.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace qor::PrintedName {

namespace {

// Folded as the comparison words are: "Énergie" is "energie", "Försäkring" is "forsakring".
const std::set<std::string>& tradeWords() {
    static const std::set<std::string> words{
        // energy and the other utilities
        "energy", "energie", "energia", "energi", "electric", "electricity", "elektrizitat", "gas", "utilities",
        "utility", "stadtwerke", "broadband", "telecom", "telecommunications", "communications", "wireless", "sahko",
        // insurance
        "insurance", "insurer", "assurance", "assurances", "versicherung", "versicherungen", "forsakring",
        "forsakringar", "forsikring", "vakuutus", "verzekering", "verzekeringen", "seguros", "assicurazioni",
        "ubezpieczenia",
        // banks and money
        "bank", "banque", "banco", "banca", "bankas", "pankki", "sparkasse", "sparbank", "bancorp", "financial",
        // care
        "clinic", "clinique", "clinica", "klinik", "kliniek", "klinikka", "hospital", "hopital", "krankenhaus",
        "sjukhus", "pharmacy", "pharmacie", "farmacia", "apotheke", "apotek", "apotheek", "apteekki", "dental",
        "medical", "veterinary", "laboratory", "laboratories", "mutuelle", "krankenkasse",
        // shops
        "boulangerie", "patisserie", "boucherie", "charcuterie", "epicerie", "fromagerie", "librairie", "backerei",
        "metzgerei", "konditorei", "buchhandlung", "drogerie",
        // schools, public bodies and the rest
        "university", "universitat", "universite", "universidad", "universita", "college", "school", "academy",
        "institute", "ecole", "lycee", "schule", "grundschule", "gymnasium", "mairie", "finanzamt", "stadtverwaltung",
        "foundation", "stiftung", "association", "society", "council", "department", "ministry", "agency", "authority",
        "services", "solutions", "systems", "technologies", "holdings", "airlines", "airways", "motors", "logistics",
        "properties", "realty", "supermarket", "grocery", "bakery", "restaurant", "hotel", "gesellschaft", "company",
        "compania", "compagnie", "corporation", "incorporated", "limited", "societe", "sociedad", "societa"};
    return words;
}

// Company forms, which name only beside another word: "AB Volvo", "Northgrid Oy".
const std::set<std::string>& formWords() {
    static const std::set<std::string> words{"ltd", "llc", "llp", "plc", "inc", "corp", "gmbh", "mbh", "ag", "eg", "kg",
                                             "ohg", "sa", "sas", "sarl", "srl", "spa", "sl", "lda", "ltda", "bv", "nv",
                                             "ab", "asa", "aps", "oy", "oyj", "pty", "kk",
                                             // Polish and Czech, written with points: "o.o.", "Sp.j.", "s.r.o."
                                             "oo", "spj", "spk", "sro", "ro"};
    return words;
}

// Forms written as one word with its point, whose letters with points between them are none:
// "Sp. z o.o.", "spol. s r.o." (a "s.p." is no form).
const std::set<std::string>& soleFormWords() {
    static const std::set<std::string> words{"sp", "spol"};
    return words;
}

// Written small inside a name: "Ana de la Cruz", "Ludwig van Beethoven", "Kiosk am Ring", "Gasthof
// zum Löwen", "Café au Lait".
const std::set<std::string>& particles() {
    static const std::set<std::string> words{"de",  "del", "della", "der", "den", "di",  "da",  "do", "dos",
                                             "du",  "la",  "le",    "van", "von", "bin", "ibn", "al", "ter",
                                             "ten", "zu",  "zum",   "zur", "am",  "an",  "im",  "au", "aux"};
    return words;
}

// And, in an organisation's name: "Bank of the West", "Power and Light", "Cykelverkstan i Lund AB",
// "Bakkerij aan de Markt".
const std::set<std::string>& joiningWords() {
    static const std::set<std::string> words{"of", "the", "and", "fur", "des", "och", "og", "und", "et", "y",
                                             "e",  "i",   "in",  "aan", "bij", "op",  "en", "em",  "z",  "s"};
    return words;
}

// Words a line puts before or after a name that are no part of it: labels, greetings and titles.
const std::set<std::string>& labelWords() {
    static const std::set<std::string> words{
        "dear", "hi", "hello", "to", "from", "attn", "attention", "bill", "billed", "ship", "sold", "customer",
        "patient", "account", "holder", "name", "statement", "invoice", "receipt", "for", "by", "paid", "payee", "re",
        "subject", "thank", "thanks", "kind", "regards", "sincerely", "signed", "date", "total", "amount", "due",
        "page", "tel", "phone", "fax", "email", "www", "guest", "gast", "dr", "mr", "mrs", "ms", "miss", "mx", "prof",
        "rev", "herr", "frau", "monsieur", "madame", "sr", "sra", "hej", "bonjour", "rechnung", "faktura", "factura",
        "facture", "lasku", "kvitto", "betreff", "your", "our", "my", "this", "please", "welcome",
        // what a receipt prints beside its numbers and its tax: "No. 4471", "Not registered for VAT"
        "no", "nr", "not", "none", "registered", "vat", "tax", "mwst", "ust", "tva", "gst", "copy", "merchant",
        "terminal", "approved", "approval", "cardholder", "number",
        // and beside its sums and charges, in the languages it is read in: "Total HT", "This month's charges"
        "subtotal", "net", "netto", "brutto", "ht", "ttc", "sous", "summe", "zwischensumme", "gesamt", "betrag",
        "nettobetrag", "bruttobetrag", "gesamtbetrag", "rechnungsbetrag", "montant", "prix", "preis", "grundpreis",
        "arbeitspreis", "verbrauch", "charge", "charges", "fee", "fees", "balance", "payment", "payments", "month",
        "months",
        // and beside the reader's name on a payslip or an insurer's paper: "Employee: Aoife Brennan Employee no. 0417"
        "employee", "member", "policyholder"};
    return words;
}

bool anyWordIn(const std::vector<std::string>& words, const std::set<std::string>& set) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return set.contains(w); });
}

bool isWordChar(UChar32 c) {
    const auto& marks = NameWords::apostrophes();
    return isLetterChar(c) || isNumberChar(c) || std::find(marks.begin(), marks.end(), c) != marks.end();
}

std::vector<Token> tokensOf(const UText16& line) {
    std::vector<Token> tokens;
    for (int32_t i = 0; i < line.length();) {
        if (!isWordChar(line.char32At(i))) {
            i = line.moveIndex32(i, 1);
            continue;
        }
        Token token{i, i, {}, false};
        while (token.end < line.length() && isWordChar(line.char32At(token.end)))
            token.end = line.moveIndex32(token.end, 1);
        const UChar32 first = line.char32At(i);
        // A letter of a script without capitals counts as one.
        token.capital = isLetterChar(first) && !u_islower(first);
        token.words = NameWords::nameWords(utf8(slice(line, token.start, token.end)));
        i = token.end;
        if (!token.words.empty()) tokens.push_back(std::move(token));
    }
    return tokens;
}

// Whether the two tokens on either side of the gap may be words of one name.
bool joins(const UText16& line, const Token& left, const Token& right, EntityKind kind) {
    const UText16 gap = trimmed(slice(line, left.end, right.start));
    if (gap.isEmpty()) return left.end < right.start;
    if (gap == UText16(u"-")) return true;
    // "Dr. Ana", "T. Vasko", "Co. Ltd": a full stop after a short word.
    if (gap == UText16(u".")) return charCount(slice(line, left.start, left.end)) <= 3;
    return kind == EntityKind::organization && (gap == UText16(u"&") || gap == UText16(u"+"));
}

struct Reach {
    std::size_t first = 0;
    std::size_t last = 0;
};

// The run of name words around tokens [first, last] of the line.
Reach runAround(const UText16& line, const std::vector<Token>& tokens, Reach at, EntityKind kind) {
    constexpr std::size_t longest = 8;
    const auto takes = [&](const Token& token, bool& small) {
        const std::string& word = token.words.front();
        if (token.words.size() == 1 && labelWords().contains(word)) return false;
        small = particles().contains(word) || (kind == EntityKind::organization && joiningWords().contains(word));
        // A company's form written in small letters ends its name ("Brightwell Home Insurance plc").
        return token.capital || small || (kind == EntityKind::organization && formWords().contains(word));
    };
    // "Eletro Boavista Unipessoal, Lda.", "Acme Tools, Inc.": a company's form after a comma that
    // ends the line ends the name. One with more after it may be a place ("Adelaide, SA 5000").
    const auto formAfterComma = [&](std::size_t i) {
        return kind == EntityKind::organization && i + 2 == tokens.size() && tokens[i + 1].words.size() == 1 &&
               formWords().contains(tokens[i + 1].words.front()) &&
               trimmed(slice(line, tokens[i].end, tokens[i + 1].start)) == UText16(u",");
    };
    const auto joined = [&](std::size_t i) { return joins(line, tokens[i], tokens[i + 1], kind) || formAfterComma(i); };
    Reach run = at;
    std::size_t kept = at.first;
    for (std::size_t i = at.first; i > 0 && at.last - (i - 1) < longest;) {
        bool small = false;
        if (!joined(i - 1) || !takes(tokens[i - 1], small)) break;
        --i;
        if (!small) kept = i;
    }
    run.first = kept;
    kept = at.last;
    for (std::size_t i = at.last; i + 1 < tokens.size() && i + 1 - run.first < longest;) {
        bool small = false;
        if (!joined(i) || !takes(tokens[i + 1], small)) break;
        ++i;
        if (!small) kept = i;
    }
    run.last = kept;
    return run;
}

// Each place a line prints the words in order, as the tokens it spans.
std::vector<Reach> placesOf(const std::vector<Token>& tokens, const std::vector<std::string>& words) {
    std::vector<std::string> flat;
    std::vector<std::size_t> tokenOf;
    for (std::size_t t = 0; t < tokens.size(); ++t)
        for (const std::string& word : tokens[t].words) flat.push_back(word), tokenOf.push_back(t);
    std::vector<Reach> found;
    for (std::size_t at = 0; at + words.size() <= flat.size(); ++at) {
        if (!std::equal(words.begin(), words.end(), flat.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        const std::size_t end = at + words.size() - 1;
        // Whole tokens only: "Ann" is not printed in "Anne's".
        if ((at > 0 && tokenOf[at - 1] == tokenOf[at]) || (end + 1 < flat.size() && tokenOf[end + 1] == tokenOf[end]))
            continue;
        // A name's own words begin with capitals: "due date" of "Due date: 1 May" names no one.
        const auto small = [&](const Token& t) {
            return t.words.size() == 1 &&
                   (particles().contains(t.words.front()) || joiningWords().contains(t.words.front()) ||
                    formWords().contains(t.words.front()));
        };
        if (std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(tokenOf[at]),
                        tokens.begin() + static_cast<std::ptrdiff_t>(tokenOf[end]) + 1,
                        [&](const Token& t) { return !t.capital && !small(t); }))
            continue;
        found.push_back({tokenOf[at], tokenOf[end]});
    }
    return found;
}

// How a letter addresses its reader: "Frau Aydin", "Mme Dubois", "Sra. Ortega", "Signora Bianchi".
const std::set<std::string>& courtesyTitles() {
    static const std::set<std::string> titles{
        "mr",    "mrs",    "ms",      "miss",    "mx",        "mme",  "madame", "monsieur", "mlle",     "frau",
        "herr",  "herrn",  "dr",      "sr",      "sra",       "srta", "senor",  "senora",   "senorita", "sig",
        "sigra", "signor", "signora", "signore", "signorina", "dhr",  "mevr",   "mw",       "exmo",     "exma"};
    return titles;
}

// The lines of a text, cut at line and page breaks, with a transcript's heading and emphasis marks
// taken off.
std::vector<UText16> plainLines(std::string_view text) {
    std::vector<UText16> lines;
    for (const UText16& line : runsOf(u16(text), [](UChar32 c) { return c != u'\n' && c != u'\r' && c != u'\f'; })) {
        int32_t start = 0, end = line.length();
        const auto mark = [](char16_t c) { return c == u'#' || c == u'*' || c == u'_' || c == u' ' || c == u'\t'; };
        while (start < end && mark(line.charAt(start))) ++start;
        while (end > start && mark(line.charAt(end - 1))) --end;
        if (start < end) lines.push_back(slice(line, start, end));
    }
    return lines;
}

// "Betreff:", "Betr.", "Subject:", "Re:", "Objet :": the length of the mark, or none.
std::optional<int32_t> subjectMark(const UText16& line) {
    static const Regex mark(
        R"(^(?:(?:betreff|betr|subject|subj|re|objet|sujet|asunto|oggetto|onderwerp)\s*[.:]|betreff\b)\s*)",
        UREGEX_CASE_INSENSITIVE);
    const std::optional<RegexMatch> found = mark.first(line);
    if (!found) return std::nullopt;
    return found->end();
}

// The line begins with a word for the reader's own: "Ihr", "Your", "Votre", "Sus", "La sua".
bool speaksToReader(const UText16& line) {
    static const std::set<std::string> own{
        "ihr",      "ihre",     "ihren",  "ihrem",  "ihrer",  "ihres",  "dein", "deine",   "deinen",
        "deinem",   "deiner",   "euer",   "eure",   "euren",  "eurem",  "your", "votre",   "vos",
        "ton",      "ta",       "tes",    "su",     "sus",    "tu",     "tus",  "vuestro", "vuestra",
        "vuestros", "vuestras", "vostro", "vostra", "vostri", "vostre", "tuo",  "tua",     "tuoi"};
    // Italian puts an article before it: "Il vostro ordine", "La sua polizza".
    static const std::set<std::string> articles{"il", "la", "lo", "i", "le", "gli"};
    static const std::set<std::string> italian{"vostro", "vostra", "vostri", "vostre", "suo",  "sua",
                                               "suoi",   "sue",    "tuo",    "tua",    "tuoi", "tue"};
    const std::vector<Token> tokens = tokensOf(line);
    if (tokens.size() < 2) return false;
    // "TU Dresden", "SU Campus": two capitals are the letters of a name.
    const UText16 first = slice(line, tokens[0].start, tokens[0].end);
    if (first.countChar32() == 2 && !u_islower(first.char32At(first.moveIndex32(0, 1)))) return false;
    const std::string& word = tokens[0].words.front();
    return own.contains(word) || (articles.contains(word) && italian.contains(tokens[1].words.front()));
}

// The words a greeting line greets its reader by, after its greeting and courtesy titles:
// "Sehr geehrte Frau Aydin," gives "aydin", "Madame," nothing; none for a line that greets no one.
std::optional<std::vector<std::string>> greetedWords(const UText16& line) {
    static const std::set<std::string> openers{
        "dear",      "hello",     "hi",      "sehr",     "liebe",    "lieber",   "liebes",       "hallo",
        "guten",     "cher",      "chere",   "chers",    "cheres",   "bonjour",  "estimado",     "estimada",
        "estimados", "estimadas", "querido", "querida",  "gentile",  "gentili",  "gentilissimo", "gentilissima",
        "egregio",   "egregia",   "caro",    "cara",     "geachte",  "beste",    "kære",         "kaere",
        "kare",      "hej",       "basta",   "szanowny", "szanowna", "szanowni", "drogi",        "droga"};
    // French letters address the envelope the same way ("Monsieur Théo Garnier"): only the comma
    // after it makes a greeting.
    static const std::set<std::string> addressWords{"madame", "monsieur", "mademoiselle", "mesdames", "messieurs"};
    static const std::set<std::string> skipped{"geehrte", "geehrter", "geehrtes", "geehrten", "tag",    "prof", "dott",
                                               "dottssa", "don",      "dona",     "and",      "und",    "et",   "y",
                                               "e",       "pan",      "pani",     "panie",    "panstwo"};
    constexpr std::size_t longestGreeting = 8;
    const std::vector<std::string> words = NameWords::nameWords(utf8(line));
    if (words.empty() || words.size() > longestGreeting) return std::nullopt;
    const UText16 end = trimmed(line);
    const bool closed = end.endsWith(u",") || end.endsWith(u":") || end.endsWith(u"!") || end.endsWith(u";");
    if (!openers.contains(words.front()) && !(closed && addressWords.contains(words.front()))) return std::nullopt;
    std::vector<std::string> greeted;
    for (const std::string& word : words)
        if (!openers.contains(word) && !addressWords.contains(word) && !skipped.contains(word) &&
            !courtesyTitles().contains(word))
            greeted.push_back(word);
    return greeted;
}

// The first line of the page's first part that greets its reader, or none.
std::optional<std::size_t> greetingLine(const std::vector<UText16>& lines) {
    constexpr std::size_t greetingLines = 40;
    for (std::size_t i = 0; i < lines.size() && i < greetingLines; ++i)
        if (greetedWords(lines[i])) return i;
    return std::nullopt;
}

} // namespace

bool addressesReader(std::string_view text) {
    const std::vector<UText16> lines = plainLines(text);
    return !lines.empty() && (subjectMark(lines.front()) || speaksToReader(lines.front()));
}

bool onlyOnSubjectLines(std::string_view name, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty()) return false;
    const std::vector<UText16> lines = plainLines(pages);
    const std::optional<std::size_t> greeting = greetingLine(lines);
    bool seen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> lineWords = NameWords::nameWords(utf8(lines[i]));
        if (std::ranges::search(lineWords, words).empty()) continue;
        if (!subjectMark(lines[i]) && !(greeting && i < *greeting && speaksToReader(lines[i]))) return false;
        seen = true;
    }
    return seen;
}

std::optional<std::string> subjectLine(std::string_view page) {
    constexpr std::size_t headLines = 20, longestSubject = 14;
    const std::vector<UText16> lines = plainLines(page.substr(0, std::min(page.find('\f'), page.size())));
    const std::optional<std::size_t> greeting = greetingLine(lines);
    // A marked subject may stand below the reader's address; one that only speaks to the reader
    // stands above the greeting.
    for (std::size_t i = 0; i < lines.size() && i < headLines; ++i) {
        UText16 subject = lines[i];
        if (const std::optional<int32_t> mark = subjectMark(subject))
            subject = trimmed(slice(subject, *mark));
        else if (!greeting || i >= *greeting || !speaksToReader(subject))
            continue;
        const std::size_t words = NameWords::nameWords(utf8(subject)).size();
        if (hasLetter(subject) && words >= 2 && words <= longestSubject) return utf8(subject);
    }
    return std::nullopt;
}

bool greetedReader(std::string_view name, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (addressedByTitle(name)) return true;
    if (!personal(name)) return false;
    for (const UText16& line : plainLines(pages)) {
        const std::optional<std::vector<std::string>> greeted = greetedWords(line);
        if (greeted && !greeted->empty() && std::ranges::all_of(*greeted, [&](const std::string& word) {
                return std::ranges::find(words, word) != words.end();
            }))
            return true;
    }
    return false;
}

bool namesOrganization(std::string_view name) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    return anyWordIn(words, tradeWords()) ||
           (words.size() > 1 && (anyWordIn(words, formWords()) || anyWordIn(words, soleFormWords())));
}

bool smallWord(const std::string& word) { return particles().contains(word) || joiningWords().contains(word); }

bool namesNoOne(std::string_view name) {
    // "IBAN FR76 3000 4000 0312 3456": an account's number, mostly digits, names no one and no place.
    const auto digits = std::ranges::count_if(name, [](char c) { return c >= '0' && c <= '9'; });
    const auto letters = std::ranges::count_if(name, [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    if (digits >= 8 && digits > letters) return true;
    const std::vector<std::string> words = NameWords::nameWords(name);
    // "1" or "2041": a number the model took for a name; "TVA 20 %": a label with its number;
    // "20 August 2025": a day.
    return !words.empty() && std::all_of(words.begin(), words.end(), [](const std::string& w) {
        return !hasLetter(u16(w)) || tradeWords().contains(w) || formWords().contains(w) ||
               joiningWords().contains(w) || labelWords().contains(w) || DayReading::monthWords().contains(w);
    });
}

bool titled(std::string_view name) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    return words.size() >= 2 && courtesyTitles().contains(words.front());
}

bool addressedByTitle(std::string_view name) { return titled(name) && NameWords::nameWords(name).front() != "dr"; }

bool personal(std::string_view name) {
    static const std::set<std::string> business{
        "studio",   "studios", "design",     "management", "property", "plumbing",    "hardware", "consulting",
        "partners", "partner", "associates", "group",      "market",   "cooperative", "credit",   "union",
        "trust",    "fund",    "works",      "garage",     "shop",     "store",       "centre",   "center",
        "office",   "team",    "club",       "co",         "cie",      "fils",        "sons",     "brothers"};
    if (name.find_first_of("&+0123456789@/") != std::string::npos) return false;
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.size() < 2 || words.size() > 4) return false;
    if (std::ranges::any_of(words, [](const std::string& word) { return business.contains(word); })) return false;
    // The first and the last word start with capitals; particles between them may not ("Ana de la Cruz").
    const UText16 text = u16(name);
    std::vector<UChar32> initials;
    bool starts = true;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (c == u' ' || c == u'-' || c == u'.' || c == u',') {
            starts = true;
        } else if (std::exchange(starts, false)) {
            initials.push_back(c);
        }
    }
    return initials.size() >= 2 && u_isupper(initials.front()) && u_isupper(initials.back());
}

bool onlyInSmallLetters(std::string_view name, std::string_view pages) {
    const std::vector<UText16> words = runsOf(u16(name), isLetterChar);
    if (words.size() < 2) return false;
    std::vector<UText16> sought;
    for (const UText16& word : words) sought.push_back(lowered(word));
    const std::vector<UText16> page = runsOf(u16(pages), isLetterChar);
    bool printed = false;
    for (std::size_t at = 0; at + sought.size() <= page.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; same && i < sought.size(); ++i) same = lowered(page[at + i]) == sought[i];
        if (!same) continue;
        printed = true;
        for (std::size_t i = 0; i < sought.size(); ++i)
            if (u_isupper(page[at + i].char32At(0))) return false;
    }
    return printed;
}

namespace {

// The tokens of a company's form written with points between its letters ("S.p.A.", "S.r.l.",
// "G.m.b.H."): the letters together are the form.
std::vector<bool> dottedForms(const UText16& line, const std::vector<Token>& tokens) {
    std::vector<bool> form(tokens.size(), false);
    for (std::size_t first = 0; first < tokens.size(); ++first) {
        std::string letters;
        for (std::size_t last = first;
             last < tokens.size() && charCount(slice(line, tokens[last].start, tokens[last].end)) <= 2; ++last) {
            if (last > first && slice(line, tokens[last - 1].end, tokens[last].start) != UText16(u".")) break;
            letters += tokens[last].words.front();
            if (last > first && formWords().contains(letters))
                std::fill(form.begin() + static_cast<std::ptrdiff_t>(first),
                          form.begin() + static_cast<std::ptrdiff_t>(last) + 1, true);
        }
    }
    return form;
}

} // namespace

bool writtenAsName(std::string_view name) {
    bool capitals = false, joins = false;
    const UText16 line = u16(name);
    const std::vector<Token> tokens = tokensOf(line);
    const std::vector<bool> dotted = dottedForms(line, tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (!hasLetter(u16(token.words.front()))) continue;
        // A company's form is written as the law abbreviates it: "Raiffeisen Oberland eG",
        // "Holzbau Krämer mbH", "Ferramenta Rossi S.r.l.".
        const std::string& word = token.words.front();
        const bool form =
            (token.words.size() == 1 && (formWords().contains(word) || soleFormWords().contains(word))) || dotted[i];
        const bool small = token.words.size() == 1 && (particles().contains(word) || joiningWords().contains(word));
        if (!token.capital && !small && !form) return false;
        capitals = capitals || token.capital;
        // A name's small words join its words: one ends no name ("Im Auftrag von").
        joins = small && !form;
    }
    return capitals && !joins;
}

std::vector<std::pair<std::string, int>> namesWithin(std::string_view text) {
    const UText16 line = u16(text);
    std::vector<std::pair<std::string, int>> names;
    const Token* first = nullptr;
    const Token* last = nullptr;
    int capitals = 0;
    const auto flush = [&] {
        if (first) names.emplace_back(utf8(slice(line, first->start, last->end)), capitals);
        first = last = nullptr;
        capitals = 0;
    };
    const std::vector<Token> tokens = tokensOf(line);
    for (const Token& token : tokens) {
        const std::string& word = token.words.front();
        const bool small = token.words.size() == 1 && (particles().contains(word) || joiningWords().contains(word));
        if (hasLetter(u16(word)) && token.capital) {
            if (!first) first = &token;
            last = &token;
            ++capitals;
        } else if (!(first && small && hasLetter(u16(word)))) {
            flush();
        }
    }
    flush();
    return names;
}

// A line of the page of its own that ends in a paper's word ("Motor Insurance Renewal Notice",
// "Jahresabrechnung Strom"): the paper's title, naming what it is, not who sent it.
bool printedAsTitle(std::string_view name, std::string_view text) {
    static const Regex paperWord(
        R"((?:^|\s)(?:notice|statement|invoice|bill|receipt|reminder|letter|confirmation|quotation|estimate|)"
        R"(certificate|renewal|decision|payslip|rechnung|mahnung|bescheid|abrechnung|kontoauszug|facture|avis|)"
        R"(relev[ée]|factura|fattura|rekening|faktura|rachunek|kvitto|räkning)$)",
        UREGEX_CASE_INSENSITIVE);
    const UText16 own = lowered(trimmed(u16(name)));
    if (!paperWord.contains(own)) return false;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of("\n\f", start), text.size());
        if (lowered(trimmed(u16(std::string_view(text).substr(start, end - start)))) == own) return true;
        start = end + 1;
    }
    return false;
}

bool onlyALabel(std::string_view name, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty()) return false;
    bool labelled = false;
    while (!pages.empty()) {
        const std::size_t end = std::min(pages.find('\n'), pages.size());
        std::string_view line = pages.substr(0, end);
        pages.remove_prefix(std::min(end + 1, pages.size()));
        const std::vector<std::string> lineWords = NameWords::nameWords(line);
        if (std::search(lineWords.begin(), lineWords.end(), words.begin(), words.end()) == lineWords.end()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || NameWords::nameWords(line.substr(0, colon)) != words) return false;
        labelled = true;
    }
    return labelled;
}

std::vector<std::string_view> wordedLines(std::string_view pages) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= pages.size();) {
        const std::size_t end = std::min(pages.find_first_of("\n\f", start), pages.size());
        if (const std::string_view line = pages.substr(start, end - start); !NameWords::nameWords(line).empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool readerOnPage(std::string_view name, std::string_view pages, bool labelledOnly) {
    static const std::set<std::string> readers{"cardholder", "holder",        "customer",     "client",
                                               "kunde",      "kundin",        "titulaire",    "inhaber",
                                               "inhaberin",  "karteninhaber", "kontoinhaber", "patient",
                                               "patientin",  "destinataire",  "empfanger",    "rechnungsempfanger",
                                               "attn",       "dear",          "cliente",      "klant",
                                               "guest",      "gast",          "hote",         "huesped",
                                               "ospite",     "gosc",          "destinatario", "destinataria",
                                               "nabywca",    "odbiorca",      "kund",         "kopare",
                                               "mottagare",  "comprador",     "acquirente",   "committente",
                                               "afnemer",    "titular"};
    // An insurer's policyholder, an employer's employee.
    static const std::set<std::string> insuredOrEmployed{
        "policyholder", "insured",  "versicherungsnehmer", "versicherter",      "souscripteur", "assure",
        "assuree",      "tomador",  "asegurado",           "contraente",        "assicurato",   "verzekeringnemer",
        "verzekerde",   "segurado", "forsikringstager",    "forsakringstagare", "employee",     "arbeitnehmer",
        "salarie",      "asiakas"};
    // A title between the label and the name ("Policyholder: Mrs Fiona Marsh").
    static const std::set<std::string> titles{"mr",   "mrs", "ms",   "miss", "mx", "dr",  "herr", "herrn",
                                              "frau", "mme", "mlle", "m",    "sr", "sra", "dhr",  "mevr"};
    static const std::set<std::string> sentTo{"billed", "bill",   "ship",     "sold",     "invoiced",
                                              "issued", "credit", "credited", "refunded", "invoice"};
    static const std::set<std::string> paidFrom{"from", "von", "de", "da", "van"};
    static const std::set<std::string> received{"received", "thanks",   "erhalten",  "recu",
                                                "recibido", "ricevuto", "ontvangen", "recebido"};
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty()) return false;
    const std::vector<std::string_view> lines = wordedLines(pages);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::vector<std::string> lineWords = NameWords::nameWords(line);
        const auto at = std::search(lineWords.begin(), lineWords.end(), words.begin(), words.end());
        if (at == lineWords.end()) continue;
        if (at != lineWords.begin()) {
            auto label = at - 1;
            if (titles.contains(*label) && label != lineWords.begin()) --label;
            const std::string& before = *label;
            // "Aan: Mevr. A. Jansen": a Dutch paper addresses its reader so.
            if (readers.contains(before) || insuredOrEmployed.contains(before) || before == "aan") return true;
            if (before == "to" && label != lineWords.begin() && sentTo.contains(*(label - 1))) return true;
            // "Received with thanks from Mrs Patricia Lowe": who paid the receipt, not who wrote it.
            if (paidFrom.contains(before) && label != lineWords.begin() && received.contains(*(label - 1))) return true;
            continue;
        }
        if (labelledOnly || line[line.find_first_not_of(" \t")] == '#') continue; // a heading names who sent it
        // The name alone, or the name, a comma and an address.
        const std::size_t comma = line.find(',');
        const bool alone = lineWords.size() == words.size();
        if (!alone && (comma == std::string_view::npos || NameWords::nameWords(line.substr(0, comma)) != words))
            continue;
        if (!alone && isAddress(line.substr(comma + 1))) return true;
        if (alone && i + 1 < lines.size() && isAddress(lines[i + 1])) return true;
    }
    return false;
}

bool isAddress(std::string_view name) {
    static const std::set<std::string> streets{
        "street", "st",      "road",  "rd",        "avenue",  "ave",    "lane",    "ln",       "boulevard",
        "blvd",   "way",     "rue",   "chemin",    "quai",    "allee",  "impasse", "place",    "platz",
        "weg",    "gasse",   "ring",  "damm",      "strasse", "strase", "str",     "via",      "calle",
        "square", "terrace", "close", "crescent",  "cres",    "drive",  "court",   "gardens",  "grove",
        "mews",   "parade",  "flat",  "apartment", "apt",     "rua",    "avenida", "travessa", "largo",
        "piazza", "corso",   "viale", "plaza",     "paseo",   "laan",   "plein",   "kade"};
    // A Nordic street's word apart from its name ("Karl Johans gate 7").
    static const std::set<std::string> nordicStreets{"gade", "gate", "gata", "vej", "katu"};
    // Streets written as one word with the street's ("Hafenstraße", "Lindenstr.", "Keringstraat", "Dorpslaan",
    // "Vesterbrogade", "Strandvejen", "Storgatan", "Puijonkatu").
    static const std::vector<std::string> germanStreets{
        "strasse", "strase", "str", "weg",   "allee", "gasse", "platz", "straat", "laan",  "plein", "gracht",
        "gade",    "gaden",  "vej", "vejen", "gatan", "gata",  "vagen", "vägen",  "veien", "katu",  "tie"};
    // A postcode names a place, never a sender: "Cheltenham GL50 2JY", "72070 Tübingen", "Kingston NY 12401",
    // "3811 CV Amersfoort", "4050-262 Porto", "602 00 Brno", "222 23 Lund", "31-147 Kraków", and a
    // four-figure one after a street's comma ("Åboulevarden 9, 8000 Aarhus C").
    static const Regex postcode(
        R"(\b[A-Z]{1,2}\d[A-Z\d]?\s+\d[A-Z]{2}\b|(?:^|[\s,])\d{5}(?:\s+\p{L}|$)|,\s*\d{4}\s+\p{Lu}\p{Ll}|)"
        R"((?:^|[\s,])(?:\d{4}\s?[A-Z]{2}|\d{4}-\d{3}|\d{3}\s\d{2}|\d{2}-\d{3})\s+\p{L})");
    if (postcode.contains(u16(name))) return true;
    const std::vector<std::string> words = NameWords::nameWords(name);
    // A street without its number is a place as well ("Hillcrest Road", "rue des Tanneurs"), where
    // no word names a trade: a small model took a letter's address line for its sender.
    static const std::set<std::string> streetEnds{"street",    "road",  "lane",    "avenue",
                                                  "boulevard", "drive", "strasse", "strase"};
    static const std::set<std::string> streetStarts{"rue", "avenue", "boulevard", "chemin", "impasse", "allee"};
    if (words.size() >= 2 && words.size() <= 4 &&
        (streetEnds.contains(words.back()) || streetStarts.contains(words.front())) &&
        !anyWordIn(words, tradeWords()) && !anyWordIn(words, formWords()))
        return true;
    const bool numbered = std::any_of(words.begin(), words.end(), [](const std::string& w) {
        return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    return numbered && std::any_of(words.begin(), words.end(), [](const std::string& w) {
               return streets.contains(w) || nordicStreets.contains(w) ||
                      std::any_of(germanStreets.begin(), germanStreets.end(),
                                  [&](const std::string& s) { return w.size() > s.size() && w.ends_with(s); });
           });
}

bool onlyOrganizationWords(std::string_view name) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    return !words.empty() && std::all_of(words.begin(), words.end(), [](const std::string& w) {
        return tradeWords().contains(w) || formWords().contains(w) || joiningWords().contains(w);
    });
}

Page::Page(std::string_view pages) {
    for (const UText16& line : runsOf(u16(pages), [](UChar32 c) { return c != u'\n' && c != u'\r' && c != u'\f'; }))
        if (std::vector<Token> tokens = tokensOf(line); !tokens.empty()) lines_.push_back({line, std::move(tokens)});
}

Page::~Page() = default;

std::optional<std::string> Page::whole(std::string_view name, EntityKind kind) const {
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty()) return std::nullopt;
    bool alone = false;
    std::vector<std::string> longer;
    std::map<std::string, std::size_t> counts;
    for (const Line& line : lines_)
        for (const Reach& at : placesOf(line.tokens, words)) {
            const Reach run = runAround(line.text, line.tokens, at, kind);
            if (run.first == at.first && run.last == at.last) {
                alone = true;
                continue;
            }
            // A company's form keeps its point ("Lda.", "Inc.").
            const Token& last = line.tokens[run.last];
            const bool point = last.end < line.text.length() && line.text.charAt(last.end) == u'.' &&
                               last.words.size() == 1 && formWords().contains(last.words.front());
            const std::string text =
                utf8(trimmed(slice(line.text, line.tokens[run.first].start, last.end + (point ? 1 : 0))));
            if (counts[DocumentPeople::plainNameKey(text)]++ == 0) longer.push_back(text);
        }
    if (alone && (longer.empty() || !namesNoOne(name))) return std::string(name);
    if (longer.empty()) return std::nullopt;
    // The first of those printed most often.
    return *std::max_element(longer.begin(), longer.end(), [&](const std::string& a, const std::string& b) {
        return counts[DocumentPeople::plainNameKey(a)] < counts[DocumentPeople::plainNameKey(b)];
    });
}

std::optional<std::string> whole(std::string_view name, std::string_view pages, EntityKind kind) {
    return Page(pages).whole(name, kind);
}

namespace {

std::vector<std::string> letterWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::string& word : NameWords::nameWords(text))
        if (hasLetter(u16(word))) words.push_back(std::move(word));
    return words;
}

// Whether `words` stand in `line` one after another.
bool holdsInOrder(const std::vector<std::string>& line, const std::vector<std::string>& words) {
    if (words.empty() || words.size() > line.size()) return false;
    for (std::size_t at = 0; at + words.size() <= line.size(); ++at)
        if (std::equal(words.begin(), words.end(), line.begin() + static_cast<std::ptrdiff_t>(at))) return true;
    return false;
}

} // namespace

TableLines::TableLines(std::string_view pages, const std::vector<CardItem>& items) {
    for (const CardItem& item : items) items_.push_back(letterWords(item.description));
    std::size_t start = 0;
    while (start <= pages.size()) {
        std::size_t end = pages.find_first_of("\n\f", start);
        if (end == std::string_view::npos) end = pages.size();
        const std::string_view line = pages.substr(start, end - start);
        lines_.push_back({letterWords(line), FigureCheck::lineAmount(line).has_value()});
        start = end + 1;
    }
}

bool TableLines::isItem(std::string_view name) const {
    const std::vector<std::string> words = letterWords(name);
    return std::any_of(items_.begin(), items_.end(), [&](const std::vector<std::string>& item) {
        return holdsInOrder(item, words) && words.size() * 2 >= item.size();
    });
}

bool TableLines::onlyPriced(std::string_view name, bool mostOfTheLine) const {
    return onlyPriced(name, mostOfTheLine, false);
}

bool TableLines::onlyPricedUnpaid(std::string_view name) const { return onlyPriced(name, true, true); }

bool TableLines::onlyPriced(std::string_view name, bool mostOfTheLine, bool paidCounts) const {
    static const std::set<std::string> paidWords{"to", "from", "payee", "an", "von", "fur", "a", "de", "pour", "par"};
    const std::vector<std::string> words = letterWords(name);
    bool printed = false;
    for (const Line& line : lines_) {
        const auto at = std::search(line.words.begin(), line.words.end(), words.begin(), words.end());
        if (words.empty() || at == line.words.end()) continue;
        if (!line.priced || (mostOfTheLine && words.size() * 2 < line.words.size())) return false;
        if (paidCounts && at != line.words.begin() && paidWords.contains(*(at - 1))) return false;
        printed = true;
    }
    return printed;
}

} // namespace qor::PrintedName
