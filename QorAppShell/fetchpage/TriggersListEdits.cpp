/*
 * Takes sites off the fetch list and puts them back, keeping the banner, the undo stack and the
 * store in step. Removal and restoring each write to the store through AppTasks and do the rest in
 * the answer: report a failure, or update the banner, and have the page read its list again. A
 * first removal also registers an undo step whose two sides call back into these methods while
 * this object lives, and write straight to the store once it is gone.
 */
#include "fetchpage/TriggersListEdits.h"

#include "appcore/AppTasks.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"

#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QUndoStack>
#include <QUrl>
#include <QWidget>

namespace qor {

QString triggersSiteTitle(const TriggerSite& site) {
    if (site.source == TriggerSite::Source::email) {
        const QUrl url(QString::fromStdString(site.url));
        // An address without a scheme parses as a bare path with no host, and such a site falls
        // back to its title like the other sources.
        if (url.isValid() && !url.host().isEmpty()) return url.host();
    }
    return QString::fromStdString(site.title);
}

TriggersListEdits::TriggersListEdits(AppTasks& tasks, QWidget* page, Hooks hooks)
    : QObject(page), tasks(tasks), page(page), hooks(std::move(hooks)) {}

void TriggersListEdits::removeSite(const TriggerSite& site) { dismiss(site, true); }

// registering is true for a removal made on the page. Redo passes false, because its step is on
// the stack already and a second one would be pushed for the same removal.
void TriggersListEdits::dismiss(const TriggerSite& site, bool registering) {
    // Each write answers on its own: a later one must not drop an earlier one's answer.
    auto* answer = new QObject(this);
    tasks.library(
        answer, [id = site.id](ImportStore& store) { store.triggers().dismissTriggerSite(id); },
        [this, answer, site, registering](const Outcome<Done>& outcome) {
            answer->deleteLater();
            if (!outcome.ok()) {
                hooks.problem(userMessage(outcome.error()));
                hooks.reload();
                return;
            }
            hooks.undoable(site);
            hooks.reload();
            if (QUndoStack* stack = registering ? undoManager(page) : nullptr) {
                // Once the page is gone, undo and redo still reach the store.
                QPointer<TriggersListEdits> self(this);
                AppTasks* lanes = &tasks;
                // Used when this object no longer exists: the stack is the receiver in its place,
                // and no hook or announcement runs.
                const auto write = [lanes, stack, id = site.id](bool restore) {
                    lanes->library(
                        stack,
                        [id, restore](ImportStore& store) {
                            restore ? store.triggers().restoreTriggerSite(id) : store.triggers().dismissTriggerSite(id);
                        },
                        [](const Outcome<Done>&) {});
                };
                UndoStep::registerStep(
                    removeAction, [self, site, write] { self ? self->putBack(site) : write(true); },
                    [self, site, write] { self ? self->dismiss(site, false) : write(false); }, stack);
            }
            announce(page, QStringLiteral("Took “") + triggersSiteTitle(site) +
                               QStringLiteral("” off the list. Undo is available."));
        });
}

// Leaves the undo stack alone. The banner goes only once the write has succeeded, so after a
// failure the offer stays.
void TriggersListEdits::putBack(const TriggerSite& site) {
    auto* answer = new QObject(this);
    tasks.library(
        answer, [id = site.id](ImportStore& store) { store.triggers().restoreTriggerSite(id); },
        [this, answer, site](const Outcome<Done>& outcome) {
            answer->deleteLater();
            if (!outcome.ok()) {
                hooks.problem(userMessage(outcome.error()));
            } else {
                hooks.undoable(std::nullopt);
                announce(page, QStringLiteral("Put “") + triggersSiteTitle(site) + QStringLiteral("” back."));
            }
            hooks.reload();
        });
}

void TriggersListEdits::undoRemoval(const TriggerSite& site) {
    QUndoStack* stack = undoManager(page);
    if (stack && stack->canUndo() && stack->undoText() == removeAction) {
        // Undoing through the stack ends in putBack and leaves the step ready for Redo; calling
        // putBack directly would leave an Undo behind for a removal already reversed.
        stack->undo();
        return;
    }
    putBack(site);
}

} // namespace qor

#include "moc_TriggersListEdits.cpp"
