#pragma once

// The sheet that asks for the first and the last day of a mailbox's date-range fetch. Fetch
// Emails starts the fetch and closes the sheet at once; the fetch goes on as a long job and ends
// with a note on the mailbox.

#include "mailintake/IntakeSourceRange.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>
#include <stop_token>

class QLabel;
class QPushButton;

namespace qor {

class IntakeDateField;

class IntakeRangeSheet;

// Runs mail work off the GUI thread, stopped when the library closes.
using IntakeMailWork = std::function<void(QObject* owner, std::function<void(std::stop_token)> work)>;

// The sheet for one mailbox of the model, deleted when it closes and closed when the library
// locks. Fetch Emails runs the fetch as mail work, which holds the model until it ends, so the
// fetch goes on after the sheet, the row and the list are gone.
IntakeRangeSheet* rangeSheetFor(std::shared_ptr<IntakeSourcesModel> model, IntakeRangeFetch fetch,
                                const MailSource& source, MailImportFiles importFiles, IntakeMailWork run,
                                QWidget* parent);

class IntakeRangeSheet : public QDialog {
    Q_OBJECT
public:
    using Start = std::function<void(const QString& from, const QString& through)>;

    IntakeRangeSheet(const MailSource& source, Start start, QWidget* parent = nullptr,
                     const QDateTime& now = QDateTime::currentDateTime());

    QString from() const { return first; }
    QString through() const { return last; }
    void setDays(const QString& from, const QString& through);
    bool canFetch() const;
    QPushButton* fetchButton() const { return fetch; }
    QLabel* problemLine() const { return problem; }
    IntakeDateField* fromField() const { return fromDay; }
    IntakeDateField* throughField() const { return throughDay; }
    void fetchEmails();

private:
    void follow();

    Start start;
    QString first;
    QString last;
    IntakeDateField* fromDay;
    IntakeDateField* throughDay;
    QLabel* problem;
    QPushButton* fetch;
};

} // namespace qor
