#include "accounting/ledgerkit/LedgerDateEdit.h"

#include "appcore/StoredDate.h"
#include <base/DayReading.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace qor {
namespace {

using Order = DayReading::DayOrder;

Order orderOf(const QString& pattern) {
    const qsizetype d = pattern.indexOf(QLatin1Char('d')), m = pattern.indexOf(QLatin1Char('M'));
    const qsizetype y = pattern.indexOf(QLatin1Char('y'));
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m)) return Order::yearMonthDay;
    if (d >= 0 && m >= 0 && d < m) return Order::dayMonthYear;
    return Order::monthDayYear;
}

} // namespace

LedgerDateEdit::LedgerDateEdit(QWidget* parent) : QDateEdit(parent) { setUp(); }

LedgerDateEdit::LedgerDateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent) { setUp(); }

void LedgerDateEdit::setUp() {
    setDisplayFormat(shortPattern(locale()));
    // The date is taken when typing ends (Return, Tab, or leaving the field), not at every key.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // The base field moves its cursor between the parts of the shown date as it moves; a typed
    // date is one text.
    disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, nullptr);
}

QString LedgerDateEdit::shortPattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // Qt reads "yy" as 19xx, and a year shown in four digits leaves no doubt.
    static const QRegularExpression years(QStringLiteral("y+"));
    pattern.replace(years, QStringLiteral("yyyy"));
    return pattern;
}

std::optional<QDate> LedgerDateEdit::typedDate(const QString& typed, const QLocale& locale) {
    const auto day = DayReading::typed(typed.toStdString(), orderOf(locale.dateFormat(QLocale::ShortFormat)));
    if (!day) return std::nullopt;
    return qDate(*day);
}

QValidator::State LedgerDateEdit::validate(QString& input, int&) const {
    if (const auto date = typedDate(input, locale()); date && *date >= minimumDate() && *date <= maximumDate())
        return QValidator::Acceptable;
    // Anything on its way to a date may be typed; on leaving the field an unreadable text gives
    // way to the date it had.
    static const QRegularExpression typing(QStringLiteral("^[\\p{L}\\d\\s./,-]{0,40}$"));
    return typing.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void LedgerDateEdit::fixup(QString&) const {}

QDateTime LedgerDateEdit::dateTimeFromText(const QString& text) const {
    return QDateTime(typedDate(text, locale()).value_or(date()), QTime(0, 0), timeSpec());
}

QString LedgerDateEdit::textFromDateTime(const QDateTime& dateTime) const {
    return locale().toString(dateTime.date(), shortPattern(locale()));
}

int LedgerDateEdit::partAtCursor() const {
    const QString text = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    int part = -1;
    bool inPart = false;
    for (int i = 0; i < text.size() && i < cursor; ++i) {
        const bool word = text[i].isLetterOrNumber();
        if (word && !inPart) ++part;
        inPart = word;
    }
    return std::clamp(part, 0, 2);
}

void LedgerDateEdit::keyPressEvent(QKeyEvent* event) {
    const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The part is found first, as taking a typed date moves the cursor; the step then starts
        // from that date. Page keys step months.
        const int part = partAtCursor();
        interpretText();
        const int step = up ? 1 : -1;
        const QString pattern = shortPattern(locale());
        const std::array<char, 3> order = orderOf(pattern) == Order::dayMonthYear   ? std::array{'d', 'M', 'y'}
                                          : orderOf(pattern) == Order::yearMonthDay ? std::array{'y', 'M', 'd'}
                                                                                    : std::array{'M', 'd', 'y'};
        const bool pages = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        const char unit = pages ? 'M' : order[static_cast<std::size_t>(std::clamp(part, 0, 2))];
        const QDate from = date();
        const QDate to = unit == 'd' ? from.addDays(step) : unit == 'M' ? from.addMonths(step) : from.addYears(step);
        if (to >= minimumDate() && to <= maximumDate()) setDate(to);
        placeCursorInPart(part);
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QDateEdit::keyPressEvent(event);
        return;
    default:
        // Everything else edits the text as a whole, without jumping between the parts.
        QAbstractSpinBox::keyPressEvent(event);
    }
}

void LedgerDateEdit::placeCursorInPart(int part) {
    const QString text = lineEdit()->text();
    int seen = -1;
    bool inPart = false;
    for (int i = 0; i < text.size(); ++i) {
        const bool word = text[i].isLetterOrNumber();
        if (word && !inPart && ++seen == part) {
            lineEdit()->setCursorPosition(i + 1);
            return;
        }
        inPart = word;
    }
}

void LedgerDateEdit::focusInEvent(QFocusEvent* event) { QAbstractSpinBox::focusInEvent(event); }

bool LedgerDateEdit::focusNextPrevChild(bool next) {
    // Tab leaves the field instead of stepping through the parts of the date.
    return QWidget::focusNextPrevChild(next);
}

} // namespace qor

#include "moc_LedgerDateEdit.cpp"
