#include "appearance/Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace qor {
namespace {

QString lastText;

const QString liveName = QStringLiteral("qor.liveStatus");

// The label stands in the tree as a status, the role screen readers watch for changes.
QAccessibleInterface* liveInterface(const QString& key, QObject* object) {
    if (key != QLatin1String("QLabel") || object->objectName() != liveName) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StatusBar);
}

} // namespace

QLabel* liveStatus(QWidget* source) {
    QWidget* window = source->window();
    if (auto* label = window->findChild<QLabel*>(liveName, Qt::FindDirectChildrenOnly)) return label;
    static const bool installed = [] {
        QAccessible::installFactory(liveInterface);
        return true;
    }();
    Q_UNUSED(installed);
    // A hidden widget leaves the accessibility tree, so the label is shown: one pixel without
    // text, beneath the window's other children and not in their layout.
    auto* label = new QLabel(window);
    label->setObjectName(liveName);
    label->setAccessibleName(QStringLiteral("Status"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(0, 0, 1, 1);
    label->lower();
    label->show();
    return label;
}

void announce(QWidget* source, const QString& text) {
    lastText = text;
    if (!source) return;
    // The text stays on the label, so a reader that asks after the event still finds it. Setting
    // the description sends the description event, a repeated text ("Copied" twice) included.
    liveStatus(source)->setAccessibleDescription(text);
}

QString lastAnnouncement() { return lastText; }

} // namespace qor
