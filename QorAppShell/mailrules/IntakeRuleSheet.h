#pragma once

// The sheet that edits one mail rule: what it looks at, how its text is matched, the text and
// whether a matching e-mail is accepted or rejected. It hands the result to its opener and never
// writes to the store itself; a blank text saves nothing and keeps the sheet open.

#include "mailrules/RulePatterns.h"
#include "sheets/VaultSheet.h"

#include <records/MailRule.h>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qor {

class SheetFooter;

class IntakeRuleSheet : public VaultSheet {
    Q_OBJECT
public:
    using Save = std::function<void(MailRule::Kind, const QString& pattern, MailRule::Action)>;
    IntakeRuleSheet(const MailRule& rule, Save save, QWidget* parent);

    void commit();
    QComboBox* kindPicker() const { return kinds; }
    QComboBox* matchPicker() const { return matches; }
    QLineEdit* textField() const { return field; }
    QLabel* textTitle() const { return fieldTitle; }
    QRadioButton* rejectButton() const { return reject_; }
    QPushButton* saveButton() const;

protected:
    bool closable() const override { return true; }
    void returnPressed() override { commit(); }

private:
    IntakeRuleMatch match() const;
    void refresh();

    Save save;
    QComboBox* kinds;
    QComboBox* matches;
    QLabel* fieldTitle;
    QLineEdit* field;
    QRadioButton* accept_;
    QRadioButton* reject_;
    SheetFooter* footer;
};

} // namespace qor
