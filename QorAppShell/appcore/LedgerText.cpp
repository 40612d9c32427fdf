/*
 * Turns stored cents and days into text for a locale, and measures, shrinks and draws amounts with
 * digits of equal width. The short overloads fill in the cached home currency and the system
 * locale, then call the full ones. Drawing an amount runs from fitting, which settles font and
 * text, to placing the glyphs; both measure with the same digit width, so what was found to fit is
 * what gets drawn. Money writers are kept per thread, so the money text needs no lock for them.
 */
#include "appcore/LedgerText.h"

#include <base/DayReading.h>
#include <base/DayWriting.h>
#include <base/HomeCurrency.h>

#include <QFontMetricsF>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <unicode/numberformatter.h>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace qor {
namespace {

icu::Locale icuLocale(const QString& name) { return icu::Locale(name.toLatin1().constData()); }

QString systemLocale() { return QLocale::system().name(); }

} // namespace

QString moneyLocale(const QString& locale) {
    // ICU reads "C" as its root locale, which writes "$ 119.00" ungrouped: no one's own way.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return QStringLiteral("en_US");
    return locale;
}

std::string pagesLocale() { return QLocale().name().toStdString(); }

QString ledgerMoneyText(std::int64_t cents, bool wholeUnits) {
    return ledgerMoneyText(cents, wholeUnits, QString::fromStdString(HomeCurrency::cachedCode()), systemLocale());
}

QString ledgerMoneyText(std::int64_t cents, bool wholeUnits, const QString& currency, const QString& asked) {
    const QString locale = moneyLocale(asked);
    const std::string code = currency.toStdString();
    // The amount goes to ICU as decimal text, not as a double, so no binary fraction can tip the
    // rounding. In whole units 12.50 becomes 13 and -12.50 becomes -13.
    const std::string exact = HomeCurrency::decimal(cents, code);
    const int decimals = wholeUnits ? 0 : HomeCurrency::decimals(code);
    // Making a writer costs many times more than writing with one, and a register load writes
    // every row's amount, so each thread keeps one per locale, currency and number of decimals.
    using Writer = std::optional<icu::number::LocalizedNumberFormatter>;
    // The number of decimals is part of the key because whole and exact amounts of one currency
    // need writers of different precision.
    thread_local std::map<std::tuple<std::string, std::string, int>, Writer> writers;
    auto found = writers.find({locale.toStdString(), code, decimals});
    if (found == writers.end()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString unit = icu::UnicodeString::fromUTF8(code);
        const icu::CurrencyUnit money(unit.getTerminatedBuffer(), status);
        Writer writer;
        if (U_SUCCESS(status))
            writer = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                         .unit(money)
                         .precision(icu::number::Precision::fixedFraction(decimals))
                         .roundingMode(UNUM_ROUND_HALFUP);
        // A writer that could not be made is kept too, as an empty optional: later calls with this
        // key return the plain decimal text without trying again.
        found = writers.emplace(std::make_tuple(locale.toStdString(), code, decimals), std::move(writer)).first;
    }
    if (!found->second) return QString::fromStdString(exact);
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted =
        found->second->formatDecimal(icu::StringPiece(exact.data(), static_cast<int32_t>(exact.size())), status);
    if (U_FAILURE(status)) return QString::fromStdString(exact);
    const icu::UnicodeString text = formatted.toString(status);
    // Both strings hold UTF-16, so the units are copied as they are; the copy is needed because
    // text ends with this call.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString payablesDisplayDate(const std::optional<QString>& day) { return payablesDisplayDate(day, systemLocale()); }

QString payablesDisplayDate(const std::optional<QString>& day, const QString& locale) {
    static const QString none = QStringLiteral("\u2014");
    // The length is checked before the parse, so a day followed by a time gives the dash, not a
    // date.
    if (!day || day->size() != 10) return none;
    const auto read = DayReading::stored(day->toStdString());
    const auto written = read ? DayWriting::written(*read, "yMMMd", locale.toStdString()) : std::nullopt;
    return written ? QString::fromStdString(*written) : none;
}

namespace {

// In a proportional face a 1 may be narrower than an 8, so all ten digits are measured.
double digitWidth(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

double advance(const QFontMetricsF& metrics, double digits, QChar c) {
    return c.isDigit() ? digits : metrics.horizontalAdvance(c);
}

} // namespace

int tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double digits = digitWidth(metrics);
    double width = 0;
    for (QChar c : text) width += advance(metrics, digits, c);
    // Rounded up, so that a width of 40.2 asks for 41 and the text is not cut by a fraction of a
    // pixel.
    return static_cast<int>(std::ceil(width));
}

void drawTabularText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text) {
    // On paper (a PDF, or a printer, which writes one) the text goes down as one run, so that it reads
    // back and copies whole; placed glyph by glyph, a viewer splits the number at every gap.
    if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf) {
        painter.drawText(rect, static_cast<int>(alignment), text);
        return;
    }
    const QFontMetricsF metrics(painter.font());
    const double digits = digitWidth(metrics);
    const double width = tabularWidth(painter.font(), text);
    double x = rect.left();
    // QRect's right() is left + width - 1, so the 1 gives the true edge: a rect at 10, 50 wide,
    // has right() 59 and its edge at 60.
    if (alignment & Qt::AlignRight) x = rect.right() + 1 - width;
    if (alignment & Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
    // Drawing at a point takes the baseline, not the top. The line is centred in the rect's height
    // whatever vertical alignment was asked for.
    const double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    for (QChar c : text) {
        const double step = advance(metrics, digits, c);
        // A digit is centred in its slot: one 5 wide in a slot of 8 starts 1.5 in. Other
        // characters keep their own width.
        const double inset = c.isDigit() ? (step - metrics.horizontalAdvance(c)) / 2 : 0;
        painter.drawText(QPointF(x + inset, baseline), QString(c));
        x += step;
    }
}

FittedAmount fitAmount(const QFont& font, const QString& text, int width, double smallest) {
    FittedAmount fitted{font, text, true};
    // A font sized in pixels reports a point size of -1, so the size is read, and later set, in
    // the unit the font was made with.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    const bool points = font.pointSizeF() > 0;
    // Tries 95, 90, 85 and 80 % by default and stops at the first that fits. The 1e-9 keeps the
    // last step, which repeated subtraction may leave a hair under the smallest share.
    for (double scale = 0.95; scale >= smallest - 1e-9 && tabularWidth(fitted.font, text) > width; scale -= 0.05) {
        if (points)
            fitted.font.setPointSizeF(size * scale);
        else
            fitted.font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    }
    if (tabularWidth(fitted.font, text) <= width) return fitted;
    static const QString ellipsis = QStringLiteral("\u2026");
    // Characters go from the end, at the smallest size tried, with the ellipsis counted in the
    // width. At 0 the ellipsis stands alone, whatever its width.
    qsizetype keep = text.size();
    while (keep > 0 && tabularWidth(fitted.font, text.left(keep) + ellipsis) > width) --keep;
    fitted.text = text.left(keep) + ellipsis;
    fitted.whole = false;
    return fitted;
}

void drawAmountText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text) {
    const FittedAmount fitted = fitAmount(painter.font(), text, rect.width());
    painter.save();
    painter.setFont(fitted.font);
    drawTabularText(painter, rect, alignment, fitted.text);
    painter.restore();
}

} // namespace qor
