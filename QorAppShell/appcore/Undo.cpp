/*
 * Wraps a pair of callbacks in a command and pushes it on a window's undo stack, which owns the
 * command from then on. QUndoStack::push calls redo() at once, so the command swallows that first
 * call. The stack is looked up among the direct children of the widget's top-level window; when
 * none is found, registering does nothing.
 */
#include "appcore/Undo.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

namespace qor {
namespace {

class UndoStepCommand : public QUndoCommand {
public:
    UndoStepCommand(const QString& name, std::function<void()> undoOp, std::function<void()> redoOp)
        : QUndoCommand(name), undoOperation(std::move(undoOp)), redoOperation(std::move(redoOp)) {}

    void undo() override { undoOperation(); }
    void redo() override {
        // The change was made before it was registered; only later redos apply it.
        if (first) {
            first = false;
            return;
        }
        redoOperation();
    }

private:
    std::function<void()> undoOperation;
    std::function<void()> redoOperation;
    bool first = true;
};

} // namespace

QUndoStack* undoManager(QWidget* widget) {
    return widget ? widget->window()->findChild<QUndoStack*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void UndoStep::registerStep(const QString& actionName, std::function<void()> undo, std::function<void()> redo,
                            QUndoStack* undoManager) {
    if (!undoManager) return;
    undoManager->push(new UndoStepCommand(actionName, std::move(undo), std::move(redo)));
}

} // namespace qor
