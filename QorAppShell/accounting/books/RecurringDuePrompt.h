#pragma once

// The runs of recurring templates that have fallen due: a sheet that posts them all, each dated
// the day it fell due, skips single runs, or puts the decision off; and the daily prompt that
// offers the sheet at most once a calendar day when the library opens.

#include <books/RecurringEntry.h>

#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSettings;
class QVBoxLayout;

namespace qor {

// The sum of the template's debits: what one run posts.
std::int64_t recurringAmount(const RecurringEntry& entry);
// A stored "yyyy-MM-dd" day in the person's locale; any other text as stored.
QString recurringDayText(const std::string& day);

// The due runs to offer now: all of them the first time on a day with due runs, else none.
// Records the day it offers them under "recurringDuePromptedOn".
std::vector<RecurringRun> recurringDuePrompt(const std::vector<RecurringRun>& due, const QString& today,
                                             QSettings& defaults);

class RecurringDueSheet : public QDialog {
    Q_OBJECT
public:
    RecurringDueSheet(std::vector<RecurringRun> runs, QWidget* parent = nullptr);

    // "The others are posted. “Rent” uses an account you made inactive: edit it first."
    static QString leftAloneMessage(const std::vector<std::string>& names);

    const std::vector<RecurringRun>& shownRuns() const { return runs; }
    QString errorText() const;
    QPushButton* postButton() const { return post; }
    // Whether the row's Skip is offered: only on the entry's first run in the list.
    bool offersSkip(const RecurringRun& run) const;
    // Skips after the confirmation; skip() itself asks nothing.
    void askToSkip(const RecurringRun& run);
    void skip(const RecurringRun& run);
    void postAll();

signals:
    void answered();

private:
    void fill();
    void setError(const QString& text);

    std::vector<RecurringRun> runs;
    QVBoxLayout* list;
    QLabel* error;
    QPushButton* post;
    bool working = false;
};

// Asks the store for today's due runs on the library's worker and presents the sheet over the
// window when the prompt offers them.
void offerRecurringDueRuns(QWidget* window);

} // namespace qor
