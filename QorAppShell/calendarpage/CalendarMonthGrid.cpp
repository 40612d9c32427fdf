/*
 * Draws a month of day cells in one custom-painted widget and wraps it with a header that steps
 * through the months. The inner grid holds a copy of what it was last given and only reports
 * clicks and keys; the outer widget owns the month, the selection and the source lists, and its
 * refresh rebuilds the entries and passes everything down through show. Painting, clicks and
 * tooltips share the same geometry methods, so what is drawn and what reacts stay in step. Changes
 * made by the user emit selectedDayChanged, while setSelectedDay from the host does not.
 */
#include "calendarpage/CalendarMonthGrid.h"

#include "appcore/CommandKeys.h"
#include "appcore/LedgerText.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "helpers/CalendarLogic.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// The chips and the line under them have fixed heights, so a taller font would need larger values
// here.
constexpr int chipHeight = 20;
// The line that counts the entries left out: one line of the chips' font.
constexpr int moreHeight = 16;

QColor alpha(QColor colour, qreal value) {
    colour.setAlphaF(value);
    return colour;
}

struct ChipLook {
    QColor ink, fill;
    QString symbol;
};

ChipLook lookOf(const GridEntry& entry) {
    if (entry.state) switch (*entry.state) {
        case CalendarEntryState::overdue:
            return {Theme::destructiveText(), alpha(Theme::destructive(), 0.06),
                    QStringLiteral("exclamationmark.circle")};
        case CalendarEntryState::nextRepeat:
            return {Theme::mutedForeground(), Theme::muted(), QStringLiteral("repeat")};
        case CalendarEntryState::completed:
            return {Theme::mutedForeground(), Theme::muted(), QString()};
        case CalendarEntryState::dismissed:
            return {Theme::mutedForeground(), Theme::muted(), QStringLiteral("xmark")};
        }
    if (entry.todo) return {Theme::foreground(), Theme::muted(), QString()};
    return {Theme::accent(), alpha(Theme::accent(), 0.12), QString()};
}

// A first of the month that belongs to a neighbouring month also names that month, which marks
// where the leading or trailing days change over.
QString dayNumber(const QDate& day, bool inMonth) {
    if (inMonth || day.day() != 1) return QString::number(day.day());
    return formatDateSkeleton(day, "MMMd");
}

// entriesOf returns a reference, so a day without entries needs an empty list that outlives the
// call.
const std::vector<GridEntry> noEntries;

} // namespace

CalendarDayGrid::CalendarDayGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendar.monthGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Replaces everything the grid shows. cells_ is worked out here, so a new month or locale takes
// effect only through another call. The cells are not widgets of their own, so the selected day is
// read out through this widget's accessible description, which is empty without a selection.
void CalendarDayGrid::show(const QDate& shown, const std::optional<QDate>& day,
                           std::map<QString, std::vector<GridEntry>> entries) {
    month = shown;
    selected = day;
    days = std::move(entries);
    cells_ = monthDays(month, QLocale().firstDayOfWeek());
    setAccessibleName(QStringLiteral("Days of %1").arg(monthTitle(month)));
    QString description;
    if (selected)
        description =
            dayAccessibilityLabel(*selected, static_cast<int>(entriesOf(*selected).size()), QDate::currentDate());
    setAccessibleDescription(description);
    update();
}

const std::vector<GridEntry>& CalendarDayGrid::entriesOf(const QDate& day) const {
    // The key must be made by the same function whose format the entries' day texts follow, or the
    // lookup finds nothing.
    const auto found = days.find(calendarDayString(day.startOfDay()));
    return found == days.end() ? noEntries : found->second;
}

// Edges are computed from the full size instead of a fixed cell width, so neighbours meet without
// gaps and the last column ends at the widget's edge. At a width of 100, column 2 spans 28 to 42
// and column 3 spans 42 to 57, one pixel wider.
QRect CalendarDayGrid::cellRect(int index) const {
    // Before the first show there are no rows, and the division below needs at least one.
    const int count = std::max(1, rows());
    const int column = index % 7, row = index / 7;
    const int left = width() * column / 7, right = width() * (column + 1) / 7;
    const int top = height() * row / count, bottom = height() * (row + 1) / count;
    return QRect(left, top, right - left, bottom - top);
}

// The offsets repeat the head that paintEvent draws: 10 of margin, 16 for the weekday name in the
// first row, and 24 for the number. Chip 0 therefore starts 52 below the cell's top in the first
// row and 36 below it in the others, and each further chip 22 lower. Change both places together.
QRect CalendarDayGrid::chipRect(int index, int chip) const {
    const QRect cell = cellRect(index);
    const int headHeight = (index < 7 ? 16 : 0) + 24;
    const int top = cell.top() + 10 + headHeight + 2 + chip * (chipHeight + 2);
    return QRect(cell.left() + 4, top, cell.width() - 8, chipHeight);
}

// Decides how many chips a cell has room for and whether a line counts the rest. In a lower row
// three chips need 36 + 66 - 2 = 100 pixels. In a cell 97 high they don't fit; two chips and the
// line need 36 + 44 + 16 = 96, so the cell shows two and "+1 more".
CalendarDayGrid::Shown CalendarDayGrid::shownIn(int index) const {
    const QRect cell = cellRect(index);
    const int count = static_cast<int>(entriesOf(cells_[static_cast<std::size_t>(index)]).size());
    const int top = chipRect(index, 0).top();
    // The chips and, when some are left out, the line under them, within the cell.
    const auto fits = [&](int chips, bool more) {
        return top + chips * (chipHeight + 2) + (more ? moreHeight : -2) <= cell.bottom() + 1;
    };
    Shown shown;
    // Up to three entries are shown without the line when they fit. The -2 in the check drops the
    // gap after the last chip.
    if (count < 4 && fits(count, false)) {
        shown.chips = count;
        return shown;
    }
    // From here on an entry is left out, so each try must also leave room for the line. The count
    // may fall to zero chips with the line alone.
    shown.chips = chipsShown(count);
    while (shown.chips > 0 && !fits(shown.chips, true)) --shown.chips;
    // Not even the line fits, so the cell shows its head and nothing else.
    if (!fits(shown.chips, true)) return {};
    shown.more = moreText(count, shown.chips);
    shown.moreRect = QRect(cell.left() + 4, top + shown.chips * (chipHeight + 2), cell.width() - 8, moreHeight);
    return shown;
}

// Draws each cell from back to front: selection tint, frame, head, chips, then the counting line.
// The rounded outline comes last, over the cells' frames.
void CalendarDayGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    const QDate today = QDate::currentDate();
    const QFont caption = appCaptionFont();
    const QFont chipFont = appFont(12, QFont::Medium);
    const QFontMetrics captionMetrics(caption), chipMetrics(chipFont);
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        const QDate& day = cells_[static_cast<std::size_t>(i)];
        const QRect cell = cellRect(i);
        const bool isSelected = selected && *selected == day;
        // The year is compared too, since month numbers repeat from year to year.
        const bool inMonth = day.month() == month.month() && day.year() == month.year();
        if (isSelected) painter.fillRect(cell, alpha(Theme::accent(), 0.08));
        painter.setPen(isSelected ? QPen(Theme::accent(), 2) : QPen(Theme::border(), 0.5));
        // The frame is inset by half its pen's width, so the stroke stays inside the cell and a
        // neighbour drawn later does not cover half of it.
        painter.drawRect(QRectF(cell).adjusted(isSelected ? 1 : 0.25, isSelected ? 1 : 0.25, isSelected ? -1 : -0.25,
                                               isSelected ? -1 : -0.25));
        int top = cell.top() + 10;
        // Set again for each cell, because the chips of the cell before leave their own font on
        // the painter.
        painter.setFont(caption);
        // The first seven cells carry the weekday names, so there is no separate header row to
        // keep aligned.
        if (i < 7) {
            painter.setPen(Theme::mutedForeground());
            painter.drawText(QRect(cell.left(), top, cell.width(), 14), Qt::AlignCenter,
                             formatDateSkeleton(day, "EEE").toUpper());
            top += 16;
        }
        const QString number = dayNumber(day, inMonth);
        // At least 24 wide for today's circle, and wider for a text such as a month name with its
        // day.
        const int numberWidth = std::max(24, tabularWidth(caption, number) + 8);
        const QRect numberRect(cell.center().x() - numberWidth / 2, top, numberWidth, 24);
        if (day == today) {
            painter.setBrush(Theme::accent());
            painter.setPen(Qt::NoPen);
            // Trims a widened rectangle back to the circle: at a width of 30, 3 are taken off each
            // side.
            painter.drawEllipse(numberRect.adjusted((numberWidth - 24) / 2, 0, -(numberWidth - 24) / 2, 0));
            // If the brush stayed set, drawRect would fill the frames of the following cells with
            // the accent colour.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(Theme::accentForeground());
        } else {
            painter.setPen(inMonth ? Theme::foreground() : Theme::mutedForeground());
        }
        drawTabularText(painter, numberRect, Qt::AlignCenter, number);
        const std::vector<GridEntry>& entries = entriesOf(day);
        const Shown shown = shownIn(i);
        // shownIn never gives more chips than the day has entries, so the index stays in range.
        for (int chip = 0; chip < shown.chips; ++chip) {
            const GridEntry& entry = entries[static_cast<std::size_t>(chip)];
            const QRect place = chipRect(i, chip);
            const ChipLook look = lookOf(entry);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(place), 4, 4);
            painter.fillPath(shape, look.fill);
            int left = place.left() + 4;
            if (!look.symbol.isEmpty()) {
                painter.drawPixmap(QRect(left, place.center().y() - 4, 9, 9),
                                   symbolPixmap(look.symbol, look.ink, 9, ratio));
                // The title starts after the 9 pixel symbol and a gap of 2.
                left += 11;
            }
            QFont font = chipFont;
            font.setStrikeOut(entry.state == CalendarEntryState::completed);
            painter.setFont(font);
            painter.setPen(look.ink);
            const QRect textRect(left, place.top(), place.right() - left - 2, place.height());
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                             chipMetrics.elidedText(entry.title, Qt::ElideRight, textRect.width()));
        }
        if (!shown.more.isEmpty()) {
            painter.setFont(chipFont);
            painter.setPen(Theme::mutedForeground());
            painter.drawText(shown.moreRect, Qt::AlignCenter, shown.more);
        }
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(QPen(hasFocus() ? Theme::accent() : Theme::border(), hasFocus() ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

// Looks for a chip first and falls back to its day, so a click on the counting line or on the head
// counts as a click on the day.
void CalendarDayGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        if (!cellRect(i).contains(at)) continue;
        const std::vector<GridEntry>& entries = entriesOf(cells_[static_cast<std::size_t>(i)]);
        for (int chip = 0; chip < shownIn(i).chips; ++chip)
            if (chipRect(i, chip).contains(at)) {
                emit entryClicked(entries[static_cast<std::size_t>(chip)]);
                return;
            }
        emit dayClicked(cells_[static_cast<std::size_t>(i)]);
        // Stops here because a handler may already have replaced the cells through show.
        return;
    }
}

// Only reports the wish to move, in days: a row is a week, so up and down are 7. Other keys go to
// the base class, which lets a parent handle them.
void CalendarDayGrid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        emit keyMove(-1);
        return;
    case Qt::Key_Right:
        emit keyMove(1);
        return;
    case Qt::Key_Up:
        emit keyMove(-7);
        return;
    case Qt::Key_Down:
        emit keyMove(7);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit keyToggle();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool CalendarDayGrid::event(QEvent* event) {
    // A chip's title is its tooltip.
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
            const std::vector<GridEntry>& entries = entriesOf(cells_[static_cast<std::size_t>(i)]);
            for (int chip = 0; chip < shownIn(i).chips; ++chip)
                if (chipRect(i, chip).contains(at)) {
                    // The painted title may be cut short; the tooltip carries it in full. The text
                    // is set just before the base class shows it.
                    setToolTip(entries[static_cast<std::size_t>(chip)].title);
                    return QWidget::event(event);
                }
        }
        // Away from the chips the text is cleared, or the last chip's title would appear over an
        // empty place.
        setToolTip(QString());
    }
    return QWidget::event(event);
}

// Starts on the current month with nothing selected. The closing refresh needs both the title
// label and the grid, so it comes after they are made.
CalendarMonthGrid::CalendarMonthGrid(QWidget* parent) : QWidget(parent), month_(QDate::currentDate()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    auto* today = makeButton(QStringLiteral("Today"), ButtonVariant::outline, false, header);
    today->setToolTip(QStringLiteral("Show this month"));
    connect(today, &QPushButton::clicked, this, [this] { showMonth(QDate::currentDate()); });
    row->addWidget(today);
    row->addSpacing(16);
    const auto step = [&](const QString& symbol, const QString& help, const QString& label, int by) {
        auto* button = new QPushButton(header);
        styleButton(button, ButtonVariant::ghost, false, true);
        setButtonSymbol(button, symbol);
        button->setToolTip(help);
        button->setAccessibleName(label);
        // Takes the step by value, since this connection outlives the helper's call.
        connect(button, &QPushButton::clicked, this, [this, by] { stepMonth(by); });
        row->addWidget(button);
    };
    step(QStringLiteral("chevron.left"),
         QStringLiteral("Previous month (%1)").arg(CommandKeys::text(QStringLiteral("go.previous"))),
         QStringLiteral("Previous month"), -1);
    step(QStringLiteral("chevron.right"),
         QStringLiteral("Next month (%1)").arg(CommandKeys::text(QStringLiteral("go.next"))),
         QStringLiteral("Next month"), 1);
    row->addSpacing(16);
    title = new QLabel(header);
    title->setObjectName(QStringLiteral("calendar.monthTitle"));
    title->setFont(appFont(20));
    markAccessibleHeading(title);
    row->addWidget(title);
    row->addStretch();
    column->addWidget(header);
    grid_ = new CalendarDayGrid(this);
    connect(grid_, &CalendarDayGrid::dayClicked, this, &CalendarMonthGrid::pickDay);
    connect(grid_, &CalendarDayGrid::keyMove, this, &CalendarMonthGrid::moveSelection);
    connect(grid_, &CalendarDayGrid::keyToggle, this, &CalendarMonthGrid::toggleSelection);
    connect(grid_, &CalendarDayGrid::entryClicked, this, [this](const GridEntry& entry) {
        if (entry.source)
            emit openTodo(*entry.source);
        else
            emit openEvent(entry.eventID);
    });
    column->addWidget(grid_, 1);
    refresh();
}

void CalendarMonthGrid::setEntries(const std::vector<CalendarEvent>& shownEvents, const std::vector<Todo>& shownTodos) {
    events = shownEvents;
    todos = shownTodos;
    refresh();
}

// Works out the entries anew from the kept lists with the present time, so overdue states are as
// of this call. Every change of month, selection or lists must end here to become visible.
void CalendarMonthGrid::refresh() {
    title->setText(monthTitle(month_));
    grid_->show(month_, selected, entriesByDay(gridEntries(events, todos, QDateTime::currentDateTime())));
}

// Follows the host without emitting selectedDayChanged, so a host that answers that signal by
// calling this does not start a loop. A leading or trailing day that is already visible keeps the
// month as it is.
void CalendarMonthGrid::setSelectedDay(const std::optional<QDate>& day) {
    selected = day;
    if (day) {
        const std::vector<QDate> cells = monthDays(month_, QLocale().firstDayOfWeek());
        if (std::find(cells.begin(), cells.end(), *day) == cells.end()) month_ = *day;
    }
    refresh();
}

// The path for the user's changes. An unchanged day returns early, without a redraw or a signal.
void CalendarMonthGrid::select(const std::optional<QDate>& day) {
    if (day == selected) return;
    selected = day;
    refresh();
    emit selectedDayChanged(selected);
}

// Leaves the selection alone, even when the new month does not show it. Any day of the month will
// do, since monthDays starts from the first.
void CalendarMonthGrid::showMonth(const QDate& date) {
    month_ = date;
    refresh();
    announce(this, monthTitle(month_));
}

void CalendarMonthGrid::stepMonth(int months) {
    // addMonths shortens the day where needed, so 31 January plus one month is the last day of
    // February. A step that leaves the range of valid dates keeps the present month.
    const QDate stepped = month_.addMonths(months);
    showMonth(stepped.isValid() ? stepped : month_);
}

// Where a selection starts when there is none in view: today if its month is shown, otherwise the
// first of the month.
QDate CalendarMonthGrid::fallbackDay() const {
    const QDate today = QDate::currentDate();
    if (today.year() == month_.year() && today.month() == month_.month()) return today;
    return QDate(month_.year(), month_.month(), 1);
}

// A selection outside the visible cells is not moved; the key press lands on the fallback day
// instead, so the result is in view.
void CalendarMonthGrid::moveSelection(int days) {
    const std::vector<QDate> cells = monthDays(month_, QLocale().firstDayOfWeek());
    const bool shown = selected && std::find(cells.begin(), cells.end(), *selected) != cells.end();
    const QDate day = shown ? selected->addDays(days) : fallbackDay();
    // From 31 March, one day on is 1 April, and the view changes to April. This also happens for a
    // neighbouring month's day that was already visible. The month is set before select, whose
    // refresh then draws the right one.
    if (day.month() != month_.month() || day.year() != month_.year()) month_ = day;
    select(day);
    refresh();
}

void CalendarMonthGrid::toggleSelection() { select(selected ? std::nullopt : std::optional(fallbackDay())); }

// A second click on the selected day clears it and does not emit picked. Unlike the arrow keys,
// picking a neighbouring month's day leaves the shown month as it is.
void CalendarMonthGrid::pickDay(const QDate& day) {
    if (selected == day) {
        select(std::nullopt);
        return;
    }
    // The day may refer to one of the grid's cells, which select rebuilds, so it must not be read
    // after this call.
    select(day);
    emit picked();
}

PageActionSet CalendarMonthGrid::actions() {
    PageActionSet set;
    // The set can outlive this widget, so its callbacks check a guarded pointer before they act.
    QPointer<CalendarMonthGrid> self(this);
    set.view = QList<PageAction>{PageAction{QStringLiteral("Today"),
                                            [self] {
                                                if (self) self->showMonth(QDate::currentDate());
                                            },
                                            CommandKeys::key(QStringLiteral("view.today")), true}};
    set.previous = PageAction{QStringLiteral("Previous Month"),
                              [self] {
                                  if (self) self->stepMonth(-1);
                              },
                              std::nullopt, true};
    set.next = PageAction{QStringLiteral("Next Month"),
                          [self] {
                              if (self) self->stepMonth(1);
                          },
                          std::nullopt, true};
    return set;
}

void CalendarMonthGrid::changeEvent(QEvent* event) {
    // The first weekday and the day names follow the locale.
    if (event->type() == QEvent::LocaleChange) refresh();
    QWidget::changeEvent(event);
}

} // namespace qor

#include "moc_CalendarMonthGrid.cpp"
