#pragma once

// The texts of the accounting charts: a month key's axis label and the short money of the axes.

#include <QString>

namespace qor {

// "Mar", or "Mar 2025" with the year, in the person's locale. A key whose last two characters are
// no number reads as January; any number is held to the twelve months.
QString monthLabel(const QString& id, bool withYear);
QString monthLabel(const QString& id, bool withYear, const QString& locale);

// Whole units of the home currency in the compact form of the person's locale ("$12.5K"), with at
// most one fraction digit.
QString compactMoneyText(double amount);
QString compactMoneyText(double amount, const QString& currency, const QString& locale);

} // namespace qor
