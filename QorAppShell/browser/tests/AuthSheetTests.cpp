// The Microsoft sign-in in the person's browser: the authorize address goes to the desktop's URL
// handler, a second start of the application hands the redirect over as the browser would, and
// the code is exchanged with a stand-in identity endpoint over TLS, trusted through the system's
// bundle (this test's private mount namespace carries the test's CA in it).

#include "QorLibrary/imap/tests/ImapTestServers.h"
#include "appcore/QuorrelAppDelegate.h"
#include "appearance/AppStyle.h"
#include "browser/AuthSheet.h"
#include "guitesting/TestSupport.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <sys/mount.h>

#include <condition_variable>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// The sign-in, the second start and the endpoint on two busy cores: a minute for each wait.
constexpr int patience = 60000;

using qor::testing::ScriptedPeer;
using qor::testing::ScriptedServer;
using qor::testing::TestCA;
namespace fs = std::filesystem;

const std::string unfinished = "Couldn't finish signing in to Microsoft. Try again.";
const std::string signedOut = "Microsoft signed this mailbox out. Choose Edit, then Sign in with Microsoft again.";
const fs::path systemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Whether this process has a mount namespace of its own, so that a bind mount stays in it.
bool privateMounts() {
    std::error_code error;
    return fs::read_symlink("/proc/self/ns/mnt", error) != fs::read_symlink("/proc/1/ns/mnt", error) && !error;
}

// The token endpoint's stand-in: notes each form body and answers with one status and body,
// once `release` allows it.
class IdentityEndpoint {
public:
    explicit IdentityEndpoint(const TestCA& ca)
        : server_(ca, [this](ScriptedPeer& peer) {
              const auto requestLine = peer.line();
              std::size_t length = 0;
              for (auto header = peer.line(); header && !header->empty(); header = peer.line())
                  if (header->starts_with("Content-Length: ")) length = std::stoul(header->substr(16));
              server_.note(requestLine.value_or("") + " " + peer.bytes(length));
              std::unique_lock lock(lock_);
              released_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
              peer.send("HTTP/1.1 " + status_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
          }) {}

    ~IdentityEndpoint() { release(); }

    void answer(const std::string& status, const std::string& body, bool held = false) {
        std::lock_guard lock(lock_);
        status_ = status;
        body_ = body;
        held_ = held;
    }
    void release() {
        {
            std::lock_guard lock(lock_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::string> requests() { return server_.notes(); }
    MicrosoftSettings settings() const {
        return {"client-7", "outlook.office365.test", "https://localhost:" + std::to_string(server_.port()),
                "https://outlook.office.test"};
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    std::string status_ = "200 OK";
    std::string body_;
    bool held_ = false;
    ScriptedServer server_;
};

// Stands for the desktop's web browser: notes every address it is asked to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class AuthSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        ca_ = new TestCA;
        ASSERT_TRUE(privateMounts()) << "run under `unshare -m`: the test adds its CA to the system's bundle";
        const fs::path bundle = ca_->folder / "bundle.pem";
        fs::copy_file(systemBundle, bundle);
        std::ofstream(bundle, std::ios::app) << qor::testing::readAll(ca_->folder / "ca.pem");
        ASSERT_EQ(::mount(bundle.c_str(), systemBundle.c_str(), nullptr, MS_BIND, nullptr), 0);
        runtime_ = new PrivateRuntimeFolder;
        ASSERT_EQ(QuorrelAppDelegate::shared().claimSingleInstance({}), QuorrelAppDelegate::Instance::serving);
    }
    static void TearDownTestSuite() {
        QuorrelAppDelegate::shared().endServing();
        ::umount(systemBundle.c_str());
        delete runtime_;
        delete ca_;
    }
    void SetUp() override {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        OpenedFiles::shared().take();
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Starts the sign-in over a window of the test's own.
    void signIn() {
        microsoftSignIn(
            &window, "anna@example.com", [this](const MicrosoftSignInResult& got) { results.push_back(got); },
            endpoint.settings());
    }
    AuthSheet* sheet() const { return window.findChild<AuthSheet*>(QStringLiteral("authSheet")); }
    QString status() const {
        return sheet() ? sheet()->findChild<QLabel*>(QStringLiteral("authSheet.status"))->text() : QString();
    }
    void cancel() const { sheet()->findChild<QPushButton*>(QStringLiteral("authSheet.cancel"))->click(); }

    // With QOR_SHOTS set, the sheet as a person sees it, light and dark.
    void shoot(const QString& name) const {
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) return;
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            AppAppearances::apply(appearance);
            QTest::qWait(50);
            const QString tone = appearance == AppAppearance::light ? "light" : "dark";
            sheet()->grab().save(
                QDir(qEnvironmentVariable("QOR_SHOTS")).filePath("signin-" + name + "-" + tone + ".png"));
        }
        AppAppearances::apply(AppAppearance::light);
    }

    // The query item of the address the browser was asked to open.
    std::string asked(const char* name) const {
        return QUrlQuery(browser.opened.back()).queryItemValue(QString::fromLatin1(name)).toStdString();
    }

    // A second start of the application with these arguments, as the desktop makes for the
    // browser's redirect; true once it handed them over.
    static bool secondStart(const QStringList& arguments, const QString& folder = QDir::currentPath()) {
        QProcess start;
        start.setWorkingDirectory(folder);
        start.start(QStringLiteral(QOR_SINGLE_INSTANCE_PROBE), arguments);
        if (!start.waitForFinished(patience)) return false;
        return start.readAllStandardOutput().trimmed() == "handed over" && start.exitCode() == 0;
    }
    static QString redirect(const std::string& query) {
        return QString::fromStdString(std::string(microsoftRedirectAddress) + "?" + query);
    }

    static inline TestCA* ca_ = nullptr;
    static inline PrivateRuntimeFolder* runtime_ = nullptr;
    QWidget window;
    BrowserStandIn browser;
    IdentityEndpoint endpoint{*ca_};
    std::vector<MicrosoftSignInResult> results;
};

TEST_F(AuthSheetTest, TheRedirectFromASecondStartFinishesTheWaitingSignInAndNeverTheImport) {
    endpoint.answer("200 OK", R"({"access_token":"at-1","refresh_token":"rt-1"})");
    signIn();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].toString(QUrl::RemoveQuery).toStdString(), endpoint.settings().authorizeEndpoint());
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible(); }, patience));
    EXPECT_EQ(status(), QStringLiteral("Waiting for the sign-in in your browser\u2026"));
    shoot("waiting");

    // A desktop passes files as "file:" addresses, a shell as relative paths; the scheme's case
    // is the browser's to choose.
    QTemporaryDir folder;
    const QString spaced = folder.filePath(QStringLiteral("März bill.pdf"));
    QString shouted = redirect("code=C-1&state=" + asked("state"));
    shouted.replace(0, 6, QStringLiteral("MSAUTH"));
    ASSERT_TRUE(secondStart(
        {QString::fromLatin1(QUrl::fromLocalFile(spaced).toEncoded()), shouted, QStringLiteral("notes.pdf")},
        folder.path()));
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }, patience));
    ASSERT_TRUE(results[0].tokens) << results[0].error;
    EXPECT_EQ(*results[0].tokens, (MicrosoftTokens{"at-1", std::string("rt-1")}));
    const auto requests = endpoint.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("POST /common/oauth2/v2.0/token HTTP/1.1 grant_type=authorization_code&"
                                        "code=C-1&redirect_uri=msauth.com.tarnwicklabs.quorreldocs%3A%2F%2Fauth&"))
        << requests[0];
    // The verifier sent is the one whose challenge the browser carried.
    const std::string verifier = requests[0].substr(requests[0].find("code_verifier=") + 14, 43);
    EXPECT_EQ(pkceChallenge(verifier), asked("code_challenge"));
    EXPECT_TRUE(waitFor([&] { return sheet() == nullptr; }, patience));
    EXPECT_EQ(OpenedFiles::shared().take(),
              (QList<QUrl>{QUrl::fromLocalFile(spaced), QUrl::fromLocalFile(folder.filePath("notes.pdf"))}));
}

TEST_F(AuthSheetTest, AnAnswerThatIsNoSignInEndsItWithItsSentence) {
    struct Case {
        const char* name;
        std::string query; // "{state}" stands for the sign-in's own state
        const char* status;
        const char* body;
        const std::string& error;
    };
    const Case cases[] = {
        {"another state", "code=C-1&state=other", "200 OK", R"({"access_token":"at-1"})", unfinished},
        {"an error instead of a code", "error=access_denied&state={state}", "200 OK", R"({"access_token":"at-1"})",
         unfinished},
        {"a refused code", "code=C-1&state={state}", "400 Bad Request", R"({"error":"invalid_grant"})", signedOut},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        results.clear();
        endpoint.answer(row.status, row.body);
        signIn();
        std::string query = row.query;
        if (const auto at = query.find("{state}"); at != std::string::npos) query.replace(at, 7, asked("state"));
        ASSERT_TRUE(secondStart({redirect(query)}));
        ASSERT_TRUE(waitFor([&] { return !results.empty(); }, patience));
        EXPECT_FALSE(results[0].tokens);
        EXPECT_EQ(results[0].error, row.error);
        EXPECT_TRUE(waitFor([&] { return sheet() == nullptr; }, patience));
    }
    EXPECT_TRUE(OpenedFiles::shared().pending().isEmpty());
}

TEST_F(AuthSheetTest, CancelStandsForAClosedSignInWindowWhileWaitingAndWhileFinishing) {
    // While the browser shows the sign-in: a redirect after Cancel finds no sign-in and is dropped.
    signIn();
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible(); }, patience));
    const std::string firstState = asked("state");
    cancel();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].tokens);
    EXPECT_EQ(results[0].error, "");
    ASSERT_TRUE(secondStart({redirect("code=C-1&state=" + firstState)}));
    QTest::qWait(300);
    EXPECT_TRUE(endpoint.requests().empty());

    // While the code is exchanged: Cancel ends the sign-in at once, and the late answer is dropped.
    results.clear();
    endpoint.answer("200 OK", R"({"access_token":"at-2"})", true);
    signIn();
    ASSERT_TRUE(secondStart({redirect("code=C-2&state=" + asked("state"))}));
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Finishing the sign-in\u2026"); }, patience));
    shoot("finishing");
    ASSERT_TRUE(waitFor([&] { return endpoint.requests().size() == 1; }, patience));
    cancel();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].tokens);
    EXPECT_EQ(results[0].error, "");
    endpoint.release();
    QTest::qWait(500);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(OpenedFiles::shared().pending().isEmpty());
}

TEST_F(AuthSheetTest, ABrowserThatWontOpenFailsAtOnce) {
    // A desktop without a web browser to hand the address to.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QTemporaryDir nothing;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(nothing.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    signIn();
    qputenv("PATH", path);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].tokens);
    EXPECT_EQ(results[0].error, AuthSheet::unopenedText.toStdString());
    EXPECT_TRUE(endpoint.requests().empty());
}

} // namespace
} // namespace qor::test

#include "AuthSheetTests.moc"
