/*
 * Picks the pictures of a page that are worth describing and has the model describe one.
 * pictureElements filters the reply's boxes by size and gives elements with empty text; describe
 * renders one box, sends the image through the shared reader and returns the answer on a single
 * line.
 */
#include "reading/PagePictures.h"

#include "reading/ModelPageReader.h"

#include "reading/PageTranscript.h"
#include "reading/ReadingLog.h"

#include <syslog.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

namespace qor {

namespace {

double areaFraction(const Box& box) {
    if (box.size() != 4) return 0;
    // The divisor takes each page side as 1000 units: a box from 0, 0 to 500, 400 covers 200000 /
    // 1e6 = 0.2. Reversed edges count as zero, so two negative sides can't multiply into a
    // positive area.
    return double(std::max<std::int64_t>(0, box[2] - box[0])) * double(std::max<std::int64_t>(0, box[3] - box[1])) /
           1e6;
}

// The words of a text, split at every run of white space and line breaks, one space apart.
std::string singleSpaced(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    bool gap = false;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (u_isUWhiteSpace(c)) {
            // The space is only noted here and written before the next visible character, so none
            // appears at the start or end.
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    }
    return out;
}

} // namespace

std::optional<std::vector<PageElement>> PagePictures::pictureElements(const PageReply& reply) {
    std::vector<Box> boxes;
    // A picture under a tenth of the page is decoration; from half on it is the page itself.
    std::copy_if(reply.pictures.begin(), reply.pictures.end(), std::back_inserter(boxes), [](const Box& box) {
        const double area = areaFraction(box);
        return box.size() == 4 && area >= 0.1 && area < 0.5;
    });
    // A stable sort keeps boxes of equal area in the order of the reply.
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box& a, const Box& b) { return areaFraction(a) > areaFraction(b); });
    std::vector<PageElement> elements;
    for (const Box& box : boxes) {
        // Only an exactly equal box counts as a repeat; overlapping boxes all stay. Each element
        // here was built with a box, so the dereference holds.
        const bool taken =
            std::any_of(elements.begin(), elements.end(), [&](const PageElement& e) { return *e.box == box; });
        if (!taken) elements.push_back(PageElement{"", box, PageElement::picture});
    }
    if (elements.empty()) return std::nullopt;
    return elements;
}

std::string PagePictures::describe(const SharedBytes& pdf, std::int64_t page, const Box& box,
                                   std::stop_token stop) const {
    const Bytes png = reader_.renderImage(pdf, page, box, stop);
    const GenerateReply reply = reader_.call(PageTranscript::pictureRequest(png), stop);
    char figures[128];
    std::snprintf(figures, sizeof figures, "%d prompt, %d out, ttft %.1f s, total %.1f s", int(reply.promptTokens),
                  int(reply.generatedTokens), reply.timeToFirstToken, reply.totalSeconds);
    // Page indexes count from zero, the log from one.
    ReadingLog::write(LOG_INFO, "read", "page " + std::to_string(page + 1) + ": picture described: " + figures);
    // A description cut at the token limit serves like a whole one.
    return singleSpaced(reply.text);
}

} // namespace qor
