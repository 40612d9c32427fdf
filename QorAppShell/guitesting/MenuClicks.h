#pragma once

// Menus used as a person uses them: the control is clicked through its window, the menu that pops
// up is waited for, and its item is clicked on its own row, so that the action fires from inside
// the menu's own mouse handling. A control that deletes itself or its menu from that handling
// fails here as it fails for a person.

#include "guitesting/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qor::test {

// The titles of the menu's items, without their mnemonic marks.
inline QStringList menuTitles(const QMenu* menu) {
    QStringList titles;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) titles << QString(action->text()).remove(QLatin1Char('&'));
    return titles;
}

// Clicks the widget through its window at its centre (or at the point given), as a person does.
inline void clickThroughWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(widget->window(), at.value_or(widget->rect().center())));
}

// Right-clicks the widget through its window, as a person asks for its context menu.
inline void rightClickThroughWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::RightButton, {},
                      widget->mapTo(widget->window(), at.value_or(widget->rect().center())));
}

// Runs open (what a person does to open a menu), then act on the menu that popped up, while it is
// open. A menu that runs a loop of its own inside the click that opened it (a push button's menu,
// a menu's exec) is acted on from within that loop; once open returns, the loop is run until the
// menu has gone. False when no menu came.
inline bool withMenuOpen(const std::function<void()>& open, const std::function<void(QMenu*)>& act) {
    bool answered = false;
    bool found = false;
    QPointer<QMenu> shown;
    QElapsedTimer waited;
    waited.start();
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed()) {
            if (waited.elapsed() < 10000) return;
            look.stop();
            answered = true;
            return;
        }
        look.stop();
        answered = true;
        found = true;
        shown = menu;
        act(menu);
    });
    look.start();
    open();
    if (!waitFor([&] { return answered; }, 15000)) ADD_FAILURE() << "the menu was never looked for";
    look.stop();
    if (!found) {
        ADD_FAILURE() << "no menu popped up within 10 s";
        return false;
    }
    if (!waitFor([&] { return !shown || !shown->isVisible(); }, 5000)) ADD_FAILURE() << "the menu stayed open";
    // The deletions the click left for later happen here, as they would once the person moves on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

// Clicks the open menu's item of that title on its row. False, with what the menu held, when it
// has no such item; the menu is then closed.
inline bool clickMenuItem(QMenu* menu, const QString& title) {
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (QString(action->text()).remove(QLatin1Char('&')) == title) chosen = action;
    if (!chosen) {
        ADD_FAILURE() << "the menu has no " << title.toStdString() << ": "
                      << menuTitles(menu).join(QStringLiteral(", ")).toStdString();
        menu->close();
        return false;
    }
    const QPoint at = menu->actionGeometry(chosen).center();
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
    return true;
}

// Opens a menu with open and picks the item of that title, as a person does.
inline bool pickFromMenu(const std::function<void()>& open, const QString& title) {
    bool picked = false;
    const bool opened = withMenuOpen(open, [&](QMenu* menu) { picked = clickMenuItem(menu, title); });
    return opened && picked;
}

// Opens the button's menu with a click through its window and picks the item of that title.
inline bool pickFromMenu(QAbstractButton* button, const QString& title) {
    if (!button) {
        ADD_FAILURE() << "no button";
        return false;
    }
    // A control added to a shown window shows on the next turn of the loop.
    if (!waitFor([&] { return button->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the button " << button->text().toStdString() << " never showed";
        return false;
    }
    const QPointer<QAbstractButton> target(button);
    return pickFromMenu([&] { clickThroughWindow(target); }, title);
}

} // namespace qor::test
