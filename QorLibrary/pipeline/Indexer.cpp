// The card and index stage and the model calls it makes: one card read, the retype, the people;
// and the searchable chunks of a read document with their vectors, sixteen texts a request.

#include "pipeline/Indexer.h"

#include "base/DocumentKind.h"
#include "reading/JsonCutPoints.h"
#include "reading/JsonLoopWatch.h"
#include "reading/CardPrompt.h"
#include "reading/InstructionScreen.h"
#include "reading/LibraryModels.h"
#include "cards/FigureCheck.h"
#include "pipeline/PrintedPageChecks.h"
#include "pipeline/CardPieces.h"
#include "money/LedgerTransactions.h"
#include "base/ModelText.h"
#include "reading/PageReadError.h"
#include "reading/PageTexts.h"
#include "reading/PageTranscript.h"
#include "reading/PeoplePrompt.h"
#include "reading/PeopleReply.h"
#include "reading/ReplyCard.h"
#include "reading/TypePrompt.h"
#include "cards/PrintedType.h"
#include "reading/ReadingLog.h"
#include "store/cards/CardStore.h"
#include "store/cards/PeopleStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/money/BillPaymentStore.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/PaperTrailStore.h"

#include "base/SearchTerms.h"

#include <services/Inflected.h>

#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <cstdio>

namespace qor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t embedBatch = 16;

using ReadingLog::tenths;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string joinedWith(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? separator : "") + texts[i];
    return joined;
}

// A small model may write the prompt's own words back as the summary ("one paragraph of two to
// four sentences; …"): they never reach the card, its page or its search chunk.
std::optional<DocumentCard> withoutCopiedSummary(std::optional<DocumentCard> card, const GenerateRequest& request) {
    if (card && !card->summary.empty()) {
        std::size_t copied = 0;
        card->summary = trimmed(ProsePrompt::withoutInstructions(card->summary, request, &copied));
        if (copied) ReadingLog::write(LOG_NOTICE, "index", "card summary copied from the prompt left out");
    }
    return card;
}

} // namespace

// Each repair is one pass over the bytes: a pattern's repeated blanks recursed once a blank in the
// standard library's matcher, and a page's long run of them overflowed the stack.
std::string Indexer::repairAmounts(const std::string& text) {
    const auto digit = [](const std::string& t, std::size_t at) {
        return at < t.size() && t[at] >= '0' && t[at] <= '9';
    };
    const auto blank = [](const std::string& t, std::size_t at) {
        return at < t.size() && (t[at] == ' ' || t[at] == '\t');
    };
    // ".99" at the start or after a blank, a line break or "(", with no third digit: "0.99".
    std::string cents;
    cents.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '.' && (at == 0 || std::string_view(" \t\n(").find(text[at - 1]) != std::string_view::npos) &&
            digit(text, at + 1) && digit(text, at + 2) && !digit(text, at + 3))
            cents += '0';
        cents += text[at];
    }
    // A currency sign, then blanks, one line break and blanks before a digit: the sign beside the digit.
    std::string out;
    out.reserve(cents.size());
    for (std::size_t at = 0; at < cents.size();) {
        std::size_t sign = 0;
        for (const std::string_view mark : {"$", "€", "£", "¥"})
            if (cents.compare(at, mark.size(), mark) == 0) sign = mark.size();
        if (sign == 0) {
            out += cents[at++];
            continue;
        }
        out.append(cents, at, sign);
        at += sign;
        std::size_t next = at;
        while (blank(cents, next)) ++next;
        if (next == cents.size() || cents[next] != '\n') continue;
        ++next;
        while (blank(cents, next)) ++next;
        if (digit(cents, next)) at = next;
    }
    return out;
}

CardPieces Indexer::pieces() const { return CardPieces(*this); }

Indexer Indexer::library(std::shared_ptr<const LibraryModels> models) {
    Indexer indexer;
    indexer.generate = [models](const GenerateRequest& request, const Pieces& onPiece, std::stop_token stop) {
        return models->generate(request, false, onPiece.piece, stop, onPiece.restart);
    };
    indexer.embed = [models](const std::vector<std::string>& texts, std::stop_token stop) {
        return models->embed(texts, stop);
    };
    indexer.cancel = [models](const std::string& id) { models->cancel(id); };
    indexer.documentPrefix = models->session()->embeddingPrefixes().second;
    return indexer;
}

GenerateReply Indexer::call(const GenerateRequest& request, std::stop_token stop) const {
    return withModelDeadline(
        request.id, cancel, [&](std::stop_token callStop) { return generate(request, {}, callStop); }, stop,
        callTimeout);
}

namespace {

// A reply written on from before its loop needs room for a member or two.
constexpr std::int64_t fewestTokensToGoOn = 16;

// The watch of one part of a reply, counting its pieces up to the loop: a reply ended under its
// loop comes back without its own count, and a piece is a token or a few.
struct CountedWatch {
    JsonLoopWatch loops;
    std::atomic<std::int64_t> pieces = 0;
    std::atomic<bool> looped = false;

    bool pass(std::string_view piece) {
        if (looped) return true;
        ++pieces;
        looped = loops.pass(piece);
        return looped;
    }
    void restart() {
        pieces = 0;
        looped = false;
        loops.restart();
    }
    std::optional<std::string> beforeLoop() const { return loops.beforeLoop(); }
};

} // namespace

GenerateReply Indexer::watchedCall(const GenerateRequest& request, std::stop_token stop) const {
    const std::string input = request.messages.empty() ? std::string() : request.messages.back().content;
    GenerateReply whole;
    std::string start;
    for (int part = 0;; ++part) {
        GenerateRequest asked = request;
        if (part > 0) {
            asked.id = PageTranscript::requestID();
            asked.replyStart = start;
            asked.maxTokens = request.maxTokens - whole.generatedTokens;
        }
        CountedWatch watch{JsonLoopWatch(request.jsonSchema, input, start)};
        const auto finished = [&start](GenerateReply written) {
            written.text = start + written.text;
            written = closedReply(std::move(written));
            // A reply gone on from its start ends only where its JSON closes.
            if (!start.empty() && written.stop == StopReason::endOfText && !jsonClosedAt(written.text))
                written.stop = StopReason::repeating;
            return written;
        };
        GenerateReply reply;
        try {
            reply = watchedGenerate(watch, generate, asked, cancel, stop, callTimeout, finished);
        } catch (const std::exception& error) {
            // What was read before the loop stands when going on from it fails.
            if (part == 0 || stop.stop_requested()) throw;
            reply.error = error.what();
        }
        if (part > 0 && reply.error) {
            ReadingLog::write(LOG_NOTICE, "index", "answer could not go on after its loop: " + *reply.error);
            return whole;
        }
        if (part > 0 && reply.text.size() <= start.size()) return whole;
        reply.generatedTokens = std::max(reply.generatedTokens, watch.pieces.load());
        if (part == 0) {
            whole = reply;
        } else {
            whole.text = reply.text;
            whole.stop = reply.stop;
            whole.generatedTokens += reply.generatedTokens;
            whole.totalSeconds += reply.totalSeconds;
        }
        const std::optional<std::string> open = watch.loops.openBeforeLoop();
        if (reply.stop != StopReason::repeating || !open) return whole;
        const bool last = part >= loopContinuations || request.maxTokens - whole.generatedTokens < fewestTokensToGoOn;
        ReadingLog::write(LOG_NOTICE, "index",
                          "answer began to loop after " + std::to_string(open->size()) + " bytes; " +
                              (last ? "ended there" : "written on from there"));
        if (last) return whole;
        start = *open;
    }
}

GenerateReply Indexer::closedReply(GenerateReply reply) {
    if (reply.error || (reply.stop != StopReason::maxTokens && reply.stop != StopReason::repeating)) return reply;
    // A reply whose JSON closed is whole, whatever it was stopped at after it.
    if (const std::optional<std::size_t> closed = jsonClosedAt(reply.text)) {
        reply.text.resize(*closed);
        reply.stop = StopReason::endOfText;
    }
    return reply;
}

void Indexer::checkReply(const GenerateReply& reply) {
    if (reply.error) throw PageReadError("card: " + *reply.error, reply.errorCode);
    // An answer that began to repeat is cut off there: what it wrote before is kept as from a cap.
    if (reply.stop == StopReason::endOfText || reply.stop == StopReason::maxTokens ||
        reply.stop == StopReason::repeating)
        return;
    throw PageReadError(std::string("card: answer stopped (") + rawValue(reply.stop) + ")");
}

Indexer::Piece<std::optional<DocumentCard>> Indexer::readCard(const std::string& text, std::int64_t maxTokens,
                                                              const std::optional<std::string>& kind,
                                                              const std::vector<std::string>& categories,
                                                              std::stop_token stop,
                                                              std::optional<DocumentKind> printed) const {
    maxTokens = restatingTokens(text, maxTokens);
    // A recorded kind is the card's; without one, the kind the head prints is what the checks
    // after the read mostly take.
    const std::optional<DocumentKind> known = kind ? DocumentKind::named(*kind) : printed;
    const auto requestFor = [&](const std::string& read) {
        GenerateRequest request = CardPrompt::documentRequest(read, maxTokens, kind, categories);
        request.jsonSchema = CardPrompt::schemaForKind(kind, known, categories);
        return request;
    };
    // A text whose prompt the model's context can't hold (a page read that looped to its cap is
    // one) is read from its start, halved up to three times, rather than failing the document on
    // every try; the card is then marked cut, as one from a cut answer is.
    std::string read = text;
    GenerateRequest request = requestFor(read);
    GenerateReply reply = watchedCall(request, stop);
    bool shortened = false;
    for (int halved = 0; halved < 3 && reply.errorCode == ErrorCode::tooLongForModel; ++halved) {
        read = std::string(TextCharacters(read).slice(0, characterCount(read) / 2));
        ReadingLog::write(LOG_NOTICE, "index",
                          "card prompt of " + std::to_string(reply.promptTokens) + " tokens too long for the model: " +
                              "read again from the first " + std::to_string(characterCount(read)) + " characters");
        request = requestFor(read);
        reply = watchedCall(request, stop);
        shortened = true;
    }
    checkReply(reply);
    if (reply.stop == StopReason::endOfText) {
        DocumentCard card;
        try {
            card = PrintedPageChecks::printedDate(
                PrintedPageChecks::writtenDate(ReplyCard::card(reply.text), reply.text, text), reply.text, text);
        } catch (const std::exception& error) {
            ReadingLog::write(LOG_ERR, "index", std::string("card JSON unreadable: ") + error.what());
            throw PageReadError("card: unreadable answer");
        }
        if (!kind && (card.type == DocumentKind::other || card.type == DocumentKind::financialReport))
            if (auto type = retype(read, stop)) card.type = DocumentKind::namedOrOther(*type);
        return {withoutCopiedSummary(std::move(card), request), shortened};
    }
    std::optional<DocumentCard> kept = withoutCopiedSummary(ReplyCard::cardFromCutReply(reply.text), request);
    if (kept)
        kept = PrintedPageChecks::printedDate(PrintedPageChecks::writtenDate(std::move(*kept), reply.text, text),
                                              reply.text, text);
    ReadingLog::write(LOG_ERR, "index",
                      "card cut off (cap " + std::to_string(maxTokens) + ", " + std::to_string(characterCount(text)) +
                          " characters, " + std::to_string(reply.promptTokens) + " prompt tokens): kept " +
                          std::to_string(kept ? static_cast<std::int64_t>(kept->transactions.size()) : -1) +
                          " transactions");
    return {std::move(kept), true};
}

std::optional<std::string> Indexer::retype(const std::string& text, std::stop_token stop) const {
    const GenerateReply reply = call(TypePrompt::retypeRequest(text), stop);
    checkReply(reply);
    const std::optional<std::string> type = TypePrompt::retype(reply.text);
    ReadingLog::write(LOG_NOTICE, "index", "retyped: " + type.value_or("no answer"));
    return type;
}

void Indexer::indexDocument(const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop) const {
    struct Read {
        std::string prose;
        std::optional<std::string> kind;
        std::vector<std::pair<std::optional<std::string>, std::string>> pages;
        std::vector<std::string> pageTexts;
        std::string note;
    };
    const Read stored = store([&](ImportStore& s) {
        return Read{indexText(s, id), s.corrections().documentKind(id), s.documents().pageElements(id),
                    s.documents().pageTexts(id), s.paperTrail().uploadNote(id).value_or("")};
    });
    const std::string& prose = stored.prose;
    const std::optional<std::string>& kind = stored.kind;
    const std::vector<std::string> markedPages = PageTexts::markedPageTexts(stored.pages);
    const std::string pageText = trimmed(joinedWith(markedPages, "\n\n"));
    const bool longType = CardPrompt::statementAndReportTypes().contains(kind);
    std::string text;
    if (kind && longType) {
        text = pageText;
    } else if (kind) {
        text = PrintedPageChecks::cardFromPageText(kind) ? repairAmounts(pageText) : prose;
    } else {
        text = characterCount(pageText) > CardPrompt::textLimit ? prose : repairAmounts(pageText);
    }

    const auto start = Clock::now();
    const CardPieces::CardParts parts(store, id, slots);
    CardPieces::CardRead read = pieces().readCardInPieces(text, kind, parts, stop);
    DocumentCard& card = read.card;
    const std::vector<std::string>& pageTexts = stored.pageTexts;
    const std::string firstPage = pageTexts.empty() ? std::string() : pageTexts.front();
    const std::string pages = joinedWith(pageTexts, "\n\f\n");

    // Without a recorded kind, the page's own heading may name the kind the model missed.
    const std::string modelType(read.modelType.text());
    const auto printedKind = [&] {
        return DocumentKind::namedOrOther(
            PrintedType::resolvedKind(modelType, PrintedPageChecks::titlesApart(firstPage), pages).value_or(modelType));
    };
    DocumentKind type = kind ? CardPieces::countedKind(kind, read.modelType) : printedKind();
    // A model's investment statement counts over a recorded "other" only where the page bears it out:
    // a credit note's heading records "other", and a small reader took one for a statement of holdings.
    if (kind && type == DocumentKind::investmentStatement && *kind != "investment_statement") type = printedKind();
    if (type != DocumentKind::investmentStatement) {
        card.holdings.clear();
        card.activity.clear();
    }
    card = PrintedPageChecks::wholeIssuer(std::move(card), pages);
    card = PrintedPageChecks::checkDates(std::move(card), pages, type);
    card.type = type;
    PrintedPageChecks::CheckedFigures figures = PrintedPageChecks::checkFigures(card, id, pages);
    card = std::move(figures.card);
    card = PrintedPageChecks::checkPaidLines(std::move(card), pages, type);
    card.transactions = ledgerTransactions(card, type, pages);
    card = PrintedPageChecks::checkIssuer(std::move(card), pages);
    card = PrintedPageChecks::letterheadIssuer(std::move(card), markedPages.empty() ? "" : markedPages.front());
    card = PrintedPageChecks::checkLines(std::move(card), pages, figures.leftOut);
    card = PrintedPageChecks::checkReference(std::move(card), pages);
    card = PrintedPageChecks::checkTitle(std::move(card), pages);
    card = PrintedPageChecks::checkCategory(std::move(card), pages);
    if (card.type != read.modelType)
        ReadingLog::write(LOG_NOTICE, "index",
                          "document " + std::to_string(id) + ": " + std::string(card.type.text()) + ", not " +
                              modelType);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The prose is written by a model that may drop lines of the page; what it drops is indexed
    // from the page's own text, so that a sentence of a scanned letter's body still finds it.
    const std::vector<Chunk> pieces =
        chunks(prose, card, stored.note, prose == pageText ? std::string() : linesLeftOut(prose, stored.pageTexts));
    const auto embedStart = Clock::now();
    const std::vector<std::vector<float>> vectors = embedChunks(pieces, stored.pageTexts, stop);
    ReadingLog::write(LOG_NOTICE, "index",
                      "document " + std::to_string(id) + ": " + std::to_string(pieces.size()) + " chunks embedded, " +
                          tenths(std::chrono::duration<double>(Clock::now() - embedStart).count()) + " s");
    // The search ranks a chunk with its whole document: the document's vector is made with its
    // chunks', so that the first search after the import need not make it.
    std::optional<std::vector<float>> documentVector;
    if (!pieces.empty()) {
        const std::string whole = documentEmbeddingText(stored.pageTexts, documentPrefix);
        if (whole.empty())
            documentVector.emplace();
        else if (std::vector<std::vector<float>> made = embed({whole}, stop); made.size() == 1)
            documentVector = std::move(made.front());
    }
    const std::optional<std::string> note = read.incomplete ? std::optional(incompleteNote(card)) : std::nullopt;
    store([&](ImportStore& s) {
        s.chunks().saveIndex(card, pieces, vectors, note, id, seconds);
        if (documentVector) s.chunks().setDocumentVector(*documentVector, id);
        s.billPayments().recordNotedPayment(id, card, card.type);
        if (!figures.leftOut.empty()) s.figureRechecks().recordFiguresLeftOut(id, figures.leftOut, figures.amounts);
    });
}

void Indexer::documentPeople(const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop) const {
    struct Read {
        std::string text;
        std::string issuer;
        std::string pages;
        std::optional<DocumentCard> card;
    };
    const Read read = store([&](ImportStore& s) {
        Read found{indexText(s, id), "", "", std::nullopt};
        if (found.text.empty()) return found;
        found.card = s.cards().card(id);
        const std::optional<DocumentCard>& card = found.card;
        found.issuer = card ? card->issuer : std::string();
        found.pages = joinedWith(s.documents().pageTexts(id), "\n");
        return found;
    });
    const std::string& text = read.text;
    if (text.empty()) {
        store([&](ImportStore& s) { s.people().savePeople(DocumentPeople{}, id); });
        return;
    }
    const std::string& issuer = read.issuer;
    const std::string& pages = read.pages;
    const std::vector<DocumentPeople> found =
        slots.map(splitAtBlankLines(text, CardPrompt::textLimit), [&](const std::string& piece) {
            const GenerateReply reply = watchedCall(PeoplePrompt::request(piece, issuer), stop);
            checkReply(reply);
            if (reply.stop == StopReason::endOfText) return PeopleReply::people(reply.text, pages, issuer, read.card);
            DocumentPeople kept = PeopleReply::peopleFromCutReply(reply.text, pages, issuer, read.card);
            ReadingLog::write(LOG_ERR, "index",
                              "people cut off (" + std::string(rawValue(reply.stop)) + ", " +
                                  std::to_string(characterCount(piece)) + " characters): kept " +
                                  std::to_string(kept.names.size()) + " names");
            return kept;
        });
    store([&](ImportStore& s) { s.people().savePeople(DocumentPeople::merged(found), id); });
}

std::string Indexer::indexText(ImportStore& store, std::int64_t id) {
    if (auto prose = store.documents().prose(id); prose && !prose->empty()) return *prose;
    std::string joined;
    const std::vector<std::string> pages = PageTexts::markedPageTexts(store.documents().pageElements(id));
    for (std::size_t i = 0; i < pages.size(); ++i) joined += (i ? "\n\n" : "") + pages[i];
    const auto first = joined.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return joined.substr(first, joined.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Indexer::linesLeftOut(const std::string& prose, const std::vector<std::string>& pageTexts) {
    const std::vector<std::string> proseTerms = searchTerms(prose);
    const std::set<std::string> carried(proseTerms.begin(), proseTerms.end());
    std::string leftOut;
    bool inParagraph = false;
    for (const std::string& page : pageTexts) {
        std::size_t at = 0;
        while (at <= page.size()) {
            const std::size_t end = std::min(page.find('\n', at), page.size());
            const std::string line = trimmed(page.substr(at, end - at));
            at = end + 1;
            const std::vector<std::string> terms = searchTerms(line);
            if (std::ranges::all_of(terms, [&](const std::string& term) { return carried.contains(term); })) {
                inParagraph = false;
                continue;
            }
            if (!leftOut.empty()) leftOut += inParagraph ? "\n" : "\n\n";
            leftOut += line;
            inParagraph = true;
        }
        inParagraph = false;
    }
    return leftOut;
}

std::vector<Chunk> Indexer::chunks(const std::string& text, const DocumentCard& card, const std::string& note,
                                   const std::string& leftOut) {
    std::vector<Chunk> list = Chunker::chunks(text, card.title);
    const auto nextParent = [&] { return list.empty() ? 0 : list.back().parent + 1; };
    if (!leftOut.empty()) {
        const std::int64_t first = nextParent();
        for (Chunk& chunk : Chunker::chunks(leftOut, card.title)) {
            chunk.parent += first;
            list.push_back(std::move(chunk));
        }
    }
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

std::vector<std::vector<float>> Indexer::embedChunks(const std::vector<Chunk>& chunks,
                                                     const std::vector<std::string>& pages,
                                                     std::stop_token stop) const {
    const std::vector<std::string> all = Chunker::embeddingTexts(chunks, documentPrefix, pages);
    std::vector<std::vector<float>> vectors;
    for (std::size_t start = 0; start < chunks.size(); start += embedBatch) {
        const std::vector<std::string> texts(
            all.begin() + static_cast<std::ptrdiff_t>(start),
            all.begin() + static_cast<std::ptrdiff_t>(std::min(chunks.size(), start + embedBatch)));
        std::vector<std::vector<float>> batch = embed(texts, stop);
        if (batch.size() != texts.size())
            throw PageReadError("embedder returned " + std::to_string(batch.size()) + " vectors");
        for (auto& vector : batch) vectors.push_back(std::move(vector));
    }
    return vectors;
}

std::string Indexer::incompleteNote(const DocumentCard& card) {
    // Only a statement is read as lines; a count of them says nothing about an invoice or a letter.
    if (!CardPrompt::statementTypes().contains(card.type)) return "read incompletely: some fields may be missing";
    const auto lines = static_cast<long long>(card.transactions.size() + card.holdings.size() + card.activity.size());
    return "read incompletely: " + inflected("^[%lld line](inflect: true)", lines) + " kept";
}

} // namespace qor
