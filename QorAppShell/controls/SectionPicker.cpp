/*
 * Lays checkable buttons edge to edge and lets a button group keep one of them checked. The
 * group's ids are the item indexes, so selected(), setSelected() and selectionChanged all speak in
 * positions of the item list.
 */
#include "controls/SectionPicker.h"

#include "appearance/TextHelpers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace qor {

SectionPicker::SectionPicker(const QString& label, const QStringList& items, int selected, QWidget* parent)
    : QWidget(parent), group(new QButtonGroup(this)) {
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QPushButton(escapeMnemonics(items[i]), this);
        b->setCheckable(true);
        b->setProperty("segment", true);
        QString radius;
        if (i == 0) radius += QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;");
        // Not an else: a single item is both first and last and gets all four corners rounded.
        if (i == items.size() - 1)
            radius += QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;");
        // Neighbours share one border, the right edge of the button before.
        if (i > 0) radius += QStringLiteral("border-left: none;");
        b->setStyleSheet(QStringLiteral("QPushButton {%1}").arg(radius));
        group->addButton(b, i);
        row->addWidget(b);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSelected(selected);
    // idClicked follows clicks, not setChecked(), so setSelected() changes the choice without
    // emitting selectionChanged.
    connect(group, &QButtonGroup::idClicked, this, &SectionPicker::selectionChanged);
}

int SectionPicker::selected() const { return group->checkedId(); }

void SectionPicker::setSelected(int index) {
    // An index without a button leaves the selection as it was.
    if (auto* b = group->button(index)) b->setChecked(true);
}

} // namespace qor

#include "moc_SectionPicker.cpp"
