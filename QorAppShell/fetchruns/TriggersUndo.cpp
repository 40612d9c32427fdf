#include "fetchruns/TriggersUndo.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "fetchruns/TriggersNotices.h"

#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>

#include <algorithm>

namespace qor {
TriggersUndo& TriggersUndo::shared() {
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
    for (const std::int64_t id : ids)
        if (std::find(lines.begin(), lines.end(), id) == lines.end()) lines.push_back(id);
    // An owner of its own: a second Undo doesn't silence the first one's answer.
    auto* request = new QObject(this);
    tasks_.library(
        request, [lines](ImportStore& store) { store.bankLines().deleteBankImports(lines); },
        [this, request, count = lines.size()](const Outcome<Done>& outcome) {
            request->deleteLater();
            if (outcome.ok())
                notices_.plainNotice(QStringLiteral("Undone"), QStringLiteral("Removed ") +
                                                                   TriggersNotices::transactions(count) +
                                                                   QStringLiteral("."));
            else
                notices_.plainNotice(QStringLiteral("Couldn't undo"),
                                     QStringLiteral("Open Accounting to remove them."));
            emit finished(outcome.ok());
        });
}

} // namespace qor

#include "moc_TriggersUndo.cpp"
