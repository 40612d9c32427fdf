#pragma once

// Pictures of documents' pages for the documents list's tiles and the duplicates' previews, drawn by
// one page service kept for them. Requests go one at a time, so that a page that ends the service
// (a crash, or its deadline passed) ends no one else's and is known as the one that did. The calls
// wait for the service: for threads of the compute pool, never the GUI's.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <services/SharedBytes.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor::DrawnPages {

struct Drawn {
    QImage image;
    int page = 0; // the page drawn, from 0
    std::int64_t pageCount = 0;
};

// The page (from 0; the last one of a shorter document) fitted into size and, with a crop
// (thousandths: left, top, right, bottom), cut to it; none when it can't be drawn.
std::optional<Drawn> fitted(const QByteArray& pdf, QSize size, int page,
                            std::optional<std::vector<std::int64_t>> crop = {});
// The same of bytes already shared, which go to the service without a copy.
std::optional<Drawn> fitted(const SharedBytes& pdf, QSize size, int page,
                            std::optional<std::vector<std::int64_t>> crop = {});
// The size of a page in points as shown; none when it can't be measured.
std::optional<QSizeF> pageSize(const QByteArray& pdf, int page);

} // namespace qor::DrawnPages
