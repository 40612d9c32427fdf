#pragma once

#include <QPushButton>

class QAbstractButton;

namespace qor {

enum class ButtonVariant { primary, outline, ghost, destructive };
// The one button look: variant fills, 36/40-pixel heights, half opacity when disabled.
void styleButton(QAbstractButton* button, ButtonVariant variant, bool compact, bool iconOnly = false);
// The title is shown as written; an ampersand in it is no mnemonic.
QPushButton* makeButton(const QString& title, ButtonVariant variant, bool compact, QWidget* parent = nullptr);
// Disabling a focused button hands the focus to the next control in the window; keeper takes it
// instead, so it stays where the person was.
void setEnabledKeepingFocus(QPushButton* button, bool enabled, QWidget* keeper);
// The symbol beside a styled button's title, in the ink of its variant and drawn again when the
// appearance changes, so that it keeps its contrast on the fill.
void setButtonSymbol(QAbstractButton* button, const QString& symbol);

} // namespace qor
