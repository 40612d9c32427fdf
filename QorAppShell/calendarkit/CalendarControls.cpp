/*
 * Builds the small calendar widgets and ties their clicks to signals or callbacks. In the switch
 * and the pop-up choice a user's pick first updates the stored value and then emits a signal, so a
 * slot that reads the widget back sees the new state. Setting either from code takes the same
 * update path but emits nothing, so owners can mirror their own state into them without a loop.
 * The delete question and the empty state take a plain callback instead.
 */
#include "calendarkit/CalendarControls.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "controls/ToneLabel.h"

#include <theme/Theme.h>

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

void showStackPage(QStackedWidget* stack, int index) {
    stack->setCurrentIndex(index);
    // A stack's size hint is the largest of its pages', and a page with an Ignored vertical policy
    // counts with height 0. All pages are set on each call, so the one shown before gives up its
    // height too. Widths stay Preferred, so hidden pages still count there.
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                        i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
}

CalendarToggle::CalendarToggle(const CalendarToggleItem& off, const CalendarToggleItem& onItem, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("View"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A button group is exclusive by default: checking one segment unchecks the other.
    auto* group = new QButtonGroup(this);
    // The order gives the ids 0 for off and 1 for on, which the click handler and setOn rely on.
    const CalendarToggleItem* items[] = {&off, &onItem};
    for (int i = 0; i < 2; ++i) {
        auto* segment = new QToolButton(this);
        segment->setCheckable(true);
        segment->setIcon(symbolIcon(items[i]->first));
        segment->setToolTip(items[i]->second);
        segment->setAccessibleName(items[i]->second);
        segment->setAutoRaise(true);
        segment->setFixedSize(32, 28);
        group->addButton(segment, i);
        row->addWidget(segment);
        segments[i] = segment;
    }
    segments[0]->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so setOn can't lead back into choose.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { choose(id == 1); });
}

void CalendarToggle::setOn(bool value) {
    on = value;
    segments[value ? 1 : 0]->setChecked(true);
}

void CalendarToggle::choose(bool value) {
    // A click on the segment already checked still reports its id; without this test it would emit
    // toggled with no change.
    if (value == on) return;
    setOn(value);
    emit toggled(on);
}

CalendarEmpty::CalendarEmpty(const QString& icon, const QString& title, const QString& detail,
                             std::function<void()> clear, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 48, 0, 48);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    QColor faint = Theme::mutedForeground();
    faint.setAlphaF(0.3);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(symbolPixmap(icon, faint, 44, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    column->addSpacing(12);
    auto* headline = new ToneLabel(
        title, appFont(18, QFont::Medium), [] { return Theme::mutedForeground(); }, this);
    headline->setAlignment(Qt::AlignCenter);
    markAccessibleHeading(headline);
    column->addWidget(headline);
    column->addSpacing(4);
    auto* explanation = new ToneLabel(
        detail, appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    column->addWidget(explanation);
    // An empty std::function tests false, so a list without filters to clear gets no button.
    if (clear) {
        column->addSpacing(12);
        auto* button = makeButton(QStringLiteral("Clear Filters"), ButtonVariant::outline, true, this);
        connect(button, &QPushButton::clicked, this, [clear] { clear(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Given more room than it needs, the column keeps to its top.
    column->addStretch();
}

// Inside this body the name options means the parameter, already moved from. The menu is filled in
// a method of its own, which reads the member.
CalendarSelect::CalendarSelect(CalendarOptions options, int width, const QString& label, QWidget* parent)
    : QAbstractButton(parent), options(std::move(options)), menu_(new QMenu(this)) {
    // The fixed size is also what sizeHint returns, so it has to be set here.
    setFixedSize(width, 32);
    setAccessibleName(label);
    setFont(appBodyFont());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The point is the lower left corner of the face, so the menu opens beneath it. popup returns
    // at once, without waiting for a choice.
    connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
    fillMenu();
}

// The choices stay: a choice picked from the menu sets the selection while its action still runs.
void CalendarSelect::setSelection(const QString& selection) {
    if (selection == value) return;
    value = selection;
    // Entries are matched by the value kept in their data, not by title. A value without an option
    // unchecks them all.
    for (QAction* action : menu_->actions()) action->setChecked(action->data().toString() == value);
    setAccessibleDescription(currentTitle());
    update();
}

QString CalendarSelect::currentTitle() const {
    for (const auto& [option, title] : options)
        if (option == value) return title;
    return value;
}

void CalendarSelect::fillMenu() {
    auto* group = new QActionGroup(menu_);
    for (const auto& [option, title] : options) {
        QAction* action = menu_->addAction(title);
        action->setCheckable(true);
        action->setData(option);
        action->setChecked(option == value);
        group->addAction(action);
        // The option is captured by value, as the loop variable is gone when the entry is picked.
        // Unlike the switch, picking the current entry again still emits chosen: setSelection
        // returns early, but the signal follows regardless.
        connect(action, &QAction::triggered, this, [this, option] {
            setSelection(option);
            emit chosen(option);
        });
    }
    // Needed here because setSelection sets the description on a change only, and none has
    // happened yet.
    setAccessibleDescription(currentTitle());
}

void CalendarSelect::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    // The half pixel inset puts the middle of the 1 pixel pen on pixel centres, so the straight
    // edges stay sharp under antialiasing.
    face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(face, Theme::background());
    painter.setPen(QPen(hasFocus() ? Theme::accent() : Theme::strongBorder(), 1));
    painter.drawPath(face);
    const QRect inner = rect().adjusted(12, 0, -12, 0);
    const int chevron = 10;
    painter.drawPixmap(
        QRect(inner.right() - chevron, (height() - chevron) / 2, chevron, chevron),
        symbolPixmap(QStringLiteral("chevron.down"), Theme::mutedForeground(), chevron, devicePixelRatioF()));
    painter.setPen(Theme::foreground());
    painter.setFont(font());
    // Keeps the text clear of the chevron: at width 140 the text has pixels 12 to 113 and the
    // chevron starts at 117. Longer titles are elided to that width.
    const QRect textRect = inner.adjusted(0, 0, -(chevron + 4), 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(currentTitle(), Qt::ElideRight, textRect.width()));
}

// Returns before the user answers, since open doesn't block. The callback is moved into the
// connection and lives as long as the box, which deletes itself on closing, so whatever remove
// captures must still be valid by then.
void confirmEventDelete(QWidget* parent, const QString& title, std::function<void()> remove) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Event?"),
                                u'\u201C' + title + QStringLiteral("\u201D will be deleted. This can't be undone."),
                                QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("calendar.deleteEvent"));
    QPushButton* button = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(button, &QPushButton::clicked, box, [remove = std::move(remove)] { remove(); });
    box->open();
}

} // namespace qor

#include "moc_CalendarControls.cpp"
