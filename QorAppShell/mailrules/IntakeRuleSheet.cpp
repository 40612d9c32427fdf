/*
 * Builds the form for one rule and turns its fields back into a rule on saving. The constructor
 * splits the stored pattern into a match mode and a plain text with readRulePattern, and commit
 * joins the two again with rulePattern. A change of mode or text runs refresh, which keeps the
 * field's title and the footer in step with them. The footer's confirmation and returnPressed both
 * end in commit, which calls the opener's callback first and then closes the sheet.
 */
#include "mailrules/IntakeRuleSheet.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/TextHelpers.h"
#include "sheets/SheetFooter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qor {

IntakeRuleSheet::IntakeRuleSheet(const MailRule& rule, Save s, QWidget* parent)
    : VaultSheet(420, parent), save(std::move(s)), kinds(new QComboBox(this)), matches(new QComboBox(this)),
      fieldTitle(new QLabel(this)), field(new QLineEdit(this)), accept_(new QRadioButton(QStringLiteral("Accept"))),
      reject_(new QRadioButton(QStringLiteral("Reject"))),
      footer(new SheetFooter(QStringLiteral("Save"), QStringLiteral("ruleSheet.save"), this)) {
    setObjectName(QStringLiteral("ruleSheet"));
    setWindowTitle(QStringLiteral("Edit Rule"));
    content()->setContentsMargins(24, 24, 24, 24);
    content()->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Edit Rule"), this);
    title->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(title);
    content()->addWidget(title);

    // Each entry carries its enum value as item data. commit and match read that data back instead
    // of the index, so the entries can be reordered without changing what is saved.
    for (const MailRule::Kind kind : allMailRuleKinds) kinds->addItem(ruleKindName(kind), static_cast<int>(kind));
    kinds->setCurrentIndex(kinds->findData(static_cast<int>(rule.kind)));
    kinds->setAccessibleName(QStringLiteral("Look at"));
    for (const IntakeRuleMatch mode : allRuleMatches) matches->addItem(ruleMatchLabel(mode), static_cast<int>(mode));
    matches->setAccessibleName(QStringLiteral("Text"));
    const RuleReading reading = readRulePattern(QString::fromStdString(rule.pattern));
    matches->setCurrentIndex(matches->findData(static_cast<int>(reading.match)));
    field->setText(reading.text);
    field->setObjectName(QStringLiteral("ruleSheet.text"));

    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(16);
    // The group makes the two buttons exclusive, so commit can read accept_ alone and take
    // anything else as reject.
    auto* group = new QButtonGroup(actions);
    for (QRadioButton* button : {accept_, reject_}) {
        button->setParent(actions);
        group->addButton(button);
        actionRow->addWidget(button);
    }
    actionRow->addStretch();
    (rule.action == MailRule::Action::accept ? accept_ : reject_)->setChecked(true);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Look at"), kinds);
    form->addRow(QStringLiteral("Text"), matches);
    form->addRow(fieldTitle, field);
    form->addRow(QStringLiteral("Action"), actions);
    content()->addLayout(form);
    content()->addWidget(footer);

    connect(matches, &QComboBox::currentIndexChanged, this, &IntakeRuleSheet::refresh);
    connect(field, &QLineEdit::textChanged, this, &IntakeRuleSheet::refresh);
    connect(footer, &SheetFooter::confirmed, this, &IntakeRuleSheet::commit);
    connect(footer, &SheetFooter::cancelled, this, &IntakeRuleSheet::reject);
    // The fields were filled before the signals were connected, so the title and the footer have
    // to be brought up to date once by hand.
    refresh();
    field->setFocus();
}

QPushButton* IntakeRuleSheet::saveButton() const { return footer->confirmButton(); }

IntakeRuleMatch IntakeRuleSheet::match() const { return static_cast<IntakeRuleMatch>(matches->currentData().toInt()); }

void IntakeRuleSheet::refresh() {
    const QString title = match() == IntakeRuleMatch::pattern ? QStringLiteral("Pattern") : QStringLiteral("Text");
    fieldTitle->setText(title);
    field->setAccessibleName(title);
    // Text made only of blanks counts as empty, by the same trimming that commit applies.
    footer->update(false, trimBlanks(field->text()).isEmpty());
}

void IntakeRuleSheet::commit() {
    const QString trimmed = trimBlanks(field->text());
    // returnPressed calls commit without going through the footer, so a blank text has to be
    // stopped here as well.
    if (trimmed.isEmpty()) return;
    const auto kind = static_cast<MailRule::Kind>(kinds->currentData().toInt());
    const auto action = accept_->isChecked() ? MailRule::Action::accept : MailRule::Action::reject;
    // The opener gets the trimmed text in stored pattern form while the sheet is still open.
    // Without a callback the sheet just closes.
    if (save) save(kind, rulePattern(match(), trimmed), action);
    accept();
}

} // namespace qor

#include "moc_IntakeRuleSheet.cpp"
