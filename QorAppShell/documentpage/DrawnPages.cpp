/*
 * Asks one long-lived page service for pictures and sizes of pages, on the caller's thread. The
 * public functions refuse empty input, build a request for a single page and pass it through one
 * locked call that turns exceptions into failure texts; their callers get a value or nothing, not
 * the reason.
 */
#include "documentpage/DrawnPages.h"

#include "documentpage/PageViewer.h"

#include <QorPages/PagesClient.h>
#include <services/PageMessages.h>
#include <services/SharedBytes.h>

#include <algorithm>
#include <mutex>

namespace qor::DrawnPages {

namespace {

// One request at a time; never destroyed, as the pool may still ask at exit.
struct Service {
    std::mutex mutex;
    PagesClient client;
};

Service& service() {
    // Made at the first call; a local static is initialised once even when threads race.
    static auto* pictures = new Service;
    return *pictures;
}

ViewAnswer asked(const SharedBytes& bytes, const PageRequest& request) {
    Service& shared = service();
    // Held through the whole read, so a caller also waits for those ahead of it; the deadline is
    // given to its own read.
    const std::lock_guard lock(shared.mutex);
    try {
        return viewAnswer(shared.client.read(request, bytes, PageViewer::deadline));
    } catch (const PagesTimeout&) {
        ViewAnswer late;
        late.failure = PageViewer::tooLongText;
        return late;
    } catch (const std::exception&) {
        ViewAnswer stopped;
        stopped.failure = PageViewer::stoppedText;
        return stopped;
    }
}

ViewAnswer drawn(const SharedBytes& pdf, QSize size, int page, const std::optional<std::vector<std::int64_t>>& crop) {
    PageRequest request;
    request.page = page;
    request.crop = crop;
    request.view = PageView{PageView::picture, 1, size.width(), size.height()};
    return asked(pdf, request);
}

SharedBytes shared(const QByteArray& pdf) { return SharedBytes(std::string(pdf.constData(), std::size_t(pdf.size()))); }

} // namespace

std::optional<Drawn> fitted(const QByteArray& pdf, QSize size, int page,
                            std::optional<std::vector<std::int64_t>> crop) {
    if (pdf.isEmpty() || size.isEmpty()) return std::nullopt;
    return fitted(shared(pdf), size, page, std::move(crop));
}

std::optional<Drawn> fitted(const SharedBytes& pdf, QSize size, int page,
                            std::optional<std::vector<std::int64_t>> crop) {
    if (pdf.size() == 0 || size.isEmpty()) return std::nullopt;
    // A negative page means the first.
    page = std::max(page, 0);
    ViewAnswer answer = drawn(pdf, size, page, crop);
    // A page past the end of a shorter document: its last page.
    if (!answer.ok() && answer.pageCount > 0 && page >= answer.pageCount) {
        // Page 7 of a three-page document fails with a count of 3, so page 2 is drawn and reported
        // as the page shown. A failure on a page within the count isn't tried again.
        page = int(answer.pageCount - 1);
        answer = drawn(pdf, size, page, crop);
    }
    if (!answer.ok() || answer.picture.isNull()) return std::nullopt;
    return Drawn{answer.picture, page, answer.pageCount};
}

std::optional<QSizeF> pageSize(const QByteArray& pdf, int page) {
    if (pdf.isEmpty()) return std::nullopt;
    PageRequest request;
    request.page = page;
    request.view = PageView{PageView::sizes, 1, 0, 0};
    // There is no second try with the last page here, unlike in fitted.
    const ViewAnswer answer = asked(shared(pdf), request);
    if (!answer.ok() || answer.sizes.empty() || answer.sizes.front().isEmpty()) return std::nullopt;
    return answer.sizes.front();
}

} // namespace qor::DrawnPages
