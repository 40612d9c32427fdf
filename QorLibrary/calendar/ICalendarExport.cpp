#include "calendar/ICalendarExport.h"

#include "base/HomeCurrency.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace qor {

namespace {

std::string compact(std::string_view day) {
    std::string out;
    for (char c : day)
        if (c != '-') out.push_back(c);
    return out;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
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
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::string summaryText(const CalendarEvent& event) {
    return event.isManual() ? event.title : event.title + ": " + event.kindTitle();
}

std::optional<std::string> descriptionText(const CalendarEvent& event) {
    std::vector<std::string> parts;
    if (event.cents) parts.push_back("Amount: " + HomeCurrency::currencyText(*event.cents, HomeCurrency::cachedCode()));
    if (!event.notes.empty()) parts.push_back(event.notes);
    if (parts.empty()) return std::nullopt;
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += "\n" + parts[i];
    return text;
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
    std::string out = replaced(std::string(text), "\\", "\\\\");
    out = replaced(std::move(out), ";", "\\;");
    out = replaced(std::move(out), ",", "\\,");
    out = replaced(std::move(out), "\r\n", "\\n");
    out = replaced(std::move(out), "\n", "\\n");
    return replaced(std::move(out), "\r", "\\n");
}

std::string icsFolded(std::string_view line) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(line[at])), line.size() - at);
        if (count + length > 75) {
            out += "\r\n ";
            count = 1;
        }
        out.append(line.substr(at, length));
        count += length;
        at += length;
    }
    return out;
}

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
        interval *= 3;
        break;
    case RecurrenceRule::annually:
        frequency = "YEARLY";
        break;
    }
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
    std::vector<std::string> block{"BEGIN:VEVENT", "DTSTAMP:" + stamp, "DTSTART;VALUE=DATE:" + compact(day),
                                   "DTEND;VALUE=DATE:" + compact(addDays(day, 1).value_or(day))};
    block.insert(block.end(), lines.begin(), lines.end());
    block.push_back("END:VEVENT");
    return block;
}

std::vector<std::string> icsEventLines(const CalendarEvent& event, const std::string& stamp) {
    const EventKey stateKey = event.stateKey();
    const EventKey seriesKey = event.origin.value_or(stateKey);
    const std::string base = event.isManual()
                                 ? "event-" + std::to_string(event.id)
                                 : "event-" + std::to_string(seriesKey.documentID) + "-" + seriesKey.dueDate;
    const std::string summary = "SUMMARY:" + icsEscaped(summaryText(event));
    const std::optional<std::string> description = descriptionText(event);
    const auto withText = [&](std::vector<std::string> lines) {
        lines.push_back(summary);
        if (description) lines.push_back("DESCRIPTION:" + icsEscaped(*description));
        return lines;
    };
    if (!event.recurrence || event.takenOver) {
        const std::string uid = event.isManual() ? base
                                                 : "event-" + std::to_string(event.id) + "-" + event.seriesDate() +
                                                       (event.takenOver ? "-own" : "");
        return icsEventBlock(withText({"UID:" + uid + "@quorrel"}), event.dueDate, stamp);
    }
    const std::string uidLine = "UID:" + base + "@quorrel";
    const std::string& ruleFrom = event.ruleFrom.empty() ? stateKey.dueDate : event.ruleFrom;
    const std::string& reference = event.anchor.empty() ? stateKey.dueDate : event.anchor;
    const std::string start = event.seriesDate() == ruleFrom ? reference : event.seriesDate();
    std::vector<std::string> master = withText({uidLine});
    master.push_back(
        icsRecurrenceRule(event.recurrence->rule, event.recurrence->interval, event.recurrence->endDate, reference));
    std::vector<std::string> lines = icsEventBlock(master, start, stamp);
    if (start != event.dueDate) {
        const std::vector<std::string> moved =
            icsEventBlock(withText({uidLine, "RECURRENCE-ID;VALUE=DATE:" + compact(start)}), event.dueDate, stamp);
        lines.insert(lines.end(), moved.begin(), moved.end());
    }
    return lines;
}

std::string icsCalendarText(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                            CalendarClock::time_point now, std::string_view appName) {
    const std::string stamp = stampOf(now);
    std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0",
                                   "PRODID:-//Tarnwick Labs//" + std::string(appName) + "//EN", "CALSCALE:GREGORIAN"};
    for (const CalendarEvent& event : events)
        for (std::string& line : icsEventLines(event, stamp)) lines.push_back(std::move(line));
    for (const Todo& todo : todos) {
        if (!todo.dueDate) continue;
        std::vector<std::string> properties{"UID:todo-" + std::to_string(todo.id) + "@quorrel",
                                            "SUMMARY:" + icsEscaped("[Todo] " + todo.title)};
        if (!todo.detail.empty()) properties.push_back("DESCRIPTION:" + icsEscaped(todo.detail));
        for (std::string& line : icsEventBlock(properties, *todo.dueDate, stamp)) lines.push_back(std::move(line));
    }
    lines.push_back("END:VCALENDAR");
    std::string text;
    for (const std::string& line : lines) text += icsFolded(line) + "\r\n";
    return text;
}

} // namespace qor
