/*
 * Turns the calendar's events into a flat vector of header and row entries, then draws them and
 * takes clicks and keys on them. An input enters through CalendarEventList::show, which has
 * calendarListEntries work out the texts and flags and hands the result to the model, where
 * painting, hit testing and key handling read it. The delegate casts the index's model and draws
 * straight from its entries, not from data(). Row geometry comes from the constants and from
 * parts(), shared by drawing and clicking, so a change of layout has to keep both in step. The
 * list changes no event itself: it emits signals, and a new look arrives with the next show.
 */
#include "calendarpage/CalendarEventList.h"

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "calendarkit/CalendarEventsLogic.h"
#include "controls/Checkbox.h"
#include "helpers/CalendarLogic.h"

#include <theme/Theme.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace qor {

namespace {

constexpr int headerHeight = 40;
constexpr int actionSize = 28;
constexpr int lineHeight = 16;

QFont titleFont() { return appFont(14, QFont::Medium); }
QFont headerFont() { return appFont(14, QFont::DemiBold); }
QFont captionMedium() { return appFont(12, QFont::Medium); }

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// Only open groups are coloured by their horizon. The later horizon leaves the switch and gets the
// same muted colour as the groups that are not open.
QColor headerColour(const CalendarEventGroup& group) {
    if (group.kind != CalendarEventGroup::Case::open) return Theme::mutedForeground();
    switch (group.horizon) {
    case CalendarEventHorizon::overdue:
        return Theme::destructive();
    case CalendarEventHorizon::today:
        return Theme::warning();
    case CalendarEventHorizon::thisWeek:
        return Theme::accent();
    case CalendarEventHorizon::thisMonth:
        return Theme::success();
    case CalendarEventHorizon::later:
        break;
    }
    return Theme::mutedForeground();
}

QColor priorityColour(std::int64_t priority) {
    switch (priority) {
    case 1:
        return Theme::destructive();
    case 2:
        return Theme::warning();
    case 3:
        return Theme::accent();
    default:
        return Theme::mutedForeground();
    }
}

struct Badge {
    QString icon, text;
    QColor tint;
};

// The order matters: paintRow draws the badges from the front and stops at the first one that does
// not fit, so the priority is the last to go.
std::vector<Badge> badgesOf(const CalendarEvent& event) {
    std::vector<Badge> badges;
    if (event.priority)
        badges.push_back(
            {QStringLiteral("flag"), QStringLiteral("P%1").arg(*event.priority), priorityColour(*event.priority)});
    if (event.recurrence)
        badges.push_back({QStringLiteral("repeat"), repeatLabel(event.recurrence->rule, event.recurrence->interval),
                          Theme::accent()});
    if (event.status() == EventStatus::acknowledged)
        badges.push_back({QStringLiteral("eye"), QStringLiteral("Acknowledged"), Theme::mutedForeground()});
    return badges;
}

// The sum mirrors paintBadge: 6 of padding, a 9 pixel icon, a gap of 2, the text and 6 of padding.
// A text 14 pixels wide makes a badge of 37. Change the offsets in both places.
int badgeWidth(const Badge& badge) {
    return 6 + 9 + 2 + QFontMetrics(captionMedium()).horizontalAdvance(badge.text) + 6;
}

void paintBadge(QPainter& painter, const QRect& rect, const Badge& badge, qreal ratio) {
    // The inset of half a pixel puts the one pixel outline on pixel centres, so it stays sharp and
    // inside the rectangle.
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, withAlpha(badge.tint, 0.1));
    painter.setPen(QPen(withAlpha(badge.tint, 0.3), 1));
    painter.drawPath(capsule);
    painter.drawPixmap(QRect(rect.left() + 6, rect.center().y() - 4, 9, 9),
                       symbolPixmap(badge.icon, badge.tint, 9, ratio));
    painter.setPen(badge.tint);
    painter.setFont(captionMedium());
    painter.drawText(rect.adjusted(6 + 9 + 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, badge.text);
}

int extraLines(const CalendarListEntry& entry) {
    return (entry.originally.isEmpty() ? 0 : 1) + (entry.paid.isEmpty() ? 0 : 1);
}

// Padding, the action line, a gap, the second line with its extra lines, and padding. The second
// line takes at least 24, the height of the open button. So a plain row is 12 + 28 + 6 + 24 + 12 =
// 82 high, one extra line makes it 92 and two make it 110.
int rowHeight(const CalendarListEntry& entry) {
    return 12 + actionSize + 6 + std::max(24, (1 + extraLines(entry)) * lineHeight + 2 * extraLines(entry)) + 12;
}

QString paidLine(const CalendarEvent& event, const QDateTime& now) {
    // The state is tested before paidBy is read through it. An empty result means that the row
    // gets no paid line and no height for one.
    if (event.status() != EventStatus::completed || !event.state || !event.state->paidBy) return {};
    const EventPayment& payment = *event.state->paidBy;
    QString line = QStringLiteral("Paid");
    // Without a payment date the line is "Paid: " and the description; with one, the day stands
    // between "Paid" and the colon.
    if (!payment.date.empty()) line += u' ' + calendarDayText(qtext(payment.date), now);
    return line + QStringLiteral(": ") + qtext(payment.description);
}

} // namespace

std::vector<std::pair<CalendarEventGroup, std::vector<CalendarEvent>>>
eventsByGroup(const std::vector<CalendarEvent>& visible, const QDateTime& now) {
    std::vector<std::pair<CalendarEventGroup, std::vector<CalendarEvent>>> groups;
    // Seeding with every group of all() fixes the section order before any event is placed,
    // whatever order the events come in.
    for (const CalendarEventGroup& group : CalendarEventGroup::all())
        groups.emplace_back(group, std::vector<CalendarEvent>{});
    for (const CalendarEvent& event : visible) {
        const CalendarEventGroup group(event, now);
        // An event goes to the first group equal to its own. One whose group equals none from
        // all() would be left out of the list.
        for (auto& [kind, members] : groups)
            if (kind == group) {
                members.push_back(event);
                break;
            }
    }
    // Empty groups can go only now, as the loop above needs them all as targets.
    std::erase_if(groups, [](const auto& group) { return group.second.empty(); });
    return groups;
}

// Builds the rows in one of two shapes. Flat input gives one row per event in the given order and
// ignores the collapsed set; otherwise each group gives a header, followed by its rows if it is
// not collapsed. The same lambda makes the rows of both, so they differ only in how overdue is
// found.
std::vector<CalendarListEntry> calendarListEntries(const CalendarListInput& input, const QDateTime& now) {
    std::vector<CalendarListEntry> entries;
    const auto row = [&](const CalendarEvent& event, bool overdue) {
        CalendarListEntry made;
        made.event = event;
        const QString key = qtext(event.key());
        // Without a selected set the list is not in selection mode and no row counts as selected.
        made.selected = input.selected && input.selected->contains(key);
        // An empty optional equals no key, so nothing is focused then. This mark comes from the
        // host and is separate from the view's current index.
        made.focused = input.focused == key;
        std::tie(made.status, made.dateLine) = rowTexts(event, now);
        made.overdue = overdue;
        if (event.cents) made.amount = ledgerMoneyText(*event.cents, false);
        // Shown only for an event whose due date differs from the occurrence it stands for; an
        // event without an occurrence has no such line.
        if (!event.occurrence.empty() && event.occurrence != event.dueDate)
            made.originally = QStringLiteral("Originally: ") + calendarDayText(qtext(event.occurrence), now);
        made.paid = paidLine(event, now);
        return made;
    };
    // With no headers around them, each row has to work out its own group to know whether it is
    // overdue.
    if (input.flat) {
        for (const CalendarEvent& event : input.visible) {
            const CalendarEventGroup group(event, now);
            entries.push_back(row(event, group.kind == CalendarEventGroup::Case::open &&
                                             group.horizon == CalendarEventHorizon::overdue));
        }
        return entries;
    }
    for (const auto& [group, members] : eventsByGroup(input.visible, now)) {
        CalendarListEntry header;
        header.header = group;
        header.count = static_cast<int>(members.size());
        // Sections are remembered by title, the same text that sectionToggled sends, so a host can
        // put the signal's title straight into the collapsed set.
        header.collapsed = input.collapsed.contains(group.title());
        entries.push_back(header);
        // The header stays, with its full count, so that a collapsed section can be opened again.
        if (header.collapsed) continue;
        const bool overdue =
            group.kind == CalendarEventGroup::Case::open && group.horizon == CalendarEventHorizon::overdue;
        for (const CalendarEvent& event : members) entries.push_back(row(event, overdue));
    }
    return entries;
}

// Entries and mode change inside one reset, so a view never sees new rows with the old mode. The
// reset invalidates indexes, and references got from entry() end here too.
void CalendarEventListModel::setEntries(std::vector<CalendarListEntry> entries, bool selecting) {
    beginResetModel();
    entries_ = std::move(entries);
    selecting_ = selecting;
    endResetModel();
}

int CalendarEventListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant CalendarEventListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CalendarListEntry& row = entry(index.row());
    // The delegate draws without these texts; they serve assistive tools and the view's own search
    // by typed letters. A header reads as its title and count, a row as title, amount, status and
    // date, with empty amount and date left out.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (row.header) return QStringLiteral("%1, %2").arg(row.header->title()).arg(row.count);
        QStringList parts{qtext(row.event.title)};
        if (!row.amount.isEmpty()) parts << row.amount;
        parts << row.status;
        if (!row.dateLine.isEmpty()) parts << row.dateLine;
        return parts.join(QStringLiteral(", "));
    }
    if (role == Qt::AccessibleDescriptionRole && row.header)
        return row.collapsed ? QStringLiteral("Collapsed") : QStringLiteral("Expanded");
    // Headers and lists outside selection mode give no check state at all, rather than an
    // unchecked one.
    if (role == Qt::CheckStateRole && selecting_ && !row.header) return row.selected ? Qt::Checked : Qt::Unchecked;
    return {};
}

// The single source of the click places: paintRow draws at them and mouseReleaseEvent tests
// against them. A part that the row does not have stays a null rectangle, which contains no point,
// so callers need no further test. A header has none of them.
CalendarRowParts CalendarEventDelegate::parts(const QRect& rect, const CalendarListEntry& entry, bool selecting) {
    CalendarRowParts parts;
    if (entry.header) return parts;
    const QRect inner = rect.adjusted(4, 12, -4, -12);
    const int lineTop = inner.top();
    if (selecting) parts.checkbox = QRect(inner.left(), lineTop, Checkbox::box + 2 * Checkbox::reach, actionSize);
    // QRect::right() is the last pixel inside, hence the + 1. In a row from x 0 and 400 wide,
    // inner ends at 395 and this button covers 368 to 395. Dismiss then covers 338 to 365 and
    // Complete 308 to 335.
    parts.more = QRect(inner.right() - actionSize + 1, lineTop, actionSize, actionSize);
    if (entry.event.isOpen()) {
        parts.dismiss = parts.more.translated(-(actionSize + 2), 0);
        parts.complete = parts.dismiss.translated(-(actionSize + 2), 0);
    }
    // Line 2: symbol, kind title, then the open button.
    const QFontMetrics caption(appCaptionFont());
    const int kindWidth = 11 + 8 + caption.horizontalAdvance(qtext(entry.event.kindTitle())) + 8;
    const QString openLabel = entry.event.isManual() ? QStringLiteral("Edit") : QStringLiteral("Source");
    parts.open =
        QRect(inner.left() + kindWidth, lineTop + actionSize + 6, 12 + 4 + caption.horizontalAdvance(openLabel), 24);
    return parts;
}

QSize CalendarEventDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the delegate works only on a view whose model is a
    // CalendarEventListModel itself, not a proxy over one.
    const auto* model = static_cast<const CalendarEventListModel*>(index.model());
    const CalendarListEntry& entry = model->entry(index.row());
    return {option.rect.width(), entry.header ? headerHeight : rowHeight(entry)};
}

void CalendarEventDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = static_cast<const CalendarEventListModel*>(index.model());
    const CalendarListEntry& entry = model->entry(index.row());
    // The painter is shared by all rows; save and restore keep the pen, font and render hint of
    // one row from reaching the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (entry.header)
        paintHeader(*painter, option.rect, entry, option.state & QStyle::State_HasFocus);
    else
        paintRow(*painter, option, entry, model->selecting());
    painter->restore();
}

void CalendarEventDelegate::paintHeader(QPainter& painter, const QRect& rect, const CalendarListEntry& entry,
                                        bool focus) const {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), Theme::border());
    const QRect inner = rect.adjusted(4, 10, -4, -10);
    const int chevron = 11;
    painter.save();
    // Moving the origin to the middle of the chevron lets the rotation turn it in place. The
    // symbol points down, and -90 degrees turns it to the right for a collapsed section.
    painter.translate(inner.left() + chevron / 2.0, inner.center().y() + 0.5);
    if (entry.collapsed) painter.rotate(-90);
    painter.drawPixmap(QRectF(-chevron / 2.0, -chevron / 2.0, chevron, chevron).toRect(),
                       symbolPixmap(QStringLiteral("chevron.down"), Theme::mutedForeground(), chevron,
                                    painter.device()->devicePixelRatioF()));
    painter.restore();
    const QString title = entry.header->title();
    painter.setFont(headerFont());
    painter.setPen(headerColour(*entry.header));
    const int titleLeft = inner.left() + chevron + 8;
    const int titleWidth = QFontMetrics(headerFont()).horizontalAdvance(title);
    painter.drawText(QRect(titleLeft, inner.top(), titleWidth + 1, inner.height()), Qt::AlignVCenter, title);
    // The count as a secondary pill.
    const QString count = QString::number(entry.count);
    const QFontMetrics caption(captionMedium());
    const QRect pill(titleLeft + titleWidth + 8, inner.center().y() - 9, caption.horizontalAdvance(count) + 14, 18);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(pill), 9, 9);
    painter.fillPath(capsule, Theme::secondaryFill());
    painter.setPen(Theme::secondaryForeground());
    painter.setFont(captionMedium());
    painter.drawText(pill, Qt::AlignCenter, count);
    if (focus) {
        painter.setPen(QPen(Theme::accent(), 2));
        painter.drawRoundedRect(QRectF(rect).adjusted(1, 2, -1, -2), 4, 4);
    }
}

void CalendarEventDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                                     const CalendarListEntry& entry, bool selecting) const {
    const QRect rect = option.rect;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const bool hovering = option.state & QStyle::State_MouseOver;
    // One background at most: selection first, then the host's focused mark, then hover. The
    // keyboard focus is the outline drawn at the end and can appear over any of them.
    if (selecting && entry.selected)
        painter.fillRect(rect, withAlpha(Theme::accent(), 0.1));
    else if (entry.focused)
        painter.fillRect(rect, withAlpha(Theme::accent(), 0.1));
    else if (hovering)
        painter.fillRect(rect, withAlpha(Theme::muted(), 0.4));
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), Theme::border());
    const CalendarRowParts parts = this->parts(rect, entry, selecting);
    const CalendarEvent& event = entry.event;
    const QRect inner = rect.adjusted(4, 12, -4, -12);
    // The style option tells only that the row is hovered, so the cursor's position is read here
    // to find which button to tint.
    const QPoint pointer = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);

    // Line 1.
    int left = inner.left();
    if (selecting) {
        Checkbox::paint(painter, QRectF(parts.checkbox).center(), Checkbox::look(entry.selected, false));
        left = parts.checkbox.right() + 8;
    }
    // The title and badges end 8 pixels before the leftmost button. That is Complete for an open
    // event, else "More actions". In the 400 pixel row these limits are 300 and 360.
    const int actionsLeft = (parts.complete.isNull() ? parts.more.left() : parts.complete.left()) - 8;
    const std::vector<Badge> badges = badgesOf(event);
    int badgesWidth = 0;
    for (const Badge& badge : badges) badgesWidth += 6 + badgeWidth(badge);
    const QFontMetrics titleMetrics(titleFont());
    // The title gives way to the badges until it is down to 40 pixels. With left at 4, the limit
    // at 300 and 60 pixels of badges it gets 236. Below the minimum the badges lose instead,
    // through the break in the loop further down.
    const int titleRoom = std::max(40, actionsLeft - left - badgesWidth);
    const QString title = titleMetrics.elidedText(qtext(event.title), Qt::ElideRight, titleRoom);
    painter.setFont(titleFont());
    painter.setPen(Theme::foreground());
    painter.drawText(QRect(left, inner.top(), titleRoom, actionSize), Qt::AlignVCenter | Qt::AlignLeft, title);
    // Measured from the elided title, so the badges follow the text directly instead of standing
    // at the end of its room.
    int badgeLeft = left + titleMetrics.horizontalAdvance(title) + 6;
    for (const Badge& badge : badges) {
        const int width = badgeWidth(badge);
        if (badgeLeft + width > actionsLeft) break;
        paintBadge(painter, QRect(badgeLeft, inner.top() + actionSize / 2 - 9, width, 18), badge, ratio);
        badgeLeft += width + 6;
    }
    const auto paintAction = [&](const QRect& place, const QString& icon, const QColor& tint) {
        // Complete and Dismiss are null for an event that is not open.
        if (place.isNull()) return;
        const bool over = hovering && place.contains(pointer);
        if (over) {
            QPainterPath face;
            face.addRoundedRect(QRectF(place), 6, 6);
            painter.fillPath(face, withAlpha(tint, 0.1));
        }
        painter.drawPixmap(QRect(place.center().x() - 6, place.center().y() - 6, 13, 13),
                           symbolPixmap(icon, over ? tint : withAlpha(tint, 0.85), 13, ratio));
    };
    paintAction(parts.complete, QStringLiteral("checkmark"), Theme::success());
    paintAction(parts.dismiss, QStringLiteral("xmark"), Theme::foreground());
    painter.setFont(appFont(18));
    painter.setPen(Theme::mutedForeground());
    painter.drawText(parts.more, Qt::AlignCenter, QStringLiteral("\u00B7\u00B7\u00B7"));

    // Line 2.
    const int lineTop = inner.top() + actionSize + 6;
    const QFontMetrics caption(appCaptionFont());
    const int baseline = lineTop + 4 + caption.ascent();
    painter.drawPixmap(QRect(inner.left(), baseline - 10, 11, 11),
                       symbolPixmap(qtext(event.kindSymbol()), Theme::mutedForeground(), 11, ratio));
    painter.setFont(appCaptionFont());
    painter.setPen(Theme::mutedForeground());
    painter.drawText(QPoint(inner.left() + 11 + 8, baseline), qtext(event.kindTitle()));
    const QString openLabel = event.isManual() ? QStringLiteral("Edit") : QStringLiteral("Source");
    painter.drawPixmap(
        QRect(parts.open.left(), baseline - 10, 12, 12),
        symbolPixmap(event.isManual() ? QStringLiteral("pencil") : QStringLiteral("eye"), Theme::accent(), 12, ratio));
    painter.setPen(Theme::accent());
    painter.drawText(QPoint(parts.open.left() + 16, baseline), openLabel);
    // From here on, after is the left limit for the due texts and extra lines; the amount pushes
    // it further right.
    int after = parts.open.right() + 8;
    if (!entry.amount.isEmpty()) {
        painter.setFont(captionMedium());
        painter.setPen(Theme::mutedForeground());
        drawTabularText(painter,
                        QRect(after, lineTop + 4, tabularWidth(captionMedium(), entry.amount), caption.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, entry.amount);
        after += tabularWidth(captionMedium(), entry.amount) + 8;
    }
    // The due texts at the trailing edge, the extra lines under them.
    const QFontMetrics medium(captionMedium());
    const int right = inner.right();
    // The due texts are laid out from the right. The date line keeps its full width and the status
    // is elided into what is left. With right at 395, a date 60 wide and after at 200, the status
    // ends at 329 and has 129 pixels. Without a date line it ends at 395.
    const int secondWidth = caption.horizontalAdvance(entry.dateLine);
    painter.setFont(appCaptionFont());
    painter.setPen(Theme::mutedForeground());
    painter.drawText(QPoint(right - secondWidth, baseline), entry.dateLine);
    painter.setFont(captionMedium());
    painter.setPen(entry.overdue ? Theme::destructive() : Theme::foreground());
    const int firstRight = right - secondWidth - (entry.dateLine.isEmpty() ? 0 : 6);
    const QString first = medium.elidedText(entry.status, Qt::ElideRight, std::max(0, firstRight - after));
    painter.drawText(QPoint(firstRight - medium.horizontalAdvance(first), baseline), first);
    // The step of lineHeight + 2 is what rowHeight reserves for each extra line. An empty line is
    // skipped without a gap, so a lone paid line moves up to the first place.
    int extra = baseline + lineHeight + 2;
    painter.setFont(appCaptionFont());
    for (const auto& [line, colour] :
         {std::pair{entry.originally, Theme::mutedForeground()}, std::pair{entry.paid, Theme::success()}}) {
        if (line.isEmpty()) continue;
        painter.setPen(colour);
        const QString shown = caption.elidedText(line, Qt::ElideRight, std::max(0, right - after));
        painter.drawText(QPoint(right - caption.horizontalAdvance(shown), extra), shown);
        extra += lineHeight + 2;
    }
    if (option.state & QStyle::State_HasFocus) {
        painter.setPen(QPen(Theme::accent(), 2));
        painter.drawRoundedRect(QRectF(rect).adjusted(1, 2, -1, -1), 4, 4);
    }
}

CalendarEventList::CalendarEventList(QWidget* parent) : QListView(parent), model_(new CalendarEventListModel(this)) {
    setObjectName(QStringLiteral("calendar.events"));
    setAccessibleName(QStringLiteral("Events"));
    setModel(model_);
    setItemDelegate(new CalendarEventDelegate(this));
    // Moves must arrive with no button held, or the buttons would not light up under the pointer.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Selection lives in the entries, set by the host's input. The view keeps only a current
    // index, which the keys act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by pixel also makes the offset that show() saves a pixel position.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// The model reset drops the current index and may move the scroll position, so both are saved
// before and put back after. The current index returns by row number, not by event, and only if
// that row still exists.
void CalendarEventList::show(const CalendarListInput& input, const QDateTime& now) {
    const int scrolled = verticalScrollBar()->value();
    const QModelIndex current = currentIndex();
    // The presence of the set decides the mode: an empty set still means selection mode, with
    // nothing chosen yet.
    model_->setEntries(calendarListEntries(input, now), input.selected.has_value());
    if (current.isValid() && current.row() < model_->rowCount()) setCurrentIndex(model_->index(current.row()));
    // This comes last because setting the current index can scroll its row into view.
    verticalScrollBar()->setValue(scrolled);
}

// Events in a collapsed section have no row, so they give -1 as well.
int CalendarEventList::rowOf(const QString& key) const {
    const auto& entries = model_->entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].header && qtext(entries[i].event.key()) == key) return static_cast<int>(i);
    return -1;
}

QSize CalendarEventList::sizeHint() const { return {480, 400}; }

int CalendarEventList::contentHeight() const {
    int height = 0;
    // Uses the same heights as the delegate's sizeHint, and the two have to agree. A header with
    // two plain rows gives 40 + 82 + 82 = 204.
    for (const CalendarListEntry& entry : model_->entries()) height += entry.header ? headerHeight : rowHeight(entry);
    return height;
}

// A press only moves the current row, and the base class is not called; the actions wait for the
// release.
void CalendarEventList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) setCurrentIndex(index);
    event->accept();
}

void CalendarEventList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    // Moving inside one row can change which button is under the pointer, so the view is redrawn
    // on each move.
    viewport()->update();
}

void CalendarEventList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    const CalendarListEntry& entry = model_->entry(index.row());
    if (entry.header) {
        // The flag is the state the section has now, before the toggle, not the one asked for.
        // activate() sends it the same way.
        emit sectionToggled(entry.header->title(), entry.collapsed);
        return;
    }
    const CalendarRowParts parts = CalendarEventDelegate::parts(visualRect(index), entry, model_->selecting());
    // A copy, because a slot may call show() and replace the entries while this event is still in
    // use.
    const CalendarEvent row = entry.event;
    // The parts are tested before the row as a whole. A click beside them toggles the row in
    // selection mode; outside it, nothing is emitted.
    if (parts.checkbox.contains(at))
        emit selectionToggled(qtext(row.key()));
    else if (parts.complete.contains(at))
        emit statusChosen(row, EventStatus::completed);
    else if (parts.dismiss.contains(at))
        emit statusChosen(row, EventStatus::dismissed);
    else if (parts.more.contains(at))
        emit menuRequested(row, viewport()->mapToGlobal(parts.more.bottomLeft()));
    else if (parts.open.contains(at))
        emit openRequested(row.id);
    else if (model_->selecting())
        emit selectionToggled(qtext(row.key()));
}

void CalendarEventList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // Section headers have no menu.
    if (!index.isValid() || model_->entry(index.row()).header) return;
    emit menuRequested(model_->entry(index.row()).event, event->globalPos());
}

// The keyboard's counterpart to a click. Unlike a click beside the buttons, it opens the event
// when not in selection mode. The row must exist, as entry() does not check it.
void CalendarEventList::activate(int row) {
    const CalendarListEntry& entry = model_->entry(row);
    if (entry.header)
        emit sectionToggled(entry.header->title(), entry.collapsed);
    else if (model_->selecting())
        emit selectionToggled(qtext(entry.event.key()));
    else
        emit openRequested(entry.event.id);
}

void CalendarEventList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() && index.row() < model_->rowCount()) {
        const CalendarListEntry& entry = model_->entry(index.row());
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            activate(index.row());
            return;
        }
        // Only manual events can be deleted from here. For others, and for headers, the key goes
        // on to the base class.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !entry.header &&
            entry.event.isManual()) {
            emit deleteRequested(entry.event);
            return;
        }
        if (event->key() == Qt::Key_Menu && !entry.header) {
            // There is no pointer position to use, so the menu opens at the row's lower left
            // corner, in global coordinates like the other menu requests.
            emit menuRequested(entry.event, viewport()->mapToGlobal(visualRect(index).bottomLeft()));
            return;
        }
    }
    // Keys not taken above, such as the arrows, keep the list view's own handling.
    QListView::keyPressEvent(event);
}

} // namespace qor

#include "moc_CalendarEventList.cpp"
