/*
 * Fills the place of a loading list with a column of pulsing blocks, which animate themselves.
 */
#include "states/SkeletonRows.h"

#include "states/SkeletonBlock.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {

SkeletonRows::SkeletonRows(int count, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Loading"));
    setMinimumHeight(200);
    auto* outer = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    // A negative count gives no blocks, as zero does.
    for (int i = 0; i < std::max(0, count); ++i) column->addWidget(new SkeletonBlock(48, this));
    column->addStretch();
    auto* holder = new QWidget(this);
    // Setting the layout also makes the blocks children of holder, whose maximum width then bounds
    // them.
    holder->setLayout(column);
    holder->setMaximumWidth(672);
    outer->addWidget(holder);
}

} // namespace qor

#include "moc_SkeletonRows.cpp"
