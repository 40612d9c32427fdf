/*
 * Builds the menu button of an entity's profile and carries out its choices as store writes off
 * the button's own lifetime. Each choice copies what it needs out of the button and hands a write
 * to perform(), which runs it on the library lane, then reports back through the host's changed
 * callback or an alert. Rename and confirmation register an undo step only after their first write
 * has succeeded, and the step's two closures go through perform() again. The profile may close
 * while a write is pending, so the closures hold the host, the button and the undo stack through
 * QPointers and test them before use.
 */
#include "people/EntityActions.h"

#include "appcore/AppTasks.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "people/EntityText.h"

#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/cards/PeopleStore.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

std::vector<std::int64_t> idsOf(const EntityItem& entity) {
    return {entity.graphIDs.begin(), entity.graphIDs.end()}; // ascending
}

} // namespace

// The entity is kept as a copy that nothing here updates: after a change, name, label and flag
// stay as they were until the owner makes a new button. The constructor does not ask offered(), so
// the caller has to.
EntityActions::EntityActions(EntityItem entity, QObject* host, std::function<void()> changed,
                             std::function<void()> removed, QWidget* parent)
    : QToolButton(parent), entity_(std::move(entity)), host_(host), changed_(std::move(changed)),
      removed_(std::move(removed)) {
    setObjectName(QStringLiteral("entityProfile.actions"));
    setText(QStringLiteral("Actions"));
    setIcon(symbolIcon(QStringLiteral("ellipsis.circle")));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(QStringLiteral("Actions for %1").arg(qtext(entity_.name)));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Rename\u2026"), this, &EntityActions::openRename);
    if (entity_.kind != EntityKind::organization) {
        // Label and flag both come from the same unchanging copy, so the click does what the text
        // says. For an organisation, applyConfirmed() and remove() would have only row ids to work
        // on, and neither entry is added.
        menu->addAction(entity_.confirmed ? QStringLiteral("Remove Confirmation") : QStringLiteral("Confirm"), this,
                        [this] { setConfirmed(!entity_.confirmed); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Remove\u2026"), this, &EntityActions::openRemove);
    }
    setMenu(menu);
}

// A person or place is renamed, confirmed and hidden through its graph ids alone; with none of
// them each write would loop over nothing, so the button is not offered.
bool EntityActions::offered(const EntityItem& entity) {
    if (entity.kind == EntityKind::organization) return !entity.statementOnly;
    return !entity.graphIDs.empty();
}

bool EntityActions::acceptsName(const QString& name) { return !name.trimmed().isEmpty(); }

// Persons and places are renamed by row id in one call. An organisation's name is saved against
// keys instead: its id first, then its other keys, so an organisation with two keys passes three
// entries. Undo calls this again with the earlier name and the same ids or keys, which is why the
// closures keep the whole entity.
void EntityActions::applyName(ImportStore& store, const EntityItem& entity, const std::string& name) {
    if (entity.kind != EntityKind::organization) return store.people().renameEntities(idsOf(entity), name);
    std::vector<std::string> keys{entity.id()};
    keys.insert(keys.end(), entity.keys.begin(), entity.keys.end());
    store.entityNames().saveOrganizationName(name, keys);
}

void EntityActions::applyConfirmed(ImportStore& store, const EntityItem& entity, bool confirmed) {
    for (const std::int64_t id : idsOf(entity)) store.people().setEntityConfirmed(id, confirmed);
}

// Static, and everything it needs is passed by value, so an undo can run it long after the button
// that began the change is gone. A null self means there is no button to show a failure on.
void EntityActions::perform(QPointer<QObject> host, QPointer<EntityActions> self, Write write,
                            std::function<void()> changed, std::function<void()> after) {
    // The task's owner hangs under AppTasks rather than under the button, so closing the profile
    // does not take it away before the outcome arrives; the callback then disposes of it on
    // success and failure alike.
    auto* owner = new QObject(&AppTasks::shared());
    AppTasks::shared().library(owner, std::move(write), [=](const Outcome<Done>& outcome) {
        owner->deleteLater();
        if (!outcome.ok()) {
            const QString text = userMessage(outcome.error());
            // The button shows the failure if it still exists, otherwise the host does, and with
            // both gone nothing is shown. Either way changed and after are skipped, so a failed
            // first write leaves no undo step.
            if (self) return self->showFailure(text);
            if (host) QMessageBox::warning(qobject_cast<QWidget*>(host.data()), QStringLiteral("Couldn't save"), text);
            return;
        }
        // The page is told first. Its refresh may replace the button, so after must not rely on
        // the button and checks its own pointers.
        if (host && changed) changed();
        if (after) after();
    });
}

void EntityActions::showFailure(const QString& text) {
    // Only the latest failure stays open. The pointer clears itself once an alert is closed and
    // deleted, so a dead alert is never touched here.
    if (failure_) failure_->deleteLater();
    failure_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't save"), text, QMessageBox::Ok, this);
    failure_->setObjectName(QStringLiteral("entityProfile.failure"));
    failure_->setAttribute(Qt::WA_DeleteOnClose);
    failure_->open();
}

void EntityActions::openRename() {
    // One dialog at a time: closing deletes it, which clears the pointer and lets the next call
    // open a new one.
    if (renaming_) return;
    renaming_ = new QDialog(this);
    renaming_->setObjectName(QStringLiteral("entityProfile.rename"));
    renaming_->setWindowTitle(QStringLiteral("Rename %1").arg(qtext(entity_.name)));
    renaming_->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(renaming_);
    column->addWidget(new QLabel(QStringLiteral("Rename %1").arg(qtext(entity_.name)), renaming_));
    column->addWidget(
        new QLabel(entity_.kind == EntityKind::organization
                       ? QStringLiteral("Every page shows this name. Its documents keep the name they print.")
                       : QStringLiteral("Later readings of the old spelling keep this name."),
                   renaming_));
    nameField_ = new QLineEdit(qtext(entity_.name), renaming_);
    nameField_->setAccessibleName(QStringLiteral("Name"));
    column->addWidget(nameField_);
    auto* buttons = new QDialogButtonBox(renaming_);
    renameButton_ = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    // A name of white space or line breaks alone would be dropped by the store: it cannot be sent.
    const auto follow = [this] { renameButton_->setEnabled(acceptsName(nameField_->text())); };
    connect(nameField_, &QLineEdit::textChanged, renaming_, follow);
    // Run once by hand, because the starting text is set before the signal is connected and the
    // button would otherwise begin enabled even for a blank name.
    follow();
    connect(buttons, &QDialogButtonBox::rejected, renaming_, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, renaming_, [this] {
        // The text is read before accept(), since closing the dialog leads to its deletion and the
        // field goes with it.
        const QString name = nameField_->text();
        renaming_->accept();
        rename(name);
    });
    renaming_->open();
}

// Also callable without the dialog, so the blank check is repeated. The name goes on untrimmed.
void EntityActions::rename(const QString& name) {
    if (!acceptsName(name)) return;
    const EntityItem entity = entity_;
    const std::string before = entity.name;
    const std::string after = name.toStdString();
    const QPointer<QObject> host = host_;
    const auto changed = changed_;
    QPointer<EntityActions> self = this;
    perform(
        host, self, [entity, after](ImportStore& s) { applyName(s, entity, after); }, changed,
        [host, entity, before, after, changed, stack = QPointer<QUndoStack>(undoManager(this))] {
            // The stack was looked up when the write was queued, while the button surely existed;
            // if its window has gone since, the rename stands without an undo step.
            if (!stack) return;
            UndoStep::registerStep(
                QStringLiteral("Rename"),
                [host, entity, before, changed] {
                    perform(host, nullptr, [entity, before](ImportStore& s) { applyName(s, entity, before); }, changed,
                            {});
                },
                [host, entity, after, changed] {
                    perform(host, nullptr, [entity, after](ImportStore& s) { applyName(s, entity, after); }, changed,
                            {});
                },
                stack);
        });
}

void EntityActions::setConfirmed(bool confirmed) {
    const EntityItem entity = entity_;
    const QPointer<QObject> host = host_;
    const auto changed = changed_;
    perform(
        host, this, [entity, confirmed](ImportStore& s) { applyConfirmed(s, entity, confirmed); }, changed,
        [host, entity, confirmed, changed, stack = QPointer<QUndoStack>(undoManager(this))] {
            if (!stack) return;
            // One closure serves both directions: after a Confirm, undo calls step(false) and redo
            // step(true). It passes an empty after, so undoing registers no further step.
            const auto step = [host, entity, changed](bool flag) {
                perform(host, nullptr, [entity, flag](ImportStore& s) { applyConfirmed(s, entity, flag); }, changed,
                        {});
            };
            UndoStep::registerStep(
                confirmed ? QStringLiteral("Confirm") : QStringLiteral("Remove Confirmation"),
                [step, confirmed] { step(!confirmed); }, [step, confirmed] { step(confirmed); }, stack);
        });
}

void EntityActions::openRemove() {
    if (removing_) return;
    removing_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove %1?").arg(qtext(entity_.name)),
                                QStringLiteral("It leaves this page and the graph, and reading its documents again "
                                               "won't add it back. Its documents stay."),
                                QMessageBox::Cancel, this);
    removing_->setObjectName(QStringLiteral("entityProfile.remove"));
    QPushButton* remove = removing_->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    connect(remove, &QPushButton::clicked, this, &EntityActions::remove);
    removing_->setAttribute(Qt::WA_DeleteOnClose);
    removing_->open();
}

// Hides each row of the entity in turn. On success changed runs first and removed second, and
// removed is tied to the host, not to the button, which changed may already have replaced.
void EntityActions::remove() {
    const EntityItem entity = entity_;
    const auto removed = removed_;
    const QPointer<QObject> host = host_;
    perform(
        host, this,
        [entity](ImportStore& s) {
            for (const std::int64_t id : idsOf(entity)) s.people().hideEntity(id);
        },
        changed_,
        [host, removed] {
            if (host && removed) removed();
        });
}

} // namespace qor

#include "moc_EntityActions.cpp"
