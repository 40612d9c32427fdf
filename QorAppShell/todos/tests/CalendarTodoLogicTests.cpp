// The todo rules without a store: the filter's four tests and its widening, sections by day, the
// due label, the ids a drop names, the board's column width, picker texts, the sidebar's
// deletion message and the open events with their repeats.
#include "helpers/CalendarEventFilter.h"
#include "helpers/CalendarTodoFilter.h"
#include "todos/CalendarTodoBoard.h"
#include "todos/CalendarTodoRows.h"
#include "todos/CalendarTodoSheets.h"
#include "todos/CalendarTodosTab.h"

#include "guitesting/TestSupport.h"

#include <theme/Theme.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// A Wednesday at noon, so that a day either side stays in the same year.
const QDateTime noon(QDate(2026, 6, 10), QTime(12, 0));

// Counts from the fixed Wednesday, not from the real day: day(-1) is "2026-06-09" and day(40) is
// "2026-07-20".
std::string day(int offset) { return noon.date().addDays(offset).toString(Qt::ISODate).toStdString(); }

Todo todo(std::int64_t id, std::string title, std::optional<std::string> due = std::nullopt,
          Todo::Priority priority = Todo::Priority::p3, std::optional<std::int64_t> project = std::nullopt,
          bool done = false, std::string detail = {}) {
    Todo made;
    made.id = id;
    made.title = std::move(title);
    made.dueDate = std::move(due);
    made.priority = priority;
    made.projectID = project;
    made.detail = std::move(detail);
    if (done) made.completedAt = 1.0e9;
    return made;
}

std::vector<std::int64_t> ids(const std::vector<Todo>& todos) {
    std::vector<std::int64_t> out;
    for (const Todo& t : todos) out.push_back(t.id);
    return out;
}

TEST(CalendarTodoFilterTest, EachFieldPassesWhatItsRuleSays) {
    const std::vector<Todo> todos{
        todo(1, "Pay rent", day(-1), Todo::Priority::p1, 7),
        todo(2, "Renew passport", day(3), Todo::Priority::p2, std::nullopt, false, "Bring the old one"),
        todo(3, "File taxes", day(-5), Todo::Priority::p2, 7, true),
        todo(4, "Call the bank", std::nullopt, Todo::Priority::p4),
        todo(5, "Crème brûlée", "someday", Todo::Priority::p3, 8),
        todo(6, "Two\nlines", day(0)),
    };
    struct Case {
        const char* name;
        CalendarTodoFilter filter;
        std::vector<std::int64_t> kept;
    };
    const std::vector<Case> cases{
        {"everything", {}, {1, 2, 3, 4, 5, 6}},
        {"one project", {CalendarTodoScope::project(7), {}, {}, {}}, {1, 3}},
        {"an unknown project", {CalendarTodoScope::project(99), {}, {}, {}}, {}},
        {"the inbox", {CalendarTodoScope::inbox(), {}, {}, {}}, {2, 4, 6}},
        {"overdue leaves the done and the unreadable", {{}, "overdue", {}, {}}, {1}},
        {"complete", {{}, "complete", {}, {}}, {3}},
        {"open", {{}, "open", {}, {}}, {1, 2, 4, 5, 6}},
        {"any other status is open", {{}, "later", {}, {}}, {1, 2, 4, 5, 6}},
        {"a priority", {{}, {}, "P2", {}}, {2, 3}},
        {"a priority without its P", {{}, {}, "2", {}}, {}},
        {"a search ignores case and blanks at both ends", {{}, {}, {}, " \tPAY\u00A0 "}, {1}},
        {"a search reads the detail", {{}, {}, {}, "old one"}, {2}},
        {"a search of spaces is none", {{}, {}, {}, "   "}, {1, 2, 3, 4, 5, 6}},
        {"a search of non-ASCII letters in another case", {{}, {}, {}, "CRÈME"}, {5}},
        {"a trailing line break stays in the search", {{}, {}, {}, "Two\n"}, {6}},
        {"a line break that no title holds", {{}, {}, {}, "rent\n"}, {}},
        {"all four together", {CalendarTodoScope::project(7), "open", "P1", "rent"}, {1}},
    };
    // The clock is passed in because the overdue status compares due days with it.
    for (const Case& c : cases) EXPECT_EQ(ids(c.filter.apply(todos, noon)), c.kept) << c.name;
}

TEST(CalendarTodoFilterTest, RevealingWidensOnlyAsFarAsTheTodoNeeds) {
    // Open, priority 1, in project 7 and due in two days; the filters below hide it in different
    // ways.
    const Todo inProject = todo(1, "Pay rent", day(2), Todo::Priority::p1, 7);
    const CalendarTodoFilter matching{CalendarTodoScope::project(7), "open", "P1", "rent"};
    struct Case {
        const char* name;
        CalendarTodoFilter filter;
        CalendarTodoFilter revealed;
    };
    const std::vector<Case> cases{
        {"already listed", matching, matching},
        {"a search hides it: the scope stays",
         {CalendarTodoScope::project(7), "open", {}, "gym"},
         {CalendarTodoScope::project(7), {}, {}, {}}},
        {"another project: every todo", {CalendarTodoScope::project(8), {}, "P1", "rent"}, {}},
        {"the inbox: every todo", {CalendarTodoScope::inbox(), "complete", {}, {}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter.revealing(inProject, noon), c.revealed) << c.name;
}

TEST(CalendarTodoSectionTest, TodosFallIntoSectionsByTheirDaysFromToday) {
    struct Case {
        std::optional<std::string> due;
        bool done;
        const char* section;
    };
    const std::vector<Case> cases{
        {day(-1), false, "Overdue"},      {day(0), false, "Today"},          {day(7), false, "This Week"},
        {day(8), false, "This Month"},    {day(30), false, "This Month"},    {day(31), false, "Later"},
        {std::nullopt, false, "No Date"}, {"2026-6", false, "No Date"},      {"soon", false, "No Date"},
        {day(-1), true, "Completed"},     {std::nullopt, true, "Completed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarTodoSection(todo(1, "t", c.due, Todo::Priority::p3, std::nullopt, c.done), noon).title(),
                  QString::fromLatin1(c.section))
            << c.due.value_or("none") << (c.done ? " done" : "");
}

TEST(CalendarTodoSectionTest, SectionsKeepTheirOrderAndTheTodosTheirsAndEmptyOnesGo) {
    const std::vector<Todo> visible{todo(1, "a", day(40)), todo(2, "b", day(-2), Todo::Priority::p3, {}, true),
                                    todo(3, "c", day(-3)), todo(4, "d", day(41)), todo(5, "e")};
    std::vector<std::pair<QString, std::vector<std::int64_t>>> seen;
    for (const auto& [section, members] : todoSections(visible, noon)) seen.emplace_back(section.title(), ids(members));
    // Today, This Week and This Month have no members and leave no heading. Within Later, 1 stays
    // ahead of 4 as in the input.
    const std::vector<std::pair<QString, std::vector<std::int64_t>>> expected{
        {"Overdue", {3}}, {"Later", {1, 4}}, {"No Date", {5}}, {"Completed", {2}}};
    EXPECT_EQ(seen, expected);
    const auto entries = calendarTodoEntries(visible, std::set<std::int64_t>{4}, noon);
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_TRUE(entries[4].selected) << "todo 4 is chosen";
    EXPECT_FALSE(entries[3].selected);
    EXPECT_TRUE(entries[4].lastInSection);
    EXPECT_FALSE(entries[3].lastInSection);
}

TEST(CalendarDueLookTest, TheLabelWordsTintsAndSpeaksEachCase) {
    using Tone = CalendarDueLook::Tone;
    struct Case {
        std::string due;
        bool done;
        QString text;
        bool medium;
        Tone tone;
        QString spoken;
    };
    // The expected day texts come from the same formatter as the label, so the test fixes when a
    // plain date is used and not how it is written.
    const QString yesterday = calendarDayText(QString::fromStdString(day(-1)), noon);
    const QString eightAhead = calendarDayText(QString::fromStdString(day(8)), noon);
    const std::vector<Case> cases{
        {day(-1), true, yesterday, false, Tone::muted, yesterday},
        {day(-1), false, "Yesterday", true, Tone::destructive, "1 day overdue"},
        {day(-4), false, "4d overdue", true, Tone::destructive, "4 days overdue"},
        {day(0), false, "Today", true, Tone::success, "Due today"},
        {day(1), false, "Tomorrow", false, Tone::muted, "Tomorrow"},
        {day(7), false, "In 7d", false, Tone::muted, "In 7 days"},
        {day(8), false, eightAhead, false, Tone::muted, eightAhead},
        {"next week", false, "next week", false, Tone::muted, "next week"},
    };
    for (const Case& c : cases) {
        const CalendarDueLook look = calendarDueLook(QString::fromStdString(c.due), c.done, noon);
        EXPECT_EQ(look.text, c.text) << c.due;
        EXPECT_EQ(look.medium, c.medium) << c.due;
        EXPECT_EQ(look.tone, c.tone) << c.due;
        EXPECT_EQ(look.accessible, c.spoken) << c.due;
    }
}

TEST(CalendarTodoBoardLogicTest, ADropReadsWholeNumbersLineByLine) {
    struct Case {
        QString text;
        std::vector<std::int64_t> ids;
    };
    // Each line is read by itself, so one that is no number is skipped and the rest still count:
    // "forty-two" and " 5" go, 42 and 9 stay. A sign is allowed and so is the carriage return of a
    // Windows line break, but a leading blank is not. The largest 64-bit value is accepted, and a
    // number beyond it is dropped rather than wrapped.
    const std::vector<Case> cases{
        {"42", {42}},
        {"+7\n-3\r\n12", {7, -3, 12}},
        {"42\nforty-two\n 5\n9", {42, 9}},
        {"hello", {}},
        {"", {}},
        {"99999999999999999999", {}},
        {"9223372036854775807", {9223372036854775807}},
    };
    for (const Case& c : cases) EXPECT_EQ(droppedTodoIDs(c.text), c.ids) << c.text.toStdString();
    EXPECT_EQ(boardColumnWidth(1000), 238) << "a quarter of what the three gaps leave";
    // A quarter of 600 is at most 150, so here the column is held at its least width of 170 and
    // the four no longer fit side by side.
    EXPECT_EQ(boardColumnWidth(600), 170);
    EXPECT_EQ(priorityTitle(Todo::Priority::p2), "P2 - Important");
}

TEST(CalendarTodoSheetLogicTest, PickerTextsReadAsTheSheetsNeed) {
    struct Case {
        QString text;
        Todo::Priority priority;
        std::optional<std::int64_t> project;
    };
    // One text goes through both readers. A priority must be 1 to 4 and anything else becomes p3,
    // while a project takes any whole number: "7" is p3 but project 7. An empty text means the
    // default priority and no project.
    const std::vector<Case> cases{
        {"1", Todo::Priority::p1, 1},
        {"+4", Todo::Priority::p4, 4},
        {"", Todo::Priority::p3, std::nullopt},
        {"7", Todo::Priority::p3, 7},
        {"-2", Todo::Priority::p3, -2},
        {"two", Todo::Priority::p3, std::nullopt},
        {" 2", Todo::Priority::p3, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(priorityOfText(c.text), c.priority) << c.text.toStdString();
        EXPECT_EQ(projectOfText(c.text), c.project) << c.text.toStdString();
    }
    const CalendarOptions options = calendarProjectOptions({{5, "Home", 2}, {9, "Work", 0}});
    ASSERT_EQ(options.size(), 3u);
    // The inbox has an empty value, which projectOfText reads back as no project; a real project's
    // value is its id as text, so "9" reads back as 9.
    EXPECT_EQ(options[0], (std::pair<QString, QString>{QString(), "Inbox"}));
    EXPECT_EQ(options[2], (std::pair<QString, QString>{"9", "Work"}));
}

TEST(CalendarTodosTabLogicTest, TitlesMessagesAndRequests) {
    const std::vector<TodoProject> projects{{5, "Home", 2}};
    EXPECT_EQ(todoListTitle(CalendarTodoScope::all(), projects), "All Todos");
    EXPECT_EQ(todoListTitle(CalendarTodoScope::inbox(), projects), "Inbox");
    EXPECT_EQ(todoListTitle(CalendarTodoScope::project(5), projects), "Home");
    // A scope can name a project that is not in the list, and the title then falls back to a
    // general word.
    EXPECT_EQ(todoListTitle(CalendarTodoScope::project(6), projects), "Todos");
    EXPECT_EQ(projectDeleteMessage(0), "It has no todos. This can't be undone.");
    EXPECT_EQ(projectDeleteMessage(1), "Its 1 todo will be deleted too. This can't be undone.");
    EXPECT_EQ(projectDeleteMessage(3), "Its 3 todos will be deleted too. This can't be undone.");
    EXPECT_EQ(requestedTodo("calendar.todo.42"), 42);
    EXPECT_EQ(requestedTodo("calendar.todo.-1"), -1);
    EXPECT_EQ(requestedTodo("calendar.todo."), std::nullopt);
    EXPECT_EQ(requestedTodo("calendar.todo.abc"), std::nullopt);
    EXPECT_EQ(requestedTodo("calendar.event.42"), std::nullopt);
    EXPECT_EQ(CalendarTodosTab::filterOf(QStringLiteral("Overdue Todos")),
              (CalendarTodoFilter{CalendarTodoScope::all(), "overdue", {}, {}}));
    // This link asks for the add sheet, which is not part of the filter, so the filter stays at
    // its defaults.
    EXPECT_EQ(CalendarTodosTab::filterOf(QStringLiteral("New Todo")), CalendarTodoFilter{});
}

// The id given is stored negated, so manual(1, ...) has the id -1. With no status passed the event
// keeps its default state, which the test below counts as open.
CalendarEvent manual(std::int64_t id, std::string title, const std::string& due,
                     std::optional<EventStatus> status = std::nullopt, bool monthly = false) {
    CalendarEvent event;
    event.id = -id;
    event.title = std::move(title);
    event.cardType = "manual";
    event.dueDate = due;
    event.occurrence = due;
    event.cents = 1000;
    if (status) event.state = EventState(*status);
    if (monthly) event.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    return event;
}

TEST(OpenEventsWithRepeatsTest, OpenEventsComeFirstThenTheirRepeatsWithinNinetyDays) {
    app();
    // Read once and used for both the events and the call, so a change of day during the test
    // cannot shift the offsets.
    const QDateTime now = QDateTime::currentDateTime();
    const auto on = [&](int offset) { return now.date().addDays(offset).toString(Qt::ISODate).toStdString(); };
    // Only events that are completed or dismissed drop out; an acknowledged one still counts as
    // open. Rent alone recurs, so every repeat must be a Rent.
    const std::vector<CalendarEvent> events{
        manual(1, "Rent", on(2), std::nullopt, true), manual(2, "Paid", on(1), EventStatus::completed),
        manual(3, "Dropped", on(1), EventStatus::dismissed), manual(4, "Seen", on(3), EventStatus::acknowledged)};
    const std::vector<CalendarEvent> out = openEventsWithRepeats(events, now);
    // Stops the test here if the list is too short, since the next lines read its first two
    // places.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].title, "Rent");
    EXPECT_EQ(out[1].title, "Seen");
    std::size_t repeats = 0;
    // The open events fill places 0 and 1, so whatever follows has to be a repeat.
    for (std::size_t i = 2; i < out.size(); ++i) {
        EXPECT_EQ(out[i].title, "Rent");
        const auto ahead = daysUntil(QString::fromStdString(out[i].dueDate), now);
        ASSERT_TRUE(ahead);
        EXPECT_LE(*ahead, 90);
        ++repeats;
    }
    // Rent is due in 2 days, so its first repeats lie roughly 32 and 63 days ahead, both inside
    // the limit whatever the lengths of the months.
    EXPECT_GE(repeats, 2u) << "a monthly rent repeats two or three times in 90 days";
    EXPECT_LE(repeats, 3u);
}

} // namespace
} // namespace qor::test
