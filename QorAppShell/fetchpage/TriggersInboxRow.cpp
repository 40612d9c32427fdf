#include "fetchpage/TriggersInboxRow.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"

#include <theme/Theme.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace qor {

namespace {

constexpr int padding = 16;
constexpr int buttonHeight = 36;
constexpr int pillHeight = 20;
constexpr int gap = 8;
constexpr int rowSpacing = 8; // between rows

QFont pillFont() { return appFont(12, QFont::Medium); }
QFont buttonFont() { return appFont(14, QFont::Medium); }

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

int buttonWidth(const QString& label) { return QFontMetrics(buttonFont()).horizontalAdvance(label) + 24; }

int pillWidth(const QString& text) { return QFontMetrics(pillFont()).horizontalAdvance(text) + 20; }

// The caption's lines at a width.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    if (text.isEmpty()) return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
}

int infoWidth(const QRect& card, const TriggersInboxParts& parts) {
    const int right = (parts.dismiss.isNull() ? parts.run.left() : parts.dismiss.left()) - gap * 2;
    return std::max(40, right - (card.left() + padding));
}

void paintPill(QPainter& painter, const QRect& rect, const QString& text, PillStyle style) {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0, rect.height() / 2.0);
    QColor ink = Theme::foreground();
    switch (style) {
    case PillStyle::outline:
        painter.setPen(QPen(Theme::strongBorder(), 1));
        painter.drawPath(capsule);
        break;
    case PillStyle::secondary:
        painter.fillPath(capsule, Theme::muted());
        break;
    case PillStyle::warning:
    case PillStyle::destructive:
    case PillStyle::success: {
        const QColor tint = style == PillStyle::warning       ? Theme::warning()
                            : style == PillStyle::destructive ? Theme::destructive()
                                                              : Theme::success();
        ink = style == PillStyle::destructive ? Theme::destructiveText() : tint;
        painter.fillPath(capsule, withAlpha(tint, 0.1));
        painter.setPen(QPen(withAlpha(tint, 0.3), 1));
        painter.drawPath(capsule);
        break;
    }
    }
    painter.setFont(pillFont());
    painter.setPen(ink);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void paintButton(QPainter& painter, const QRect& rect, const QString& label, bool primary, bool hovered) {
    QPainterPath face;
    face.addRoundedRect(QRectF(rect), 6, 6);
    if (primary)
        painter.fillPath(face, hovered ? Theme::accentStrong() : Theme::accent());
    else if (hovered)
        painter.fillPath(face, Theme::muted());
    painter.setFont(buttonFont());
    painter.setPen(primary ? Theme::accentForeground() : Theme::foreground());
    painter.drawText(rect, Qt::AlignCenter, label);
}

} // namespace

QString TriggersInboxRow::spoken() const {
    QStringList parts{source};
    if (status) parts << status->text;
    parts << title;
    if (!detail.isEmpty()) parts << detail;
    if (!caption.isEmpty()) parts << caption;
    if (warning) parts << *warning;
    return parts.join(QStringLiteral(", "));
}

void TriggersInboxModel::setRows(std::vector<TriggersInboxRow> rows) {
    if (rows == rows_) return;
    const bool sameIds =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(), [](const auto& a, const auto& b) { return a.id == b.id; });
    if (sameIds) {
        rows_ = std::move(rows);
        emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TriggersInboxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TriggersInboxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TriggersInboxRow& shown = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return shown.spoken();
    if (role == Qt::AccessibleDescriptionRole) {
        QString keys = QStringLiteral("Return: ") + shown.runLabel;
        if (shown.dismissLabel) keys += QStringLiteral(", Delete: ") + *shown.dismissLabel;
        return keys;
    }
    return {};
}

TriggersInboxParts TriggersInboxDelegate::parts(const QRect& rect, const TriggersInboxRow& row) {
    TriggersInboxParts parts;
    parts.card = rect.adjusted(0, 0, -1, -rowSpacing - 1);
    const int middle = parts.card.center().y();
    const int runWidth = buttonWidth(row.runLabel);
    parts.run = QRect(parts.card.right() - padding - runWidth + 1, middle - buttonHeight / 2, runWidth, buttonHeight);
    if (row.dismissLabel) {
        const int width = buttonWidth(*row.dismissLabel);
        parts.dismiss = QRect(parts.run.left() - gap - width, parts.run.top(), width, buttonHeight);
    }
    return parts;
}

int TriggersInboxDelegate::height(const TriggersInboxRow& row, int width) {
    const TriggersInboxParts parts = TriggersInboxDelegate::parts(QRect(0, 0, width, 200), row);
    const int room = infoWidth(parts.card, parts);
    const QFontMetrics caption(appCaptionFont());
    int info = pillHeight + 6 + QFontMetrics(appLabelFont()).height();
    if (!row.detail.isEmpty()) info += 2 + caption.height();
    if (!row.caption.isEmpty()) info += 2 + wrappedHeight(row.caption, appCaptionFont(), room);
    if (row.warning) info += 4 + wrappedHeight(*row.warning, appCaptionFont(), room - 16);
    return std::max(info, buttonHeight) + 2 * padding + rowSpacing;
}

QSize TriggersInboxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const TriggersInboxModel*>(index.model());
    const int width = option.rect.width() > 0 ? option.rect.width() : 640;
    return {width, height(model->row(index.row()), width)};
}

void TriggersInboxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = static_cast<const TriggersInboxModel*>(index.model());
    const TriggersInboxRow& row = model->row(index.row());
    const TriggersInboxParts parts = this->parts(option.rect, row);
    const qreal ratio = painter->device()->devicePixelRatioF();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(parts.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, Theme::background());
    const bool focused = option.state & QStyle::State_HasFocus;
    p.setPen(QPen(focused ? Theme::accent() : Theme::border(), focused ? 2 : 1));
    p.drawPath(card);

    const QPoint pointer = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    const bool hovering = option.state & QStyle::State_MouseOver;
    if (!parts.dismiss.isNull())
        paintButton(p, parts.dismiss, *row.dismissLabel, false, hovering && parts.dismiss.contains(pointer));
    paintButton(p, parts.run, row.runLabel, true, hovering && parts.run.contains(pointer));

    const int left = parts.card.left() + padding;
    const int room = infoWidth(parts.card, parts);
    int top = parts.card.top() + padding;
    // The source pill, then the status pill.
    int pillLeft = left;
    const int sourceWidth = std::min(room, pillWidth(row.source));
    paintPill(p, QRect(pillLeft, top, sourceWidth, pillHeight), row.source, PillStyle::outline);
    pillLeft += sourceWidth + 6;
    if (row.status && pillLeft < left + room)
        paintPill(p, QRect(pillLeft, top, std::min(left + room - pillLeft, pillWidth(row.status->text)), pillHeight),
                  row.status->text, row.status->style);
    top += pillHeight + 6;

    const QFontMetrics label(appLabelFont());
    p.setFont(appLabelFont());
    p.setPen(Theme::foreground());
    p.drawText(QRect(left, top, room, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label.elidedText(row.title, Qt::ElideRight, room));
    top += label.height();

    const QFontMetrics caption(appCaptionFont());
    p.setFont(appCaptionFont());
    p.setPen(Theme::mutedForeground());
    if (!row.detail.isEmpty()) {
        top += 2;
        p.drawText(QRect(left, top, room, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   caption.elidedText(row.detail, Qt::ElideMiddle, room));
        top += caption.height();
    }
    if (!row.caption.isEmpty()) {
        top += 2;
        const int height = wrappedHeight(row.caption, appCaptionFont(), room);
        p.drawText(QRect(left, top, room, height), Qt::AlignLeft | Qt::TextWordWrap, row.caption);
        top += height;
    }
    if (row.warning) {
        top += 4;
        const int height = wrappedHeight(*row.warning, appCaptionFont(), room - 16);
        p.drawPixmap(QRect(left, top + 1, 12, 12),
                     symbolPixmap(QStringLiteral("exclamationmark.triangle"), Theme::warning(), 12, ratio));
        p.setPen(Theme::warning());
        p.drawText(QRect(left + 16, top, room - 16, height), Qt::AlignLeft | Qt::TextWordWrap, *row.warning);
    }
    p.restore();
}

TriggersInboxList::TriggersInboxList(const QString& name, QWidget* parent)
    : QListView(parent), model_(new TriggersInboxModel(this)) {
    setAccessibleName(name);
    setModel(model_);
    setItemDelegate(new TriggersInboxDelegate(this));
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(model_, &QAbstractItemModel::modelReset, this, &TriggersInboxList::fitHeight);
    connect(model_, &QAbstractItemModel::dataChanged, this, &TriggersInboxList::fitHeight);
}

void TriggersInboxList::setRows(std::vector<TriggersInboxRow> rows) { model_->setRows(std::move(rows)); }

QSize TriggersInboxList::sizeHint() const { return {480, height()}; }

QSize TriggersInboxList::minimumSizeHint() const { return {240, height()}; }

void TriggersInboxList::fitHeight() {
    const int width = viewport()->width() > 0 ? viewport()->width() : 640;
    int total = 0;
    for (const TriggersInboxRow& row : model_->rows()) total += TriggersInboxDelegate::height(row, width);
    setFixedHeight(std::max(0, total - (model_->rows().empty() ? 0 : rowSpacing)) + 1);
    doItemsLayout();
}

void TriggersInboxList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitHeight();
}

void TriggersInboxList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) setCurrentIndex(index);
    event->accept();
}

void TriggersInboxList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    viewport()->update();
}

void TriggersInboxList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    const TriggersInboxParts parts = TriggersInboxDelegate::parts(visualRect(index), model_->row(index.row()));
    if (parts.run.contains(at))
        emit runRequested(index.row());
    else if (!parts.dismiss.isNull() && parts.dismiss.contains(at))
        emit dismissRequested(index.row());
}

void TriggersInboxList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() && index.row() < model_->rowCount()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit runRequested(index.row());
            return;
        }
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
            model_->row(index.row()).dismissLabel) {
            emit dismissRequested(index.row());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

} // namespace qor
