/*
 * Builds a banner with an editable text and two buttons, and passes the answer on through
 * callbacks. The text starts as the pending rule's merchant; each edit re-checks whether Create
 * Rule is enabled. The button and the Return key both end in confirmTrimmed, which hands over the
 * trimmed text.
 */
#include "accounting/register/LedgerRuleOffer.h"

#include "controls/Banner.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace qor {

// Merchant "CAFE 12" with category id 7 gives "CAFE 12-7", so a change of either part makes
// another identity.
QString LedgerPendingRule::identity() const {
    return QString::fromStdString(merchant) + QLatin1Char('-') + QString::number(category.id);
}

// The field is filled from pending, not from rule, which has been moved from by then; pending must
// therefore stay declared before text.
LedgerRuleOffer::LedgerRuleOffer(LedgerPendingRule rule, std::function<void(const QString&)> c, std::function<void()> d,
                                 QWidget* parent)
    : QWidget(parent), pending(std::move(rule)), confirm(std::move(c)), dismiss(std::move(d)),
      text(new QLineEdit(QString::fromStdString(pending.merchant))),
      notNow(makeButton(QStringLiteral("Not Now"), ButtonVariant::ghost, true)),
      create(makeButton(QStringLiteral("Create Rule"), ButtonVariant::primary, true)) {
    setObjectName(QStringLiteral("ledgerRuleOffer"));
    text->setObjectName(QStringLiteral("ruleText"));
    // The shared field is taller than the offer's 28 points and would lose its bottom edge.
    text->setStyleSheet(QStringLiteral("QLineEdit { min-height: 26px; max-height: 26px; }"));
    text->setFixedSize(200, 28);
    text->setAccessibleName(QStringLiteral("Rule for descriptions containing"));
    text->setPlaceholderText(QStringLiteral("Description contains"));
    text->setToolTip(QStringLiteral("A rule categorizes every transaction whose description contains this text, now "
                                    "and later. A category picked for one transaction still wins."));
    notNow->setObjectName(QStringLiteral("ruleNotNow"));
    create->setObjectName(QStringLiteral("ruleCreate"));
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(text);
    row->addWidget(notNow);
    row->addWidget(create);
    shown = new Banner(Banner::Style::info, QStringLiteral("wand.and.stars"),
                       QStringLiteral("Always categorize transactions like this as ") +
                           QString::fromStdString(pending.category.name) + QStringLiteral("?"),
                       QStringLiteral("Trim the text to leave out store numbers and dates."), {actions}, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown);
    // A text of blanks alone counts as empty and disables Create Rule.
    auto refresh = [this] { create->setEnabled(!trimBlanks(text->text()).isEmpty()); };
    connect(text, &QLineEdit::textChanged, this, refresh);
    connect(text, &QLineEdit::returnPressed, this, &LedgerRuleOffer::confirmTrimmed);
    connect(create, &QPushButton::clicked, this, &LedgerRuleOffer::confirmTrimmed);
    connect(notNow, &QPushButton::clicked, this, [this] {
        if (dismiss) dismiss();
    });
    // The merchant was set before textChanged was connected, so the first state of the button
    // needs this call.
    refresh();
}

// Return in the field comes here even while Create Rule is disabled, so the empty text is turned
// away here too.
void LedgerRuleOffer::confirmTrimmed() {
    const QString trimmed = trimBlanks(text->text());
    if (trimmed.isEmpty() || !confirm) return;
    confirm(trimmed);
}

} // namespace qor

#include "moc_LedgerRuleOffer.cpp"
