#pragma once

// The shortcuts a window answers and the texts it shows, as a person meets them: every key of its
// menu items, actions, shortcuts and buttons with who owns it and where the focus must be for it to
// fire, and every text, tooltip and accessible name of its widgets.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include <vector>

namespace qor::test {

struct ShortcutOwner {
    QKeySequence keys;
    QString name;
    // The focus must be on this widget, or inside it when not `only`.
    const QWidget* scope = nullptr;
    bool only = false;
};

inline QString ownerName(const QObject* object, const QString& title) {
    const QString id =
        object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : object->objectName();
    return title.isEmpty() ? id : id + QStringLiteral(" \"") + title + QLatin1Char('"');
}

inline bool reachable(const QWidget* widget, const QWidget* window) {
    return widget && widget->window() == window && widget->isVisible();
}

// The shown widget of the window through which the action's shortcut is answered: a menu's item
// through the item that opens the menu, as Qt finds it.
inline const QWidget* actionHolder(const QAction* action, const QWidget* window, int depth = 0) {
    if (!action || depth > 8) return nullptr;
    for (const QObject* object : action->associatedObjects()) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            if (const QWidget* holder = actionHolder(menu->menuAction(), window, depth + 1)) return holder;
        } else if (reachable(widget, window)) {
            return widget;
        }
    }
    return nullptr;
}

// The owner's scope for the context of its shortcut on a widget of the window.
inline void addOwner(std::vector<ShortcutOwner>& owners, const QList<QKeySequence>& keys, const QString& name,
                     Qt::ShortcutContext context, const QWidget* widget, const QWidget* window) {
    const bool windowWide = context == Qt::WindowShortcut || context == Qt::ApplicationShortcut;
    for (const QKeySequence& key : keys)
        if (!key.isEmpty()) owners.push_back({key, name, windowWide ? window : widget, context == Qt::WidgetShortcut});
}

// Every key the window answers now, enabled or not (an item is enabled as the page changes): its
// menu bar's items and the actions, shortcuts and buttons of its shown widgets.
inline std::vector<ShortcutOwner> windowShortcuts(const QWidget* window) {
    std::vector<ShortcutOwner> owners;
    for (const QAction* action : window->findChildren<QAction*>()) {
        if (action->shortcuts().isEmpty() || !action->isVisible()) continue;
        const QWidget* holder = actionHolder(action, window);
        if (!holder) continue;
        addOwner(owners, action->shortcuts(), ownerName(action, action->text()), action->shortcutContext(), holder,
                 window);
    }
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        const auto* widget = qobject_cast<const QWidget*>(shortcut->parent());
        if (!reachable(widget, window)) continue;
        addOwner(owners, shortcut->keys(), ownerName(shortcut, {}) + QStringLiteral(" on ") + ownerName(widget, {}),
                 shortcut->context(), widget, window);
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->shortcut().isEmpty() || !reachable(button, window)) continue;
        addOwner(owners, {button->shortcut()}, ownerName(button, button->text()), Qt::WindowShortcut, button, window);
    }
    return owners;
}

// Two owners of one key whose scopes can hold the focus at once, where neither key would fire.
inline bool together(const ShortcutOwner& a, const ShortcutOwner& b) {
    if (a.keys != b.keys) return false;
    if (a.only && b.only) return a.scope == b.scope;
    if (a.only) return b.scope == a.scope || b.scope->isAncestorOf(a.scope);
    if (b.only) return a.scope == b.scope || a.scope->isAncestorOf(b.scope);
    return a.scope == b.scope || a.scope->isAncestorOf(b.scope) || b.scope->isAncestorOf(a.scope);
}

// Each key the window gives to more than one owner at once, with the owners.
inline QStringList shortcutClashes(const QWidget* window, const QString& where) {
    const std::vector<ShortcutOwner> owners = windowShortcuts(window);
    QStringList clashes;
    for (std::size_t i = 0; i < owners.size(); ++i)
        for (std::size_t j = i + 1; j < owners.size(); ++j)
            if (together(owners[i], owners[j]))
                clashes << QStringLiteral("%1: %2 is %3 and %4")
                               .arg(where, owners[i].keys.toString(QKeySequence::NativeText), owners[i].name,
                                    owners[j].name);
    return clashes;
}

// Every text the widgets under root show or speak: labels, buttons, fields, tabs, choices, their
// tooltips and accessible names and descriptions, shown or not (a hidden part shows on a change).
inline QStringList widgetTexts(const QWidget* root) {
    QStringList texts;
    auto widgetWords = [&texts](const QWidget* widget) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
              << widget->windowTitle() << widget->statusTip() << widget->whatsThis();
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(const_cast<QWidget*>(root));
    for (const QWidget* widget : widgets) {
        widgetWords(widget);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        if (const auto* field = qobject_cast<const QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        if (const auto* box = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i) << tabs->tabToolTip(i);
    }
    for (const QAction* action : root->findChildren<QAction*>())
        texts << action->text() << action->toolTip() << action->statusTip();
    texts.removeAll(QString());
    return texts;
}

} // namespace qor::test
