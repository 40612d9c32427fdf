// The index write: everything reading produced for search and display, saved in one transaction.

#include "store/chunks/ChunkStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

namespace qor {

void ChunkStore::saveIndex(const DocumentCard& card, const std::vector<Chunk>& chunks,
                           const std::vector<std::vector<float>>& vectors, const std::optional<std::string>& note,
                           std::int64_t documentID, double seconds) {
    if (chunks.size() != vectors.size())
        throw SQLError(std::to_string(chunks.size()) + " chunks, " + std::to_string(vectors.size()) + " vectors");
    core_.database().transaction([&](const SQLConnection& c) {
        // Ids above every chunk there was: the vector index notices a new reading by its highest id,
        // and the rows just deleted would otherwise hand theirs on.
        const std::int64_t firstID =
            c.query("SELECT coalesce(max(id), 0) + 1 FROM chunks")[0][0].intValue().value_or(1);
        c.execute("DELETE FROM chunks WHERE document_id = ?1", {documentID});
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const Chunk& chunk = chunks[i];
            std::string section;
            for (std::size_t s = 0; s < chunk.section.size(); ++s) section += (s ? " > " : "") + chunk.section[s];
            c.execute("INSERT INTO chunks\n"
                      "    (document_id, ord, kind, parent, section, context, text, vector, id)\n"
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                      {documentID, static_cast<std::int64_t>(i), std::string(rawValue(chunk.kind)), chunk.parent,
                       section, chunk.context, chunk.text, vectorData(vectors[i]),
                       firstID + static_cast<std::int64_t>(i)});
        }
        DocumentCard saved = card;
        if (auto date = DocumentStore::userDate(c, documentID)) saved.date = date;
        DocumentStore::applyCorrections(c, saved, documentID);
        CardStore::writeCard(c, saved, documentID, seconds);
        DocumentStore::setPageNote(c, note, documentID);
        for (const char* step : {"card", "earlier card"})
            c.execute("DELETE FROM step_parts WHERE document_id = ?1 AND step = ?2", {documentID, step});
    });
}

} // namespace qor
