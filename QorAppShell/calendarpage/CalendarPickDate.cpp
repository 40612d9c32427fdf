/*
 * Shows a popup calendar on the event's day and reports the day picked through moveTo. Each change
 * of selection decides anew whether Move is enabled, and Return in the calendar goes through that
 * same button. The popup deletes itself on closing, so it must be created with new and serves one
 * use.
 */
#include "calendarpage/CalendarPickDate.h"

#include "appearance/QorButtonStyle.h"
#include "helpers/CalendarLogic.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

CalendarPickDate::CalendarPickDate(const QString& current, QWidget* parent)
    : QWidget(parent, Qt::Popup), current(current) {
    setAttribute(Qt::WA_DeleteOnClose);
    // 260 for the calendar plus the 12 of margin on each side.
    setFixedWidth(260 + 24);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    calendar_ = new QCalendarWidget(this);
    calendar_->setAccessibleName(QStringLiteral("New date"));
    calendar_->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const auto date = calendarDate(current);
    // A current day that can't be read opens the calendar on today.
    calendar_->setSelectedDate(date ? date->date() : QDate::currentDate());
    column->addWidget(calendar_);
    button = makeButton(QStringLiteral("Move"), ButtonVariant::primary, true, this);
    button->setDefault(true);
    column->addWidget(button, 0, Qt::AlignHCenter);
    const auto update = [this] { button->setEnabled(picked() != this->current); };
    connect(calendar_, &QCalendarWidget::selectionChanged, this, update);
    // Return in the calendar moves as the button does, and only while it is offered.
    connect(calendar_, &QCalendarWidget::activated, this, [this] {
        if (button->isEnabled()) button->click();
    });
    connect(button, &QPushButton::clicked, this, [this] {
        // The day is read before closing. Deletion on close is deferred to the event loop, so the
        // signal can still be sent afterwards.
        const QString day = picked();
        close();
        emit moveTo(day);
    });
    update();
}

QString CalendarPickDate::picked() const { return calendarDayString(calendar_->selectedDate().startOfDay()); }

void CalendarPickDate::popUp(const QPoint& global) {
    adjustSize();
    // Centres the popup on the point, which needs the size settled by adjustSize first.
    move(global - QPoint(width() / 2, height() / 2));
    show();
    calendar_->setFocus();
}

} // namespace qor

#include "moc_CalendarPickDate.cpp"
