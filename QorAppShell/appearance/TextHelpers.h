#pragma once

#include <QString>
#include <optional>

class QFont;

namespace qor {

// Trims spaces and tabs (the Unicode space separators and U+0009) at both ends;
// line breaks stay.
QString trimBlanks(const QString& text);
// A whole decimal integer: an optional sign ("+", and "-" when allowed), ASCII
// digits only, within the signed 64-bit range.
std::optional<qint64> readDecimalInteger(const QString& text, bool allowMinus);
// A title for a menu item or a button, shown and spoken as written: Qt reads a single
// "&" there as the mark of a keyboard mnemonic.
QString escapeMnemonics(QString title);

// The text wrapped at width into at most `lines` lines, the last one ending in "…" when the
// text goes on: a label capped in height would otherwise cut it with no sign of it.
// The text with a place to break after each slash, underscore, hyphen and full stop of a run of
// more than 24 letters without a space (a file's name, a path), and every 24 letters of a run that
// still has none: a wrapped label then never grows wider than its room for one long word.
QString breakableText(const QString& text);

QString elidedToLines(const QString& text, const QFont& font, int width, int lines);

// A number as the locale writes it, grouped by thousands: "1,000,000".
QString groupedNumber(qint64 number);

// The one counted phrase every counted noun goes through; a table that words it differently
// changes the phrase for every caller at once.
inline constexpr const char* inflectedCountKey = "^[%lld %@](inflect: true)";
// The count and the noun agreeing with it: "1 document", "3 documents", "2 Pairs". The noun is
// given singular, capitalised as the sentence needs; the count has no digit grouping.
QString inflectedCount(qint64 count, const QString& noun);

// A fraction as a whole percentage in the current locale, without clamping, halves to even:
// 0.93 gives "93%".
QString percentText(double fraction);

} // namespace qor
