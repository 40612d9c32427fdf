#include "appearance/FirstScreenStyle.h"

#include "theme/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>

QT_BEGIN_NAMESPACE
// Qt's own drawing of a style sheet's border, which the sheet's style draws every border with: the
// same call gives the same pixels.
namespace QCss {
enum BorderStyle { BorderStyle_Unknown, BorderStyle_None, BorderStyle_Dotted, BorderStyle_Dashed, BorderStyle_Solid };
}
void qDrawBorder(QPainter* painter, const QRect& rect, const QCss::BorderStyle* styles, const int* borders,
                 const QBrush* colors, const QSize* radii);
QT_END_NAMESPACE

namespace qor {
namespace {

// What the widget had before this style's polish: its own font, its own palette, its least height.
constexpr const char* ownFontProperty = "qorFirstScreenOwnFont";
constexpr const char* ownPaletteProperty = "qorFirstScreenOwnPalette";
constexpr const char* leastHeightProperty = "qorFirstScreenLeastHeight";

// What the sheet gives each kind of widget on the set-up screen.
enum class Kind { plain, menuBar, backdrop, card, field, outlineButton, primaryButton, mutedLabel, other };

// The sheet's box of a field and a button: border, padding and least content height.
constexpr int fieldPadding = 10;
constexpr int fieldContentHeight = 34;
constexpr int buttonPadding = 16;
constexpr int buttonContentHeight = 40;
// The menu bar's padding, and its items'.
constexpr int barPaddingX = 4;
constexpr int barPaddingY = 2;
constexpr int itemPaddingX = 10;
constexpr int itemPaddingY = 4;

// A colour as the sheet gives it: written as #rrggbb, read back.
QColor sheetColour(const QColor& colour) { return QColor::fromRgb(colour.rgb()); }

QString text(const QWidget* widget, const char* property) { return widget->property(property).toString(); }

// A button property the sheet selects on besides the variant.
bool otherButtonRole(const QWidget* widget) {
    for (const char* property : {"role", "tone", "segment"})
        if (widget->property(property).isValid()) return true;
    for (const char* flag : {"compact", "iconOnly"})
        if (widget->property(flag).toBool()) return true;
    return false;
}

Kind kindOf(const QWidget* widget) {
    if (!widget || !widget->styleSheet().isEmpty() || widget->property("textTone").isValid()) return Kind::other;
    const QString name = widget->objectName();
    if (qobject_cast<const QMenuBar*>(widget)) return Kind::menuBar;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->isEnabled() && !field->property("role").isValid() ? Kind::field : Kind::other;
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        if (!button->isEnabled() || button->menu() || button->isCheckable() || otherButtonRole(button))
            return Kind::other;
        const QString variant = text(button, "variant");
        if (variant == QLatin1String("outline")) return Kind::outlineButton;
        if (variant == QLatin1String("primary")) return Kind::primaryButton;
        return Kind::other;
    }
    if (qobject_cast<const QLabel*>(widget)) {
        if (widget->property("role").isValid() || widget->property("pill").isValid()) return Kind::other;
        if (name == QLatin1String("muted")) return Kind::mutedLabel;
        return name.isEmpty() ? Kind::plain : Kind::other;
    }
    // Windows and containers the sheet gives only the text colour, which the palette has.
    if (qobject_cast<const QMainWindow*>(widget) || qobject_cast<const QStackedWidget*>(widget)) return Kind::plain;
    if (const auto* frame = qobject_cast<const QFrame*>(widget)) {
        if (name == QLatin1String("gateCard")) return Kind::card;
        return frame->metaObject() == &QFrame::staticMetaObject && frame->frameShape() == QFrame::NoFrame &&
                       name.isEmpty()
                   ? Kind::plain
                   : Kind::other;
    }
    if (text(widget, "role") == QLatin1String("gateBackdrop")) return Kind::backdrop;
    if (widget->property("role").isValid()) return Kind::other;
    // A widget of the application's own drawing, or a plain container: the sheet's rules by id
    // name none of them.
    const QMetaObject* type = widget->metaObject();
    while (type && QByteArray(type->className()).startsWith("qor::")) type = type->superClass();
    if (type == &QWidget::staticMetaObject && (name.isEmpty() || name.contains(QLatin1Char('.')))) return Kind::plain;
    return Kind::other;
}

// Background and border as the sheet's style draws a box with rounded corners.
void drawBox(QPainter* painter, const QRect& rect, const QColor& fill, int border, const QColor& edge, int radius) {
    // The fill reaches the middle of the border, whose corners are drawn over it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double inset = border / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter->setClipPath(shape, Qt::IntersectClip);
    painter->fillRect(rect, sheetColour(fill));
    painter->restore();
    if (border <= 0) return;
    const QCss::BorderStyle styles[4] = {QCss::BorderStyle_Solid, QCss::BorderStyle_Solid, QCss::BorderStyle_Solid,
                                         QCss::BorderStyle_Solid};
    const int widths[4] = {border, border, border, border};
    const QBrush colours[4] = {sheetColour(edge), sheetColour(edge), sheetColour(edge), sheetColour(edge)};
    const QSize radii[4] = {{radius, radius}, {radius, radius}, {radius, radius}, {radius, radius}};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    qDrawBorder(painter, rect, styles, widths, colours, radii);
    painter->restore();
}

int fieldBorder(const QStyleOption* option) { return option->state & QStyle::State_HasFocus ? 2 : 1; }

} // namespace

// Ends the drawing when the first frame is out, or at once when a window shows that the style
// cannot draw as the sheet would.
class FirstScreenStyle::Watcher : public QObject {
public:
    explicit Watcher(FirstScreenStyle* s) : style(s) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Paint) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Show && widget->isWindow()) {
            if (window || !drawable(widget))
                style->finish();
            else
                window = widget;
        } else if (type == QEvent::Paint && widget == window && !queued) {
            // After this paint has reached the screen, not inside it.
            queued = true;
            QTimer::singleShot(0, this, [this] { style->finish(); });
        }
        return false;
    }

private:
    static bool drawable(QWidget* window) {
        if (kindOf(window) == Kind::other) return false;
        const QList<QWidget*> parts = window->findChildren<QWidget*>();
        for (QWidget* part : parts)
            if (!part->isWindow() && part->isVisibleTo(window) && kindOf(part) == Kind::other &&
                part->objectName() != QLatin1String("focusRing"))
                return false;
        return true;
    }

    FirstScreenStyle* style;
    QPointer<QWidget> window;
    bool queued = false;
};

FirstScreenStyle::FirstScreenStyle(std::function<void()> s) : sheetNow(std::move(s)), watcher(new Watcher(this)) {}

FirstScreenStyle::~FirstScreenStyle() { delete watcher; }

void FirstScreenStyle::finish() {
    if (!sheetNow) return;
    const auto sheet = sheetNow;
    stop();
    sheet();
}

void FirstScreenStyle::stop() {
    if (!sheetNow) return;
    sheetNow = nullptr;
    watcher->deleteLater();
    watcher = nullptr;
}

void FirstScreenStyle::polish(QWidget* widget) {
    ThemeStyle::polish(widget);
    if (!drawing()) return;
    const Kind kind = kindOf(widget);
    if (kind == Kind::outlineButton || kind == Kind::primaryButton) {
        QFont font = widget->font();
        font.setWeight(QFont::Medium);
        widget->setProperty(ownFontProperty, widget->testAttribute(Qt::WA_SetFont));
        widget->setFont(font);
    }
    // The sheet's text colours, read from the sheet.
    const bool label = qobject_cast<QLabel*>(widget) && (kind == Kind::plain || kind == Kind::mutedLabel);
    if (label || kind == Kind::field) {
        QPalette palette = widget->palette();
        const QColor text = sheetColour(kind == Kind::mutedLabel ? Theme::mutedForeground() : Theme::foreground());
        palette.setColor(label ? QPalette::WindowText : QPalette::Text, text);
        widget->setProperty(ownPaletteProperty, widget->testAttribute(Qt::WA_SetPalette));
        widget->setPalette(palette);
    }
    if (kind == Kind::field) {
        widget->setProperty(leastHeightProperty, widget->minimumHeight());
        widget->setMinimumHeight(fieldContentHeight + 2);
    }
}

// The sheet's style sets its own font, colours and least height over what the widget had before.
void FirstScreenStyle::unpolish(QWidget* widget) {
    if (const QVariant own = widget->property(ownFontProperty); own.isValid()) {
        widget->setProperty(ownFontProperty, QVariant());
        if (!own.toBool()) {
            widget->setFont(QFont());
            widget->setAttribute(Qt::WA_SetFont, false);
        }
    }
    if (const QVariant own = widget->property(ownPaletteProperty); own.isValid()) {
        widget->setProperty(ownPaletteProperty, QVariant());
        if (!own.toBool()) {
            widget->setPalette(QPalette());
            widget->setAttribute(Qt::WA_SetPalette, false);
        }
    }
    if (const QVariant least = widget->property(leastHeightProperty); least.isValid()) {
        widget->setProperty(leastHeightProperty, QVariant());
        widget->setMinimumHeight(least.toInt());
    }
    ThemeStyle::unpolish(widget);
}

void FirstScreenStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    // The element first: the style is asked for others far more often.
    if (drawing() && (element == PE_Widget || element == PE_PanelLineEdit || element == PE_FrameLineEdit)) {
        const Kind kind = kindOf(widget);
        if (element == PE_Widget && kind == Kind::backdrop)
            return painter->fillRect(option->rect, sheetColour(Theme::muted()));
        if (element == PE_PanelLineEdit && kind == Kind::field) {
            const int border = fieldBorder(option);
            return drawBox(painter, option->rect, Theme::background(), border,
                           border == 2 ? Theme::accentStrong() : Theme::strongBorder(), Theme::controlRadius);
        }
        if (element == PE_FrameLineEdit && kind == Kind::field) return;
    }
    ThemeStyle::drawPrimitive(element, option, painter, widget);
}

void FirstScreenStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (!drawing() || (element != CE_ShapedFrame && element != CE_MenuBarEmptyArea && element != CE_MenuBarItem &&
                       element != CE_PushButton))
        return ThemeStyle::drawControl(element, option, painter, widget);
    const Kind kind = kindOf(widget);
    if (kind == Kind::card && element == CE_ShapedFrame)
        return drawBox(painter, option->rect, Theme::background(), 1, Theme::border(), Theme::cardRadius);
    if (kind == Kind::menuBar && element == CE_MenuBarEmptyArea) {
        painter->fillRect(option->rect, sheetColour(Theme::background()));
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1),
                          sheetColour(Theme::border()));
        return;
    }
    if (kind == Kind::menuBar && element == CE_MenuBarItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item) return;
        painter->fillRect(option->rect, sheetColour(Theme::background()));
        QStyleOptionMenuItem inside(*item);
        inside.rect = option->rect.adjusted(itemPaddingX, itemPaddingY, -itemPaddingX, -itemPaddingY);
        inside.palette.setColor(QPalette::ButtonText, sheetColour(Theme::foreground()));
        return QCommonStyle::drawControl(element, &inside, painter, widget);
    }
    const bool primary = kind == Kind::primaryButton;
    if ((primary || kind == Kind::outlineButton) && element == CE_PushButton) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button) return;
        drawBox(painter, option->rect, primary ? Theme::accent() : Theme::background(), primary ? 0 : 1,
                Theme::strongBorder(), Theme::controlRadius);
        QStyleOptionButton label(*button);
        const int border = primary ? 0 : 1;
        label.rect = option->rect.adjusted(border + buttonPadding, border, -border - buttonPadding, -border);
        label.palette.setColor(QPalette::ButtonText,
                               sheetColour(primary ? Theme::accentForeground() : Theme::foreground()));
        return QCommonStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
    }
    ThemeStyle::drawControl(element, option, painter, widget);
}

QSize FirstScreenStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget) const {
    if (drawing() && (type == CT_MenuBarItem || type == CT_LineEdit || type == CT_PushButton)) {
        const Kind kind = kindOf(widget);
        if (type == CT_MenuBarItem && kind == Kind::menuBar) return size + QSize(2 * itemPaddingX, 2 * itemPaddingY);
        if (type == CT_LineEdit && kind == Kind::field)
            return {size.width() + 2 * (fieldPadding + 1), fieldContentHeight + 2};
        if (type == CT_PushButton && (kind == Kind::outlineButton || kind == Kind::primaryButton)) {
            const int border = kind == Kind::outlineButton ? 1 : 0;
            return {size.width() + 2 * (buttonPadding + border),
                    std::max(size.height(), buttonContentHeight) + 2 * border};
        }
    }
    return ThemeStyle::sizeFromContents(type, option, size, widget);
}

QRect FirstScreenStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    if (drawing() &&
        (element == SE_LineEditContents || element == SE_ShapedFrameContents || element == SE_PushButtonContents)) {
        const Kind kind = kindOf(widget);
        if (element == SE_LineEditContents && kind == Kind::field) {
            const int border = fieldBorder(option);
            const int padding = fieldPadding + 1 - border;
            return option->rect.adjusted(border + padding, border, -border - padding, -border);
        }
        if (element == SE_ShapedFrameContents && kind == Kind::card) return option->rect.adjusted(1, 1, -1, -1);
        if (element == SE_PushButtonContents && (kind == Kind::outlineButton || kind == Kind::primaryButton)) {
            const int border = kind == Kind::outlineButton ? 1 : 0;
            return option->rect.adjusted(border + buttonPadding, border, -border - buttonPadding, -border);
        }
    }
    return ThemeStyle::subElementRect(element, option, widget);
}

int FirstScreenStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const bool bar = metric == PM_MenuBarHMargin || metric == PM_MenuBarVMargin || metric == PM_MenuBarPanelWidth;
    if (bar && drawing() && kindOf(widget) == Kind::menuBar) {
        switch (metric) {
        case PM_MenuBarHMargin:
            return barPaddingX;
        case PM_MenuBarVMargin:
            return barPaddingY;
        case PM_MenuBarPanelWidth:
            return 0;
        default:
            break;
        }
    }
    return ThemeStyle::pixelMetric(metric, option, widget);
}

} // namespace qor

#include "moc_FirstScreenStyle.cpp"
