#include "appearance/FocusLanding.h"

#include <QApplication>
#include <QWidget>

namespace qor {

void landFocus(QWidget* page) {
    if (!page) return;
    for (QWidget* next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain()) {
        if (!page->isAncestorOf(next)) continue;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    page->setFocus(Qt::OtherFocusReason);
}

bool holdsFocus(const QWidget* within) {
    const QWidget* focused = QApplication::focusWidget();
    return within && focused && (focused == within || within->isAncestorOf(focused));
}

} // namespace qor
