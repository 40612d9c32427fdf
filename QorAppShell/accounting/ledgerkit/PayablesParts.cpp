/*
 * Supplies the small widgets shared by payables pages and forms: labelled date and text fields,
 * icon buttons for rows, badges, a button for new entries, and a filter that keeps a dialog as
 * tall as its content. Badges exist both as a label and as a function painting into a given cell;
 * the two share their colours, font and padding, so a change to one must be made to the other.
 * Tints are passed as functions rather than colours, so that each drawing asks for the current
 * one.
 */
#include "accounting/ledgerkit/PayablesParts.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "accounting/ledgerkit/LedgerDateEdit.h"
#include "theme/Theme.h"
#include "appearance/TextHelpers.h"

#include <QActionGroup>
#include <QDialog>
#include <QEvent>
#include <QDateEdit>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {
namespace {

// Installs the layout on the owner, which must not have one yet, and returns it so that the caller
// can add its field under the label.
QVBoxLayout* labelled(QWidget* owner, const QString& text, const QFont& font) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = makeLabel(text, "fieldLabel", owner);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    column->addWidget(label);
    return column;
}

// Scales the colour's own alpha rather than replacing it: a tint at 0.5 faded by 0.06 ends at
// 0.03.
QColor faded(QColor color, float alpha) {
    color.setAlphaF(alpha * color.alphaF());
    return color;
}

class WholeForm : public QObject {
public:
    using QObject::QObject;
    // Returns false on every path, so the form still handles the event itself. A layout request
    // comes when content changes; the show event covers the first layout.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::LayoutRequest && event->type() != QEvent::Show) return false;
        auto* form = static_cast<QWidget*>(watched);
        QLayout* layout = form->layout();
        if (!layout) return false;
        // Wrapped text needs more height at a smaller width, so the height is asked for at the
        // form's present width where the layout supports that, and never falls below the layout's
        // minimum.
        const int needed = std::max(layout->totalMinimumSize().height(),
                                    layout->hasHeightForWidth() ? layout->totalHeightForWidth(form->width())
                                                                : layout->totalSizeHint().height());
        // As tall as its content, both ways: the room of a note that went is given back.
        if (form->minimumHeight() != needed || form->maximumHeight() != needed) form->setFixedHeight(needed);
        return false;
    }
};

} // namespace

// The filter is a child of the form and goes with it.
void keepFormWhole(QDialog* form) { form->installEventFilter(new WholeForm(form)); }

PayablesDateField::PayablesDateField(const QString& label, int width, std::optional<QDateTime> earliest,
                                     std::optional<QDateTime> latest, QWidget* parent)
    : QWidget(parent), edit(new LedgerDateEdit(this)) {
    QVBoxLayout* column = labelled(this, label, appLabelFont());
    edit->setCalendarPopup(true);
    edit->setAccessibleName(label);
    edit->setFont(appBodyFont());
    edit->setFixedSize(width, 40);
    edit->setDate(QDate::currentDate());
    // The window's sheet draws the field, so that a switch of appearance sets no sheet of its own;
    // the application's style lays its chevron over the drop-down.
    edit->setProperty("role", QStringLiteral("dateField"));
    column->addWidget(edit, 0, Qt::AlignLeft);
    // The range is set before the signal is connected, so today's date being moved into the range
    // is not reported as a change.
    setRange(std::move(earliest), std::move(latest));
    connect(edit, &QDateEdit::dateChanged, this, &PayablesDateField::dateChanged);
}

QDate PayablesDateField::date() const { return edit->date(); }
void PayablesDateField::setDate(const QDate& date) { edit->setDate(date); }

// Widens both limits to whole days: a latest of 15 March 10:00 allows up to 15 March 23:59:59. A
// missing limit becomes the year 100 or 9999.
std::pair<QDateTime, QDateTime> PayablesDateField::allowedRange(const std::optional<QDateTime>& earliest,
                                                                const std::optional<QDateTime>& latest) {
    const QDateTime lower = earliest ? earliest->date().startOfDay() : QDateTime(QDate(100, 1, 1), QTime(0, 0));
    QDateTime upper =
        latest ? latest->date().addDays(1).startOfDay().addSecs(-1) : QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
    // An invalid latest date counts as no upper limit.
    if (!upper.isValid()) upper = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
    // Crossed limits collapse onto the lower one: earliest 10 May with latest 3 May leaves only 10
    // May.
    if (upper < lower) upper = lower;
    return {lower, upper};
}

void PayablesDateField::setRange(std::optional<QDateTime> earliest, std::optional<QDateTime> latest) {
    const auto [lower, upper] = allowedRange(earliest, latest);
    // Only the days reach the editor, which moves a date outside them to the nearer limit.
    edit->setDateRange(lower.date(), upper.date());
}

PayablesTextField::PayablesTextField(const QString& label, const QString& placeholder, const QFont& labelFont,
                                     QWidget* parent)
    : QWidget(parent), edit(new QLineEdit(this)) {
    QVBoxLayout* column = labelled(this, label, labelFont);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(label);
    edit->setFont(appBodyFont());
    edit->setFixedHeight(40);
    column->addWidget(edit);
}

PayablesRowAction::PayablesRowAction(Spec s, std::function<void()> action, QWidget* parent)
    : QToolButton(parent), spec(std::move(s)) {
    setAutoRaise(true);
    setFixedSize(28, 28);
    setIconSize({13, 13});
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    const auto draw = [this] { setIcon(symbolIcon(spec.icon, spec.tint())); };
    draw();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, draw);
    // The subject tells apart equal buttons on different rows, as in "Delete, Invoice 12".
    setAccessibleName(spec.subject ? spec.label + QStringLiteral(", ") + *spec.subject : spec.label);
    // Must be in place before setAction below, which casts graphicsEffect() without checking it.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    // The handler looks up the action at the click, so setAction can replace it without connecting
    // again.
    connect(this, &QToolButton::clicked, this, [this] {
        if (run) run();
    });
    setAction(std::move(action));
}

// An empty function makes the button unavailable: disabled, at half opacity, with the reason as
// its tooltip and accessible description. Without a reason the tooltip falls back to the label and
// the description stays empty.
void PayablesRowAction::setAction(std::function<void()> action) {
    run = std::move(action);
    const bool available = static_cast<bool>(run);
    setEnabled(available);
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(available ? 1.0 : 0.5);
    setToolTip(available ? spec.help.value_or(spec.label) : spec.unavailable.value_or(spec.label));
    setAccessibleDescription(available ? QString() : spec.unavailable.value_or(QString()));
}

namespace {

struct BadgeColors {
    QColor ink, fill, edge;
};

// With a tint, the text takes it in full and the fill a 6 % wash of it; without one, both are the
// theme's muted colours. The edge is the same either way.
BadgeColors badgeColors(const std::optional<std::function<QColor()>>& tint) {
    return {tint ? (*tint)() : Theme::mutedForeground(), tint ? faded((*tint)(), 0.06f) : Theme::muted(),
            Theme::border()};
}

QFont badgeFont() { return appFont(12, QFont::DemiBold); }

// Draws its capsule and its text itself, in the colours of the appearance at each paint: a label's
// own drawing takes the window sheet's text colour, and a sheet of its own would be read again, and
// the badge restyled, at every switch of appearance.
class PayablesBadge : public QLabel {
public:
    PayablesBadge(const QString& text, std::optional<std::function<QColor()>> t, QWidget* parent)
        : QLabel(text, parent), tint(std::move(t)) {
        // The padding, 2 by 10, inside the one-pixel border.
        setContentsMargins(11, 3, 11, 3);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const BadgeColors colors = badgeColors(tint);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.edge, 1));
        painter.setBrush(colors.fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(colors.ink);
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
    }

private:
    std::optional<std::function<QColor()>> tint;
};

} // namespace

QLabel* makePayablesBadge(const QString& text, std::optional<std::function<QColor()>> tint, QWidget* parent) {
    auto* badge = new PayablesBadge(text, std::move(tint), parent);
    badge->setObjectName(QStringLiteral("payablesBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(badgeFont());
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// The 22 is padding and border on both sides, 2 × (10 + 1), equal to the margins of PayablesBadge
// and the figure in paintPayablesBadge.
int payablesBadgeWidth(const QString& text) { return QFontMetrics(badgeFont()).horizontalAdvance(text) + 22; }

// Paints the badge at the cell's leading left edge, centred in height. In a cell 60 wide the text
// has 38: a text of 30 gives a badge 52 wide, one of 70 is elided and the badge fills the 60.
void paintPayablesBadge(QPainter& painter, const QRect& rect, const QString& text,
                        const std::optional<std::function<QColor()>>& tint) {
    const BadgeColors colors = badgeColors(tint);
    const QFont font = badgeFont();
    const QFontMetrics metrics(font);
    // The label's padding, 2 by 10, inside its one-pixel border; elided rather than run past the cell.
    const int room = std::max(0, rect.width() - 22);
    const int advance = metrics.horizontalAdvance(text);
    const QString shown = advance <= room ? text : metrics.elidedText(text, Qt::ElideRight, room);
    const int width = std::min(advance, room) + 22;
    const int height = metrics.height() + 6;
    const QRectF capsule(rect.left() + 0.5, rect.top() + (rect.height() - height) / 2 + 0.5, width - 1, height - 1);
    // The painter belongs to the caller, so its pen, brush, font and hints are put back
    // afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.edge, 1));
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(capsule, 10, 10);
    painter.setFont(font);
    painter.setPen(colors.ink);
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextDontClip, shown);
    painter.restore();
}

// The action must hold a function: unlike in PayablesRowAction, it is called without a check.
QPushButton* makePayablesNewButton(const QString& title, std::function<void()> action, QWidget* parent) {
    QPushButton* button = makeButton(title, ButtonVariant::primary, true, parent);
    setButtonSymbol(button, QStringLiteral("plus"));
    button->setIconSize({13, 13});
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

// Both ends are starts of days, the first and the last of the month: any time in February 2024
// gives 1 February 00:00 and 29 February 00:00. The second is therefore not the month's last
// moment, and comparisons against it should go by day.
std::pair<QDateTime, QDateTime> currentMonthRange(const QDateTime& now) {
    const QDate today = now.date();
    const QDate first(today.year(), today.month(), 1);
    const QDateTime start = first.startOfDay();
    if (!start.isValid()) return {now, now};
    // Stepping a month on from the first and a day back finds the last day, whatever the month's
    // length.
    const QDateTime end = first.addMonths(1).addDays(-1).startOfDay();
    return {start, end.isValid() ? end : start};
}

} // namespace qor

#include "moc_PayablesParts.cpp"
