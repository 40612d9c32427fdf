/*
 * Builds both chart texts with ICU. The shorter overloads fill in the system locale, and for money
 * the cached home currency code, then hand over to the full ones, which take these as arguments.
 * Where ICU reports a failure, a month falls back to its number and an amount to plain digits.
 */
#include "accounting/dashboard/LedgerChartText.h"

#include "appcore/LedgerText.h"

#include <base/HomeCurrency.h>

#include <QLocale>
#include <algorithm>
#include <unicode/dtfmtsym.h>
#include <unicode/numberformatter.h>

namespace qor {
namespace {

icu::Locale icuLocale(const QString& name) { return icu::Locale(name.toLatin1().constData()); }

QString fromICU(const icu::UnicodeString& text) {
    // Both types hold UTF-16 units, so the cast only changes the view. The length is passed
    // because ICU's buffer need not end in a zero; QString copies the units, so text may go away
    // afterwards.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The number written in the key's last two characters: digits after an optional sign.
std::optional<int> monthNumber(const QString& id) {
    if (id.size() < 2) return std::nullopt;
    const QString tail = id.right(2);
    const bool signed_ = tail[0] == QLatin1Char('-') || tail[0] == QLatin1Char('+');
    for (int i = signed_ ? 1 : 0; i < tail.size(); ++i)
        if (tail[i] < QLatin1Char('0') || tail[i] > QLatin1Char('9')) return std::nullopt;
    // A lone sign passes the loop, which starts after it.
    if (signed_ && tail.size() == 1) return std::nullopt;
    return tail.toInt();
}

} // namespace

QString monthLabel(const QString& id, bool withYear) { return monthLabel(id, withYear, QLocale::system().name()); }

QString monthLabel(const QString& id, bool withYear, const QString& locale) {
    // "2025-03" gives index 2, "2025-13" is held to 11, and a key without a number takes 1 and so
    // index 0.
    const int index = std::clamp(monthNumber(id).value_or(1) - 1, 0, 11);
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(locale), status);
    int32_t count = 0;
    const icu::UnicodeString* names = U_SUCCESS(status) ? symbols.getShortMonths(count) : nullptr;
    QString label = names && index < count ? fromICU(names[index]) : QString::number(index + 1);
    if (withYear) label += QLatin1Char(' ') + id.left(4);
    return label;
}

QString compactMoneyText(double amount) {
    return compactMoneyText(amount, QString::fromStdString(HomeCurrency::cachedCode()), QLocale::system().name());
}

QString compactMoneyText(double amount, const QString& currency, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString code = icu::UnicodeString::fromUTF8(currency.toStdString());
    const icu::CurrencyUnit money(code.getTerminatedBuffer(), status);
    if (U_FAILURE(status)) return QString::number(amount);
    // Zero to one fraction digits: 12500 keeps its half as 12.5K, while 12000 reads 12K and not
    // 12.0K.
    const auto formatted = icu::number::NumberFormatter::withLocale(icuLocale(moneyLocale(locale)))
                               .notation(icu::number::Notation::compactShort())
                               .unit(money)
                               .precision(icu::number::Precision::minMaxFraction(0, 1))
                               .formatDouble(amount, status);
    if (U_FAILURE(status)) return QString::number(amount);
    return fromICU(formatted.toString(status));
}

} // namespace qor
