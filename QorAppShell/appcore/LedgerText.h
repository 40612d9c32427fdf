#pragma once

// The texts of the accounting pages: money in the home currency, stored days, and amounts drawn
// with digits of equal width so that a column of them lines up.

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QPainter;

namespace qor {

// The amount as currency text in the person's locale and the library's home currency: with the
// currency's own decimals, or rounded to whole units (halves away from zero) without any.
QString ledgerMoneyText(std::int64_t cents, bool wholeUnits);
// The same in a given locale and currency (the pages use the one above).
QString ledgerMoneyText(std::int64_t cents, bool wholeUnits, const QString& currency, const QString& locale);
// The locale money is written in: the one named, or for the plain "C" and "POSIX" locales, which
// name no one's way of writing money, the grouped "$1,234.56" of en_US.
QString moneyLocale(const QString& locale);
// The locale the pages order texts in (QLocale's default), as ICU names it ("de_DE", or "C").
std::string pagesLocale();

// A stored "yyyy-MM-dd" day in the person's locale ("Mar 5, 2026"), the same day in every time
// zone; "—" for no text or a text that is no such day.
QString payablesDisplayDate(const std::optional<QString>& day);
QString payablesDisplayDate(const std::optional<QString>& day, const QString& locale);

// Text whose digits each take the width of the widest digit: Qt 6.4 cannot ask the face for its
// tabular figures, so the digits are placed one by one.
int tabularWidth(const QFont& font, const QString& text);
void drawTabularText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text);

// An amount in a room of the width: whole when it fits; else shrunk down to 80 % of the font's
// size (or the smallest share given), and past that cut at the end with an ellipsis. Never cut
// without one.
struct FittedAmount {
    QFont font;
    QString text;
    bool whole = true; // the text is the amount itself, not an elided one
};
FittedAmount fitAmount(const QFont& font, const QString& text, int width, double smallest = 0.8);
// The amount fitted into the rect and drawn with equal-width digits in the painter's font.
void drawAmountText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text);

} // namespace qor
