/*
 * Draws a drop-down as a tool button with its own painting and a menu of checkable options. The
 * selected text is the state that the menu's check marks, the painting, the tooltip and the
 * accessibility text derive from. It changes in two ways: setSelection() from code, which is
 * silent, and pick() from a menu item, which emits selectionChanged.
 */
#include "mailintake/IntakeSelect.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace qor {
namespace {

// The size hints and the painting share these measures, so a change here keeps the reserved room
// and the drawn text in step.
constexpr int selectHeight = 40;
constexpr int selectSidePadding = 12;
constexpr int selectChevronSize = 10;
constexpr int selectGap = 8;

} // namespace

IntakeSelect::IntakeSelect(const QString& label, const QStringList& options, const QString& selection,
                           const QString& placeholder, std::optional<int> width, QWidget* parent)
    : QToolButton(parent), labelText(label), choices(options), selected(selection), placeholderText(placeholder),
      fixedWidth(width) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(appBodyFont());
    setAccessibleName(label);
    if (fixedWidth)
        setFixedSize(*fixedWidth, selectHeight);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMenu(new QMenu(this));
    menu()->setTitle(label);
    menu()->setAccessibleName(label);
    // Refilling on each opening takes the check marks from the selection again, since pick()
    // leaves the menu as it is.
    connect(menu(), &QMenu::aboutToShow, this, &IntakeSelect::fillMenu);
    fillMenu();
    describe();
}

void IntakeSelect::setSelection(const QString& text) {
    if (selected == text) return;
    selected = text;
    fillMenu();
    describe();
    update();
}

// The selection stays even if the new options lack it; then no item is checked.
void IntakeSelect::setOptions(const QStringList& options) {
    choices = options;
    fillMenu();
    update();
}

void IntakeSelect::fillMenu() {
    QMenu* items = menu();
    items->clear();
    auto* group = new QActionGroup(items);
    group->setExclusive(true);
    for (const QString& option : choices) {
        QAction* action = items->addAction(option);
        action->setCheckable(true);
        action->setChecked(option == selected);
        group->addAction(action);
        // The option is captured by value, because setOptions() can replace the list while the
        // menu's items exist.
        connect(action, &QAction::triggered, this, [this, option] { pick(option); });
    }
}

// Picking the checked item again does nothing and emits nothing. The menu isn't rebuilt here: this
// runs inside an action's triggered signal, and clearing the menu would delete that action.
void IntakeSelect::pick(const QString& text) {
    if (text == selected) return;
    selected = text;
    describe();
    update();
    emit selectionChanged(selected);
}

void IntakeSelect::describe() {
    setAccessibleDescription(accessibleValue());
    // The tooltip carries the full text, which the painting may cut short; the placeholder gets
    // none.
    setToolTip(selected.isEmpty() ? QString() : selected);
}

QSize IntakeSelect::sizeHint() const {
    if (fixedWidth) return {*fixedWidth, selectHeight};
    const int text = QFontMetrics(font()).horizontalAdvance(shownText());
    // A text 100 wide gives 24 + 100 + 8 + 10 = 142; one 400 wide would give 442 and is held to
    // 320.
    return {std::min(320, selectSidePadding * 2 + text + selectGap + selectChevronSize), selectHeight};
}

QSize IntakeSelect::minimumSizeHint() const {
    if (fixedWidth) return {*fixedWidth, selectHeight};
    return {selectSidePadding * 2 + selectChevronSize + selectGap + 24, selectHeight};
}

void IntakeSelect::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    // The half-pixel inset puts a one-pixel outline on pixel centres, so it's drawn sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, Theme::background());
    painter.setPen(QPen(hasFocus() ? Theme::accent() : Theme::strongBorder(), hasFocus() ? 2 : 1));
    painter.drawPath(shape);

    const int chevronX = width() - selectSidePadding - selectChevronSize;
    const QPixmap chevron =
        symbolPixmap(QStringLiteral("chevron.down"), Theme::mutedForeground(), selectChevronSize, devicePixelRatioF());
    painter.drawPixmap(QRect(chevronX, (selectHeight - selectChevronSize) / 2, selectChevronSize, selectChevronSize),
                       chevron);

    // At a width of 200 the chevron starts at 178 and the text runs from 12 for 158, ending the 8
    // gap before it. The lower bound of 0 covers a control too narrow for any text.
    const QRect textArea(selectSidePadding, 0, std::max(0, chevronX - selectGap - selectSidePadding), selectHeight);
    painter.setFont(font());
    painter.setPen(selected.isEmpty() ? Theme::mutedForeground() : Theme::foreground());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(shownText(), Qt::ElideRight, textArea.width()));
}

} // namespace qor

#include "moc_IntakeSelect.cpp"
