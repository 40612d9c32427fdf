/*
 * Holds the state of the duplicates page: loaded rows and reviews, filter, expanded card,
 * comparison, pending deletion and messages. Loads run on the library lane and land in apply,
 * which reconciles the earlier choices with the new rows before changed is emitted. Decisions go
 * through perform, which writes to the store first and changes the counters and starts a new load
 * only once the write succeeded. Row pointers handed out point into data_ and are valid until the
 * next apply, so work that outlasts it must copy ids or rows.
 */
#include "duplicates/DuplicatesModel.h"

#include "appcore/AppNotifications.h"
#include "appcore/AppTasks.h"
#include "appcore/NavSwitch.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "controls/CopyBanner.h"
#include "duplicates/DuplicateDiff.h"
#include "duplicates/DuplicateFacts.h"
#include "library/ImportQueueModel.h"

#include <services/Perf.h>
#include <store/ImportStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QUndoStack>

namespace qor {
namespace {

// Also an identifier: undoKeep compares the stack's undo text with it to recognise its own step.
const QString keepBothName = QStringLiteral("Keep Both");

QString quoted(const std::string& name) {
    return QStringLiteral("\u201C") + QString::fromStdString(name) + QStringLiteral("\u201D");
}
QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// Work on the library lane under an owner of its own, so that no other request drops its answer.
template <class Work, class Deliver>
void runOnce(QObject* parent, Work work, Deliver deliver) {
    // The owner is a child of parent, so it goes away with it, and otherwise it deletes itself
    // after the one answer has been delivered.
    auto* owner = new QObject(parent);
    AppTasks::shared().library(owner, std::move(work), [owner, deliver = std::move(deliver)](const auto& outcome) {
        deliver(outcome);
        owner->deleteLater();
    });
}

// A keep-both or its undo from the undo stack: the page, if it is still there, learns of it from
// its next load.
void changeKeep(QPointer<ImportQueueModel> model, qint64 id, bool keep) {
    // The step may outlive the model on an undo stack, hence the guarded pointer, tested here and
    // again when the answer arrives.
    if (!model) return;
    runOnce(
        model.data(),
        [id, keep](ImportStore& store) {
            if (keep)
                store.duplicates().keepDuplicate(id);
            else
                store.duplicates().undoKeepDuplicate(id);
        },
        [model](const Outcome<Done>& outcome) {
            if (!outcome.ok() || !model) return;
            model->refresh(true);
        });
}

} // namespace

std::optional<qint64>& DuplicatesModel::pendingCompare() { return CopyBanner::pendingCompare(); }

// The queue model may be null, in which case there are no counts to follow. Loads and diffs have
// owner objects of their own, so a newer request of one kind replaces an older one of that kind
// and leaves the other alone.
DuplicatesModel::DuplicatesModel(ImportQueueModel* m, std::function<void(qint64)> open, QObject* parent)
    : QObject(parent), model(m), open_(std::move(open)), loads(new QObject(this)), diffs(new QObject(this)) {
    if (model) {
        connect(model, &ImportQueueModel::countsChanged, this, &DuplicatesModel::followCounts);
        connect(model, &ImportQueueModel::stateChanged, this, &DuplicatesModel::followCounts);
    }
    // A waiting comparison is picked up in apply, so the page needs a load even when no count has
    // changed.
    connect(&AppNotifications::shared(), &AppNotifications::showPage, this, [this](ShellPage page) {
        if (page == ShellPage::duplicates && pendingCompare()) reload();
    });
}

std::shared_ptr<ImportStore> DuplicatesModel::store() const { return model ? model->store() : nullptr; }

// Both signals can fire without news for this page. The key joins attempt, saved count, duplicate
// count and reloads, such as "0 12 3 1", and a load starts only when one of them differs from the
// last load's key.
void DuplicatesModel::followCounts() {
    if (!model) return;
    const QString key =
        QStringLiteral("%1 %2 %3 %4").arg(attempt).arg(model->counts().saved).arg(model->duplicateCount()).arg(reloads);
    if (key == loadKey) return;
    startLoad();
}

void DuplicatesModel::reload() {
    ++reloads;
    startLoad();
}

void DuplicatesModel::retry() {
    ++attempt;
    startLoad();
}

// The key is recorded when the load is requested, not when it ends, so signals arriving meanwhile
// with the same counts don't start it again.
void DuplicatesModel::startLoad() {
    loadKey = model ? QStringLiteral("%1 %2 %3 %4")
                          .arg(attempt)
                          .arg(model->counts().saved)
                          .arg(model->duplicateCount())
                          .arg(reloads)
                    : QString();
    AppTasks::shared().library(
        loads,
        [](ImportStore& store) {
            return Data{store.rows().libraryRows(), store.duplicates().duplicateReviews()};
        },
        [this](const Outcome<Data>& outcome) {
            // A failed load keeps the rows of the last good one, as data_ is touched in apply
            // alone.
            if (!outcome.ok()) {
                load_ = Load::failed;
                failure_ = userMessage(outcome.error());
                emit changed();
                return;
            }
            apply(outcome.value());
        });
}

void DuplicatesModel::apply(Data data) {
    data_ = std::move(data);
    // The map holds indexes into data_.rows, so it must be rebuilt whenever the rows are replaced,
    // and before the first call to row below.
    byID.clear();
    for (std::size_t i = 0; i < data_.rows.size(); ++i) byID[data_.rows[i].id] = i;
    load_ = Load::loaded;
    // A refusal such as a document being read says nothing once a document it was about has changed.
    if (problem_ && std::any_of(problemStates.begin(), problemStates.end(), [this](const auto& before) {
            const LibraryRow* now = row(before.first);
            return !now || now->status != before.second;
        }))
        problem_.reset();
    // A row kept here whose keep was undone elsewhere (the Edit menu) is pending again.
    if (kept_)
        if (const LibraryRow* again = row(kept_->id); again && again->duplicateOf) {
            kept_.reset();
            // The decision no longer stands, so it leaves the session's count; the floor keeps
            // that from going below 0.
            resolved_ = std::max(0, resolved_ - 1);
        }
    const auto flagged = flaggedRows();
    const std::optional<qint64> first = flagged.empty() ? std::nullopt : std::optional<qint64>(flagged.front()->id);
    // No choice yet opens the first flagged row. A collapsed list stays collapsed, and a chosen
    // card stays open while its row is still flagged, otherwise the first one takes over.
    if (!expanded_) {
        expanded_ = first;
    } else if (*expanded_ != allCollapsed) {
        const LibraryRow* still = row(*expanded_);
        if (!still || !still->duplicateOf) expanded_ = first;
    }
    // Set by perform after a decision, so the focus moves to the card that took the place of the
    // decided one, and ordinary reloads don't move it.
    if (refocus) {
        refocus = false;
        focused_ = expanded_ && *expanded_ != allCollapsed ? expanded_ : std::nullopt;
    }
    if (!pair(currentID())) comparing_ = false;
    // Taken out and cleared in one step, so a request is used once, and is dropped when its row is
    // gone or no longer flagged. If just the matched document is missing, the card opens without
    // the comparison.
    if (const auto asked = std::exchange(pendingCompare(), std::nullopt)) {
        if (const LibraryRow* r = row(*asked); r && r->duplicateOf) {
            filter_ = filters.front();
            expanded_ = r->id;
            comparing_ = row(*r->duplicateOf) != nullptr;
            if (comparing_) NavSwitch::begin("cmp:" + std::to_string(r->id), "compare");
        }
    }
    emit changed();
}

void DuplicatesModel::setFilter(const QString& filter) {
    if (!filters.contains(filter) || filter == filter_) return;
    filter_ = filter;
    emit changed();
}

// Keeps the order of the loaded rows, which position, step and the choice of the first card rely
// on.
std::vector<const LibraryRow*> DuplicatesModel::flaggedRows() const {
    std::vector<const LibraryRow*> out;
    for (const LibraryRow& r : data_.rows)
        if (r.duplicateOf) out.push_back(&r);
    return out;
}

std::vector<const LibraryRow*> DuplicatesModel::pendingRows() const {
    if (filter_ != filters[0] && filter_ != filters[1]) return {};
    return flaggedRows();
}

// The first filter shows no reviews, the second shows them all, the third the kept pairs and the
// fourth both kinds of deletion.
std::vector<const DuplicateReview*> DuplicatesModel::shownReviews() const {
    std::vector<const DuplicateReview*> out;
    if (filter_ == filters[0]) return out;
    for (const DuplicateReview& r : data_.reviews) {
        const bool dismissed = r.status == DuplicateOutcome::dismissed;
        if (filter_ == filters[1] || (filter_ == filters[2] && dismissed) || (filter_ == filters[3] && !dismissed))
            out.push_back(&r);
    }
    return out;
}

const LibraryRow* DuplicatesModel::row(qint64 id) const {
    const auto it = byID.find(id);
    return it == byID.end() ? nullptr : &data_.rows[it->second];
}

std::optional<qint64> DuplicatesModel::currentID() const {
    if (expanded_) return expanded_;
    const auto flagged = flaggedRows();
    if (flagged.empty()) return std::nullopt;
    return flagged.front()->id;
}

// Gives a pair only if the row is loaded, still flagged, and its matched document is loaded too,
// so callers may use both pointers without a test.
std::optional<DuplicatesModel::Pair> DuplicatesModel::pair(std::optional<qint64> id) const {
    if (!id) return std::nullopt;
    const LibraryRow* flagged = row(*id);
    if (!flagged || !flagged->duplicateOf) return std::nullopt;
    const LibraryRow* existing = row(*flagged->duplicateOf);
    if (!existing) return std::nullopt;
    return Pair{flagged, existing};
}

// The index counts from 0: the third of five flagged rows gives 2 and 5. The filter plays no part
// in it.
std::optional<DuplicatesModel::Position> DuplicatesModel::position() const {
    const auto id = currentID();
    const auto flagged = flaggedRows();
    for (std::size_t i = 0; id && i < flagged.size(); ++i)
        if (flagged[i]->id == *id) return Position{int(i), int(flagged.size())};
    return std::nullopt;
}

const LibraryRow* DuplicatesModel::expandedRow() const {
    const auto pending = pendingRows();
    if (pending.empty() || expanded_ == allCollapsed) return nullptr;
    if (!expanded_) return pending.front();
    for (const LibraryRow* r : pending)
        if (r->id == *expanded_) return r;
    return nullptr;
}

// When the existing document was the one deleted, the copy named by the review is still there, so
// only the deleted status rules it out before the lookup.
bool DuplicatesModel::reviewExists(const DuplicateReview& review) const {
    return review.status != DuplicateOutcome::deleted && row(review.id) != nullptr;
}

// Remembers each row's status at this moment. apply drops the message once one of these rows has
// another status or is gone.
void DuplicatesModel::setProblem(const QString& text) {
    problem_ = text;
    problemStates.clear();
    for (const LibraryRow& shown : data_.rows) problemStates[shown.id] = shown.status;
    notice = text;
    emit changed();
    emit announced(text);
}

// Runs a decision and then updates the page. The action returns whether the store changed
// anything, count is added to the session's total, and keep becomes the row remembered as kept. On
// an error after isn't called; otherwise it gets the action's result.
void DuplicatesModel::perform(const QString& text, std::optional<LibraryRow> keep, int count, Action action,
                              std::function<void(bool)> after) {
    runOnce(
        this, [action = std::move(action)](ImportStore& store) { return action(store); },
        [this, text, keep = std::move(keep), count, after = std::move(after)](const Outcome<bool>& outcome) {
            if (!outcome.ok()) {
                setProblem(QStringLiteral("That didn't work: ") + userMessage(outcome.error()));
                return;
            }
            if (!outcome.value()) {
                // The store had nothing to change: nothing is announced or counted.
                reload();
                if (after) after(false);
                return;
            }
            resolved_ = std::max(0, resolved_ + count);
            // Set before after runs, because undoKeep's callback may put the earlier row back. An
            // own undo leaves it empty, which keeps apply from lowering the count a second time.
            kept_ = keep;
            refocus = true;
            // With no card chosen, the next apply opens the first row that is still flagged.
            expanded_.reset();
            problem_.reset();
            if (after) after(true);
            ++reloads;
            if (model) model->refresh(true);
            startLoad();
            notice = text;
            emit changed();
            emit announced(text);
        });
}

// The undo step is registered once the store has kept the pair, so a failed keep leaves nothing to
// undo. It goes on the page's stack and on extra, but once if they are the same; extra is guarded
// because its stack may be gone by then.
void DuplicatesModel::keepBoth(const LibraryRow& r, QUndoStack* extra) {
    const qint64 id = r.id;
    perform(
        QStringLiteral("Kept both documents."), r, 1,
        [id](ImportStore& store) {
            store.duplicates().keepDuplicate(id);
            return true;
        },
        [this, id, extra = QPointer<QUndoStack>(extra)](bool) {
            std::vector<QUndoStack*> stacks;
            if (undoStack) stacks.push_back(undoStack);
            if (extra && extra != undoStack) stacks.push_back(extra);
            for (QUndoStack* stack : stacks)
                UndoStep::registerStep(
                    keepBothName, [m = model, id] { changeKeep(m, id, false); },
                    [m = model, id] { changeKeep(m, id, true); }, stack);
        });
}

// Undoing the latest keep goes through the undo stack when that step is on top, so the stack stays
// in line with the store, and apply lowers the count later. Otherwise the store is changed
// directly: the row kept last takes 1 off the count, so 3 becomes 2, while an older review's undo
// takes nothing off.
void DuplicatesModel::undoKeep(qint64 id, const QString& name) {
    bool own = false;
    if (kept_ && kept_->id == id) {
        if (undoStack && undoStack->canUndo() && undoStack->undoText() == keepBothName) {
            undoStack->undo();
            return;
        }
        own = true;
    }
    const std::optional<LibraryRow> before = kept_;
    perform(
        QStringLiteral("Flagged ") + quoted(name) + QStringLiteral(" again."), std::nullopt, own ? -1 : 0,
        [id](ImportStore& store) { return store.duplicates().undoKeepDuplicate(id); },
        [this, own, before](bool restored) {
            // Another row's undo leaves the banner of the row kept here; one that restored nothing
            // leaves everything.
            if (!own || !restored) kept_ = before;
        });
}

void DuplicatesModel::keepNew() {
    // The row is copied, so the confirmation still has its name and id after a reload. Keeping the
    // new document means deleting the existing one, hence false for isNew.
    if (const auto p = pair(currentID())) deleting_ = Deleting{*p->existing, false};
    emit changed();
}

void DuplicatesModel::keepExisting() {
    if (const auto p = pair(currentID())) deleting_ = Deleting{*p->flagged, true};
    emit changed();
}

// other is the document to delete, while isNew speaks of the one being kept, so the flag is
// inverted.
void DuplicatesModel::keepThisOne(const LibraryRow& other, bool isNew) {
    deleting_ = Deleting{other, !isNew};
    emit changed();
}

// Clears an earlier question first, so if the target isn't among the pending rows the filter
// shows, nothing is left to confirm.
void DuplicatesModel::deleteFocused() {
    deleting_.reset();
    const auto pending = pendingRows();
    const std::optional<qint64> target =
        expanded_ ? expanded_ : (pending.empty() ? std::nullopt : std::optional<qint64>(pending.front()->id));
    for (const LibraryRow* r : pending)
        if (target && r->id == *target) deleting_ = Deleting{*r, true};
    emit changed();
}

void DuplicatesModel::confirmDelete() {
    if (!deleting_) return;
    // Cleared before the work starts, so a second confirmation finds nothing and can't delete
    // twice.
    const Deleting pending = *std::exchange(deleting_, std::nullopt);
    const qint64 id = pending.row.id;
    perform(QStringLiteral("Deleted ") + quoted(pending.row.name) + QStringLiteral("."), std::nullopt, 1,
            [id](ImportStore& store) {
                store.duplicates().deleteDocument(id);
                return true;
            });
    emit changed();
}

void DuplicatesModel::step(int offset) {
    const auto flagged = flaggedRows();
    const auto id = currentID();
    for (std::size_t i = 0; id && i < flagged.size(); ++i) {
        if (flagged[i]->id != *id) continue;
        // Signed, so that -1 from the first row is seen as below 0 instead of wrapping to a huge
        // index. Steps past either end do nothing.
        const auto j = qint64(i) + offset;
        if (j < 0 || j >= qint64(flagged.size())) return;
        const qint64 to = flagged[std::size_t(j)]->id;
        // The prefix tells which view the timing belongs to; the "dup:" one is ended by the
        // preview when its page has loaded or failed.
        NavSwitch::begin((comparing_ ? "cmp:" : "dup:") + std::to_string(to), "step");
        expanded_ = to;
        emit changed();
        return;
    }
}

void DuplicatesModel::toggle(const LibraryRow& r, bool isExpanded) {
    if (isExpanded) {
        expanded_ = allCollapsed;
    } else {
        expanded_ = r.id;
        NavSwitch::begin("dup:" + std::to_string(r.id), "card");
    }
    emit changed();
}

// From a menu the row may not be the open card, so it is expanded first to make the comparison
// show this pair.
void DuplicatesModel::compare(const LibraryRow& r, bool fromMenu) {
    if (fromMenu) expanded_ = r.id;
    NavSwitch::begin("cmp:" + std::to_string(r.id), "compare");
    comparing_ = true;
    emit changed();
}

void DuplicatesModel::close() {
    comparing_ = false;
    emit changed();
}

void DuplicatesModel::diffExpanded() {
    const auto p = pair(expandedRow() ? std::optional<qint64>(expandedRow()->id) : std::nullopt);
    if (!p) return;
    // Only the ids go to the library lane, since the pair's pointers may be invalid after a
    // reload.
    const qint64 a = p->flagged->id, b = p->existing->id;
    AppTasks::shared().library(
        diffs,
        [a, b](ImportStore& store) {
            return Perf::interval(
                "dup.diff", [a, b] { return std::to_string(a) + " " + std::to_string(b); },
                [&] { return firstPageDifferences(store, a, b); });
        },
        [this](const Outcome<std::map<std::int64_t, std::vector<PageElement>>>& outcome) {
            // A failed diff keeps the outlines already shown. A good one replaces them all, keyed
            // by document id.
            if (!outcome.ok()) return;
            outlines_.clear();
            for (const auto& [id, lines] : outcome.value()) outlines_[id] = lines;
            emit changed();
        });
}

// Names the document that will be deleted; isNew true means the new copy goes and the existing one
// stays.
QString DuplicatesModel::deleteTitle(const std::optional<Deleting>& d) {
    if (!d) return QStringLiteral("Delete this document?");
    return (d->isNew ? QStringLiteral("Keep the existing document and delete the new ")
                     : QStringLiteral("Keep the new document and delete the existing ")) +
           quoted(d->row.name) + QStringLiteral("?");
}

QString DuplicatesModel::emptyTitle(const QString& filter) {
    if (filter == filters[2]) return QStringLiteral("No pairs kept");
    if (filter == filters[3]) return QStringLiteral("No copies deleted");
    return QStringLiteral("No duplicates to review");
}

// Joins the parts with commas in a fixed order: this document, the one it matches, the reason if
// there is one, the date added and the word pending. A matched document that isn't loaded is
// called "another document".
QString DuplicatesModel::accessibilityLabel(const LibraryRow& r) const {
    const QString comma = QStringLiteral(", ");
    QStringList parts{duplicateSummary(r, comma)};
    const LibraryRow* older = r.duplicateOf ? row(*r.duplicateOf) : nullptr;
    parts << QStringLiteral("possible copy of ") +
                 (older ? duplicateSummary(*older, comma) : QStringLiteral("another document"));
    if (r.duplicateReason) parts << QString::fromStdString(*r.duplicateReason);
    parts << QStringLiteral("added ") + duplicateAddedText(r.addedAt) << QStringLiteral("pending");
    return parts.join(comma);
}

} // namespace qor

#include "moc_DuplicatesModel.cpp"
