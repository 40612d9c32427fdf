#pragma once

// The alert of an accounting page whose change the store refused: the error's user text, shown
// window-modal once the action that failed has returned.

#include <QString>

class QWidget;

namespace qor {

void presentLedgerAlert(QWidget* source, const QString& message);

} // namespace qor
