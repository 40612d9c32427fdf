/*
 * Stacks a centred section picker over a hairline. The strip keeps no selection of its own: label,
 * tabs and starting index go straight to the picker, which holds the state.
 */
#include "controls/TabStrip.h"

#include "controls/Hairline.h"
#include "controls/SectionPicker.h"

#include <QVBoxLayout>

namespace qor {

TabStrip::TabStrip(const QString& label, const QStringList& tabs, int selected, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    sectionPicker = new SectionPicker(label, tabs, selected, this);
    column->addWidget(sectionPicker, 0, Qt::AlignHCenter);
    column->addWidget(makeHairline(this));
}

} // namespace qor

#include "moc_TabStrip.cpp"
