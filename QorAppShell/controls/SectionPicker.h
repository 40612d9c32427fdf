/*
 * Declares a row of buttons of which one is chosen, addressed by its index in the item list.
 */
#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace qor {

// A compact segmented switch.
class SectionPicker : public QWidget {
    Q_OBJECT
public:
    SectionPicker(const QString& label, const QStringList& items, int selected = 0, QWidget* parent = nullptr);
    // -1 when no button is checked.
    int selected() const;
    void setSelected(int index);

signals:
    // Emitted for clicks, not for setSelected().
    void selectionChanged(int index);

private:
    QButtonGroup* group;
};

} // namespace qor
