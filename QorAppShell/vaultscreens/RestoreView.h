#pragma once

// Unlocks a chosen backup for restoring: its password or recovery key in one field. The root view
// shows it while the session holds a chosen archive; the session clears that once the restored
// library is in place, which closes the sheet.

#include "sheets/VaultSheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qor {

class SheetFooter;
class VaultSessionModel;

class RestoreView : public VaultSheet {
    Q_OBJECT
public:
    RestoreView(VaultSessionModel& session, QWidget* parent);
    void submit();

protected:
    bool closable() const override;
    void returnPressed() override;

private:
    void follow();
    void showTyped(bool on);

    VaultSessionModel& session;
    QLabel* title;
    QLineEdit* secret;
    QLabel* problem;
    QWidget* progress;
    SheetFooter* footer;
};

} // namespace qor
