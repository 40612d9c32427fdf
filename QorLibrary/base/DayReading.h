#pragma once

// Days read from text, one reading for each kind of input. Each kind keeps the strictness its
// input calls for: the library's own days and moments are read exactly, a bank file's cells and a person's
// typing in the many ways people write dates, a model's card dates in the form it was asked for.

#include "base/CalendarDay.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::DayReading {

// A day the library stored: "yyyy-MM-dd" exactly, a real day.
std::optional<CalendarDay> stored(std::string_view text);
// A moment the library stored, as the custody log writes it: "yyyy-MM-ddTHH:mm:ssZ" exactly, in
// UTC, a real day and a time of day of 00:00:00 to 23:59:59.
std::optional<std::chrono::sys_seconds> storedTimestamp(std::string_view text);

// A model's date on a card: a four-digit year, a month and a day of one or two digits, joined by
// the same "-", "/" or "." and optionally followed by a time; years 1900 to 2200 and real days
// only. Spaces (any Unicode space separator) and tabs around it are ignored, line breaks are not.
std::optional<CalendarDay> card(std::string_view text);

// A model's date written as a page prints it ("5 August 2024") where the card's form takes none:
// of its readings in both orders of a numeric day and month, the one that the document prints (as
// printed() reads it), when that one is a real day; else none.
std::optional<CalendarDay> writtenCard(std::string_view text, const std::set<std::string>& printedDays);

// Every date a page prints, as "yyyy-MM-dd"; a numeric date the page leaves open in both orders.
// A page is read for the days it bears out, not for days to keep: a month's day up to 31 passes.
std::set<std::string> printed(std::string_view page);
// The same, with a numeric date whose day and month could each be the other read one way only: as
// the page's other dates are written (a day past 12 first, or points between the parts: day first;
// a day past 12 second: month first), else day first where the page's money, words or address are
// of a country that writes dates so (pounds, euros, VAT, German or French words, a British
// postcode), else month first.
// Both ways only where the page's own dates are written both ways.
std::set<std::string> printedInPageOrder(std::string_view page);
// The same with every such date read both ways.
std::set<std::string> printedEitherWay(std::string_view page);
// Whether the page tells in which order its numeric dates give day and month: by a date of its own
// that can be read one way only, or by the money, words or address of a country (dollars, a sales
// tax or a ZIP code for the month first; those above for the day first).
bool settlesDayOrder(std::string_view page);
// Lower-case month words to month numbers: English only, and English with six other languages.
const std::map<std::string, int>& englishMonths();
const std::map<std::string, int>& monthWords();
// Danish, Swedish, Norwegian, Polish and Czech month words that table lacks (Polish and Czech in
// the form a date writes them: "15. března 2026"), read in spaced dates only.
const std::map<std::string, int>& nordicAndSlavicMonthWords();

// A bank file's date cell: numeric forms by the day-first flag (a four-digit first part is always
// the year), then a day, a month's name and a year in any order banks write them ("11 Sep 15",
// "Sept 11, 2015", "3 de mayo de 2024", "2024年3月14日"), in any of the languages bank files are
// written in whatever this computer's language. None when no reading fits; a numeric cell that is
// no real day gives none without trying the other readings.
std::optional<CalendarDay> bankFile(std::string_view text, bool dayFirst);
// The month (1 to 12) a month's name or short form names in the languages bank files are written
// in, its case, marks and a closing dot aside ("März", "févr.", "марта", "Sept"); none for a word
// that names no month, or that the languages give to different months and most give to none.
std::optional<int> bankMonth(std::string_view word);
// Whether numeric dates among a bank file's cells put the day first; the default when none tells.
bool bankFileDayFirst(const std::vector<std::string>& samples, bool fallback);

// The order in which a locale writes the parts of a numeric date.
enum class DayOrder { monthDayYear, dayMonthYear, yearMonthDay };

// A date a person typed: three numbers of up to four digits with one to three separators between
// them, in the locale's order (a four-digit first number is always the year, and a two-digit
// year is of this century), else the written-out forms a bank file's cell may take.
std::optional<CalendarDay> typed(std::string_view text, DayOrder order);

} // namespace qor::DayReading
