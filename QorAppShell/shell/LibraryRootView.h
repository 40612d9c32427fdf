#pragma once

#include "shell/LibraryView.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QMessageBox;
class QStackedWidget;

namespace qor {

class RestoreView;
class SetUpVaultView;
class UnlockView;
class VaultSessionModel;

// What the main window shows by the library's state: the first-run set-up, the unlock screen, the
// library, or the notice that this computer can't run it; above them the session's notices, the
// custody problem and a running backup; over them the restore sheet.
class LibraryRootView : public QWidget {
    Q_OBJECT
public:
    LibraryRootView(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, QWidget* parent = nullptr);
    // The library view, made the first time it shows or is asked for: the set-up and unlock
    // screens open without building the library's pages.
    LibraryView* library();
    // From now on the vault session decides what shows.
    void attach(VaultSessionModel& session);
    QWidget* currentWidget() const;
    SetUpVaultView* setUpView() const;
    // Made the first time it shows or is asked for; none before a session is attached.
    UnlockView* unlockView();
    RestoreView* restoreSheet() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void followSession();
    void showNotice();
    void askToAcceptCopy();
    QWidget* unsupportedView();
    QWidget* gateView();
    QWidget* erasingView();
    void makeActivityStrip();
    void makeCustodyStrip();

    QStackedWidget* stack;
    QWidget* unsupported = nullptr;
    QWidget* modelsStrip;
    QWidget* gate = nullptr;
    std::shared_ptr<const PaletteStore> paletteStore;
    LibraryView::Hooks libraryHooks;
    LibraryView* libraryView = nullptr;
    VaultSessionModel* session = nullptr;
    QPointer<SetUpVaultView> setUp;
    UnlockView* unlock = nullptr;
    QPointer<RestoreView> restoring;
    QWidget* erasing = nullptr;
    QPointer<QMessageBox> noticeAlert;
    QWidget* custody = nullptr;
    QLabel* custodyText = nullptr;
    QWidget* activity = nullptr;
    QLabel* activityText = nullptr;
    QWidget* cancelBackup = nullptr;
};

} // namespace qor
