#pragma once

// Taking a site off the fetch list and putting it back, with "Remove from List" on the window's
// undo stack, the announcements and the page's problem line. Each write runs on the library lane;
// the page reads its list again after every one, failed or not.

#include <records/TriggerSite.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QUndoStack;
class QWidget;

namespace qor {

class AppTasks;

// How a row names a site: an e-mail site by its address's host, when it has one.
QString triggersSiteTitle(const TriggerSite& site);

class TriggersListEdits : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> reload;
        std::function<void(const QString&)> problem;
        // The site offered in the undo banner, or none when the banner goes.
        std::function<void(const std::optional<TriggerSite>&)> undoable;
    };
    static inline const QString removeAction = QStringLiteral("Remove from List");

    // page holds the window whose undo stack is used, and speaks the announcements.
    TriggersListEdits(AppTasks& tasks, QWidget* page, Hooks hooks);

    void removeSite(const TriggerSite& site);
    void putBack(const TriggerSite& site);
    // The banner's Undo: the window's undo when its newest step is this removal, else putBack.
    void undoRemoval(const TriggerSite& site);

private:
    void dismiss(const TriggerSite& site, bool registering);

    AppTasks& tasks;
    QPointer<QWidget> page;
    Hooks hooks;
};

} // namespace qor
