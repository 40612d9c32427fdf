#pragma once

// The sheet that joins accounts: the chosen accounts as a radio group, the first one kept until
// another is picked, and what the merge will do. It stores nothing: "Merge Accounts" hands the
// kept account's id to merge and leaves closing to the tab. GUI thread only.

#include <accounts/CalendarAccount.h>

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QPushButton;

namespace qor {

// "Maple Bank •••• 1234 (Checking, Active; 5 documents)".
QString mergeOptionText(const CalendarAccount& account);
// What merging these accounts does, counting every one's documents.
QString mergeExplanation(std::size_t accounts);
QString mergeConsequence(const std::vector<CalendarAccount>& accounts);

class CalendarMergeDialog : public QDialog {
    Q_OBJECT
public:
    CalendarMergeDialog(std::vector<CalendarAccount> accounts, std::function<void(const QString&)> merge,
                        QWidget* parent = nullptr);

    // The picked account, else the first; none without accounts.
    std::optional<QString> kept() const;
    void pick(const QString& id);

private:
    void showKept();

    std::vector<CalendarAccount> accounts;
    std::function<void(const QString&)> merge;
    std::optional<QString> keeper;
    QButtonGroup* group;
    QPushButton* mergeButton_;
};

} // namespace qor
