/*
 * Ties the document store's hook points to the functions that do the work; two are plain function
 * pointers, and the third is a lambda that names a document's file from its stored card.
 */
#include "documents/DocumentStoreHooks.h"

#include "cards/FileNamer.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/CopyStore.h"
#include "store/documents/CorrectionStore.h"

namespace qor {

DocumentHooks documentStoreHooks() {
    DocumentHooks hooks;
    hooks.deriveDocumentKind = &CorrectionStore::updateDocumentKind;
    hooks.flagDuplicate = &CopyStore::flagCopy;
    hooks.cardFileName = [](const SQLConnection& c, std::int64_t documentID,
                            HandwritingFlags flags) -> std::optional<std::string> {
        const std::vector<StoredCard> found = CardStore::storedCards(c, "c.document_id = ?1", {documentID});
        // Without a stored card there is no name; with several, the first one returned decides.
        if (found.empty()) return std::nullopt;
        return FileNamer::fileName(found[0].card, found[0].name, flags);
    };
    return hooks;
}

} // namespace qor
