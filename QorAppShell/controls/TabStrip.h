/*
 * Declares a tab bar that hands out its picker, through which callers read, set and follow the
 * selection.
 */
#pragma once

#include <QStringList>
#include <QWidget>

namespace qor {

class SectionPicker;

class TabStrip : public QWidget {
    Q_OBJECT
public:
    TabStrip(const QString& label, const QStringList& tabs, int selected = 0, QWidget* parent = nullptr);
    SectionPicker* picker() const { return sectionPicker; }

private:
    SectionPicker* sectionPicker;
};

} // namespace qor
