#include "calendarpage/CalendarDayStrip.h"

#include "appcore/LedgerText.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"
#include "controls/ToneLabel.h"
#include "calendarpage/CalendarGridEntries.h"
#include "helpers/CalendarLogic.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// A row that opens what it names: title, second line and a chevron.
class StripRow : public QPushButton {
public:
    StripRow(const QString& title, const QString& subtitle, QWidget* parent)
        : QPushButton(parent), title(title), subtitle(subtitle) {
        // The texts are painted by hand and the button's own text stays empty, so a screen reader
        // would otherwise have no name to read.
        setAccessibleName(title + QStringLiteral(", ") + subtitle);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        // The same measures paintEvent() uses: 10 above and below, and 2 between the two lines.
        // Change them together or the second line gets cut off.
        setMinimumHeight(10 + QFontMetrics(appLabelFont()).height() + 2 + QFontMetrics(appCaptionFont()).height() + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), [] {
                // A copy of the theme colour, thinned to 40 percent so that the hover tint stays
                // faint.
                QColor c = Theme::muted();
                c.setAlphaF(0.4);
                return c;
            }());
        const QRect inner = rect().adjusted(12, 10, -12, -10);
        const int chevron = 12;
        painter.drawPixmap(
            QRect(inner.right() - chevron, rect().center().y() - chevron / 2, chevron, chevron),
            symbolPixmap(QStringLiteral("chevron.right"), Theme::mutedForeground(), chevron, devicePixelRatioF()));
        // Keeps the text 8 pixels clear of the chevron; with its width of 12 that takes 20 pixels
        // off the right side.
        const QRect text = inner.adjusted(0, 0, -(chevron + 8), 0);
        painter.setFont(appLabelFont());
        painter.setPen(Theme::foreground());
        const QFontMetrics top(appLabelFont());
        painter.drawText(QRect(text.left(), text.top(), text.width(), top.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         top.elidedText(title, Qt::ElideRight, text.width()));
        painter.setFont(appCaptionFont());
        painter.setPen(Theme::mutedForeground());
        drawTabularText(
            painter,
            QRect(text.left(), text.top() + top.height() + 2, text.width(), QFontMetrics(appCaptionFont()).height()),
            Qt::AlignLeft | Qt::AlignVCenter, subtitle);
        // The button's own painting is replaced entirely, so keyboard focus has to be drawn here.
        // Inset by 1, the 2 pixel pen stays within the row.
        if (hasFocus()) {
            painter.setPen(QPen(Theme::accent(), 2));
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }

private:
    QString title, subtitle;
};

} // namespace

// Joins the row's first text, the amount if there is one, and a mark for the next repeat: texts T
// and A give "T  A · Next Repeat". An amount of zero is still shown.
QString stripSubtitle(const CalendarEvent& event, const QDateTime& now) {
    QString line = rowTexts(event, now).first;
    if (event.cents) line += QStringLiteral("  ") + ledgerMoneyText(*event.cents, false);
    if (gridEntryState(event, now) == CalendarEntryState::nextRepeat) line += QStringLiteral(" \u00B7 Next Repeat");
    return line;
}

CalendarDayStrip::CalendarDayStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendar.dayStrip"));
    auto* column = new QVBoxLayout(this);
    // One pixel is left free all round for the outline that paintEvent() draws, which the child
    // widgets would otherwise cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    head = new QWidget(this);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(12, 4, 12, 4);
    title = new QLabel(head);
    title->setFont(appLabelFont());
    markAccessibleHeading(title);
    row->addWidget(title);
    row->addStretch();
    auto* closeButton = makeButton(QString(), ButtonVariant::ghost, true, head);
    setButtonSymbol(closeButton, QStringLiteral("xmark"));
    closeButton->setToolTip(QStringLiteral("Close"));
    closeButton->setAccessibleName(QStringLiteral("Close day"));
    connect(closeButton, &QPushButton::clicked, this, &CalendarDayStrip::closeRequested);
    row->addWidget(closeButton);
    column->addWidget(head);
    list_ = new CalendarEventList(this);
    // show() makes the list as tall as its content, so it has nothing to scroll by itself.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setObjectName(QStringLiteral("calendar.dayStrip.events"));
    column->addWidget(list_);
    simple = new QWidget(this);
    simpleRows_ = new QVBoxLayout(simple);
    simpleRows_->setContentsMargins(0, 0, 0, 0);
    simpleRows_->setSpacing(0);
    column->addWidget(simple);
    nothing = new ToneLabel(
        QStringLiteral("Nothing due on this date"), appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    nothing->setAlignment(Qt::AlignCenter);
    nothing->setContentsMargins(0, 16, 0, 16);
    column->addWidget(nothing);
}

void CalendarDayStrip::show(const QDate& day, const std::vector<CalendarEvent>& events,
                            const std::vector<Todo>& todos) {
    // One reading of the clock for the list and the rows, so their texts can't disagree about what
    // day it is.
    const QDateTime now = QDateTime::currentDateTime();
    title->setText(formatDateSkeleton(day, "MMMEEEEd"));
    std::vector<CalendarEvent> stored, projected;
    // Splits the events in their given order; the projected ones don't go into the event list.
    for (const CalendarEvent& event : events) (event.projected ? projected : stored).push_back(event);
    CalendarListInput input;
    input.visible = stored;
    input.flat = true;
    list_->show(input, now);
    list_->setVisible(!stored.empty());
    // Measured after the list has its new events, since the height belongs to the content just
    // set.
    list_->setFixedHeight(list_->contentHeight());
    // The rows of the day shown before have to go first, or the new ones would be added beneath
    // them.
    retireLayoutItems(simpleRows_);
    for (const CalendarEvent& event : projected) {
        auto* rowButton = new StripRow(QString::fromStdString(event.title), stripSubtitle(event, now), simple);
        // Takes the id by value: the event lives in a local vector that is gone by the time the
        // row is clicked.
        connect(rowButton, &QPushButton::clicked, this, [this, id = event.id] { emit open(id); });
        simpleRows_->addWidget(rowButton);
    }
    for (const Todo& todo : todos) {
        auto* rowButton = new StripRow(QString::fromStdString(todo.title),
                                       todo.isDone() ? QStringLiteral("Todo, done") : QStringLiteral("Todo"), simple);
        connect(rowButton, &QPushButton::clicked, this, [this, todo] { emit openTodo(todo); });
        simpleRows_->addWidget(rowButton);
    }
    simple->setVisible(!projected.empty() || !todos.empty());
    // Looks at what was passed in, so the text shows exactly when the list and the simple rows are
    // both hidden.
    nothing->setVisible(events.empty() && todos.empty());
}

QString CalendarDayStrip::titleText() const { return title->text(); }

std::vector<QWidget*> CalendarDayStrip::simpleRows() const {
    std::vector<QWidget*> rows;
    for (int i = 0; i < simpleRows_->count(); ++i) rows.push_back(simpleRows_->itemAt(i)->widget());
    return rows;
}

void CalendarDayStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Clipping to the outline lets the square header fill follow the rounded corners.
    painter.setClipPath(outline);
    // QRect::bottom() is the last row inside, so adding 1 gives a height: a header at y 1 with 36
    // rows ends at 36, the fill covers rows 0 to 36, and the border line falls on row 36.
    const QRect headRect(0, 0, width(), head->geometry().bottom() + 1);
    painter.fillRect(headRect, Theme::muted());
    painter.fillRect(QRect(0, headRect.bottom(), width(), 1), Theme::border());
    // The pen is centred on the outline, so with the clip still on its outer half would be cut
    // away.
    painter.setClipping(false);
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(outline);
}

} // namespace qor

#include "moc_CalendarDayStrip.cpp"
