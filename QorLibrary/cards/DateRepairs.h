#pragma once
// A model's date that the page prints in another way, repaired from what the page prints: a day and
// month without a year, a month with its year but no day, or payment terms. Each repair gives
// "yyyy-MM-dd" or none.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qor::DateRepairs {

// The month and day the page prints without a year, in the year that puts it at most about three
// months before the reference date.
std::optional<std::string> yearlessDate(const std::string& date, std::string_view page,
                                        const std::optional<std::string>& reference);
// The same with the page's day-month pairs found once for many dates.
std::optional<std::string> yearlessDate(const std::string& date, const std::set<std::array<int, 2>>& printedPairs,
                                        const std::optional<std::string>& reference);
// The last day of a month the page prints with its year but no day.
std::optional<std::string> monthEndDate(const std::string& date, std::string_view page);
// The one day the page prints after a due label ("Due date:", "Fällig am", "À payer avant le"),
// read in the page's own order of day and month; none where it prints none or several.
std::optional<std::string> labelledDueDate(std::string_view page);
// The one day the page prints as a bill's direct debit ("Collected by Direct Debit on", "Abbuchung
// am", "Der Betrag wird am", "Prélevé le", "Het bedrag wordt op … afgeschreven"), the same way.
std::optional<std::string> directDebitDate(std::string_view page);
// The document's own day as the page prints it, read in the page's order of day and month: the one
// day right after a label of the document's date at a line's start ("Date:", "Invoice date",
// "Datum", "Rechnung vom", "Date de facture"), or on the next line after such a label, else the
// one day that stands on a line of its own, after a place ("Lyon, le 11 août 2025") or before a
// time ("08/03/2025 09:42 Table 6"); never a period's first day; none where the page prints none or
// several such days, or a day past its month's end.
std::optional<std::string> printedDocumentDate(std::string_view page);
// The same of a part of the page (its head), read in the whole page's order of day and month: a
// receipt's "09/01/2025" at its head is day first where its French words below say so.
std::optional<std::string> printedDocumentDate(std::string_view part, std::string_view page);
// The same, only where a label names it.
std::optional<std::string> labelledDocumentDate(std::string_view page);
// Net terms of 7 to 120 days, or payment on receipt, counted from the issue date.
std::optional<std::string> dueDateFromTerms(std::string_view page, const std::optional<std::string>& issued);
// [month, day] printed without a year; [year, month] printed without a day.
std::set<std::array<int, 2>> dayMonthPairs(std::string_view text);
std::set<std::array<int, 2>> monthYearPairs(std::string_view text, bool expiry);

} // namespace qor::DateRepairs
