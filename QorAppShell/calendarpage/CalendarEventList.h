#pragma once

// The events tab's sections as one list: a header per group that has events, then, while the
// section is open, a row per event with its badges, kind, amount and due texts, the inline
// Complete and Dismiss and the "More actions" button. The rows are worked out when an input
// changes; painting only draws them.

#include "helpers/CalendarEventFilter.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>
#include <set>
#include <vector>

namespace qor {

struct CalendarListEntry {
    std::optional<CalendarEventGroup> header; // a section's header, else an event's row
    int count = 0;                            // of a header: its events, collapsed or not
    bool collapsed = false;
    CalendarEvent event;
    bool selected = false;
    bool focused = false;
    QString status, dateLine; // the row's two due texts
    bool overdue = false;
    QString amount;           // as currency text, empty without one
    QString originally, paid; // the extra lines, empty when not shown
};

// What the tab hands the list on every change of its inputs.
struct CalendarListInput {
    std::vector<CalendarEvent> visible;
    std::set<QString> collapsed;
    std::optional<std::set<QString>> selected; // none outside selection mode
    std::optional<QString> focused;
    bool flat = false; // the rows alone, in the given order, as the day strip lists them
};

std::vector<CalendarListEntry> calendarListEntries(const CalendarListInput& input, const QDateTime& now);
// The group of each visible event in section order, with its events in list order.
std::vector<std::pair<CalendarEventGroup, std::vector<CalendarEvent>>>
eventsByGroup(const std::vector<CalendarEvent>& visible, const QDateTime& now);

class CalendarEventListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(std::vector<CalendarListEntry> entries, bool selecting);
    const CalendarListEntry& entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    const std::vector<CalendarListEntry>& entries() const { return entries_; }
    bool selecting() const { return selecting_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<CalendarListEntry> entries_;
    bool selecting_ = false;
};

// The places of a row that take a click.
struct CalendarRowParts {
    QRect checkbox, complete, dismiss, more, open;
};

class CalendarEventDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static CalendarRowParts parts(const QRect& rect, const CalendarListEntry& entry, bool selecting);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter& painter, const QRect& rect, const CalendarListEntry& entry, bool focus) const;
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const CalendarListEntry& entry,
                  bool selecting) const;
};

class CalendarEventList : public QListView {
    Q_OBJECT
public:
    explicit CalendarEventList(QWidget* parent = nullptr);
    void show(const CalendarListInput& input, const QDateTime& now);
    CalendarEventListModel* entries() const { return model_; }
    // The row of the event's key, -1 when it is not shown.
    int rowOf(const QString& key) const;
    QSize sizeHint() const override;
    // The height of every row, for a list that shows them all without scrolling.
    int contentHeight() const;

signals:
    void sectionToggled(const QString& title, bool collapsed);
    void selectionToggled(const QString& key);
    void statusChosen(const qor::CalendarEvent& event, qor::EventStatus status);
    void openRequested(std::int64_t id);
    void menuRequested(const qor::CalendarEvent& event, const QPoint& global);
    void deleteRequested(const qor::CalendarEvent& event);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate(int row);
    CalendarEventListModel* model_;
};

} // namespace qor
