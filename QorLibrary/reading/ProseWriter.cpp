/*
 * Turns page texts into Markdown prose by calling a model and distrusting each reply. Pages are
 * split into parts; one part goes straight through draft, several go through inParts, which adds a
 * header pass at the end. Within draft, call strips what the model copied from its request, a
 * cut-off reply sends draft back over each half of the pages, and a whole reply goes to checked,
 * which may ask for one rewrite. Where prose cannot be had or believed, the page text takes its
 * place. No state is kept between calls, so what a resumed run needs comes in through done.
 */
#include "reading/ProseWriter.h"

#include "reading/CardLines.h"
#include "reading/InstructionScreen.h"
#include "reading/LibraryModels.h"
#include "reading/ProseLoopWatch.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "reading/ReadingLog.h"

#include <syslog.h>

#include <algorithm>
#include <optional>
#include <set>

namespace qor {

namespace {

using ProsePrompt::Flavor;
using ProsePrompt::lines;
using ProsePrompt::Part;

// Thrown by call and recognised by draft through comparing this exact text, so both must use the
// one constant.
const std::string instructionsOnly = "prose: model returned nothing but its instructions";

std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? separator : "") + texts[i];
    return out;
}

std::string trimmed(const std::string& text) { return CardLines::trimmedText(text).value_or(std::string()); }

// A part's prose without the document header the model was told not to write.
std::string partBody(const std::string& text) {
    std::vector<std::string> kept;
    // Only second-level headings go: "### Items" has a third # where the space is looked for, and
    // stays.
    for (auto& line : lines(text))
        if (!line.starts_with("## ")) kept.push_back(std::move(line));
    return trimmed(joined(kept, "\n"));
}

// The lower-cased words of three letters or more, or of least letters.
std::set<std::string> longWords(const std::string& text, int least = 3) {
    // The set is sorted, which the std::ranges::includes calls on these words depend on.
    std::set<std::string> found;
    for (const UText16& word : wordsOf(u16(text), least)) found.insert(utf8(word));
    return found;
}

// A small model may wrap its Markdown in code fences it was told not to write, between lines of its
// own ("The document text is:", "# Markdown"), and write the document twice so. Where every line
// outside the fences is such talk (a lead-in ending in a colon, or words the document does not
// hold), the longest fenced block is the prose; otherwise the reply stays as written.
std::string unfenced(const std::string& text, const std::string& document) {
    const std::vector<std::string> all = lines(text);
    const std::set<std::string> printed = longWords(document);
    const auto talk = [&](const std::string& line) {
        const std::string own = trimmed(line);
        // Blank lines are talk as well, so empty lines around a fence do not stop the unwrapping.
        // So is a line with no word of three letters, since none_of over an empty set is true.
        if (own.empty() || own.ends_with(":")) return true;
        const std::set<std::string> words = longWords(own);
        return std::ranges::none_of(words, [&](const std::string& w) { return printed.contains(w); });
    };
    std::vector<std::string> blocks;
    std::optional<std::vector<std::string>> block;
    for (const std::string& line : all) {
        // Opening and closing fences look alike, so the state of block decides: without one the
        // line opens a block, with one it closes it. A language name after the backticks is
        // ignored.
        if (trimmed(line).starts_with("```")) {
            if (!block) {
                block.emplace();
                continue;
            }
            blocks.push_back(trimmed(joined(*block, "\n")));
            block.reset();
            continue;
        }
        if (block)
            block->push_back(line);
        else if (!talk(line))
            return text;
    }
    // With no fence there is nothing to unwrap, and with a fence still open at the end, as in a
    // reply cut short, the last block is incomplete.
    if (blocks.empty() || block) return text;
    // The longest, where the others only repeat its words; all of them where they say more.
    const auto longest = std::ranges::max_element(blocks, {}, &std::string::size);
    const std::set<std::string> held = longWords(*longest);
    // For example, beside a block with the words invoice, total and paid, a second with invoice
    // and total adds nothing and is left out; one that also has refund makes all blocks stay, in
    // their order.
    const bool repeats =
        std::ranges::all_of(blocks, [&](const std::string& b) { return std::ranges::includes(held, longWords(b)); });
    return trimmed(repeats ? *longest : joined(blocks, "\n\n"));
}

// A small model may write back the frame of its request over the prose: the page markers and a
// lead-in of its own beside them or at the start ("The document text is:"), in words of its
// instructions with no figure. Those lines go where no page prints them.
std::string withoutPromptFrame(const std::string& text, const std::vector<std::string>& pages,
                               const GenerateRequest& request) {
    std::set<std::string> printed;
    for (const std::string& page : pages)
        for (const std::string& line : lines(page)) printed.insert(ProsePrompt::wordKey(line));
    // The lead-in's usual words are added by hand, and words count from one letter up, so that
    // even a short word foreign to the instructions keeps a line from being taken for a lead-in.
    std::set<std::string> instructed = longWords("Document text", 1);
    for (const ChatMessage& message : request.messages)
        if (message.role == "system") instructed.merge(longWords(message.content, 1));
    const auto unprinted = [&](const std::string& line) { return !printed.contains(ProsePrompt::wordKey(line)); };
    const auto leadIn = [&](const std::string& line) {
        const std::string own = trimmed(line);
        const std::set<std::string> words = longWords(own, 1);
        return own.ends_with(':') && !words.empty() &&
               std::ranges::none_of(own, [](char c) { return c >= '0' && c <= '9'; }) &&
               std::ranges::includes(instructed, words);
    };

    const std::vector<std::string> all = lines(text);
    std::vector<bool> dropped(all.size(), false);
    // Markers are settled for the whole text first, because the lead-in pass below looks at the
    // lines after it as well as before it.
    for (std::size_t i = 0; i < all.size(); ++i) dropped[i] = ProsePrompt::pageMarker(all[i]) && unprinted(all[i]);
    const auto nextTo = [&](std::size_t i, int step) {
        for (auto j = static_cast<std::ptrdiff_t>(i) + step; j >= 0 && j < std::ssize(all); j += step)
            if (!trimmed(all[static_cast<std::size_t>(j)]).empty()) return std::optional(static_cast<std::size_t>(j));
        return std::optional<std::size_t>();
    };
    bool any = std::ranges::any_of(dropped, std::identity());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (dropped[i] || !leadIn(all[i]) || !unprinted(all[i])) continue;
        const std::optional<std::size_t> before = nextTo(i, -1), after = nextTo(i, 1);
        // A lead-in goes when it opens the text or touches a dropped line. Marks made here count
        // for later lines, so two lead-ins in a row after a page marker both go, while one in the
        // middle of the prose stays.
        if (!before || dropped[*before] || (after && dropped[*after])) dropped[i] = any = true;
    }
    if (!any) return text;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!dropped[i]) kept.push_back(all[i]);
    return trimmed(joined(kept, "\n"));
}

std::size_t problems(const ProseCheck::Report& report) { return report.invented.size() + report.dropped.size(); }

std::string counts(const ProseCheck::Report& report, std::size_t amounts) {
    // amounts must be a count of entries within report.invented, as the subtraction is unsigned.
    // Five invented with two amounts and one missing reads "2 amounts, 3 other, 1 missing".
    return std::to_string(amounts) + " amounts, " + std::to_string(report.invented.size() - amounts) + " other, " +
           std::to_string(report.dropped.size()) + " missing";
}

void log(int priority, const std::string& text) { ReadingLog::write(priority, "prose", text); }

void stopIfAsked(std::stop_token stop) {
    if (stop.stop_requested()) throw ModelCancelled();
}

} // namespace

ProseWriter ProseWriter::library(std::shared_ptr<const LibraryModels> models) {
    ProseWriter writer;
    writer.generate = [models](const GenerateRequest& request, const Pieces& onPiece, std::stop_token stop) {
        // The lambdas hold their own shared_ptr, so the models outlive the caller's pointer.
        return models->generate(request, false, onPiece.piece, stop, onPiece.restart);
    };
    writer.cancel = [models](const std::string& id) { models->cancel(id); };
    return writer;
}

ProseResult ProseWriter::write(const std::vector<std::string>& pages, const std::optional<std::string>& type,
                               Gate& gate, std::map<std::size_t, ProseResult> done, const OnPart& onPart,
                               std::stop_token stop) const {
    const Flavor flavor = ProsePrompt::flavor(type);
    // Financial documents get smaller parts. Three pages of 5000 characters make three parts at
    // 8000, since two would come to 10000, but two parts at 12000.
    const auto parts = ProsePrompt::parts(pages, flavor == Flavor::financial ? 8000 : 12000);
    // done and onPart matter only on this path: a document that fits one part is written anew and
    // not reported.
    if (parts.size() >= 2) return inParts(parts, pages, flavor, gate, std::move(done), onPart, stop);
    const auto results = gate.map(parts, [&](const std::vector<std::string>& part) {
        stopIfAsked(stop);
        return draft(part, flavor, std::nullopt, stop);
    });
    // No pages give no parts, and so an empty result without a model call.
    return results.empty() ? ProseResult{} : results.front();
}

ProseResult ProseWriter::inParts(const std::vector<std::vector<std::string>>& parts,
                                 const std::vector<std::string>& pages, Flavor flavor, Gate& gate,
                                 std::map<std::size_t, ProseResult> done, const OnPart& onPart,
                                 std::stop_token stop) const {
    // Zero-based page index at which each part begins: parts of 3, 2 and 4 pages start at 0, 3 and
    // 5.
    std::vector<std::int64_t> firstPages;
    std::int64_t first = 0;
    for (const auto& part : parts) {
        firstPages.push_back(first);
        first += static_cast<std::int64_t>(part.size());
    }
    // The keys of done are indexes into this same split, so a resumed run must bring the same
    // pages and type, or old prose would stand for other pages.
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!done.contains(i)) missing.push_back(i);
    const auto written = gate.map(missing, [&](std::size_t i) {
        stopIfAsked(stop);
        ProseResult result =
            draft(parts[i], flavor, Part{firstPages[i], static_cast<std::int64_t>(pages.size())}, stop);
        // Reported from inside the gate's work, as each part is finished, so a caller can store it
        // even if another part fails afterwards.
        if (onPart) onPart(i, result);
        return std::pair(i, result);
    });
    for (const auto& [index, result] : written) done[index] = result;

    std::vector<std::string> bodies;
    double seconds = 0;
    // Goes by index, so the body follows page order whatever order the parts were written in.
    // Parts from an earlier run add their seconds too.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto found = done.find(i);
        if (found == done.end()) continue;
        bodies.push_back(partBody(found->second.text));
        seconds += found->second.seconds;
    }
    const std::string body = joined(bodies, "\n\n");
    try {
        const Draft header = gate.run([&] {
            stopIfAsked(stop);
            return call(ProsePrompt::headerRequest(body), pages, stop);
        });
        // The header is written from the joined parts but checked against the pages, so an amount
        // that only a part's prose holds does not count as support.
        return {checkedHeader(header.text, pages) + "\n\n" + body, seconds + header.seconds};
    } catch (const PageReadError& error) {
        // The header is an extra: when its call fails with a PageReadError, the finished body is
        // returned without it instead of being lost.
        log(LOG_ERR, "prose header not written: " + error.errorDescription);
        return {body, seconds};
    }
}

ProseResult ProseWriter::draft(const std::vector<std::string>& pages, Flavor flavor, const std::optional<Part>& part,
                               std::stop_token stop) const {
    std::optional<Draft> written;
    try {
        written = call(ProsePrompt::request(pages, flavor, part), pages, stop);
    } catch (const PageReadError& error) {
        // A small model may write back nothing but its prompt for a page it read well: the pages
        // stand for their prose then, as for a page cut off, rather than failing the document.
        if (error.errorDescription != instructionsOnly) throw;
        log(LOG_ERR, "prose read nothing but its instructions: kept the page text");
        return {joined(pages, "\n\n"), 0};
    }
    const Draft& first = *written;
    if (!first.cutOff) return checked(first, pages, flavor, part, stop);

    std::size_t characters = 0;
    for (const auto& page : pages) characters += characterCount(page);
    log(LOG_NOTICE, "prose cut off: " + std::to_string(pages.size()) + " pages, " + std::to_string(characters) +
                        " characters, " + ProsePrompt::rawValue(flavor) + " flavor");
    // One page cannot be halved, which is where the recursion ends. The partial prose is
    // discarded, but its seconds are counted.
    if (pages.size() < 2) {
        log(LOG_ERR, "prose cut off on one page: kept its page text");
        return {joined(pages, ""), first.seconds};
    }
    // Five pages split into two and three. With at least two pages neither half is empty, so each
    // recursion works on fewer pages.
    const std::size_t half = pages.size() / 2;
    const std::vector<std::string> opening(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<std::string> rest(pages.begin() + static_cast<std::ptrdiff_t>(half), pages.end());
    // The opening half keeps part as it is, since its first page has not moved. For a five-page
    // part that starts at 4 in a document of 10, the rest starts at 6, still of 10.
    const Part restPart{(part ? part->first : 0) + static_cast<std::int64_t>(half),
                        part ? part->pages : static_cast<std::int64_t>(pages.size())};
    const ProseResult a = draft(opening, flavor, part, stop);
    const ProseResult b = draft(rest, flavor, restPart, stop);
    return {a.text + "\n\n" + b.text, first.seconds + a.seconds + b.seconds};
}

ProseResult ProseWriter::checked(const Draft& draft, const std::vector<std::string>& pages, Flavor flavor,
                                 const std::optional<Part>& part, std::stop_token stop) const {
    const ProseCheck::Report first = ProseCheck::check(draft.text, pages);
    if (first.isClean()) return {draft.text, draft.seconds};

    const Draft rewrite = call(ProsePrompt::request(pages, flavor, part, draft.text, first.correction()), pages, stop);
    std::string chosen = draft.text;
    const char* outcome = "cut off, dropped";
    if (!rewrite.cutOff) {
        // Only a rewrite with strictly more problems loses. At three against three the rewrite is
        // taken, and an invented entry weighs the same as a missing one.
        const bool worse = problems(first) < problems(ProseCheck::check(rewrite.text, pages));
        outcome = worse ? "dropped" : "kept";
        if (!worse) chosen = rewrite.text;
    }
    // The report must describe the text actually chosen, since it decides below whether that text
    // may stand.
    const ProseCheck::Report final = ProseCheck::check(chosen, pages);
    const auto amounts = ProseCheck::pageFigures(final.invented, pages);
    logRetry(first, final, amounts.size(), pages, outcome);
    const double seconds = draft.seconds + rewrite.seconds;
    // Invented amounts are the one problem that costs the whole prose; other unsupported or
    // missing entries are only logged.
    if (!amounts.empty()) {
        // The amounts come from a person's papers: the system log gets their count only.
        log(LOG_ERR, "prose replaced by page text: " + std::to_string(amounts.size()) + " amounts <private>");
        return {joined(pages, "\n\n"), seconds};
    }
    if (!final.isClean())
        log(LOG_ERR, "prose kept: " + std::to_string(final.invented.size()) + " unsupported, " +
                         std::to_string(final.dropped.size()) + " missing");
    return {chosen, seconds};
}

ProseWriter::Draft ProseWriter::call(const GenerateRequest& request, const std::vector<std::string>& pages,
                                     std::stop_token stop) const {
    std::string read;
    // Starts at 1 to leave out the first message. The rest is what the loop watch is given and
    // what unfenced takes as the document's words.
    for (std::size_t i = 1; i < request.messages.size(); ++i) read += request.messages[i].content + "\n";
    ProseLoopWatch watch(read);
    // A reply that ended by itself is whole, however often it wrote one line. One that looped is
    // what it wrote before, taken as from a cap.
    GenerateReply reply = watchedGenerate(watch, generate, request, cancel, stop, callTimeout);
    if (reply.stop == StopReason::repeating && watch.beforeLoop())
        log(LOG_NOTICE, "prose began to loop after " + std::to_string(reply.text.size()) + " bytes; ended there");
    const bool cutOff = reply.stop == StopReason::maxTokens || reply.stop == StopReason::repeating;
    if (reply.error) throw PageReadError("prose: " + *reply.error, reply.errorCode);
    std::string text = trimmed(reply.text);
    // Looping from its first line, it wrote nothing to keep, as a reply cut off keeps nothing.
    if (text.empty() && reply.stop == StopReason::repeating) return {{}, reply.totalSeconds, true};
    if (text.empty()) throw PageReadError("prose: model returned nothing");
    // A small model may write its prompt back; those words must never reach the library.
    std::size_t copied = 0;
    // The order matters: a page marker left outside the fences could share a word with the
    // request, and unfenced would then return the reply still wrapped.
    text = trimmed(
        ProsePrompt::withoutInstructions(unfenced(withoutPromptFrame(text, pages, request), read), request, &copied));
    if (copied) log(LOG_NOTICE, "lines copied from the prompt left out: " + std::to_string(copied));
    if (text.empty()) throw PageReadError(instructionsOnly);
    return {std::move(text), reply.totalSeconds, cutOff};
}

std::string ProseWriter::checkedHeader(const std::string& header, const std::vector<std::string>& pages) {
    const ProseCheck::Report report = ProseCheck::check(header, pages);
    // Only amounts condemn the summary; a header with other findings is returned unchanged.
    if (ProseCheck::pageFigures(report.invented, pages).empty()) return header;
    log(LOG_ERR, "prose headline summary dropped: it invents an amount");
    std::vector<std::string> kept;
    for (auto& line : lines(header))
        if (line.starts_with("## ")) kept.push_back(std::move(line));
    return joined(kept, "\n");
}

void ProseWriter::logRetry(const ProseCheck::Report& first, const ProseCheck::Report& final, std::size_t amounts,
                           const std::vector<std::string>& pages, const char* outcome) {
    const std::size_t firstAmounts = ProseCheck::pageFigures(first.invented, pages).size();
    // Amounts are tested first because they mean the prose was replaced, whatever else the report
    // holds.
    const char* left = amounts ? "page text" : final.isClean() ? "clean" : "kept";
    log(LOG_NOTICE, "prose retry for " + counts(first, firstAmounts) + ": retry " + outcome + ", left " +
                        counts(final, amounts) + ", " + left);
}

} // namespace qor
