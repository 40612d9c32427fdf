/*
 * Prepares text for display and reads numbers typed as text. The functions hold no state and do
 * not depend on each other; the number and percentage formats follow the default QLocale at the
 * time of the call.
 */
#include "appearance/TextHelpers.h"

#include <QFontMetrics>
#include <QLocale>
#include <QStringList>
#include <QTextLayout>
#include <services/Inflected.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace qor {

QString trimBlanks(const QString& text) {
    qsizetype start = 0, end = text.size();
    // Separator_Space includes the no-break space. Text made only of blanks comes out empty.
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

std::optional<qint64> readDecimalInteger(const QString& text, bool allowMinus) {
    QStringView digits(text);
    // The sign is removed only from the view being checked, and only once, so "+-5" fails the
    // digit test below.
    if (digits.startsWith(QLatin1Char('+')) || (allowMinus && digits.startsWith(QLatin1Char('-'))))
        digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    // The full text is parsed, sign included, so that the lowest 64-bit value can be read. A
    // number past the range, such as 9223372036854775808, clears ok and gives no value.
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QString escapeMnemonics(QString title) { return title.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString groupedNumber(qint64 number) { return QLocale().toString(number); }

QString inflectedCount(qint64 count, const QString& noun) {
    QString phrase = QString::fromLatin1(inflectedCountKey);
    // For 3 and "document" the phrase becomes "^[3 document](inflect: true)". The noun goes in
    // last, so nothing inside it is taken for the count's placeholder.
    phrase.replace(QStringLiteral("%lld"), QString::number(count)).replace(QStringLiteral("%@"), noun);
    return QString::fromStdString(inflectText(phrase.toStdString()));
}

QString percentText(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(icu::Locale(QLocale().name().toStdString().c_str()), status));
    // Without a usable ICU format the percentage is still shown, rounded and with a plain sign,
    // but not in the locale's style.
    if (U_FAILURE(status) || !format) return QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
    format->setMaximumFractionDigits(0);
    icu::UnicodeString text;
    format->format(fraction, text);
    std::string out;
    return QString::fromStdString(text.toUTF8String(out));
}

QString elidedToLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    for (int line = 0; line < lines; ++line) {
        QTextLine made = layout.createLine();
        if (!made.isValid()) break;
        // The width decides where the line ends, so it must be set before the length is read or
        // the next line is created.
        made.setLineWidth(width);
        if (line == lines - 1) {
            // The last line takes the rest, cut to fit.
            const QString rest = text.mid(made.textStart()).simplified();
            // The rest is measured as one line: simplified turns line breaks and runs of blanks
            // into single spaces, and the ellipsis appears only if the result is wider than the
            // room.
            kept << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        kept << text.mid(made.textStart(), made.textLength()).trimmed();
    }
    layout.endLayout();
    return kept.join(QLatin1Char('\n'));
}

QString breakableText(const QString& text) {
    constexpr int longRun = 24;
    // The zero-width space is invisible but allows a line break. The returned text therefore
    // differs from the input and suits display, not comparing or opening a path.
    const QChar gap(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        if (end - at <= longRun) {
            out += text.mid(at, end - at);
        } else {
            int sinceBreak = 0;
            for (qsizetype i = at; i < end; ++i) {
                const QChar c = text.at(i);
                out += c;
                ++sinceBreak;
                const bool separator = c == u'/' || c == u'_' || c == u'-' || c == u'.';
                // A separator restarts the count, so a run of 60 plain letters gets gaps after the
                // 24th and 48th. No gap follows a run's last character.
                if (i + 1 < end && (separator || sinceBreak >= longRun)) {
                    out += gap;
                    sinceBreak = 0;
                }
            }
        }
        while (end < text.size() && text.at(end).isSpace()) out += text.at(end++);
        at = end;
    }
    return out;
}

} // namespace qor
