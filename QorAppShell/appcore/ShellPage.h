#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qor {

// The pages of the main window, in their declared order.
enum class ShellPage {
    home,
    upload,
    documents,
    notebooks,
    calendar,
    accounting,
    entities,
    chat,
    triggers,
    entityReview,
    emailIntake,
    duplicates,
    feedback,
    settings,
    help,
};

namespace ShellPages {

enum class Group { library, assistant, review, footer, hidden };

const QList<ShellPage>& allCases();
// Pages this build offers; every page.
const QList<ShellPage>& enabledInOrder();
bool isEnabled(ShellPage page);

QString title(ShellPage page); // also the raw value, the persisted form
QString caseName(ShellPage page);
QString icon(ShellPage page);
Group group(ShellPage page);
QString groupTitle(Group group);
std::optional<ShellPage> fromRawValue(const QString& raw);
std::optional<Group> groupFromRawValue(const QString& raw);

} // namespace ShellPages

// The accounting area's tabs, in their declared order.
enum class AccountingTab {
    dashboard,
    transactions,
    reconciliation,
    chartOfAccounts,
    classes,
    journalEntries,
    recurring,
    budgets,
    vendors,
    bills,
    assets,
    currencies,
    anomalies,
    reportBuilder,
    reports,
};

namespace AccountingTabs {
const QList<AccountingTab>& allCases();
QString rawValue(AccountingTab tab);
QString caseName(AccountingTab tab);
QString title(AccountingTab tab);
QString title(AccountingTab tab, bool simple);
// The tabs the sidebar lists under Accounting in simple or full mode.
QList<AccountingTab> sidebarTabs(bool simple);
} // namespace AccountingTabs

// Why reading waits.
enum class ImportHold { paused, models };
QString importHoldRawValue(ImportHold hold);

} // namespace qor
