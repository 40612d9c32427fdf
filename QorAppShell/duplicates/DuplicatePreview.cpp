/*
 * Shows one document's first page, cropped, in a widget whose height follows its width. setRow
 * reads the source on the library lane, passes it to the compute lane to render, and the finish
 * step stores the page or the failure and lays out again. The highlight overlay is a child widget
 * placed exactly over imageRect, so whatever changes the page, the size or the lines must call
 * placeHighlights.
 */
#include "duplicates/DuplicatePreview.h"

#include "appcore/AppTasks.h"
#include "appcore/NavSwitch.h"
#include "appearance/AppStyle.h"
#include "duplicates/DuplicateHighlights.h"

#include <theme/Theme.h>

#include <QPainter>
#include <QPainterPath>

namespace qor {

DuplicatePreview::DuplicatePreview(std::shared_ptr<ImportStore> s, QWidget* parent)
    : QWidget(parent), store(std::move(s)), renders(new QObject(this)), highlights_(new DuplicateHighlights(this)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Loading preview"));
}

void DuplicatePreview::setRow(const LibraryRow& next, const QString& label) {
    // Compared before row is overwritten. The same file content under another row or label changes
    // just the texts and starts no new load, even after a failed one.
    const bool sameFile = row && row->sha256 == next.sha256;
    row = next;
    setAccessibleName(state_ == State::loaded   ? label
                      : state_ == State::failed ? failedText
                                                : QStringLiteral("Loading preview"));
    // Kept as a property so that finish reads the newest label, which a later call for the same
    // file may have changed while the load ran.
    setProperty("label", label);
    if (sameFile) return;
    const LibraryRow asked = next;
    auto finish = [this, id = asked.id](std::optional<CroppedPage> page) {
        state_ = page ? State::loaded : State::failed;
        page_ = std::move(page);
        setAccessibleName(page_ ? property("label").toString() : failedText);
        placeHighlights();
        // heightForWidth depends on the state and the page, so the layout has to ask again.
        updateGeometry();
        update();
        NavSwitch::end("dup:" + std::to_string(id), [failed = !page_] { return std::string(failed ? "failed" : ""); });
        emit loaded();
    };
    // The read and the render each answer only to this preview's newest request.
    AppTasks::shared().library(
        this, [asked](ImportStore& s) { return readPreviewSource(s, asked); },
        [this, asked, finish](const Outcome<PreviewSource>& source) {
            if (!source.ok()) return finish(std::nullopt);
            // The render runs under its own owner object, so a render request replaces an older
            // render and not a read made under this widget.
            AppTasks::shared().compute(
                renders, [source = source.value(), id = asked.id] { return cropFirstPage(source, id); },
                [finish](const Outcome<std::optional<CroppedPage>>& page) {
                    finish(page.ok() ? page.value() : std::nullopt);
                });
        });
}

void DuplicatePreview::setLines(std::vector<PageElement> next) {
    lines = std::move(next);
    placeHighlights();
}

QRectF DuplicatePreview::imageRect() const {
    if (!page_) return {};
    const QSizeF points = page_->points;
    // The picture is never wider than 1.6 pixels per point and is centred. A 612 by 792 point page
    // in a widget 1200 wide is drawn 979.2 wide and 1267.2 high, starting at x 110.4. The floor of
    // 1.0 avoids dividing by a zero width.
    const double width = std::min(double(this->width()), 1.6 * points.width());
    const double height = width * points.height() / std::max(points.width(), 1.0);
    return {(this->width() - width) / 2, 0, width, height};
}

int DuplicatePreview::heightForWidth(int width) const {
    if (state_ == State::failed) return 160;
    // Until a page arrives a 3 to 4 shape is reserved, at most 600 high: a width of 360 gives 480,
    // and widths above 450 give 600.
    if (!page_) return int(width / 0.75 > 600 ? 600 : width / 0.75);
    const double shown = std::min(double(width), 1.6 * page_->points.width());
    return int(std::ceil(shown * page_->points.height() / std::max(page_->points.width(), 1.0)));
}

QSize DuplicatePreview::sizeHint() const { return {360, heightForWidth(360)}; }

void DuplicatePreview::placeHighlights() {
    highlights_->setVisible(page_.has_value());
    if (!page_) return;
    highlights_->setGeometry(imageRect().toAlignedRect());
    highlights_->setLines(lines, page_->crop.rect);
}

void DuplicatePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHighlights();
}

void DuplicatePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (state_ == State::loaded && page_) {
        const QRectF area = imageRect();
        QPainterPath clip;
        clip.addRoundedRect(area, 8, 8);
        painter.setClipPath(clip);
        painter.drawImage(area, page_->image);
        // Clipping ends before the border is drawn, so that its outer edge isn't cut off by the
        // same rounded shape.
        painter.setClipping(false);
        painter.setPen(QPen(Theme::border(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        return;
    }
    painter.fillRect(rect(), Theme::muted());
    painter.setPen(Theme::mutedForeground());
    painter.setFont(appBodyFont());
    if (state_ == State::failed)
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, failedText);
}

} // namespace qor

#include "moc_DuplicatePreview.cpp"
