#include "calendarpage/CalendarICS.h"

#include "appcore/AppInfo.h"
#include "helpers/LedgerCSVExport.h"

#include <calendar/ICalendarExport.h>

#include <QFileDialog>

namespace qor {

void writeCalendarFile(QWidget* parent, const QString& path, const std::vector<CalendarEvent>& events,
                       const std::vector<Todo>& todos, std::function<void(bool written)> done) {
    // The app name is taken now and captured with the lists, while the clock is read when the
    // callable runs.
    writeExportFile(
        parent, path,
        [events, todos, name = appName().toStdString()] {
            return QByteArray::fromStdString(icsCalendarText(events, todos, CalendarClock::now(), name));
        },
        true, std::move(done));
}

void exportCalendar(QWidget* parent, const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos) {
    const QString name = appName() + QStringLiteral(" calendar.ics");
    auto* dialog = new QFileDialog(parent, QString(), name, QStringLiteral("iCalendar (*.ics)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("ics"));
    dialog->selectFile(name);
    dialog->setLabelText(QFileDialog::FileName,
                         QStringLiteral("The file is not encrypted. Anyone who can open the folder can read it."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With parent as the context object the connection ends when parent is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [parent, events, todos](const QString& path) {
        if (!path.isEmpty()) writeCalendarFile(parent, path, events, todos);
    });
    dialog->open();
}

} // namespace qor
