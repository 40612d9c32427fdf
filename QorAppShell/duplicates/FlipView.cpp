/*
 * Renders one page from each of two documents, then shows them by turns in the same spot. A timer
 * or the button flips showingNew_, and refresh brings the pill, the name and the accessible label
 * in line and asks for a repaint. Only render replaces the pictures, so a swap just picks the
 * other one already held.
 */
#include "duplicates/FlipView.h"

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/Pill.h"
#include "controls/ToneLabel.h"
#include "documentslist/ThumbnailCache.h"
#include "duplicates/DuplicateHighlights.h"

#include <services/Perf.h>
#include <theme/Theme.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace qor {

// The index goes in as the page wanted and is returned as the page rendered: page 5 of a document
// of three pages gives 2. It touches no member of a view, so the background task in render can
// call it.
std::optional<FlipView::Shown> FlipView::picture(const QByteArray& pdf, int wanted) {
    int index = wanted;
    const QImage image = ThumbnailCache::render(pdf, QSize(1400, 1400), index, "flip ");
    if (image.isNull()) return std::nullopt;
    return Shown{image, index};
}

bool FlipView::reducedMotion() { return !QApplication::isEffectEnabled(Qt::UI_General); }

FlipView::FlipView(const ComparePair& p, int startPage, QWidget* parent)
    : QWidget(parent), pair(p), page(startPage), still_(reducedMotion()) {
    setObjectName(QStringLiteral("compare.flip"));
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    bar = new QWidget(this);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    name = new ToneLabel(
        {}, appCaptionFont(), [] { return Theme::mutedForeground(); }, bar);
    name->setMiddleElided(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(name, 1);
    blink = new QCheckBox(QStringLiteral("Blink"), bar);
    // Checked before the signal is connected, so setBlinking does not run while the view is half
    // built.
    blink->setChecked(true);
    blink->setToolTip(QStringLiteral("Swap the two documents every 0.8 seconds"));
    connect(blink, &QCheckBox::toggled, this, &FlipView::setBlinking);
    line->addWidget(blink);
    other = makeButton(QStringLiteral("Show Other"), ButtonVariant::outline, true, bar);
    connect(other, &QPushButton::clicked, this, [this] {
        // Blinking stops first; otherwise the timer could soon swap away the picture just asked
        // for.
        setBlinking(false);
        showingNew_ = !showingNew_;
        refresh();
    });
    line->addWidget(other);
    column->addWidget(bar);
    column->addStretch(1);
    swaps.setInterval(swapEvery);
    connect(&swaps, &QTimer::timeout, this, [this] {
        if (!blinking_ || still_) return swaps.stop();
        showingNew_ = !showingNew_;
        refresh();
    });
    setStill(still_);
    render();
}

// Leaves blinking_ as it is, so turning still off resumes the swapping if it was on before.
void FlipView::setStill(bool on) {
    still_ = on;
    blink->setVisible(!on);
    if (on || !blinking_)
        swaps.stop();
    else
        swaps.start();
}

// Reached from the switch and from Show Other. In the second case the switch is still checked and
// has to follow, with its signal held back so that it does not call in here again. The last line
// starts or stops the timer.
void FlipView::setBlinking(bool on) {
    blinking_ = on;
    if (blink->isChecked() != on) {
        const QSignalBlocker quiet(blink);
        blink->setChecked(on);
    }
    setStill(still_);
}

void FlipView::setPage(int next) {
    if (next == page) return;
    page = next;
    render();
}

void FlipView::render() {
    AppTasks::shared().compute(
        this,
        [a = pair.newSide.pdf, b = pair.existing.pdf, index = page] {
            // The task works on its own copies of the data and page number, so a later setPage
            // cannot change them under it.
            return std::pair(picture(a, index), picture(b, index));
        },
        [this](const Outcome<std::pair<std::optional<Shown>, std::optional<Shown>>>& images) {
            // A failed task leaves the earlier pictures in place.
            if (!images.ok()) return;
            newImage = images.value().first;
            existingImage = images.value().second;
            refresh();
            emit rendered();
        });
    refresh();
}

// Names the page really rendered, counted from 1, so the two sides can differ when one document is
// shorter. Empty until there is a picture.
QString FlipView::pictureLabel() const {
    const auto& shownNow = shown(showingNew_);
    if (!shownNow) return {};
    return QStringLiteral("Page %1 of the %2 document")
        .arg(shownNow->page + 1)
        .arg(showingNew_ ? QStringLiteral("new") : QStringLiteral("existing"));
}

void FlipView::refresh() {
    retireWidget(pill);
    pill = makePill(showingNew_ ? QStringLiteral("New") : QStringLiteral("Existing"),
                    showingNew_ ? PillStyle::warning : PillStyle::outline, bar);
    static_cast<QHBoxLayout*>(bar->layout())->insertWidget(0, pill);
    name->setFullText(showingNew_ ? pair.newSide.name : pair.existing.name);
    setAccessibleName(pictureLabel());
    update();
}

// Fits the picture into the room under the bar and centres it, keeping its proportions. In a room
// of 800 by 576, an image of 1000 by 1400 becomes about 411 by 576, with some 194 pixels free on
// either side.
QRectF FlipView::pictureRect() const {
    const auto& shownNow = shown(showingNew_);
    if (!shownNow) return {};
    const QRectF room(16, bar->geometry().bottom() + 8, width() - 32, height() - bar->geometry().bottom() - 24);
    const QSizeF size = QSizeF(shownNow->image.size()).scaled(room.size(), Qt::KeepAspectRatio);
    return {room.x() + (room.width() - size.width()) / 2, room.y() + (room.height() - size.height()) / 2, size.width(),
            size.height()};
}

void FlipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::muted());
    const auto& shownNow = shown(showingNew_);
    if (!shownNow) return;
    const QRectF area = pictureRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Four faint rectangles, the largest first, overlap into a soft shadow that is darkest next to
    // the picture. Each is shifted down one pixel: the outermost reaches 3 above and 5 below.
    for (int i = 4; i > 0; --i) painter.fillRect(area.adjusted(-i, -i + 1, i, i + 1), QColor(0, 0, 0, 10));
    painter.drawImage(area, shownNow->image);
    const CompareSide& side = showingNew_ ? pair.newSide : pair.existing;
    const auto index = std::size_t(shownNow->page);
    // Highlights go by the rendered page, not the requested one, and a page without an entry is
    // drawn plain.
    if (index < side.only.size()) DuplicateHighlights::paint(painter, side.only[index], QRect(0, 0, 1000, 1000), area);
}

} // namespace qor

#include "moc_FlipView.cpp"
