/*
 * Shows a recovery key in a fixed-width box and offers three ways to take it out, each ending in a
 * short note beside the buttons. Copying goes through the session, while printing and saving both
 * use sheetText(), which wraps the key in a dated explanation. Saving hands its bytes to a task
 * and reports when the outcome returns; printing runs its dialog in place. setNote() is the single
 * path for messages, so what is seen is also announced.
 */
#include "vaultscreens/RecoveryKeyPanel.h"

#include "appearance/Announce.h"
#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appcore/UserMessage.h"
#include "helpers/PrintPanel.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QDateTime>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QSaveFile>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cerrno>
#include <memory>
#include <system_error>

namespace qor {

RecoveryKeyPanel::RecoveryKeyPanel(RecoveryCode code, VaultSessionModel& s, QWidget* parent)
    : QWidget(parent), recovery(std::move(code)), session(s), noteLabel(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const QString text = QString::fromStdString(recovery.text());
    auto* box = new QLabel(text, this);
    box->setObjectName(QStringLiteral("setup.recovery"));
    box->setProperty("role", QStringLiteral("recoveryKey"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The 39 characters fit the narrowest card on one line.
    mono.setPixelSize(16);
    mono.setWeight(QFont::Medium);
    box->setFont(mono);
    box->setAlignment(Qt::AlignCenter);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAccessibleName(QStringLiteral("Recovery key"));
    // Splitting at the empty string yields single characters with an empty piece at either end, so
    // AB-C becomes A B - C once joined and trimmed. The description thus spells the key out
    // instead of offering it as a word.
    box->setAccessibleDescription(text.split(QString()).join(QLatin1Char(' ')).trimmed());
    keepOutOfSelection(box);
    column->addWidget(box);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* copyButton = makeButton(QStringLiteral("Copy"), ButtonVariant::outline, true, this);
    auto* printButton = makeButton(QStringLiteral("Print\u2026"), ButtonVariant::outline, true, this);
    auto* saveButton = makeButton(QStringLiteral("Save as Text File\u2026"), ButtonVariant::outline, true, this);
    copyButton->setObjectName(QStringLiteral("recovery.copy"));
    printButton->setObjectName(QStringLiteral("recovery.print"));
    saveButton->setObjectName(QStringLiteral("recovery.save"));
    connect(copyButton, &QPushButton::clicked, this, &RecoveryKeyPanel::copy);
    connect(printButton, &QPushButton::clicked, this, &RecoveryKeyPanel::print);
    connect(saveButton, &QPushButton::clicked, this, &RecoveryKeyPanel::save);
    noteLabel->setObjectName(QStringLiteral("caption"));
    noteLabel->setFont(appCaptionFont());
    noteLabel->setWordWrap(true);
    noteLabel->hide();
    row->addWidget(copyButton);
    row->addWidget(printButton);
    row->addWidget(saveButton);
    // The note takes the spare width once shown; while it is hidden, the stretch after it keeps
    // the buttons to the left.
    row->addWidget(noteLabel, 1);
    row->addStretch();
    column->addLayout(row);
}

QString RecoveryKeyPanel::sheetText() const {
    const QLocale locale;
    // The clock is read on each call, so a printed sheet and a saved file each carry their own
    // moment. The four values are filled in with one arg() call, which doesn't search the inserted
    // text for further place markers.
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("%1 recovery key\n\n%2\n\nCreated %3 %4. It opens your library if you forget your "
                          "password. Keep it somewhere safe and private.\n")
        .arg(appName(), QString::fromStdString(recovery.text()), locale.toString(now.date(), QLocale::LongFormat),
             locale.toString(now.time(), QLocale::ShortFormat));
}

// Asks isHidden() rather than isVisible(): a note that was set is reported even if the window
// around the panel isn't on screen.
QString RecoveryKeyPanel::note() const { return noteLabel->isHidden() ? QString() : noteLabel->text(); }

void RecoveryKeyPanel::setNote(const QString& text) {
    noteLabel->setText(text);
    noteLabel->show();
    announce(noteLabel, text);
}

void RecoveryKeyPanel::copy() {
    // Clearing the clipboard again is left to the session; the minute named in the note has to
    // match what it does.
    session.copyConcealed(QString::fromStdString(recovery.text()));
    setNote(QStringLiteral("Copied. It clears from the clipboard in a minute."));
}

void RecoveryKeyPanel::print() {
    QString failure;
    const PrintPanelFunctions* printing = PrintPanel::functions(failure);
    // A null result means printing can't be had, and failure then carries the reason into the
    // note.
    if (!printing) return setNote(QStringLiteral("Couldn't print it: ") + failure);
    // The printer is declared before the dialog that works on it, so the dialog is destroyed
    // first. Cancelling the dialog leaves the printer unused and the note as it was.
    const std::unique_ptr<QPagedPaintDevice> printer(printing->printer(false));
    const std::unique_ptr<QDialog> dialog(printing->panel(printer.get(), window()));
    if (dialog->exec() != QDialog::Accepted) return;
    QTextDocument sheet;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(14);
    sheet.setDefaultFont(mono);
    sheet.setPlainText(sheetText());
    sheet.print(printer.get());
}

void RecoveryKeyPanel::save() {
    // Without a chooser installed in the session there is no way to ask for a path, so nothing
    // happens; an empty path means none was chosen.
    if (!session.choosePath) return;
    const QString path = session.choosePath(VaultSessionModel::PathChoice::saveRecoveryKey,
                                            appName() + QStringLiteral(" Recovery Key.txt"));
    if (path.isEmpty()) return;
    // The text is made before the task starts and captured by value with the path, so the work
    // itself never touches the panel or its key.
    computeTask(
        this,
        [path, bytes = sheetText().toUtf8()] {
            // QSaveFile writes to a temporary file and puts it in place only at commit(), so a
            // failure on the way leaves an earlier file at this path untouched. The permissions
            // are narrowed before the first byte is written, so the key is at no time in a file
            // others can read. If errno is 0, EIO stands in, so the error thrown never reads as
            // success.
            QSaveFile file(path);
            // The key opens the library: only its owner may read the file, whatever was there before.
            if (!file.open(QIODevice::WriteOnly) ||
                !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                file.write(bytes) != bytes.size() || !file.commit())
                throw std::system_error(errno ? errno : EIO, std::generic_category());
            return Done{};
        },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return setNote(QStringLiteral("Couldn't save it: ") + userMessage(outcome.error()));
            setNote(QStringLiteral("Saved."));
        });
}

} // namespace qor

#include "moc_RecoveryKeyPanel.cpp"
