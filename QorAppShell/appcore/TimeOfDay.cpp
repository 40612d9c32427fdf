/*
 * Formats times with the system locale's short pattern after cutting ":ss" or ".ss" out, so
 * "HH:mm:ss" becomes "HH:mm".
 */
#include "appcore/TimeOfDay.h"

#include <QLocale>
#include <QTime>

namespace qor {

QString minuteTimeFormat() {
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    return format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
}

QString timeOfDayText(const QTime& time) { return QLocale::system().toString(time, minuteTimeFormat()); }

} // namespace qor
