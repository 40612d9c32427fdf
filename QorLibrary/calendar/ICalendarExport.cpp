#include "calendar/ICalendarExport.h"

#include "base/HomeCurrency.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <initializer_list>

namespace qor {

namespace {

// A day's digits without its dashes.
void appendCompact(std::string& out, std::string_view day) {
    for (char c : day)
        if (c != '-') out.push_back(c);
}

std::string compact(std::string_view day) {
    std::string out;
    appendCompact(out, day);
    return out;
}

void appendNumber(std::string& out, std::int64_t value) {
    // Room for the longest value: the smallest 64-bit number takes 20 characters with its sign, so
    // to_chars cannot run out.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string stampOf(CalendarClock::time_point now) {
    const std::time_t seconds = CalendarClock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char out[96];
    std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return out;
}

// The length of the UTF-8 sequence a lead byte starts; a stray byte counts alone.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // Bytes from F8 up also end here and count as 1.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Appends text escaped as an iCalendar TEXT value, taking plain runs whole.
void appendEscaped(std::string& out, std::string_view text) {
    // Start of the run not yet copied. From a;b the loop copies a, writes \; and leaves b to the
    // copy after the loop.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\\' && c != ';' && c != ',' && c != '\r' && c != '\n') continue;
        out.append(text.data() + plain, at - plain);
        if (c == '\r' || c == '\n') {
            // CR LF is one line break: the LF is skipped so that it does not give a second \n.
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
            out += "\\n";
        } else {
            out.push_back('\\');
            out.push_back(c);
        }
        plain = at + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

// The day after; one inside its month is the same text counted on, as most are, which spares
// reading the day into the calendar and writing it out again.
std::string nextDay(const std::string& day) {
    const auto plain = [&] {
        if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
        for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (day[i] < '0' || day[i] > '9') return false;
        return true;
    };
    const auto number = [&](std::size_t from, std::size_t count) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i) value = value * 10 + unsigned(day[i] - '0');
        return value;
    };
    if (plain()) {
        const unsigned month = number(5, 2), date = number(8, 2);
        if (month >= 1 && month <= 12 && date >= 1) {
            using namespace std::chrono;
            const year_month_day_last last(year(int(number(0, 4))), month_day_last(std::chrono::month(month)));
            // Strictly before the month's last day: 2025-01-09 becomes 2025-01-10 here, while
            // 2025-01-31 and 2025-02-28 are left to addDays.
            if (date < unsigned(last.day())) {
                std::string next = day;
                next[8] = char('0' + (date + 1) / 10);
                next[9] = char('0' + (date + 1) % 10);
                return next;
            }
        }
    }
    // A text addDays cannot read comes back unchanged.
    return addDays(day, 1).value_or(day);
}

// Appends a content line folded at 75 octets, never inside a character.
void appendFolded(std::string& out, std::string_view line) {
    if (line.size() <= 75) {
        out.append(line);
        return;
    }
    std::size_t count = 0;
    for (std::size_t at = 0; at < line.size();) {
        // A sequence cut off at the end of the text is taken as far as it goes, so the position
        // never passes the end.
        const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(line[at])), line.size() - at);
        if (count + length > 75) {
            out += "\r\n ";
            // The space after the break counts too, leaving 74 octets: 200 plain letters come out
            // as 75, 74 and 51.
            count = 1;
        }
        out.append(line.substr(at, length));
        count += length;
        at += length;
    }
}

// Where an export's content lines go. A line is written into the text begin() gives, from its
// start, and end() takes it; the whole file's lines go straight into the file's text and only a
// line longer than a fold is copied again, so thousands of events make no string of their own.
class ContentLines {
public:
    virtual ~ContentLines() = default;
    virtual std::string& begin() = 0;
    virtual void end() = 0;

    void add(std::initializer_list<std::string_view> pieces) {
        std::string& line = begin();
        for (std::string_view piece : pieces) line.append(piece);
        end();
    }
};

class ListedLines final : public ContentLines {
public:
    std::vector<std::string> lines;

    // The reference holds until the next begin(), which may move the strings.
    std::string& begin() override { return lines.emplace_back(); }
    void end() override {}
};

class FoldedLines final : public ContentLines {
public:
    explicit FoldedLines(std::string& text) : out(text) {}

    std::string& begin() override {
        start = out.size();
        return out;
    }
    void end() override {
        if (out.size() - start > 75) {
            // The line is copied out first because folding writes into the very text it would read
            // from; the member keeps its storage for the next long line.
            unfolded.assign(out, start);
            out.resize(start);
            appendFolded(out, unfolded);
        }
        out += "\r\n";
    }

private:
    std::string& out;
    std::size_t start = 0;
    std::string unfolded;
};

// One VEVENT on its day, with the lines body adds after its days.
template <class Body>
void eventBlock(ContentLines& out, const std::string& day, std::string_view stamp, Body&& body) {
    out.add({"BEGIN:VEVENT"});
    out.add({"DTSTAMP:", stamp});
    appendCompact(out.begin() += "DTSTART;VALUE=DATE:", day);
    out.end();
    // DTEND names the first day no longer covered, so an all-day event on 2025-03-01 ends on
    // 20250302.
    appendCompact(out.begin() += "DTEND;VALUE=DATE:", nextDay(day));
    out.end();
    body();
    out.add({"END:VEVENT"});
}

// The SUMMARY and DESCRIPTION lines, escaped as they are written; currency is the home currency's code.
void textLines(ContentLines& out, const CalendarEvent& event, const std::string& currency) {
    std::string& summary = out.begin() += "SUMMARY:";
    appendEscaped(summary, event.title);
    if (!event.isManual()) appendEscaped(summary += ": ", event.kindTitle());
    out.end();
    if (!event.cents && event.notes.empty()) return;
    std::string& description = out.begin() += "DESCRIPTION:";
    if (event.cents) {
        appendEscaped(description += "Amount: ", HomeCurrency::currencyText(*event.cents, currency));
        // Already in escaped form; sent through appendEscaped its backslash would be doubled.
        if (!event.notes.empty()) description += "\\n";
    }
    appendEscaped(description, event.notes);
    out.end();
}

// Writes a single block for an event without a rule or taken over from its series, and a block
// with an RRULE for a repeating one. If the current occurrence was moved, a second block follows
// under the same UID, by which a calendar program joins the two.
void eventLines(ContentLines& out, const CalendarEvent& event, std::string_view stamp, const std::string& currency) {
    const auto texts = [&] { textLines(out, event, currency); };
    const auto uidOf = [&](std::int64_t id) -> std::string& {
        std::string& line = out.begin() += "UID:event-";
        appendNumber(line, id);
        return line;
    };
    if (!event.recurrence || event.takenOver) {
        eventBlock(out, event.dueDate, stamp, [&] {
            std::string& uid = uidOf(event.id);
            // The series UID of a non-manual event also consists of id and day; -own keeps a
            // taken-over occurrence from being read as the series.
            if (!event.isManual()) (uid += "-").append(event.seriesDate()).append(event.takenOver ? "-own" : "");
            uid += "@quorrel";
            out.end();
            texts();
        });
        return;
    }
    const std::string& stateDay = event.stateDay();
    // A bill that took over a repeat has the earlier bill as origin. With origin 1 on 2025-01-10,
    // bill 2 still gets event-1-2025-01-10, so the series keeps its UID across the hand-over.
    const std::int64_t seriesID = event.origin ? event.origin->documentID : event.id;
    const std::string& seriesDay = event.origin ? event.origin->dueDate : stateDay;
    const auto uid = [&] {
        if (event.isManual())
            uidOf(event.id) += "@quorrel";
        else
            ((uidOf(seriesID) += "-") += seriesDay) += "@quorrel";
        out.end();
    };
    const std::string& ruleFrom = event.ruleFrom.empty() ? stateDay : event.ruleFrom;
    const std::string& reference = event.anchor.empty() ? stateDay : event.anchor;
    // On the rule's first day the anchor stands in, being the day the repeats count from; a later
    // occurrence starts on its own day in the series.
    const std::string& start = event.seriesDate() == ruleFrom ? reference : event.seriesDate();
    eventBlock(out, start, stamp, [&] {
        uid();
        texts();
        // The rule gets the reference and not the start: with an anchor of 2025-01-31, the
        // occurrence on 2025-02-28 must still go on to March 31, which its own day no longer
        // tells.
        out.add({icsRecurrenceRule(event.recurrence->rule, event.recurrence->interval, event.recurrence->endDate,
                                   reference)});
    });
    if (start == event.dueDate) return;
    eventBlock(out, event.dueDate, stamp, [&] {
        uid();
        // Names the occurrence this block replaces: one of 2025-02-10 moved to 2025-02-12 gets
        // DTSTART 20250212 and RECURRENCE-ID 20250210.
        appendCompact(out.begin() += "RECURRENCE-ID;VALUE=DATE:", start);
        out.end();
        texts();
    });
}

} // namespace

std::optional<CalendarExportItems> calendarExportItems(const std::vector<CalendarEvent>& events,
                                                       const std::vector<Todo>& todos, CalendarClock::time_point now) {
    CalendarExportItems items;
    for (const CalendarEvent& event : events)
        if (event.isOpen() && !event.snoozedPast(now)) items.events.push_back(event);
    for (const Todo& todo : todos)
        if (!todo.isDone() && todo.dueDate) items.todos.push_back(todo);
    if (items.events.empty() && items.todos.empty()) return std::nullopt;
    return items;
}

std::string icsEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::string icsFolded(std::string_view line) {
    std::string out;
    appendFolded(out, line);
    return out;
}

// Lists the days from 28 up and picks the last that exists: for 31 that is February 28 or 29,
// April 30 and May 31. It needs a day of 28 or more, or the list is empty.
std::string lastDayOfMonthRule(int day) {
    std::string out = "BYMONTHDAY=";
    for (int d = 28; d <= day; ++d) out += (d > 28 ? "," : "") + std::to_string(d);
    return out + ";BYSETPOS=-1";
}

std::string icsRecurrenceRule(RecurrenceRule rule, std::int64_t interval, const std::optional<std::string>& until,
                              const std::string& anchorDay) {
    std::string frequency = "DAILY";
    switch (rule) {
    case RecurrenceRule::daily:
        break;
    case RecurrenceRule::weekly:
        frequency = "WEEKLY";
        break;
    case RecurrenceRule::monthly:
        frequency = "MONTHLY";
        break;
    case RecurrenceRule::quarterly:
        frequency = "MONTHLY";
        // iCalendar has no quarterly frequency, so every 2 quarters becomes every 6 months.
        interval *= 3;
        break;
    case RecurrenceRule::annually:
        frequency = "YEARLY";
        break;
    }
    // Splits the anchor at its dashes, 2025-01-31 into 2025, 1 and 31. A part that is not a plain
    // number is dropped, and without exactly three the rule gets no month days.
    std::vector<long long> numbers;
    for (std::size_t start = 0; start <= anchorDay.size();) {
        const std::size_t end = std::min(anchorDay.find('-', start), anchorDay.size());
        long long value = 0;
        const char* first = anchorDay.data() + start;
        const char* last = anchorDay.data() + end;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (first != last && ec == std::errc() && ptr == last) numbers.push_back(value);
        start = end + 1;
    }
    std::string monthDay;
    if (numbers.size() == 3) {
        const long long month = numbers[1], day = numbers[2];
        // Every month has a 28th, so only later days need the list; without it a calendar program
        // skips the months that lack the day. A yearly February 29 falls on the 28th in common
        // years the same way.
        if ((rule == RecurrenceRule::monthly || rule == RecurrenceRule::quarterly) && day > 28)
            monthDay = ";" + lastDayOfMonthRule(int(std::min<long long>(day, 31)));
        else if (rule == RecurrenceRule::annually && month == 2 && day == 29)
            monthDay = ";BYMONTH=2;" + lastDayOfMonthRule(29);
    }
    return "RRULE:FREQ=" + frequency + ";INTERVAL=" + std::to_string(interval) + monthDay +
           (until ? ";UNTIL=" + compact(*until) : "");
}

std::vector<std::string> icsEventBlock(const std::vector<std::string>& lines, const std::string& day,
                                       const std::string& stamp) {
    ListedLines out;
    eventBlock(out, day, stamp, [&] {
        for (const std::string& line : lines) out.add({line});
    });
    return std::move(out.lines);
}

std::vector<std::string> icsEventLines(const CalendarEvent& event, const std::string& stamp) {
    ListedLines out;
    eventLines(out, event, stamp, HomeCurrency::cachedCode());
    return std::move(out.lines);
}

std::string icsCalendarText(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                            CalendarClock::time_point now, std::string_view appName) {
    const std::string stamp = stampOf(now);
    std::string text;
    // About what an event with an amount takes, so the text is rarely moved as it grows.
    text.reserve(256 + 320 * (events.size() + todos.size()));
    FoldedLines out(text);
    out.add({"BEGIN:VCALENDAR"});
    out.add({"VERSION:2.0"});
    out.add({"PRODID:-//Tarnwick Labs//", appName, "//EN"});
    out.add({"CALSCALE:GREGORIAN"});
    // Read once, so every amount in the file carries the same currency.
    const std::string currency = HomeCurrency::cachedCode();
    for (const CalendarEvent& event : events) eventLines(out, event, stamp, currency);
    for (const Todo& todo : todos) {
        if (!todo.dueDate) continue;
        eventBlock(out, *todo.dueDate, stamp, [&] {
            std::string& uid = out.begin() += "UID:todo-";
            appendNumber(uid, todo.id);
            uid += "@quorrel";
            out.end();
            appendEscaped(out.begin() += "SUMMARY:[Todo] ", todo.title);
            out.end();
            // Leaves only the lambda; END:VEVENT still follows.
            if (todo.detail.empty()) return;
            appendEscaped(out.begin() += "DESCRIPTION:", todo.detail);
            out.end();
        });
    }
    out.add({"END:VCALENDAR"});
    return text;
}

} // namespace qor
