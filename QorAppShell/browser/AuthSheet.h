#pragma once

// The Microsoft sign-in in the person's own web browser: the sheet that waits while the browser
// shows the identity platform, and the sign-in that opens it. The browser hands its redirect to a
// second start of the application, which passes it to this instance (QuorrelAppDelegate); the
// sheet takes the first redirect of its scheme and nothing reaches the import. The browser can't
// tell us that its tab was closed, so the sheet's Cancel stands for a closed sign-in window.

#include "imap/MicrosoftSignIn.h"
#include "sheets/VaultSheet.h"

#include <QMetaObject>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

class QLabel;

namespace qor {

class AuthSheet : public VaultSheet {
    Q_OBJECT
public:
    // Heard once: the redirect's address; or none, with the sentence of the failure, or with an
    // empty sentence when the person cancelled.
    using Presented = std::function<void(const std::optional<QString>& callback, const QString& error)>;

    explicit AuthSheet(QWidget* parent);

    // Opens the address in the person's browser, shows the sheet and waits for a redirect of the
    // scheme. The sheet stays open afterwards until finish() or Cancel.
    void present(const QUrl& address, const QString& scheme, Presented presented);
    // The redirect came and the sign-in is being finished: Cancel now stops that and tells
    // `cancelled`.
    void showFinishing(std::stop_source stop, std::function<void()> cancelled);
    // Closes the sheet; Cancel says nothing any more.
    void finish();

    static inline const QString unopenedText = QStringLiteral(
        "Couldn't open a web browser to sign in to Microsoft. Check your default browser and try again.");

protected:
    bool closable() const override { return true; }
    void returnPressed() override {}

private:
    void settle(const std::optional<QString>& callback, const QString& error);
    void cancel();

    QLabel* message = nullptr;
    QWidget* progress = nullptr;
    Presented presented_;
    QMetaObject::Connection redirects_;
    std::stop_source stop_;
    std::function<void()> cancelled_;
    bool finished_ = false;
};

// What an interactive sign-in came to: the tokens; or none, with the sentence to show, or with
// an empty sentence when the person cancelled.
struct MicrosoftSignInResult {
    std::optional<MicrosoftTokens> tokens;
    std::string error;
};

// Signs the person in to Microsoft with the login hint, over a sheet on parent: the authorize
// address opens in the person's browser, the redirect's code is exchanged off the GUI thread, and
// done hears the result once, on the GUI thread.
void microsoftSignIn(QWidget* parent, const std::string& loginHint,
                     std::function<void(const MicrosoftSignInResult&)> done,
                     MicrosoftSettings settings = MicrosoftSettings::built());

} // namespace qor
