#pragma once

// A sheet of the vault screens: a window-modal dialog of a fixed width whose Return and Escape the
// sheet decides, and that can't be closed while its work runs.

#include <QDialog>

class QVBoxLayout;

namespace qor {

class VaultSheet : public QDialog {
    Q_OBJECT
public:
    VaultSheet(int width, QWidget* parent);
    QVBoxLayout* content() const { return body; }
    void reject() override;

protected:
    // Whether Escape, Cancel and the window's close may close the sheet now.
    virtual bool closable() const = 0;
    // Return, from whichever field has the focus.
    virtual void returnPressed() = 0;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QVBoxLayout* body;
};

} // namespace qor
