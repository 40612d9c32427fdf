#pragma once

// The mail intake page's list of IMAP mailboxes: when they are checked, each one's place and state
// (last check, last failure, the running check's progress), and per mailbox Check Now or Stop,
// Edit, Delete and, where the page provides it, a fetch over a date range. It shows whatever the
// checking model publishes, whoever started a check; the model's work runs on the task layer.

#include <imap/IntakeSourcesModel.h>
#include <records/MailRule.h>

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QDateTime;
class QLabel;
class QVBoxLayout;

namespace qor {

class LoadedView;
class ToneLabel;

// "INBOX on imap.example.com, port 143 · since Mar 5, 2026": the port only when it isn't 993, the
// day only when it is one.
QString intakeLocationLine(const MailSource& source);
// "Last checked: …" and the note, those there are, joined by " · "; empty when neither is.
QString intakeStatusLine(const MailSource& source, const std::optional<QString>& note);
// A time of day in the computer's short time format ("9:30 AM", "09:30"), as the mail rows write it.
QString intakeShortTime(const QDateTime& when);
// The sentence on when mailboxes are checked, from the stored "emailCheckTimes".
QString intakeScheduleLine(const QString& storedTimes);
// "emailCheckTimes" as stored, else the older "emailCheckMinute", else empty.
QString storedEmailCheckTimes();

class IntakeSourcesView : public QWidget {
    Q_OBJECT
public:
    // The date-range sheet, where the page has one; without it the menu has no "Fetch Dates…".
    using RangeSheetMaker =
        std::function<QDialog*(std::shared_ptr<IntakeSourcesModel> model, const MailSource& source,
                               const IntakeSourcesModel::ImportFiles& importFiles, QWidget* parent)>;

    // Runs a check off the GUI thread; `done` hears its end on the GUI thread while owner lives.
    using MailWork = std::function<void(QObject* owner, std::function<void(std::stop_token)> work,
                                        std::function<void(std::exception_ptr)> done)>;

    IntakeSourcesView(std::shared_ptr<IntakeSourcesModel> model, IntakeSourcesModel::ImportFiles importFiles,
                      QWidget* parent = nullptr, RangeSheetMaker rangeSheet = {});
    ~IntakeSourcesView() override;

    // Where Check Now runs; by default a long job of the task layer.
    void setMailWork(MailWork work) { mailWork = std::move(work); }

    // Presents the sheet that adds a mailbox.
    QDialog* addMailbox();
    QDialog* editMailbox(const MailSource& source);
    // Asks whether to delete the mailbox; Delete removes its row and its secret.
    QDialog* confirmDelete(const MailSource& source);
    void checkNow(const MailSource& source);
    void reload();

    // The texts of a row's menu, in order, each with whether it is enabled ("" for a divider).
    QList<std::pair<QString, bool>> menuItems(std::int64_t sourceID) const;
    QWidget* rowOf(std::int64_t sourceID) const { return rows.value(sourceID); }

signals:
    // A Check Now ended and was announced.
    void checked(std::int64_t sourceID, const QString& announcement);
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* makeRow(const MailSource& source, bool busy, const std::optional<QString>& note);
    void openMenu(const MailSource& source, const QPoint& at);
    QObject* ownerOf(std::int64_t sourceID);

    std::shared_ptr<IntakeSourcesModel> model;
    std::uint64_t listener = 0;
    IntakeSourcesModel::ImportFiles importFiles;
    RangeSheetMaker rangeSheet;
    MailWork mailWork;
    ToneLabel* schedule;
    ToneLabel* problem;
    LoadedView* loaded;
    QHash<std::int64_t, QWidget*> rows;
    QHash<std::int64_t, QObject*> owners;
    QObject* loader;
};

} // namespace qor
