// The pictures of text-layer pages described by the model: at most 20 a document, largest first.

#include "pipeline/PictureStage.h"

#include "reading/ReadingLog.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/PageStore.h"

#include <syslog.h>

#include <algorithm>

namespace qor {

namespace {

constexpr std::size_t pictureBudget = 20;

// Box area from corners 0 and 1 to corners 2 and 3, scaled down: {100, 200, 600, 600} gives 500 *
// 400 / 1,000,000 = 0.2. A missing or malformed box, or one with reversed corners, counts as 0 and
// sorts last.
double area(const std::optional<Box>& box) {
    if (!box || box->size() != 4) return 0;
    const auto& b = *box;
    return static_cast<double>(std::max<std::int64_t>(0, b[2] - b[0])) *
           static_cast<double>(std::max<std::int64_t>(0, b[3] - b[1])) / 1'000'000.0;
}

} // namespace

std::vector<std::pair<std::int64_t, Box>>
PictureStage::pictureWork(const std::vector<std::pair<std::int64_t, std::vector<PageElement>>>& pictures) {
    std::size_t described = 0;
    // Points into the caller's pictures, which must stay unchanged until the boxes are copied into
    // work. An undescribed picture without a box is neither counted nor a candidate.
    std::vector<std::pair<std::int64_t, const PageElement*>> candidates;
    for (const auto& [page, elements] : pictures)
        for (const PageElement& element : elements) {
            if (!element.text.empty()) {
                ++described;
            } else if (element.box) {
                candidates.emplace_back(page, &element);
            }
        }
    // Stable, so pictures of equal area keep their page order and the choice is the same on a
    // repeated run.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return area(a.second->box) > area(b.second->box); });
    // Descriptions already stored use up the budget: with 15 described and 9 candidates, the 5
    // largest are taken. The comparison comes first because the unsigned subtraction would wrap
    // above 20.
    const std::size_t room = described >= pictureBudget ? 0 : pictureBudget - described;
    std::vector<std::pair<std::int64_t, Box>> work;
    for (std::size_t i = 0; i < std::min(room, candidates.size()); ++i)
        work.emplace_back(candidates[i].first, *candidates[i].second->box);
    return work;
}

// Works in three steps: read the stored pictures, describe the chosen ones through the slots, then
// merge the texts and store them together. No store call of this method is open while the model
// works.
void PictureStage::describePictures(const LanedStore& store, const ImportJob& job, const SharedBytes& pdf,
                                    const Steps& steps) {
    if (!steps.stages.describe) return;
    const auto pictures = store([&](ImportStore& s) { return s.pages().textLayerPictures(job.id); });
    const bool undescribed = std::any_of(pictures.begin(), pictures.end(), [](const auto& page) {
        return std::any_of(page.second.begin(), page.second.end(), [](const PageElement& e) { return e.text.empty(); });
    });
    if (!undescribed) return;
    const auto work = pictureWork(pictures);
    const std::vector<std::pair<std::int64_t, PageElement>> results =
        steps.slots.map(work, [&](const std::pair<std::int64_t, Box>& item) {
            const auto& [page, box] = item;
            PageElement element{.text = "", .box = box, .type = PageElement::picture};
            try {
                element.text = steps.stages.describe(pdf, page, box, steps.stop);
            } catch (const std::exception& error) {
                // A stop abandons the stage before anything is stored. Any other standard
                // exception costs just this picture, whose text stays empty and is passed over in
                // the merge.
                if (steps.stop.stop_requested()) throw;
                ReadingLog::write(LOG_ERR, "import",
                                  "document " + std::to_string(job.id) + " page " + std::to_string(page + 1) +
                                      ": picture not described: " + error.what());
            }
            return std::pair(page, std::move(element));
        });
    std::vector<std::tuple<std::int64_t, std::vector<PageElement>, std::vector<std::string>>> kept;
    // Each page read goes back with its full element list, even if it gained nothing; texts holds
    // just the new descriptions.
    for (const auto& [page, stored] : pictures) {
        std::vector<const PageElement*> described;
        std::vector<std::string> texts;
        for (const auto& [at, element] : results)
            if (at == page && !element.text.empty()) {
                described.push_back(&element);
                texts.push_back(element.text);
            }
        std::vector<PageElement> elements;
        for (const PageElement& picture : stored) {
            // Results carry no index to the stored picture, so an exactly equal box on the same
            // page pairs them.
            const auto match = std::find_if(described.begin(), described.end(),
                                            [&](const PageElement* d) { return d->box == picture.box; });
            // A picture that already has text keeps it, even if a new result shares its box.
            elements.push_back(picture.text.empty() && match != described.end() ? **match : picture);
        }
        kept.emplace_back(page, std::move(elements), std::move(texts));
    }
    store([&](ImportStore& s) {
        for (const auto& [page, elements, texts] : kept)
            s.pages().addPictureDescriptions(elements, texts, page, job.id);
    });
}

} // namespace qor
