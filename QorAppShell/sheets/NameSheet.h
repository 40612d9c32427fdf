#pragma once

// The small naming sheet: a title, one name field and Cancel with the action button. Saving hands
// the name as typed to done and closes the sheet; the caller decides what a blank name means.

#include "sheets/VaultSheet.h"

#include <functional>

class QLineEdit;

namespace qor {

class SheetFooter;

class NameSheet : public VaultSheet {
    Q_OBJECT
public:
    NameSheet(const QString& title, const QString& action, std::function<void(const QString&)> done, QWidget* parent);
    QLineEdit* field() const { return name; }
    void save();

protected:
    bool closable() const override { return true; }
    void returnPressed() override { save(); }

private:
    QLineEdit* name;
    SheetFooter* footer;
    std::function<void(const QString&)> done;
};

} // namespace qor
