#pragma once

// The value texts of a document's info pane: money at the home currency's scale in the card's
// currency, stored days in the person's locale, rates as percentages and the labels made from
// stored keys. Days read and show in GMT, so the shown day is the stored day in every time zone.

#include <base/DocumentKind.h>
#include <cards/DocumentCard.h>

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace qor::InfoText {

// The amount read at the home currency's scale, shown as currency of the card's code, or of the
// home currency when the card names none.
QString money(std::int64_t cents, const std::optional<std::string>& currency);
QString money(std::int64_t cents, const std::optional<std::string>& currency, const QString& locale);
// The amount read at the scale of its own currency, else of the home currency, and shown in it.
QString ownCurrencyMoney(std::int64_t cents, const std::optional<std::string>& currency, const QString& locale);
// "Mar 15, 2026" for "2026-03-15"; any other text as stored.
QString dayText(const std::string& day);
QString dayText(const std::string& day, const QString& locale);
// A card's day the same way: a kept text that names no day as stored.
QString dayText(const CardDay& day);
// "—" when there is no day.
QString dayOrDash(const std::optional<std::string>& day);
QString dayOrDash(const std::optional<CardDay>& day);
// 24.99 gives "24.99%", 20 gives "20%": at most three fraction digits.
QString percent(double rate, const QString& locale);
// The local start of a stored "yyyy-MM-dd" day; none for no text or any other text.
std::optional<QDate> dateFromCardText(const std::optional<std::string>& day);
// The same for a card's day; none for no day or a kept text.
std::optional<QDate> dateOf(const std::optional<CardDay>& day);
// "yyyy-MM-dd" of a date.
std::string calendarDayString(const QDate& date);
// The first letter of every word upper-cased, the rest lower-cased.
QString capitalizedWords(const QString& text);
// "ATM", "Card purchase", "Bank transfer", or the bank type's or kind's text with a capital.
QString kindLabel(const CardTransaction& transaction);
// The card types whose documents never make calendar events.
const DocumentKinds& typesWithoutEvents();

} // namespace qor::InfoText
