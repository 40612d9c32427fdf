#pragma once

// The undo of bank lines that a fetch imported by itself: removed at once while the library is
// open, else kept until it opens again (the download watch's resume undoes what waits). The
// removal is one transaction with its custody event. GUI thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace qor {

class AppTasks;
class TriggersNotices;

class TriggersUndo : public QObject {
    Q_OBJECT
public:
    static TriggersUndo& shared();
    TriggersUndo(AppTasks& tasks, TriggersNotices& notices, QObject* parent = nullptr);

    // Lines whose removal waits for the library to open.
    std::vector<std::int64_t> queued;
    std::function<bool()> libraryOpen;

    // Nothing for no ids.
    void undo(const std::vector<std::int64_t>& ids);
    // The notice once the store has removed what it could of the lines asked for.
    static QString removedTitle(std::int64_t removed);
    static QString removedText(std::int64_t removed, std::size_t asked);

signals:
    // A removal came to its end: whether the lines went.
    void finished(bool removed);

private:
    AppTasks& tasks_;
    TriggersNotices& notices_;
};

} // namespace qor
