// The iCalendar file byte for byte, and as a real iCalendar reader reads it back.
#include "calendar/ICalendarExport.h"

#include "base/HomeCurrency.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace qor::test {
namespace {

using namespace std::chrono;

// Built from the day's midnight in UTC, so the stamp must read 090507Z although the tests run in
// another zone.
const CalendarClock::time_point exportedAt =
    CalendarClock::time_point(*dayDate("2025-05-01")) + hours(9) + minutes(5) + seconds(7);

// The type "manual" leaves the title alone in the summary; other types add words to it, as in
// "City Power: Bill Due".
CalendarEvent manual(std::int64_t id, const std::string& title, const std::string& due) {
    CalendarEvent e;
    e.id = id;
    e.title = title;
    e.cardType = "manual";
    e.dueDate = due;
    return e;
}

// The occurrence is the day the rule yields, due the day it really falls on; where they differ,
// the occurrence was moved. The id and ruleFrom together name the series in its UID,
// event-42-2025-01-15. An empty anchor leaves the start to the occurrence.
CalendarEvent repeating(const std::string& occurrence, const std::string& due, const std::string& ruleFrom,
                        const std::string& anchor) {
    CalendarEvent e;
    e.id = 42;
    e.title = "City Power";
    e.cardType = "utility_bill";
    e.printed = "2025-01-15";
    e.occurrence = occurrence;
    e.dueDate = due;
    e.ruleFrom = ruleFrom;
    e.anchor = anchor;
    e.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    return e;
}

// Every line must end in CRLF, the last one too; a caller with a bare line appends it first.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// What python3-icalendar reads from the file: one line per component.
std::string readBack(const std::string& text) {
    // mkdtemp writes the real name over the six X in place, so the string has to be mutable.
    std::string folder = (std::filesystem::temp_directory_path() / "qor-ics-XXXXXX").string();
    // Failures come back as text, so the comparison in the test fails and shows them.
    if (!mkdtemp(folder.data())) return "no folder";
    const std::string path = folder + "/calendar.ics";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << text;
    // Fields are parted by a bar and a missing one is a dash. The description goes through repr,
    // which keeps its line breaks from splitting the row.
    const std::string script =
        "import sys, icalendar\n"
        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "for c in cal.walk('VEVENT'):\n"
        "    rid = c.get('RECURRENCE-ID')\n"
        "    rule = c.get('RRULE')\n"
        "    print(str(c['UID']), c.decoded('DTSTART').isoformat(), c.decoded('DTEND').isoformat(),\n"
        "          str(c['SUMMARY']), repr(str(c.get('DESCRIPTION', ''))),\n"
        "          rid.dt.isoformat() if rid else '-', rule.to_ical().decode() if rule else '-', sep='|')\n";
    // The script travels in an environment variable, so the shell never interprets the quotes
    // inside it. Python's errors are merged into the output and show up in the failed comparison.
    const std::string command = "/usr/bin/python3 -c \"$QOR_ICS_SCRIPT\" " + path + " 2>&1";
    setenv("QOR_ICS_SCRIPT", script.c_str(), 1);
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    // A row longer than the buffer arrives in pieces and is joined again here, as fgets keeps the
    // line break only at its real end.
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), int(buffer.size()), pipe.get())) out += buffer.data();
    // The file has to go first: rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder.c_str());
    return out;
}

class ICalendarExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Auckland is twelve hours or more ahead of UTC, so a day taken as local midnight and
        // written in UTC would come out as the day before.
        setenv("TZ", "Pacific/Auckland", 1);
        tzset();
        // Amounts without a currency of their own are written in the home currency; fixing it
        // makes "$1,234.56" the same on every machine.
        HomeCurrency::setCachedCode("USD");
    }
    // The cached code outlives the test object, so it is cleared for the tests that follow.
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

TEST_F(ICalendarExportTest, OneManualEventIsTwelveLines) {
    const std::string text = icsCalendarText({manual(-3, "Gym", "2025-05-02")}, {}, exportedAt, "Quorrel");
    EXPECT_EQ(text, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tarnwick Labs//Quorrel//EN\r\nCALSCALE:GREGORIAN\r\n"
                    "BEGIN:VEVENT\r\nDTSTAMP:20250501T090507Z\r\nDTSTART;VALUE=DATE:20250502\r\n"
                    "DTEND;VALUE=DATE:20250503\r\nUID:event--3@quorrel\r\nSUMMARY:Gym\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
    // The end day is exclusive in iCalendar: an event on the 2nd ends on the 3rd. The double
    // hyphen in the UID is the separator followed by the minus of -3.
    EXPECT_EQ(readBack(text), "event--3@quorrel|2025-05-02|2025-05-03|Gym|''|-|-\n");
}

TEST_F(ICalendarExportTest, TextsAreEscapedAndFoldedWholeCharacters) {
    EXPECT_EQ(icsEscaped("a, b; c\\d"), "a\\, b\\; c\\\\d");
    // CRLF counts as one break, not two, and a lone CR or LF is a break as well.
    EXPECT_EQ(icsEscaped("one\r\ntwo\nthree\rfour"), "one\\ntwo\\nthree\\nfour");
    EXPECT_EQ(icsFolded(""), "");
    const std::string line = "SUMMARY:" + std::string(66, 'a') + "\xC3\xA9\xC3\xA9";
    // 74 octets, then a two-octet letter that would make 76: it moves whole.
    EXPECT_EQ(icsFolded(line), "SUMMARY:" + std::string(66, 'a') + "\r\n \xC3\xA9\xC3\xA9");
    // 200 octets in all. The space that opens each continuation line counts towards the 75, so
    // full lines carry 75, then 74, and 51 are left: three lines.
    const std::string longest = "SUMMARY:" + std::string(192, 'x');
    for (const std::string& physical : split(icsFolded(longest) + "\r\n")) EXPECT_LE(physical.size(), 75u);

    CalendarEvent bill = manual(9, "Ferme du Ch\xC3\xA2teau, Caf\xC3\xA9; \\ \xE2\x82\xAC", "2025-06-01");
    bill.cardType = "invoice";
    bill.cents = 123456;
    bill.notes = "Ref 1, line\nsecond";
    // The long run pushes the title over the fold, and the three-octet euro signs would show a
    // character cut in half.
    bill.title += std::string(60, 'y') + "\xE2\x82\xAC\xE2\x82\xAC";
    const std::string text = icsCalendarText({bill}, {}, exportedAt, "Quorrel");
    for (const std::string& physical : split(text)) EXPECT_LE(physical.size(), 75u);
    const std::string read = readBack(text);
    // The reader has to unfold and unescape back to the exact title. The amount, 123456 cents,
    // comes before the notes in the description.
    EXPECT_NE(read.find("|" + bill.title + ": Invoice Due|'Amount: $1,234.56\\nRef 1, line\\nsecond'|"),
              std::string::npos)
        << read;
}

TEST_F(ICalendarExportTest, AnEventEndsOnTheNextCalendarDay) {
    // Days outside the calendar roll over before one is added: 30 February 2025 is 2 March and
    // ends on the 3rd, month 13 is January of the next year, month 0 December of the year before.
    // Text that is no date is passed through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"2025-06-09", "20250610"}, {"2025-01-31", "20250201"}, {"2024-02-28", "20240229"}, {"2024-02-29", "20240301"},
        {"2025-02-28", "20250301"}, {"2025-12-31", "20260101"}, {"2025-04-30", "20250501"}, {"2025-02-30", "20250303"},
        {"2025-6-9", "20250610"},   {"2025-13-01", "20260102"}, {"2025-00-10", "20241211"}, {"not a day", "not a day"},
    };
    for (const auto& [day, end] : cases) {
        const std::vector<std::string> block = icsEventBlock({}, day, "s");
        ASSERT_EQ(block.size(), 5u);
        EXPECT_EQ(block[3], "DTEND;VALUE=DATE:" + end) << day;
    }
}

TEST_F(ICalendarExportTest, RulesKeepMonthEndsAndScaleQuarters) {
    struct Case {
        RecurrenceRule rule;
        std::int64_t interval;
        std::optional<std::string> until;
        std::string anchor, line;
    };
    // BYSETPOS=-1 takes the last of the listed days that the month has: for an anchor on the 31st
    // that is 31 January, 28 February, 30 April. The 28th exists in every month and needs no list,
    // and weekly or daily rules have no month end to keep. Quarters are written in months, so an
    // interval of 2 becomes 6. An unreadable anchor leaves the plain rule.
    const Case cases[] = {
        {RecurrenceRule::monthly, 1, "2025-12-31", "2025-01-31",
         "RRULE:FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;UNTIL=20251231"},
        {RecurrenceRule::annually, 1, std::nullopt, "2024-02-29",
         "RRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1"},
        {RecurrenceRule::quarterly, 2, std::nullopt, "2025-01-10", "RRULE:FREQ=MONTHLY;INTERVAL=6"},
        {RecurrenceRule::monthly, 1, std::nullopt, "2025-01-28", "RRULE:FREQ=MONTHLY;INTERVAL=1"},
        {RecurrenceRule::monthly, 1, std::nullopt, "2025-01-30",
         "RRULE:FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28,29,30;BYSETPOS=-1"},
        {RecurrenceRule::weekly, 2, std::nullopt, "2025-01-31", "RRULE:FREQ=WEEKLY;INTERVAL=2"},
        {RecurrenceRule::daily, 1, std::nullopt, "not a day", "RRULE:FREQ=DAILY;INTERVAL=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(icsRecurrenceRule(c.rule, c.interval, c.until, c.anchor), c.line);

    // A reader expands the month-end rule onto each month's last day.
    CalendarEvent monthEnd = repeating("2025-01-31", "2025-01-31", "2025-01-31", "");
    monthEnd.printed = "2025-01-31";
    monthEnd.recurrence->endDate = "2025-04-30";
    const std::string read = readBack(icsCalendarText({monthEnd}, {}, exportedAt, "Quorrel"));
    // The parts stand in the order the reader writes them, which is not the order of the file.
    EXPECT_NE(read.find("FREQ=MONTHLY;UNTIL=20250430;INTERVAL=1;BYMONTHDAY=28,29,30,31;BYSETPOS=-1"), std::string::npos)
        << read;
}

TEST_F(ICalendarExportTest, AMovedOccurrenceGetsItsOwnBlockUnderTheSeries) {
    const CalendarEvent moved = repeating("2025-06-15", "2025-06-18", "2025-01-15", "");
    const auto lines = icsEventLines(moved, "20250501T090507Z");
    // Two blocks of eight lines: the series with its rule first, then the moved occurrence from
    // index 8 on.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[2], "DTSTART;VALUE=DATE:20250615");
    EXPECT_EQ(lines[4], "UID:event-42-2025-01-15@quorrel");
    EXPECT_EQ(lines[6], "RRULE:FREQ=MONTHLY;INTERVAL=1");
    EXPECT_EQ(lines[10], "DTSTART;VALUE=DATE:20250618");
    // The same UID as the series, without which a reader would show the moved day as a separate
    // event beside the original one.
    EXPECT_EQ(lines[12], "UID:event-42-2025-01-15@quorrel");
    // Names the day being replaced, the 15th, while DTSTART above holds the new day, the 18th.
    EXPECT_EQ(lines[13], "RECURRENCE-ID;VALUE=DATE:20250615");

    // At the head of its rule the series starts at its anchor.
    const CalendarEvent head = repeating("2025-01-15", "2025-01-20", "2025-01-15", "2025-01-12");
    // For the head, the anchor of 12 January replaces the occurrence's 15th both as the series'
    // start and as the RECURRENCE-ID, so that the replaced day is one the series really has.
    const std::string read = readBack(icsCalendarText({moved, head}, {}, exportedAt, "Quorrel"));
    EXPECT_EQ(read,
              "event-42-2025-01-15@quorrel|2025-06-15|2025-06-16|City Power: Bill Due|''|-|FREQ=MONTHLY;INTERVAL=1\n"
              "event-42-2025-01-15@quorrel|2025-06-18|2025-06-19|City Power: Bill Due|''|2025-06-15|-\n"
              "event-42-2025-01-15@quorrel|2025-01-12|2025-01-13|City Power: Bill Due|''|-|FREQ=MONTHLY;INTERVAL=1\n"
              "event-42-2025-01-15@quorrel|2025-01-20|2025-01-21|City Power: Bill Due|''|2025-01-12|-\n");
    CalendarEvent own = moved;
    own.takenOver = true;
    // Once taken over, the UID is formed from the occurrence's own day with "-own" added, which
    // keeps it apart from the series.
    EXPECT_EQ(icsEventLines(own, "s")[4], "UID:event-42-2025-06-15-own@quorrel");
}

TEST_F(ICalendarExportTest, OnlyActiveEventsAndOpenDatedTodosAreOffered) {
    const auto now = CalendarClock::time_point(*dayDate("2025-05-01")) + hours(1);
    CalendarEvent snoozed = manual(-1, "Snoozed", "2025-05-01"), today = manual(-2, "Today", "2025-05-01");
    snoozed.state = EventState(EventStatus::pending);
    snoozed.state->snoozedUntil = "2025-05-02";
    today.state = snoozed.state;
    // A snooze that ends today no longer holds the event back; one until tomorrow does.
    today.state->snoozedUntil = calendarDayString(now);
    CalendarEvent done = manual(-4, "Done", "2025-05-01");
    done.state = EventState(EventStatus::completed);
    Todo open{1, std::nullopt, "Call", "", Todo::Priority::p1, "2025-05-03", std::nullopt, 0};
    Todo finished = open, undated = open;
    finished.completedAt = 1.0;
    undated.dueDate.reset();
    const auto items = calendarExportItems({snoozed, today, done}, {open, finished, undated}, now);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->events.size(), 1u);
    EXPECT_EQ(items->events[0].title, "Today");
    EXPECT_EQ(items->todos, (std::vector<Todo>{open}));
    // With nothing to offer the result is empty as a whole, not a pair of empty lists, so callers
    // must test it before reading.
    EXPECT_FALSE(calendarExportItems({snoozed, done}, {finished, undated}, now));
    const std::string text = icsCalendarText(items->events, items->todos, now, "Quorrel");
    EXPECT_NE(readBack(text).find("todo-1@quorrel|2025-05-03|2025-05-04|[Todo] Call|''|-|-"), std::string::npos);
}

} // namespace
} // namespace qor::test
