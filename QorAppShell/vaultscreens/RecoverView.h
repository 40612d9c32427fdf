#pragma once

// The password reset: the recovery key and a new password twice. The session opens the library
// with the key and makes the new password the library's; the sheet closes once it is unlocked.

#include "sheets/VaultSheet.h"

class QLabel;
class QLineEdit;

namespace qor {

class SheetFooter;
class VaultSessionModel;

class RecoverView : public VaultSheet {
    Q_OBJECT
public:
    RecoverView(VaultSessionModel& session, QWidget* parent);
    void submit();

protected:
    bool closable() const override;
    void returnPressed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    VaultSessionModel& session;
    QLineEdit* code;
    QLineEdit* password;
    QLineEdit* confirm;
    QLabel* problem;
    QString ownProblem;
    QWidget* progress;
    SheetFooter* footer;
    bool submitted = false;
};

} // namespace qor
