// Every count a person reads on the pages of the calendar, the notebooks, people and duplicates,
// and in the notice at the end of an import, agrees with its number: one table, one and many.

// Before any Qt header: the importer names a member "slots".
#include <pipeline/Importer.h>

#include "accountspage/CalendarAccountsTab.h"
#include "accountspage/CalendarMergeDialog.h"
#include "calendarkit/CalendarEventsLogic.h"
#include "calendarpage/CalendarGridEntries.h"
#include "duplicates/DuplicateDiff.h"
#include "notebooks/NotebookAddSources.h"
#include "notebooks/NotebookSourceRule.h"
#include "notebooks/NotebookSourcesPane.h"
#include "people/EntityBulkToolbar.h"
#include "people/EntityGroupRow.h"
#include "reminders/CalendarRemindersSettings.h"
#include "todos/CalendarTodosTab.h"

#include <calendar/CalendarUndo.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Each row pairs a text built by the real function with the exact words expected, so a change of
// wording on a page has to be made here as well.
TEST(CountedTexts, EveryCountAgreesWithItsNumber) {
    using Found = NotebookAddSources::Found;
    // Keeps only the first piece of the summary, the part before the first " · ". With typed words
    // it counts the matches, and without them it counts what was checked on the Documents page, so
    // line(true, {3, 0, 0}, 0) gives "3 match the words".
    const auto line = [](bool typed, Found found, long long fromDocuments) {
        return NotebookAddSources::summary(typed, found, fromDocuments, 10, 0, false, std::nullopt)
            .section(QStringLiteral(" · "), 0, 0);
    };
    // The sources still being read are the third number of Found and are told in the third piece
    // of the summary, which is index 2 for section(). A piece added or moved ahead of it would
    // make this pick the wrong text.
    const auto unread = [](long long count) {
        return NotebookAddSources::summary(false, {0, 0, count}, 0, 10, 0, false, std::nullopt)
            .section(QStringLiteral(" · "), 2, 2);
    };
    // Needs at least one event, as the first is given its title without a check. One event is
    // named in the text, "Completed “Rent”.", while three are only counted, so the other titles
    // can stay empty.
    const auto undone = [](std::size_t events) {
        std::vector<CalendarEvent> completed(events);
        completed[0].title = "Rent";
        return QString::fromStdString(CalendarUndo(EventStatus::completed, completed).text);
    };
    // Some functions count something other than the number they are given. moreText(5, 2) tells
    // the 3 left over after 2 of 5, and mergeExplanation(4) tells the other 3 accounts, since one
    // of the 4 is kept; with 2 it writes "The other account's" and no number. importFinishedText
    // takes the documents read first and the unread ones second, so (1, 4) reads "1 document read,
    // 4 couldn't be".
    const struct {
        // The verb and pronoun must follow the number as well as the noun: "1 line differs" but "4
        // lines differ", "once it's done" but "once done". Zero takes the plural verb, as in "0
        // match the words".
        QString shown, expected;
    } cases[] = {
        {NotebookSourcesPane::pickedTitle(1), QStringLiteral("1 Source")},
        {NotebookSourcesPane::pickedTitle(3), QStringLiteral("3 Sources")},
        {NotebookSourceRule::summary(1, QStringLiteral("tax"), QString()), QStringLiteral("1 source matches “tax”.")},
        {NotebookSourceRule::summary(2, QStringLiteral("tax"), QString()), QStringLiteral("2 sources match “tax”.")},
        {line(true, {0, 0, 0}, 0), QStringLiteral("0 match the words")},
        {line(true, {1, 0, 0}, 0), QStringLiteral("1 matches the words")},
        {line(true, {3, 0, 0}, 0), QStringLiteral("3 match the words")},
        {line(false, {}, 1), QStringLiteral("1 checked on the Documents page is ticked")},
        {line(false, {}, 2), QStringLiteral("2 checked on the Documents page are ticked")},
        {unread(1), QStringLiteral("1 more is still being read and can be added once it's done")},
        {unread(4), QStringLiteral("4 more are still being read and can be added once done")},
        {selectAllHelp(1), QStringLiteral("Select the event shown")},
        {selectAllHelp(4), QStringLiteral("Select the 4 events shown")},
        {leadText(1), QStringLiteral("1 Day Before")},
        {leadText(3), QStringLiteral("3 Days Before")},
        {CalendarRemindersSettings::leadDayLabel(1), QStringLiteral("1 day before")},
        {CalendarRemindersSettings::leadDayLabel(3), QStringLiteral("3 days before")},
        {moreText(3, 2), QStringLiteral("+1 more")},
        {moreText(5, 2), QStringLiteral("+3 more")},
        {dayAccessibilityLabel(QDate(2026, 3, 5), 1, QDate(2026, 3, 4)),
         QStringLiteral("Thursday, March 5, 2026, 1 item")},
        {dayAccessibilityLabel(QDate(2026, 3, 5), 4, QDate(2026, 3, 4)),
         QStringLiteral("Thursday, March 5, 2026, 4 items")},
        {undone(1), QStringLiteral("Completed “Rent”.")},
        {undone(3), QStringLiteral("Completed 3 events.")},
        {projectDeleteMessage(1), QStringLiteral("Its 1 todo will be deleted too. This can't be undone.")},
        {projectDeleteMessage(3), QStringLiteral("Its 3 todos will be deleted too. This can't be undone.")},
        {CalendarAccountsTab::attentionText(1), QStringLiteral("(1 needs attention)")},
        {CalendarAccountsTab::attentionText(3), QStringLiteral("(3 need attention)")},
        {mergeExplanation(2), QStringLiteral("Choose the account to keep. The other account's documents move to it.")},
        {mergeExplanation(4),
         QStringLiteral("Choose the account to keep. The documents of the other 3 accounts move to it.")},
        {EntityBulkToolbar::sureTitle(1), QStringLiteral("Merge 1 Sure Match…")},
        {EntityBulkToolbar::sureTitle(3), QStringLiteral("Merge 3 Sure Matches…")},
        {EntityGroupRow::mergeTitle(1), QStringLiteral("Merge 1 Name")},
        {EntityGroupRow::mergeTitle(3), QStringLiteral("Merge 3 Names")},
        {linesDifferText(1), QStringLiteral("1 line differs")},
        {linesDifferText(4), QStringLiteral("4 lines differ")},
        {QString::fromStdString(importFinishedText(0, 1)), QStringLiteral("1 document couldn't be read")},
        {QString::fromStdString(importFinishedText(0, 5)), QStringLiteral("5 documents couldn't be read")},
        {QString::fromStdString(importFinishedText(1, 4)), QStringLiteral("1 document read, 4 couldn't be")},
        {QString::fromStdString(importFinishedText(4, 0)), QStringLiteral("4 documents read")},
    };
    // EXPECT rather than ASSERT, so one run reports every row that disagrees instead of stopping
    // at the first. A failure prints both texts, which tells the row apart, as the loop's line is
    // the same for all.
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected);
}

} // namespace
} // namespace qor::test
