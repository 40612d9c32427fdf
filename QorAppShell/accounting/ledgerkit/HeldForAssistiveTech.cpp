/*
 * Adds widgets to the end of a host's accessible children while their real parents stay as they
 * are. The first call for a host hangs a list on it as a child object and marks the host with a
 * property. The factory installed with Qt answers with the extended interface only for widgets
 * that carry that list. The interface looks the list up again at each question, so widgets added
 * or deleted later need no new interface.
 */
#include "accounting/ledgerkit/HeldForAssistiveTech.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace qor {
namespace {

const char* const heldProperty = "qorHeldForAssistiveTech";

// The widgets a host holds, kept beside it as one object.
class Held : public QObject {
public:
    using QObject::QObject;
    std::vector<QWidget*> living() const {
        std::vector<QWidget*> shown;
        for (const QPointer<QWidget>& widget : widgets)
            if (widget) shown.push_back(widget);
        return shown;
    }
    std::vector<QPointer<QWidget>> widgets;
};

// The property is tested first, so an object that holds nothing costs the factory no walk over its
// children. Held has no Q_OBJECT, hence the dynamic_cast.
Held* heldBy(const QObject* host) {
    if (!host->property(heldProperty).toBool()) return nullptr;
    for (QObject* child : host->children())
        if (auto* held = dynamic_cast<Held*>(child)) return held;
    return nullptr;
}

class Host : public QAccessibleWidget {
public:
    explicit Host(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(extra().size()); }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const std::vector<QWidget*> held = extra();
        // With 3 children of its own and 2 held, index 4 gives held[1], and index 5 falls past the
        // end and gives null.
        const auto at = static_cast<std::size_t>(index - own);
        return at < held.size() ? QAccessible::queryAccessibleInterface(held[at]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child) return own;
        const std::vector<QWidget*> held = extra();
        for (std::size_t i = 0; i < held.size(); ++i)
            if (held[i] == child->object()) return QAccessibleWidget::childCount() + static_cast<int>(i);
        return -1;
    }

private:
    std::vector<QWidget*> extra() const {
        const Held* held = heldBy(object());
        return held ? held->living() : std::vector<QWidget*>{};
    }
};

QAccessibleInterface* hostFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null leaves the object to Qt's other factories.
    if (!widget || !heldBy(widget)) return nullptr;
    return new Host(widget);
}

} // namespace

void holdForAssistiveTech(QWidget* host, QWidget* held) {
    static const bool installed = [] {
        QAccessible::installFactory(hostFactory);
        return true;
    }();
    (void)installed;
    Held* list = heldBy(host);
    if (!list) {
        // List and property come before the old interface is deleted: the factory looks for both
        // when the next query makes a new one.
        list = new Held(host);
        host->setProperty(heldProperty, true);
        // An interface made before the host held anything knows nothing of it.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(host);
            made && !dynamic_cast<Host*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    list->widgets.erase(std::remove_if(list->widgets.begin(), list->widgets.end(),
                                       [](const QPointer<QWidget>& widget) { return widget.isNull(); }),
                        list->widgets.end());
    list->widgets.emplace_back(held);
}

} // namespace qor
