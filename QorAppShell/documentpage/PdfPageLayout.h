#pragma once

// Where the pages of a PDF lie in one column, one under the other, without a step per page: pages
// of one size in a row are one run, and a page's place is found by a search over the runs. Sizes
// come in pieces as the page service measures them; until then a page takes the size assumed for
// it, so a document of any number of pages is laid out at once.

#include <QSizeF>
#include <vector>

namespace qor {

class PdfPageLayout {
public:
    // Sizes are in points, places in pixels: a page's height in points times the pixels per point,
    // with `spacing` pixels between two pages and `margin` above the first.
    struct Metrics {
        double pixelsPerPoint = 1;
        double spacing = 0;
        double margin = 0;
    };

    // Every page takes `assumed` until its size is set.
    void reset(int pageCount, QSizeF assumed);
    // The sizes of the pages from first on; those past the last page are left out.
    void setSizes(int first, const std::vector<QSizeF>& sizes);

    int pageCount() const { return count; }
    bool known(int page) const;
    QSizeF size(int page) const;
    // The widest page, of those whose sizes are known, or the assumed size.
    double widest() const { return widest_; }

    // The top of a page, and the height of the whole column with a margin below the last page too.
    double top(int page, const Metrics& metrics) const;
    double height(const Metrics& metrics) const;
    // The last page whose top lies at or above y (the first page for y above it); -1 without pages.
    int pageAt(double y, const Metrics& metrics) const;
    // How many runs the layout holds: a handful for most documents, however many pages.
    std::size_t runs() const { return runs_.size(); }

private:
    struct Run {
        int first = 0;
        int count = 0;
        QSizeF size;
        bool known = false;
        double heightBefore = 0; // points of the pages before the run
    };

    const Run* runOf(int page) const;
    void addRun(std::vector<Run>& into, Run run) const;
    void sum();

    int count = 0;
    double widest_ = 0;
    std::vector<Run> runs_;
};

} // namespace qor
