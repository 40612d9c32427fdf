// Long documents read in pieces: the first read, then further cards joined to it or, for
// statements, further lines appended to it and one read of the whole statement's summary. Every
// finished piece is kept, so a later try reads only what is missing.

#include "pipeline/CardPieces.h"

#include "base/DocumentKind.h"
#include "base/ModelText.h"
#include "cards/PrintedType.h"
#include "pipeline/PrintedPageChecks.h"
#include "reading/CardPrompt.h"
#include "reading/PageReadError.h"
#include "reading/ReadingLog.h"
#include "reading/ReplyCard.h"
#include "reading/StatementPrompt.h"
#include "store/money/CategoryStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/PageStore.h"

#include <syslog.h>

#include <algorithm>

namespace qor {

namespace {

// Splits the text at blank lines and reads the first piece alone; the kind that read counts as
// then picks one of two paths. For a statement, later pieces give lines that are appended to the
// first card; for other documents they give whole cards that are merged with it. Either path ends
// with one request over the whole text, unless there were no later pieces. The first read is kept
// as part 0 and later pieces as parts 1 and up, so a kept part fits only while the text is split
// the same way on each try.
constexpr std::size_t statementPiece = 12000;
// In characters. A piece whose reply was cut off is halved only above this length: 3,001
// characters may be halved, 3,000 are not.
constexpr std::size_t shortPiece = 3000;
// The cap for later cards, and for the first read unless the recorded kind is a statement or
// report, which takes the cap of the statement prompt.
constexpr std::int64_t pieceTokens = 16384;

bool isStatement(const std::optional<std::string>& type) { return CardPrompt::statementTypes().contains(type); }
bool isStatement(DocumentKind kind) { return CardPrompt::statementTypes().contains(kind); }
// Wider than isStatement, as it takes in reports too. It is asked about the recorded kind, before
// the model has named one.
bool isLongType(const std::optional<std::string>& kind) { return CardPrompt::statementAndReportTypes().contains(kind); }

// The cut flag is kept with the value, so a partial piece taken up on a later try still marks the
// card as incomplete.
template <class Value>
nlohmann::json pieceJson(const Indexer::Piece<Value>& piece, const nlohmann::json& value) {
    return nlohmann::json{{"value", value}, {"cut", piece.cut}};
}

// The kept piece of that part, or none when it is missing or does not read back.
template <class Read>
auto keptPiece(const CardPieces::CardParts& parts, std::int64_t ord, Read read) -> std::optional<decltype(read({}))> {
    const auto found = parts.done.find(ord);
    if (found == parts.done.end()) return std::nullopt;
    try {
        const auto json = nlohmann::json::parse(found->second.text);
        // Without either key the piece counts as missing and is read again, rather than being
        // taken as complete.
        if (!json.contains("value") || !json.contains("cut")) return std::nullopt;
        auto piece = read(json.at("value"));
        piece.cut = json.at("cut").get<bool>();
        return piece;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes to the store but not to parts.done, so a piece kept now serves the next CardParts, not
// this one.
void keep(const CardPieces::CardParts& parts, std::int64_t ord, const nlohmann::json& json) {
    std::string body;
    try {
        // With the replace handler, bytes that are not valid UTF-8 become replacement characters
        // instead of making dump throw.
        body = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return; // a piece that does not encode is read again on the next try
    }
    parts.store([&](ImportStore& s) { s.pages().keepCardPart(body, ord, parts.id); });
}

} // namespace

// The parameter is called laned so that store in the body means the member, not the moved-from
// argument. The gate is held by reference and must outlive this object.
CardPieces::CardParts::CardParts(LanedStore laned, std::int64_t id, Gate& slots)
    : store(std::move(laned)), id(id), slots(slots) {
    store([&](ImportStore& s) {
        done = s.pages().stepParts(id, "card");
        for (const TransactionCategory& category : s.categories().transactionCategories())
            categories.push_back(category.name);
    });
}

// Copies the first card's dates even where they are empty: if only a later part gave a due date,
// the joined report ends up with none.
DocumentCard CardPieces::CardParts::carryDates(DocumentCard joined, const DocumentCard& first) {
    if (joined.type != DocumentKind::financialReport && joined.type != DocumentKind::academicPaper) return joined;
    joined.dueDate = first.dueDate;
    joined.expiresAt = first.expiresAt;
    joined.expiresKind = first.expiresKind;
    joined.startsAt = first.startsAt;
    return joined;
}

// Besides the card, a later try needs split to put the unread half back, and piece to find the
// table header for the pieces that follow.
nlohmann::json CardPieces::toJson(const FirstRead& read) {
    return nlohmann::json{
        {"card", qor::toJson(read.card)}, {"cut", read.cut}, {"split", read.split}, {"piece", read.piece}};
}

// A missing key or a value of the wrong type throws inside and comes back as none, which makes
// firstRead read the piece again.
std::optional<CardPieces::FirstRead> CardPieces::firstReadFromJson(const nlohmann::json& json) {
    try {
        return FirstRead{cardFromJson(json.at("card")), json.at("cut").get<bool>(), json.at("split").get<bool>(),
                         json.at("piece").get<std::string>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes the first piece off the list, which must not be empty, and leaves there only what is still
// unread. A kept read must leave the same list as a new one, or the later part numbers would point
// at other text.
CardPieces::FirstRead CardPieces::firstRead(std::vector<std::string>& pieces, std::int64_t maxTokens,
                                            const std::optional<std::string>& kind, const CardParts& parts,
                                            std::stop_token stop) const {
    if (const auto kept = parts.done.find(0); kept != parts.done.end()) {
        try {
            if (auto read = firstReadFromJson(nlohmann::json::parse(kept->second.text))) {
                // Halves the whole first piece again, as the first try did, so it must come before
                // the erase. If P was halved into H and T, the list P, Q becomes T, Q on both
                // tries.
                const std::string tail = splitNearMiddle(pieces.front()).second;
                pieces.erase(pieces.begin());
                if (read->split) pieces.insert(pieces.begin(), tail);
                return *read;
            }
        } catch (const std::exception&) {
            // Read again below.
        }
    }
    FirstRead read = parts.slots.run([&] {
        std::string piece = pieces.front();
        pieces.erase(pieces.begin());
        // The first piece begins with the document's head, where it may print its kind.
        const std::optional<DocumentKind> printed = PrintedType::printedKind(PrintedPageChecks::titlesApart(piece));
        auto result = indexer_.readCard(piece, maxTokens, kind, parts.categories, stop, printed);
        // A cut reply leads to halving when it gave no card or the card counts as a statement,
        // where lines may be lost. A cut card of another kind is kept as it is.
        const bool halve = result.cut && characterCount(piece) > shortPiece &&
                           (!result.value || isStatement(countedKind(kind, result.value->type)));
        bool split = false;
        if (halve) {
            auto [head, tail] = splitNearMiddle(piece);
            // The unread half goes to the front, so the later pieces stay in the order of the
            // text.
            pieces.insert(pieces.begin(), tail);
            piece = head;
            split = true;
            // Runs in the slot already held. The printed kind found in the whole piece is passed
            // again.
            result = indexer_.readCard(piece, maxTokens, kind, parts.categories, stop, printed);
        }
        if (result.value) return FirstRead{*result.value, result.cut, split, piece};
        // A recorded statement can go on with a blank card, since later pieces may still give its
        // lines. Otherwise the throw comes before keep, so the next try starts afresh.
        if (!isStatement(kind)) throw PageReadError("card: answer cut off");
        DocumentCard empty = DocumentCard::blank();
        empty.type = DocumentKind::namedOrOther(*kind);
        return FirstRead{empty, result.cut, split, piece};
    });
    keep(parts, 0, toJson(read));
    return read;
}

DocumentKind CardPieces::countedKind(const std::optional<std::string>& recorded, DocumentKind cardKind) {
    if (!recorded) return cardKind;
    const std::optional<DocumentKind> kind = DocumentKind::named(*recorded);
    // A recorded text that names no kind is an empty optional here and equals neither value, so it
    // gives other even against an investment statement.
    if (cardKind == DocumentKind::investmentStatement &&
        (kind == DocumentKind::financialReport || kind == DocumentKind::other))
        return cardKind;
    return kind.value_or(DocumentKind::other);
}

CardPieces::CardRead CardPieces::readCardInPieces(const std::string& text, const std::optional<std::string>& kind,
                                                  const CardParts& parts, std::stop_token stop) const {
    // The size rests on the recorded kind alone, as nothing has been read yet. The same text and
    // kind therefore give the same pieces on every try.
    std::vector<std::string> pieces =
        splitAtBlankLines(text, isLongType(kind) ? statementPiece : CardPrompt::textLimit);
    if (pieces.empty()) {
        // Text without any pieces gives a blank, complete card, with no request made and nothing
        // kept.
        DocumentCard empty = DocumentCard::blank();
        return {empty, empty.type, false};
    }
    const FirstRead first =
        firstRead(pieces, isLongType(kind) ? StatementPrompt::laterPartTokens : pieceTokens, kind, parts, stop);
    // Returned as the first read named it, even where the recorded kind overrules it or later
    // steps change the card.
    const DocumentKind modelType = first.card.type;
    bool incomplete = first.cut;
    if (isStatement(countedKind(kind, modelType))) {
        struct Work {
            std::string text;
            std::optional<std::string> header;
            bool mayHalve;
        };
        std::vector<Work> work;
        // Headers are settled here in text order, before the reads are handed out, because a piece
        // may continue a table begun several pieces earlier.
        std::optional<std::string> header = StatementPrompt::lastTableHeader(first.piece);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // If the first piece was halved, the first one left is its second half and is not
            // halved again.
            const bool mayHalve = !(i == 0 && first.split);
            // Without a long recorded kind the text was split at the card limit, so those pieces
            // are split again to statement size.
            const auto subPieces =
                isLongType(kind) ? std::vector<std::string>{pieces[i]} : splitAtBlankLines(pieces[i], statementPiece);
            for (const std::string& sub : subPieces) {
                // Pushed before its own header is looked up, so a piece gets the header that was
                // in force before it. If only the second of three has one, the third gets it.
                work.push_back({sub, header, mayHalve});
                if (auto own = StatementPrompt::lastTableHeader(sub)) header = own;
            }
        }
        std::vector<std::size_t> order(work.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto mores = parts.slots.map(order, [&](std::size_t i) {
            // Part 0 is the first read, so index 0 is kept as part 1.
            const auto ord = static_cast<std::int64_t>(i) + 1;
            if (auto kept = keptPiece(parts, ord, [](const nlohmann::json& json) {
                    return Piece<CardLines::More>{CardLines::moreFromJson(json)};
                }))
                return *kept;
            auto piece = readMore(work[i].text, work[i].header, work[i].mayHalve, kind, first.card, stop);
            // A cut piece is kept as well and is not read again on a later try. A piece whose read
            // throws is not kept.
            keep(parts, ord, pieceJson(piece, CardLines::toJson(piece.value)));
            return piece;
        });
        DocumentCard card = first.card;
        for (const auto& more : mores) {
            incomplete = incomplete || more.cut;
            card.transactions.insert(card.transactions.end(), more.value.transactions.begin(),
                                     more.value.transactions.end());
            card.holdings.insert(card.holdings.end(), more.value.holdings.begin(), more.value.holdings.end());
            card.activity.insert(card.activity.end(), more.value.activity.begin(), more.value.activity.end());
        }
        // With no later pieces the first read saw the whole text, so no summary is asked for. The
        // summary is not kept as a part, so a later try requests it again.
        if (!mores.empty()) card = parts.slots.run([&] { return readStatementSummary(text, card, stop); });
        return {card, modelType, incomplete};
    }

    // Recorded as a statement or report but not counted as a statement: the unread pieces, cut to
    // statement size, are joined and split anew at the card limit. The blank line put between them
    // gives the splitter its places to cut.
    if (isLongType(kind) && !pieces.empty()) {
        std::string rest;
        for (std::size_t i = 0; i < pieces.size(); ++i) rest += (i ? "\n\n" : "") + pieces[i];
        pieces = splitAtBlankLines(rest, CardPrompt::textLimit);
    }
    if (pieces.empty()) return {first.card, modelType, incomplete};
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto cards = parts.slots.map(order, [&](std::size_t i) {
        const auto ord = static_cast<std::int64_t>(i) + 1;
        if (auto kept = keptPiece(parts, ord, [](const nlohmann::json& json) {
                return Piece<std::optional<DocumentCard>>{json.is_null() ? std::nullopt
                                                                         : std::optional(cardFromJson(json))};
            }))
            return *kept;
        auto piece = indexer_.readCard(pieces[i], pieceTokens, kind, parts.categories, stop);
        // A read that gave no card is kept as null, which differs from a missing part: the next
        // try takes it as done.
        keep(parts, ord, pieceJson(piece, piece.value ? qor::toJson(*piece.value) : nlohmann::json(nullptr)));
        return piece;
    });
    std::vector<DocumentCard> found;
    for (const auto& piece : cards) {
        incomplete = incomplete || piece.cut;
        if (piece.value) found.push_back(*piece.value);
    }
    const DocumentCard joined = CardParts::carryDates(mergePartCards(first.card, found), first.card);
    DocumentCard card = parts.slots.run([&] { return readStatementSummary(text, joined, stop); });
    // The joined card's due date and statement take precedence over what the summary read put
    // there.
    card.dueDate = joined.dueDate;
    card.statement = joined.statement;
    return {card, modelType, incomplete};
}

// Both halves are read with mayHalve false, so the recursion goes one level deep: three requests
// at most for one piece.
Indexer::Piece<CardLines::More> CardPieces::readMore(const std::string& piece, const std::optional<std::string>& header,
                                                     bool mayHalve, const std::optional<std::string>& kind,
                                                     const DocumentCard& first, std::stop_token stop) const {
    const GenerateReply reply = indexer_.watchedCall(
        StatementPrompt::laterPartRequest(piece, StatementPrompt::laterPartContext(first, header, piece), kind), stop);
    Indexer::checkReply(reply);
    if (reply.stop == StopReason::endOfText) {
        try {
            return {ReplyCard::more(reply.text), false};
        } catch (const std::exception&) {
            // A finished reply that does not parse fails the read, while a cut one is used as far
            // as it goes.
            throw PageReadError("card: unreadable transactions");
        }
    }
    CardLines::More kept = ReplyCard::moreFromCutReply(reply.text).value_or(CardLines::More{});
    ReadingLog::write(LOG_ERR, "index",
                      "piece cut off (cap " + std::to_string(StatementPrompt::laterPartTokens) + ", " +
                          std::to_string(characterCount(piece)) + " characters, " + std::to_string(reply.promptTokens) +
                          " prompt tokens): kept " + std::to_string(kept.transactions.size()) + " transactions");
    // Beyond this line the lines saved from the cut reply are dropped. The halves cover the same
    // text, so adding them would count transactions twice.
    if (!mayHalve || characterCount(piece) <= shortPiece) return {kept, true};
    const auto [head, tail] = splitNearMiddle(piece);
    auto joined = readMore(head, header, false, kind, first, stop);
    // The second half takes the last header inside the first half, or the inherited one when that
    // half has none.
    const auto tailHeader = StatementPrompt::lastTableHeader(head);
    const auto second = readMore(tail, tailHeader ? tailHeader : header, false, kind, first, stop);
    auto& lines = joined.value;
    lines.transactions.insert(lines.transactions.end(), second.value.transactions.begin(),
                              second.value.transactions.end());
    lines.holdings.insert(lines.holdings.end(), second.value.holdings.begin(), second.value.holdings.end());
    lines.activity.insert(lines.activity.end(), second.value.activity.begin(), second.value.activity.end());
    joined.cut = joined.cut || second.cut;
    return joined;
}

// A summary that cannot be parsed does not fail the read: the card passed in comes back with the
// lines gathered so far.
DocumentCard CardPieces::readStatementSummary(const std::string& text, const DocumentCard& card,
                                              std::stop_token stop) const {
    const GenerateReply reply = indexer_.watchedCall(StatementPrompt::wholeRequest(text, card), stop);
    Indexer::checkReply(reply);
    if (reply.stop == StopReason::endOfText) {
        try {
            return StatementPrompt::applyWhole(reply.text, card);
        } catch (const std::exception&) {}
        ReadingLog::write(LOG_ERR, "index", "statement summary unread: kept the first piece's");
        return card;
    }
    std::optional<DocumentCard> kept = StatementPrompt::applyWholeFromCutReply(reply.text, card);
    ReadingLog::write(LOG_ERR, "index",
                      std::string("statement summary cut off (") + rawValue(reply.stop) +
                          "): " + (kept ? "kept what came before" : "kept the first piece's"));
    return kept.value_or(card);
}

} // namespace qor
