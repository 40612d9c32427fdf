/*
 * Gives vault dialogs one way to close and one way to confirm. Cancel, Escape and the window's
 * close pass closable() first, whereas accept() isn't checked, and Return goes to returnPressed()
 * instead of a default button.
 */
#include "sheets/VaultSheet.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qor {

VaultSheet::VaultSheet(int width, QWidget* parent) : QDialog(parent), body(new QVBoxLayout(this)) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(14);
}

void VaultSheet::reject() {
    if (closable()) QDialog::reject();
}

void VaultSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return returnPressed();
    }
    QDialog::keyPressEvent(event);
}

// The width is fixed; the height follows the wrapped text and the lines that come and go.
bool VaultSheet::event(QEvent* event) {
    // The plain size hint doesn't tell how high wrapped labels get at this width, so the height
    // for the width is used where the layout has one.
    if (event->type() == QEvent::LayoutRequest)
        setFixedHeight(body->hasHeightForWidth() ? body->totalHeightForWidth(width()) : body->totalSizeHint().height());
    return QDialog::event(event);
}

void VaultSheet::closeEvent(QCloseEvent* event) {
    if (!closable()) return event->ignore();
    QDialog::closeEvent(event);
}

} // namespace qor

#include "moc_VaultSheet.cpp"
