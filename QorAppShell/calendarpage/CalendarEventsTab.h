#pragma once

// The calendar's tab of due events: the reminders-off banner, the count line, the summary cards,
// the undo bar after a completion or dismissal, the search and filter row, the selection bar and
// the sections of the list. Every change goes through the calendar's model; a completion or
// dismissal is also a step on the window's undo stack. GUI thread only.

#include "calendarpage/CalendarEventList.h"
#include "calendarpage/CalendarPageModel.h"
#include "controls/PageAction.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QLabel;
class QLayout;
class QScrollArea;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QUndoStack;

namespace qor {

class Banner;
class CalendarCashFlow;
class CalendarDayStrip;
class CalendarMonthGrid;
class CalendarSelect;
class CalendarToggle;
class CalendarSummary;
class LoadedView;

class CalendarEventsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString openFailed = QStringLiteral("Couldn't open that event. Try again.");

    CalendarEventsTab(CalendarPageModel* model, std::function<void(std::int64_t)> open,
                      const CalendarEventFilter& filter, QWidget* parent = nullptr);

    const CalendarEventFilter& filter() const { return filter_; }
    void setFilter(const CalendarEventFilter& filter);
    const std::vector<CalendarEvent>& visibleEvents() const { return visible; }
    std::vector<CalendarEvent> shownEvents() const;
    std::vector<CalendarEvent> selectedEvents() const;
    bool selecting() const { return selecting_; }
    void toggleSelecting();
    void selectAll(const std::vector<CalendarEvent>& events);
    void deselectAll();
    void toggleCollapse(const QString& title, bool collapsed);
    void applyStatus(EventStatus status, const std::vector<CalendarEvent>& events);
    void undoLast(const CalendarUndo& undo);
    void clearFilters();
    void focusSearch();
    void addEvent();
    void openEvent(std::int64_t id);
    // Brings a new manual event, or the event a reminder named, into view.
    void revealEvent();
    // The correction sheet of a document's event.
    void correct(const CalendarEvent& event);

    CalendarEventList* list() const { return list_; }
    CalendarSummary* summary() const { return summary_; }
    CalendarCashFlow* cashFlow() const { return cashFlow_; }
    QWidget* undoBar() const { return undoBar_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QString countText() const;
    const std::optional<QString>& focusedKey() const { return focused; }
    QWidget* sheet() const { return sheet_; }
    bool monthView() const { return calendarView; }
    void setMonthView(bool on);
    CalendarMonthGrid* monthGrid() const { return grid; }
    CalendarDayStrip* dayStrip() const { return strip; }
    const std::optional<QDate>& selectedDay() const { return selectedDay_; }
    void setSelectedDay(const std::optional<QDate>& day);
    // The month grid's Today and month steps while the month view is shown.
    PageActionSet actions();
    // The row menu of an event, for the list's button and context menu.
    QMenu* menuFor(const CalendarEvent& event);

signals:
    void actionsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QWidget* buildMonthView();
    void connectList(CalendarEventList* list);
    void refreshMonth(const QDateTime& at);
    void buildToolbar(QLayout* row);
    QWidget* buildSearchRow();
    QWidget* buildSelectionBar();
    QWidget* buildUndoBar();
    void eventsChanged();
    void refresh();
    void showSelectionBar();
    void showUndoBar();
    void registerUndo();
    void changeStatus(const CalendarEvent& event, EventStatus status);
    void showSheet(const ManualEvent& event);
    void confirmDelete(const CalendarEvent& event);
    void pickDate(const CalendarEvent& event);
    void editRecurrence(const CalendarEvent& event);
    void announceUnlessProblem(const QString& text);

    CalendarPageModel* model;
    std::function<void(std::int64_t)> open;
    CalendarEventFilter filter_;
    std::vector<CalendarEvent> visible;
    bool selecting_ = false;
    bool calendarView = false;
    std::optional<QDate> selectedDay_;
    std::set<QString> selected, collapsed;
    std::optional<QString> focused;
    std::optional<std::set<std::int64_t>> adding;
    std::vector<std::string> loadedKeys;
    std::optional<std::string> registeredUndo;
    QPointer<QUndoStack> undoStack;
    int undoIndex = -1;

    Banner* remindersBanner = nullptr;
    QWidget* countLine = nullptr;
    QLabel* countNumber = nullptr;
    QLabel* countPhrase = nullptr;
    QLabel* countOverdue = nullptr;
    CalendarSummary* summary_ = nullptr;
    QWidget* undoBar_ = nullptr;
    QLabel* undoText = nullptr;
    CalendarCashFlow* cashFlow_ = nullptr;
    QWidget* searchRow = nullptr;
    QLineEdit* search = nullptr;
    CalendarSelect* statusSelect = nullptr;
    CalendarSelect* prioritySelect = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectedCount = nullptr;
    QWidget* bulk = nullptr;
    QPushButton* selectAllButton = nullptr;
    QPushButton* deselectAllButton = nullptr;
    QToolButton* selectButton = nullptr;
    QPushButton* exportButton = nullptr;
    CalendarToggle* viewToggle = nullptr;
    QStackedWidget* views = nullptr;
    LoadedView* loaded = nullptr;
    QStackedWidget* monthStates = nullptr;
    LoadedView* monthLoaded = nullptr;
    QScrollArea* monthScroll = nullptr;
    CalendarMonthGrid* grid = nullptr;
    CalendarDayStrip* strip = nullptr;
    QStackedWidget* content = nullptr;
    CalendarEventList* list_ = nullptr;
    QWidget* noEvents = nullptr;
    QWidget* noMatch = nullptr;
    QPointer<QWidget> sheet_;
};

} // namespace qor
