#include "reading/ModelPageReader.h"

#include "reading/LibraryModels.h"
#include "reading/LineBoxes.h"
#include "base/ModelText.h"
#include "base/SearchTerms.h"
#include "reading/PagePictures.h"
#include "reading/PageSecondLook.h"
#include "reading/PageTranscript.h"
#include "reading/InstructionScreen.h"
#include "reading/ProsePrompt.h"
#include "reading/ReadingLog.h"

#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <set>

namespace qor {

namespace {

constexpr std::int64_t kTranscriptTokens = 8192;
constexpr double kModelDpi = 200;
constexpr double kFirstDpi = 100;

std::string pageLabel(std::int64_t page) { return "page " + std::to_string(page + 1); }

bool hasUsableText(const PageReply& reply) { return reply.textLayer && characterCount(*reply.textLayer) >= 50; }

std::optional<double> probability(const PageReply& reply, const char* question) {
    if (!reply.classes) return std::nullopt;
    const auto answers = reply.classes->find(question);
    if (answers == reply.classes->end()) return std::nullopt;
    const auto yes = answers->second.find("true");
    if (yes == answers->second.end()) return std::nullopt;
    return yes->second;
}

// The text layer's lines: empty pieces between line feeds dropped, blank ones kept as empty lines.
std::vector<std::string> textLayerLines(const std::optional<std::string>& layer) {
    std::vector<std::string> lines;
    const std::string_view text = layer ? std::string_view(*layer) : std::string_view();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) lines.emplace_back(trimSpacesAndTabs(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> texts(const std::vector<PageElement>& elements) {
    std::vector<std::string> out;
    for (const auto& element : ProsePrompt::printedRows(elements)) out.push_back(element.text);
    return out;
}

std::size_t characters(const std::optional<std::vector<PageElement>>& lines) {
    std::size_t count = 0;
    if (lines)
        for (const PageElement& line : *lines) count += characterCount(line.text);
    return count;
}

// The fewest recognised characters that stand for a page's text in place of a read.
constexpr std::size_t kRecognisedText = 50;

// The words of four letters or more, digits none: those a page is found and named by, and those a
// photo's speckles seldom spell.
std::vector<std::string> longWords(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& word : words)
        if (characterCount(word) >= 4 && std::ranges::none_of(word, [](char c) { return c >= '0' && c <= '9'; }))
            out.push_back(word);
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// A recognised line that reads as words or figures, not as a photo's specks and the edges of its
// paper: nearly all its signs letters or digits, at most a third of its pieces a lone sign, and a
// word of four letters or a figure of three digits among them. No dictionary, so it holds in any
// language; a line it refuses is left out, as before.
bool readsAsWordsOrFigures(const std::string& text) {
    const std::vector<std::string> words = foldedWords(text);
    std::size_t signs = 0, digits = 0;
    for (const std::string& word : words) {
        signs += characterCount(word);
        digits += std::size_t(std::ranges::count_if(word, [](char c) { return c >= '0' && c <= '9'; }));
    }
    const std::size_t written = characterCount(text) - std::size_t(std::ranges::count_if(text, isSpace));
    std::size_t pieces = 0, lone = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (isSpace(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isSpace(text[end])) ++end;
        const std::string_view piece(text.data() + at, end - at);
        ++pieces;
        if (characterCount(piece) < 2 || foldedWords(piece).empty()) ++lone;
        at = end;
    }
    return written > 0 && 4 * signs >= 3 * written && 3 * lone <= pieces && (!longWords(words).empty() || digits >= 3);
}

// The characters of the recognised lines that read as words or figures.
std::size_t wordCharacters(const std::optional<std::vector<PageElement>>& lines) {
    std::size_t count = 0;
    if (lines)
        for (const PageElement& line : *lines)
            if (readsAsWordsOrFigures(line.text)) count += characterCount(line.text);
    return count;
}

std::string transcriptFigures(const GenerateReply& reply, std::size_t lines) {
    char text[160];
    std::snprintf(text, sizeof text, "%d prompt, %d out, ttft %.1f s, total %.1f s, %d lines", int(reply.promptTokens),
                  int(reply.generatedTokens), reply.timeToFirstToken, reply.totalSeconds, int(lines));
    return text;
}

} // namespace

ModelPageReader ModelPageReader::library(std::shared_ptr<ModelSession> session, InferenceClient& inference,
                                         PagesClient& pages) {
    return LibraryModels::pageReader(std::make_shared<LibraryModels>(std::move(session), inference, pages));
}

PageSecondLook ModelPageReader::secondLook() const { return PageSecondLook(*this); }

PagePictures ModelPageReader::pictures() const { return PagePictures(*this); }

PageReply ModelPageReader::readPage(const SharedBytes& pdf, std::int64_t page, std::stop_token stop) const {
    const double dpi = page == 0 && readerClassifies && !readerIs122B ? kModelDpi : kFirstDpi;
    // A later page of a reader that classifies is never asked about, so its first read draws no
    // picture: the service then reads its text layer and its pictures' places without drawing it.
    const bool mayAsk = !(page >= 1 && readerClassifies);
    checkStop(stop);
    PageReply reply = render(PageRequest{page, dpi, mayAsk, false, std::nullopt, false}, pdf, stop);
    if (reply.error) return reply;
    const bool classifies = !(page >= 1 && (readerClassifies || (reply.imageCoverage < 0.5 && reply.textLayer &&
                                                                 characterCount(*reply.textLayer) > 49)));
    // The picture asked about at the model's resolution is the one the model reads: drawn and
    // encoded once, and the same bytes let the service reuse its encode of them.
    const PageRequest lined{page, kModelDpi, !(dpi == kModelDpi && reply.png), false, std::nullopt, true};
    // A page that no answer sends anywhere but to the model, or past as no document, has its lines
    // recognised beside the question: the service decodes and tiles the question's picture on one
    // core, and the lines are not waited for after the answer.
    std::future<PageReply> linedAhead;
    if (classifies && classify && reply.png && (!hasUsableText(reply) || reply.imageCoverage >= 0.5)) {
        linedAhead = std::async(std::launch::async, [this, &lined, &pdf, stop] { return render(lined, pdf, stop); });
    }
    if (classifies) reply.classes = pageClasses(reply.png, page, stop);
    std::optional<Bytes> asked = dpi == kModelDpi ? std::move(reply.png) : std::nullopt;
    reply.png = std::nullopt;

    Route chosen = route(reply);
    // An answer that a page is no document is a model's guess at a picture; a page whose recognition
    // reads lines of words and figures prints something, and is read.
    std::optional<PageReply> recognised;
    if (chosen.kind == Route::Kind::skip && linedAhead.valid()) {
        recognised = linedAhead.get();
        const std::size_t printed = recognised->error ? 0 : wordCharacters(recognised->visionLines);
        if (printed >= kRecognisedText) {
            ReadingLog::write(LOG_NOTICE, "read",
                              pageLabel(page) + ": the answer of no document is not borne out by the page (" +
                                  std::to_string(printed) + " recognised characters of words and figures)");
            chosen = {Route::Kind::model, "no text layer"};
        }
    }
    switch (chosen.kind) {
    case Route::Kind::skip:
        ReadingLog::write(LOG_INFO, "read", pageLabel(page) + ": skipped, not a document");
        reply.source = "skipped";
        return reply;
    case Route::Kind::textLayer:
        reply.lines = textLayerLines(reply.textLayer);
        reply.source = "text-layer";
        reply.elements = PagePictures::pictureElements(reply);
        return reply;
    case Route::Kind::model:
        break;
    }
    checkStop(stop);
    const PageReply image = recognised           ? std::move(*recognised)
                            : linedAhead.valid() ? linedAhead.get()
                                                 : render(lined, pdf, stop);
    if (image.error) throw PageReadError(*image.error, image.errorCode);
    if (chosen.reason == "handwriting" && readerClassifies) {
        if (const auto unfounded = unfoundedHandwriting(reply, image.visionLines)) {
            ReadingLog::write(LOG_NOTICE, "read",
                              pageLabel(page) + ": the model's answer of handwriting is not borne out by the page (" +
                                  *unfounded + "); the text layer is kept");
            reply.lines = textLayerLines(reply.textLayer);
            reply.source = "text-layer";
            reply.elements = PagePictures::pictureElements(reply);
            return reply;
        }
    }
    ReadingLog::write(LOG_INFO, "read", pageLabel(page) + ": read by the model: " + chosen.reason);
    // A page that recognition set upright is read upright.
    reply.png = asked && !image.upright ? std::move(asked) : image.png;
    reply.upright = image.upright;
    reply.visionLines = image.visionLines;
    reply.source = "pending";
    return reply;
}

// A printed page's ink that its text layer does not hold is where handwriting would be: a picture
// on the page (a signature pasted in), or a recognised line whose words are mostly not the layer's
// (a note drawn over the print). Where recognition read the page and found nothing but the layer's
// own lines, a yes from the reading model itself is not borne out, and what was checked is given.
// Recognition that read nothing of a page with a text layer can vouch for nothing: the read stands.
std::optional<std::string> ModelPageReader::unfoundedHandwriting(const PageReply& reply,
                                                                 const std::optional<std::vector<PageElement>>& lines) {
    if (!reply.pictures.empty() || !reply.textLayer || characters(lines) < kRecognisedText) return std::nullopt;
    const std::vector<std::string> layer = foldedWords(*reply.textLayer);
    const std::set<std::string> layerWords(layer.begin(), layer.end());
    std::size_t recognised = 0;
    for (const PageElement& line : *lines) {
        const std::vector<std::string> words = foldedWords(line.text);
        const auto held = std::ranges::count_if(words, [&](const std::string& w) { return layerWords.contains(w); });
        if (2 * static_cast<std::size_t>(held) < words.size()) return std::nullopt;
        if (!words.empty()) ++recognised;
    }
    return std::to_string(recognised) + " recognised lines, each mostly the text layer's words, and no picture";
}

ModelPageReader::Route ModelPageReader::route(const PageReply& reply) {
    const bool usable = hasUsableText(reply);
    const bool scanned = reply.imageCoverage >= 0.5;
    const auto handwriting = probability(reply, "has_handwriting");
    if (usable && scanned) return {Route::Kind::model, "scan with a text layer"};
    if (usable && handwriting && *handwriting >= 0.5) return {Route::Kind::model, "handwriting"};
    if (usable) return {Route::Kind::textLayer, ""};
    const auto document = probability(reply, "is_document");
    if (document && *document < 0.1) return {Route::Kind::skip, ""};
    return {Route::Kind::model, "no text layer"};
}

std::optional<ClassifierAnswers> ModelPageReader::pageClasses(const std::optional<Bytes>& png, std::int64_t page,
                                                              std::stop_token stop) const {
    if (!classify || !png) return std::nullopt;
    try {
        ClassifyReply reply = classify(*png, stop);
        if (reply.error) throw PageReadError(*reply.error, reply.errorCode);
        return std::move(reply.answers);
    } catch (const ModelCancelled&) {
        throw;
    } catch (const std::exception& error) {
        // An unclassified page is still routed, by its text layer alone.
        ReadingLog::write(LOG_ERR, "read", pageLabel(page) + ": not classified: " + error.what());
        return std::nullopt;
    }
}

PageReply ModelPageReader::transcribe(const PageReply& reply, std::int64_t page, std::stop_token stop) const {
    if (reply.source != "pending") return reply;
    PageReply read = reply;
    readWithModel(read, page, characters(reply.visionLines) >= kRecognisedText, stop);
    if (read.elements && reply.upright)
        for (PageElement& element : *read.elements)
            if (element.box) element.box = unturned(*element.box, int(*reply.upright));
    if (read.elements) {
        read.elements = LineBoxes::fit(*read.elements, reply.visionLines);
        read.lines = texts(*read.elements);
    }
    read.png = std::nullopt;
    read.visionLines = std::nullopt;
    keepTextLayerOverAShorterRead(read, page);
    keepRecognitionOverAShorterRead(read, reply.visionLines, page);
    keepRecognisedLinesTheReadLacks(read, reply.visionLines, page);
    return read;
}

namespace {

// How many of the words wanted are among the words of the text, each counted as often as wanted.
std::size_t wordsHeld(const std::vector<std::string>& wanted, const std::vector<std::string>& text) {
    std::multiset<std::string> left(text.begin(), text.end());
    std::size_t held = 0;
    for (const std::string& word : wanted) {
        const auto found = left.find(word);
        if (found == left.end()) continue;
        left.erase(found);
        ++held;
    }
    return held;
}

} // namespace

// A printed page with a usable text layer is read by the model for its handwriting. The layer's
// words are the page's own: a read that does not carry nearly all of them lost print rather than
// added to it, as a small model does that takes print for handwriting and writes one line of a
// full bill, or says it in other words. The layer is kept then, with the lines of the read it does
// not hold, the handwriting it was read for, where the read carries at least half the layer. A scan's layer is a recognition's guess, which the
// model's read replaces.
void ModelPageReader::keepTextLayerOverAShorterRead(PageReply& read, std::int64_t page) {
    if (!hasUsableText(read) || read.imageCoverage >= 0.5) return;
    const std::vector<std::string> layerWords = foldedWords(*read.textLayer);
    std::string readText;
    for (const std::string& line : read.lines) readText += line + "\n";
    const std::size_t held = wordsHeld(layerWords, foldedWords(readText));
    if (10 * held >= 9 * layerWords.size()) return;
    // A line of the read is the page's handwriting where most of its words are not the layer's,
    // in a read that carries the layer's print at least by half; a read of less is none of the page.
    std::vector<PageElement> added;
    if (read.elements && 2 * held >= layerWords.size())
        for (const PageElement& element : *read.elements) {
            const std::vector<std::string> words = foldedWords(element.text);
            if (!words.empty() && 2 * wordsHeld(words, layerWords) < words.size()) added.push_back(element);
        }
    ReadingLog::write(LOG_NOTICE, "read",
                      pageLabel(page) + ": the model read " + std::to_string(held) + " of the text layer's " +
                          std::to_string(layerWords.size()) + " words; the text layer is kept" +
                          (added.empty() ? "" : " with " + std::to_string(added.size()) + " lines of the read"));
    read.lines = textLayerLines(read.textLayer);
    read.elements = PagePictures::pictureElements(read);
    read.source = "text-layer";
    read.note = std::nullopt;
    if (added.empty()) return;
    read.source = "model";
    if (!read.elements) read.elements.emplace();
    for (PageElement& element : added) {
        read.lines.push_back(element.text);
        read.elements->push_back(std::move(element));
    }
}

namespace {

// The figures of two digits or more among the recognised lines that read as words or figures, as
// the words are folded ("24,50" gives "24" and "50").
std::vector<std::string> recognisedFigures(const std::vector<PageElement>& lines) {
    std::vector<std::string> out;
    for (const PageElement& line : lines) {
        if (!readsAsWordsOrFigures(line.text)) continue;
        for (std::string& word : foldedWords(line.text))
            if (word.size() >= 2 && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; }))
                out.push_back(std::move(word));
    }
    return out;
}

// What a hand made on the page, as the model types its lines: what recognition reads poorly.
bool isMarked(const std::string& type) {
    return type == "handwritten" || type == "signature" || type == "initials" || type == "stamp" || type == "mark";
}

} // namespace

// A scan is read by the model for what recognition can't read. Where the read lacks as many of the
// recognised words of four letters or more and recognised figures as it holds such words that
// recognition lacks, and lacks some, it lost the page rather than added to it: a small model drops
// a letterhead and body lines and misspells what it keeps, or writes a receipt's amounts over as
// figures of its own, and the card, search and answers would not find the page's. Each word the
// read adds counts once, as a model repeats lines; the figures it adds count for nothing, as a
// small model's figures are the commonest of its inventions. Recognition's lines are kept then,
// with the read's lines whose words are mostly not recognition's and that hold a figure of three
// digits or a word beside a figure, or what a hand made: what recognition drops of a photo, and
// the handwriting the model reads a scan for; the read's other words of its own, and its lone
// digits, are more often its inventions. Recognition fails a photo by reading less of it, and its
// speckles seldom spell such a word; a few recognised characters never take the place of a read.
void ModelPageReader::keepRecognitionOverAShorterRead(PageReply& read,
                                                      const std::optional<std::vector<PageElement>>& recognised,
                                                      std::int64_t page) {
    if (read.source != "model" || !recognised || characters(recognised) < kRecognisedText) return;
    // A printed page's own text layer stands for its print, and its read for the handwriting.
    if (hasUsableText(read) && read.imageCoverage < 0.5) return;
    std::string recognisedText, readText;
    for (const PageElement& line : *recognised) recognisedText += line.text + "\n";
    for (const std::string& line : read.lines) readText += line + "\n";
    const std::vector<std::string> recognisedWords = foldedWords(recognisedText);
    const std::vector<std::string> readWords = foldedWords(readText);
    const std::vector<std::string> recognisedLong = longWords(recognisedWords);
    const std::set<std::string> recognisedSet(recognisedWords.begin(), recognisedWords.end());
    const std::vector<std::string> figures = recognisedFigures(*recognised);
    const std::size_t missedWords = recognisedLong.size() - wordsHeld(recognisedLong, readWords);
    const std::size_t missedFigures = figures.size() - wordsHeld(figures, readWords);
    const std::size_t missed = missedWords + missedFigures;
    std::set<std::string> unrecognised;
    for (const std::string& word : longWords(readWords))
        if (!recognisedSet.contains(word)) unrecognised.insert(word);
    // A word or a figure in fifty that recognition reads and the read lacks is recognition's own
    // misreading as often as the read's loss: a scan's speck read as a figure replaced a whole read.
    if (missed == 0 || missed < unrecognised.size() || 50 * missed < recognisedLong.size() + figures.size()) return;
    std::vector<PageElement> added;
    if (read.elements)
        for (const PageElement& element : *read.elements) {
            const std::vector<std::string> words = foldedWords(element.text);
            const bool figure = std::ranges::any_of(element.text, [](char c) { return c >= '0' && c <= '9'; }) &&
                                readsAsWordsOrFigures(element.text);
            if ((figure || isMarked(element.type)) && !words.empty() &&
                2 * wordsHeld(words, recognisedWords) < words.size())
                added.push_back(element);
        }
    ReadingLog::write(LOG_NOTICE, "read",
                      pageLabel(page) + ": the model's read lacks " + std::to_string(missedWords) + " of the " +
                          std::to_string(recognisedLong.size()) + " longer recognised words and " +
                          std::to_string(missedFigures) + " of the " + std::to_string(figures.size()) +
                          " recognised figures, and holds " + std::to_string(unrecognised.size()) +
                          " that recognition lacks; the recognised lines are kept" +
                          (added.empty() ? "" : " with " + std::to_string(added.size()) + " lines of the read"));
    std::vector<PageElement> lines = *recognised;
    for (PageElement& line : lines) line.type = "print";
    read.source = added.empty() ? "vision" : "model";
    read.note = std::nullopt;
    for (PageElement& element : added) lines.push_back(std::move(element));
    read.lines = texts(lines);
    read.elements = std::move(lines);
}

// A read that stands over recognition may still have dropped what recognition held: a small
// model leaves out a shop's name set large above a receipt, or its total, and recognition of a
// photo that read too little to stand for the page read those first. Each recognised line whose
// words are mostly not the read's is kept beside the read, placed before the first of the read's
// lines that lies below it, where it reads as words or figures; a line recognition read twice is
// kept once. A printed page's own text layer stands for its print, and is not recognition's to add
// to.
void ModelPageReader::keepRecognisedLinesTheReadLacks(PageReply& read,
                                                      const std::optional<std::vector<PageElement>>& recognised,
                                                      std::int64_t page) {
    if (read.source != "model" || !read.elements || !recognised || recognised->empty()) return;
    if (hasUsableText(read) && read.imageCoverage < 0.5) return;
    std::string readText;
    for (const std::string& line : read.lines) readText += line + "\n";
    const std::vector<std::string> readWords = foldedWords(readText);
    std::vector<PageElement>& elements = *read.elements;
    std::set<std::string> kept;
    for (const PageElement& line : *recognised) {
        const std::vector<std::string> words = foldedWords(line.text);
        if (words.empty() || 2 * wordsHeld(words, readWords) >= words.size() || !readsAsWordsOrFigures(line.text) ||
            !kept.insert(line.text).second)
            continue;
        const auto top = [](const PageElement& e) { return e.box && e.box->size() == 4 ? (*e.box)[1] : -1; };
        auto at = elements.end();
        if (top(line) >= 0)
            at = std::ranges::find_if(elements, [&](const PageElement& e) { return top(e) > top(line); });
        PageElement added = line;
        added.type = "print";
        elements.insert(at, std::move(added));
    }
    if (kept.empty()) return;
    ReadingLog::write(LOG_NOTICE, "read",
                      pageLabel(page) + ": " + std::to_string(kept.size()) + " recognised " +
                          (kept.size() == 1 ? "line" : "lines") + " the model's read lacks kept beside it");
    read.lines = texts(elements);
}

PageReply ModelPageReader::read(const SharedBytes& pdf, std::int64_t page, std::stop_token stop) const {
    return transcribe(readPage(pdf, page, stop), page, stop);
}

namespace {

// A small model may write its instructions back as lines of the page: they are none of its text,
// and a reply of nothing else read nothing.
std::vector<PageElement> withoutInstructions(std::vector<PageElement> elements, std::int64_t page, bool recognised) {
    GenerateRequest instructions;
    instructions.messages = {{"system", PageTranscript::readPrompt}};
    std::vector<PageElement> kept;
    for (PageElement& element : elements) {
        std::string text = ProsePrompt::withoutInstructions(element.text, instructions);
        if (text.empty()) continue;
        element.text = std::move(text);
        kept.push_back(std::move(element));
    }
    if (kept.size() == elements.size()) return kept;
    if (kept.empty() && !recognised) throw PageReadError("model returned nothing but its instructions");
    const std::size_t left = elements.size() - kept.size();
    ReadingLog::write(LOG_NOTICE, "read",
                      pageLabel(page) + ": " + std::to_string(left) + (left == 1 ? " line" : " lines") +
                          " of the instructions left out");
    return kept;
}

} // namespace

// A read that gives nothing of the page fails it, unless the page's recognised lines can stand
// for its text: then the read is empty, and the recognised lines take its place.
void ModelPageReader::readWithModel(PageReply& reply, std::int64_t page, bool recognised, std::stop_token stop) const {
    if (!reply.png) throw PageReadError(pageLabel(page) + " has no render");
    GenerateRequest request = PageTranscript::readRequest(*reply.png, kTranscriptTokens, 0);
    GenerateReply used = call(request, stop);
    const bool retried = used.stop != StopReason::endOfText;
    if (retried) {
        ReadingLog::write(LOG_ERR, "read",
                          pageLabel(page) + ": " + rawValue(used.stop) + " after " +
                              std::to_string(used.generatedTokens) + " tokens; retrying");
        request.id = PageTranscript::requestID();
        request.temperature = 0.3f;
        GenerateReply second = call(request, stop);
        const bool keepFirst =
            second.stop != StopReason::endOfText && characterCount(used.text) >= characterCount(second.text);
        if (!keepFirst) used = std::move(second);
    }
    const bool cut = used.stop != StopReason::endOfText;
    std::vector<PageElement> elements = withoutInstructions(PageTranscript::parse(used.text), page, recognised);
    if (retried && cut && elements.empty() && !recognised)
        throw PageReadError(std::string("model returned nothing (") + rawValue(used.stop) + ")");
    if (reviewHandwriting) secondLook().handwritingReview(elements, *reply.png, stop);
    ReadingLog::write(LOG_NOTICE, "read", pageLabel(page) + ": " + transcriptFigures(used, elements.size()));
    reply.lines = texts(elements);
    reply.elements = std::move(elements);
    reply.recognizeSeconds = used.totalSeconds;
    reply.source = "model";
    if (cut) reply.note = "cut off";
}

GenerateReply ModelPageReader::call(const GenerateRequest& request, std::stop_token stop) const {
    const GenerateReply reply = withModelDeadline(
        request.id, cancel, [&](std::stop_token own) { return generate(request, own); }, stop, callTimeout);
    if (reply.error) throw PageReadError("model: " + *reply.error, reply.errorCode);
    return reply;
}

Bytes ModelPageReader::renderImage(const SharedBytes& pdf, std::int64_t page, std::optional<Box> crop,
                                   std::stop_token stop) const {
    const PageReply reply = render(PageRequest{page, kModelDpi, true, false, std::move(crop), false}, pdf, stop);
    if (reply.error) throw PageReadError(*reply.error, reply.errorCode);
    if (!reply.png) throw PageReadError(pageLabel(page) + " has no render");
    return *reply.png;
}

} // namespace qor
