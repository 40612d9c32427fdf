/*
 * Wraps the diagram in a scroll area and turns buttons, pinches, drags and resizes into a scale
 * and a position for it. Zoom changes go through setZoom, which bounds the value, scales the
 * diagram and then has place() size the canvas around it. An event filter on the diagram and the
 * viewport sees gestures and mouse moves first and swallows what belongs to a pinch or a pan, so
 * plain clicks still reach the diagram. While the view is shown, its zoom actions sit in values
 * shared by the window, and they are withdrawn when it hides or is destroyed. Saving draws a
 * second diagram into an image, encodes it, asks for a path and writes the bytes.
 */
#include "studio/MindMapView.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "controls/PageAction.h"
#include "studio/SavedFile.h"

#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qor {

const QString MindMapView::hintText =
    QStringLiteral("Click a box to chat about it. Use the arrows to open its branches.");

namespace {

// Drawn by hand rather than through a style sheet: the buttons float over the map, and every pan
// step repaints them.
class RoundButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the one-pixel outline inside the widget: a 32-point
        // button gets a circle from 0.5 to 31.5.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::border(), 1));
        painter.setBrush(isDown() ? Theme::muted() : Theme::surface());
        painter.drawEllipse(circle);
        if (hasFocus()) {
            painter.setPen(QPen(Theme::color(Theme::focusRing), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
        const QSize icon = iconSize();
        const QRect at(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon);
        this->icon().paint(&painter, at, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

// The tip doubles as the accessible name, since the button shows no text.
QToolButton* roundButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new RoundButton(parent);
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::ArrowCursor);
    setButtonSymbol(button, symbol);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The diagram's signals are connected only after it is built and the buttons exist, because the
// handlers use openAll, scroll and diagram_. The closing place() gives the canvas a first size;
// the first fit waits for showEvent.
MindMapView::MindMapView(MindMapNode root, QString t, std::optional<QString> n, MindMapDiagram::Discuss discuss,
                         std::set<std::int64_t> open, std::optional<std::int64_t> selected, QWidget* parent)
    : QWidget(parent), title(std::move(t)), notice(std::move(n)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    hintLine = new QLabel(this);
    hintLine->setObjectName(QStringLiteral("notebook.mapHint"));
    hintLine->setFont(appFont(12));
    hintLine->setWordWrap(true);
    hintLine->setContentsMargins(24, 10, 24, 0);
    column->addWidget(hintLine);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notebook.item"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size place() gives it; a resizable widget would be resized by the
    // scroll area instead.
    scroll->setWidgetResizable(false);
    // Bars that came and went with the drawing's size would change the viewport that fit() and
    // place() measure.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas = new QWidget;
    diagram_ = new MindMapDiagram(std::move(root), std::move(open), selected, std::move(discuss), canvas);
    diagram_->setCursor(Qt::OpenHandCursor);
    diagram_->installEventFilter(this);
    scroll->setWidget(canvas);
    scroll->viewport()->installEventFilter(this);
    column->addWidget(scroll, 1);

    controls = new QWidget(this);
    auto* buttons = new QVBoxLayout(controls);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    openAll = roundButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Open All"), controls);
    openAll->setObjectName(QStringLiteral("notebook.mapOpenAll"));
    connect(openAll, &QToolButton::clicked, this, &MindMapView::toggleAll);
    zoomInButton = roundButton(QStringLiteral("plus"), QStringLiteral("Zoom In"), controls);
    zoomInButton->setObjectName(QStringLiteral("notebook.mapZoomIn"));
    connect(zoomInButton, &QToolButton::clicked, this, &MindMapView::zoomIn);
    zoomOutButton = roundButton(QStringLiteral("minus"), QStringLiteral("Zoom Out"), controls);
    zoomOutButton->setObjectName(QStringLiteral("notebook.mapZoomOut"));
    connect(zoomOutButton, &QToolButton::clicked, this, &MindMapView::zoomOut);
    save = roundButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save as Image…"), controls);
    save->setObjectName(QStringLiteral("notebook.mapSave"));
    connect(save, &QToolButton::clicked, this, &MindMapView::saveImage);
    for (QToolButton* button : {openAll, zoomInButton, zoomOutButton, save}) buttons->addWidget(button);
    controls->adjustSize();
    controls->raise();

    connect(diagram_, &MindMapDiagram::openChanged, this, [this](const std::set<std::int64_t>& ids) {
        showControls();
        emit openChanged(ids);
    });
    connect(diagram_, &MindMapDiagram::selectedChanged, this, &MindMapView::selectedChanged);
    // A new natural size replaces whatever zoom the user had chosen.
    connect(diagram_, &MindMapDiagram::naturalSizeChanged, this, [this] { fit(); });
    // Boxes are in scale 1 coordinates, so they are multiplied by the zoom and shifted by the
    // diagram's place in the canvas. With the diagram at x 0 and zoom 0.5, a box from 100 to 300
    // has its centre at 100 and a half width of 50, so 66 points on either side of the centre are
    // brought into view.
    connect(diagram_, &MindMapDiagram::focusedBoxChanged, this, [this](std::int64_t id) {
        const MindMapDiagram::Box* box = diagram_->boxOf(id);
        if (!box) return;
        const QPointF centre = QPointF(diagram_->pos()) + box->box.center() * zoom_;
        const double half = box->box.width() * zoom_ / 2;
        scroll->ensureVisible(qRound(centre.x()), qRound(centre.y()), qRound(half) + 16, 48);
    });
    showHint();
    showControls();
    place();
}

// The published zoom actions capture this view, so they must be gone before it is.
MindMapView::~MindMapView() { publishZoom(false); }

double MindMapView::bounded(double zoom) { return std::clamp(zoom, minimumZoom, maximumZoom); }

// A width of zero or less, or one that is not a number, leaves the zoom as it was. In a viewport
// 600 wide, a drawing of 1000 gives 0.6, one of 3000 gives 0.2 raised to 0.4, and one of 300 stays
// at 1.
double MindMapView::fitted(double viewport, double width, double current) {
    if (!(width > 0)) return current;
    return bounded(std::min(1.0, viewport / width));
}

// The scale comes first because it changes the diagram's size, which place() then reads.
void MindMapView::setZoom(double zoom) {
    zoom_ = bounded(zoom);
    diagram_->setScale(zoom_);
    place();
}

void MindMapView::fit() { setZoom(fitted(scroll->viewport()->width(), diagram_->naturalSize().width(), zoom_)); }

void MindMapView::pinch(double magnification, bool ended) {
    if (ended) {
        pinchStart.reset();
        return;
    }
    // The magnification counts from the start of the pinch, so each step multiplies the zoom held
    // then, not the current one. From 0.8, steps of 1.5 and 2 give 1.2 and 1.6; multiplying the
    // running zoom would give 2.4 before bounding.
    const double base = pinchStart.value_or(zoom_);
    pinchStart = base;
    setZoom(base * magnification);
}

// Compares counts, not members, so it relies on the open set holding only ids that branchIDs also
// gives.
bool MindMapView::allOpen() const { return MindMapNode::branchIDs(diagram_->root()).size() == diagram_->open().size(); }

void MindMapView::toggleAll() {
    // Closing all still leaves the root open, so its direct children stay in view.
    std::set<std::int64_t> open =
        allOpen() ? std::set<std::int64_t>{diagram_->root().id} : MindMapNode::branchIDs(diagram_->root());
    diagram_->setOpen(open);
    showControls();
    emit openChanged(diagram_->open());
}

// A problem hides the notice, and a notice hides the standard hint.
QString MindMapView::hint() const { return problem_.value_or(notice.value_or(hintText)); }

void MindMapView::showHint() {
    hintLine->setText(hint());
    keepTextTone(hintLine, problem_ ? Theme::Color::destructiveText : Theme::Color::mutedForeground);
}

// The button names what its next click will do, so this must run after each change to the open
// set.
void MindMapView::showControls() {
    const bool all = allOpen();
    const QString word = all ? QStringLiteral("Close All") : QStringLiteral("Open All");
    openAll->setIcon(symbolIcon(all ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                    : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                Theme::foreground()));
    openAll->setToolTip(word);
    openAll->setAccessibleName(word);
}

// A drawing smaller than the viewport sits at its left edge, centred vertically.
void MindMapView::place() {
    // The canvas is never smaller than the viewport, which leaves room to centre in. In a viewport
    // of 800 by 600, a drawing of 500 by 300 sits at (0, 150); one of 1000 by 900 makes the canvas
    // that size and sits at (0, 0).
    const QSize viewport = scroll->viewport()->size();
    const QSize drawn = diagram_->size();
    canvas->resize(std::max(viewport.width(), drawn.width()), std::max(viewport.height(), drawn.height()));
    diagram_->move(0, (canvas->height() - drawn.height()) / 2);
}

QImage MindMapView::image() const {
    const Theme::Appearance light{false, false};
    // A separate diagram keeps the one on screen, with its selection and appearance, untouched.
    MindMapDiagram fixed(diagram_->root(), diagram_->open(), std::nullopt, {});
    fixed.setAppearance(light);
    const QSizeF map = fixed.naturalSize();
    const QFont font = appFont(12);
    const QFontMetricsF metrics(font);
    const double textWidth = std::max(320.0, map.width() - 64);
    // The very tall rectangle limits only the width, so the result is the height the wrapped
    // footer needs.
    const QRectF footer = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6),
                                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, writtenByTheAI());
    // The footer has 32 points on each side and below it. A map 300 wide wraps the footer at 320,
    // so the image can grow to 384 and be wider than the map.
    const QSizeF whole(std::max(map.width(), footer.width() + 64), map.height() + footer.height() + 32);
    QImage out(static_cast<int>(std::ceil(whole.width() * 2)), static_cast<int>(std::ceil(whole.height() * 2)),
               QImage::Format_ARGB32_Premultiplied);
    // An image that could not be allocated is null and cannot be painted on; saveImage checks for
    // it.
    if (out.isNull()) return out;
    // With this ratio the painter works in points while the image holds twice as many pixels each
    // way.
    out.setDevicePixelRatio(2);
    out.fill(Theme::resolve(light, Theme::Color::background));
    QPainter painter(&out);
    fixed.draw(painter);
    painter.setFont(font);
    painter.setPen(Theme::resolve(light, Theme::Color::mutedForeground));
    painter.drawText(QRectF(32, map.height(), whole.width() - 64, footer.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, writtenByTheAI());
    return out;
}

// The PNG is encoded before the question and captured by value, so the file shows the map as it
// was when the save began, even if branches change meanwhile.
void MindMapView::saveImage() {
    const QImage picture = image();
    QByteArray png;
    QBuffer buffer(&png);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG") || png.isEmpty())
        return;
    askWhereToSave(this, title + QStringLiteral(".png"), QStringLiteral("PNG image (*.png)"), QStringLiteral("png"),
                   [this, png](const QString& path) { writeImage(path, png); });
}

void MindMapView::writeImage(const QString& path, const QByteArray& png) {
    // The outcome arrives in this callback: an empty optional means success, otherwise it holds
    // the message for the hint line.
    saveFile(this, path, png, [this](const std::optional<QString>& failed) {
        if (failed) {
            problem_ = failed;
            showHint();
        }
        emit imageWritten(!failed);
    });
}

bool MindMapView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::NativeGesture && (watched == diagram_ || watched == scroll->viewport())) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // Accepted, or the gesture goes on to the parents, the viewport among them, and zooms twice.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Each gesture event carries only its own increment, while pinch() wants the total.
            // Two events of 0.1 make 1.1 and then 1.21; the end of the gesture sets it back to 1.
            pinchMagnification *= 1 + gesture->value();
            pinch(pinchMagnification, false);
            gesture->accept();
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            pinchMagnification = 1;
            pinch(1, true);
            gesture->accept();
            return true;
        }
        return false;
    }
    if (watched == scroll->viewport()) {
        // A resize repositions the drawing but keeps the zoom.
        if (event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != diagram_) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        // Global coordinates are needed because the diagram itself moves under the pointer while
        // panning. The press is passed on, as it may turn out to be a click.
        if (mouse->button() == Qt::LeftButton) pressAt = mouse->globalPosition().toPoint();
        return false;
    case QEvent::MouseMove: {
        if (!pressAt || !(mouse->buttons() & Qt::LeftButton)) return false;
        const QPoint moved = mouse->globalPosition().toPoint() - *pressAt;
        if (!dragStart) {
            // A move of (3, 2) is about 3.6 points and can still be a click; (3, 3) is about 4.2
            // and starts a pan.
            if (std::hypot(moved.x(), moved.y()) < panThreshold) return false;
            // Having a value here also marks that a pan is under way, which the release tests.
            dragStart = QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
            diagram_->setCursor(Qt::ClosedHandCursor);
        }
        // The scroll bars keep the offset between 0 and the greatest one.
        scroll->horizontalScrollBar()->setValue(dragStart->x() - moved.x());
        // The content follows the pointer: from an offset of 200, moving 50 down gives 150.
        scroll->verticalScrollBar()->setValue(dragStart->y() - moved.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        pressAt.reset();
        if (!dragStart) return false;
        dragStart.reset();
        diagram_->setCursor(Qt::OpenHandCursor);
        return true; // a drag is no click
    }
    default:
        return false;
    }
}

void MindMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controls->adjustSize();
    // The buttons are in no layout of this view, so they are moved by hand to 16 points inside the
    // scroll bars at the bottom right.
    controls->move(width() - controls->width() - 16 - scroll->verticalScrollBar()->width(),
                   height() - controls->height() - 16 - scroll->horizontalScrollBar()->height());
    controls->raise();
}

void MindMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
    // Only the first showing fits the map; later ones keep the zoom the user left.
    if (!shownOnce) fit();
    shownOnce = true;
    publishZoom(true);
}

void MindMapView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    publishZoom(false);
}

void MindMapView::publishZoom(bool on) {
    if (on) {
        // The window is remembered because the view may sit in another one when it withdraws. The
        // pointer turns null if that window is destroyed.
        published = window();
        FocusedValues* values = FocusedValues::of(published);
        values->canvasZoom = CanvasZoom{[this] { zoomIn(); }, [this] { zoomOut(); }, {}, this};
        values->publish();
        return;
    }
    if (!published) return;
    FocusedValues* values = FocusedValues::find(published);
    // Clearing this makes a second withdrawal do nothing, as when the view is hidden and then
    // destroyed.
    published.clear();
    // Another view may have published its own zoom to the same window since; the owner check
    // leaves that one in place.
    if (!values || !values->canvasZoom || values->canvasZoom->owner != this) return;
    values->canvasZoom.reset();
    values->publish();
}

} // namespace qor

#include "moc_MindMapView.cpp"
