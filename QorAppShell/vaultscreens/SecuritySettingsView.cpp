/*
 * Builds the security page as three cards, for locking, unlocking and erasing, and keeps them in
 * step with the session. The locking controls write their settings the moment they change and need
 * no confirmation. The password and recovery key buttons open sheets of their own, and erasing
 * goes through a question first. Whatever depends on the session is set in follow(), which runs
 * once after the cards are built and then on every change the session signals. The note on missing
 * lock triggers is separate and follows the desktop's answer instead.
 */
#include "vaultscreens/SecuritySettingsView.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "controls/ChoiceBox.h"
#include "vaultscreens/ChangePasswordView.h"
#include "vaultscreens/LockTriggers.h"
#include "vaultscreens/NewRecoveryKeyView.h"
#include "appearance/QorButtonStyle.h"
#include "controls/QorCard.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// Changes are written under these names, while the starting values are read through
// VaultSessionModel. A renamed key must be renamed on both sides, and values already stored under
// the old name would no longer be found.
const QString autoLockKey = QStringLiteral("autoLockMinutes");
const QString keepWorkingKey = QStringLiteral("keepWorkingWhileLocked");

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    // The same object name goes to each card's title, so it can't be used to find a particular
    // one.
    title->setObjectName(QStringLiteral("emptyTitle"));
    return title;
}

// A labelled row: the label and its detail on the left, the control on the right.
QWidget* settingRow(const QString& label, QLabel* detail, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(16);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new QLabel(label, row));
    // The detail may be null for a row with a label alone. It usually arrives without a parent,
    // and the row takes ownership here.
    if (detail) {
        detail->setParent(row);
        text->addWidget(detail);
    }
    line->addLayout(text, 1);
    // Adding the control to the layout moves it from its earlier parent to this row. Top alignment
    // keeps it level with the label when the detail wraps over several lines.
    if (control) line->addWidget(control, 0, Qt::AlignTop);
    return row;
}

QLabel* detailText(const QString& text) {
    // Made without a parent: the caller must give it one, through settingRow() or setParent(), or
    // nothing will own it.
    auto* detail = makeVaultText(text, nullptr);
    detail->setObjectName(QStringLiteral("caption"));
    return detail;
}

} // namespace

// The triggers may be null, in which case the note about missing ones is left out. The footer and
// the erase detail start empty and unowned; they are adopted when their cards are built and get
// their text from follow().
SecuritySettingsView::SecuritySettingsView(VaultSessionModel& s, const LockTriggers* triggers, QWidget* parent)
    : QWidget(parent), session(s), touchID(new QCheckBox(this)),
      changeButton(makeButton(QStringLiteral("Change Password\u2026"), ButtonVariant::outline, true, this)),
      newRecoveryButton(
          makeButton(QStringLiteral("Make a New Recovery Key\u2026"), ButtonVariant::outline, true, this)),
      eraseButton(makeButton(QStringLiteral("Erase Everything\u2026"), ButtonVariant::destructive, true, this)),
      unlockingFooter(detailText({})), eraseDetail(detailText({})) {
    setObjectName(QStringLiteral("settings.security"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* locking = new QorCard(20, this);
    locking->content()->addWidget(sectionTitle(QStringLiteral("Locking"), locking));
    auto* lockAfter = new ChoiceBox(locking);
    lockAfter->setObjectName(QStringLiteral("settings.lockAfter"));
    lockAfter->setAccessibleName(QStringLiteral("Lock after"));
    for (const int minutes : {5, 15, 30, 60})
        lockAfter->addItem(QStringLiteral("%1 minutes idle").arg(minutes), minutes);
    // Each entry carries its minutes as data, and 0 stands for never, so the wording can change
    // without touching what is stored.
    lockAfter->addItem(QStringLiteral("Never"), 0);
    const int stored = VaultSessionModel::autoLockMinutes();
    // The stored minutes are looked up by data: 30 gives index 2. An unlisted value gives -1,
    // which max() raises to 0, the first entry. The signal is connected only afterwards, so merely
    // opening the page writes nothing.
    lockAfter->setCurrentIndex(std::max(0, lockAfter->findData(stored)));
    connect(lockAfter, &QComboBox::currentIndexChanged, this,
            [lockAfter] { AppSettings::shared().setValue(autoLockKey, lockAfter->currentData().toInt()); });
    locking->content()->addWidget(settingRow(
        QStringLiteral("Lock after"),
        detailText(QStringLiteral("Locks the library when the computer has been idle this long. During an import, the "
                                  "lock screen covers it first and the import reads on (Finish imports while "
                                  "locked).")),
        lockAfter, locking));
    auto* keepWorking = new QCheckBox(locking);
    keepWorking->setObjectName(QStringLiteral("settings.keepWorking"));
    keepWorking->setAccessibleName(QStringLiteral("Finish imports while locked"));
    // Set before the connection below for the same reason: showing the stored choice must not
    // store it again.
    keepWorking->setChecked(VaultSessionModel::keepWorkingWhileLocked());
    connect(keepWorking, &QCheckBox::toggled, this,
            [](bool on) { AppSettings::shared().setValue(keepWorkingKey, on); });
    locking->content()->addWidget(settingRow(
        QStringLiteral("Finish imports while locked"),
        detailText(QStringLiteral("When the screen locks, or the computer has been idle that long during an import, "
                                  "the lock screen covers the library at once and the documents being imported are "
                                  "read to the end; then the library locks. Off, it locks at once and reading waits "
                                  "until you unlock. Sleep and Lock (%1) always lock at once.")
                       .arg(CommandKeys::text(QStringLiteral("app.lock")))),
        keepWorking, locking));
    if (triggers) {
        auto* note = detailText({});
        note->setObjectName(QStringLiteral("settings.triggersMissing"));
        note->setParent(locking);
        locking->content()->addWidget(note);
        // Said only once the desktop has answered: until then nothing is known to be missing.
        const auto tell = [note, triggers] {
            // With both missing, the pieces join to "when the screen locks or before the computer
            // sleeps"; with one, it stands alone. With none missing the sentence would have a gap,
            // but the note is then hidden.
            QStringList missing;
            if (!triggers->screenLockAvailable()) missing << QStringLiteral("when the screen locks");
            if (!triggers->sleepAvailable()) missing << QStringLiteral("before the computer sleeps");
            note->setText(QStringLiteral("This desktop doesn't tell %1 %2, so the library can't lock by "
                                         "itself then. Lock it yourself before you step away.")
                              .arg(appName(), missing.join(QStringLiteral(" or "))));
            note->setVisible(!triggers->asking() && !missing.isEmpty());
        };
        // Run once now, in case the answer is already in, and again when the desktop answers. The
        // note is the connection's context, so the connection ends with it and the captured
        // pointer is not used after that.
        tell();
        connect(triggers, &LockTriggers::desktopAnswered, note, tell);
    }
    column->addWidget(locking);

    auto* unlocking = new QorCard(20, this);
    unlocking->content()->addWidget(sectionTitle(QStringLiteral("Unlocking"), unlocking));
    touchID->setObjectName(QStringLiteral("settings.touchID"));
    // Never enabled anywhere in this view: the box only shows what the session reports, and
    // follow() keeps its tick current.
    touchID->setEnabled(false);
    unlocking->content()->addWidget(
        settingRow(QStringLiteral("Unlock with fingerprint"),
                   detailText(QStringLiteral("This version unlocks with the password or the recovery key only.")),
                   touchID, unlocking));
    unlocking->content()->addWidget(settingRow(QStringLiteral("Password"),
                                               detailText(QStringLiteral("Your recovery key keeps working.")),
                                               changeButton, unlocking));
    changeButton->setObjectName(QStringLiteral("settings.changePassword"));
    newRecoveryButton->setObjectName(QStringLiteral("settings.newRecovery"));
    unlocking->content()->addWidget(
        settingRow(QStringLiteral("Recovery key"),
                   detailText(QStringLiteral("Lost it, or someone saw it? A new one replaces it.")), newRecoveryButton,
                   unlocking));
    unlockingFooter->setParent(unlocking);
    unlockingFooter->setObjectName(QStringLiteral("settings.unlockingFooter"));
    unlocking->content()->addWidget(unlockingFooter);
    column->addWidget(unlocking);

    auto* erase = new QorCard(20, this);
    erase->content()->addWidget(sectionTitle(QStringLiteral("Erase"), erase));
    eraseButton->setObjectName(QStringLiteral("settings.erase"));
    erase->content()->addWidget(settingRow(QStringLiteral("Erase Everything"), eraseDetail, eraseButton, erase));
    column->addWidget(erase);

    // Each click builds a new sheet, so nothing typed into an earlier one comes back. follow()
    // keeps this button and the next one disabled unless the library is unlocked.
    connect(changeButton, &QPushButton::clicked, this, [this] { (new ChangePasswordView(session, this))->open(); });
    connect(newRecoveryButton, &QPushButton::clicked, this,
            [this] { (new NewRecoveryKeyView(session, this))->open(); });
    connect(eraseButton, &QPushButton::clicked, this, &SecuritySettingsView::askToErase);
    connect(&session, &VaultSessionModel::changed, this, &SecuritySettingsView::follow);
    // Needed before the first change arrives: until this call the footer and the erase detail are
    // blank and the buttons have their default state.
    follow();
    // The unlocking and erase controls are made first, as members: Tab follows the cards down.
    QWidget::setTabOrder(lockAfter, keepWorking);
    // Each call places its second control right after its first, so the pairs form a chain and
    // must run from top to bottom. A control added between two others needs a pair on both sides.
    QWidget::setTabOrder(keepWorking, touchID);
    QWidget::setTabOrder(touchID, changeButton);
    QWidget::setTabOrder(changeButton, newRecoveryButton);
    QWidget::setTabOrder(newRecoveryButton, eraseButton);
}

void SecuritySettingsView::follow() {
    const bool unlocked = session.state() == VaultSessionModel::State::unlocked;
    touchID->setChecked(session.touchIDStored());
    changeButton->setEnabled(unlocked);
    newRecoveryButton->setEnabled(unlocked);
    // While the library isn't unlocked, the hint explains the two disabled buttons and takes the
    // place of any session message. Once unlocked, an empty message hides the footer altogether.
    const QString footer =
        unlocked ? session.message() : QStringLiteral("Unlock the library to change the password or the recovery key.");
    unlockingFooter->setText(footer);
    unlockingFooter->setVisible(!footer.isEmpty());
    eraseDetail->setText(session.backingUp()
                             ? QStringLiteral("Backing up the library\u2026 Erase Everything is available once the "
                                              "backup is saved.")
                             : QStringLiteral("Deletes every document, everything read from them, the library's "
                                              "history, the libraries a restore set aside, the password, the recovery "
                                              "key and these settings. Backups you saved and the AI models stay."));
    // Being unlocked is not required, so a library whose password is lost can still be erased.
    // Only running work or a backup holds it back, and the text above explains the backup case.
    eraseButton->setEnabled(!session.working() && !session.backingUp());
}

// Asks without blocking: open() returns at once and the answer arrives through buttonClicked. The
// box is therefore made on the heap and deletes itself when closed.
void SecuritySettingsView::askToErase() {
    auto* ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Erase Everything on This Computer?"),
                                QStringLiteral("Every document and the library's history are deleted, and so are the "
                                               "libraries a restore set aside. This can't be undone."),
                                QMessageBox::Cancel, this);
    ask->setObjectName(QStringLiteral("settings.eraseQuestion"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    auto* erase = ask->addButton(QStringLiteral("Erase Everything"), QMessageBox::DestructiveRole);
    // Stays null unless the library is unlocked as the question opens, so the offer to back up
    // appears only then.
    QAbstractButton* backUpFirst = nullptr;
    if (session.state() == VaultSessionModel::State::unlocked)
        backUpFirst = ask->addButton(QStringLiteral("Back Up First\u2026"), QMessageBox::ActionRole);
    // Return on the open question picks Cancel, so erasing takes a deliberate choice of its
    // button.
    ask->setDefaultButton(QMessageBox::Cancel);
    // The buttons are told apart by pointer. Cancel matches neither and changes nothing. Backing
    // up first only starts the backup; erasing has to be asked for again afterwards.
    connect(ask, &QMessageBox::buttonClicked, this, [this, erase, backUpFirst](QAbstractButton* clicked) {
        if (clicked == erase) session.eraseEverything();
        if (backUpFirst && clicked == backUpFirst) session.backUp();
    });
    question = ask;
    ask->open();
}

} // namespace qor

#include "moc_SecuritySettingsView.cpp"
