/*
 * Prepares, stores and takes back merge and keep-separate decisions on behalf of a page. ofPairs
 * and ofTicked only build a Decision; record, remove and keepName write on the library lane and
 * pass the outcome to the caller's callback. Storing does not offer an undo by itself: offerUndo
 * is a separate call that pushes a command on the window's stack. That command later goes through
 * the page's undo callback, or straight to the store once the page is gone. A set of all live
 * commands lets retireUndo reach even those buried in a stack.
 */
#include "people/EntityReviewDecisions.h"

#include "appcore/AppTasks.h"
#include "appcore/Undo.h"
#include "appearance/TextHelpers.h"
#include "people/EntityText.h"

#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>

#include <QPointer>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <set>

namespace qor {
namespace {

// Only the two keys of a decision are used, so the same call takes back a merge and a
// keep-separate.
void removeDecisions(ImportStore& store, const std::vector<EntityDecision>& decisions) {
    for (const EntityDecision& d : decisions) store.entityNames().removeEntityDecision(d.first, d.second);
}

// Work on the library lane under an owner of its own, so that no other write drops its answer;
// in order with every other write of the lane.
template <class Work, class Deliver>
void write(QObject* parent, Work work, Deliver deliver) {
    auto* owner = new QObject(parent);
    AppTasks::shared().library(owner, std::move(work), [owner, deliver = std::move(deliver)](const auto& outcome) {
        deliver(outcome);
        // Deferred, because the delivery made for this owner is still running here.
        owner->deleteLater();
    });
}

// One decision on the window's undo stack, aimed at its store. Undone once, from the Edit menu,
// it removes its decisions and goes, leaving nothing to redo.
class DecisionCommand : public QUndoCommand {
public:
    DecisionCommand(const QString& name, const ImportStore* target, QPointer<QWidget> page,
                    EntityReviewDecisions::Undo pageUndo, std::vector<EntityDecision> decisions)
        : QUndoCommand(name), target(target), page(std::move(page)), pageUndo(std::move(pageUndo)),
          decisions(std::move(decisions)) {
        live().insert(this);
    }
    ~DecisionCommand() override { live().erase(this); }

    // QUndoStack::push() calls redo() at once; the empty body lets a command be pushed without
    // writing anything.
    void redo() override {}
    void undo() override {
        // An obsolete command is deleted by the stack as soon as undo() returns, which is why
        // nothing can be redone.
        setObsolete(true);
        QPointer<QWidget> to = page;
        auto removed = decisions;
        // Runs after the stack has finished its own undo. By then this command is deleted, so the
        // lambda holds copies instead of this, and the page's callback is free to change the
        // stack.
        QTimer::singleShot(0, &AppTasks::shared(), [to, toUndo = pageUndo, removed] {
            if (to) return toUndo(removed);
            AppTasks::shared().library(
                &AppTasks::shared(), [removed](ImportStore& store) { removeDecisions(store, removed); },
                [](const Outcome<qor::Done>&) {});
        });
    }

    // Every command aimed at target becomes inert; those on top of the stack go at once.
    static void removeAll(QUndoStack* stack, const ImportStore* target) {
        // Only flags are set in this loop. Deleting a command here would erase it from the set
        // being walked.
        for (DecisionCommand* c : live())
            if (c->target == target) c->setObsolete(true);
        if (!stack) return;
        // For an obsolete command, stack->undo() skips the command's undo() and deletes it, so no
        // decision is removed here. With obsolete, foreign, obsolete from bottom to top, the top
        // one goes, the foreign one ends the loop, and the lowest stays, inert, until the stack
        // reaches it.
        while (stack->index() > 0) {
            const auto* top = dynamic_cast<const DecisionCommand*>(stack->command(stack->index() - 1));
            if (!top || !top->isObsolete()) break;
            stack->undo();
        }
    }

private:
    static std::set<DecisionCommand*>& live() {
        static std::set<DecisionCommand*> commands;
        return commands;
    }

    // Compared by address and not dereferenced, so it neither owns the store nor needs it alive.
    const ImportStore* target;
    QPointer<QWidget> page;
    EntityReviewDecisions::Undo pageUndo;
    std::vector<EntityDecision> decisions;
};

} // namespace

EntityReviewDecisions::EntityReviewDecisions(QWidget* page, std::shared_ptr<ImportStore> store, Undo undo)
    : page_(page), store_(std::move(store)), undo_(std::move(undo)) {}

QString EntityReviewDecisions::decisionText(const std::vector<EntitySuggestion>& pairs, bool merged) {
    // Zero pairs take the counting branch, so pairs[0] is read only when it exists.
    const QString subject = pairs.size() == 1
                                ? quoted(pairs[0].one.name) + QStringLiteral(" and ") + quoted(pairs[0].other.name)
                                : inflectedCount(qint64(pairs.size()), QStringLiteral("pair"));
    return merged ? QStringLiteral("Merged ") + subject + QStringLiteral(".")
                  : QStringLiteral("Kept ") + subject + QStringLiteral(" separate.");
}

EntityReviewDecisions::Decision EntityReviewDecisions::ofPairs(const std::vector<EntitySuggestion>& pairs,
                                                               bool merged) {
    Decision decision;
    for (const EntitySuggestion& p : pairs)
        decision.decisions.push_back(EntityDecision::ordered(p.one.id(), p.other.id(), merged));
    decision.settled = pairs;
    decision.text = decisionText(pairs, merged);
    decision.actionName = merged ? QStringLiteral("Merge") : QStringLiteral("Keep Separate");
    return decision;
}

EntityReviewDecisions::Decision EntityReviewDecisions::ofTicked(const EntityMatchGroup& group, const TextSet& ticked,
                                                                const std::optional<std::string>& keepKey) {
    const std::vector<EntityItem> names = EntityMatch::mergeOrder(group.members, ticked, keepKey);
    Decision decision;
    decision.decisions = EntityMatch::mergeDecisions(group.members, ticked, keepKey);
    // Settles only pairs with both ends ticked. With A and B ticked in a group with the pairs A-B
    // and B-C, A-B is settled and B-C stays open.
    for (const EntitySuggestion& p : group.pairs)
        if (ticked.contains(p.one.id()) && ticked.contains(p.other.id())) decision.settled.push_back(p);
    // mergeOrder puts the kept name first, so front() is the name the others are merged into.
    decision.text = QStringLiteral("Merged %1 names into %2.")
                        .arg(names.size())
                        .arg(quoted(names.empty() ? std::string() : names.front().name));
    decision.actionName = QStringLiteral("Merge");
    return decision;
}

// landed must hold a callable, since write() calls it without a check; the same goes for remove
// and keepName.
void EntityReviewDecisions::record(const std::vector<EntityDecision>& decisions, Landed landed) {
    write(
        page_, [decisions](ImportStore& store) { store.entityNames().recordEntityDecisions(decisions); },
        std::move(landed));
}

void EntityReviewDecisions::offerUndo(const Decision& decision) {
    // Without an undo stack nothing is offered, and the stored decision stands.
    if (QUndoStack* stack = undoManager(page_))
        stack->push(new DecisionCommand(decision.actionName, store_.get(), page_, undo_, decision.decisions));
}

void EntityReviewDecisions::remove(const std::vector<EntityDecision>& decisions, Landed landed) {
    write(
        page_, [decisions](ImportStore& store) { removeDecisions(store, decisions); }, std::move(landed));
}

void EntityReviewDecisions::retireUndo() { DecisionCommand::removeAll(undoManager(page_), store_.get()); }

void EntityReviewDecisions::keepName(const EntityItem& item, Landed landed) {
    std::vector<std::string> keys{item.id()};
    keys.insert(keys.end(), item.keys.begin(), item.keys.end());
    write(
        page_, [name = item.name, keys](ImportStore& store) { store.entityNames().saveOrganizationName(name, keys); },
        std::move(landed));
}

} // namespace qor
