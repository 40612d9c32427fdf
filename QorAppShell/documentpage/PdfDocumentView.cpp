/*
 * Shows one PDF as a scrolled column of pages whose sizes, pictures and texts a PageViewer
 * delivers in pieces. showDocument() leads through load() to opened() or fail(); after that,
 * painting asks for missing sizes and pictures, and the answers update the layout or the picture
 * store and repaint. The counter loads moves on with each load, and callbacks compare it so that a
 * late answer can't touch a newer document. A find walks the pages through findStep() and
 * matchPiece() in turn and is ended by its own stopped flag. Matching runs on the compute pool and
 * works on copies.
 */
#include "documentpage/PdfDocumentView.h"

#include "appcore/AppTasks.h"
#include "appcore/NavSwitch.h"
#include "appearance/AppStyle.h"
#include "documentpage/PageViewer.h"
#include "documentpage/RecentPDFs.h"
#include "theme/Theme.h"

#include <services/PageMessages.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace qor {

namespace {

// Pixels per point at a scale of 1.0: a page shows at its printed size on a 96 dpi screen.
constexpr double actualPixelsPerPoint = 96.0 / 72.0;
// The least and the greatest scale that fitting to the width may choose; they are wider than the
// controller's limits for zoom steps.
constexpr double fitLimits[] = {0.1, 8.0};
// Counted across plus down: 3 pixels right and 1 down are enough to start a drag.
constexpr int dragDistance = 4;
// A full compute pool answers busy: the work is asked for again after this.
constexpr int matchAgainMilliseconds = 50;
// The size a page takes before it is measured, when the first page has none either.
const QSizeF letter(612, 792);

Perf::Message said(std::string text) {
    return [text = std::move(text)] { return text; };
}

// Rounded up so that the last part of a pixel can be reached, and clamped while still a double,
// since converting a value beyond int is undefined.
int scrollRange(double extent) { return int(std::clamp(std::ceil(extent), 0.0, double(INT_MAX))); }

// A page whose picture didn't come says why on the page itself.
QString pageFailureText(const QString& documentFailure) {
    // The sentences are compared by their text, so those in PageViewer must stay different from
    // one another. A sentence not listed here gets the general one at the end.
    if (documentFailure == PageViewer::tooLongText)
        return QStringLiteral("This page took longer than a minute to draw.");
    if (documentFailure == PageViewer::memoryText)
        return QStringLiteral("This page needs more memory to draw than a document may take.");
    if (documentFailure == PageViewer::stoppedText) return QStringLiteral("Drawing this page stopped the page reader.");
    if (documentFailure == PageViewer::tooLargeText) return PdfDocumentView::tooLargePageText;
    return QStringLiteral("This page can't be drawn.");
}

// The read lines of a page as text to find in: each line's characters spread evenly over its box.
PdfPageText readText(const std::vector<PageElement>& elements) {
    // Text and boxes must stay equally long, because matchesIn() looks a character's box up by its
    // index. A line of 4 characters in a box from 100 to 300 gives each a width of 50.
    PdfPageText out;
    for (const PageElement& element : elements) {
        if (element.type == PageElement::picture || element.text.empty()) continue;
        if (!out.text.isEmpty()) {
            out.text.append(QLatin1Char('\n'));
            // The line break takes an empty box to keep the indexes in step.
            out.boxes.emplace_back();
        }
        const QString line = QString::fromStdString(element.text);
        QRectF box;
        // A line without four box numbers still adds its text, but with empty boxes, so a match
        // lying wholly in it is left out.
        if (element.box && element.box->size() == 4) {
            const Box& b = *element.box;
            box = QRectF(QPointF(double(b[0]), double(b[1])), QPointF(double(b[2]), double(b[3]))).normalized();
        }
        const double step = line.isEmpty() ? 0 : box.width() / double(line.size());
        for (qsizetype i = 0; i < line.size(); ++i)
            out.boxes.push_back(box.isEmpty() ? QRectF()
                                              : QRectF(box.left() + step * double(i), box.top(), step, box.height()));
        out.text.append(line);
    }
    return out;
}

// False for a page that wasn't read, has no elements or holds just pictures; the text of such a
// page is asked from the service instead.
bool readsText(const PdfReadLines& read, int page) {
    if (page < 0 || std::size_t(page) >= read.pageCount()) return false;
    const auto& elements = read.pages()[std::size_t(page)];
    return elements && !elements->empty() && !PageElement::onlyPictures(*elements);
}

} // namespace

// One find in progress: the pages from `next` on are still to be searched.
struct PdfDocumentView::Finding {
    // Already folded by the caller, as matchesIn() expects.
    QString needle;
    int next = 0;
    // Called once for each piece of pages that has matches, so possibly several times or not at
    // all.
    std::function<void(QList<PdfMatch>)> found;
    std::function<void()> done;
    // Callbacks still on their way share this object and look here before they touch the view.
    bool stopped = false;
};

const QString PdfDocumentView::tooLargePageText =
    QStringLiteral("This page declares more than a page may hold, so it isn't drawn.");

PdfDocumentView::PdfDocumentView(QWidget* parent) : QAbstractScrollArea(parent), viewer_(new PageViewer(this)) {
    setObjectName(QStringLiteral("document.pdf"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves come just while a button is down, and the cursor couldn't change
    // over a page.
    viewport()->setMouseTracking(true);
    auto syncController = [this] {
        if (controller) controller->sync();
    };
    connect(this, &PdfDocumentView::pageChanged, this, syncController);
    connect(this, &PdfDocumentView::scaleChanged, this, syncController);
    // The documents kept for going back go with the library, whether or not a view is left then.
    static const bool followed = [] {
        // The static initialiser runs once however many views are made, and the connection belongs
        // to the tasks object, so it doesn't end with the first view.
        auto& tasks = AppTasks::shared();
        return bool(connect(&tasks, &AppTasks::libraryClosed, &tasks, [] { RecentPDFs::shared().clear(); }));
    }();
    (void)followed;
    // Nothing of a locked library's document stays here: its bytes, pictures and places go.
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, [this] {
        if (state == State::empty) return;
        forget();
        // With the source emptied, the same document shown again no longer has an equal key and
        // size, so showDocument() loads it anew.
        source = {};
        state = State::empty;
        viewer_->close();
        if (firstDraw) Perf::end("pdf.firstDraw", *firstDraw, said("locked"));
        firstDraw.reset();
        relayout();
        if (controller) controller->sync();
    });
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
}

// The find ends while the controller is still linked, so its callback can settle the search state;
// then the controller's pointer to this view is cleared, which would otherwise dangle.
PdfDocumentView::~PdfDocumentView() {
    stopFinding();
    setController(nullptr);
}

void PdfDocumentView::setController(PdfController* c) {
    if (controller == c) return;
    // Another view may have linked itself to that controller since, and its link must stay.
    if (controller && controller->view() == this) controller->setView(nullptr);
    controller = c;
    if (!controller) return;
    controller->setView(this);
    controller->sync();
}

// The same key with the same number of bytes counts as the document already shown: page, zoom and
// pictures stay. The same key with another size is an update, which loads again but keeps page and
// zoom. Another key starts at the page it asks for, fitted to the width.
void PdfDocumentView::showDocument(Source next) {
    const bool first = !shownOnce;
    shownOnce = true;
    const bool sameKey = next.navKey == source.navKey;
    if (!first && sameKey && next.data.size() == source.data.size()) {
        // New read lines change only what is found.
        source.sha256 = next.sha256;
        if (next.read == source.read) return;
        source.read = std::move(next.read);
        // The matches shown came from the old lines.
        if (controller) controller->clearSearch();
        return;
    }
    // Read before load(), whose forget() sets the current page back to 0.
    const int target = first || !sameKey ? next.startPage : currentPage();
    source = std::move(next);
    if (controller) controller->clearSearch();
    if (first || !sameKey) autoScales_ = true;
    load(first ? "make" : sameKey ? "update" : "switch", target);
}

void PdfDocumentView::forget() {
    // Raised before the rest is cleared, so that size and picture answers still on their way count
    // as old.
    ++loads;
    stopFinding();
    pictures.clear();
    drawing.clear();
    pageFailures.clear();
    highlights.clear();
    outlines_ = {};
    currentMatch = -1;
    measuring.clear();
    layout.reset(0, {});
    // Set without pageChanged, so the callers run sync() themselves once their new state is
    // complete.
    current = 0;
    pinned = -1;
    failure_.reset();
}

void PdfDocumentView::load(const char* reason, int target) {
    forget();
    // Taken after forget() has raised the counter; an earlier value would make the answer below
    // look old.
    const quint64 number = loads;
    startFirstDraw(reason);
    if (source.data.isEmpty()) {
        viewer_->close();
        state = State::failed;
        failure_ = PageViewer::damagedText;
    } else {
        state = State::loading;
        viewer_->open(source.data);
        // Marks the first piece as asked for, so that measure() doesn't ask for it a second time.
        measuring.insert(0);
        viewer_->sizes(0, sizesPiece, [this, number, target](const ViewAnswer& answer) {
            if (number == loads) opened(number, target, answer);
        });
    }
    // Told last: what it sets off may show another document here, whose load then is the newest.
    relayout();
    if (controller) controller->sync();
}

void PdfDocumentView::opened(quint64 number, int target, const ViewAnswer& answer) {
    if (!answer.ok()) return fail(*answer.failure);
    if (answer.pageCount < 1) return fail(PageViewer::noPagesText);
    // Pages not yet measured take the first page's size for now, so the scroll range is close
    // before their sizes arrive.
    const QSizeF first = answer.sizes.empty() || answer.sizes.front().isEmpty() ? letter : answer.sizes.front();
    layout.reset(int(std::min<std::int64_t>(answer.pageCount, INT_MAX)), first);
    state = State::shown;
    measured(0, answer.sizes);
    // measured() can emit signals, and a slot may have shown another document; the rest would then
    // act on the wrong one.
    if (number != loads) return;
    // Comes after measured(), which may have fitted the scale and moved the page tops. A target
    // past the end is passed over and the view stays at the start.
    if (target > 0 && target < layout.pageCount()) goToPage(target);
    if (controller) controller->sync();
    emit documentLoaded();
}

// A failed document is asked nothing more, so its service is ended. The reason is stored before
// sync() so that the controller picks it up.
void PdfDocumentView::fail(const QString& why) {
    state = State::failed;
    failure_ = why;
    viewer_->close();
    relayout();
    if (controller) controller->sync();
    emit documentLoaded();
}

// Sizes are asked for in whole pieces: were a piece 10 pages, page 23 would ask for pages 20 to
// 29.
void PdfDocumentView::measure(int page) {
    if (!ready() || page < 0 || page >= layout.pageCount()) return;
    const int piece = page / sizesPiece;
    // A piece already asked for isn't asked for again here while this document is loaded, even
    // when its answer failed.
    if (!measuring.insert(piece).second) return;
    const int first = piece * sizesPiece;
    viewer_->sizes(first, sizesPiece, [this, number = loads, first](const ViewAnswer& answer) {
        if (number == loads && answer.ok()) measured(first, answer.sizes);
    });
}

void PdfDocumentView::measured(int first, const std::vector<QSizeF>& sizes) {
    // A page the service couldn't measure keeps the size it was given; its picture says why.
    std::vector<QSizeF> kept = sizes;
    // Written as a negation so that a size that isn't a number is replaced too.
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!(kept[i].width() > 0 && kept[i].height() > 0)) kept[i] = layout.size(first + int(i));
    // The page in view stays where it is on the screen while the pages above it change size.
    const int keep = currentPage();
    // Taken with the old sizes. If the page's top was at 1000 and the view at 1100, the offset is
    // 100; when the pages above grow and the top moves to 1300, the view goes to 1400.
    const double offset = verticalScrollBar()->value() - layout.top(keep, metrics());
    layout.setSizes(first, kept);
    relayout();
    // Tells scrollContentsBy() that this isn't the user scrolling. The value is set after
    // relayout(), since the old range could cut it short.
    scrollingTo = true;
    verticalScrollBar()->setValue(int(std::clamp(layout.top(keep, metrics()) + offset, 0.0, double(INT_MAX))));
    scrollingTo = false;
    updateCurrentPage();
}

double PdfDocumentView::pixelsPerPoint() const { return actualPixelsPerPoint * scale_; }

PdfPageLayout::Metrics PdfDocumentView::metrics() const { return {pixelsPerPoint(), double(spacing), double(margin)}; }

// At least as wide as the view, so that narrow pages sit in its middle.
double PdfDocumentView::columnWidth() const {
    return std::max(layout.widest() * pixelsPerPoint() + 2.0 * margin, double(viewport()->width()));
}

// Meant for fitting turned off, as relayout() would otherwise choose the scale again. The page in
// view is brought back to the top, and the signal comes last, when scale and position agree.
void PdfDocumentView::setScaleFactor(double scale) {
    if (scale == scale_) return;
    const int keep = currentPage();
    scale_ = scale;
    relayout();
    goToPage(keep);
    emit scaleChanged();
}

void PdfDocumentView::setAutoScales(bool on) {
    autoScales_ = on;
    if (on) relayout();
}

// Fits the scale when asked to, then sets the scroll ranges from it, so the order matters. A page
// 600 points wide is 800 pixels at scale 1.0, so 800 pixels of room give exactly 1.0, and 400 give
// 0.5.
void PdfDocumentView::relayout() {
    bool rescaled = false;
    if (autoScales_ && ready()) {
        const double widest = layout.widest();
        const double room = viewport()->width() - 2.0 * margin;
        if (widest > 0 && room > 0) {
            const double fitted = std::clamp(room / (widest * actualPixelsPerPoint), fitLimits[0], fitLimits[1]);
            // Rounding alone must not count as a new scale, or it would set off a signal and a
            // sync.
            if (std::abs(fitted - scale_) > 1e-9) {
                scale_ = fitted;
                rescaled = true;
            }
        }
    }
    const double height = ready() ? layout.height(metrics()) : 0;
    const double width = ready() ? layout.widest() * pixelsPerPoint() + 2.0 * margin : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range is what doesn't fit: content 1000 high in a view of 600 scrolls from 0 to 400.
    // Shrinking it may move the value, which scrollContentsBy() takes for scrolling.
    verticalScrollBar()->setRange(0, std::max(0, scrollRange(height) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, scrollRange(width) - viewport()->width()));
    updateCurrentPage();
    viewport()->update();
    // Emitted last, since a slot may show another document.
    if (rescaled) emit scaleChanged();
}

// In viewport pixels, with scrolling taken off. A page that doesn't exist gives an empty
// rectangle, which callers use to skip it.
QRectF PdfDocumentView::pageRect(int page) const {
    if (!ready() || page < 0 || page >= layout.pageCount()) return {};
    const QSizeF size = layout.size(page) * pixelsPerPoint();
    const double x = (columnWidth() - size.width()) / 2;
    const double y = layout.top(page, metrics());
    return QRectF(QPointF(x - horizontalScrollBar()->value(), y - verticalScrollBar()->value()), size);
}

std::pair<int, int> PdfDocumentView::visiblePages() const {
    // The last page lies before the first, so a loop over the pair does nothing.
    if (!ready()) return {0, -1};
    const auto m = metrics();
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const int first = std::max(0, layout.pageAt(top, m));
    int last = first;
    // The spacing between pages bounds how many fit in the view, however small they are.
    while (last + 1 < layout.pageCount() && layout.top(last + 1, m) < bottom) ++last;
    return {first, last};
}

int PdfDocumentView::currentPage() const { return current; }

void PdfDocumentView::goToPage(int index) {
    if (!ready() || index < 0 || index >= layout.pageCount()) return;
    measure(index);
    scrollingTo = true;
    verticalScrollBar()->setValue(int(std::clamp(layout.top(index, metrics()) - margin, 0.0, double(INT_MAX))));
    scrollingTo = false;
    // A short last page can't reach the top of the view, because the scroll bar stops before it.
    // The pin makes it the current page all the same, until the user scrolls.
    pinned = index;
    updateCurrentPage();
}

void PdfDocumentView::updateCurrentPage() {
    int page = 0;
    if (pinned >= 0 && pinned < layout.pageCount()) {
        page = pinned;
    } else if (ready()) {
        // The page under the upper third of the view, or the last one above it.
        page = std::max(0, layout.pageAt(verticalScrollBar()->value() + viewport()->height() / 3.0, metrics()));
    }
    if (page == current) return;
    // Stored before the signal, so that slots read the new page.
    current = page;
    emit pageChanged();
}

void PdfDocumentView::scrollContentsBy(int, int) {
    // The user's own scrolling lifts the pin, and the current page follows the position again.
    if (!scrollingTo) pinned = -1;
    updateCurrentPage();
    viewport()->update();
}

void PdfDocumentView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Remembered first, because the new ranges can move the view to another page.
    const int keep = currentPage();
    relayout();
    if (autoScales_) goToPage(keep);
}

void PdfDocumentView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) viewport()->update();
}

std::optional<QString> PdfDocumentView::pageFailure(int page) const {
    const auto found = pageFailures.find(page);
    if (found == pageFailures.end()) return std::nullopt;
    return found->second;
}

// A picture made for another zoom doesn't count, though paintEvent() shows it stretched in the
// meantime.
bool PdfDocumentView::pageDrawn(int page) const {
    const auto found = pictures.find(page);
    return found != pictures.end() && found->second.size == pictureSize(page);
}

// The page's size on the screen in device pixels; a page larger than a picture may be is drawn
// smaller and shown scaled up.
QSize PdfDocumentView::pictureSize(int page) const {
    QSizeF size = layout.size(page) * pixelsPerPoint() * devicePixelRatioF();
    const double pixels = size.width() * size.height();
    // Both sides shrink by the root of the excess: 8192 by 8192 is four times the limit, so each
    // side is halved to 4096.
    if (pixels > double(PageViewer::mostPixels)) size *= std::sqrt(double(PageViewer::mostPixels) / pixels);
    return size.toSize().expandedTo(QSize(1, 1));
}

void PdfDocumentView::askPicture(int page, QSize size) {
    // A page turned away here isn't lost: an answer to a picture on its way repaints the view, and
    // painting asks again.
    if (drawing.size() >= picturesInFlight) return;
    drawing[page] = size;
    viewer_->picture(page, size, [this, number = loads, page, size](const ViewAnswer& answer) {
        // An old answer must not erase an entry here either, as the map now belongs to the newer
        // document.
        if (number != loads) return;
        drawing.erase(page);
        if (!answer.ok())
            pageFailures[page] = pageFailureText(*answer.failure);
        else
            pictures[page] = {answer.picture, size};
        keepPictures();
        viewport()->update();
    });
}

// The pictures farthest from the page shown go first once they take more than their share.
void PdfDocumentView::keepPictures() {
    std::size_t held = 0;
    for (const auto& [page, picture] : pictures) held += std::size_t(picture.image.sizeInBytes());
    // One picture is kept even when it alone is over the limit. With page 10 current and pictures
    // of 2, 9 and 11, page 2 goes first.
    while (held > keptPictureBytes && pictures.size() > 1) {
        auto farthest = pictures.begin();
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            if (std::abs(it->first - current) > std::abs(farthest->first - current)) farthest = it;
        held -= std::size_t(farthest->second.image.sizeInBytes());
        pictures.erase(farthest);
    }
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
    if (!ready()) return;
    const auto [first, last] = visiblePages();
    measure(first);
    measure(last);
    bool drewPage = false;
    painter.setFont(appCaptionFont());
    for (int i = first; i <= last; ++i) {
        const QRectF rect = pageRect(i);
        if (!rect.intersects(event->rect())) continue;
        painter.fillRect(rect.adjusted(-1, -1, 1, 1), Theme::border());
        // Pages are drawn on a clear background: paper is white in both appearances.
        painter.fillRect(rect, Qt::white);
        // A page that failed shows its reason and isn't asked for again, since the loop goes on
        // before askPicture().
        if (const auto why = pageFailure(i)) {
            painter.setPen(QColor(90, 90, 90)); // on white paper in either appearance
            painter.drawText(rect.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, *why);
            continue;
        }
        const QSize wanted = pictureSize(i);
        const auto found = pictures.find(i);
        // After a zoom the old picture is stretched over the page until one of the wanted size
        // arrives.
        if (found != pictures.end()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, found->second.size != wanted);
            painter.drawImage(rect, found->second.image);
            drewPage = true;
        }
        const auto asked = drawing.find(i);
        const bool waiting = asked != drawing.end() && asked->second == wanted;
        if ((found == pictures.end() || found->second.size != wanted) && !waiting) askPicture(i, wanted);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int m = 0; m < highlights.size(); ++m) {
        const bool isCurrent = m == currentMatch;
        const QColor fill = isCurrent ? QColor(255, 150, 0, 120) : QColor(255, 220, 0, 110);
        if (highlights.at(m).page < first || highlights.at(m).page > last) continue;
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
        // Outlines for a page outside the document end here too, because its rectangle is empty.
        if (!pageRect(page).intersects(event->rect())) continue;
        for (const QRectF& r : rects) {
            const QRectF shape(viewportPoint(page, r.topLeft()), viewportPoint(page, r.bottomRight()));
            painter.setPen(QPen(outlines_.color, 1.5));
            painter.setBrush(fill);
            painter.drawRect(shape);
        }
    }
    // A failure text alone doesn't count as the first draw; a picture must have been painted.
    if (drewPage) finishFirstDraw();
}

void PdfDocumentView::setHighlights(QList<PdfMatch> matches, int currentIndex) {
    highlights = std::move(matches);
    currentMatch = currentIndex;
    viewport()->update();
}

void PdfDocumentView::scrollToMatch(const PdfMatch& match) {
    if (match.page < 0 || match.page >= pageCount()) return;
    QRectF box;
    for (const QPolygonF& bound : match.bounds) box |= toViewport(match.page, bound).boundingRect();
    // A match without an outline falls back to its whole page.
    if (box.isEmpty()) box = pageRect(match.page);
    const QRectF view = viewport()->rect();
    // A match already in full view leaves the view where it is. Otherwise its top goes a third of
    // the way down: in a view 900 high, a match at 1500 scrolls by 1200 and lands at 300.
    if (!view.contains(box)) {
        scrollingTo = true;
        if (box.top() < 0 || box.bottom() > view.height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(box.top() - view.height() / 3.0));
        if (box.left() < 0 || box.right() > view.width())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(box.left() - view.width() / 4.0));
        scrollingTo = false;
    }
    // The page number then names the match's page, even when another page lies under the upper
    // third.
    pinned = match.page;
    updateCurrentPage();
}

std::optional<std::pair<int, QPointF>> PdfDocumentView::pagePoint(QPointF point) const {
    if (!ready()) return std::nullopt;
    const auto m = metrics();
    const int below = std::max(0, layout.pageAt(point.y() + verticalScrollBar()->value(), m));
    // The page whose top lies above the point, or the next one when the point is in the gap before it.
    int nearest = below;
    const QRectF rect = pageRect(below);
    // In the gap the closer page wins: with one page ending at 500 and the next starting at 520, a
    // point at 515 belongs to the next. The result may lie outside the page, with negative
    // coordinates.
    if (point.y() > rect.bottom() && below + 1 < layout.pageCount()) {
        const QRectF next = pageRect(below + 1);
        if (next.top() - point.y() < point.y() - rect.bottom()) nearest = below + 1;
    }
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
    const auto found = pagePoint(point);
    if (!found || !pageRect(found->first).contains(point)) return -1;
    return found->first;
}

void PdfDocumentView::mousePressEvent(QMouseEvent* event) {
    // The press is held back from the base class, as it may become a drag of the file.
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
    // Reset before the drag begins, so that a later move can't start a second one from the same
    // press.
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
    // A document replaced before it was drawn closes its measurement, so that begin and end stay
    // paired.
    if (firstDraw) Perf::end("pdf.firstDraw", *firstDraw, said("replaced"));
    firstDraw = Perf::begin("pdf.firstDraw", said(reason));
}

void PdfDocumentView::finishFirstDraw() {
    // Later paints stop here, so the first draw is reported once for each load.
    if (!firstDraw) return;
    const QString message = QString::number(pageCount()) + QStringLiteral(" pages shown");
    Perf::end("pdf.firstDraw", *firstDraw, said(message.toStdString()));
    firstDraw.reset();
    if (!source.navKey.isEmpty()) NavSwitch::end(source.navKey.toStdString(), said(message.toStdString()));
    emit firstDrawn(message);
}

void PdfDocumentView::find(const QString& folded, std::function<void(QList<PdfMatch>)> found,
                           std::function<void()> done) {
    // One find runs at a time; the earlier one's end callback runs here, before the new one
    // starts.
    stopFinding();
    if (!ready() || folded.isEmpty()) {
        if (done) done();
        return;
    }
    finding = std::make_shared<Finding>(Finding{folded, 0, std::move(found), std::move(done)});
    findStep(finding);
}

void PdfDocumentView::stopFinding() {
    if (!finding) return;
    // Unlinked before its callback runs, which may itself start or stop a find. The callback is
    // emptied as well, so it can't run twice.
    const auto stopped = std::exchange(finding, nullptr);
    stopped->stopped = true;
    if (stopped->done) std::exchange(stopped->done, nullptr)();
}

// One piece of pages at a time: their sizes, so that matches are placed on them; their texts, from
// the read lines where the reading read the page and from the service elsewhere; then the matches,
// found on the compute pool.
void PdfDocumentView::findStep(std::shared_ptr<Finding> f) {
    if (f->stopped) return;
    if (f->next >= pageCount()) {
        // Moved out and unlinked first, so the callback finds no find in progress and may start
        // another.
        auto done = std::move(f->done);
        finding.reset();
        if (done) done();
        return;
    }
    const int first = f->next;
    const int count = std::min(textsPiece, pageCount() - first);
    const int last = first + count - 1;
    if (!layout.known(first) || !layout.known(last)) {
        // Rounded down to the start of the sizes piece, the same pieces measure() uses.
        const int piece = first / sizesPiece * sizesPiece;
        measuring.insert(piece / sizesPiece);
        viewer_->sizes(piece, sizesPiece, [this, f, first, count](const ViewAnswer& answer) {
            if (f->stopped) return;
            if (answer.ok()) measured(first / sizesPiece * sizesPiece, answer.sizes);
            // Moving on past these pages keeps the find from asking for the same sizes without
            // end.
            if (!answer.ok() || !layout.known(first)) f->next = first + count; // not measured: passed over
            // measured() may have set off a slot that ended this find; findStep() checks for that
            // first.
            findStep(f);
        });
        return;
    }
    // One page without read lines is enough to ask the service for the whole piece; matchPiece()
    // still prefers the read lines where a page has them.
    bool allRead = true;
    for (int page = first; page <= last; ++page) allRead = allRead && readsText(source.read, page);
    if (allRead) return matchPiece(f, first, std::vector<std::optional<PdfPageText>>(std::size_t(count)));
    viewer_->text(first, count, [this, f, first, count](const ViewAnswer& answer) {
        if (f->stopped) return;
        // After a failed answer the entries stay empty, and pages without read lines are passed
        // over without matches.
        std::vector<std::optional<PdfPageText>> texts(static_cast<std::size_t>(count));
        for (std::size_t i = 0; answer.ok() && i < texts.size() && i < answer.texts.size(); ++i)
            texts[i] = PdfPageText{answer.texts[i], answer.boxes[i]};
        matchPiece(f, first, std::move(texts));
    });
}

// Sizes and read lines are copied here on the GUI thread, because the layout and the source may
// change while the pool works.
void PdfDocumentView::matchPiece(std::shared_ptr<Finding> f, int first, std::vector<std::optional<PdfPageText>> texts) {
    std::vector<QSizeF> sizes;
    std::vector<std::optional<std::vector<PageElement>>> read;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int page = first + int(i);
        sizes.push_back(layout.size(page));
        read.push_back(readsText(source.read, page) ? source.read.pages()[std::size_t(page)] : std::nullopt);
    }
    AppTasks::shared().compute(
        this,
        [needle = f->needle, first, texts, sizes, read] {
            QList<PdfMatch> found;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const std::optional<PdfPageText> text = read[i] ? std::optional(readText(*read[i])) : texts[i];
                if (!text) continue;
                for (const QList<QRectF>& match : PdfController::matchesIn(text->text, text->boxes, needle)) {
                    QList<QPolygonF> bounds;
                    // Boxes come in thousandths of the page and matches are kept in points: 250 on
                    // a page 612 wide is 153.
                    for (const QRectF& r : match)
                        bounds.append(QPolygonF(
                            QRectF(r.left() * sizes[i].width() / 1000, r.top() * sizes[i].height() / 1000,
                                   r.width() * sizes[i].width() / 1000, r.height() * sizes[i].height() / 1000)));
                    found.append({first + int(i), bounds});
                }
            }
            return found;
        },
        [this, f, first, texts](const Outcome<QList<PdfMatch>>& outcome) {
            if (f->stopped) return;
            if (!outcome.ok()) {
                // The same texts are handed on, so the retry doesn't go back to the service.
                QTimer::singleShot(matchAgainMilliseconds, this, [this, f, first, texts] {
                    if (!f->stopped) matchPiece(f, first, texts);
                });
                return;
            }
            // This callback can end the find as well, which the stopped check in findStep()
            // catches.
            if (!outcome.value().isEmpty() && f->found) f->found(outcome.value());
            f->next = first + int(texts.size());
            findStep(f);
        });
}

} // namespace qor

#include "moc_PdfDocumentView.cpp"
