#pragma once

// The accounts tab's "Subscriptions" section: the monthly charges found in the books, each with
// its amount, how often it was seen and when it comes next, and a button that turns it into a
// monthly statement-fetching site through the fetch sheet, or, when a site already serves its
// merchant, opens Fetch Statements. Loads on the task layer whenever the library changes.

#include "calendarpage/CalendarPageModel.h"

#include <findings/RecurringCharges.h>
#include <records/TriggerSite.h>

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qor {

class AppTasks;
class CalendarAccountSection;
class CalendarAccountsTab;
class LoadedView;

// A site other than a mail intake's whose title or host names a run of the charge's words.
bool hasSite(const RecurringCharge& charge, const std::vector<TriggerSite>& sites);
// The first word of the description that is a web address with a top-level label of letters.
std::optional<QString> suggestedWebAddress(const QString& merchant);
// "Was due " or "Next ", then the day text of the charge's next day.
QString nextDueLabel(const RecurringCharge& charge, const QDateTime& now);
// The day of the month the charge was last seen on; 1 when it does not read.
std::int64_t monthDay(const RecurringCharge& charge);
// "$12.99 a month · 4 charges, the last on Mar 4".
QString chargeLine(const RecurringCharge& charge, const QDateTime& now);
// The charges whose merchant holds the search, blanks at both ends ignored.
std::vector<RecurringCharge> searchedCharges(const std::vector<RecurringCharge>& charges, const QString& search);

struct CalendarSubscriptionData {
    std::vector<RecurringCharge> charges;
    std::vector<TriggerSite> sites;
};

class CalendarFetchSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString example = QStringLiteral("https://www.example.com");

    CalendarFetchSheet(AppTasks& tasks, const RecurringCharge& charge, std::function<void()> added,
                       QWidget* parent = nullptr);
    void add();
    QLineEdit* nameField() const { return name; }
    QLineEdit* addressField() const { return address; }
    QLabel* errorLabel() const { return error; }
    QPushButton* addButton() const { return addButton_; }

private:
    void showError(const QString& text);

    AppTasks& tasks;
    RecurringCharge charge;
    std::function<void()> added;
    QObject writes;
    QLineEdit* name;
    QLineEdit* address;
    QLabel* error;
    QPushButton* addButton_;
};

class CalendarSubscriptions : public QWidget {
    Q_OBJECT
public:
    static inline const QString loadFailed = QStringLiteral("Couldn't read the subscriptions.");

    explicit CalendarSubscriptions(AppTasks& tasks, QWidget* parent = nullptr);
    void load();
    // The accounts tab's search text, and whether one of its filters is set.
    // The rows are made again only when either changed: the tab tells both on every refresh.
    void follow(const QString& search, bool filtered);
    const CalendarLoad<CalendarSubscriptionData>& data() const { return data_; }
    std::vector<RecurringCharge> listed() const;
    // The row button of the listed charge at index.
    QPushButton* rowButton(int index) const;
    void openSheet(const RecurringCharge& charge);
    QWidget* sheet() const { return sheet_; }

signals:
    void loaded();

private:
    void refresh();

    AppTasks& tasks;
    QObject loads;
    CalendarLoad<CalendarSubscriptionData> data_;
    QString search;
    bool filtered = false;
    LoadedView* state;
    QPointer<CalendarAccountSection> section;
    std::vector<QPushButton*> buttons;
    QPointer<QWidget> sheet_;
};

// Places the subscriptions below the accounts of the calendar's Accounts tab, following its search
// and hidden while a type or status filter is set.
void placeCalendarSubscriptions(CalendarAccountsTab& tab, AppTasks& tasks);

} // namespace qor
