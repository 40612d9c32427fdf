#pragma once

// One account as a line of the Accounts tab: kind symbol, company, kind chip, masked number,
// status and attention on the title line; balance, sources and Unmerge below; the newest
// statement's summary on the right; expanded, the account's open events. It changes nothing
// stored itself: open and unmerge come from the view that makes the row. GUI thread only.

#include <accounts/CalendarAccount.h>

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace qor {

// (type key, display name), "all" first: the Type filter offers the same list.
const std::vector<std::pair<QString, QString>>& calendarAccountTypes();
// The display name, else the type text itself.
QString calendarAccountTypeLabel(const QString& type);
// The kind's symbol name, else "questionmark.circle".
QString calendarAccountTypeSymbol(const QString& type);
// "Balance on Mar 4: €1,234.56", or "Balance: …" without a balance date; the minor units are read
// at the scale of the account's own currency (else the home one), the same code the amount shows.
QString accountBalanceText(const CalendarAccount& account, std::int64_t cents, const QDateTime& now,
                           const QString& locale);
QString accountBalanceText(const CalendarAccount& account, std::int64_t cents);

class CalendarAccountRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownEvents = 5;

    CalendarAccountRow(const CalendarAccount& account, const std::vector<CalendarEvent>& events,
                       std::function<void(std::int64_t)> open, std::function<void()> unmerge,
                       QWidget* parent = nullptr);

    // New data after a reload; the row's states stay.
    void setAccount(const CalendarAccount& account, const std::vector<CalendarEvent>& events,
                    std::function<void()> unmerge);
    const CalendarAccount& account() const { return account_; }
    bool isExpanded() const { return expanded; }
    void setExpanded(bool on);

    QToolButton* expandButton() const { return expand; }
    QToolButton* sourcesButton() const { return sources; }
    QToolButton* unmergeButton() const { return unmergeButton_; }
    QWidget* details() const { return details_; }
    // "Copy Name", "Copy Number" and "Copy Balance" as the account offers them.
    QMenu* contextMenu();
    // The list of the source documents; choosing one closes it, then opens the document.
    QMenu* sourceList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    QWidget* buildTitleLine(QWidget* parent);
    QWidget* buildDetailLine(QWidget* parent);
    void fillDetails();
    void confirmUnmerge();

    CalendarAccount account_;
    std::vector<CalendarEvent> events;
    std::function<void(std::int64_t)> open;
    std::function<void()> unmerge;
    bool expanded = false, hovering = false, everyEvent = false;

    QVBoxLayout* column = nullptr;
    QWidget* header = nullptr;
    QWidget* details_ = nullptr;
    QToolButton* expand = nullptr;
    QToolButton* sources = nullptr;
    QToolButton* unmergeButton_ = nullptr;
};

} // namespace qor
