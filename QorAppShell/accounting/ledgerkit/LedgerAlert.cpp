/*
 * Waits for the next turn of the event loop, then opens a message box on the source's window
 * without blocking; the box deletes itself when closed, and a source gone by then gets none.
 */
#include "accounting/ledgerkit/LedgerAlert.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace qor {

void presentLedgerAlert(QWidget* source, const QString& message) {
    QPointer<QWidget> guard(source);
    QTimer::singleShot(0, source, [guard, message] {
        if (!guard) return;
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, guard->window());
        alert->setObjectName(QStringLiteral("ledgerAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });
}

} // namespace qor
