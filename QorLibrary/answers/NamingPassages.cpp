/*
 * Picks out the words a question names a thing by and tells which passages print them. Two word
 * lists serve two uses: namingWords relies on capital letters and feeds naming, while thingWords
 * ignores case. naming scores each passage by how many names it prints and returns places in the
 * input, not texts; when the names tell nothing apart, it returns every place. printsAny and
 * printsAll test one text against words the caller supplies.
 */
#include "answers/NamingPassages.h"

#include "answers/PrintedTotal.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "search/QuestionRouter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

namespace qor::NamingPassages {

std::vector<std::string> namingWords(const std::string& question) {
    std::vector<std::string> words;
    bool first = true;
    for (const UText16& run : runsOf(u16(question), [](UChar32 c) { return u_isalnum(c) != 0; })) {
        const bool capital = u_isupper(run.char32At(0)) != 0;
        const std::string word = utf8(lowered(run));
        // The exchange must stand first in this test: it clears the flag on the first run whatever
        // that run is. Behind the capital test, a lower-case opening word would leave the flag set
        // and cost the question its first real name.
        if (std::exchange(first, false) || !capital || run.countChar32() < 4) continue;
        // "Gasrechnung" names the gas bill, where its page prints it so.
        if ((PrintedTotal::askingWord(word) && !PrintedTotal::kindOfThing(word)) ||
            std::ranges::find(words, word) != words.end())
            continue;
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> thingWords(const std::string& question) {
    static const std::set<std::string> period{
        "last",   "next",  "this",   "past",    "previous", "week",     "weeks",   "month", "months",
        "year",   "years", "today",  "letzte",  "letzten",  "letzter",  "letztes", "woche", "monat",
        "monats", "jahr",  "jahres", "dernier", "dernière", "prochain", "semaine", "mois",  "année"};
    std::vector<std::string> things;
    for (std::string& word : PrintedTotal::wordsOf(question))
        if (u16(word).countChar32() >= 4 && !PrintedTotal::askingWord(word) && !period.contains(word) &&
            !QuestionRouter::nameNoiseWords().contains(word))
            things.push_back(std::move(word));
    return things;
}

namespace {

// The arguments are not interchangeable: the asked word comes first, the printed one second.
bool printsWord(const std::vector<std::string>& printed, const std::string& word) {
    return std::ranges::any_of(printed, [&](const std::string& each) { return PrintedTotal::namedBy(word, each); });
}

} // namespace

bool printsAny(const std::string& text, const std::vector<std::string>& words) {
    const std::vector<std::string> printed = PrintedTotal::wordsOf(text);
    return std::ranges::any_of(words, [&](const std::string& word) { return printsWord(printed, word); });
}

bool printsAll(const std::string& text, const std::vector<std::string>& words) {
    const std::vector<std::string> printed = PrintedTotal::wordsOf(text);
    // Without this check all_of would be true for an empty list, and a text would pass for
    // printing names nobody gave.
    return !words.empty() &&
           std::ranges::all_of(words, [&](const std::string& word) { return printsWord(printed, word); });
}

std::vector<std::size_t> naming(const std::string& question, const std::vector<std::string>& passages) {
    std::vector<std::size_t> all(passages.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    const std::vector<std::string> names = namingWords(question);
    if (names.empty()) return all;
    std::vector<std::size_t> printed;
    for (const std::string& passage : passages) {
        const std::vector<std::string> words = PrintedTotal::wordsOf(passage);
        // Counts names, not hits: a passage that repeats one name ten times scores 1, below one
        // that prints two names once each.
        printed.push_back(static_cast<std::size_t>(std::ranges::count_if(names, [&](const std::string& name) {
            return std::ranges::any_of(words,
                                       [&](const std::string& word) { return PrintedTotal::sameWord(name, word); });
        })));
    }
    // max_element of an empty list has nothing to point at, so no passages count as 0.
    const std::size_t most = printed.empty() ? 0 : *std::ranges::max_element(printed);
    if (most == 0) return all;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < passages.size(); ++i)
        if (printed[i] == most) kept.push_back(i);
    // Ties stay together in input order: scores 1, 2, 2 give places 1 and 2.
    return kept;
}

} // namespace qor::NamingPassages
