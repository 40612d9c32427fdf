/*
 * Turns documents into numbered citations within a token budget. Names and texts are read in the
 * order of the ids, and counts, summaries and fitted texts stay parallel to them by index until
 * documents without text are dropped at the end. The cheapest way comes first: whole texts if they
 * fit, else a search within the documents, with the question first rewritten from the chat if
 * there is one. If the rewrite or search fails, the texts are fitted by their counts instead, but
 * a cancellation goes through to the caller.
 */
#include "answers/DocumentCitations.h"

#include "answers/ChosenPassages.h"
#include "answers/FollowUp.h"
#include "answers/PassageBudget.h"
#include "store/ImportStore.h"
#include "store/records/NotebookStore.h"
#include "store/chunks/ChunkStore.h"
#include "reading/PageReadError.h"

#include <numeric>

namespace qor {

namespace {

// The 0LL makes the running total 64 bits wide; a plain 0 would add up in int.
std::int64_t sum(const std::vector<std::int64_t>& values) { return std::accumulate(values.begin(), values.end(), 0LL); }

Citation documentCitation(std::int64_t number, std::int64_t documentID, const std::string& name,
                          const Asker::ReadText& text) {
    Citation citation;
    citation.number = number;
    citation.documentID = documentID;
    citation.name = name;
    citation.text = text.text;
    citation.reading = SourceRead{name, text.read, text.whole};
    return citation;
}

// The three lists must have the same length and order. Numbers come from the citations made so
// far, so they have no gaps: of three documents with the second empty, the first and third become
// 1 and 2. Emptiness is judged by the whole text, not the fitted one.
std::vector<Citation> citationsOf(const std::vector<std::int64_t>& documents,
                                  const std::vector<std::pair<std::string, std::string>>& whole,
                                  const std::vector<Asker::ReadText>& texts) {
    std::vector<Citation> citations;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (whole[i].second.empty()) continue;
        citations.push_back(
            documentCitation(static_cast<std::int64_t>(citations.size()) + 1, documents[i], whole[i].first, texts[i]));
    }
    return citations;
}

} // namespace

std::vector<std::pair<std::string, std::string>>
DocumentCitations::documentTexts(const std::vector<std::int64_t>& documents) const {
    return asker_.withStore([&](ImportStore& s) {
        const std::map<std::int64_t, std::string> names =
            s.chunks().documentNames({documents.begin(), documents.end()});
        std::vector<std::pair<std::string, std::string>> texts;
        for (const std::int64_t id : documents) {
            // A document without a name gets an empty one rather than being skipped, which would
            // shift the indexes that callers rely on. A repeated id gives a repeated entry.
            const auto name = names.find(id);
            texts.emplace_back(name == names.end() ? "" : name->second, s.chunks().documentText(id));
        }
        return texts;
    });
}

std::vector<Citation> DocumentCitations::wholeDocumentCitations(const std::vector<std::int64_t>& documents,
                                                                const std::string& question,
                                                                const std::vector<ChatTurn>& turns,
                                                                const std::string& today, std::stop_token stop) const {
    const std::vector<std::pair<std::string, std::string>> whole = documentTexts(documents);
    const std::map<std::int64_t, std::string> summaryOf = asker_.withStore([&](ImportStore& s) {
        return s.notebooks().cardSummaries({documents.begin(), documents.end()});
    });
    std::vector<std::string> texts;
    std::vector<std::string> summaries;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        texts.push_back(whole[i].second);
        const auto summary = summaryOf.find(documents[i]);
        // A missing summary is an empty string, so that summaries stay in step with the documents.
        summaries.push_back(summary == summaryOf.end() ? "" : summary->second);
    }
    const PassageBudget fitting(asker_);
    // Counted once here; the direct fit and the fallbacks below reuse these counts.
    const std::vector<std::int64_t> counts = fitting.counted(texts, stop);
    const std::int64_t documentBudget = asker_.budget.tokens(passageBudget);
    // A total equal to the budget still fits, and this path needs neither the question nor a
    // model's rewrite.
    if (sum(counts) <= documentBudget) return citationsOf(documents, whole, fitPassages(texts, counts, documentBudget));

    std::string asked = question;
    // A follow-up such as "and in 2023?" gives a search little to go on by itself, so earlier
    // turns are used to complete it. Without turns the question is searched as asked.
    if (!turns.empty()) {
        try {
            asked =
                FollowUp::chosenQuestion(question, asker_.generate(FollowUp::request(question, turns, today), stop));
        } catch (const ModelCancelled&) {
            // Handlers are tried in order, so this one stands before the general one: a stop must
            // end the call, not start the fallback.
            throw ModelCancelled();
        } catch (const std::exception&) {
            // A failed rewrite costs the ranking but not the answer, since the texts can be fitted
            // without a question.
            return citationsOf(documents, whole, fitting.fitCounted(texts, counts, documentBudget, stop));
        }
    }
    // An empty question leaves nothing to rank passages by.
    if (asked.empty()) return citationsOf(documents, whole, fitting.fitCounted(texts, counts, documentBudget, stop));
    try {
        return citationsOf(documents, whole,
                           ChosenPassages(asker_).searchWithin(documents, summaries, asked, documentBudget, stop));
    } catch (const ModelCancelled&) {
        throw ModelCancelled();
    } catch (const std::exception&) {
        return citationsOf(documents, whole, fitting.fitCounted(texts, counts, documentBudget, stop));
    }
}

std::vector<Citation> DocumentCitations::fitCitations(std::vector<Citation> citations, std::stop_token stop) const {
    std::vector<std::string> texts;
    for (const Citation& citation : citations) texts.push_back(citation.text);
    const std::vector<Asker::ReadText> fitted =
        PassageBudget(asker_).fitTexts(texts, asker_.budget.tokens(passageBudget), stop);
    // Relies on one fitted text per citation, in the same order. Only the text changes, so numbers
    // and names still hold.
    for (std::size_t i = 0; i < citations.size(); ++i) citations[i].text = fitted[i].text;
    return citations;
}

std::vector<Citation> DocumentCitations::documentCitations(const std::vector<std::int64_t>& documents,
                                                           std::stop_token stop) const {
    const std::vector<std::pair<std::string, std::string>> whole = documentTexts(documents);
    std::vector<std::string> texts;
    for (const auto& [name, text] : whole) texts.push_back(text);
    const std::vector<std::int64_t> counts = PassageBudget(asker_).counted(texts, stop);
    std::vector<Asker::ReadText> read;
    // The same count stands for read and whole, as nothing is cut here and no budget applies.
    for (std::size_t i = 0; i < texts.size(); ++i) read.push_back({texts[i], counts[i], counts[i]});
    return citationsOf(documents, whole, read);
}

} // namespace qor
