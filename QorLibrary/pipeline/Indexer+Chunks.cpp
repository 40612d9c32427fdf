// The searchable chunks of a read document and their vectors, sixteen texts a request.

#include "pipeline/Indexer.h"

#include "reading/CardPrompt.h"
#include "reading/PageReadError.h"
#include "reading/PageTexts.h"
#include "store/documents/DocumentStore.h"

#include <services/Inflected.h>

#include <algorithm>

namespace qor {

namespace {

constexpr std::size_t embedBatch = 16;

} // namespace

// Prefers the stored prose, else joins the marked pages with a blank line between them and trims
// the ends.
std::string Indexer::indexText(ImportStore& store, std::int64_t id) {
    // An empty prose means the prose stage was skipped, so it counts as none here.
    if (auto prose = store.documents().prose(id); prose && !prose->empty()) return *prose;
    std::string joined;
    const std::vector<std::string> pages = PageTexts::markedPageTexts(store.documents().pageElements(id));
    for (std::size_t i = 0; i < pages.size(); ++i) joined += (i ? "\n\n" : "") + pages[i];
    const auto first = joined.find_first_not_of(" \t\r\n");
    // A text of blanks alone ends here; past this line the search for the last character always
    // finds one.
    if (first == std::string::npos) return "";
    return joined.substr(first, joined.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<Chunk> Indexer::chunks(const std::string& text, const DocumentCard& card, const std::string& note) {
    std::vector<Chunk> list = Chunker::chunks(text, card.title);
    // Worked out anew for each addition: after a last parent of 4 the summary gets 5 and the note
    // 6, and in an empty list the first gets 0. This relies on the last chunk having the highest
    // parent.
    const auto nextParent = [&] { return list.empty() ? 0 : list.back().parent + 1; };
    if (!card.summary.empty())
        list.push_back({Chunk::Kind::summary, {}, "Document: " + card.title, card.summary, nextParent()});
    if (!note.empty())
        list.push_back({Chunk::Kind::summary,
                        {},
                        "Document: " + card.title + ". The owner's note, written when they scanned it",
                        note,
                        nextParent()});
    return list;
}

// Vector i belongs to chunk i, so the order must be kept. 40 chunks go out as requests of 16, 16
// and 8, and no chunks make no request.
std::vector<std::vector<float>> Indexer::embedChunks(const std::vector<Chunk>& chunks, std::stop_token stop) const {
    std::vector<std::vector<float>> vectors;
    for (std::size_t start = 0; start < chunks.size(); start += embedBatch) {
        std::vector<std::string> texts;
        for (std::size_t i = start; i < std::min(chunks.size(), start + embedBatch); ++i)
            texts.push_back(chunks[i].embeddingText(documentPrefix));
        std::vector<std::vector<float>> batch = embed(texts, stop);
        // A short or long batch would shift every later vector to the wrong chunk, so it fails the
        // whole call.
        if (batch.size() != texts.size())
            throw PageReadError("embedder returned " + std::to_string(batch.size()) + " vectors");
        for (auto& vector : batch) vectors.push_back(std::move(vector));
    }
    return vectors;
}

std::string Indexer::incompleteNote(const DocumentCard& card) {
    // Only a statement is read as lines; a count of them says nothing about an invoice or a letter.
    const auto& statements = CardPrompt::statementTypes();
    if (std::find(statements.begin(), statements.end(), card.type) == statements.end())
        return "read incompletely: some fields may be missing";
    // 12 transactions, 3 holdings and no activity give "read incompletely: 15 lines kept".
    const auto lines = static_cast<long long>(card.transactions.size() + card.holdings.size() + card.activity.size());
    return "read incompletely: " + inflected("^[%lld line](inflect: true)", lines) + " kept";
}

} // namespace qor
