// Pure helpers: days and due texts, CSV, error one-liners, page tables, import texts.
#include "helpers/CalendarLogic.h"
#include "shell/CommandPalette.h"
#include "helpers/LedgerCSVExport.h"
#include "controls/PageAction.h"
#include "base/PlainError.h"
#include "appcore/SettingsDefaults.h"
#include "appcore/AppSettings.h"
#include "shell/ShellControls.h"
#include "appcore/ShellPage.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <services/UserFacingError.h>
#include <gtest/gtest.h>
#include <filesystem>

using namespace qor;

namespace {
// The hour defaults to noon, so a date built without a time lies twelve hours from either
// midnight. Tests about the edge of a day pass the hour themselves.
QDateTime at(int y, int m, int d, int h = 12, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}
} // namespace

// The accepted and refused texts fit one rule: split at the dashes, keep the parts that are whole
// numbers, and need exactly three of them. So the "x" in "2025-03-04-x" is dropped, and doubled or
// outer dashes leave empty parts that don't count.
TEST(CalendarDate, ReadsLooseDayTexts) {
    const QDate march4(2025, 3, 4);
    for (const char* text : {"2025-03-04", "2025-3-4", "+2025-03-04", "2025--03--04", "2025-03-04-x", "-2025-03-04-"}) {
        auto date = calendarDate(QString::fromLatin1(text));
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(date->date(), march4) << text;
        // The result is the first moment of the day, so two texts for the same day compare equal
        // as times too.
        EXPECT_EQ(date->time(), QTime(0, 0)) << text;
    }
    // A part that isn't a plain number falls away and leaves too few: "04T10:00", " 2025" with its
    // space, and "0x3" leave two numbers each. "2025-03-04-05" has four and is refused as well.
    for (const char* text :
         {"2025-03-04T10:00", " 2025-03-04", "2025/03/04", "2025-03", "", "2025-03-04-05", "2025-0x3-04"})
        EXPECT_FALSE(calendarDate(QString::fromLatin1(text))) << text;
}

TEST(CalendarDate, CarriesOutOfRangeMonthsAndDays) {
    // An overshoot is carried on, not refused: February 2025 has 28 days, so day 30 is two days
    // past its end, March 2.
    EXPECT_EQ(calendarDate(QStringLiteral("2025-02-30"))->date(), QDate(2025, 3, 2));
    EXPECT_EQ(calendarDate(QStringLiteral("2025-13-01"))->date(), QDate(2026, 1, 1));
    // Day 0 is the day before the 1st, here the last of February.
    EXPECT_EQ(calendarDate(QStringLiteral("2025-03-00"))->date(), QDate(2025, 2, 28));
    // A short year is taken as written: 25 is the year 25, not 2025.
    EXPECT_EQ(calendarDate(QStringLiteral("25-01-02"))->date(), QDate(25, 1, 2));
    // A number too large for an integer counts as no number, which leaves two parts and no date.
    EXPECT_FALSE(calendarDate(QStringLiteral("2025-01-99999999999999999999")));
}

TEST(CalendarDate, WritesAndReadsBackTheLocalDay) {
    // The year is padded to four digits, which keeps day texts in date order when they are
    // compared as text.
    EXPECT_EQ(calendarDayString(at(999, 1, 2)), QStringLiteral("0999-01-02"));
    // At 23:30 a detour through UTC would give March 5 in zones west of Greenwich, so writing and
    // reading must both stay in local time.
    const QDateTime lateEvening = at(2025, 3, 4, 23, 30);
    EXPECT_EQ(calendarDayString(lateEvening), QStringLiteral("2025-03-04"));
    EXPECT_EQ(calendarDate(calendarDayString(lateEvening))->date(), lateEvening.date());
}

// Distances are whole days from today. Seven days ahead is the last one counted in words, while
// overdue days go on being counted. The two forms part ways at yesterday: "1 day overdue" against
// "Yesterday".
TEST(DueText, WordsEveryDistance) {
    const QDateTime now = at(2025, 6, 10, 0, 0);
    struct Case {
        const char* day;
        const char* due;
        const char* shortDue;
    };
    const Case cases[] = {
        {"2025-06-10", "Due today", "Today"},
        {"2025-06-11", "Tomorrow", "Tomorrow"},
        {"2025-06-13", "In 3 days", "In 3d"},
        {"2025-06-17", "In 7 days", "In 7d"},
        {"2025-06-09", "1 day overdue", "Yesterday"},
        {"2025-06-08", "2 days overdue", "2d overdue"},
        {"2025-05-31", "10 days overdue", "10d overdue"},
        {"not a day", "not a day", "not a day"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dueText(QString::fromLatin1(c.day), now), QString::fromLatin1(c.due)) << c.day;
        EXPECT_EQ(shortDueText(QString::fromLatin1(c.day), now), QString::fromLatin1(c.shortDue)) << c.day;
    }
    // One minute before midnight the day is still today: the count goes by calendar days, not by
    // hours elapsed.
    EXPECT_EQ(*daysUntil(QStringLiteral("2025-06-10"), at(2025, 6, 10, 23, 59)), 0);
}

TEST(DueText, FarDaysShowTheDayWithTheYearOnlyWhenItDiffers) {
    // June 18 is eight days off, one past the last counted distance, so the text changes from "In
    // 7 days" to the day itself.
    const QDateTime now = at(2025, 6, 10);
    const QString sameYear = dueText(QStringLiteral("2025-06-18"), now);
    EXPECT_FALSE(sameYear.contains(QStringLiteral("2025"))) << sameYear.toStdString();
    EXPECT_TRUE(sameYear.contains(QStringLiteral("18"))) << sameYear.toStdString();
    EXPECT_TRUE(dueText(QStringLiteral("2026-01-05"), now).contains(QStringLiteral("2026")));
}

TEST(Horizons, EventsByCalendarWeeksTodosByDayCounts) {
    const QDateTime wednesday = at(2025, 6, 11); // a Wednesday
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-06-15"), wednesday), CalendarEventHorizon::thisWeek);  // Sunday
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-06-16"), wednesday), CalendarEventHorizon::thisMonth); // Monday
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-06-10"), wednesday), CalendarEventHorizon::overdue);
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("junk"), wednesday), CalendarEventHorizon::today);
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-07-01"), wednesday), CalendarEventHorizon::later);
    // On a Sunday the week is the one about to begin: June 22 is seven days ahead and still counts
    // as this week.
    const QDateTime sunday = at(2025, 6, 15);
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-06-22"), sunday), CalendarEventHorizon::thisWeek);
    // On a Saturday one day is left of the week, so the Monday two days ahead already falls under
    // the month.
    const QDateTime saturday = at(2025, 6, 28);
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-06-29"), saturday), CalendarEventHorizon::thisWeek);
    EXPECT_EQ(calendarEventHorizon(QStringLiteral("2025-06-30"), saturday), CalendarEventHorizon::thisMonth);

    // June 1 plus 7 is June 8, the last day of the week group. Plus 30 is July 1, the last of the
    // month group, although it lies in another calendar month.
    const QDateTime now = at(2025, 6, 1);
    EXPECT_EQ(calendarTodoHorizon(QStringLiteral("2025-06-08"), now), CalendarTodoHorizon::thisWeek);
    EXPECT_EQ(calendarTodoHorizon(QStringLiteral("2025-06-09"), now), CalendarTodoHorizon::thisMonth);
    EXPECT_EQ(calendarTodoHorizon(QStringLiteral("2025-07-01"), now), CalendarTodoHorizon::thisMonth);
    EXPECT_EQ(calendarTodoHorizon(QStringLiteral("2025-07-02"), now), CalendarTodoHorizon::later);
    EXPECT_EQ(calendarTodoHorizon(std::nullopt, now), CalendarTodoHorizon::noDate);
    EXPECT_EQ(calendarTodoHorizon(QStringLiteral("soon"), now), CalendarTodoHorizon::noDate);
}

// A cell that begins with =, @, +, -, a tab or a carriage return gets an apostrophe in front, so
// that a spreadsheet takes it as text and not as a formula. Plain negative numbers are let
// through, or amounts would stop adding up.
TEST(CSV, GuardsFormulasAndQuotesCells) {
    struct Case {
        const char* cell;
        const char* written;
    };
    // A plain number has digits on both sides of its point: "-12.50" passes, while "-.5", "-5.",
    // "-1,234.00" and "-1e5" get the apostrophe. The first character decides, so "1e5", "12-3" and
    // " =1" stay as they are. A quote inside a cell is doubled, and a line break stays within the
    // quotes.
    const Case cases[] = {
        {"=SUM(A1:A9)", "\"'=SUM(A1:A9)\""},
        {"@cmd", "\"'@cmd\""},
        {"+5", "\"'+5\""},
        {"-", "\"'-\""},
        {"-abc", "\"'-abc\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"-12.50", "\"-12.50\""},
        {"-3", "\"-3\""},
        {"42", "\"42\""},
        {"0.5", "\"0.5\""},
        {"-.5", "\"'-.5\""},
        {"-5.", "\"'-5.\""},
        {"-1,234.00", "\"'-1,234.00\""},
        {"-1e5", "\"'-1e5\""},
        {"1e5", "\"1e5\""},
        {"12-3", "\"12-3\""},
        {" =1", "\" =1\""},
        {"", "\"\""},
        {"\"", "\"\"\"\""},
        {"a\nb", "\"a\nb\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvText({QString::fromLatin1(c.cell)}, {}), QString::fromLatin1(c.written)) << c.cell;
}

TEST(CSV, JoinsRowsWithLineFeedsAndStartsFilesWithTheMark) {
    // A short row isn't padded to the header's width, and no line feed follows the last row.
    EXPECT_EQ(csvText({"Date", "Amount"}, {{"2025-01-02", "-4.50"}, {"x"}}),
              QStringLiteral("\"Date\",\"Amount\"\n\"2025-01-02\",\"-4.50\"\n\"x\""));
    EXPECT_EQ(csvText({}, {}), QString());
    // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the encoding.
    // Even an empty file starts with it.
    EXPECT_EQ(csvFileData(QString()), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(csvFileData(QStringLiteral("\u00E9")), QByteArray("\xEF\xBB\xBF\xC3\xA9"));
}

TEST(UserMessage, SpeaksPlainlyAndFallsBackForTheUndescribed) {
    QStringList logged;
    // The recorder is process-wide and this one writes to a local list, so the previous one is
    // kept and put back before the list goes out of scope.
    auto previous =
        PlainError::setLogRecorder([&](const std::string& entry) { logged.append(QString::fromStdString(entry)); });
    // An error with a description of its own is shown as it is and leaves no log entry.
    EXPECT_EQ(userMessage(PlainError("The library is locked.")), QStringLiteral("The library is locked."));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(userMessage(PlainError()), fallbackErrorText());
    // The text of an ordinary exception is technical, so the person reads the fallback and the log
    // keeps the type and the detail.
    EXPECT_EQ(userMessage(std::runtime_error("socket 7: EPIPE")), fallbackErrorText());
    EXPECT_EQ(logged,
              (QStringList{fallbackErrorText() + QStringLiteral(" qor::PlainError 0: an error without a description"),
                           fallbackErrorText() + QStringLiteral(" std::runtime_error 0: socket 7: EPIPE")}));
    // For a file error the words come from the error code, not from what(), which would bring in
    // "open" as well.
    const std::filesystem::filesystem_error missing("open", std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(userMessage(missing), QStringLiteral("No such file or directory."));
    // what() stays "vault" while the second base gives the sentence to show; the sentence wins.
    struct Vault : std::runtime_error, UserFacingError {
        Vault() : std::runtime_error("vault") {}
        std::optional<std::string> userDescription() const override { return "That password isn't right."; }
    };
    EXPECT_EQ(userMessage(Vault()), QStringLiteral("That password isn't right."));
    EXPECT_EQ(logged.size(), 2); // the file error and the vault's speak for themselves
    // The thrown value is an int, with no what() to read, so the fallback has to serve.
    EXPECT_EQ(userMessage(std::make_exception_ptr(42)), fallbackErrorText());
    PlainError::setLogRecorder(std::move(previous));
    EXPECT_EQ(fallbackErrorText(),
              QStringLiteral(
                  "Quorrel couldn't read or save this. Try again; if it keeps happening, quit and reopen Quorrel."));
}

TEST(ShellPages, TitlesGroupsAndParsing) {
    ASSERT_EQ(ShellPages::allCases().size(), 15);
    EXPECT_EQ(ShellPages::enabledInOrder(), ShellPages::allCases());
    // Pages are looked up by their raw value, which can differ from the enumerator's name:
    // "Import" finds upload, and "upload" finds nothing.
    EXPECT_EQ(ShellPages::fromRawValue(QStringLiteral("Import")), ShellPage::upload);
    EXPECT_FALSE(ShellPages::fromRawValue(QStringLiteral("upload")));
    EXPECT_FALSE(ShellPages::fromRawValue(QStringLiteral("home")));
    // An empty group text gives the library group rather than no group.
    EXPECT_EQ(ShellPages::groupFromRawValue(QString()), ShellPages::Group::library);
    EXPECT_EQ(ShellPages::group(ShellPage::help), ShellPages::Group::hidden);
    EXPECT_EQ(AccountingTabs::sidebarTabs(false).size(), 14);
    EXPECT_FALSE(AccountingTabs::sidebarTabs(false).contains(AccountingTab::currencies));
    EXPECT_EQ(AccountingTabs::title(AccountingTab::dashboard, true), QStringLiteral("Overview"));
}

TEST(PageAction, OnlyConstantActionsCompareEqual) {
    const PageAction find{QStringLiteral("Find"), [] {}, std::nullopt, true};
    // Two closures can't be compared, so the constant flag stands in for them: it declares that
    // equal titles and shortcuts mean the same action. The abort would end the test run if
    // comparing ever called the closure.
    const PageAction otherFind{QStringLiteral("Find"), [] { std::abort(); }, std::nullopt, true};
    EXPECT_TRUE(find == otherFind);
    PageAction loose = find;
    loose.constant = false;
    // Without the flag an action differs even from itself, so code that skips work on equal
    // actions still takes the new one.
    EXPECT_FALSE(loose == loose);
    const PageAction stop{QStringLiteral("Stop"), [] {}, QKeySequence(Qt::CTRL | Qt::Key_Period), true};
    const PageAction bareStop{QStringLiteral("Stop"), [] {}, std::nullopt, true};
    EXPECT_FALSE(stop == bareStop);
}

TEST(ImportIndicator, ShortTextsAndSentences) {
    const ImportProgress counts{1, 0, 3, 4}; // queued 1, reading 0, saved 2, failed 1
    // With nothing queued or being read there is no text, although 7 of 7 are counted as done.
    EXPECT_FALSE(importIndicatorText(ImportProgress{0, 0, 7, 7}, std::nullopt));
    // Failed documents count as done: 2 saved and 1 failed make the 3 of 4.
    auto reading = importIndicatorText(counts, std::nullopt);
    EXPECT_EQ(reading->shortText, QStringLiteral("Reading 3/4"));
    EXPECT_EQ(reading->accessibleText, QStringLiteral("Reading, 3 of 4 documents read"));
    auto paused = importIndicatorText(counts, ImportHold::paused);
    EXPECT_EQ(paused->shortText, QStringLiteral("Paused 3/4"));
    EXPECT_EQ(paused->accessibleText, QStringLiteral("Paused, 3 of 4 documents read"));
    auto waiting = importIndicatorText(counts, ImportHold::models);
    EXPECT_EQ(waiting->shortText, QStringLiteral("Waiting 3/4"));
    EXPECT_TRUE(waiting->accessibleText.startsWith(QStringLiteral("Waiting for the AI models, ")));
}

TEST(Bell, BadgeAndDestinations) {
    EXPECT_EQ(bellBadgeText(0), QString());
    EXPECT_EQ(bellBadgeText(99), QStringLiteral("99"));
    EXPECT_EQ(bellBadgeText(100), QStringLiteral("99+"));
    // A reminder leads to the calendar even when it names a document.
    NotificationBell::Item n;
    n.kind = NotificationBell::Item::Kind::reminder;
    n.documentID = 4;
    EXPECT_EQ(n.page(), ShellPage::calendar);
    // The key is the part between "reminder:" and "@", so the date of one occurrence doesn't
    // belong to it. Without an "@" the whole rest is the key.
    n.source = QStringLiteral("reminder:calendar.todo.7@2025-01-01");
    EXPECT_EQ(n.reminderKey(), QStringLiteral("calendar.todo.7"));
    n.source = QStringLiteral("reminder:abc");
    EXPECT_EQ(n.reminderKey(), QStringLiteral("abc"));
    // The kind decides first: the source still reads "reminder:abc", yet a failed import has no
    // reminder key.
    n.kind = NotificationBell::Item::Kind::importFailed;
    EXPECT_FALSE(n.reminderKey());
    EXPECT_EQ(n.page(), ShellPage::documents);
    // With no document left to open, a failed import leads to the import page.
    n.documentID.reset();
    EXPECT_EQ(n.page(), ShellPage::upload);
    // The tests run in the C locale, whose plural rules ICU lacks.
    const QDateTime now = QDateTime::currentDateTime();
    n.title = QStringLiteral("Couldn't read Scan.pdf");
    // The label takes the present time as an argument, so the age is exactly one second however
    // slowly the test runs.
    n.createdAt = now.addSecs(-1);
    EXPECT_EQ(NotificationBell::accessibleLabel(n, now),
              QStringLiteral("Unread: Couldn't read Scan.pdf, 1 second ago"));
    n.createdAt = now.addSecs(-3 * 3600);
    EXPECT_EQ(NotificationBell::accessibleLabel(n, now), QStringLiteral("Unread: Couldn't read Scan.pdf, 3 hours ago"));
}

TEST(PaletteSearch, CapsHitsAndCountsTheRest) {
    PaletteStore store;
    store.entityItems = [] {
        QList<PaletteStore::Entity> list;
        list.append({QStringLiteral("Acme Power"), EntityKind::organization, QStringLiteral("acme-power")});
        list.append({QStringLiteral("Ann Acme"), EntityKind::person, std::nullopt});
        list.append({QStringLiteral("Bob"), EntityKind::person, std::nullopt});
        return list;
    };
    // Stands in where an entity brings no key of its own: "Ann Acme" becomes "ann-acme", from
    // which the hit's id is built.
    store.entityKey = [](const QString& name) { return name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')); };
    int rowsAsked = 0;
    store.libraryRows = [&rowsAsked](const QString&) {
        ++rowsAsked;
        QList<PaletteStore::Row> rows;
        // Ten rows come back whatever is typed, two more than the palette shows.
        for (int i = 1; i <= 10; ++i)
            rows.append({i, QStringLiteral("Acme bill %1").arg(i), QStringLiteral("bank_statement"), std::nullopt,
                         std::nullopt});
        return rows;
    };
    const auto hits = CommandPalette::search(QStringLiteral("acme"), store, true);
    // Two entities match, since Bob doesn't, then eight documents and one closing row that stands
    // for the rest.
    ASSERT_EQ(hits.size(), 2 + 8 + 1);
    EXPECT_EQ(hits[0].id, QStringLiteral("entity-acme-power"));
    EXPECT_EQ(hits[0].detail, QStringLiteral("Organization"));
    EXPECT_EQ(hits[1].id, QStringLiteral("entity-ann-acme"));
    EXPECT_EQ(hits[2].id, QStringLiteral("doc-1"));
    EXPECT_EQ(hits[2].detail, QStringLiteral("Bank statement"));
    EXPECT_EQ(hits.last().id, QStringLiteral("doc-more"));
    // The closing row gives the whole number of matches, 10, not the 2 left out.
    EXPECT_EQ(hits.last().detail, QStringLiteral("10 matches"));
    EXPECT_TRUE(CommandPalette::search(QStringLiteral("a"), store, true).isEmpty());
    // One letter is too short to search for, so the library wasn't asked a second time.
    EXPECT_EQ(rowsAsked, 1);
    store.libraryRows = [](const QString&) {
        QList<PaletteStore::Row> rows;
        // Exactly eight rows fill the cap with none left over, so no closing row is added.
        for (int i = 1; i <= 8; ++i) rows.append({i, QStringLiteral("Doc"), std::nullopt, std::nullopt, std::nullopt});
        return rows;
    };
    EXPECT_EQ(CommandPalette::search(QStringLiteral("doc"), store, false).size(), 8);
}

TEST(PaletteSearch, DocumentDetailJoinsWhatTheRowHas) {
    test::app();
    // The date in the detail is written by the default locale, so it is fixed before the text is
    // made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PaletteStore::Row row{1, QStringLiteral("Bill"), QStringLiteral("utility_bill"), QStringLiteral("2025-03-04"),
                          QStringLiteral("$12.50")};
    const auto detail = CommandPalette::detail(row);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->startsWith(QStringLiteral("Utility bill \u00B7 "))) << detail->toStdString();
    EXPECT_TRUE(detail->endsWith(QStringLiteral(" \u00B7 $12.50")));
    EXPECT_TRUE(detail->contains(QStringLiteral("2025")));
    // A date that can't be read is shown as stored instead of being dropped.
    row.cardDate = QStringLiteral("sometime");
    EXPECT_EQ(*CommandPalette::detail(row), QStringLiteral("Utility bill \u00B7 sometime \u00B7 $12.50"));
    // A row with no kind, date or amount has no detail at all, rather than an empty text.
    EXPECT_FALSE(
        CommandPalette::detail(PaletteStore::Row{2, QStringLiteral("x"), std::nullopt, std::nullopt, std::nullopt}));
}

TEST(TodoPriority, ColoursFollowTheAppearance) {
    // The appearance is process-wide and read when the colour is asked for, so the same priority
    // gives a lighter red first and a darker one after the change.
    Theme::setCurrentAppearance({true, false});
    EXPECT_EQ(todoPriorityColor(1), QColor(0xF8, 0x71, 0x71));
    Theme::setCurrentAppearance({false, false});
    EXPECT_EQ(todoPriorityColor(1), QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(todoPriorityColor(4), QColor(0x64, 0x74, 0x8B));
}

// The models' choices share the settings file: a text stays plain for the settings window,
// an object keeps its structure, and null forgets the key.
TEST(SettingsDefaults, KeepsTextsPlainAndObjectsWhole) {
    test::app();
    test::clearSettings();
    SettingsDefaults defaults;
    defaults.setValue("aiMode", Json("fast"));
    // The setting holds the bare word, without the quotes it would have as JSON, so code reading
    // it as text needs no parser.
    EXPECT_EQ(AppSettings::shared().value(QStringLiteral("aiMode")).toString(), QStringLiteral("fast"));
    EXPECT_EQ(defaults.string("aiMode"), "fast");
    // The value covers what a careless round trip would lose: a key outside ASCII, a number beyond
    // 32 bits, and a list of mixed types.
    const Json cache = Json::parse(R"({"Modèle.gguf":{"size":123456789012,"sha256":"ab"},"list":[1,"two"]})");
    defaults.setValue("verifiedModels", cache);
    EXPECT_EQ(defaults.value("verifiedModels"), cache);
    defaults.setValue("aiMode", Json());
    // The key is gone, not stored as an empty value, so a reader's own default applies again.
    EXPECT_FALSE(AppSettings::shared().value(QStringLiteral("aiMode")).isValid());
    EXPECT_TRUE(defaults.value("aiMode").is_null());
}
