/*
 * Has the model read numbers again and puts its corrections back on the page's lines. recheck and
 * handwritingReview share one path: select the lines that qualify, send them with the page image,
 * parse the reply and merge it through mergeByBox. Merging replaces texts only, so the count,
 * order, boxes and types of the lines stay as they were. The two differ on a cut reply: recheck
 * uses what came back, handwritingReview drops it.
 */
#include "reading/PageSecondLook.h"

#include "reading/ModelPageReader.h"

#include "base/ModelText.h"
#include "reading/PageTranscript.h"
#include "reading/ReadingLog.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <syslog.h>

#include <algorithm>
#include <set>

namespace qor {

namespace {

bool holdsNumber(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        const auto category = u_charType(c);
        // Number characters beyond the decimal digits count too, such as "½" or the single
        // character "Ⅳ".
        if (category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER)
            return true;
    }
    return false;
}

// A line without a box is left out, since a correction could not be matched to it.
bool isNumbered(const PageElement& line) { return line.box && holdsNumber(line.text); }

bool isHandwrittenNumber(const PageElement& line) { return line.type == "handwritten" && isNumbered(line); }

std::vector<PageElement> only(const std::vector<PageElement>& lines, bool (*test)(const PageElement&)) {
    std::vector<PageElement> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept), test);
    return kept;
}

} // namespace

std::vector<PageElement> PageSecondLook::recheck(const SharedBytes& pdf, std::int64_t page,
                                                 const std::vector<PageElement>& lines, const std::string& mismatch,
                                                 std::stop_token stop) const {
    const std::vector<PageElement> numbered = only(lines, isNumbered);
    // Returning here spares both the rendering and the model call when the page has no numbered
    // line.
    if (numbered.empty()) return lines;
    const Bytes png = reader_.renderImage(pdf, page, std::nullopt, stop);
    const GenerateReply reply =
        reader_.call(PageTranscript::numbersRequest(png, numbered, mismatch, reader_.readerIs122B), stop);
    // A cut reply's lines count like any others: each is matched on its own.
    const std::vector<PageElement> corrections = PageTranscript::parse(reply.text);
    // The test that chose the lines to send also guards the merge, so a correction can't land on a
    // line that was not sent.
    auto [merged, matched] = mergeByBox(lines, corrections, isNumbered);
    // Each correction matches at most one line, so the subtraction for the dropped count can't go
    // below zero.
    ReadingLog::write(LOG_NOTICE, "read",
                      "page " + std::to_string(page + 1) + ": second look: " + std::to_string(numbered.size()) +
                          " sent, " + std::to_string(corrections.size()) + " back, " + std::to_string(matched) +
                          " matched by box, " + std::to_string(corrections.size() - matched) + " dropped");
    return merged;
}

void PageSecondLook::handwritingReview(std::vector<PageElement>& elements, const Bytes& png,
                                       std::stop_token stop) const {
    const std::vector<PageElement> handwritten = only(elements, isHandwrittenNumber);
    if (handwritten.empty()) return;
    const GenerateReply reply = reader_.call(PageTranscript::handwritingRequest(png, handwritten), stop);
    // Any other ending leaves the elements untouched.
    if (reply.stop != StopReason::endOfText) return;
    auto [merged, matched] = mergeByBox(elements, PageTranscript::parse(reply.text), isHandwrittenNumber);
    std::size_t changed = 0;
    // Comparing by index works because the merge keeps the size and order. A matched line whose
    // text came back the same is not counted as changed.
    for (std::size_t i = 0; i < merged.size(); ++i) changed += merged[i].text != elements[i].text;
    ReadingLog::write(LOG_NOTICE, "read",
                      "handwriting review: " + std::to_string(handwritten.size()) + " sent, " +
                          std::to_string(matched) + " matched, " + std::to_string(changed) + " changed");
    elements = std::move(merged);
}

std::pair<std::vector<PageElement>, std::size_t>
PageSecondLook::mergeByBox(const std::vector<PageElement>& lines, const std::vector<PageElement>& corrections,
                           const std::function<bool(const PageElement&)>& test) {
    std::vector<PageElement> merged = lines;
    // Lines already corrected. Without this, two corrections with the same box could both land on
    // one line, the second overwriting the first.
    std::set<std::size_t> used;
    for (const PageElement& correction : corrections) {
        if (!correction.box || correction.text.empty()) continue;
        std::optional<std::size_t> best;
        std::size_t bestDistance = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (used.contains(i) || !test(lines[i]) || lines[i].box != correction.box) continue;
            // Distance is taken to the original text. With "12" and "340" in one box, the
            // correction "341" is 3 edits from the first and 1 from the second, so it replaces
            // "340". On a tie the earlier line wins.
            const std::size_t distance = editDistance(lines[i].text, correction.text);
            if (best && distance >= bestDistance) continue;
            best = i;
            bestDistance = distance;
        }
        // A line whose box the model changed corrects nothing: boxes, never positions, pair lines.
        if (!best) continue;
        merged[*best].text = correction.text;
        used.insert(*best);
    }
    return {merged, used.size()};
}

std::size_t PageSecondLook::editDistance(const std::string& a, const std::string& b) {
    const TextCharacters left(a);
    const TextCharacters right(b);
    // Two rows stand in for the full table, as each cell needs only its left, upper and upper-left
    // neighbours. The first row is the cost of building each prefix of the right text from
    // nothing.
    std::vector<std::size_t> previous(right.size() + 1);
    std::vector<std::size_t> current(right.size() + 1);
    for (std::size_t j = 0; j <= right.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= left.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= right.size(); ++j) {
            // Equal characters cost nothing and a replacement costs 1, so "1O5" and "105" are 1
            // apart.
            const std::size_t substitution = previous[j - 1] + (left.at(i - 1) == right.at(j - 1) ? 0 : 1);
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    // After the last swap the finished row is in previous. With an empty left text the loop never
    // runs and this is the length of the right one.
    return previous[right.size()];
}

} // namespace qor
