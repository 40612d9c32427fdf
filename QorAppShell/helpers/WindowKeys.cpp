#include "helpers/WindowKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace qor {
namespace {

// Sees the key events that reach the window itself: those its focused control passed on.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        static_cast<QWidget*>(parent())->close();
        return true;
    }
};

} // namespace

void closeOnWindowKeys(QWidget* window) {
    window->installEventFilter(new EscapeCloses(window));
    auto* close = new QShortcut(QKeySequence::Close, window, window, &QWidget::close, Qt::WindowShortcut);
    close->setObjectName(QStringLiteral("window.close"));
}

} // namespace qor
