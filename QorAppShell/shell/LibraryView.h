#pragma once

#include "shell/CommandPalette.h"
#include "controls/PageAction.h"
#include "shell/ShellControls.h"
#include "appcore/ShellPage.h"

#include <vault/SymmetricKey.h>

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QFileDialog;

namespace qor {

class AppShell;
struct Asker;
class Banner;
class DocumentMenu;
class ImportIndicator;
class ImportStore;
class LibraryModels;
class LibraryReading;
class LibraryWindow;
class ShellModel;
class LibraryRowList;
struct TourStep;

// The library window's content: the shell with its pages, the command palette and
// the library's actions for the menus.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> openSettings;
        std::function<void(qint64)> openDocument;
        std::function<void(qint64)> openDocumentWindow;
        // How an opened library is read; none leaves its documents waiting for the AI models.
        std::function<std::shared_ptr<LibraryReading>(std::shared_ptr<ImportStore>)> reading;
        std::function<std::shared_ptr<const SymmetricKey>()> custodyKey;
        // The opened library's model functions; none while the AI models are not ready.
        std::function<std::shared_ptr<const LibraryModels>()> models;
    };
    LibraryView(std::shared_ptr<const PaletteStore> store, Hooks hooks, QWidget* parent = nullptr);
    ~LibraryView() override;

    // The stored page the window opens on: home when none is stored, the text names no page the
    // window offers, or it names the settings.
    static ShellPage initialPage();
    // The first saved document of the rows, for a tour step that has a text for an empty library.
    static std::optional<qint64> tourDocument(const TourStep& step, const LibraryRowList& rows);
    // Opens the settings at the named tab ("AI Models", "Security").
    void openSettingsTab(const QString& tab);

    ShellModel* model() const { return shellModel; }
    AppShell* shell() const { return appShell; }
    CommandPalette* palette() const { return openPalette; }
    void togglePalette();
    void importDocuments();
    void publishActions();
    // The library shown from now on, or none while locked; a new store starts a new window state.
    void setLibrary(std::shared_ptr<ImportStore> store);
    LibraryWindow* library() const { return opened; }
    DocumentMenu* documentMenu() const { return menus; }
    // The notice about handed-over files that wait; hidden while none wait.
    Banner* openedFilesBanner() const { return openedBanner; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void goTab(ShellPage page, const QString& tab);
    void go(ShellPage page);
    void openInDocuments(std::int64_t id);
    void openNotification(const NotificationBell::Item& notification);
    void showOpenedFiles();
    QWidget* pageContent(ShellPage page, QWidget* parent);
    // The answer pipeline of the opened library while the AI models are ready, else nothing.
    std::function<std::optional<Asker>()> askerFor(std::shared_ptr<ImportStore> store) const;
    // Makes a library's part of a page inside parent.
    using PartMaker = std::function<QWidget*(LibraryWindow&, QWidget* parent)>;
    // A part of a page that is built again for every opened library.
    QWidget* libraryPage(ShellPage page, QWidget* parent, PartMaker make);
    QWidget* libraryPart(PartMaker make, QWidget* page);
    void fillLibraryPart(QWidget* holder, const PartMaker& make);
    void showImportState();
    void followRows();
    void importFiles(const QList<QUrl>& urls, const QString& origin);
    std::shared_ptr<const PaletteStore> paletteStore() const;
    PageActionSet pageActions() const;
    ShellModel* shellModel;
    AppShell* appShell;
    Banner* openedBanner;
    ImportIndicator* indicator;
    LibraryWindow* opened = nullptr;
    DocumentMenu* menus = nullptr;
    std::vector<std::pair<QPointer<QWidget>, PartMaker>> parts;
    QPointer<CommandPalette> openPalette;
    QPointer<QFileDialog> importDialog;
    std::shared_ptr<const PaletteStore> store;
    Hooks hooks;
};

} // namespace qor
