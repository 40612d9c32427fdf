/*
 * Keeps the column as an ordered list of runs that together cover each page once, with no gaps.
 * reset starts with a single assumed run, setSizes rebuilds the list around newly measured pages,
 * and both end in sum, which refreshes the running heights and the widest width. The queries
 * depend on those sums and binary search the runs; zoom, spacing and margin arrive with each call,
 * so changing them needs no rebuild.
 */
#include "documentpage/PdfPageLayout.h"

#include <algorithm>
#include <cstdint>

namespace qor {

void PdfPageLayout::reset(int pageCount, QSizeF assumed) {
    count = std::max(0, pageCount);
    runs_.clear();
    if (count > 0) runs_.push_back({0, count, assumed, false, 0});
    sum();
}

// Joins a run to the one before it when size and known flag match and the pages adjoin. An assumed
// run stays apart from a measured one of equal size, so known() can still tell them apart.
void PdfPageLayout::addRun(std::vector<Run>& into, Run run) const {
    if (run.count <= 0) return;
    if (!into.empty()) {
        Run& last = into.back();
        if (last.known == run.known && last.size == run.size && last.first + last.count == run.first) {
            last.count += run.count;
            return;
        }
    }
    into.push_back(run);
}

void PdfPageLayout::setSizes(int first, const std::vector<QSizeF>& sizes) {
    if (first < 0 || first >= count || sizes.empty()) return;
    // Added in 64 bits so that a large first plus a long list can't overflow before being cut to
    // the page count.
    const int end = int(std::min<std::int64_t>(count, std::int64_t(first) + std::int64_t(sizes.size())));
    // The runs cover every page in order: what lies before the new sizes, the sizes, what lies after.
    std::vector<Run> next;
    next.reserve(runs_.size() + 2);
    for (const Run& run : runs_)
        if (run.first < first)
            addRun(next, {run.first, std::min(run.first + run.count, first) - run.first, run.size, run.known, 0});
    // With 10 assumed pages and three equal sizes set from page 3, the list becomes 0 to 2
    // assumed, 3 to 5 known and 6 to 9 assumed.
    for (int page = first; page < end; ++page) addRun(next, {page, 1, sizes[std::size_t(page - first)], true, 0});
    for (const Run& run : runs_) {
        const int from = std::max(run.first, end);
        if (from < run.first + run.count) addRun(next, {from, run.first + run.count - from, run.size, run.known, 0});
    }
    runs_ = std::move(next);
    sum();
}

void PdfPageLayout::sum() {
    double before = 0;
    widest_ = 0;
    bool anyKnown = false;
    for (Run& run : runs_) {
        run.heightBefore = before;
        before += run.size.height() * run.count;
        anyKnown = anyKnown || run.known;
    }
    // Once one size is known, assumed widths no longer count, so a wide guess can't keep the
    // column too wide.
    for (const Run& run : runs_)
        if (run.known || !anyKnown) widest_ = std::max(widest_, run.size.width());
}

const PdfPageLayout::Run* PdfPageLayout::runOf(int page) const {
    if (page < 0 || page >= count) return nullptr;
    // Finds the first run starting after the page; the one before it holds the page, since runs
    // leave no gaps.
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), page, [](int p, const Run& run) { return p < run.first; });
    return after == runs_.begin() ? nullptr : &*(after - 1);
}

bool PdfPageLayout::known(int page) const {
    const Run* run = runOf(page);
    return run && run->known;
}

QSizeF PdfPageLayout::size(int page) const {
    const Run* run = runOf(page);
    return run ? run->size : QSizeF();
}

double PdfPageLayout::top(int page, const Metrics& metrics) const {
    const Run* run = runOf(std::clamp(page, 0, std::max(0, count - 1)));
    if (!run) return metrics.margin;
    const double points = run->heightBefore + run->size.height() * (page - run->first);
    // Spacing is in pixels and so stays outside the scaling. With pages 100 points high, scale 2,
    // spacing 10 and margin 20, page 3 starts at 20 + 300 * 2 + 10 * 3 = 650.
    return metrics.margin + points * metrics.pixelsPerPoint + metrics.spacing * page;
}

double PdfPageLayout::height(const Metrics& metrics) const {
    if (count == 0) return 0;
    const Run& last = runs_.back();
    const double points = last.heightBefore + last.size.height() * last.count;
    return 2 * metrics.margin + points * metrics.pixelsPerPoint + metrics.spacing * (count - 1);
}

int PdfPageLayout::pageAt(double y, const Metrics& metrics) const {
    if (count == 0) return -1;
    const auto topOf = [&](const Run& run) {
        return metrics.margin + run.heightBefore * metrics.pixelsPerPoint + metrics.spacing * run.first;
    };
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), y, [&](double at, const Run& run) { return at < topOf(run); });
    if (after == runs_.begin()) return 0;
    const Run& run = *(after - 1);
    const double step = run.size.height() * metrics.pixelsPerPoint + metrics.spacing;
    // The gap below a page counts as part of it: with those same numbers a step is 210, so y 645
    // gives 2.97, page 2, and y 650 gives page 3. A step of zero picks the run's first page.
    const double into = step > 0 ? (y - topOf(run)) / step : 0;
    // The minimum is taken as a double, before the conversion, because a huge y would not fit an
    // int.
    return run.first + std::clamp(int(std::min(into, double(run.count - 1))), 0, run.count - 1);
}

} // namespace qor
