/*
 * Carries the log's changes to the GUI thread and turns its entries into list rows. A log change
 * posts one queued changed() signal; a listener that then calls reload() gets fresh entries, rows
 * and working state, followed by a library lookup. The lookup, also repeated by a timer, replaces
 * the digest-to-document map and rebuilds the rows when the answer differs. Entries change only in
 * reload(), so a lookup's rebuild keeps the row count.
 */
#include "mailintake/IntakeMailModel.h"

#include "appcore/AppTasks.h"

#include <store/ImportStore.h>
#include <store/documents/CopyStore.h>

namespace qor {

IntakeLogWatch::IntakeLogWatch(IntakeLog& log, QObject* parent)
    : QObject(parent), watched(log), link(std::make_shared<Link>()) {
    // The callback and the queued call hold the link by shared_ptr, not the watch, so both can
    // still run once the watch is gone and find target null.
    link->target = this;
    watched.setChanged([link = link] {
        std::lock_guard lock(link->mutex);
        if (!link->target || link->posted) return;
        link->posted = true;
        QMetaObject::invokeMethod(
            link->target,
            [link] {
                IntakeLogWatch* target = nullptr;
                {
                    std::lock_guard again(link->mutex);
                    // Cleared before the signal goes out, so a change made while listeners reload
                    // posts another signal. The lock ends before the emit, since a listener that
                    // changes the log would lock the same mutex again.
                    link->posted = false;
                    target = link->target;
                }
                if (target) emit target->changed();
            },
            Qt::QueuedConnection);
    });
}

IntakeLogWatch::~IntakeLogWatch() {
    watched.setChanged({});
    std::lock_guard lock(link->mutex);
    link->target = nullptr;
}

IntakeMailModel::IntakeMailModel(const IntakeLog& l, QObject* parent) : QAbstractListModel(parent), log(l) {
    redraw.setInterval(redrawMilliseconds);
    connect(&redraw, &QTimer::timeout, this, &IntakeMailModel::lookUp);
    redraw.start();
    reload();
}

int IntakeMailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant IntakeMailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const IntakeEmailRow& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return shown.subject();
    case Qt::AccessibleTextRole:
        return shown.accessibleLabel();
    default:
        return {};
    }
}

void IntakeMailModel::reload() {
    const bool wasBusy = busy;
    const auto wasProgress = shownProgress;
    entries = log.emails();
    busy = log.working();
    shownProgress = log.progress();
    beginResetModel();
    rebuild();
    endResetModel();
    if (wasBusy != busy || wasProgress != shownProgress) emit stateChanged();
    lookUp();
}

void IntakeMailModel::rebuild() {
    rows.clear();
    rows.reserve(entries.size());
    for (const IntakeProcessed& entry : entries) rows.push_back(IntakeEmailRow::make(entry, busy, documents));
}

void IntakeMailModel::lookUp() {
    std::vector<std::string> digests;
    for (const IntakeProcessed& entry : entries)
        digests.insert(digests.end(), entry.documents.begin(), entry.documents.end());
    // With no digests there is nothing to ask, and the map stays as it was.
    if (digests.empty()) return;
    AppTasks::shared().library(
        this, [digests](ImportStore& store) { return store.copies().documentsWithDigests(digests); },
        [this](const Outcome<std::map<std::string, std::int64_t>>& found) {
            // A library that can't answer holds none of the files until the next look.
            auto next = found.ok() ? found.value() : std::map<std::string, std::int64_t>{};
            // An equal answer leaves the rows alone, so the timer causes no repaint or new layout
            // on its own.
            if (next == documents) return;
            documents = std::move(next);
            rebuild();
            // The count is unchanged, so dataChanged suffices, and the view keeps its current row,
            // which a reset would drop.
            if (!rows.empty()) emit dataChanged(index(0), index(rowCount() - 1));
        });
}

} // namespace qor

#include "moc_IntakeMailModel.cpp"
