/*
 * Lays out title and detail in a stretching column, with an initially empty row for actions beside
 * it. Callers fill that row through actions().
 */
#include "controls/PageHeader.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qor {

PageHeader::PageHeader(const QString& title, const std::optional<QString>& detail, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* t = makeLabel(title, "pageTitle", this);
    QFont titleFont = appTitleFont();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    t->setFont(titleFont);
    t->setAccessibleName(title);
    column->addWidget(t);
    // Without a detail no label is made, so no empty line or spacing is left under the title.
    if (detail) column->addWidget(makeLabel(*detail, "pageDetail", this, true));
    row->addLayout(column, 1);
    actionRow = new QHBoxLayout;
    actionRow->setSpacing(8);
    row->addLayout(actionRow);
    // Alignment can be set only on a layout the row already holds, so this follows addLayout().
    row->setAlignment(actionRow, Qt::AlignTop);
}

} // namespace qor

#include "moc_PageHeader.cpp"
