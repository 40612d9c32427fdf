#include "appearance/ThemeStyle.h"

#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOption>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>

namespace qor {
namespace {

constexpr int indicatorSize = 16;

// What a window system's title bar takes beside the title: the window's icon and up to three
// buttons, with their margins. Qt leaves 50 pixels, and the title of a short question was cut in
// the middle.
constexpr int titleBarRoom = 150;

// The widest a message box grows on a screen: Qt fixes its width at most at the screen's less 480
// pixels, up to 1000, on a screen wider than 1024, and at most of the screen on a smaller one.
int widestMessageBox(int screen) { return screen <= 1024 ? screen * 9 / 10 : std::min(screen - 480, 1000); }

// A message box takes the width of its text; its title, drawn by the window system in a bold face,
// is given room too, up to the box's widest: a button row wider than that ran past the box's edge.
void widenForTitle(QMessageBox* box) {
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (!buttons || !box->layout() || box->windowTitle().isEmpty()) return;
    QFont bold = QApplication::font();
    bold.setBold(true);
    int wanted = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + titleBarRoom;
    if (const QScreen* screen = box->screen())
        wanted = std::min(wanted, widestMessageBox(screen->availableGeometry().width()));
    // The buttons' row spans the box: its least width is the box's.
    const QMargins margins = box->layout()->contentsMargins();
    buttons->setMinimumWidth(std::max(0, wanted - margins.left() - margins.right()));
}

// A box (or a circle) filled with the accent and marked once checked. Empty, its outline is in the
// muted text colour: in the control border's, a 16 px box's rounded corners, where a 1 px line is
// smoothed, left half of each side below 3:1 against the page.
void drawIndicator(const QStyleOption* option, QPainter* painter, bool round) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.5);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = round ? box.width() / 2 : Theme::smallRadius;
    const bool mixed = option->state & QStyle::State_NoChange;
    const bool on = mixed || (option->state & QStyle::State_On);
    const QColor edge = on ? Theme::color(Theme::checkedFill) : Theme::mutedForeground();
    painter->setPen(QPen(edge, 1));
    painter->setBrush(on ? edge : Theme::background());
    painter->drawRoundedRect(box, radius, radius);
    const QColor mark = Theme::color(Theme::checkMark);
    const double w = box.width();
    const double h = box.height();
    if (on && round) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(box.center(), w / 5, h / 5);
    } else if (on) {
        painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const QPointF origin = box.topLeft();
        if (mixed) {
            painter->drawLine(origin + QPointF(w * 0.28, h / 2), origin + QPointF(w * 0.72, h / 2));
        } else {
            const QPointF tick[] = {origin + QPointF(w * 0.26, h * 0.52), origin + QPointF(w * 0.43, h * 0.69),
                                    origin + QPointF(w * 0.75, h * 0.33)};
            painter->drawPolyline(tick, 3);
        }
    }
    painter->restore();
}

// Drawn over a part of a control that the style sheet leaves empty, and kept on that part as the
// control is resized or restyled. Clicks go through to the control.
class ControlOverlay : public QWidget {
protected:
    ControlOverlay(QWidget* control, const QString& name) : QWidget(control) {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        control->installEventFilter(this);
    }
    virtual QRect area() const = 0;
    void place() { setGeometry(area()); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange) place();
        return QWidget::eventFilter(watched, event);
    }
};

// A chevron in the theme's muted text colour about a centre, its point down (1) or up (-1).
void drawChevron(QPainter& p, QPointF centre, double pointing) {
    p.setPen(QPen(Theme::mutedForeground(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double d = 2 * pointing;
    const QPointF chevron[] = {centre + QPointF(-4, -d), centre + QPointF(0, d), centre + QPointF(4, -d)};
    p.drawPolyline(chevron, 3);
}

// The combo box's arrow, laid over the drop-down area that the style sheet leaves empty: a
// style sheet can only draw an arrow from a picture file, which cannot take the theme's colour. A
// date field with a calendar draws its drop-down as a combo box does, and takes the same arrow.
class ComboArrow : public ControlOverlay {
public:
    static QString name() { return QStringLiteral("comboArrow"); }
    explicit ComboArrow(QWidget* combo) : ControlOverlay(combo, name()), combo(combo) { place(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!combo->isEnabled()) p.setOpacity(0.5);
        drawChevron(p, QRectF(rect()).center(), 1);
    }

private:
    QRect area() const override {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    }
    QWidget* combo;
};

// The date fields whose frame and empty drop-down the window's sheet draws.
bool sheetDrawsDateField(const QWidget* widget) {
    const auto* date = qobject_cast<const QDateTimeEdit*>(widget);
    return date && date->calendarPopup() && date->property("role").toString() == QLatin1String("dateField");
}

// A calendar's weekend days in the colour of its other days (Qt marks them red) and its month
// arrows as the theme's chevrons in the text colour (Qt's are green pictures), again at each
// restyle, which an appearance switch brings.
void themeCalendar(QCalendarWidget* calendar, const QStyle* style) {
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) calendar->setWeekdayTextFormat(day, QTextCharFormat());
    const bool mirrored = calendar->isRightToLeft();
    const struct {
        const char* name;
        QStyle::StandardPixmap arrow;
    } buttons[] = {{"qt_calendar_prevmonth", mirrored ? QStyle::SP_ArrowRight : QStyle::SP_ArrowLeft},
                   {"qt_calendar_nextmonth", mirrored ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight}};
    for (const auto& button : buttons)
        if (auto* found = calendar->findChild<QToolButton*>(QLatin1String(button.name)))
            found->setIcon(style->standardIcon(button.arrow, nullptr, calendar));
}

// A one-pixel edge in the theme's border colour round a pop-up that holds a calendar, as menus and
// the other pop-ups have: the calendar fills its pop-up to the edge in the page's colours, so it
// blended into the page below. The edge is a margin of the pop-up, not of the calendar, so the
// pop-up grows by it and no row of days is cut. It is painted anew at each paint, so a switch of
// appearance takes it along.
class PopupEdge : public QObject {
public:
    static QString name() { return QStringLiteral("popupEdge"); }
    explicit PopupEdge(QWidget* popup) : QObject(popup) {
        setObjectName(name());
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* popup = static_cast<QWidget*>(watched);
        QPainter p(popup);
        p.setPen(QPen(Theme::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(popup->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return false;
    }
};

void edgeCalendarPopup(QCalendarWidget* calendar) {
    QWidget* popup = calendar->parentWidget();
    if (!popup || popup->windowType() != Qt::Popup || !popup->layout()) return;
    if (popup->findChild<QObject*>(PopupEdge::name(), Qt::FindDirectChildrenOnly)) return;
    // A pop-up that lays the calendar out with margins of its own has room for the edge already.
    if (popup->layout()->contentsMargins().isNull()) popup->layout()->setContentsMargins(1, 1, 1, 1);
    new PopupEdge(popup);
}

// A spin box's option as the box itself fills it in, with which steps it can take now.
struct SpinBoxOption : QAbstractSpinBox {
    using QAbstractSpinBox::initStyleOption;
    static QStyleOptionSpinBox of(const QAbstractSpinBox* box) {
        QStyleOptionSpinBox option;
        (box->*&SpinBoxOption::initStyleOption)(&option);
        return option;
    }
};

// The spin boxes whose step buttons the style sheet draws, flat and without arrows.
bool sheetDrawsStepButtons(const QWidget* widget) {
    return qobject_cast<const QSpinBox*>(widget) || qobject_cast<const QDoubleSpinBox*>(widget) ||
           qobject_cast<const QTimeEdit*>(widget);
}

// A spin box's up and down arrows, laid over the step buttons as the combo box's arrow is: the
// sheet's buttons carry no arrow without a picture file, and left to the sheet the buttons are a
// bevel in the palette's shades, which vanishes in the dark appearance. An arrow is faint while
// its step is not possible (at the end of the range) or the box is disabled.
class SpinArrows : public ControlOverlay {
public:
    static QString name() { return QStringLiteral("spinArrows"); }
    explicit SpinArrows(QAbstractSpinBox* box) : ControlOverlay(box, name()), box(box) { place(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QStyleOptionSpinBox option = SpinBoxOption::of(box);
        if (option.buttonSymbols == QAbstractSpinBox::NoButtons) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool enabled = option.state & QStyle::State_Enabled;
        const struct {
            QStyle::SubControl control;
            QAbstractSpinBox::StepEnabledFlag step;
            double pointing;
        } arrows[] = {{QStyle::SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, -1},
                      {QStyle::SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, 1}};
        for (const auto& arrow : arrows) {
            const QRect button = box->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow.control, box);
            p.setOpacity(enabled && (option.stepEnabled & arrow.step) ? 1.0 : 0.4);
            drawChevron(p, QRectF(button.translated(-pos())).center(), arrow.pointing);
        }
    }

private:
    QRect area() const override {
        const QStyleOptionSpinBox option = SpinBoxOption::of(box);
        QStyle* style = box->style();
        return style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box)
            .united(style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, box));
    }
    QAbstractSpinBox* box;
};

} // namespace

ThemeStyle::ThemeStyle(QStyle* base) : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returned) const {
    // A desktop may give Cancel a cross and OK a tick; the application's buttons are words.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

// The menu bar's button for the menus that don't fit takes the theme's chevron: Fusion reads a
// picture for it, and reading the first picture loads the plugin of every picture format as the
// first window is made. So do a calendar's month arrows. A field's clear button takes the theme's
// cross, as the documents list's search does: Fusion looks it up in the desktop's icon theme, which
// loads the icon plugin and reads the theme's index from disk as the first such field is made.
QIcon ThemeStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon == SP_LineEditClearButton) return symbolIcon(QStringLiteral("xmark.circle.fill"));
    if (icon == SP_ToolBarHorizontalExtensionButton) return symbolIcon(QStringLiteral("chevron.right"));
    if (icon == SP_ToolBarVerticalExtensionButton) return symbolIcon(QStringLiteral("chevron.down"));
    if ((icon == SP_ArrowLeft || icon == SP_ArrowRight) && qobject_cast<const QCalendarWidget*>(widget))
        return symbolIcon(icon == SP_ArrowLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"),
                          Theme::foreground());
    return QProxyStyle::standardIcon(icon, option, widget);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
        return drawIndicator(option, painter, false);
    case PE_IndicatorRadioButton:
        return drawIndicator(option, painter, true);
    case PE_FrameFocusRect:
        return;
    default:
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ThemeStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QMessageBox*>(widget)) widenForTitle(box);
    if (auto* calendar = qobject_cast<QCalendarWidget*>(widget)) {
        themeCalendar(calendar, this);
        edgeCalendarPopup(calendar);
    }
    if ((qobject_cast<QComboBox*>(widget) || sheetDrawsDateField(widget)) &&
        !widget->findChild<QWidget*>(ComboArrow::name(), Qt::FindDirectChildrenOnly))
        new ComboArrow(widget);
    auto* spin = qobject_cast<QAbstractSpinBox*>(widget);
    if (spin && sheetDrawsStepButtons(spin) &&
        !spin->findChild<QWidget*>(SpinArrows::name(), Qt::FindDirectChildrenOnly))
        new SpinArrows(spin);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return indicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace qor

#include "moc_ThemeStyle.cpp"
