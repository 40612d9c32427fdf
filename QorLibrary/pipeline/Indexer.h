#pragma once

// The card and index stage of an import: the document's text read with the language model into a
// card (in pieces when it is long, each finished piece kept for a later try), the card's dates,
// figures and issuer checked against the printed pages, the text chunked and embedded for search,
// and everything saved in one store call. Also the people of one saved document.
//
// A plain value of closures; every call blocks its thread and passes the run's gate for each model
// call, so several documents may be indexed at once.

#include "reading/CardLines.h"
#include "base/Chunker.h"
#include "cards/DocumentCard.h"
#include "store/ImportStore.h"
#include "store/LanedStore.h"
#include "reading/ModelSession.h"
#include "reading/WatchedCall.h"

#include <QorPages/Gate.h>
#include <services/GenerationMessages.h>
#include "reading/ProseResult.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class CardPieces;
class LibraryModels;

struct Indexer {
    using Pieces = StreamPieces;
    using Generate = StreamedGenerate;
    using Embed = std::function<std::vector<std::vector<float>>(const std::vector<std::string>&, std::stop_token)>;
    // Asks the service to stop the generation with that identifier; must not block.
    using Cancel = std::function<void(const std::string& id)>;

    Generate generate;
    Embed embed;
    Cancel cancel;
    // What every embedded chunk text starts with, as the embedding model of the set expects.
    std::string documentPrefix;
    std::chrono::duration<double> callTimeout = ModelSession::callTimeout();
    // How often a JSON answer that loops is written on from before its loop, within its token
    // budget. None unless asked: the small reader wrote the members after its loops from nothing
    // (payments, holdings and lines no page prints), so its cards keep what came before the loop.
    int loopContinuations = 0;

    // The result of one read: a card or more statement lines, and whether the answer was cut off.
    template <class Value>
    struct Piece {
        Value value;
        bool cut = false;
    };

    // The indexer over an opened library's model functions.
    static Indexer library(std::shared_ptr<const LibraryModels> models);

    // The card and index stage of one document.
    void indexDocument(const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop = {}) const;
    // The people of one saved document, stored in place of what it had.
    void documentPeople(const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop = {}) const;

    // printed: the kind the document's head prints, which a first read's grammar follows where no
    // kind is recorded.
    Piece<std::optional<DocumentCard>> readCard(const std::string& text, std::int64_t maxTokens,
                                                const std::optional<std::string>& kind,
                                                const std::vector<std::string>& categories,
                                                std::stop_token stop = {},
                                                std::optional<DocumentKind> printed = std::nullopt) const;
    std::optional<std::string> retype(const std::string& text, std::stop_token stop = {}) const;

    // Fails with PageReadError on an error reply or a stop other than the end of text, the cap or a repeat.
    // The reply as ended where its JSON closed, when it closed before the cap or a repeat stopped it.
    static GenerateReply closedReply(GenerateReply reply);
    static void checkReply(const GenerateReply& reply);
    // Printed amounts that text recognition broke, put together again: a lone ".99" gets its
    // leading zero, and a currency sign left alone at a line's end joins the digits below it.
    static std::string repairAmounts(const std::string& text);

    static std::string indexText(ImportStore& store, std::int64_t id);
    // The lines of the page texts that the prose leaves out, a search word or more of each missing
    // from it, in page order; lines kept apart by a carried line or a page's end stand as paragraphs
    // of their own. Nothing when the prose carries every line.
    static std::string linesLeftOut(const std::string& prose, const std::vector<std::string>& pageTexts);
    // The text's chunks, then those of the page lines it left out, the card's summary and the note.
    static std::vector<Chunk> chunks(const std::string& text, const DocumentCard& card, const std::string& note,
                                     const std::string& leftOut = {});
    // pages: the document's page texts, which tell the chunks that hold little of what they print.
    std::vector<std::vector<float>> embedChunks(const std::vector<Chunk>& chunks,
                                                const std::vector<std::string>& pages = {},
                                                std::stop_token stop = {}) const;
    static std::string incompleteNote(const DocumentCard& card);

    CardPieces pieces() const;

private:
    friend class CardPieces;

    GenerateReply call(const GenerateRequest& request, std::stop_token stop) const;
    // A card's, statement part's, whole statement's or people answer's JSON, ended where it begins
    // to loop: the reply is then what was written before, closed, and stopped as repeating. Up to
    // loopContinuations times the model first writes on from before the loop, the string or list
    // that looped closed; the reply is then all it wrote. An answer that ended by itself, or one
    // that never looped, is as closedReply makes it.
    GenerateReply watchedCall(const GenerateRequest& request, std::stop_token stop) const;
};

} // namespace qor
