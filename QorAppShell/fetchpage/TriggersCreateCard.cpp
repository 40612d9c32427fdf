/*
 * Builds the form that adds a site and carries a submission through to the store. Changes to the
 * name, address or repeat choice run updateButtons(), which decides what is enabled. create()
 * hands the typed values to checkNewSite(), which gives back either a site to store or a sentence
 * for showError(). While a write is under way storing is true, and create() returns at once until
 * the result arrives. The fields are emptied only after a successful write.
 */
#include "fetchpage/TriggersCreateCard.h"

#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "fetchpage/TriggersParts.h"
#include "webagent/AgentSiteRules.h"

#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>
#include <theme/Theme.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// The returned box becomes the field's parent, so a field made without one is owned from here on
// and the caller only has to place the box in a layout.
QWidget* labeled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ToneLabel(label, appLabelFont(), Theme::foreground, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace

// The first rule that fails decides the message: an empty name is reported even when the address
// is wrong too. On failure site is empty and error holds the sentence; on success error is empty.
TriggersCreateCheck checkNewSite(const QString& name, const QString& address, bool everyMonth, std::int64_t day) {
    const QString title = trimBlanks(name);
    if (title.isEmpty()) return {std::nullopt, QStringLiteral("Enter a name for the site, like My bank.")};
    std::optional<QUrl> url = normalizedWebAddress(address.toStdString());
    // An address with the demo bank's scheme gets a second chance when normalizedWebAddress()
    // gives nothing. Lower case serves the comparison only; QUrl parses the text as typed.
    if (!url && address.toLower().startsWith(QString::fromLatin1(demoBankScheme) + QStringLiteral("://")))
        if (const QUrl typed(address); typed.isValid()) url = typed;
    if (!url)
        return {std::nullopt,
                QStringLiteral("Enter a web address the browser can open, like ") + exampleBankAddress + u'.'};
    TriggersNewSite site{TriggerSite::Source::manual, title.toStdString(), url->toString().toStdString(), {}};
    // Added once, a site keeps the manual source and no day, whatever the day field holds.
    if (everyMonth) {
        if (url->scheme() == QString::fromLatin1(demoBankScheme))
            return {std::nullopt, QStringLiteral("The Demo Bank is pretend: add it Once, or try it from History.")};
        site.source = TriggerSite::Source::schedule;
        // A day of 0 is stored as 1 and 45 as 31.
        site.day = std::clamp<std::int64_t>(day, 1, 31);
    }
    return {site, {}};
}

// Each callback may be empty, as it is tested before it is called. tasks is held by reference, so
// it has to outlive the card.
TriggersCreateCard::TriggersCreateCard(AppTasks& tasks, const QString& name,
                                       std::function<void(const QString&)> nameChanged, std::function<void()> created,
                                       std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), tasks(tasks), nameChanged(std::move(nameChanged)), created(std::move(created)),
      cancelled(std::move(cancel)) {
    setObjectName(QStringLiteral("triggers.createCard"));
    QVBoxLayout* column = headedCard(this, QStringLiteral("Add a Site"));
    QWidget* card = column->parentWidget();

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    name_ = new QLineEdit(name);
    name_->setObjectName(QStringLiteral("triggers.name"));
    name_->setAccessibleName(QStringLiteral("Name"));
    name_->setPlaceholderText(QStringLiteral("My bank"));
    name_->setFixedHeight(36);
    grid->addWidget(labeled(QStringLiteral("Name"), name_, card), 0, 0);
    address_ = new QLineEdit;
    address_->setObjectName(QStringLiteral("triggers.address"));
    address_->setAccessibleName(QStringLiteral("Web address"));
    address_->setPlaceholderText(exampleBankAddress);
    address_->setFixedHeight(36);
    grid->addWidget(labeled(QStringLiteral("Web address"), address_, card), 0, 1);
    repeat_ = new QComboBox;
    repeat_->setObjectName(QStringLiteral("triggers.repeat"));
    repeat_->setAccessibleName(QStringLiteral("Repeat"));
    repeat_->addItems({once, everyMonth});
    repeat_->setFixedHeight(36);
    grid->addWidget(labeled(QStringLiteral("Repeat"), repeat_, card), 1, 0);
    dayRow_ = new QWidget;
    auto* dayLine = new QHBoxLayout(dayRow_);
    dayLine->setContentsMargins(0, 0, 0, 0);
    dayLine->setSpacing(8);
    day_ = new QSpinBox(dayRow_);
    day_->setObjectName(QStringLiteral("triggers.day"));
    day_->setAccessibleName(QStringLiteral("Day"));
    day_->setRange(1, 31);
    day_->setAlignment(Qt::AlignRight);
    day_->setFixedSize(72, 36);
    dayLine->addWidget(day_);
    dayLine->addWidget(new ToneLabel(QStringLiteral("of each month"), appBodyFont(), Theme::mutedForeground, dayRow_));
    dayLine->addStretch(1);
    grid->addWidget(labeled(QStringLiteral("Day of the month"), dayRow_, card), 1, 1);
    column->addLayout(grid);

    error_ = new ToneLabel({}, appBodyFont(), Theme::destructiveText, card);
    error_->setObjectName(QStringLiteral("triggers.createError"));
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    add_ = makeButton(QStringLiteral("Add Site"), ButtonVariant::primary, false, card);
    add_->setObjectName(QStringLiteral("triggers.addSite"));
    cancel_ = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, card);
    cancel_->setObjectName(QStringLiteral("triggers.cancelSite"));
    buttons->addWidget(add_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Escape acts only while the focus is inside this card, and goes through the Cancel button so
    // both take the same path.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel_, &QPushButton::click);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelled) cancelled();
    });
    connect(add_, &QPushButton::clicked, this, &TriggersCreateCard::create);
    connect(name_, &QLineEdit::returnPressed, address_, [this] { address_->setFocus(); });
    connect(address_, &QLineEdit::returnPressed, this, &TriggersCreateCard::create);
    // textEdited fires for the user's typing but not for setText() or clear(), so a name set from
    // outside is not echoed back to its sender. The member is reached through this-> because the
    // constructor's parameter has the same name.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (this->nameChanged) this->nameChanged(text);
    });
    // textChanged also fires for changes made in code, so the Add button follows setName() and the
    // clearing after a write.
    connect(name_, &QLineEdit::textChanged, this, &TriggersCreateCard::updateButtons);
    connect(address_, &QLineEdit::textChanged, this, &TriggersCreateCard::updateButtons);
    connect(repeat_, &QComboBox::currentTextChanged, this, &TriggersCreateCard::updateButtons);
    // No signal has reached updateButtons() yet: this first call takes in the name passed in and
    // disables the day row while the repeat is Once.
    updateButtons();
}

// With a name already filled in, the address is the next thing to type, so it gets the focus.
void TriggersCreateCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    (name_->text().isEmpty() ? name_ : address_)->setFocus();
}

// Setting equal text would still move the cursor, which matters if the owner answers nameChanged
// by passing the same name back during typing.
void TriggersCreateCard::setName(const QString& name) {
    if (name_->text() != name) name_->setText(name);
}

void TriggersCreateCard::updateButtons() {
    // A name of blanks keeps the button disabled, while an address only has to be non-empty;
    // checkNewSite() judges the rest. Return in the address field calls create() without passing
    // this test.
    add_->setEnabled(!storing && !trimBlanks(name_->text()).isEmpty() && !address_->text().isEmpty());
    dayRow_->setEnabled(repeat_->currentText() == everyMonth);
}

// Reads the text in the box, which can differ from value() during an edit. A typed 0 is returned
// as 0 and clamped later by checkNewSite(); an emptied box holds no number and falls back to
// value().
std::int64_t TriggersCreateCard::typedDay() const {
    bool ok = false;
    const qint64 typed = day_->cleanText().toLongLong(&ok);
    return ok ? typed : day_->value();
}

// The comparison has to come before the label is updated. The same error shown twice in a row is
// announced once, but after a success has hidden the label it counts as new again.
void TriggersCreateCard::showError(const QString& text) {
    const bool changed = error_->isHidden() || error_->text() != text;
    error_->setText(text);
    error_->show();
    if (changed) announce(this, text);
}

void TriggersCreateCard::create() {
    if (storing) return;
    const TriggersCreateCheck check =
        checkNewSite(name_->text(), address_->text(), repeat_->currentText() == everyMonth, typedDay());
    if (!check.site) return showError(check.error);
    // Set before updateButtons(), which reads it to disable the Add button.
    storing = true;
    updateButtons();
    // Both lambdas hold copies of what they need from check, which ends with this function. The
    // first works only on its own site and the store; the second updates the card.
    tasks.library(
        &writes,
        [site = *check.site](ImportStore& store) {
            return store.triggers().addTriggerSite(site.source, site.title, std::string(), site.url, site.day,
                                                   std::nullopt);
        },
        [this, title = QString::fromStdString(check.site->title)](const Outcome<std::int64_t>& outcome) {
            // Cleared for success and failure alike, so the form can be used again. After a
            // failure the typed text stays for another try.
            storing = false;
            updateButtons();
            if (!outcome.ok()) return showError(userMessage(outcome.error()));
            // clear() does not emit textEdited, so the owner's draft has to be emptied by the
            // explicit call below.
            name_->clear();
            if (nameChanged) nameChanged(QString());
            address_->clear();
            error_->hide();
            announce(this, QStringLiteral("Added ") + title + u'.');
            // Runs last, when the card is already reset and has nothing left to do.
            if (created) created();
        });
}

} // namespace qor

#include "moc_TriggersCreateCard.cpp"
