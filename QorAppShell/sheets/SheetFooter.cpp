/*
 * Builds a right-aligned row of Cancel and a confirm button and passes their clicks on as its own
 * signals, so a sheet connects to the footer and decides itself what each click does.
 */
#include "sheets/SheetFooter.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qor {

SheetFooter::SheetFooter(const QString& confirm, const QString& id, QWidget* parent)
    : QWidget(parent), cancelPush(new QPushButton(QStringLiteral("Cancel"), this)),
      confirmPush(new QPushButton(confirm, this)) {
    confirmPush->setObjectName(id);
    // The sheet routes Return and Escape itself, so that a disabled button also stops the keys.
    cancelPush->setAutoDefault(false);
    confirmPush->setAutoDefault(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 0);
    row->addStretch();
    row->addWidget(cancelPush);
    row->addWidget(confirmPush);
    connect(cancelPush, &QPushButton::clicked, this, &SheetFooter::cancelled);
    connect(confirmPush, &QPushButton::clicked, this, &SheetFooter::confirmed);
}

void SheetFooter::update(bool working, bool disabled) {
    // update(false, true) leaves Cancel on and turns confirm off; update(true, false) turns both
    // off.
    cancelPush->setEnabled(!working);
    confirmPush->setEnabled(!working && !disabled);
}

} // namespace qor

#include "moc_SheetFooter.cpp"
