#include "appcore/AppSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qor {
namespace {

// The settings file's inode: a write replaces the file with a new one.
ino_t inodeOf(const QString& path) {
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
        const ino_t written = inodeOf(file);
        ASSERT_NE(written, 0u);
        settings.setValue(key, c.again);
        EXPECT_EQ(inodeOf(file), written);
        ASSERT_EQ(changed.size(), 2);
        EXPECT_EQ(changed.at(1).at(0).toString(), key);
        changed.clear();
    }
    // A new value is written, and a key that was never stored is written even when empty.
    const ino_t before = inodeOf(file);
    settings.setValue(QStringLiteral("count"), 6);
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(QSettings().value(QStringLiteral("count")).toInt(), 6);
    settings.setValue(QStringLiteral("empty"), QString());
    EXPECT_TRUE(QSettings().contains(QStringLiteral("empty")));
    EXPECT_EQ(changed.size(), 2);
}

} // namespace
} // namespace qor
