#pragma once

#include <QString>
#include <functional>

class QUndoStack;
class QWidget;

namespace qor {

// Puts one change the person made on the window's undo stack: Undo runs `undo`,
// Redo runs `redo`, as often as they go back and forth. Registering runs neither.
namespace UndoStep {
void registerStep(const QString& actionName, std::function<void()> undo, std::function<void()> redo,
                  QUndoStack* undoManager);
}

// The undo stack of the window that holds the widget; none for windows without one.
QUndoStack* undoManager(QWidget* widget);

} // namespace qor
