/*
 * Takes imported bank lines back after a press on a notification's Undo. undoRequested leads to
 * undo(), which parks the ids in queued while the library is closed, and otherwise removes them
 * and whatever was parked in one library task, whose outcome becomes a notice and finished(). The
 * library's opening alone doesn't empty the queue: undo() has to be called again, as
 * TriggersWatcher::resume() does.
 */
#include "fetchruns/TriggersUndo.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "fetchruns/TriggersNotices.h"

#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>

#include <algorithm>

namespace qor {
TriggersUndo& TriggersUndo::shared() {
    // Made on first use and not destroyed at exit, as only the pointer is static.
    static TriggersUndo* undo = new TriggersUndo(AppTasks::shared(), TriggersNotices::shared());
    return *undo;
}

TriggersUndo::TriggersUndo(AppTasks& tasks, TriggersNotices& notices, QObject* parent)
    : QObject(parent), libraryOpen([] {
          const auto state = LibraryLock::shared().state();
          return state == LibraryLock::State::unlocked || state == LibraryLock::State::veiled;
      }),
      tasks_(tasks), notices_(notices) {
    connect(&notices_, &TriggersNotices::undoRequested, this, &TriggersUndo::undo);
}

// The lines the store removed, not the ones asked for: a line removed meanwhile, from the
// register or by an earlier Undo, is told as gone already.
QString TriggersUndo::removedTitle(std::int64_t removed) {
    return removed > 0 ? QStringLiteral("Undone") : QStringLiteral("Nothing to undo");
}

QString TriggersUndo::removedText(std::int64_t removed, std::size_t asked) {
    // Negative answers are raised to 0 before the unsigned cast, and the difference can't wrap: 3
    // asked and 2 removed leave 1 gone, 3 asked and 5 removed leave 0.
    const std::size_t gone = asked - std::min(asked, static_cast<std::size_t>(std::max<std::int64_t>(removed, 0)));
    if (removed <= 0)
        return asked == 1 ? QStringLiteral("The transaction was already removed.")
                          : QStringLiteral("The %1 were already removed.").arg(TriggersNotices::transactions(asked));
    QString text = QStringLiteral("Removed ") + TriggersNotices::transactions(static_cast<std::size_t>(removed)) +
                   QStringLiteral(".");
    if (gone > 0) text += QStringLiteral(" %1 %2 already gone.").arg(gone).arg(gone == 1 ? "was" : "were");
    return text;
}

void TriggersUndo::undo(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    if (!libraryOpen()) {
        queued.insert(queued.end(), ids.begin(), ids.end());
        notices_.plainNotice(QStringLiteral("Unlock Quorrel to undo"),
                             QStringLiteral("The ") + TriggersNotices::transactions(ids.size()) +
                                 QStringLiteral(" will be removed when you unlock."));
        return;
    }
    // What waited goes with these, so that no press of Undo is lost.
    std::vector<std::int64_t> lines = std::exchange(queued, {});
    // Queued 4 and 5 with 5 and 6 pressed give 4, 5, 6, so the notice speaks of three lines, not
    // four.
    for (const std::int64_t id : ids)
        if (std::find(lines.begin(), lines.end(), id) == lines.end()) lines.push_back(id);
    // An owner of its own: a second Undo doesn't silence the first one's answer.
    auto* request = new QObject(this);
    tasks_.library(
        request, [lines](ImportStore& store) { return store.bankLines().deleteBankImports(lines); },
        [this, request, asked = lines.size()](const Outcome<std::int64_t>& outcome) {
            request->deleteLater();
            // A failed removal isn't queued again; the notice sends the person to Accounting
            // instead.
            if (outcome.ok())
                notices_.plainNotice(removedTitle(outcome.value()), removedText(outcome.value(), asked));
            else
                notices_.plainNotice(QStringLiteral("Couldn't undo"),
                                     QStringLiteral("Open Accounting to remove them."));
            emit finished(outcome.ok());
        });
}

} // namespace qor

#include "moc_TriggersUndo.cpp"
