/*
 * Turns stored amounts, days, rates and keys into display text. Money becomes an exact decimal
 * string first and is then formatted by ICU, so no amount passes through a floating-point number.
 * Days are parsed to check that they name a date and are otherwise shown as stored. The overloads
 * without a locale use the system's, and those taking a CardDay go through its text or calendar
 * day.
 */
#include "helpers/InfoText.h"

#include "appcore/StoredDate.h"
#include "appcore/LedgerText.h"

#include <base/HomeCurrency.h>
#include <calendar/CalendarDerivation.h>

#include <QLocale>
#include <unicode/numberformatter.h>

namespace qor::InfoText {
namespace {

QString fromICU(const icu::UnicodeString& text) {
    // Both libraries hold UTF-16, so the units are copied as they are. The length is passed
    // because the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString systemLocale() { return QLocale::system().name(); }

QString capitalized(std::string_view raw) {
    QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString money(std::int64_t cents, const std::optional<std::string>& currency) {
    return money(cents, currency, systemLocale());
}

namespace {

// Takes the amount as decimal text. If ICU rejects the code or the formatting, the plain amount
// and code are returned, as in "12.50 EUR", so a failure still shows the value.
QString currencyAmount(const std::string& exact, const std::string& code, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString unit = icu::UnicodeString::fromUTF8(code);
    const icu::CurrencyUnit shown(unit.getTerminatedBuffer(), status);
    if (U_FAILURE(status)) return QString::fromStdString(exact + " " + code);
    // The currency sets how many decimals appear, and halves round away from zero: "12.50" shown
    // in JPY becomes 13, where ICU's default of half to even would give 12.
    const auto formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale(moneyLocale(locale).toLatin1().constData()))
            .unit(shown)
            .roundingMode(UNUM_ROUND_HALFUP)
            .formatDecimal(icu::StringPiece(exact.data(), static_cast<int32_t>(exact.size())), status);
    if (U_FAILURE(status)) return QString::fromStdString(exact + " " + code);
    return fromICU(formatted.toString(status));
}

} // namespace

QString money(std::int64_t cents, const std::optional<std::string>& currency, const QString& locale) {
    // The scale comes from the home currency even when the card names another; the card's code
    // decides just the unit shown.
    const std::string exact = HomeCurrency::decimal(cents, HomeCurrency::cachedCode());
    return currencyAmount(exact, currency.value_or(HomeCurrency::cachedCode()), locale);
}

QString ownCurrencyMoney(std::int64_t cents, const std::optional<std::string>& currency, const QString& locale) {
    // One code serves for both scale and unit here, which is the difference from money.
    const std::string code = currency.value_or(HomeCurrency::cachedCode());
    return currencyAmount(HomeCurrency::decimal(cents, code), code, locale);
}

QString dayText(const std::string& day) { return dayText(day, systemLocale()); }

QString dayText(const std::string& day, const QString& locale) {
    const QString stored = QString::fromStdString(day);
    if (!dateFromCardText(day)) return stored;
    return payablesDisplayDate(stored, locale);
}

QString dayText(const CardDay& day) { return dayText(day.text()); }

QString dayOrDash(const std::optional<std::string>& day) { return day ? dayText(*day) : QStringLiteral("\u2014"); }
QString dayOrDash(const std::optional<CardDay>& day) { return dayOrDash(textOf(day)); }

QString percent(double rate, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The percent unit adds the sign without multiplying, so rate is already in percent: 24.99,
    // not 0.2499.
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.toLatin1().constData()))
                               .unit(icu::MeasureUnit::getPercent())
                               .precision(icu::number::Precision::minMaxFraction(0, 3))
                               .formatDouble(rate, status);
    if (U_FAILURE(status)) return QString::number(rate) + QLatin1Char('%');
    return fromICU(formatted.toString(status));
}

std::optional<QDate> dateFromCardText(const std::optional<std::string>& day) {
    // A missing text becomes a null QDate, which is invalid too, so one check covers both cases.
    const QDate date = day ? storedDate(*day) : QDate();
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QDate> dateOf(const std::optional<CardDay>& day) {
    const auto calendarDay = dayOf(day);
    if (!calendarDay) return std::nullopt;
    return QDate(calendarDay->year(), calendarDay->month(), calendarDay->day());
}

// An invalid date gives an empty string.
std::string calendarDayString(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

QString capitalizedWords(const QString& text) {
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter()) c = c.toUpper();
        // A word starts at the beginning or after white space, nowhere else: "north-west BANK"
        // becomes "North-west Bank". A word opening with a digit gets no capital, since the flag
        // is cleared after its first character.
        start = c.isSpace();
    }
    return out;
}

QString kindLabel(const CardTransaction& transaction) {
    using BankType = CardTransaction::BankType;
    // The bank type takes precedence; the kind is the label's source when there is none.
    if (!transaction.type) return capitalized(rawValue(transaction.kind));
    switch (*transaction.type) {
    case BankType::atm:
        return QStringLiteral("ATM");
    case BankType::pos:
        return QStringLiteral("Card purchase");
    case BankType::ach:
        return QStringLiteral("Bank transfer");
    default:
        return capitalized(rawValue(*transaction.type));
    }
}

const DocumentKinds& typesWithoutEvents() { return CalendarModel::typesWithoutEvents(); }

} // namespace qor::InfoText
