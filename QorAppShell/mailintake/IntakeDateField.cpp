/*
 * Binds a date editor to a day text: setIso() shows a text without reporting it, while a change
 * made in the editor is written to the text and emitted once.
 */
#include "mailintake/IntakeDateField.h"

#include "appearance/AppStyle.h"
#include "helpers/CalendarLogic.h"

#include <QLocale>

namespace qor {

IntakeDateField::IntakeDateField(const QString& label, const QString& iso, QWidget* parent) : QDateEdit(parent) {
    setAccessibleName(label);
    setCalendarPopup(true);
    setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    setFont(appBodyFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Framed by the window's sheet like the fields beside it, in either appearance.
    setProperty("role", QStringLiteral("dateField"));
    setIso(iso);
    // setDate() emits dateChanged synchronously, so the showing flag is what separates setIso()
    // from the person's edit. Without it, an unreadable text would be overwritten with today's
    // date.
    connect(this, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (showing) return;
        const QString written = calendarDayString(date.startOfDay());
        if (written == day) return;
        day = written;
        emit isoChanged(day);
    });
}

void IntakeDateField::setIso(const QString& text) {
    day = text;
    const std::optional<QDateTime> start = calendarDate(text);
    showing = true;
    setDate(start ? start->date() : QDate::currentDate());
    showing = false;
}

} // namespace qor

#include "moc_IntakeDateField.cpp"
