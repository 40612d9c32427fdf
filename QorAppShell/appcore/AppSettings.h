#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace qor {

// The shell's stored settings under their plain keys, with one change signal so
// that every view reading a key sees a write at once.
class AppSettings : public QObject {
    Q_OBJECT
public:
    static AppSettings& shared();

    bool boolValue(const QString& key, bool fallback = false) const;
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

signals:
    void changed(const QString& key);

private:
    AppSettings() = default;
};

namespace SettingKeys {
inline const QString appearance = QStringLiteral("appearance");
inline const QString sidebarCollapsed = QStringLiteral("sidebarCollapsed");
inline const QString sidebarAutoCollapsed = QStringLiteral("sidebarAutoCollapsed");
inline const QString sidebarOpenedNarrow = QStringLiteral("sidebarOpenedNarrow");
inline const QString notebookFocus = QStringLiteral("notebookFocus");
inline const QString tourDone = QStringLiteral("tourDone");
inline const QString accountingSimple = QStringLiteral("accountingSimple");
inline const QString showsMenuBarExtra = QStringLiteral("showsMenuBarExtra");
inline const QString shellPage = QStringLiteral("shell.page");
inline const QString settingsTab = QStringLiteral("settings.tab");
// The folder the last imported files came from; the file chooser opens there.
inline const QString importFolder = QStringLiteral("import.folder");
} // namespace SettingKeys

// "accountingSimple": unset, true or not a boolean counts as simple.
bool accountingSimple();

// The one writer of the three sidebar keys when the person folds or unfolds the sidebar.
void recordSidebarCollapsed(bool collapsed);
// The shell's last narrow-or-wide verdict, process-wide.
bool shellIsNarrow();
void setShellIsNarrow(bool narrow);

} // namespace qor
