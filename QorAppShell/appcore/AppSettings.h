#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace qor {

// The shell's stored settings under their plain keys, with one change signal so
// that every view reading a key sees a write at once. A value set is read back at once; the file
// is written on the task layer, the newest value of a key winning, and at quit.
class AppSettings : public QObject {
    Q_OBJECT
public:
    static AppSettings& shared();

    bool boolValue(const QString& key, bool fallback = false) const;
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Returns once the file holds every value set so far.
    void flush();

signals:
    void changed(const QString& key);

private:
    struct Writes;
    AppSettings();
    ~AppSettings() override;
    void keep(const QString& key, std::optional<QVariant> value);
    void queueWrite();

    std::shared_ptr<Writes> writes;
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
// The folder the last bank or card file came from; the bank file chooser opens there.
inline const QString bankFileFolder = QStringLiteral("bankImport.folder");
} // namespace SettingKeys

// "accountingSimple": unset, true or not a boolean counts as simple.
bool accountingSimple();

// The one writer of the three sidebar keys when the person folds or unfolds the sidebar.
void recordSidebarCollapsed(bool collapsed);
// The shell's last narrow-or-wide verdict, process-wide.
bool shellIsNarrow();
void setShellIsNarrow(bool narrow);

} // namespace qor
