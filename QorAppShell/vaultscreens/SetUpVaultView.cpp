/*
 * Swaps two steps in one card by hiding one and showing the other. proceed() checks the two
 * password fields, makes the recovery key, builds the second step on first use and shows it;
 * back() returns to the first, and create() hands password and key to the session. The typed
 * password waits in the hidden first step's fields until create() reads it. Progress and failures
 * come back through the session's changed signal, which follow() turns into the second step's
 * texts and enabled states.
 */
#include "vaultscreens/SetUpVaultView.h"

#include "appcore/AppInfo.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "vaultscreens/RecoveryKeyPanel.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// Giving step to the constructor installs the layout on it, so step->layout() returns this very
// column. proceed() relies on that when it casts the layout back to QVBoxLayout.
QVBoxLayout* stepColumn(QWidget* step) {
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    return column;
}

} // namespace

// Builds the password step alone; existingLibrary changes nothing but its text. Members are
// initialised in the order the class declares them, so passwordStep must stay declared ahead of
// the fields and the label that take it as their parent.
SetUpVaultView::SetUpVaultView(VaultSessionModel& s, bool existingLibrary, QWidget* parent)
    : GateCard(480, parent), session(s), passwordStep(new QWidget(this)),
      password(makeSecretField(QStringLiteral("Password"), QStringLiteral("setup.password"), passwordStep)),
      confirm(makeSecretField(QStringLiteral("Confirm password"), QStringLiteral("setup.confirm"), passwordStep)),
      passwordProblem(makeProblemLabel(QStringLiteral("setup.problem"), passwordStep)) {
    setObjectName(QStringLiteral("setup.view"));
    auto* first = stepColumn(passwordStep);
    first->addWidget(makeVaultTitle(QStringLiteral("Protect your library"), passwordStep));
    first->addWidget(makeVaultText(
        existingLibrary ? QStringLiteral("Choose a password for the library on this computer. It will ask for it "
                                         "each time it unlocks.")
                        : QStringLiteral("Choose a password. Your documents are encrypted with it on this computer, "
                                         "and %1 asks for it each time it unlocks.")
                              .arg(appName()),
        passwordStep));
    first->addWidget(password);
    first->addWidget(confirm);
    auto* hint = makeVaultText(QStringLiteral("A few words make a strong password you can remember, like "
                                              "\u201Camber lantern meadow elk\u201D."),
                               passwordStep);
    hint->setFont(appCaptionFont());
    first->addWidget(hint);
    first->addWidget(passwordProblem);
    auto* restore =
        makeButton(QStringLiteral("Restore from a Backup\u2026"), ButtonVariant::outline, false, passwordStep);
    restore->setObjectName(QStringLiteral("setup.restore"));
    auto* proceedButton = makeButton(QStringLiteral("Continue"), ButtonVariant::primary, false, passwordStep);
    proceedButton->setObjectName(QStringLiteral("setup.continue"));
    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(restore);
    firstRow->addStretch();
    firstRow->addWidget(proceedButton);
    first->addLayout(firstRow);

    content()->addWidget(passwordStep);
    setFocusProxy(password);

    // An edit to either field takes the old complaint away; the pair is judged again only in
    // proceed().
    for (QLineEdit* field : {password, confirm})
        connect(field, &QLineEdit::textChanged, this, [this] { showProblem(passwordProblem, {}); });
    connect(confirm, &QLineEdit::returnPressed, this, &SetUpVaultView::proceed);
    clickOnReturn({restore, proceedButton});
    connect(proceedButton, &QPushButton::clicked, this, &SetUpVaultView::proceed);
    connect(restore, &QPushButton::clicked, this, [this] { session.restore(); });
    connect(&session, &VaultSessionModel::changed, this, &SetUpVaultView::follow);
}

// Outside a dialog a focused button takes Return only when told to: a person who tabs to Create
// Library presses Return as often as Space.
void SetUpVaultView::clickOnReturn(std::initializer_list<QPushButton*> buttons) {
    for (QPushButton* button : buttons) button->setAutoDefault(true);
}

// The first screen is the password's step alone: the key's is made when the password is accepted.
void SetUpVaultView::makeKeyStep() {
    if (keyStep) return;
    keyStep = new QWidget(this);
    keyProblem = makeProblemLabel(QStringLiteral("setup.problem"), keyStep);
    saved = new QCheckBox(QStringLiteral("I saved my recovery key somewhere safe"), keyStep);
    spinner = makeProgressLine({}, keyStep);
    backButton = makeButton(QStringLiteral("Back"), ButtonVariant::outline, false, keyStep);
    createButton = makeButton(QStringLiteral("Create Library"), ButtonVariant::primary, false, keyStep);
    auto* second = stepColumn(keyStep);
    second->addWidget(makeVaultTitle(QStringLiteral("Save your recovery key"), keyStep));
    second->addWidget(makeVaultText(QStringLiteral("If you forget your password, this key is the only way back into "
                                                   "your library. Nobody else has a copy. Write it down or save it "
                                                   "somewhere safe."),
                                    keyStep));
    saved->setObjectName(QStringLiteral("setup.saved"));
    second->addWidget(saved);
    second->addWidget(keyProblem);
    createButton->setObjectName(QStringLiteral("setup.create"));
    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(8);
    secondRow->addWidget(backButton);
    secondRow->addStretch();
    secondRow->addWidget(spinner);
    secondRow->addWidget(createButton);
    second->addLayout(secondRow);
    // Stays hidden until proceed() has put the key panel in. Being hidden also keeps the follow()
    // below from writing the session's message into this step.
    keyStep->hide();
    content()->addWidget(keyStep);
    clickOnReturn({backButton, createButton});
    connect(backButton, &QPushButton::clicked, this, &SetUpVaultView::back);
    connect(createButton, &QPushButton::clicked, this, &SetUpVaultView::create);
    connect(saved, &QCheckBox::toggled, this, &SetUpVaultView::follow);
    // The signals report changes only, so the starting state is set here: with the box unticked,
    // Create Library is disabled and its tooltip says why.
    follow();
}

void SetUpVaultView::follow() {
    // The session may report a change before the password was ever accepted, when the widgets
    // below are still null.
    if (!keyStep) return;
    const bool working = session.working();
    // isHidden() asks whether the step itself was hidden, not whether it is on screen, so a
    // failure is written even while the window is out of sight. proceed() calls follow() after
    // show() for the same reason: before it, the message would be skipped.
    if (!keyStep->isHidden()) showProblem(keyProblem, session.message());
    spinner->setVisible(working);
    backButton->setEnabled(!working);
    createButton->setText(working ? QStringLiteral("Creating\u2026") : QStringLiteral("Create Library"));
    createButton->setEnabled(saved->isChecked() && !working);
    createButton->setToolTip(saved->isChecked() ? QString() : QStringLiteral("Tick the box above first"));
}

// The same key comes back after Back, so that a key already written down stays the one.
void SetUpVaultView::proceed() {
    const QString problem = newPasswordProblem(password->text(), confirm->text());
    showProblem(passwordProblem, problem);
    if (!problem.isEmpty()) return;
    if (!shown) shown = RecoveryCode::generate();
    // Has to come before the panel, which takes keyStep as its parent and goes into its layout.
    makeKeyStep();
    if (!panel) {
        panel = new RecoveryKeyPanel(*shown, session, keyStep);
        // Index 2 follows the title at 0 and the explanation at 1, so the key stands above the
        // checkbox.
        static_cast<QVBoxLayout*>(keyStep->layout())->insertWidget(2, panel);
    }
    passwordStep->hide();
    keyStep->show();
    follow();
    saved->setFocus();
}

void SetUpVaultView::back() {
    if (keyStep) {
        keyStep->hide();
        // Unticking reaches follow() through toggled and disables Create Library, so the box must
        // be ticked anew after each Back.
        saved->setChecked(false);
    }
    passwordStep->show();
    password->setFocus();
}

// The password fields empty once read; after a failure the password is chosen again from the first
// step, with the same key.
void SetUpVaultView::create() {
    // The order matters: saved is null until proceed() has accepted a password, and shown is empty
    // until then too, so the first test shields the second.
    if (!shown || !saved->isChecked()) return;
    const QString typed = password->text();
    password->clear();
    confirm->clear();
    // Reached on a second try: the first one emptied both fields and failed, so pressing Create
    // Library again finds no password and leads back to the first step.
    if (typed.isEmpty()) return back();
    session.setUp(typed, *shown, false);
}

void SetUpVaultView::showEvent(QShowEvent* event) {
    GateCard::showEvent(event);
    // Qt shows the children before the parent gets its show event, so isVisible() already tells
    // which step is up. On the key's step the focus is left where it was.
    if (passwordStep->isVisible()) password->setFocus();
}

} // namespace qor

#include "moc_SetUpVaultView.cpp"
