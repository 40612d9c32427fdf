/*
 * Cuts texts so that they fit a token budget together. The usual path runs from counted through
 * fairShare to cutToShares, which cuts by proportion, has the results counted again and cuts
 * further while one is over. Texts, counts and shares belong together by position, so the three
 * lists must have the same length and order. fitPassages makes the first cut only and needs no
 * model.
 */
#include "answers/PassageBudget.h"

#include "reading/PageReadError.h"
#include "reading/TokenBudget.h"

namespace qor {

namespace {

// A cut follows the character share of the counted tokens; a text whose tail packs more tokens
// per character than its head comes out over its share and is cut again, a few times at most.
constexpr int recuts = 4;

} // namespace

std::vector<std::int64_t> PassageBudget::counted(const std::vector<std::string>& texts, std::stop_token stop) const {
    if (texts.empty()) return {};
    std::vector<std::int64_t> counts = asker_.count(texts, stop);
    // Later steps index the counts by the text's place, so a short list must not get through.
    if (counts.size() != texts.size()) throw ModelStepError("count: the model gave no token counts");
    return counts;
}

std::vector<Asker::ReadText> PassageBudget::cutToShares(const std::vector<std::string>& texts,
                                                        const std::vector<std::int64_t>& counts,
                                                        const std::vector<std::int64_t>& shares,
                                                        std::stop_token stop) const {
    std::vector<Asker::ReadText> fitted;
    for (std::size_t i = 0; i < texts.size(); ++i)
        fitted.push_back({trimToShare(texts[i], shares[i], counts[i]), shares[i], counts[i]});
    std::vector<std::size_t> pending;
    // Only texts that were really cut need another count; one whose share covers its whole count
    // went in unchanged.
    for (std::size_t i = 0; i < fitted.size(); ++i)
        if (fitted[i].read < fitted[i].whole && !fitted[i].text.empty()) pending.push_back(i);
    for (int pass = 0; !pending.empty(); ++pass) {
        // After four recounts the texts still pending are emptied, since their latest cut was
        // never counted and the budget must hold.
        if (pass == recuts) {
            for (const std::size_t i : pending) fitted[i].text.clear();
            break;
        }
        std::vector<std::string> cut;
        for (const std::size_t i : pending) cut.push_back(fitted[i].text);
        const std::vector<std::int64_t> recounted = counted(cut, stop);
        std::vector<std::size_t> over;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Asker::ReadText& text = fitted[pending[k]];
            if (recounted[k] <= text.read) continue;
            // Overstating the count by pass + 1 makes each cut a little deeper than the plain
            // proportion: with a share of 100 and a recount of 110, the first pass keeps about
            // 100/111 of the text. A text barely over its share thus still shrinks.
            text.text = trimToShare(text.text, text.read, recounted[k] + pass + 1);
            if (!text.text.empty()) over.push_back(pending[k]);
        }
        pending = std::move(over);
    }
    return fitted;
}

// For callers that already hold the counts, which saves asking for them twice.
std::vector<Asker::ReadText> PassageBudget::fitCounted(const std::vector<std::string>& texts,
                                                       const std::vector<std::int64_t>& counts, std::int64_t budget,
                                                       std::stop_token stop) const {
    return cutToShares(texts, counts, fairShare(counts, budget), stop);
}

std::vector<Asker::ReadText> PassageBudget::fitTexts(const std::vector<std::string>& texts, std::int64_t budget,
                                                     std::stop_token stop) const {
    return fitCounted(texts, counted(texts, stop), budget, stop);
}

// Without a recount, a text whose tail is denser in tokens than its head can stay over its share.
std::vector<Asker::ReadText> fitPassages(const std::vector<std::string>& texts, const std::vector<std::int64_t>& counts,
                                         std::int64_t budget) {
    const std::vector<std::int64_t> shares = fairShare(counts, budget);
    std::vector<Asker::ReadText> fitted;
    for (std::size_t i = 0; i < texts.size(); ++i)
        fitted.push_back({trimToShare(texts[i], shares[i], counts[i]), shares[i], counts[i]});
    return fitted;
}

} // namespace qor
