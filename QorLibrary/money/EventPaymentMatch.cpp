/*
 * Decides which payment line settles a due bill by comparing amount, day, payee words and line
 * kind. Names and descriptions are cut into lower-case word sets, and lineScore turns a bill and a
 * line into a score or rules the pair out. bestPayment applies it to a plain list, while
 * PaymentLinePool applies the same scoring to the lines its amount index finds near the bill. The
 * pool keeps its lines in place and tracks the open ones by index, so remove and retake change the
 * index and the count but not the order. Equal scores go to the earlier line in both.
 */
#include "money/EventPaymentMatch.h"

#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "cards/Spending.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>

namespace qor {

// The title comes first in names, and other names equal to it are left out; repeats among the
// other names stay.
EventCandidate::EventCandidate(EventKey key, std::string title, const std::vector<std::string>& otherNames,
                               std::optional<Cents> cents, std::optional<std::string> dueDate, bool bill,
                               bool statement)
    : key(std::move(key)), title(std::move(title)), cents(cents), dueDate(std::move(dueDate)), bill(bill),
      statement(statement) {
    // this->title is needed here, because the parameter title was moved from in the initializer
    // list.
    names.push_back(this->title);
    for (const std::string& name : otherNames)
        if (name != this->title) names.push_back(name);
}

namespace {

// Drops the sign, so -500 and 500 compare as equal amounts. INT64_MIN has no positive counterpart
// and becomes INT64_MAX instead of overflowing.
std::int64_t magnitude(std::int64_t cents) { return cents == INT64_MIN ? INT64_MAX : (cents < 0 ? -cents : cents); }

// Counts code points rather than UTF-8 bytes: "né" takes three bytes but is two characters, so it
// stays below the three that significantWords asks for.
std::int64_t characterCount(const std::string& word) { return icu::UnicodeString::fromUTF8(word).countChar32(); }

// The name's words, and those it is tested with: its significant words, else all of them.
struct NameWords {
    std::set<std::string> all;
    std::set<std::string> use;
    explicit NameWords(std::string_view name) : all(EventPaymentMatch::words(name)) {
        use = EventPaymentMatch::significantWords(all);
        // A name made of short or stop words alone, such as "AB Co", would otherwise have nothing
        // to test.
        if (use.empty()) use = all;
    }
};

// One or two words of the name must all be found, any two of a longer name.
bool nameFound(const NameWords& name, const PaymentLineWords& description) {
    if (name.use.empty()) return false;
    // Cut words are looked for among the significant description words, so a two-letter "co" does
    // not find "county".
    const std::size_t found =
        EventPaymentMatch::matchedWords(name.use, description.all, description.significant).size();
    // A one-word name needs 1 match, a two-word name 2, and a five-word name still 2.
    return found >= std::min<std::size_t>(name.use.size(), 2);
}

// Counts exact words, while nameFound also accepts cut ones, and divides by all the name's words.
// For "the city water" the description "city water" scores 2/3; "city wat" still passes nameFound
// but scores 1/3.
double nameScore(const NameWords& name, const std::set<std::string>& descriptionWords) {
    if (name.all.empty()) return 0;
    const auto common = std::count_if(name.use.begin(), name.use.end(),
                                      [&](const std::string& w) { return descriptionWords.count(w) > 0; });
    return double(common) / double(name.all.size());
}

// Decides how much a line's kind can make up for a missing name. A payment then needs the exact
// amount and a statement candidate, a bill line just the exact amount; other kinds, or no kind,
// need the name. The candidate must have cents, which both callers of lineScore check first.
bool passesKindGate(const EventCandidate& candidate, const PaymentLine& line, bool nameMatched) {
    const bool sameAmount = magnitude(*candidate.cents) == magnitude(line.cents);
    if (line.kind == CardTransaction::Kind::payment) return nameMatched || (sameAmount && candidate.statement);
    if (line.kind == CardTransaction::Kind::bill) return nameMatched || sameAmount;
    return nameMatched;
}

// In the smallest currency units: 100 is one whole unit at two decimals, 1000 one at three.
std::int64_t amountTolerance() { return HomeCurrency::decimals(HomeCurrency::cachedCode()) >= 3 ? 1000 : 100; }

// Split once per candidate, before the loop over the lines, so the names are not cut again for
// each line.
std::vector<NameWords> nameWordsOf(const EventCandidate& candidate) {
    std::vector<NameWords> names;
    for (const std::string& name : candidate.names) names.emplace_back(name);
    return names;
}

// The line's score for the candidate, or none when amount, day, name or kind rule it out; words
// gives the line's description words.
template <class Words>
std::optional<double> lineScore(const EventCandidate& candidate, const std::vector<NameWords>& names,
                                const PaymentLine& line, std::int64_t tolerance, Words&& words) {
    // A line from the candidate's own document cannot settle it; lines without a document, such as
    // imported bank lines, pass.
    if (line.documentID && *line.documentID == candidate.key.documentID) return std::nullopt;
    // Magnitudes are at most INT64_MAX, so their difference cannot overflow.
    const std::int64_t a = magnitude(*candidate.cents), b = magnitude(line.cents);
    if ((a > b ? a - b : b - a) > tolerance) return std::nullopt;
    // Seven days either way still count; the eighth, or a day difference that cannot be told,
    // rules the line out.
    const auto days = Spending::daysBetween(line.date, candidate.dueDate);
    if (!days || std::labs(*days) > 7) return std::nullopt;
    // The description is asked for after the amount and day tests, so lines that fail those are
    // not split into words.
    const PaymentLineWords& description = words();
    const bool nameMatched =
        std::any_of(names.begin(), names.end(), [&](const NameWords& name) { return nameFound(name, description); });
    if (!passesKindGate(candidate, line, nameMatched)) return std::nullopt;
    // A line let through by its amount alone can end with 0. That is still a match, unlike the
    // empty result, and any line with a higher score beats it.
    double score = 0;
    for (const NameWords& name : names) score = std::max(score, nameScore(name, description.all));
    return score;
}

} // namespace

const std::set<std::string>& EventPaymentMatch::stopWords() {
    // Compared with words that are already lower case, so entries here must be lower case too.
    static const std::set<std::string> words{"the", "inc", "llc", "and"};
    return words;
}

// The same three types that isBillType in LedgerTransactions.cpp accepts.
const DocumentKinds& EventPaymentMatch::billCardTypes() {
    static constexpr DocumentKinds types{DocumentKind::invoice, DocumentKind::utilityBill, DocumentKind::taxDocument};
    return types;
}

// Only a space ends a word. Other characters that are neither letters nor numbers vanish without
// splitting, so "PAY*SHOP 12" gives "payshop" and "12". The set drops repeats and the order of the
// words.
std::set<std::string> EventPaymentMatch::words(std::string_view text) {
    icu::UnicodeString lower = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // The root locale keeps lower-casing independent of the user's language, so both sides of a
    // comparison are folded alike.
    lower.toLower(icu::Locale::getRoot());
    std::set<std::string> out;
    std::string word;
    // Steps by whole code points, so a character stored as two UTF-16 units is read once.
    for (int32_t i = 0; i < lower.length(); i = lower.moveIndex32(i, 1)) {
        const UChar32 c = lower.char32At(i);
        if (c == ' ') {
            if (!word.empty()) out.insert(word);
            word.clear();
            continue;
        }
        if (!(U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK))) continue;
        icu::UnicodeString(c).toUTF8String(word);
    }
    if (!word.empty()) out.insert(word);
    return out;
}

std::set<std::string> EventPaymentMatch::significantWords(const std::set<std::string>& words) {
    std::set<std::string> out;
    for (const std::string& w : words)
        if (characterCount(w) >= 3 && !stopWords().count(w)) out.insert(w);
    return out;
}

// Returns the name's words, not the description's, so the size tells how much of the name was
// found. Cutting works one way: "elec" finds "electric", but "electricity" in a description does
// not.
std::set<std::string> EventPaymentMatch::matchedWords(const std::set<std::string>& nameWords,
                                                      const std::set<std::string>& descriptionWords,
                                                      const std::set<std::string>& significantDescriptionWords) {
    std::set<std::string> found;
    for (const std::string& name : nameWords) {
        if (descriptionWords.count(name)) {
            found.insert(name);
            continue;
        }
        // A cut bank text ("elec") finds the longer name word it begins.
        for (const std::string& d : significantDescriptionWords)
            if (name.compare(0, d.size(), d) == 0) {
                found.insert(name);
                break;
            }
    }
    return found;
}

bool EventPaymentMatch::nameMatches(std::string_view name, std::string_view description) {
    const NameWords nameWords(name);
    // The empty test comes first and spares splitting the description.
    return !nameWords.use.empty() && nameFound(nameWords, PaymentLineWords(description));
}

// Looser than lineScore: a payment or bill line passes whatever its name, with no look at amount
// or day.
bool EventPaymentMatch::isPlausible(const PaymentLine& line, const std::vector<std::string>& names) {
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string& name) { return nameMatches(name, line.description); }))
        return true;
    return line.kind == CardTransaction::Kind::payment || line.kind == CardTransaction::Kind::bill;
}

std::optional<std::pair<PaymentLine, double>> EventPaymentMatch::bestPayment(const EventCandidate& candidate,
                                                                             const std::vector<PaymentLine>& lines) {
    if (!candidate.cents) return std::nullopt;
    const std::int64_t tolerance = amountTolerance();
    const std::vector<NameWords> names = nameWordsOf(candidate);
    std::optional<std::pair<PaymentLine, double>> best;
    for (const PaymentLine& line : lines) {
        std::optional<PaymentLineWords> words;
        const auto score = lineScore(candidate, names, line, tolerance, [&]() -> const PaymentLineWords& {
            return words ? *words : words.emplace(line.description);
        });
        // The strict comparison keeps the earlier line when scores are equal.
        if (score && (!best || *score > best->second)) best = std::pair{line, *score};
    }
    return best;
}

// significant is built from all, which works because all is declared first in the struct.
PaymentLineWords::PaymentLineWords(std::string_view description)
    : all(EventPaymentMatch::words(description)), significant(EventPaymentMatch::significantWords(all)) {}

// lines_ is declared before words_ and remaining_, so their sizes are read after the lines have
// moved in; reordering the members would break this.
PaymentLinePool::PaymentLinePool(std::vector<PaymentLine> lines)
    : lines_(std::move(lines)), words_(lines_.size()), remaining_(lines_.size()) {
    for (std::size_t i = 0; i < lines_.size(); ++i) byAmount_[magnitude(lines_[i].cents)].insert(i);
}

std::optional<std::size_t> PaymentLinePool::best(const EventCandidate& candidate) const {
    if (!candidate.cents) return std::nullopt;
    const std::int64_t tolerance = amountTolerance();
    const std::int64_t amount = magnitude(*candidate.cents);
    // For an amount of 5000 and a tolerance of 100, the buckets from 4900 to 5100 are read. Near
    // the top of the range the upper bound falls back to INT64_MAX.
    const std::int64_t high = Money::orElse(INT64_MAX, [&] { return Money::add(amount, tolerance); });
    std::vector<std::size_t> near;
    for (auto it = byAmount_.lower_bound(amount - tolerance); it != byAmount_.end() && it->first <= high; ++it)
        near.insert(near.end(), it->second.begin(), it->second.end());
    // The lines' own order decides between equal scores.
    std::sort(near.begin(), near.end());
    if (near.empty()) return std::nullopt;
    const std::vector<NameWords> names = nameWordsOf(candidate);
    std::optional<std::pair<std::size_t, double>> best;
    for (std::size_t index : near) {
        const auto score = lineScore(candidate, names, lines_[index], tolerance, [&]() -> const PaymentLineWords& {
            // Kept for later candidates; the lines do not change after construction, so the stored
            // words stay right.
            if (!words_[index]) words_[index] = std::make_shared<const PaymentLineWords>(lines_[index].description);
            return *words_[index];
        });
        if (score && (!best || *score > best->second)) best = std::pair{index, *score};
    }
    if (!best) return std::nullopt;
    return best->first;
}

// A bucket holds both signs, so the full comparison still tells 500 from -500. Its indices ascend,
// which makes the first hit the earliest line.
std::optional<std::size_t> PaymentLinePool::firstPaying(const EventPayment& payment) const {
    const auto bucket = byAmount_.find(magnitude(payment.cents));
    if (bucket == byAmount_.end()) return std::nullopt;
    for (std::size_t index : bucket->second)
        if (lines_[index].payment() == payment) return index;
    return std::nullopt;
}

void PaymentLinePool::remove(std::size_t index) {
    const auto bucket = byAmount_.find(magnitude(lines_[index].cents));
    // Removing an index that is already gone changes neither the count nor removed_.
    if (bucket == byAmount_.end() || !bucket->second.erase(index)) return;
    --remaining_;
    removed_.push_back(index);
    if (bucket->second.empty()) byAmount_.erase(bucket);
}

void PaymentLinePool::retake(const std::vector<EventPayment>& payments) {
    // The bucket may have been erased when it ran empty, so operator[] creates it again; the count
    // grows only for indices really put back.
    for (const std::size_t index : removed_)
        if (byAmount_[magnitude(lines_[index].cents)].insert(index).second) ++remaining_;
    removed_.clear();
    for (const EventPayment& payment : payments)
        if (const auto line = firstPaying(payment)) remove(*line);
    // Clearing again makes these removals lasting: the next call puts back just what was removed
    // after this one.
    removed_.clear();
}

// Counts equal payments, so repeats are used up one by one: of three equal lines with two used,
// the first two go and the third stays.
std::vector<PaymentLine> remainingPaymentLines(const std::vector<PaymentLine>& lines,
                                               const std::vector<EventPayment>& used) {
    std::map<std::tuple<std::string, std::string, Cents>, std::int64_t> counts;
    for (const EventPayment& p : used) ++counts[{p.description, p.date, p.cents}];
    std::vector<PaymentLine> remaining;
    for (const PaymentLine& line : lines) {
        auto found = counts.find({line.description, line.date, line.cents});
        if (found != counts.end() && found->second > 0) {
            --found->second;
            continue;
        }
        remaining.push_back(line);
    }
    return remaining;
}

} // namespace qor
