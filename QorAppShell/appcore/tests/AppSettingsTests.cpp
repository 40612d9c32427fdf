/*
 * Checks AppSettings against a real settings file in a temporary home. One test compares the
 * file's inode to tell a rewrite from a skipped write, and uses a signal spy to see that both are
 * announced. The other runs itself again as a child process that sets values and quits without
 * flushing, then reads the child's file from the parent. The settings path and organization name
 * are set before AppSettings::shared() is called, so that its file falls inside the temporary
 * folder.
 */
#include "appcore/AppSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <tests/support/ChildRun.h>

#include <cstdlib>

#include <sys/stat.h>

namespace qor {
namespace {

// The settings file's inode: a write replaces the file with a new one.
ino_t inodeOf(const QString& path) {
    // A failed stat gives 0, so a settings file that was not written shows up as 0 instead of an
    // inode.
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(AppSettingsTest, AValueTheFileHoldsIsNotWrittenAgainButStillAnnounced) {
    int argc = 1;
    char name[] = "AppSettingsTests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QCoreApplication::setOrganizationName(QStringLiteral("QuorrelSettingsTest"));
    const QString file = QSettings().fileName();
    auto& settings = AppSettings::shared();
    QSignalSpy changed(&settings, &AppSettings::changed);

    // In "flag.text" the second value differs in type: an INI file keeps true as the text "true",
    // and the two must still count as equal.
    const struct {
        const char* key;
        QVariant first;
        QVariant again; // the same value as the file gives it back, or as the caller passes it
    } cases[] = {
        {"flag", true, true},
        {"flag.text", true, QStringLiteral("true")},
        {"count", 5, 5},
        {"name", QStringLiteral("Kontoauszüge"), QStringLiteral("Kontoauszüge")},
        {"list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        settings.setValue(key, c.first);
        settings.flush();
        const ino_t written = inodeOf(file);
        ASSERT_NE(written, 0u);
        settings.setValue(key, c.again);
        settings.flush();
        EXPECT_EQ(inodeOf(file), written);
        // Both setValue calls of the case signal, the skipped write included; entry 1 is the
        // second call, and clearing keeps the next case's count at two.
        ASSERT_EQ(changed.size(), 2);
        EXPECT_EQ(changed.at(1).at(0).toString(), key);
        changed.clear();
    }
    // A new value is written, and a key that was never stored is written even when empty.
    const ino_t before = inodeOf(file);
    settings.setValue(QStringLiteral("count"), 6);
    settings.flush();
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(QSettings().value(QStringLiteral("count")).toInt(), 6);
    settings.setValue(QStringLiteral("empty"), QString());
    settings.flush();
    EXPECT_TRUE(QSettings().contains(QStringLiteral("empty")));
    // These two signals are from "count" and "empty", as the loop left the spy cleared.
    EXPECT_EQ(changed.size(), 2);
    // Values are read from memory, and again from the file once something else changed it.
    QSettings().clear();
    // The clear went past AppSettings, so a stale copy in memory would still answer 6 here.
    EXPECT_FALSE(settings.value(QStringLiteral("count")).isValid());
    QSettings().setValue(QStringLiteral("count"), 7);
    EXPECT_EQ(settings.value(QStringLiteral("count")).toInt(), 7);
}

// The child's part of the test below: many values set just before the event loop ends, each read
// back at once, then the process quits as the application does.
int setJustBeforeQuit(const QString& home) {
    int argc = 1;
    char name[] = "AppSettingsTests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorrelSettingsTest"));
    QCoreApplication::setApplicationName(QStringLiteral("AppSettingsTests"));
    auto& settings = AppSettings::shared();
    int wrong = 0;
    // The zero timer fires once exec() runs; a quit() called before that would have no effect and
    // the loop would not end.
    QTimer::singleShot(0, &app, [&] {
        settings.setValue(QStringLiteral("gone"), QStringLiteral("soon"));
        for (int n = 1; n <= 300; ++n) {
            settings.setValue(QStringLiteral("count"), n);
            settings.setValue(QStringLiteral("folder"), QStringLiteral("/home/zoë/Belege %1").arg(n));
            if (settings.value(QStringLiteral("count")).toInt() != n) ++wrong;
        }
        settings.remove(QStringLiteral("gone"));
        if (settings.value(QStringLiteral("gone")).isValid()) ++wrong;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return wrong == 0 ? 0 : 3;
}

TEST(AppSettingsTest, TheNewestValueOfEachKeySurvivesQuit) {
    // In the child the variable is set, so the same test body exits here with 0 or 3 and never
    // reaches the parent's part, which would start another child.
    if (const QString home = qEnvironmentVariable("QOR_SETTINGS_CHILD_HOME"); !home.isEmpty())
        std::exit(setJustBeforeQuit(home));
    QTemporaryDir home;
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("QOR_SETTINGS_CHILD_HOME"), home.path());
    const test::ChildRun child = test::runTestAgain(variables);
    ASSERT_TRUE(child.finished) << "the child did not end within 120 s\n" << child.output;
    ASSERT_EQ(child.status, QProcess::NormalExit) << child.output;
    ASSERT_EQ(child.code, 0) << "a value read back was not the newest one set\n" << child.output;

    QSettings stored(home.filePath(QStringLiteral("QuorrelSettingsTest/AppSettingsTests.conf")), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("count")).toInt(), 300) << stored.fileName().toStdString();
    EXPECT_EQ(stored.value(QStringLiteral("folder")).toString(), QStringLiteral("/home/zoë/Belege 300"));
    // Set and removed before the quit: a pending write of "soon" that outlived the removal would
    // show here.
    EXPECT_FALSE(stored.contains(QStringLiteral("gone")));
}

} // namespace
} // namespace qor
