/*
 * Gives buttons their look by writing dynamic properties that the application style sheet can
 * select on, then polishing the button again so they take effect. styleButton stores the variant
 * on the button, and ink reads it back to colour a symbol, so a button must be styled before
 * setButtonSymbol is called on it.
 */
#include "appearance/QorButtonStyle.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "theme/Theme.h"

#include <QStyle>

namespace qor {
namespace {

const char* variantName(ButtonVariant variant) {
    switch (variant) {
    case ButtonVariant::primary:
        return "primary";
    case ButtonVariant::outline:
        return "outline";
    case ButtonVariant::ghost:
        return "ghost";
    case ButtonVariant::destructive:
        return "destructive";
    }
    return "outline";
}

// What the style sheet writes titles in on each variant's fill.
QColor ink(const QAbstractButton* button) {
    // A button that was never styled has no such property and falls through to the plain
    // foreground, as outline and ghost do.
    const QString variant = button->property("variant").toString();
    if (variant == QLatin1String("primary")) return Theme::accentForeground();
    if (variant == QLatin1String("destructive")) return Theme::destructiveForeground();
    return Theme::foreground();
}

void repolish(QWidget* widget) {
    // Qt does not evaluate property selectors again when a dynamic property changes; without this
    // pair the button would keep its earlier look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

void styleButton(QAbstractButton* button, ButtonVariant variant, bool compact, bool iconOnly) {
    button->setProperty("variant", QString::fromLatin1(variantName(variant)));
    button->setProperty("compact", compact);
    button->setProperty("iconOnly", iconOnly);
    button->setCursor(Qt::PointingHandCursor);
    if (iconOnly) button->setMinimumWidth(compact ? 36 : 40);
    repolish(button);
}

void setEnabledKeepingFocus(QPushButton* button, bool enabled, QWidget* keeper) {
    // The focus must move before the button is disabled, because disabling is what makes Qt pass
    // it on. A button without focus leaves the focus alone.
    if (!enabled && button->hasFocus()) keeper->setFocus(Qt::OtherFocusReason);
    button->setEnabled(enabled);
}

QPushButton* makeButton(const QString& title, ButtonVariant variant, bool compact, QWidget* parent) {
    auto* button = new QPushButton(escapeMnemonics(title), parent);
    styleButton(button, variant, compact);
    return button;
}

void setButtonSymbol(QAbstractButton* button, const QString& symbol) {
    // The ink is worked out inside the lambda, so each redraw uses the current theme and the
    // variant the button has by then.
    const auto draw = [button, symbol] { button->setIcon(symbolIcon(symbol, ink(button))); };
    draw();
    // With the button as context object, the connection ends when the button is destroyed, so draw
    // never runs on a dangling pointer.
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, button, draw);
}

} // namespace qor
