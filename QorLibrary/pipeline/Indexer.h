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

class LibraryModels;

struct Indexer {
    // The pieces of a reply as they stream, and where they start again when the service was lost
    // under the request and runs it once more.
    struct Pieces {
        std::function<void(const std::string& piece)> piece;
        std::function<void()> restart;
    };
    // One generation, its pieces handed on when there is a handler; gives up with ModelCancelled
    // once its stop is requested.
    using Generate = std::function<GenerateReply(const GenerateRequest&, const Pieces&, std::stop_token)>;
    using Embed = std::function<std::vector<std::vector<float>>(const std::vector<std::string>&, std::stop_token)>;
    // Asks the service to stop the generation with that identifier; must not block.
    using Cancel = std::function<void(const std::string& id)>;

    Generate generate;
    Embed embed;
    Cancel cancel;
    // What every embedded chunk text starts with, as the embedding model of the set expects.
    std::string documentPrefix;
    std::chrono::duration<double> callTimeout = ModelSession::callTimeout();

    // The result of one read: a card or more statement lines, and whether the answer was cut off.
    template <class Value>
    struct Piece {
        Value value;
        bool cut = false;
    };

    // The first piece's card, kept as part 0 of the "card" step.
    struct FirstRead {
        DocumentCard card;
        bool cut = false;
        bool split = false; // the first piece was halved and its first half read
        std::string piece;  // the text that was read
    };

    // The context of one document's card read: the parts kept by earlier tries and the categories.
    struct CardParts {
        LanedStore store;
        std::int64_t id;
        Gate& slots;
        std::map<std::int64_t, ProseResult> done;
        std::vector<std::string> categories;

        CardParts(LanedStore store, std::int64_t id, Gate& slots);
        // Report-like cards keep the first card's due, expiry and start dates.
        static DocumentCard carryDates(DocumentCard joined, const DocumentCard& first);
    };

    struct CardRead {
        DocumentCard card;
        std::string modelType;
        bool incomplete = false;
    };

    // The indexer over an opened library's model functions.
    static Indexer library(std::shared_ptr<const LibraryModels> models);

    // The card and index stage of one document.
    void indexDocument(const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop = {}) const;
    // The people of one saved document, stored in place of what it had.
    void documentPeople(const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop = {}) const;

    Piece<std::optional<DocumentCard>> readCard(const std::string& text, std::int64_t maxTokens,
                                                const std::optional<std::string>& kind,
                                                const std::vector<std::string>& categories,
                                                std::stop_token stop = {}) const;
    std::optional<std::string> retype(const std::string& text, std::stop_token stop = {}) const;
    CardRead readCardInPieces(const std::string& text, const std::optional<std::string>& kind, const CardParts& parts,
                              std::stop_token stop = {}) const;

    // Fails with PageReadError on an error reply or a stop other than the end of text, the cap or a repeat.
    // The reply as ended where its JSON closed, when it closed before the cap or a repeat stopped it.
    static GenerateReply closedReply(GenerateReply reply);
    static void checkReply(const GenerateReply& reply);
    static DocumentCard checkDates(DocumentCard card, const std::string& pages, const std::optional<std::string>& type);
    // The date the model wrote as printed ("5 August 2024") where the card form takes
    // none: the one day among its readings that the text prints, else none. The reply may be cut off.
    static DocumentCard writtenDate(DocumentCard card, std::string_view reply, const std::string& text);
    // The card without unprinted amounts, and whether an item, total, payment or transaction went.
    static std::pair<DocumentCard, bool> checkFigures(const DocumentCard& card, std::int64_t documentID,
                                                      const std::string& pages);
    static DocumentCard checkIssuer(DocumentCard card, const std::string& pages);
    // An issuer the pages print only inside a longer name takes the whole printed name ("Energy" of
    // "Northgrid Energy"); one that names no one ("Energy", "Due Date") and no printed name holds
    // goes.
    static DocumentCard wholeIssuer(DocumentCard card, const std::string& pages);
    // A document's number is no name: a reference that repeats the card's issuer, recipient or
    // author, or is words without a digit, goes.
    static DocumentCard checkReference(DocumentCard card);
    static bool cardFromPageText(const std::optional<std::string>& kind);
    // Printed amounts that text recognition broke, put together again: a lone ".99" gets its
    // leading zero, and a currency sign left alone at a line's end joins the digits below it.
    static std::string repairAmounts(const std::string& text);

    static std::string indexText(ImportStore& store, std::int64_t id);
    static std::vector<Chunk> chunks(const std::string& text, const DocumentCard& card, const std::string& note);
    std::vector<std::vector<float>> embedChunks(const std::vector<Chunk>& chunks, std::stop_token stop = {}) const;
    static std::string incompleteNote(const DocumentCard& card);

    static nlohmann::json toJson(const FirstRead& read);
    // None for JSON without all four keys or with an unreadable card.
    static std::optional<FirstRead> firstReadFromJson(const nlohmann::json& json);

private:
    GenerateReply call(const GenerateRequest& request, std::stop_token stop) const;
    // A card's or statement part's JSON, ended where it begins to loop: the reply is then what was
    // written before, closed, and stopped as repeating. An answer that ended by itself, or one that
    // never looped, is as closedReply makes it.
    GenerateReply watchedCall(const GenerateRequest& request, std::stop_token stop) const;
    FirstRead firstRead(std::vector<std::string>& pieces, std::int64_t maxTokens,
                        const std::optional<std::string>& kind, const CardParts& parts, std::stop_token stop) const;
    DocumentCard readStatementSummary(const std::string& text, const DocumentCard& card, std::stop_token stop) const;
    Piece<CardLines::More> readMore(const std::string& piece, const std::optional<std::string>& header, bool mayHalve,
                                    const std::optional<std::string>& kind, const DocumentCard& first,
                                    std::stop_token stop) const;
};

} // namespace qor
