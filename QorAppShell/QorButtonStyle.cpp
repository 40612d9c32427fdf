/*
 * Marks buttons with dynamic properties for the stylesheet to match on; makeButton creates a
 * button and passes it through styleButton.
 */
#include "QorButtonStyle.h"

#include "TextHelpers.h"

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
    // Reached only by a value outside the enum.
    return "outline";
}

void repolish(QWidget* widget) {
    // Qt matches a stylesheet's property selectors when it polishes a widget, so the new
    // properties need a fresh polish to show.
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

QPushButton* makeButton(const QString& title, ButtonVariant variant, bool compact, QWidget* parent) {
    // An unescaped ampersand would be taken as a shortcut marker.
    auto* button = new QPushButton(escapeMnemonics(title), parent);
    styleButton(button, variant, compact);
    return button;
}

} // namespace qor
