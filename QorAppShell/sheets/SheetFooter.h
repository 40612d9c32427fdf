#pragma once

// The vault sheets' Cancel and confirm pair: both off while the sheet's work runs, the confirm
// button also while the sheet's input is incomplete.

#include <QWidget>

class QPushButton;

namespace qor {

class SheetFooter : public QWidget {
    Q_OBJECT
public:
    SheetFooter(const QString& confirm, const QString& id, QWidget* parent = nullptr);
    void update(bool working, bool disabled);
    QPushButton* confirmButton() const { return confirmPush; }
    QPushButton* cancelButton() const { return cancelPush; }

signals:
    void confirmed();
    void cancelled();

private:
    QPushButton* cancelPush;
    QPushButton* confirmPush;
};

} // namespace qor
