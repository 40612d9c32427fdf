#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace qor {

class FocusedValues;

// The View menu's document items: which tab of the focused document shows, and the zoom of its
// PDF or, without one, of the canvas that publishes its zoom. They are off without either.
class DocumentCommands : public QObject {
    Q_OBJECT
public:
    DocumentCommands(QMenu* view, FocusedValues* values, QObject* parent = nullptr);
    void update();

private:
    FocusedValues* values;
    QList<QAction*> tabs;
    QList<QAction*> zooms;
};

} // namespace qor
