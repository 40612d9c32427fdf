#pragma once

#include <QString>
#include <array>
#include <QWidget>

class QScrollArea;
class QTabWidget;

namespace qor {

class LockTriggers;
class VaultSessionModel;

namespace SettingsPage {

// The settings window's tabs in the order it shows them; each title is what "settings.tab" stores.
enum class Tab { general, emailCalendar, security, models, phones, custody };

QString title(Tab tab);
QString symbol(Tab tab);
// The tab a stored title names; General for any other text.
Tab tabNamed(const QString& title);

} // namespace SettingsPage

// The settings window: one tab per area, the last one chosen kept in "settings.tab", which any page
// may write to open the window on a tab; an open window follows it at once. On a computer without
// the memory the models need it holds only the card that says so.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // With a session, the security tab shows its settings.
    explicit SettingsWindow(VaultSessionModel* session = nullptr, const LockTriggers* triggers = nullptr);
    SettingsPage::Tab tab() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showStoredTab();
    void fitHeight();
    QRect roomOnScreen() const;
    int frameHeight() const;
    void keepOnScreen();
    void build(int index);
    void buildAhead();

    VaultSessionModel* session;
    const LockTriggers* triggers;
    // Each tab's scrolling pane, made with the tab's settings.
    std::array<QScrollArea*, 6> panes{};
    QTabWidget* tabs = nullptr;
    bool fitting = false;
    bool placed = false;
    bool builtAhead = false;
};

} // namespace qor
