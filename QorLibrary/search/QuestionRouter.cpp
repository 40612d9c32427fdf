/*
 * Plans a question from fixed word lists and the known names, without a model, and returns nothing
 * when a word is left unexplained. route() takes the aggregate first, then dates, merchants and
 * card types, and at the end checks each word against what those steps and the lists cover. The
 * smaller predicates work on the same split into words and can be called on their own. The lists
 * are static locals, built on first use and handed out as const references.
 */
#include "search/QuestionRouter.h"

#include "search/LibrarySearch.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace qor::QuestionRouter {

const std::vector<std::pair<Aggregate, std::vector<std::string>>>& aggregatePhrases() {
    static const std::vector<std::pair<Aggregate, std::vector<std::string>>> phrases{
        {Aggregate::count, {"how many", "number of", "count"}},
        {Aggregate::average, {"average", "mean", "avg"}},
        {Aggregate::minimum, {"minimum", "smallest", "lowest", "cheapest"}},
        {Aggregate::maximum, {"maximum", "largest", "highest", "biggest", "most expensive"}},
        {Aggregate::sum, {"how much", "total", "sum", "spent", "spend", "spending"}},
    };
    return phrases;
}

// One word can stand for several kinds: "statement" covers bank and card statements. The true
// beside the kinds of "bill" makes cardTypes() add QuestionPlan::taxBills as well.
const std::map<std::string, TypeWordTypes>& typeWords() {
    static const std::map<std::string, TypeWordTypes> words = [] {
        std::map<std::string, TypeWordTypes> table;
        const std::vector<std::pair<std::vector<std::string>, TypeWordTypes>> rows{
            {{"receipt", "receipts"}, {{DocumentKind::receipt}}},
            {{"invoice", "invoices"}, {{DocumentKind::invoice}}},
            {{"bill", "bills"}, {{DocumentKind::utilityBill, DocumentKind::invoice}, true}},
            {{"statement", "statements"}, {{DocumentKind::bankStatement, DocumentKind::cardStatement}}},
            {{"investment", "investments", "holdings", "brokerage"}, {{DocumentKind::investmentStatement}}},
            {{"paystub", "paystubs"}, {{DocumentKind::payStub}}},
            {{"quote", "quotes", "estimate", "estimates"}, {{DocumentKind::quote}}},
            {{"notice", "notices"}, {{DocumentKind::notice}}},
        };
        for (const auto& [spellings, types] : rows)
            for (const std::string& word : spellings) table[word] = types;
        return table;
    }();
    return words;
}

// A word listed here lets a count question go ahead in countsThings(), but route() still asks
// knownWords() whether it is explained.
const std::set<std::string>& documentWords() {
    static const std::set<std::string> words{"documents", "document", "files", "pdfs", "scans", "letters", "notes"};
    return words;
}

const std::set<std::string>& purchaseWords() {
    static const std::set<std::string> words{"purchases",    "purchase", "times", "visits",
                                             "transactions", "orders",   "trips", "payments"};
    return words;
}

const std::set<std::string>& totalWords() {
    static const std::set<std::string> words{"total",    "sum", "spend",      "spent",
                                             "spending", "all", "altogether", "overall"};
    return words;
}

// Singular forms only: singleDocumentWord() looks for a question about one document, and "bills"
// asks about several.
const std::set<std::string>& billWords() {
    static const std::set<std::string> words{"bill", "invoice", "receipt", "statement", "paystub"};
    return words;
}

// Too common in business names to identify one alone. merchantMentions() refuses them as one-word
// mentions but accepts them in longer ones, such as "state farm".
const std::set<std::string>& nameNoiseWords() {
    static const std::set<std::string> words{
        "inc",    "llc",       "ltd",        "company",      "corp",     "services", "service", "county",    "city",
        "state",  "office",    "department", "center",       "bank",     "card",     "group",   "solutions", "care",
        "custom", "wholesale", "treasurer",  "commonwealth", "virginia", "national", "shop",    "store",     "the"};
    return words;
}

// Used in two opposite ways: route() takes these words as explained, while merchantMentions()
// refuses them as one-word names. Adding a word therefore lets more questions through and also
// hides a merchant mentioned by that word alone.
const std::set<std::string>& knownWords() {
    static const std::set<std::string> words = [] {
        std::set<std::string> known = LibrarySearch::stopWords();
        for (const std::string& month : QuestionDates::monthNames()) known.insert(month);
        for (const char* word :
             {"many",     "total",        "sum",     "spent",   "spend",     "spending",  "count",      "number",
              "average",  "mean",         "avg",     "minimum", "smallest",  "lowest",    "cheapest",   "maximum",
              "largest",  "highest",      "biggest", "most",    "expensive", "all",       "altogether", "overall",
              "cost",     "costs",        "pay",     "paid",    "money",     "documents", "document",   "purchases",
              "purchase", "transactions", "last",    "past",    "since",     "after",     "before",     "between",
              "during",   "week",         "month",   "year",    "years",     "days",      "day",        "q1",
              "q2",       "q3",           "q4",      "there",   "any",       "so",        "far",        "much",
              "times",    "time",         "go",      "went",    "today",     "yesterday", "through",    "thru"})
            known.insert(word);
        return known;
    }();
    return words;
}

std::vector<std::string> words(std::string_view text) { return QuestionDates::words(text); }

// The phrase comes first, the text second. Words must be adjacent and in order: {"net", "pay"} is
// in "my net pay" but not in "net monthly pay". The early return makes an empty phrase match even
// an empty text, where std::search would return end.
bool containsRun(const std::vector<std::string>& phrase, const std::vector<std::string>& text) {
    if (phrase.empty()) return true;
    return std::search(text.begin(), text.end(), phrase.begin(), phrase.end()) != text.end();
}

std::optional<Aggregate> aggregate(std::string_view question) {
    const std::vector<std::string> all = words(question);
    // Phrases are split by the same words() as the question and compared as whole words, so
    // "count" isn't found inside "country".
    for (const auto& [aggregate, phrases] : aggregatePhrases())
        for (const std::string& phrase : phrases)
            if (containsRun(words(phrase), all)) return aggregate;
    return std::nullopt;
}

namespace {

bool isTypeWord(const std::string& word) { return typeWords().count(word) > 0; }

bool anyOf(const std::vector<std::string>& all, const std::set<std::string>& set) {
    return std::any_of(all.begin(), all.end(), [&](const std::string& w) { return set.count(w) > 0; });
}

bool anyTypeWord(const std::vector<std::string>& all) { return std::any_of(all.begin(), all.end(), isTypeWord); }

} // namespace

bool countsThings(std::string_view question) {
    const auto all = words(question);
    // Keeps counts of other things away from the fixed rules: "how many employees" matches none of
    // the three lists, and route() then returns nothing.
    return anyOf(all, documentWords()) || anyOf(all, purchaseWords()) || anyTypeWord(all);
}

bool countsPurchases(std::string_view question) {
    const auto all = words(question);
    // A document or type word outweighs a purchase word: "how many receipts from my trips" counts
    // documents.
    return anyOf(all, purchaseWords()) && !anyOf(all, documentWords()) && !anyTypeWord(all);
}

bool asksMoneyIn(std::string_view question) {
    // Words only of money coming in; "interest" and "paid" are also charges and spending.
    static const std::set<std::string> in{
        "dividend",  "dividends",  "salary",         "salaries",    "wage",      "wages",      "pension", "earned",
        "received",  "credited",   "deposited",      "refunded",    "dividende", "dividenden", "gehalt",  "lohn",
        "rente",     "gutschrift", "gutgeschrieben", "eingegangen", "erhalten",  "dividendes", "salaire", "retraite",
        "reçu",      "reçue",      "crédité",        "remboursé",   "paycheck",  "paycheque",  "payslip", "earnings",
        "nettolohn", "bruttolohn", "nettogehalt",    "bruttogehalt"};
    // What a payslip pays out: "net pay", "take-home pay", though "pay" alone is spending.
    static const std::vector<std::vector<std::string>> phrases{
        {"net", "pay"}, {"gross", "pay"}, {"take", "home"}, {"net", "income"}};
    const std::vector<std::string> all = words(question);
    return anyOf(all, in) || std::ranges::any_of(phrases, [&](const std::vector<std::string>& phrase) {
               return containsRun(phrase, all);
           });
}

std::optional<std::string> singleDocumentWord(std::string_view question) {
    const auto all = words(question);
    // A word of totals asks for a sum over documents, even when a single bill is named beside it.
    if (anyOf(all, totalWords())) return std::nullopt;
    const auto bill = std::find_if(all.begin(), all.end(), [](const std::string& w) { return billWords().count(w); });
    if (bill == all.end()) return std::nullopt;
    static const std::set<std::string> pointing{"the", "my", "this", "last"};
    // The pointing word may stand anywhere before the first bill word, not just next to it: "my
    // electric bill" gives "bill", while "electric bill for my house" gives nothing.
    if (std::any_of(all.begin(), bill, [](const std::string& w) { return pointing.count(w) > 0; })) return *bill;
    return std::nullopt;
}

namespace {

// Words that name the question's period or are bare numbers ("2024", "21st", "march", "months"):
// an invoice number such as HP-2024-0117 holds them too, so they never name a merchant on their own.
bool isDateOrNumberWord(const std::string& word) {
    static const std::set<std::string> periodWords{"day",    "days", "week",  "weeks", "month",
                                                   "months", "year", "years", "half",  "today",
                                                   "q1",     "q2",   "q3",    "q4",    "yesterday"};
    if (QuestionDates::monthNumber(word) || periodWords.count(word)) return true;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Splits off the leading digits and looks at the rest: "21st" leaves "st" and "2024" leaves
    // the empty text, both listed, while "7eleven" leaves "eleven" and stays a possible name. A
    // word without a leading digit is refused before that.
    const auto letters = std::find_if_not(word.begin(), word.end(), isDigit);
    if (letters == word.begin()) return false;
    static const std::set<std::string> ordinals{"", "st", "nd", "rd", "th"};
    return ordinals.count(std::string(letters, word.end())) > 0;
}

} // namespace

// Walks the question from left to right and takes the longest run of words found in any name. With
// the name "Jiffy Lube Inc", "the jiffy lube receipt" tries three words, then two, and yields
// {"jiffy", "lube"}.
std::vector<std::vector<std::string>> merchantMentions(const std::vector<std::string>& question,
                                                       const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> nameWords;
    std::size_t longest = 1;
    for (const std::string& name : names) {
        auto w = words(name);
        if (w.empty()) continue;
        longest = std::max(longest, w.size());
        nameWords.push_back(std::move(w));
    }
    std::vector<std::vector<std::string>> mentions;
    for (std::size_t j = 0; j < question.size();) {
        std::size_t matched = 0;
        // The n >= 1 test ends the loop before the unsigned n could wrap below zero; a continue
        // inside still goes through --n.
        for (std::size_t n = std::min(longest, question.size() - j); n >= 1 && matched == 0; --n) {
            const std::vector<std::string> window(question.begin() + static_cast<std::ptrdiff_t>(j),
                                                  question.begin() + static_cast<std::ptrdiff_t>(j + n));
            // The length is in bytes and applies to lone words: "kfc" isn't a mention by itself,
            // though it can be part of a longer one.
            if (n == 1 && (window[0].size() < 4 || knownWords().count(window[0]) || nameNoiseWords().count(window[0])))
                continue;
            if (std::all_of(window.begin(), window.end(), isDateOrNumberWord)) continue;
            // The window is looked for inside the name, not the name in the question, so a part
            // such as "lube" is enough.
            if (std::any_of(nameWords.begin(), nameWords.end(),
                            [&](const std::vector<std::string>& name) { return containsRun(window, name); })) {
                mentions.push_back(window);
                matched = n;
            }
        }
        // Skips the whole mention, so its later words don't start a second, shorter one.
        j += matched == 0 ? 1 : matched;
    }
    return mentions;
}

std::vector<std::string> cardTypes(const std::vector<std::string>& all) {
    // The set merges kinds that two words share: "bills and invoices" gives the invoice type once.
    // The result is sorted by text, not in the question's order.
    std::set<std::string> types;
    for (const std::string& word : all) {
        const auto row = typeWords().find(word);
        if (row == typeWords().end()) continue;
        for (DocumentKind kind : row->second.kinds) types.emplace(kind.text());
        if (row->second.taxBills) types.emplace(QuestionPlan::taxBills);
    }
    return {types.begin(), types.end()};
}

bool isWholeNumber(const std::string& word, bool sign) {
    std::string_view digits = word;
    if (sign && !digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::int64_t value = 0;
    // from_chars reads a minus but not a plus, so a plus is stepped over. It also catches
    // overflow: 9223372036854775808 is all digits but one past the int64 range, and gives false.
    const auto [end, error] = std::from_chars(word.data() + (word[0] == '+' ? 1 : 0), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

std::optional<QuestionPlan> route(std::string_view question, const std::vector<std::string>& names,
                                  const QuestionDates::Day& today) {
    const auto wanted = aggregate(question);
    if (!wanted) return std::nullopt;
    if (*wanted == Aggregate::count && !countsThings(question)) return std::nullopt;
    QuestionPlan plan(wanted, std::string(question));
    plan.dates = QuestionDates::filter(question, today);
    const std::vector<std::string> all = words(question);
    std::set<std::string> mentioned;
    for (const auto& mention : merchantMentions(all, names)) {
        std::string joined;
        for (const std::string& word : mention) {
            joined += (joined.empty() ? "" : " ") + word;
            mentioned.insert(word);
        }
        // The merchant is kept in the question's words, "jiffy lube", not as the full known name.
        plan.merchants.push_back(joined);
    }
    plan.types = cardTypes(all);
    // "And how much is it?" asks of what the chat before it names, not of everything.
    static const std::set<std::string> pointing{"it", "its", "they", "them"};
    for (const std::string& word : all)
        if (pointing.contains(word) ||
            (!mentioned.count(word) && !knownWords().count(word) && !isTypeWord(word) && !isWholeNumber(word)))
            return std::nullopt;
    return plan;
}

} // namespace qor::QuestionRouter
