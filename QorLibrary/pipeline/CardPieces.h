#pragma once

// A long document's card read in pieces: the first read, then further cards joined to it or, for
// statements, further lines appended to it and one read of the whole statement's summary. Every
// finished piece is kept, so a later try reads only what is missing. Reached through
// Indexer::pieces(); it reads with the indexer it was handed out by.

#include "pipeline/Indexer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class CardPieces {
public:
    explicit CardPieces(const Indexer& indexer) : indexer_(indexer) {}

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
        DocumentKind modelType = DocumentKind::other;
        bool incomplete = false;
    };

    // The kind a read counts as: the recorded kind when there is one, except that a model's
    // investment statement stands against a recorded report or other; without a recorded kind the
    // card's own. A recorded text that names no kind counts as other.
    static DocumentKind countedKind(const std::optional<std::string>& recorded, DocumentKind cardKind);

    CardRead readCardInPieces(const std::string& text, const std::optional<std::string>& kind, const CardParts& parts,
                              std::stop_token stop = {}) const;

    static nlohmann::json toJson(const FirstRead& read);
    // None for JSON without all four keys or with an unreadable card.
    static std::optional<FirstRead> firstReadFromJson(const nlohmann::json& json);

private:
    template <class Value>
    using Piece = Indexer::Piece<Value>;

    FirstRead firstRead(std::vector<std::string>& pieces, std::int64_t maxTokens,
                        const std::optional<std::string>& kind, const CardParts& parts, std::stop_token stop) const;
    DocumentCard readStatementSummary(const std::string& text, const DocumentCard& card, std::stop_token stop) const;
    Piece<CardLines::More> readMore(const std::string& piece, const std::optional<std::string>& header, bool mayHalve,
                                    const std::optional<std::string>& kind, const DocumentCard& first,
                                    std::stop_token stop) const;

    const Indexer& indexer_;
};

} // namespace qor
