/*
 * Signs a person in through their own web browser while a sheet here waits and offers to cancel.
 * microsoftSignIn hands the authorize address to present, and the app delegate's signInRedirected
 * signal brings the redirect back to settle. A long job then trades it for the tokens, stoppable
 * through what showFinishing stored. Success, failure and cancelling all end in one shared reply,
 * which calls `done` at most once.
 */
#include "browser/AuthSheet.h"

#include "appcore/AppTasks.h"
#include "appcore/QuorrelAppDelegate.h"
#include "sheets/VaultFields.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace qor {

AuthSheet::AuthSheet(QWidget* parent) : VaultSheet(400, parent) {
    setObjectName(QStringLiteral("authSheet"));
    const QString title = QStringLiteral("Sign in with Microsoft");
    setWindowTitle(title);
    content()->addWidget(makeVaultTitle(title, this, true));
    content()->addWidget(makeVaultText(
        QStringLiteral("Your web browser shows Microsoft's sign-in page. Sign in there, then come back here."), this,
        false));
    progress = makeProgressLine({}, this);
    message = makeVaultText(QStringLiteral("Waiting for the sign-in in your browser\u2026"), progress);
    message->setObjectName(QStringLiteral("authSheet.status"));
    // The cast is unchecked, so makeProgressLine must keep giving its line a QHBoxLayout.
    static_cast<QHBoxLayout*>(progress->layout())->insertWidget(1, message, 1);
    progress->show();
    content()->addWidget(progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("authSheet.cancel"));
    // Otherwise Enter could press Cancel, since buttons in a dialog are auto-default.
    cancelButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    content()->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &AuthSheet::reject);
    // Hooked to the rejection, not to the button, so that Escape ends the sign-in too.
    connect(this, &QDialog::rejected, this, &AuthSheet::cancel);
}

// Listens before the browser is asked to open the address. The colon belongs to the prefix: with
// the scheme "app", "APP:x" matches and "apple:x" doesn't.
void AuthSheet::present(const QUrl& address, const QString& scheme, Presented presented) {
    presented_ = std::move(presented);
    const QString prefix = scheme + QLatin1Char(':');
    redirects_ = connect(&QuorrelAppDelegate::shared(), &QuorrelAppDelegate::signInRedirected, this,
                         [this, prefix](const QString& redirect) {
                             if (!presented_ || !redirect.startsWith(prefix, Qt::CaseInsensitive)) return;
                             settle(redirect, {});
                         });
    // The sheet isn't shown in this case; the caller gets the error text at once.
    if (!QDesktopServices::openUrl(address)) return settle(std::nullopt, unopenedText);
    open();
}

void AuthSheet::showFinishing(std::stop_source stop, std::function<void()> cancelled) {
    stop_ = std::move(stop);
    cancelled_ = std::move(cancelled);
    message->setText(QStringLiteral("Finishing the sign-in\u2026"));
}

// Sets finished_ before accept, and does nothing after a cancel, so a rejected sheet isn't
// accepted as well.
void AuthSheet::finish() {
    if (finished_) return;
    finished_ = true;
    disconnect(redirects_);
    accept();
}

// Only the first redirect counts: the sign-in's state is used once.
void AuthSheet::settle(const std::optional<QString>& callback, const QString& error) {
    disconnect(redirects_);
    auto presented = std::exchange(presented_, {});
    if (presented) presented(callback, error);
}

// A presented_ still set means no redirect has come, and settle reports an empty error. Once it is
// empty the job has the redirect, so the job is asked to stop and cancelled_ gives the answer
// without waiting for it.
void AuthSheet::cancel() {
    if (finished_) return;
    finished_ = true;
    disconnect(redirects_);
    if (presented_) return settle(std::nullopt, {});
    stop_.request_stop();
    if (auto cancelled = std::exchange(cancelled_, {})) cancelled();
}

void microsoftSignIn(QWidget* parent, const std::string& loginHint,
                     std::function<void(const MicrosoftSignInResult&)> done, MicrosoftSettings settings) {
    // Shared because the object that made the address must also finish the sign-in, in a job that
    // can outlast the sheet.
    auto signIn = std::make_shared<const MicrosoftSignIn>(loginHint, std::move(settings));
    auto* sheet = new AuthSheet(parent);
    // Copies of `reply` share this holder, so the first answer empties it for all of them: a job
    // that ends after a cancel finds nothing to call.
    auto answer = std::make_shared<std::function<void(const MicrosoftSignInResult&)>>(std::move(done));
    const auto reply = [answer, sheet = QPointer<AuthSheet>(sheet)](const MicrosoftSignInResult& result) {
        auto call = std::exchange(*answer, {});
        if (!call) return;
        if (sheet) sheet->finish();
        call(result);
    };
    const QUrl address(QString::fromStdString(signIn->authorizeAddress()), QUrl::StrictMode);
    sheet->present(address, QString::fromLatin1(microsoftRedirectScheme),
                   [sheet, signIn, reply](const std::optional<QString>& callback, const QString& error) {
                       // An empty error stands for a cancelled sign-in; a browser that didn't open
                       // brings a text.
                       if (!callback) return reply({std::nullopt, error.toStdString()});
                       const std::stop_source stop = AppTasks::shared().longJob(
                           sheet,
                           [signIn, redirect = callback->toStdString()](const LongJob& job) {
                               return signIn->finish(redirect, job.stop());
                           },
                           [reply](const Outcome<MicrosoftTokens>& outcome) {
                               if (outcome.ok()) return reply({outcome.value(), {}});
                               try {
                                   std::rethrow_exception(outcome.error());
                               } catch (const std::exception& failure) {
                                   reply({std::nullopt, failure.what()});
                               }
                           });
                       sheet->showFinishing(stop, [reply] { reply({std::nullopt, {}}); });
                   });
}

} // namespace qor

#include "moc_AuthSheet.cpp"
