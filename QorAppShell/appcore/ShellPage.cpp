/*
 * Answers questions about the shell's pages and accounting tabs from two constant tables, using
 * the enum value as the row index. The lists of all cases are counted off from the same tables, so
 * row order is also the order callers see. Lookups from text run the other way: they walk the
 * cases and compare the text each one gives. Nothing here changes after the lists are first built.
 */
#include "appcore/ShellPage.h"

#include <array>

namespace qor {
namespace {

struct PageInfo {
    const char* caseName;
    const char* title;
    const char* icon;
    ShellPages::Group group;
};

using G = ShellPages::Group;
// A row's position must equal its enumerator's numeric value, since info() indexes without a
// check. If the array's size is raised without a new row, it still compiles, and the last entry
// holds null texts.
constexpr std::array<PageInfo, 15> pageTable = {{
    {"home", "Home", "house", G::library},
    {"upload", "Import", "square.and.arrow.down", G::library},
    {"documents", "Documents", "doc.text", G::library},
    {"notebooks", "Notebooks", "book", G::library},
    {"calendar", "Calendar", "calendar", G::library},
    {"accounting", "Accounting", "dollarsign", G::library},
    {"entities", "People & Organizations", "point.3.connected.trianglepath.dotted", G::library},
    {"chat", "Chat", "bubble.left", G::assistant},
    {"triggers", "Fetch Statements", "tray.and.arrow.down", G::assistant},
    {"entityReview", "Possible Matches", "arrow.triangle.merge", G::review},
    {"emailIntake", "Email Intake", "envelope", G::review},
    {"duplicates", "Duplicates", "square.on.square", G::review},
    {"feedback", "Feedback", "text.bubble", G::footer},
    {"settings", "Settings", "gearshape", G::footer},
    {"help", "Help", "questionmark.circle", G::hidden},
}};

const PageInfo& info(ShellPage page) { return pageTable[static_cast<size_t>(page)]; }

// The raw value and the title are separate because they can differ: the recurring tab has
// "Recurring" as raw value and "Recurring Entries" as title.
struct TabInfo {
    const char* caseName;
    const char* rawValue;
    const char* title;
};

constexpr std::array<TabInfo, 15> tabTable = {{
    {"dashboard", "Dashboard", "Dashboard"},
    {"transactions", "Transactions", "Transactions"},
    {"reconciliation", "Reconciliation", "Reconciliation"},
    {"chartOfAccounts", "Chart of Accounts", "Chart of Accounts"},
    {"classes", "Classes", "Classes"},
    {"journalEntries", "Journal Entries", "Journal Entries"},
    {"recurring", "Recurring", "Recurring Entries"},
    {"budgets", "Budgets", "Budgets"},
    {"vendors", "Vendors", "Vendors"},
    {"bills", "Bills", "Bills"},
    {"assets", "Assets", "Fixed Assets"},
    {"currencies", "Currencies", "Exchange Rates"},
    {"anomalies", "Anomalies", "Anomalies"},
    {"reportBuilder", "Report Builder", "Report Builder"},
    {"reports", "Reports", "Reports"},
}};

const TabInfo& tabInfo(AccountingTab tab) { return tabTable[static_cast<size_t>(tab)]; }

} // namespace

namespace ShellPages {

const QList<ShellPage>& allCases() {
    // Built once, on the first call; later calls return a reference to the same list.
    static const QList<ShellPage> pages = [] {
        QList<ShellPage> list;
        for (size_t i = 0; i < pageTable.size(); ++i) list.append(static_cast<ShellPage>(i));
        return list;
    }();
    return pages;
}

const QList<ShellPage>& enabledInOrder() { return allCases(); }
bool isEnabled(ShellPage page) { return enabledInOrder().contains(page); }

QString title(ShellPage page) { return QString::fromUtf8(info(page).title); }
QString caseName(ShellPage page) { return QString::fromLatin1(info(page).caseName); }
QString icon(ShellPage page) { return QString::fromLatin1(info(page).icon); }
Group group(ShellPage page) { return info(page).group; }

QString groupTitle(Group group) {
    switch (group) {
    case Group::library:
        // The library group has no heading, so groupFromRawValue turns an empty text into this
        // group.
        return {};
    case Group::assistant:
        return QStringLiteral("Assistant");
    case Group::review:
        return QStringLiteral("Review");
    case Group::footer:
        return QStringLiteral("Footer");
    case Group::hidden:
        return QStringLiteral("Hidden");
    }
    return {};
}

// The raw value of a page is its title, compared exactly: "Import" finds the upload page, while
// "upload" finds nothing. Rewording a title therefore also changes which text is recognised here.
std::optional<ShellPage> fromRawValue(const QString& raw) {
    for (ShellPage page : allCases())
        if (title(page) == raw) return page;
    return std::nullopt;
}

std::optional<Group> groupFromRawValue(const QString& raw) {
    for (Group g : {Group::library, Group::assistant, Group::review, Group::footer, Group::hidden})
        if (groupTitle(g) == raw) return g;
    return std::nullopt;
}

} // namespace ShellPages

namespace AccountingTabs {

const QList<AccountingTab>& allCases() {
    static const QList<AccountingTab> tabs = [] {
        QList<AccountingTab> list;
        for (size_t i = 0; i < tabTable.size(); ++i) list.append(static_cast<AccountingTab>(i));
        return list;
    }();
    return tabs;
}

QString rawValue(AccountingTab tab) { return QString::fromLatin1(tabInfo(tab).rawValue); }
QString caseName(AccountingTab tab) { return QString::fromLatin1(tabInfo(tab).caseName); }
QString title(AccountingTab tab) { return QString::fromLatin1(tabInfo(tab).title); }

// Outside the simple mode this gives the raw value, not the longer title of the other overload:
// the assets tab reads "Assets" here and "Fixed Assets" there.
QString title(AccountingTab tab, bool simple) {
    if (simple && tab == AccountingTab::dashboard) return QStringLiteral("Overview");
    return rawValue(tab);
}

QList<AccountingTab> sidebarTabs(bool simple) {
    if (simple)
        return {AccountingTab::dashboard, AccountingTab::transactions, AccountingTab::reconciliation,
                AccountingTab::reports};
    // A copy, so removing the currencies tab leaves the shared list whole; 14 of the 15 tabs
    // remain, in table order.
    QList<AccountingTab> tabs = allCases();
    tabs.removeAll(AccountingTab::currencies);
    return tabs;
}

} // namespace AccountingTabs

// Every value other than paused gets the waiting text.
QString importHoldRawValue(ImportHold hold) {
    return hold == ImportHold::paused ? QStringLiteral("Paused") : QStringLiteral("Waiting for the AI models");
}

} // namespace qor
