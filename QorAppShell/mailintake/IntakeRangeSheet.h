#pragma once

// The sheet that asks for the first and the last day of a mailbox's date-range fetch. Fetch
// Emails starts the fetch and closes the sheet at once; the fetch goes on as a long job and ends
// with a note on the mailbox.

#include "mailintake/IntakeSourceRange.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace qor {

class IntakeDateField;

// Starts the fetch as a long job of the task layer; it goes on after its starter is gone.
void startRangeFetch(IntakeRangeFetch fetch, MailSource source, QString from, QString through,
                     MailImportFiles importFiles);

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
