/*
 * Draws the handled emails, measures their heights and turns clicks into signals. Painting, clicks
 * and tooltips each compute the layout afresh from the row and the width of its rectangle, which
 * keeps what is drawn and what is hit in agreement. Clicks pass through actionAt(), which drops
 * parts that cannot act, and then act(), which emits the signal. Heights are cached, since a view
 * may ask for them often.
 */
#include "mailintake/IntakeMailDelegate.h"

#include "appearance/Symbols.h"
#include "mailintake/IntakeMailModel.h"
#include "theme/Theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace qor {
namespace {

// Gives null for an index from any other model, including a proxy, and the callers then draw or do
// nothing. The pointer refers to the model's own row, so it must not be kept across a change of
// the model.
const IntakeEmailRow* rowOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const IntakeMailModel*>(index.model());
    if (!model || index.row() >= model->rowCount()) return nullptr;
    return &model->row(index.row());
}

void paintButton(QPainter& painter, const QRect& box, const QString& title, bool outline, bool enabled) {
    painter.save();
    if (!enabled) painter.setOpacity(0.5);
    QPainterPath shape;
    // The half-pixel inset puts the 1 wide outline on pixel centres, so it stays sharp and inside
    // the box.
    shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (outline) {
        painter.fillPath(shape, Theme::background());
        painter.setPen(QPen(Theme::strongBorder(), 1));
        painter.drawPath(shape);
    }
    painter.setFont(IntakeRowLayout::smallFont());
    painter.setPen(outline ? Theme::foreground() : Theme::accent());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, title);
    painter.restore();
}

} // namespace

IntakeMailDelegate::IntakeMailDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize IntakeMailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const IntakeEmailRow* row = rowOf(index);
    if (!row) return {};
    // The height is measured for at least 320, so a view that has no width yet does not get the
    // height of a row wrapped to nothing.
    return {option.rect.width(), heightOf(*row, std::max(option.rect.width(), 320))};
}

int IntakeMailDelegate::heightOf(const IntakeEmailRow& row, int width) const {
    // The key holds what can change the height: the width, the wrapping status, the presence of a
    // detail line, the numbers of file and link lines, and the button. Subject and names are
    // elided to one line and so are left out. Anything new that affects the height has to be added
    // here, or rows would get a stale one.
    HeightKey key{width,
                  row.status(),
                  row.hasDetail(),
                  row.files.size(),
                  row.links.size(),
                  row.state().button.value_or(QString())};
    if (const auto found = heights.find(key); found != heights.end()) return found->second;
    // Bounded: widths seen while a window is dragged wider would otherwise pile up.
    if (heights.size() >= 4096) heights.clear();
    // Counts the layouts really computed; answers from the cache do not raise it.
    ++measured;
    const int height = IntakeRowLayout::of(row, width).height;
    heights.emplace(std::move(key), height);
    return height;
}

void IntakeMailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const IntakeEmailRow* row = rowOf(index);
    if (!row) return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Layout rectangles start at the row's top left, so the painter's origin is moved there.
    p.translate(option.rect.topLeft());
    const int width = option.rect.width();
    const IntakeRowLayout layout = IntakeRowLayout::of(*row, width);
    const IntakeRowState state = row->state();
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(Theme::accent(), 2));
        p.drawRoundedRect(QRectF(1, 1, width - 2, layout.height - 2), 6, 6);
    }

    p.drawPixmap(layout.icon, symbolPixmap(state.symbol, intakeToneColor(state.icon), layout.icon.width(), ratio));

    const QFont subjectFont = IntakeRowLayout::subjectFont();
    const QFont small = IntakeRowLayout::smallFont();
    p.setFont(subjectFont);
    p.setPen(Theme::foreground());
    p.drawText(layout.subject, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(subjectFont).elidedText(row->subject(), Qt::ElideRight, layout.subject.width()));
    p.setFont(small);
    const QFontMetrics smallMetrics(small);
    if (layout.detail) {
        p.setPen(Theme::mutedForeground());
        p.drawText(*layout.detail, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   smallMetrics.elidedText(row->detail(), Qt::ElideRight, layout.detail->width()));
    }
    for (std::size_t i = 0; i < row->files.size() && i < layout.files.size(); ++i) {
        const IntakeFileLine& file = row->files[i];
        const QRect line = layout.files[i];
        const QColor ink = file.document ? Theme::accent() : Theme::foreground();
        // A file the library does not hold is drawn faded. Opacity is painter state, so it is set
        // back to 1 at the end of each pass; otherwise the links and the status would fade as
        // well.
        p.setOpacity(file.document ? 1.0 : 0.6);
        p.drawPixmap(QRect(line.left(), line.top() + (line.height() - 12) / 2, 12, 12),
                     symbolPixmap(QStringLiteral("doc.richtext"), ink, 12, ratio));
        p.setPen(ink);
        const QRect text = line.adjusted(18, 0, 0, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   smallMetrics.elidedText(file.name, Qt::ElideMiddle, text.width()));
        p.setOpacity(1.0);
    }
    for (std::size_t i = 0; i < row->links.size() && i < layout.linkTexts.size(); ++i) {
        const QRect line = layout.linkTexts[i];
        p.drawPixmap(QRect(line.left(), line.top() + (line.height() - 11) / 2, 11, 11),
                     symbolPixmap(QStringLiteral("link"), Theme::mutedForeground(), 11, ratio));
        p.setPen(Theme::foreground());
        // 11 for the icon plus a gap of 8.
        const QRect text = line.adjusted(19, 0, 0, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   smallMetrics.elidedText(row->links[i].text(), Qt::ElideMiddle, text.width()));
        if (layout.linkButtons[i]) paintButton(p, *layout.linkButtons[i], QStringLiteral("Open"), false, true);
    }

    // The dividing line goes between rows, so the last row has none.
    if (index.row() + 1 < index.model()->rowCount())
        p.fillRect(QRect(0, option.rect.height() - 1, width, 1), Theme::border());
    p.setPen(intakeToneColor(state.status));
    p.drawText(layout.status, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, row->status());
    // The layout sets its button only when the row's state has one, so the title can be
    // dereferenced here.
    if (layout.button) paintButton(p, *layout.button, *state.button, true, !row->busy);
    if (option.state & QStyle::State_HasFocus)
        if (const std::optional<QRect> part = intakeActionRect(*row, layout, focused)) {
            p.setPen(QPen(Theme::accent(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(*part).adjusted(-2, -2, 2, 2), 6, 6);
        }
    p.restore();
}

IntakeRowHit IntakeMailDelegate::actionAt(const IntakeEmailRow& row, int width, QPoint at) {
    const IntakeRowHit hit = intakeRowHit(row, IntakeRowLayout::of(row, width), at);
    if (hit.kind == IntakeRowHit::Kind::file && !row.files[hit.index].document) return {};
    if (hit.kind == IntakeRowHit::Kind::button && row.busy) return {};
    return hit;
}

QString IntakeMailDelegate::tooltipAt(const IntakeEmailRow& row, int width, QPoint at) {
    // Uses the unfiltered hit, since a file not yet in the library and a blocked button are the
    // parts whose tooltips explain why they do not act.
    const IntakeRowHit hit = intakeRowHit(row, IntakeRowLayout::of(row, width), at);
    switch (hit.kind) {
    case IntakeRowHit::Kind::file:
        return row.files[hit.index].tooltip();
    case IntakeRowHit::Kind::link:
        return QString::fromStdString(row.links[hit.index].link.url.text);
    case IntakeRowHit::Kind::button:
        return row.buttonTooltip().value_or(QString());
    case IntakeRowHit::Kind::none:
        break;
    }
    // The subject may be elided in the row, so its tooltip gives the full text.
    return IntakeRowLayout::of(row, width).subject.contains(at) ? row.subject() : QString();
}

bool IntakeMailDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    // Acts on the release of the left button; returning false leaves other events to the view.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const IntakeEmailRow* row = rowOf(index);
    if (!row) return false;
    // The mouse position is in the view's coordinates: a release at y 130 on a row that starts at
    // 100 is tested at 30.
    const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
    const IntakeRowHit hit = actionAt(*row, option.rect.width(), at);
    if (hit.kind == IntakeRowHit::Kind::none) return false;
    act(*row, hit);
    return true;
}

// Checks documents and busy again, so an action that did not come through actionAt() cannot open a
// missing document or start a second import. It does not check openable: the hit test and the
// action list yield only links that are.
void IntakeMailDelegate::act(const IntakeEmailRow& row, const IntakeRowHit& action) {
    switch (action.kind) {
    case IntakeRowHit::Kind::file:
        if (action.index < row.files.size() && row.files[action.index].document)
            emit openDocument(*row.files[action.index].document);
        return;
    case IntakeRowHit::Kind::link:
        if (action.index < row.links.size()) emit openLink(row.links[action.index].link);
        return;
    case IntakeRowHit::Kind::button:
        if (!row.busy) emit importHeld(QString::fromStdString(row.email.id));
        return;
    case IntakeRowHit::Kind::none:
        return;
    }
}

bool IntakeMailDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    const IntakeEmailRow* row = rowOf(index);
    if (!row || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = tooltipAt(*row, option.rect.width(), event->pos() - option.rect.topLeft());
    // An empty tip has to hide the previous one, which would otherwise stay while the pointer
    // moves over blank parts of the row.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

} // namespace qor

#include "moc_IntakeMailDelegate.cpp"
