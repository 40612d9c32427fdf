#pragma once

// What a person would see cut or torn apart: a field, a choice or a button drawn lower than its
// style needs, so that its frame loses an edge; the down arrow of a button with a menu; a line set
// apart from the lines it belongs with.

#include "guitesting/TestSupport.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace qor::test {

// How much of the widget its parents leave visible, in its own coordinates.
inline QRect unclipped(const QWidget* widget, const QWidget* root) {
    QRect seen = widget->rect();
    for (const QWidget* at = widget; at != root && at->parentWidget(); at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        seen &= QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    return seen;
}

// The visible controls under root lower than their style's least height, or cut by the widgets
// that hold them, each with what it shows.
inline QStringList cutControls(const QWidget* root) {
    QStringList cut;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) continue;
        const bool field = qobject_cast<QLineEdit*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget->parent()) &&
                           !qobject_cast<QComboBox*>(widget->parent());
        if (!field && !qobject_cast<QComboBox*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget) &&
            !qobject_cast<QPushButton*>(widget))
            continue;
        const int least = std::max(widget->minimumSizeHint().height(), widget->minimumHeight());
        const int shownHeight = unclipped(widget, root).height();
        if (widget->height() >= least && shownHeight >= widget->height()) continue;
        const auto* line = qobject_cast<QLineEdit*>(widget);
        const auto* button = qobject_cast<QPushButton*>(widget);
        const QString shown = line ? line->placeholderText() : button ? button->text() : widget->accessibleName();
        cut << QStringLiteral("%1 \"%2\" %3 of %4 high, %5 seen")
                   .arg(QString::fromLatin1(widget->metaObject()->className()), shown)
                   .arg(widget->height())
                   .arg(least)
                   .arg(shownHeight);
    }
    return cut;
}

// The rows the down arrow of a button with a menu takes, from its top to its bottom: the run of
// columns holding the text's colour nearest the button's right edge, clear of its frame, which is
// the arrow, as the title stands apart to its left. None when nothing is drawn there.
inline std::pair<int, int> menuArrowRows(QPushButton* button) {
    const QImage shot = button->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QColor ink = button->palette().color(QPalette::ButtonText);
    const auto inked = [&](int x, int y) {
        const QColor seen = shot.pixelColor(QPoint(int(x * ratio), int(y * ratio)));
        return std::abs(seen.lightness() - ink.lightness()) <= 90;
    };
    int top = -1, bottom = -1;
    bool inRun = false;
    for (int x = button->width() - 5; x > button->width() / 2; --x) {
        bool any = false;
        for (int y = 2; y < button->height() - 2; ++y)
            if (inked(x, y)) {
                any = true;
                if (top < 0 || y < top) top = y;
                bottom = std::max(bottom, y);
            }
        if (inRun && !any) break;
        inRun = inRun || any;
    }
    return {top, bottom};
}

// The labels under root taller than their lines, each with its text: a line standing alone in a
// stretch, far from the lines it belongs with.
inline QStringList stretchedLabels(const QWidget* root) {
    QStringList stretched;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const int needed =
            label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (label->height() > needed + 4)
            stretched << QStringLiteral("\"%1\" %2 of %3 high").arg(label->text()).arg(label->height()).arg(needed);
    }
    return stretched;
}

// A field given its own height beside its row's controls, looked at before and while it has the
// focus and its thicker ring: what is wrong each way (its height, a control of the row cut), or
// nothing when the field stands whole at that height both ways.
inline QStringList fieldFlawsFocusedOrNot(QLineEdit* field, int height) {
    QStringList flaws;
    const auto look = [&](const QString& state) {
        if (field->height() != height) flaws << QStringLiteral("%1: %2 high").arg(state).arg(field->height());
        for (const QString& cut : cutControls(field->parentWidget())) flaws << state + QStringLiteral(": ") + cut;
    };
    look(QStringLiteral("unfocused"));
    field->window()->activateWindow();
    field->setFocus(Qt::TabFocusReason);
    if (!waitFor([field] { return field->hasFocus(); }, 10000))
        return flaws << QStringLiteral("the field never took the focus");
    QApplication::processEvents();
    look(QStringLiteral("focused"));
    return flaws;
}

} // namespace qor::test
