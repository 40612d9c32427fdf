// The review page's decisions: storing a merge or keep-separate of pairs and groups, keeping a
// chosen name, the texts and announcements, and the undo from the page or the Edit menu.

#include "people/EntityReviewPage.h"

#include "appcore/AppTasks.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"

#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include "people/EntityText.h"

#include <theme/Theme.h>

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <set>

namespace qor {
namespace {

// Shared by a failed save and a failed undo, since both are writes of decisions.
const QString saveLead = QStringLiteral("The decision couldn't be saved");

void removeDecisions(ImportStore& store, const std::vector<EntityDecision>& decisions) {
    for (const EntityDecision& d : decisions) store.entityNames().removeEntityDecision(d.first, d.second);
}

// Work on the library lane under an owner of its own, so that no other write drops its answer;
// in order with every other write of the lane.
template <class Work, class Deliver>
void write(QObject* parent, Work work, Deliver deliver) {
    // As a child of parent the owner ends with the page, and once its answer is delivered it
    // deletes itself, so finished owners do not pile up on a page that stays open.
    auto* owner = new QObject(parent);
    AppTasks::shared().library(owner, std::move(work), [owner, deliver = std::move(deliver)](const auto& outcome) {
        deliver(outcome);
        owner->deleteLater();
    });
}

// One decision on the window's undo stack, aimed at its store. Undone once, from the Edit menu,
// it removes its decisions and goes, leaving nothing to redo; the page's own Undo makes every
// command aimed at the store inert first, so that a decision is never undone twice.
class DecisionCommand : public QUndoCommand {
public:
    // The page is held weakly, as the window's undo stack can outlive it.
    DecisionCommand(const QString& name, const ImportStore* target, QPointer<EntityReviewPage> page,
                    std::vector<EntityDecision> decisions)
        : QUndoCommand(name), target(target), page(std::move(page)), decisions(std::move(decisions)) {
        live().insert(this);
    }
    ~DecisionCommand() override { live().erase(this); }

    // Empty because apply() pushes the command only after the decision is stored, and the push
    // itself calls redo().
    void redo() override {}
    void undo() override {
        setObsolete(true);
        QPointer<EntityReviewPage> to = page;
        auto removed = decisions;
        // The stack deletes this command right after undo() returns, so the work waits for the
        // event loop and carries its own copies of the page pointer and decisions.
        QTimer::singleShot(0, &AppTasks::shared(), [to, removed] {
            // Calls undo and not undoFromPage: the other commands stay usable, and the Edit menu
            // can go on taking back earlier decisions one at a time. With the page gone the store
            // is changed directly and the outcome has nobody to hear it.
            if (to) return to->undo(removed);
            AppTasks::shared().library(
                &AppTasks::shared(), [removed](ImportStore& store) { removeDecisions(store, removed); },
                [](const Outcome<qor::Done>&) {});
        });
    }

    // Every command aimed at target becomes inert; those on top of the stack go at once.
    static void removeAll(QUndoStack* stack, const ImportStore* target) {
        // Walks every live command, not just those in the given stack, and only marks them, so the
        // set does not change under the loop.
        for (DecisionCommand* c : live())
            if (c->target == target) c->setObsolete(true);
        if (!stack) return;
        while (stack->index() > 0) {
            // Stops at the first command that is foreign or still in use, because undoing it would
            // take back something else. An obsolete command is deleted by stack->undo() without
            // its undo() being run, so the index drops by one each time round.
            const auto* top = dynamic_cast<const DecisionCommand*>(stack->command(stack->index() - 1));
            if (!top || !top->isObsolete()) break;
            stack->undo();
        }
    }

private:
    // Filled by the constructor and emptied by the destructor, so it holds no deleted command. It
    // owns none of them; the stacks do.
    static std::set<DecisionCommand*>& live() {
        static std::set<DecisionCommand*> commands;
        return commands;
    }

    // Serves only as an identity to compare with; it is not dereferenced.
    const ImportStore* target;
    QPointer<EntityReviewPage> page;
    std::vector<EntityDecision> decisions;
};

} // namespace

QString EntityReviewPage::decisionText(const std::vector<EntitySuggestion>& pairs, bool merged) {
    // One pair is told by its two names, any other number by a count, so an empty list does not
    // read pairs[0].
    const QString subject = pairs.size() == 1
                                ? quoted(pairs[0].one.name) + QStringLiteral(" and ") + quoted(pairs[0].other.name)
                                : inflectedCount(qint64(pairs.size()), QStringLiteral("pair"));
    return merged ? QStringLiteral("Merged ") + subject + QStringLiteral(".")
                  : QStringLiteral("Kept ") + subject + QStringLiteral(" separate.");
}

// Stores one decision per pair and treats the same pairs as settled. Keeping apart is recorded
// just like merging, with merged false, so it can be undone the same way.
void EntityReviewPage::decide(const std::vector<EntitySuggestion>& pairs, bool merged, Saved saved) {
    std::vector<EntityDecision> decisions;
    for (const EntitySuggestion& p : pairs)
        decisions.push_back(EntityDecision::ordered(p.one.id(), p.other.id(), merged));
    apply(decisions, pairs, decisionText(pairs, merged),
          merged ? QStringLiteral("Merge") : QStringLiteral("Keep Separate"), std::move(saved));
}

// Sets and announces the message but does not redraw; the callers here follow it with refresh().
void EntityReviewPage::reportFailure(const QString& lead, const std::exception_ptr& error) {
    failure_ = lead + QStringLiteral(": ") + userMessage(error) + QStringLiteral(" Try again.");
    announce(this, *failure_);
}

// The shared path of every merge and keep-separate. Nothing on the page counts as decided until
// the write has landed; then either the failure is told, or the settled pairs go, the undo is
// offered and the page is redrawn. The arguments are captured as copies because the callers'
// locals are gone by then.
void EntityReviewPage::apply(const std::vector<EntityDecision>& decisions, const std::vector<EntitySuggestion>& pairs,
                             const QString& text, const QString& actionName, Saved saved) {
    write(
        this, [decisions](ImportStore& store) { store.entityNames().recordEntityDecisions(decisions); },
        [this, decisions, pairs, text, actionName, saved](const Outcome<qor::Done>& outcome) {
            reload();
            if (!outcome.ok()) {
                reportFailure(saveLead, outcome.error());
                refresh();
                // On either outcome saved is called last, after refresh(), so a follow-up write
                // such as keepName starts once this decision has been fully dealt with.
                if (saved) saved(false);
                return;
            }
            failure_.reset();
            // Takes the settled pairs off the list held here before the redraw. With p1, p2 and p3
            // matched and p1 and p3 decided, p2 is left. Without a list there is nothing to trim.
            if (matched_) {
                std::set<std::string> settled;
                for (const EntitySuggestion& p : pairs) settled.insert(p.id());
                std::erase_if(*matched_, [&](const EntitySuggestion& s) { return settled.contains(s.id()); });
            }
            // Inside the page, Done is its own record of the last decision, which is why the write
            // outcomes spell out qor::Done. A newer decision replaces the one held here.
            done_ = Done{text, decisions};
            announce(this, text);
            // Reached only after a successful save, so the Edit menu does not offer to undo
            // something that was not stored. Without a stack, the command is simply not offered.
            if (QUndoStack* stack = undoManager(this))
                stack->push(new DecisionCommand(actionName, store_.get(), this, decisions));
            refresh();
            if (saved) saved(true);
        });
}

// Both ways of undoing end here: the command from the Edit menu calls it directly, the page's own
// button through undoFromPage.
void EntityReviewPage::undo(const std::vector<EntityDecision>& decisions) {
    write(
        this, [decisions](ImportStore& store) { removeDecisions(store, decisions); },
        [this](const Outcome<qor::Done>& outcome) {
            reload();
            if (!outcome.ok()) {
                // done_ is left alone on failure, so the decision is still on hand for another
                // try.
                reportFailure(saveLead, outcome.error());
                refresh();
                return;
            }
            failure_.reset();
            done_.reset();
            announce(this, QStringLiteral("Undone"));
            refresh();
        });
}

void EntityReviewPage::undoFromPage(const std::vector<EntityDecision>& decisions) {
    // Has to come before the removal, which runs later on the library lane; until it lands, the
    // Edit menu could otherwise undo the same decision again. It retires all commands aimed at
    // this store, not just the one for these decisions.
    DecisionCommand::removeAll(undoManager(this), store_.get());
    undo(decisions);
}

// A group of two merges its pairs whatever is ticked. From three members on, the ticks decide: two
// or more ticked merge just those, while one or none changes nothing in the store and shows the
// message.
void EntityReviewPage::mergeGroup(const EntityMatchGroup& group) {
    if (group.members.size() < 3) return decide(group.pairs, true);
    const TextSet ticked = tickedKeys(group);
    if (ticked.size() >= 2) return mergeTicked(group, ticked, std::nullopt);
    failure_ = QStringLiteral("Tick at least two names to merge.");
    announce(this, *failure_);
    refresh();
}

void EntityReviewPage::decideGroup(const EntityMatchGroup& group, bool merged) {
    // Ticks matter only for merging; keeping separate applies to all the group's pairs.
    if (!merged || group.members.size() < 3) return decide(group.pairs, merged);
    mergeGroup(group);
}

void EntityReviewPage::mergeTicked(const EntityMatchGroup& group, const TextSet& ticked,
                                   const std::optional<EntityItem>& keep) {
    // No keep means no key, which leaves the choice of the leading name to mergeOrder and
    // mergeDecisions. Both get the same arguments, so the sentence and the stored decisions agree
    // on the name.
    const std::optional<std::string> keepKey = keep ? std::optional(keep->id()) : std::nullopt;
    const std::vector<EntityItem> names = EntityMatch::mergeOrder(group.members, ticked, keepKey);
    const std::vector<EntityDecision> decisions = EntityMatch::mergeDecisions(group.members, ticked, keepKey);
    const QString text = QStringLiteral("Merged %1 names into %2.")
                             .arg(names.size())
                             .arg(quoted(names.empty() ? std::string() : names.front().name));
    std::vector<EntitySuggestion> settled;
    // A pair with one end unticked stays open: ticking A and B in a group with A-B and B-C settles
    // only A-B.
    for (const EntitySuggestion& p : group.pairs)
        if (ticked.contains(p.one.id()) && ticked.contains(p.other.id())) settled.push_back(p);
    // The name is a second write, started only once the merge is stored. If it fails the merge
    // still stands, and the message says so.
    apply(decisions, settled, text, QStringLiteral("Merge"), [this, keep](bool saved) {
        if (saved && keep)
            keepName(*keep, QStringLiteral("Merged, but the name ") + quoted(keep->name) +
                                QStringLiteral(" couldn't be kept"));
    });
}

// Merges one pair and then keeps the chosen side's name, in the same two steps as mergeTicked.
void EntityReviewPage::merge(const EntitySuggestion& pair, const EntityItem& keeping) {
    decide({pair}, true, [this, keeping](bool saved) {
        if (saved)
            keepName(keeping, QStringLiteral("Merged, but the name ") + quoted(keeping.name) +
                                  QStringLiteral(" couldn't be kept"));
    });
}

// No undo command is pushed for the name; the merge's own command covers only its decisions. The
// lead comes from the caller, so a failure here is not told as a failed merge.
void EntityReviewPage::keepName(const EntityItem& item, const QString& lead) {
    // The item's id goes first, followed by its other keys: id k with keys x and y saves the name
    // under k, x and y.
    std::vector<std::string> keys{item.id()};
    keys.insert(keys.end(), item.keys.begin(), item.keys.end());
    write(
        this, [name = item.name, keys](ImportStore& store) { store.entityNames().saveOrganizationName(name, keys); },
        [this, lead](const Outcome<qor::Done>& outcome) {
            reload();
            if (outcome.ok()) {
                failure_.reset();
            } else {
                reportFailure(lead, outcome.error());
            }
            refresh();
        });
}

QList<PageAction> EntityReviewPage::pageActions(const std::vector<EntityMatchGroup>& shown) const {
    const int s = selected();
    // The selection can lie outside the groups shown, for instance 0 in an empty list; then there
    // are no actions.
    if (s < 0 || s >= int(shown.size())) return {};
    // Copied because the actions run later, when the list passed in may be gone.
    const EntityMatchGroup group = shown[std::size_t(s)];
    // Building the actions changes nothing, so the method is const, but running one changes the
    // page.
    auto* self = const_cast<EntityReviewPage*>(this);
    QList<PageAction> actions;
    // The same test mergeGroup makes, so Merge is offered only where it would not be refused. Four
    // members with one ticked get Keep Separate alone.
    if (tickedKeys(group).size() >= 2 || group.members.size() <= 2)
        actions.append({QStringLiteral("Merge Selected Match (M)"), [self, group] { self->mergeGroup(group); },
                        std::nullopt, false});
    actions.append({QStringLiteral("Keep Selected Match Separate (S)"),
                    [self, group] { self->decide(group.pairs, false); }, std::nullopt, false});
    return actions;
}

QList<QWidget*> EntityReviewPage::rowActions(const EntitySuggestion& pair, QWidget* parent) {
    const QString a = qtext(pair.one.name), b = qtext(pair.other.name);
    QList<QWidget*> controls;
    QPushButton* merging = makeButton(QStringLiteral("Merge"), ButtonVariant::primary, true, parent);
    merging->setObjectName(QStringLiteral("entityReview.merge"));
    merging->setAccessibleName(QStringLiteral("Merge %1 and %2").arg(a, b));
    // The pair is captured by value, so the button does not depend on the list its row was built
    // from.
    connect(merging, &QPushButton::clicked, this, [this, pair] { decide({pair}, true); });
    controls << merging;
    // Choosing a name is limited to organizations because keepName stores it through
    // saveOrganizationName.
    if (pair.one.kind == EntityKind::organization) {
        auto* choose = new QToolButton(parent);
        choose->setObjectName(QStringLiteral("entityReview.mergeAs"));
        choose->setAutoRaise(true);
        choose->setMinimumSize(24, 24);
        // The press opens the menu straight away; the button has no action of its own to click.
        choose->setPopupMode(QToolButton::InstantPopup);
        choose->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        setButtonSymbol(choose, QStringLiteral("chevron.down"));
        choose->setToolTip(QStringLiteral("Merge and choose the name to keep"));
        choose->setAccessibleName(QStringLiteral("Merge %1 and %2, choosing the name").arg(a, b));
        auto* menu = new QMenu(choose);
        // The braces hold temporary copies that end with the loop, so each menu action keeps its
        // own item.
        for (const EntityItem& item : {pair.one, pair.other})
            menu->addAction(QStringLiteral("Merge as %1").arg(quoted(item.name)), this,
                            [this, pair, item] { merge(pair, item); });
        choose->setMenu(menu);
        controls << choose;
    }
    QPushButton* apart = makeButton(QStringLiteral("Keep Separate"), ButtonVariant::outline, true, parent);
    apart->setObjectName(QStringLiteral("entityReview.keepSeparate"));
    apart->setAccessibleName(QStringLiteral("Keep %1 and %2 separate").arg(a, b));
    connect(apart, &QPushButton::clicked, this, [this, pair] { decide({pair}, false); });
    controls << apart;
    return controls;
}

// Offers the same choices as rowActions, under the same organization rule, so a change to one
// belongs in the other as well.
void EntityReviewPage::fillRowMenu(const EntitySuggestion& pair, QMenu& menu) {
    menu.addAction(QStringLiteral("Merge"), this, [this, pair] { decide({pair}, true); });
    if (pair.one.kind == EntityKind::organization)
        for (const EntityItem& item : {pair.one, pair.other})
            menu.addAction(QStringLiteral("Merge as %1").arg(quoted(item.name)), this,
                           [this, pair, item] { merge(pair, item); });
    menu.addAction(QStringLiteral("Keep Separate"), this, [this, pair] { decide({pair}, false); });
}

QList<QWidget*> EntityReviewPage::decidedUndo(const EntitySuggestion& pair, bool merged, QWidget* parent) {
    QPushButton* button = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, parent);
    button->setObjectName(QStringLiteral("entityReview.decidedUndo"));
    button->setAccessibleName(QStringLiteral("Undo: %1 and %2").arg(qtext(pair.one.name), qtext(pair.other.name)));
    // The decision is looked up when the button is clicked, not when it is built, so what gets
    // undone is the one held at that moment. If the pair is no longer among those decided this
    // way, the click does nothing.
    connect(button, &QPushButton::clicked, this, [this, pair, merged] {
        for (const Decided& d : decided(merged))
            if (d.pair.id() == pair.id()) return undoFromPage({d.decision});
    });
    return {button};
}

} // namespace qor
