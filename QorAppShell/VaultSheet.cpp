/*
 * A window-modal dialog of fixed width that asks closable() before Escape, reject() or the
 * window's close button can dismiss it.
 */
#include "VaultSheet.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qor {

VaultSheet::VaultSheet(int width, QWidget* parent) : QDialog(parent), body(new QVBoxLayout(this)) {
    setWindowModality(Qt::WindowModal);
    // Closing deletes the sheet, so it must be allocated with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(14);
}

void VaultSheet::reject() {
    if (closable()) QDialog::reject();
}

void VaultSheet::keyPressEvent(QKeyEvent* event) {
    // Handled before QDialog sees the key, which would otherwise click the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return returnPressed();
    }
    QDialog::keyPressEvent(event);
}

void VaultSheet::closeEvent(QCloseEvent* event) {
    if (!closable()) return event->ignore();
    QDialog::closeEvent(event);
}

} // namespace qor
