#include "documentpage/PdfDocumentView.h"

#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"
#include "appcore/NavSwitch.h"
#include "documentpage/PdfPageTurns.h"
#include "documentpage/RecentPDFs.h"
#include "theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Pixels per point at a scale of 1.0: a page shows at its printed size on a 96 dpi screen.
constexpr double actualPixelsPerPoint = 96.0 / 72.0;
constexpr double fitLimits[] = {0.1, 8.0};
constexpr int dragDistance = 4;
constexpr int keptImages = 12;

Perf::Message said(std::string text) {
    return [text = std::move(text)] { return text; };
}

std::string bytesMessage(const char* prefix, qsizetype bytes) { return prefix + std::to_string(bytes) + " bytes"; }

} // namespace

// Made on the GUI thread, which uses it; parse runs once on a thread of the compute pool, while
// nothing else holds it.
struct PdfDocumentView::Loaded {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    std::vector<int> turns;

    void parse(const std::string& message) {
        const auto checked = PdfPageTurns::of(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!checked) return;
        Perf::interval("pdf.parse", said(message), [&] {
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            document.load(&buffer);
        });
        turns = *checked;
    }
    bool ready() const { return document.status() == QPdfDocument::Status::Ready; }
};

namespace {
// A full compute pool answers busy: the parse is asked for again after this.
constexpr int busyMilliseconds = 50;
} // namespace

PdfDocumentView::PdfDocumentView(QWidget* parent) : QAbstractScrollArea(parent), parser(new QObject(this)) {
    setObjectName(QStringLiteral("document.pdf"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    copyTimer.setSingleShot(true);
    copyTimer.setInterval(copyPause);
    connect(&copyTimer, &QTimer::timeout, this, &PdfDocumentView::buildCopy);
    auto syncController = [this] {
        if (controller) controller->sync();
    };
    connect(this, &PdfDocumentView::pageChanged, this, syncController);
    connect(this, &PdfDocumentView::scaleChanged, this, syncController);
    // The documents kept for going back go with the library, whether or not a view is left then.
    static const bool followed = [] {
        auto& tasks = AppTasks::shared();
        return bool(connect(&tasks, &AppTasks::libraryClosed, &tasks, [] { RecentPDFs::shared().clear(); }));
    }();
    (void)followed;
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
}

PdfDocumentView::~PdfDocumentView() {
    setController(nullptr);
    if (copy == Copy::waiting || copy == Copy::building) endCopy(Copy::dropped);
}

QPdfDocument* PdfDocumentView::document() const {
    if (!loaded || !loaded->ready()) return nullptr;
    return &loaded->document;
}

void PdfDocumentView::setController(PdfController* c) {
    if (controller == c) return;
    if (controller && controller->view() == this) {
        controller->setView(nullptr);
        controller->setMakeSearchable({});
    }
    controller = c;
    if (!controller) return;
    controller->setView(this);
    QPointer<PdfDocumentView> self(this);
    controller->setMakeSearchable([self](std::function<void()> finished) {
        if (!self) return finished();
        self->makeSearchable(std::move(finished));
    });
    controller->sync();
}

void PdfDocumentView::showDocument(Source next) {
    const bool first = !shownOnce;
    shownOnce = true;
    const bool sameKey = next.navKey == source.navKey;
    if (!first && sameKey && next.data.size() == source.data.size() && next.read == source.read) {
        source.sha256 = next.sha256;
        return showSearchable();
    }
    const int target = first || !sameKey ? next.startPage : currentPage();
    source = std::move(next);
    endCopy(Copy::none);
    if (controller) controller->clearSearch();
    if (first || !sameKey) autoScales_ = true;
    load(source.data, first ? "make" : sameKey ? "update" : "switch", target);
}

void PdfDocumentView::load(const QByteArray& data, const char* reason, int target) {
    const quint64 number = ++loads;
    images.clear();
    highlights.clear();
    outlines_ = {};
    currentMatch = -1;
    loaded.reset();
    parsing = true;
    turns.clear();
    current = 0;
    pinned = -1;
    startFirstDraw(reason);
    auto next = std::make_shared<Loaded>();
    next->bytes = data;
    computeTask(
        parser,
        [next, message = reason + bytesMessage(" ", data.size())] {
            next->parse(message);
            return next;
        },
        [this, number, target, reason, data](const Outcome<std::shared_ptr<Loaded>>& outcome) {
            if (number != loads) return;
            if (outcome.ok()) return install(outcome.value(), target);
            QTimer::singleShot(busyMilliseconds, this, [this, number, target, reason, data] {
                if (number == loads) load(data, reason, target);
            });
        });
    // Told last: what it sets off may show another document here, whose load then is the newest.
    relayout();
    if (controller) controller->sync();
}

void PdfDocumentView::install(std::shared_ptr<Loaded> next, int target) {
    loaded = std::move(next);
    parsing = false;
    turns = loaded->turns;
    relayout();
    if (target > 0 && target < int(pages.size())) goToPage(target);
    if (controller) controller->sync();
    emit documentLoaded();
    showSearchable();
}

double PdfDocumentView::pixelsPerPoint() const { return actualPixelsPerPoint * scale_; }

void PdfDocumentView::setScaleFactor(double scale) {
    if (scale == scale_) return;
    const int keep = currentPage();
    scale_ = scale;
    images.clear();
    relayout();
    goToPage(keep);
    emit scaleChanged();
}

void PdfDocumentView::setAutoScales(bool on) {
    autoScales_ = on;
    if (on) relayout();
}

void PdfDocumentView::relayout() {
    // The page sizes are read before anything is told: a signal below may reach a page that shows
    // another document here and so replaces the one read now.
    std::vector<QSizeF> sizes;
    if (const QPdfDocument* doc = document()) {
        const int count = doc->pageCount();
        sizes.reserve(std::size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) sizes.push_back(doc->pagePointSize(i));
    }
    bool rescaled = false;
    if (autoScales_ && !sizes.empty()) {
        double widest = 0;
        for (const QSizeF& size : sizes) widest = std::max(widest, size.width());
        const double room = viewport()->width() - 2.0 * margin;
        if (widest > 0 && room > 0) {
            const double fitted = std::clamp(room / (widest * actualPixelsPerPoint), fitLimits[0], fitLimits[1]);
            if (std::abs(fitted - scale_) > 1e-9) {
                scale_ = fitted;
                images.clear();
                rescaled = true;
            }
        }
    }
    pages.clear();
    double y = margin, width = 0;
    for (const QSizeF& points : sizes) {
        const QSizeF size = points * pixelsPerPoint();
        pages.emplace_back(QPointF(0, y), size);
        width = std::max(width, size.width());
        y += size.height() + spacing;
    }
    documentSize = QSizeF(width + 2.0 * margin, sizes.empty() ? 0 : y - spacing + margin);
    const double columnWidth = std::max(documentSize.width(), double(viewport()->width()));
    for (QRectF& page : pages) page.moveLeft((columnWidth - page.width()) / 2);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(documentSize.height())) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(documentSize.width())) - viewport()->width()));
    updateCurrentPage();
    viewport()->update();
    if (rescaled) emit scaleChanged();
}

QRectF PdfDocumentView::pageRect(int page) const {
    if (page < 0 || page >= int(pages.size())) return {};
    return pages[std::size_t(page)].translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

int PdfDocumentView::currentPage() const { return current; }

void PdfDocumentView::goToPage(int index) {
    if (index < 0 || index >= int(pages.size())) return;
    scrollingTo = true;
    verticalScrollBar()->setValue(int(pages[std::size_t(index)].top()) - margin);
    scrollingTo = false;
    pinned = index;
    updateCurrentPage();
}

void PdfDocumentView::updateCurrentPage() {
    int page = 0;
    if (pinned >= 0 && pinned < int(pages.size())) {
        page = pinned;
    } else {
        // The page under the upper third of the view, or the last one above it.
        const double line = verticalScrollBar()->value() + viewport()->height() / 3.0;
        for (int i = 0; i < int(pages.size()) && pages[std::size_t(i)].top() <= line; ++i) page = i;
    }
    if (page == current) return;
    current = page;
    emit pageChanged();
}

void PdfDocumentView::scrollContentsBy(int, int) {
    if (!scrollingTo) pinned = -1;
    updateCurrentPage();
    viewport()->update();
}

void PdfDocumentView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int keep = currentPage();
    relayout();
    if (autoScales_) goToPage(keep);
}

void PdfDocumentView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) viewport()->update();
}

const QImage& PdfDocumentView::pageImage(int page, QSize size) {
    auto it = images.find(page);
    if (it != images.end() && it->size() == size) return *it;
    if (images.size() >= keptImages) {
        // Keeps the pages nearest the one shown.
        int farthest = images.begin().key();
        for (auto i = images.cbegin(); i != images.cend(); ++i)
            if (std::abs(i.key() - current) > std::abs(farthest - current)) farthest = i.key();
        images.remove(farthest);
    }
    QPdfDocument* doc = document();
    QImage image = doc && page < doc->pageCount() ? doc->render(page, size) : QImage();
    if (image.isNull()) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    }
    return images[page] = image;
}

QPolygonF PdfDocumentView::toViewport(int page, const QPolygonF& points) const {
    const QRectF rect = pageRect(page);
    QPolygonF out;
    for (const QPointF& p : points) out << rect.topLeft() + p * pixelsPerPoint();
    return out;
}

void PdfDocumentView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Theme::muted());
    if (!document()) return;
    const qreal ratio = devicePixelRatioF();
    bool drewPage = false;
    for (int i = 0; i < int(pages.size()); ++i) {
        const QRectF rect = pageRect(i);
        if (!rect.intersects(event->rect())) continue;
        const QSize size = (rect.size() * ratio).toSize();
        if (size.isEmpty()) continue;
        QImage image = pageImage(i, size);
        image.setDevicePixelRatio(ratio);
        painter.fillRect(rect.adjusted(-1, -1, 1, 1), Theme::border());
        // Pages are rendered on a clear background: paper is white in both appearances.
        painter.fillRect(rect, Qt::white);
        painter.drawImage(rect.topLeft(), image);
        drewPage = true;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int m = 0; m < highlights.size(); ++m) {
        const bool isCurrent = m == currentMatch;
        const QColor fill = isCurrent ? QColor(255, 150, 0, 120) : QColor(255, 220, 0, 110);
        for (const QPolygonF& bound : highlights.at(m).bounds) {
            const QPolygonF shape = toViewport(highlights.at(m).page, bound);
            painter.setPen(isCurrent ? QPen(QColor(220, 110, 0), 1.5) : Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPolygon(shape);
        }
    }
    QColor fill = outlines_.color;
    fill.setAlphaF(0.18f);
    for (const auto& [page, rects] : outlines_.pages) {
        if (!pageRect(page).intersects(event->rect())) continue;
        for (const QRectF& r : rects) {
            const QRectF shape(viewportPoint(page, r.topLeft()), viewportPoint(page, r.bottomRight()));
            painter.setPen(QPen(outlines_.color, 1.5));
            painter.setBrush(fill);
            painter.drawRect(shape);
        }
    }
    if (drewPage) finishFirstDraw();
}

void PdfDocumentView::setHighlights(QList<PdfMatch> matches, int currentIndex) {
    highlights = std::move(matches);
    currentMatch = currentIndex;
    viewport()->update();
}

void PdfDocumentView::scrollToMatch(const PdfMatch& match) {
    if (match.page < 0 || match.page >= int(pages.size())) return;
    QRectF box;
    for (const QPolygonF& bound : match.bounds) box |= toViewport(match.page, bound).boundingRect();
    if (box.isEmpty()) box = pageRect(match.page);
    const QRectF view = viewport()->rect();
    if (!view.contains(box)) {
        scrollingTo = true;
        if (box.top() < 0 || box.bottom() > view.height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(box.top() - view.height() / 3.0));
        if (box.left() < 0 || box.right() > view.width())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(box.left() - view.width() / 4.0));
        scrollingTo = false;
    }
    pinned = match.page;
    updateCurrentPage();
}

std::optional<std::pair<int, QPointF>> PdfDocumentView::pagePoint(QPointF point) const {
    int nearest = -1;
    double distance = 0;
    for (int i = 0; i < int(pages.size()); ++i) {
        const QRectF rect = pageRect(i);
        const double d = point.y() < rect.top() ? rect.top() - point.y() : std::max(0.0, point.y() - rect.bottom());
        if (nearest < 0 || d < distance) nearest = i, distance = d;
        if (d == 0) break;
    }
    if (nearest < 0) return std::nullopt;
    return std::pair(nearest, (point - pageRect(nearest).topLeft()) / pixelsPerPoint());
}

QPointF PdfDocumentView::viewportPoint(int page, QPointF pagePoint) const {
    return pageRect(page).topLeft() + pagePoint * pixelsPerPoint();
}

void PdfDocumentView::setOutlines(Outlines outlines) {
    outlines_ = std::move(outlines);
    viewport()->update();
}

int PdfDocumentView::pageAt(QPoint point) const {
    for (int i = 0; i < int(pages.size()); ++i)
        if (pageRect(i).contains(point)) return i;
    return -1;
}

void PdfDocumentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && file_ && pageAt(event->position().toPoint()) >= 0) {
        pressed = event->position().toPoint();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PdfDocumentView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    viewport()->setCursor(file_ && pageAt(at) >= 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (!pressed || !file_) return QAbstractScrollArea::mouseMoveEvent(event);
    if ((at - *pressed).manhattanLength() < dragDistance) return;
    pressed.reset();
    DocumentFileDrag::begin(*file_, this);
}

void PdfDocumentView::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed) {
        pressed.reset();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfDocumentView::startFirstDraw(const char* reason) {
    if (firstDraw) Perf::end("pdf.firstDraw", *firstDraw, said("replaced"));
    firstDraw = Perf::begin("pdf.firstDraw", said(reason));
}

void PdfDocumentView::finishFirstDraw() {
    if (!firstDraw) return;
    const QString message = QString::number(document() ? document()->pageCount() : 0) + QStringLiteral(" pages shown");
    Perf::end("pdf.firstDraw", *firstDraw, said(message.toStdString()));
    firstDraw.reset();
    if (!source.navKey.isEmpty()) NavSwitch::end(source.navKey.toStdString(), said(message.toStdString()));
    emit firstDrawn(message);
}

void PdfDocumentView::showSearchable() {
    if (copy != Copy::none || !source.read.addsText() || !document()) return;
    copy = Copy::waiting;
    copyWait = Perf::begin("overlay.wait", said(std::to_string(source.read.pageCount()) + " pages"));
    copyTimer.start();
}

void PdfDocumentView::makeSearchable(std::function<void()> finished) {
    showSearchable();
    if (copy == Copy::waiting || copy == Copy::building) {
        copyWaiters.push_back(std::move(finished));
        return;
    }
    finished();
}

void PdfDocumentView::endCopy(Copy state) {
    copyTimer.stop();
    if (copyWait) Perf::end("overlay.wait", *copyWait, said(state == Copy::building ? "" : "cancelled"));
    copyWait.reset();
    copy = state;
    if (state == Copy::building) return;
    auto waiters = std::move(copyWaiters);
    copyWaiters.clear();
    for (auto& waiter : waiters) waiter();
}

void PdfDocumentView::buildCopy() {
    endCopy(Copy::building);
    auto next = std::make_shared<Loaded>();
    computeTask(
        this,
        [next, data = source.data, read = source.read, sha256 = source.sha256]() -> std::shared_ptr<Loaded> {
            auto& cache = RecentPDFs::shared();
            std::shared_ptr<const std::string> copy;
            if (sha256) copy = cache.cachedSearchable(*sha256, read).bytes;
            if (!copy) {
                const std::uint64_t epoch = cache.epoch();
                auto made = Perf::interval(
                    "overlay.copy",
                    said(std::to_string(data.size()) + " bytes " + std::to_string(read.pageCount()) + " pages"),
                    [&] { return read.searchableCopy(std::string_view(data.constData(), std::size_t(data.size()))); });
                if (!made) return nullptr;
                copy = std::make_shared<const std::string>(std::move(*made));
                if (sha256) cache.storeSearchable(*sha256, read, copy, epoch);
            }
            next->bytes = QByteArray(copy->data(), qsizetype(copy->size()));
            next->parse(bytesMessage("overlay ", next->bytes.size()));
            return next;
        },
        [this, forLoad = loads](const Outcome<std::shared_ptr<Loaded>>& outcome) {
            if (outcome.ok())
                swapIn(outcome.value(), forLoad);
            else if (forLoad == loads)
                endCopy(Copy::dropped);
        });
}

void PdfDocumentView::swapIn(std::shared_ptr<Loaded> next, quint64 forLoad) {
    // A copy of a document no longer shown is dropped: its load has been replaced.
    if (forLoad != loads) return;
    if (!next || !document()) return endCopy(Copy::dropped);
    const auto swap = Perf::begin("overlay.swap", said(std::to_string(next->bytes.size()) + " bytes"));
    if (!next->ready() || next->document.pageCount() != loaded->document.pageCount()) {
        Perf::end("overlay.swap", swap);
        return endCopy(Copy::dropped);
    }
    const int page = currentPage();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    loaded = std::move(next);
    images.clear();
    relayout();
    scrollingTo = true;
    horizontalScrollBar()->setValue(int(offset.x()));
    verticalScrollBar()->setValue(int(offset.y()));
    scrollingTo = false;
    pinned = page;
    updateCurrentPage();
    Perf::end("overlay.swap", swap);
    endCopy(Copy::shown);
    if (controller) controller->sync();
    emit searchableShown();
}

} // namespace qor
