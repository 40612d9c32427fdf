#include "appearance/PlaceholderTone.h"

#include "theme/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qor::PlaceholderTone {
namespace {

// The field whose hint a paint draws: a line edit itself, or the viewport of a text edit.
QWidget* fieldPainted(QObject* watched) {
    if (qobject_cast<QLineEdit*>(watched)) return static_cast<QWidget*>(watched);
    QObject* parent = watched->parent();
    if (!parent || !(qobject_cast<QTextEdit*>(parent) || qobject_cast<QPlainTextEdit*>(parent))) return nullptr;
    auto* area = static_cast<QAbstractScrollArea*>(parent);
    return area->viewport() == watched ? area : nullptr;
}

// Set just before the field draws itself, so that a sheet set or changed since (an appearance
// switch) is followed too.
class Keeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        QWidget* field = fieldPainted(watched);
        if (!field) return false;
        const QColor muted = Theme::mutedForeground();
        if (field->palette().color(QPalette::PlaceholderText) == muted) return false;
        QPalette palette = field->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::PlaceholderText, muted);
        field->setPalette(palette);
        return false;
    }
};

} // namespace

void install() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new Keeper(qApp));
}

} // namespace qor::PlaceholderTone
