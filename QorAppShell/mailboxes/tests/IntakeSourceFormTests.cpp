// The provider presets and the editor's fields as tables: which providers are offered, what choosing
// one fills in, the account the fields make, the validation order, the port's filter and the folder
// a test found.

#include "mailboxes/IntakeProvider.h"
#include "mailboxes/IntakeSourceForm.h"

#include <records/MailRule.h>

#include <QDate>
#include <gtest/gtest.h>

namespace qor {
namespace {

// The client ID and the IMAP host are overwritten after built(), so the expected values below
// don't depend on what the build carries. Other settings stay as built.
MicrosoftSettings microsoft(bool withClient) {
    MicrosoftSettings settings = MicrosoftSettings::built();
    settings.clientID = withClient ? "client-1" : "";
    settings.imapHost = "outlook.office365.com";
    return settings;
}

// The names keep the order of available(), so comparing the result with a list checks the order of
// the menu as well as its content.
QStringList offered(bool withClient) {
    QStringList names;
    for (const IntakeProvider provider : IntakeProviders::available(microsoft(withClient)))
        names << IntakeProviders::displayName(provider);
    return names;
}

TEST(IntakeProviderTest, TheMicrosoftPresetShowsOnlyWithAClientID) {
    EXPECT_EQ(offered(false),
              (QStringList{"iCloud Mail", "Fastmail", "Gmail", "Yahoo Mail", "Proton Mail Bridge", "Other"}));
    // With a client ID the Microsoft entry stands between Gmail and Yahoo Mail. It isn't appended
    // at the end, so whoever adds a provider has to place it in both lists.
    EXPECT_EQ(offered(true), (QStringList{"iCloud Mail", "Fastmail", "Gmail", "Outlook.com or Microsoft 365",
                                          "Yahoo Mail", "Proton Mail Bridge", "Other"}));
}

TEST(IntakeProviderTest, PresetsAndAdvice) {
    const struct {
        QString name;
        QString host;
        int port;
        QString adviceStart;
    } cases[] = {
        {"iCloud Mail", "imap.mail.me.com", 993, "iCloud Mail needs an app-specific password."},
        {"Fastmail", "imap.fastmail.com", 993, "Fastmail needs an app password."},
        {"Gmail", "imap.gmail.com", 993, "Gmail needs an app password"},
        {"Outlook.com or Microsoft 365", "outlook.office365.com", 993, "Enter your email address, then sign in"},
        {"Yahoo Mail", "imap.mail.yahoo.com", 993, "Yahoo Mail needs an app password."},
        {"Proton Mail Bridge", "127.0.0.1", 1143, "Proton Mail Bridge must be running on this computer."},
        {"Other", "", 993, "Use your provider's IMAP server"},
        // A name that matches no member counts as "Other", for the preset and for the advice.
        {"gmail", "", 993, "Use your provider's IMAP server"},
        {"", "", 993, "Use your provider's IMAP server"},
    };
    for (const auto& c : cases) {
        // Each row goes through named(), which matches the display name exactly: "gmail" isn't
        // "Gmail", so it gets the empty host and port 993 of "Other".
        const IntakeProvider provider = IntakeProviders::named(c.name);
        EXPECT_EQ(IntakeProviders::host(provider, microsoft(true)), c.host) << c.name.toStdString();
        EXPECT_EQ(IntakeProviders::port(provider), c.port) << c.name.toStdString();
        // Only the start of the advice is pinned, so the rest of a text can be reworded without
        // touching the table. On a mismatch the whole text is printed.
        EXPECT_TRUE(IntakeProviders::advice(provider).startsWith(c.adviceStart))
            << IntakeProviders::advice(provider).toStdString();
    }
    EXPECT_FALSE(IntakeProviders::advice(IntakeProvider::proton).contains("Mac"));
}

// The server name is compared without regard to case and after spaces and tabs at its ends are
// dropped. A line break isn't dropped, so "outlook.office365.com\n" is another server. Even the
// right name leads to a password sign-in while there is no client ID.
TEST(IntakeProviderTest, MicrosoftSignInFollowsTheServerName) {
    const struct {
        QString host;
        bool withClient;
        bool signsIn;
    } cases[] = {
        {"outlook.office365.com", true, true},       {"OUTLOOK.Office365.COM", true, true},
        {" \toutlook.office365.com\t ", true, true}, {"outlook.office365.com\n", true, false},
        {"outlook.office365.com", false, false},     {"imap.gmail.com", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntakeProviders::usesMicrosoftSignIn(c.host, microsoft(c.withClient)), c.signsIn)
            << c.host.toStdString() << " " << c.withClient;
}

TEST(IntakeSourceFormTest, ANewFormStartsFromTheFirstPreset) {
    const IntakeSourceForm form = IntakeSourceForm::adding(microsoft(false));
    EXPECT_EQ(form.provider, "iCloud Mail");
    EXPECT_EQ(form.host, "imap.mail.me.com");
    EXPECT_EQ(form.port, "993");
    EXPECT_EQ(form.folder, "INBOX");
    // The day is stored as ISO text, thirty days before the local date: a form opened on
    // 2025-03-31 starts from 2025-03-01.
    EXPECT_EQ(form.since, QDate::currentDate().addDays(-30).toString(Qt::ISODate));
    // The preset has already filled in host and port, so the user name is the first thing still
    // asked for.
    EXPECT_EQ(form.validationMessage(microsoft(false)), "Enter the username.");
}

// The checks run in the order server, port, user name, then password or Microsoft sign-in, and
// only the first failure is reported. In each row either the message is empty and there is an
// account, or there is a message and no account. Host and user name lose the blanks around them,
// but the password is kept to the letter: " anna " becomes "anna" while "pw " keeps its space. A
// blank folder becomes INBOX.
TEST(IntakeSourceFormTest, ValidationOrderAndTheAccount) {
    const QString hostMessage = "Enter the mail server.";
    const QString portMessage = "Enter a port from 1 to 65535 (usually 993).";
    const QString userMessage = "Enter the username.";
    const QString passwordMessage = "Enter the password.";
    const struct {
        QString host, port, username, password, saved, folder;
        QString message;
        std::optional<IntakeIMAPAccount> account;
    } cases[] = {
        {" mail.example.org\t", "993", " anna ", "pw ", "", "  ", "",
         IntakeIMAPAccount{"mail.example.org", 993, "anna", "pw ", "INBOX"}},
        {"h", "1", "u", "p", "", "Bills", "", IntakeIMAPAccount{"h", 1, "u", "p", "Bills"}},
        {"h", "+65535", "u", "p", "", "", "", IntakeIMAPAccount{"h", 65535, "u", "p", "INBOX"}},
        // The saved secret stands in for an empty password field.
        {"h", "993", "u", "", "kept", "INBOX", "", IntakeIMAPAccount{"h", 993, "u", "kept", "INBOX"}},
        {"h", "993", "u", "typed", "kept", "INBOX", "", IntakeIMAPAccount{"h", 993, "u", "typed", "INBOX"}},
        {" \t", "", "", "", "", "", hostMessage, std::nullopt},
        // The port is looked at before the user name.
        {"h", "", "", "", "", "", portMessage, std::nullopt},
        {"h", "0", "u", "p", "", "", portMessage, std::nullopt},
        {"h", "65536", "u", "p", "", "", portMessage, std::nullopt},
        {"h", "-993", "u", "p", "", "", portMessage, std::nullopt},
        {"h", " 993", "u", "p", "", "", portMessage, std::nullopt},
        {"h", "\u0669\u0669\u0663", "u", "p", "", "", portMessage, std::nullopt},
        {"h", "99999999999999999999", "u", "p", "", "", portMessage, std::nullopt},
        {"h", "993", "  ", "p", "", "", userMessage, std::nullopt},
        {"h", "993", "u", "", "", "", passwordMessage, std::nullopt},
        {"outlook.office365.com", "993", "u", "", "", "", "Sign in with Microsoft.", std::nullopt},
        // A line break is no blank: "h\n" is a server name.
        {"h\n", "993", "u", "p", "", "", "", IntakeIMAPAccount{"h\n", 993, "u", "p", "INBOX"}},
    };
    for (const auto& c : cases) {
        // The provider is left at its default, so the "Sign in with Microsoft." row shows that the
        // message follows from the host and the client ID, not from the chosen preset.
        IntakeSourceForm form;
        form.host = c.host;
        form.port = c.port;
        form.username = c.username;
        form.password = c.password;
        form.saved = c.saved;
        form.folder = c.folder;
        // account() takes no Microsoft settings. They matter only to the message, which asks for a
        // sign-in instead of a password when the server is Microsoft's.
        EXPECT_EQ(form.account(), c.account) << c.host.toStdString() << "/" << c.port.toStdString();
        EXPECT_EQ(form.validationMessage(microsoft(true)), c.message)
            << c.host.toStdString() << "/" << c.port.toStdString();
    }
}

// The filter keeps numerals of other scripts too, so three Arabic-Indic digits stay in the field
// and it's the validation above that refuses them. It also drops signs and blanks: "+993" and "1
// 143" become "993" and "1143", although the form by itself accepts "+65535" and refuses " 993".
TEST(IntakeSourceFormTest, ThePortKeepsOnlyNumerals) {
    const std::pair<QString, QString> cases[] = {
        {"99a3", "993"}, {"1 143", "1143"}, {"+993", "993"}, {"\u0669\u0669\u0663", "\u0669\u0669\u0663"},
        {"", ""},        {"abc", ""},
    };
    for (const auto& [typed, kept] : cases) EXPECT_EQ(portDigits(typed), kept) << typed.toStdString();
}

// chooseProvider() returns whether it emptied the password. That depends on the kind of sign-in
// before and after: Gmail to Fastmail keeps it, Outlook to Gmail empties it in either direction.
// Without a client ID the Microsoft preset uses a password as well, so nothing is emptied.
TEST(IntakeSourceFormTest, ChoosingAProviderEmptiesThePasswordOnlyWhenTheSignInChanges) {
    const struct {
        bool withClient;
        QString from;
        QString to;
        bool emptied;
    } cases[] = {
        {true, "Gmail", "Fastmail", false},
        {true, "Outlook.com or Microsoft 365", "Gmail", true},
        {true, "Gmail", "Outlook.com or Microsoft 365", true},
        {false, "Gmail", "Outlook.com or Microsoft 365", false},
        {true, "Other", "no such provider", false},
    };
    for (const auto& c : cases) {
        const MicrosoftSettings settings = microsoft(c.withClient);
        IntakeSourceForm form = IntakeSourceForm::adding(settings);
        // The starting provider is chosen before the password is set, because this first choice
        // may itself empty the field.
        form.chooseProvider(c.from, settings);
        form.password = "secret";
        form.username = "anna";
        form.folder = "Bills";
        EXPECT_EQ(form.chooseProvider(c.to, settings), c.emptied) << c.from.toStdString() << "→" << c.to.toStdString();
        EXPECT_EQ(form.password.isEmpty(), c.emptied);
        // The host is replaced by the preset's on each choice, and an unknown name gives that of
        // "Other". User name and folder survive.
        EXPECT_EQ(form.host, IntakeProviders::host(IntakeProviders::named(c.to), settings));
        EXPECT_EQ(form.username, "anna");
        EXPECT_EQ(form.folder, "Bills");
    }
}

TEST(IntakeSourceFormTest, EditingFindsTheProviderByItsExactServer) {
    const std::pair<std::string, QString> cases[] = {
        {"imap.gmail.com", "Gmail"},
        {"IMAP.gmail.com", "Other"},
        {"127.0.0.1", "Proton Mail Bridge"},
        {"mail.example.org", "Other"},
    };
    // The host is compared letter for letter here, unlike in the sign-in check, so
    // "IMAP.gmail.com" is shown as "Other".
    for (const auto& [host, provider] : cases) {
        MailSource source;
        source.host = host;
        // No preset uses port 143, so a match can only come from the host, and the stored port has
        // to survive instead of being replaced by the preset's 993 or 1143.
        source.port = 143;
        source.username = "anna";
        source.mailbox = "Bills";
        source.since = "2025-01-31";
        const IntakeSourceForm form = IntakeSourceForm::editing(source, microsoft(false));
        EXPECT_EQ(form.provider, provider) << host;
        EXPECT_EQ(form.port, "143");
        EXPECT_EQ(form.folder, "Bills");
        EXPECT_EQ(form.since, "2025-01-31");
    }
}

// Folder names are matched without regard to case, and the server's spelling is handed back for
// the field: asking for "BILLS" finds "Bills". With an empty list there is no spelling to take
// over, so no folder is returned and the message uses the field's own text, or INBOX if that is
// empty.
TEST(IntakeSourceFormTest, FolderOutcomes) {
    const QStringList listed{"INBOX", "Bills", "Archive/2024"};
    const struct {
        QStringList folders;
        QString asked;
        QString field;
        bool ok;
        QString message;
        std::optional<QString> folder;
    } cases[] = {
        {listed, "inbox", "inbox", true, "Signed in and opened INBOX.", QString("INBOX")},
        {listed, "BILLS", "BILLS", true, "Signed in and opened Bills.", QString("Bills")},
        {listed, "Rechnungen", "Rechnungen", false,
         "Connected, but there's no folder named \u201CRechnungen\u201D. Choose one from the Folder menu.",
         std::nullopt},
        // A server that lists nothing: the folder was opened instead, and named as the field reads.
        {{}, "Bills", "Bills ", true, "Signed in and opened Bills .", std::nullopt},
        {{}, "INBOX", "", true, "Signed in and opened INBOX.", std::nullopt},
    };
    for (const auto& c : cases) {
        const IntakeFolderOutcome outcome = intakeFolderOutcome(c.folders, c.asked, c.field);
        EXPECT_EQ(outcome.ok, c.ok) << c.asked.toStdString();
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.folder, c.folder) << c.asked.toStdString();
    }
}

} // namespace
} // namespace qor
