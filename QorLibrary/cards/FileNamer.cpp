/*
 * Turns a document's card into one descriptive file name, such as
 * "Groc_CornerMarket_Rcpt+12.50+WeeklyGroceries.pdf". fileName joins a head of date, category and
 * issuer with underscores, then adds the type label and its details, joined by plus signs, and the
 * extension. Nearly all text passes through folded, which reduces it to ASCII letters, digits and
 * spaces; words and joinedWords then split, capitalize and shorten it. Pieces that have nothing to
 * say are left out. The order of the details is also their priority, because a name that is too
 * long loses them from the end. The only changing state kept between calls is a per-thread cache
 * of transliterators.
 */
#include "cards/FileNamer.h"

#include "base/DocumentKind.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include <unicode/brkiter.h>
#include <unicode/translit.h>

#include "base/HomeCurrency.h"
#include "base/Regex.h"

namespace qor::FileNamer {

namespace {

// The word a kind goes by in a file name; none for "other", which says nothing of the document.
std::optional<std::string_view> labelOf(DocumentKind kind) {
    switch (kind.value()) {
    // All four statement kinds share one label, so account digits and title words have to tell
    // such files apart.
    case DocumentKind::bankStatement:
    case DocumentKind::cardStatement:
    case DocumentKind::investmentStatement:
    case DocumentKind::accountStatement:
        return "Stmt";
    case DocumentKind::receipt:
        return "Rcpt";
    case DocumentKind::invoice:
        return "Inv";
    case DocumentKind::quote:
        return "Quote";
    case DocumentKind::utilityBill:
        return "Bill";
    case DocumentKind::taxDocument:
        return "Tax";
    case DocumentKind::payStub:
        return "PayStub";
    case DocumentKind::insurance:
        return "Ins";
    case DocumentKind::medical:
        return "Med";
    case DocumentKind::letter:
        return "Ltr";
    case DocumentKind::notice:
        return "Notice";
    case DocumentKind::handwrittenNote:
        return "Note";
    case DocumentKind::legal:
        return "Legal";
    case DocumentKind::governmentForm:
        return "Form";
    case DocumentKind::idDocument:
        return "ID";
    case DocumentKind::vehicleTitle:
        return "Title";
    case DocumentKind::financialReport:
        return "Rept";
    case DocumentKind::academicPaper:
        return "Paper";
    case DocumentKind::other:
        break;
    }
    // Without a label here, fileName keeps its default "Doc".
    return std::nullopt;
}

// The category code a kind files under whatever the card's category; none for the kinds that take
// the card's category.
std::optional<std::string_view> categoryOf(DocumentKind kind) {
    switch (kind.value()) {
    case DocumentKind::bankStatement:
    case DocumentKind::cardStatement:
    case DocumentKind::accountStatement:
    case DocumentKind::financialReport:
        return "Fin";
    case DocumentKind::investmentStatement:
        return "Invst";
    case DocumentKind::utilityBill:
        return "Util";
    case DocumentKind::taxDocument:
        return "Tax";
    case DocumentKind::insurance:
        return "Ins";
    case DocumentKind::medical:
        return "Med";
    case DocumentKind::vehicleTitle:
        return "Auto";
    case DocumentKind::payStub:
        return "Emp";
    case DocumentKind::legal:
        return "Legal";
    case DocumentKind::governmentForm:
    case DocumentKind::idDocument:
        return "Gov";
    case DocumentKind::academicPaper:
        return "Edu";
    case DocumentKind::receipt:
    // These kinds say how a document is written, not what it concerns, so they leave the switch
    // and fileName looks up the card's own category instead.
    case DocumentKind::invoice:
    case DocumentKind::quote:
    case DocumentKind::letter:
    case DocumentKind::notice:
    case DocumentKind::handwrittenNote:
    case DocumentKind::other:
        break;
    }
    return std::nullopt;
}

// Keys must equal the card's category text exactly, including case and "&". A category not listed
// here files under "Per" in fileName. Several categories may share a code, as "Bank Fees" and
// "Transfer" do with "Fin".
const std::unordered_map<std::string, std::string>& categoryCodes() {
    static const std::unordered_map<std::string, std::string> codes{{"Groceries & Supplies", "Groc"},
                                                                    {"Eating Out", "Food"},
                                                                    {"Bills & Utilities", "Util"},
                                                                    {"Rent", "Home"},
                                                                    {"Transport", "Auto"},
                                                                    {"Shopping", "Shop"},
                                                                    {"Health", "Med"},
                                                                    {"Insurance", "Ins"},
                                                                    {"Subscriptions", "Subs"},
                                                                    {"Office & Supplies", "Office"},
                                                                    {"Professional Services", "Pro"},
                                                                    {"Payroll", "Emp"},
                                                                    {"Travel", "Travel"},
                                                                    {"Bank Fees", "Fin"},
                                                                    {"Marketing", "Mktg"},
                                                                    {"Income", "Income"},
                                                                    {"Transfer", "Fin"}};
    return codes;
}

// Title words that would add nothing to the name: articles, document kinds, company forms and
// month names. titlePiece looks words up after folding and lower-casing them, so an entry with a
// capital or an accent would never match.
const std::set<std::string>& stopWords() {
    static const std::set<std::string> words{
        "a",      "an",    "the",    "of",       "for",         "and",      "to",        "from",     "on",
        "in",     "at",    "by",     "with",     "your",        "my",       "statement", "receipt",  "invoice",
        "bill",   "quote", "letter", "notice",   "form",        "document", "tax",       "account",  "monthly",
        "inc",    "llc",   "corp",   "co",       "page",        "january",  "february",  "march",    "april",
        "may",    "june",  "july",   "august",   "september",   "october",  "november",  "december", "customer",
        "sale",   "sales", "order",  "purchase", "transaction", "copy",     "original",  "summary",  "details",
        "detail", "new",   "bon"};
    return words;
}

// Transforms are built once and cloned per thread: a transliterator is not shared.
bool transformed(UText16& text, const char* id) {
    // Each thread builds its own transliterator the first time it uses an id and keeps it
    // afterwards, so no lock is needed.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::Transliterator>> cache;
    auto& slot = cache[id];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        // A failed creation leaves the slot empty. The caller then gets false with its text
        // untouched, and the next call tries to create it again.
        if (U_FAILURE(status)) slot.reset();
    }
    if (!slot) return false;
    slot->transliterate(text);
    return true;
}

// Characters as people count them.
int32_t graphemes(const std::string& text) {
    UText16 t = u16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the count falls back to code points, which may count a letter and
    // its combining mark as two.
    if (U_FAILURE(status)) return t.countChar32();
    it->setText(t);
    int32_t count = 0;
    for (it->first(); it->next() != icu::BreakIterator::DONE;) ++count;
    return count;
}

// Cuts on a grapheme boundary, so a letter is never parted from its combining mark and no UTF-8
// sequence is split. Shorter text comes back whole, and a limit of zero gives an empty string. If
// ICU can't supply the iterator, the text is returned uncut.
std::string firstGraphemes(const std::string& text, int32_t limit) {
    UText16 t = u16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text;
    it->setText(t);
    // `end` trails the iterator, holding the last boundary reached within the limit, so running
    // out of text early still leaves a valid cut.
    int32_t end = it->first();
    for (int32_t n = 0; n < limit; ++n) {
        int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return utf8(slice(t, 0, end));
}

// Compares plain ranges rather than calling isalnum, so the result doesn't depend on the C locale,
// and the bytes of a multi-byte UTF-8 character are never taken for letters.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string upperAscii(std::string text) {
    for (char& c : text) c = upper(c);
    return text;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) c = lower(c);
    return text;
}

// Splits at every byte that isn't kept, so no piece is ever empty; words and personPiece rely on
// that when they index the first character. With lettersOnly, digits separate too: "Unit7B" gives
// "Unit" and "B".
std::vector<std::string> alnumPieces(const std::string& text, bool lettersOnly) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        bool keep = lettersOnly ? (isAsciiAlnum(c) && !(c >= '0' && c <= '9')) : isAsciiAlnum(c);
        if (keep) {
            piece += c;
            continue;
        }
        if (!piece.empty()) out.push_back(piece);
        piece.clear();
    }
    // The last run has no separator after it to push it out.
    if (!piece.empty()) out.push_back(piece);
    return out;
}

// One leading sign is allowed, and the rest must be digits. The digit check comes first because
// stoll would accept "12abc" as 12, and would throw invalid_argument, which isn't caught here, for
// text without a number.
bool readsAsInteger(const std::string& word) {
    std::string_view digits = word;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    try {
        (void)std::stoll(word);
        return true;
    } catch (const std::out_of_range&) {
        // A run of digits too large for long long doesn't count as an integer.
        return false;
    }
}

// Looks for the dot only after the last slash, so a dot in a folder name is never taken for an
// extension. "a/b.tar.gz" gives "a/b.tar" and "gz". A name such as ".env" or "name." has no
// extension and comes back whole with an empty second part.
std::pair<std::string, std::string> splitExtension(std::string_view name) {
    std::string_view last = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {std::string(name), ""};
    std::size_t cut = name.size() - (last.size() - dot);
    return {std::string(name.substr(0, cut)), std::string(last.substr(dot + 1))};
}

std::string amountPiece(const DocumentCard& card) {
    static constexpr DocumentKinds statements{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                              DocumentKind::investmentStatement};
    // A missing or zero total gives no piece, and neither do these three statement kinds, whatever
    // total their card holds.
    if (!card.totalCents || *card.totalCents == 0 || statements.contains(card.type)) return {};
    // Card amounts are counted at the home currency's scale: hundredths or thousandths.
    std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    // The sign is dropped, so -1250 and 1250 read the same. Negating in unsigned arithmetic keeps
    // even the most negative value defined, where negating the signed value would overflow.
    std::uint64_t magnitude = *card.totalCents < 0 ? 0 - static_cast<std::uint64_t>(*card.totalCents)
                                                   : static_cast<std::uint64_t>(*card.totalCents);
    std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(scale));
    // Restores the leading zeros that to_string loses. At a scale of 100, 123405 leaves a
    // remainder of 5, which is padded to "05" and gives "1234.05"; at 1000 the fraction is padded
    // to three digits.
    fraction.insert(0, (scale == 1000 ? 3 : 2) - fraction.size(), '0');
    std::string out = std::to_string(magnitude / static_cast<std::uint64_t>(scale)) + "." + fraction;
    std::string currency = card.currency ? utf8(u16(*card.currency).toUpper(icu::Locale::getRoot())) : "USD";
    // US dollars go unmarked; another currency follows the number directly, as in "12.50EUR".
    if (currency != "USD") out += folded(currency);
    return out;
}

// Prefers the statement's own account number, then the first payment that carries one. That first
// find decides: if it holds no digits, later payments aren't tried. Masking is stripped, so
// "****4417" gives "4417", and a longer number keeps its last four digits.
std::optional<std::string> accountDigits(const DocumentCard& card) {
    std::optional<std::string> found = card.statement ? card.statement->accountLastFour() : std::nullopt;
    if (!found)
        for (const auto& p : card.payments)
            if (p.lastFour) {
                found = p.lastFour;
                break;
            }
    if (!found) return std::nullopt;
    std::string digits;
    for (char c : *found)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return std::nullopt;
    return digits.substr(digits.size() > 4 ? digits.size() - 4 : 0);
}

// The words that title a person before the name, as an address line writes them: "Mme", "Herrn
// Dr.", "Sra.". Folded and lower-cased.
bool isTitleWord(const std::string& word) {
    static const std::set<std::string> titles{
        "mr",      "mrs",      "ms",           "miss",  "mx",     "dr",       "prof",     "mme",   "mlle",
        "madame",  "monsieur", "mademoiselle", "herr",  "herrn",  "frau",     "fraulein", "dipl",  "ing",
        "sr",      "sra",      "srta",         "senor", "senora", "senorita", "sig",      "sigra", "signor",
        "signora", "signore",  "signorina",    "dott",  "dssa",   "sir",      "dame"};
    return titles.contains(word);
}

// The recipient without the titles before the name, so that its initial is the first name's: "Mme
// Claire Roux" is RouxC, not RouxM. "M." before a name is the French "Monsieur", and "et" or "und"
// between two titles joins them ("M. et Mme"). A name that is only titles stays as written.
std::string untitled(const std::string& recipient) {
    static const std::set<std::string> joins{"and", "und", "et", "y", "e", "&"};
    // Each word is kept with its byte offset, so the result can be cut from the recipient as
    // written, with its accents and spacing intact for the later steps.
    std::vector<std::pair<std::size_t, std::string>> words;
    for (std::size_t at = recipient.find_first_not_of(" \t\n"); at != std::string::npos;) {
        const std::size_t end = std::min(recipient.find_first_of(" \t\n", at), recipient.size());
        words.emplace_back(at, recipient.substr(at, end - at));
        at = recipient.find_first_not_of(" \t\n", end);
    }
    const auto title = [](const std::string& word) {
        std::vector<std::string> runs = alnumPieces(folded(word), true);
        // "M." is compared before folding, since folding would turn the dot into a space and make
        // it look like a bare initial. The check for empty runs matters because all_of is true for
        // an empty list, which would make a lone "-" a title. Every run must be a title, so
        // "Dipl.-Ing." counts as one.
        return word == "M." || (!runs.empty() && std::ranges::all_of(runs, [](const std::string& run) {
                   return isTitleWord(lowerAscii(run));
               }));
    };
    std::size_t first = 0;
    while (first < words.size()) {
        if (title(words[first].second)) {
            ++first;
        } else if (first > 0 && first + 1 < words.size() && joins.contains(lowerAscii(words[first].second)) &&
                   title(words[first + 1].second)) {
            // Skips the joining word and the title after it together. In "M. et Mme Claire Roux"
            // `first` goes from 1 to 3, and "Claire Roux" is left.
            first += 2;
        } else {
            break;
        }
    }
    if (first == 0 || first == words.size()) return recipient;
    return recipient.substr(words[first].first);
}

// The recipient without the legal form a company's name ends with ("S.L.", "GmbH", "Sp. z o.o.",
// "& Co"), so that its piece is the company's own last word, not "LT" of "Talleres Olmedo S.L.". A
// short form counts only as a form writes it, with dots, in capitals or after "&": "Sá" and "Se"
// end people's names too. A name that is only such words stays as written.
std::string withoutLegalForm(const std::string& recipient) {
    // These are distinctive enough to count in any spelling. "zoo" stands for "z.o.o." with its
    // dots removed, and "z" lets the loop below pass through the middle of "Sp. z o.o.".
    static const std::set<std::string> forms{"gmbh",    "ltd",  "llc",  "llp",  "plc",  "inc", "corp",
                                             "limited", "sarl", "sasu", "eurl", "kgaa", "zoo", "aps",
                                             "spk",     "ohg",  "gbr",  "sro",  "z"};
    static const std::set<std::string> shortForms{"sl", "sa", "sas", "sau", "slu", "srl", "spa", "snc", "bv",  "nv",
                                                  "ag", "kg", "ug",  "ev",  "co",  "ab",  "hb",  "as",  "asa", "oy",
                                                  "sp", "oo", "lda", "sci", "se",  "cv",  "scs", "vof"};
    std::vector<std::string> words;
    // The end offset of each word, before any comma, so that cutting after "Acme" in "Acme, Inc"
    // leaves no comma behind.
    std::vector<std::size_t> ends;
    for (std::size_t at = recipient.find_first_not_of(" \t\n,"); at != std::string::npos;) {
        const std::size_t end = std::min(recipient.find_first_of(" \t\n,", at), recipient.size());
        words.push_back(recipient.substr(at, end - at));
        ends.push_back(end);
        at = recipient.find_first_not_of(" \t\n,", end);
    }
    const auto form = [&](std::size_t i) {
        if (words[i] == "&" || words[i] == "+") return true;
        // Letters are gathered across the spaces that folding puts in place of dots, so "S.L."
        // becomes "sl" and matches the list.
        std::string letters;
        bool lower = false;
        for (const char c : folded(words[i]))
            if (std::isalpha(static_cast<unsigned char>(c))) {
                lower = lower || std::islower(static_cast<unsigned char>(c));
                letters += char(std::tolower(static_cast<unsigned char>(c)));
            }
        if (forms.contains(letters)) return true;
        // The dots and the capitals are tested on a word as written or folded, not on `letters`,
        // which is already lower-cased. "SA" and "S.A." pass, "Sa" doesn't, and "Co" passes only
        // when "&" stands before it.
        const bool written = words[i].find('.') != std::string::npos || !lower || (i > 0 && words[i - 1] == "&");
        return written && shortForms.contains(letters);
    };
    // Works back from the end while words belong to a legal form: "Muster & Co" loses "Co", then
    // "&". The first word is always kept, so the index into `ends` stays valid, and an empty
    // recipient is returned unchanged.
    std::size_t kept = words.size();
    while (kept > 1 && form(kept - 1)) --kept;
    if (kept == words.size()) return recipient;
    return recipient.substr(0, ends[kept - 1]);
}

// Gives the last word of the name, then the initial of the first: "Talleres Olmedo S.L." becomes
// "OlmedoT". Titles and legal forms have to go first, because they would otherwise supply the
// initial or the last word. A single word gets no initial, and a name with no letters left after
// folding gives an empty piece.
std::string personPiece(const std::string& recipient) {
    auto runs = alnumPieces(folded(withoutLegalForm(untitled(recipient))), true);
    if (runs.empty()) return {};
    std::string last = lowerAscii(runs.back());
    last[0] = upper(last[0]);
    if (runs.size() >= 2) last += upper(runs.front()[0]);
    return last.substr(0, 20);
}

// Picks up to three title words that add something new. With issuer "CornerMarket", the title
// "Market receipt weekly groceries" gives "WeeklyGroceries": "Market" already occurs inside the
// issuer and "receipt" is a stop word.
std::string titlePiece(const DocumentCard& card, const std::string& issuerPiece, const std::string& typeLabel) {
    std::string issuerLow = lowerAscii(issuerPiece), labelLow = lowerAscii(typeLabel);
    std::string kept;
    int count = 0;
    for (const auto& word : words(card.title)) {
        std::string low = lowerAscii(word);
        if (low.size() < 3 || readsAsInteger(word) || stopWords().count(low)) continue;
        // A substring test, because the issuer piece has its words run together. It also drops a
        // short word that merely happens to occur inside a longer one.
        if (issuerLow.find(low) != std::string::npos || labelLow.find(low) != std::string::npos) continue;
        // The spaces keep the words apart for joinedWords, which splits the text again and
        // shortens it at a word boundary.
        kept += (kept.empty() ? "" : " ") + word;
        if (++count == 3) break;
    }
    return joinedWords(kept, 24);
}

// The first run of four number characters starting with "20".
std::optional<std::string> taxYear(std::string_view title) {
    UText16 text = u16(title), run;
    // The loop runs one step past the last character so that a number ending the title is checked
    // as well. "Form 1099 for 2023" passes over "1099", which doesn't start with "20", and returns
    // "2023".
    for (int32_t i = 0; i <= text.length(); i = text.moveIndex32(i, 1)) {
        if (i < text.length() && isNumberChar(text.char32At(i))) {
            run.append(text.char32At(i));
            continue;
        }
        if (run.countChar32() == 4 && run.startsWith(u"20")) return utf8(run);
        run.remove();
        // moveIndex32 can't move beyond the end of the text, so without this break the loop would
        // never finish.
        if (i == text.length()) break;
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& pieces, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? separator : "") + pieces[i];
    return out;
}

} // namespace

std::string folded(std::string_view text) {
    // The original is kept because a failure of either transform falls back to it, discarding any
    // partial result. Accented letters missing from the table below are then dropped instead of
    // losing only their marks.
    UText16 original = u16(text), latin = original;
    if (!transformed(latin, "Any-Latin") || !transformed(latin, "NFD; [:Nonspacing Mark:] Remove; NFC"))
        latin = original;
    // Letters that carry no mark to strip are written as their languages spell them without one:
    // "Rosenstraße" is Rosenstrasse, not Rosenstrae.
    static const std::unordered_map<UChar32, std::string_view> spelled{
        {U'ß', "ss"}, {U'ẞ', "SS"}, {U'æ', "ae"}, {U'Æ', "Ae"}, {U'œ', "oe"}, {U'Œ', "Oe"},
        {U'ø', "o"},  {U'Ø', "O"},  {U'ł', "l"},  {U'Ł', "L"},  {U'đ', "d"},  {U'Đ', "D"},
        {U'ð', "d"},  {U'Ð', "D"},  {U'þ', "th"}, {U'Þ', "Th"}, {U'ı', "i"}};
    std::string out;
    for (int32_t i = 0; i < latin.length(); i = latin.moveIndex32(i, 1)) {
        UChar32 c = latin.char32At(i);
        if (const auto found = spelled.find(c); found != spelled.end()) out += found->second;
        // A character outside ASCII leaves no space behind, whether or not the table spelled it
        // out. ASCII punctuation does become a space, so "A&B" splits into two words.
        if (c >= 128) continue;
        out += isAsciiAlnum(static_cast<char>(c)) ? static_cast<char>(c) : ' ';
    }
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (auto piece : alnumPieces(folded(text), false)) {
        // Lowers words of four or more characters written in capitals, so "MARKET" becomes
        // "Market", while shorter ones such as "ATM" stay as they are. Mixed case is kept apart
        // from the first letter.
        if (piece.size() >= 4 && upperAscii(piece) == piece) piece = lowerAscii(piece);
        piece[0] = upper(piece[0]);
        out.push_back(piece);
    }
    return out;
}

// Runs whole words together up to `limit` characters and stops at the first that doesn't fit, even
// if a later one would. At 24, "Northern Lighthouse Services" gives "NorthernLighthouse": 18
// characters, where the third word would make 26. Only a first word longer than the limit is cut
// inside. Counting bytes is enough, since folding leaves only ASCII.
std::string joinedWords(std::string_view text, int limit) {
    auto all = words(text);
    std::string out;
    for (const auto& word : all) {
        if (static_cast<int>(out.size() + word.size()) > limit) break;
        out += word;
    }
    if (out.empty() && !all.empty()) out = all.front().substr(0, static_cast<std::size_t>(limit));
    return out;
}

// Returns the first form in list order that occurs anywhere in the title, in the list's spelling
// rather than the title's. Upper-casing the title lets "w-2" match.
std::optional<std::string> taxForm(std::string_view title) {
    std::string upperTitle = utf8(u16(title).toUpper(icu::Locale::getRoot()));
    for (const char* form : {"W-2", "W2", "1099", "1098", "1040", "K-1", "1095"})
        if (upperTitle.find(form) != std::string::npos) return form;
    return std::nullopt;
}

std::string fileName(const DocumentCard& card, std::string_view documentName, const HandwritingFlags& flags) {
    std::optional<std::string> form = card.type == DocumentKind::taxDocument ? taxForm(card.title) : std::nullopt;
    std::string issuer = joinedWords(card.issuer, 24);

    std::vector<std::string> head;
    if (card.date) {
        std::string date = card.date->text();
        // A recognized tax form is filed by the year its title names, which can differ from the
        // document's date. Without such a year, the first four characters of the date's text are
        // used.
        if (form) date = taxYear(card.title).value_or(firstGraphemes(date, 4));
        head.push_back(date);
    }
    const std::optional<DocumentKind> kind = card.type;
    const std::optional<std::string_view> kindCategory = kind ? categoryOf(*kind) : std::nullopt;
    // The kind's own category wins over the card's, and "Per" remains when neither gives a code.
    std::string category = "Per";
    if (kindCategory)
        category = *kindCategory;
    else if (card.category)
        if (auto code = categoryCodes().find(*card.category); code != categoryCodes().end()) category = code->second;
    head.push_back(category);
    if (!issuer.empty()) head.push_back(issuer);

    std::string typeLabel = "Doc";
    if (form) {
        typeLabel = *form;
        // Removing the hyphen gives "W-2" and "W2" the same label.
        typeLabel.erase(std::remove(typeLabel.begin(), typeLabel.end(), '-'), typeLabel.end());
    } else if (const auto label = kind ? labelOf(*kind) : std::nullopt) {
        typeLabel = *label;
    }
    auto [stem, extension] = splitExtension(documentName);
    // The label comes first because the shortening below never removes it. Whatever is added last
    // is the first to go, so "Signed" and "Notes" are given up before the amount.
    std::vector<std::string> details{typeLabel};
    if (auto digits = accountDigits(card)) details.push_back(*digits);
    if (auto amount = amountPiece(card); !amount.empty()) details.push_back(amount);
    if (auto title = titlePiece(card, issuer, typeLabel); !title.empty()) details.push_back(title);
    // With neither date nor issuer the name would say little, so words from the document's
    // existing name are brought in.
    if (!card.date && issuer.empty()) details.push_back(joinedWords(stem, 30));
    if (card.recipient)
        if (auto person = personPiece(*card.recipient); !person.empty()) details.push_back(person);
    if (flags.handwritten) details.push_back("Notes");
    if (flags.signature) details.push_back("Signed");

    std::string ext = lowerAscii(folded(extension));
    // Covers a document name without an extension and an extension that folds to nothing.
    if (ext.empty()) ext = "pdf";
    std::string suffix = "." + ext;
    // The whole name, suffix included, is held to 100 graphemes, so ".pdf" leaves 96 for the rest.
    int32_t room = std::max<int32_t>(0, 100 - graphemes(suffix));
    auto build = [&] {
        auto all = head;
        all.push_back(joined(details, "+"));
        return joined(all, "_");
    };
    std::string name = build();
    // Drops whole details from the end before cutting any text, and rebuilds the name each time.
    // The head and the label stay, so a name can still be too long afterwards, and only then does
    // the cut below shorten it.
    while (graphemes(name) > room && details.size() >= 2) {
        details.pop_back();
        name = build();
    }
    name = firstGraphemes(name, room);
    // The cut can land just after a separator; trimming both ends keeps a name from ending as
    // "Rcpt+" before the suffix.
    auto trimmable = [](char c) { return c == '_' || c == '+' || c == '-' || c == '.'; };
    std::size_t start = 0, end = name.size();
    while (start < end && trimmable(name[start])) ++start;
    while (end > start && trimmable(name[end - 1])) --end;
    return name.substr(start, end - start) + suffix;
}

} // namespace qor::FileNamer
