#include "library/LibraryRows.h"

#include "library/ImportQueueModel.h"

#include <store/documents/DocumentDetail.h>

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qor {

LibraryRows::LibraryRows(ImportQueueModel* m, QObject* parent) : QAbstractTableModel(parent), model(m) {
    connect(model, &ImportQueueModel::rowsChanged, this, &LibraryRows::follow);
    shown = model->listedRows();
}

int LibraryRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown->size());
}

int LibraryRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Column::columnTotal; }

const LibraryRow* LibraryRows::row(int index) const {
    return index >= 0 && index < static_cast<int>(shown->size()) ? &(*shown)[static_cast<std::size_t>(index)] : nullptr;
}

int LibraryRows::indexOf(std::int64_t id) const { return static_cast<int>(shown->indexOf(id)); }

std::vector<std::int64_t> LibraryRows::ids() const {
    std::vector<std::int64_t> ids;
    ids.reserve(shown->size());
    shown->each([&ids](const LibraryRowList::Row&, std::int64_t id, std::size_t) { ids.push_back(id); });
    return ids;
}

QString LibraryRows::statusText(const LibraryRow& row) {
    switch (row.status) {
    case ImportStatus::queued:
        return QStringLiteral("Waiting");
    case ImportStatus::reading:
        return QStringLiteral("Reading");
    case ImportStatus::saved:
        return QStringLiteral("Saved");
    case ImportStatus::failed:
        return QStringLiteral("Failed");
    }
    return {};
}

QVariant LibraryRows::data(const QModelIndex& index, int role) const {
    const LibraryRow* r = row(index.row());
    if (!r) return {};
    if (role == idRole) return QVariant::fromValue<qint64>(r->id);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case Column::name:
        return QString::fromStdString(r->displayName());
    case Column::type:
        return r->type ? QString::fromStdString(humanizedKey(*r->type)) : QString();
    case Column::date:
        return r->date ? QString::fromStdString(*r->date) : QString();
    case Column::added:
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(r->addedAt)).date(),
                                  QLocale::ShortFormat);
    case Column::status:
        return statusText(*r);
    }
    return {};
}

QVariant LibraryRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"Name", "Type", "Document Date", "Date Added", "Status"};
    return section >= 0 && section < Column::columnTotal ? QString::fromUtf8(titles[section]) : QVariant();
}

void LibraryRows::setFollowing(bool on) {
    following = on;
    if (on && std::exchange(stale, false)) follow();
}

namespace {

using Row = LibraryRowList::Row;

bool sameRow(const Row& a, const Row& b) { return a == b || *a == *b; }

} // namespace

void LibraryRows::follow() {
    if (!following) {
        stale = true;
        return;
    }
    auto fresh = model->listedRows();
    if (fresh == shown) return;
    const Middle differ = middle(*shown, *fresh);
    if (fresh->size() == shown->size() && differ.first + differ.last >= fresh->size()) return repaint(std::move(fresh));
    if (const auto down = movedOne(*shown, *fresh, differ)) return moveOne(std::move(fresh), differ, *down);
    if (sameDocuments(*fresh, *shown, differ)) return reorder(std::move(fresh), differ);
    if (splice(std::move(fresh))) return;
    beginResetModel();
    shown = model->listedRows();
    endResetModel();
}

// Walked from both ends by document: a row that only changed keeps its place.
LibraryRows::Middle LibraryRows::middle(const LibraryRowList& a, const LibraryRowList& b) {
    Middle differ;
    differ.first = LibraryRowList::sameFirst(a, b);
    differ.last = LibraryRowList::sameLast(a, b, std::min(a.size(), b.size()) - differ.first);
    return differ;
}

// The rows that differ from those shown, in place; the ids are the same, in the same order.
void LibraryRows::repaint(List fresh) {
    const auto previous = std::exchange(shown, std::move(fresh));
    for (auto now = shown->begin(), before = previous->begin(); now != shown->end(); ++now, ++before) {
        if (sameRow(now.shared(), before.shared())) continue;
        const int at = static_cast<int>(now.index());
        emit dataChanged(index(at, 0), index(at, Column::columnTotal - 1));
    }
}

// Rows that left and rows that came, with the others in the same order, go out as removals and
// insertions: a status that takes a row out of a filter keeps the views' scroll and selection. Many
// scattered runs are cheaper as one reset; false then, and for rows that also changed places.
bool LibraryRows::splice(List fresh) {
    // One run in or out, the rows around it the same documents in the same places.
    const Middle differ = middle(*shown, *fresh);
    const std::size_t kept = differ.first + differ.last;
    if (kept == shown->size() && fresh->size() > kept)
        return spliceOne(std::move(fresh), true,
                         {static_cast<int>(differ.first), static_cast<int>(fresh->size() - differ.last - 1)});
    if (kept == fresh->size() && shown->size() > kept)
        return spliceOne(std::move(fresh), false,
                         {static_cast<int>(differ.first), static_cast<int>(shown->size() - differ.last - 1)});
    constexpr std::size_t maxRuns = 16;
    std::unordered_set<std::int64_t> freshIDs, beforeIDs;
    freshIDs.reserve(fresh->size());
    beforeIDs.reserve(shown->size());
    for (const LibraryRow& r : *fresh) freshIDs.insert(r.id);
    for (const LibraryRow& r : *shown) beforeIDs.insert(r.id);
    // Runs of positions [first, last] in before that go, and in fresh that come.
    const auto runsOf = [](const LibraryRowList& rows, const std::unordered_set<std::int64_t>& others) {
        std::vector<std::pair<int, int>> runs;
        rows.each([&](const Row&, std::int64_t id, std::size_t i) {
            if (others.count(id)) return;
            const int at = static_cast<int>(i);
            if (!runs.empty() && runs.back().second == at - 1)
                runs.back().second = at;
            else
                runs.emplace_back(at, at);
        });
        return runs;
    };
    const auto gone = runsOf(*shown, freshIDs);
    const auto come = runsOf(*fresh, beforeIDs);
    if (gone.size() + come.size() > maxRuns) return false;
    std::vector<std::int64_t> keptBefore, keptFresh;
    for (const LibraryRow& r : *shown)
        if (freshIDs.count(r.id)) keptBefore.push_back(r.id);
    for (const LibraryRow& r : *fresh)
        if (beforeIDs.count(r.id)) keptFresh.push_back(r.id);
    if (keptBefore.empty() || keptBefore != keptFresh) return false;
    if (gone.size() + come.size() == 1)
        return spliceOne(std::move(fresh), gone.empty(), gone.empty() ? come[0] : gone[0]);

    auto working = std::make_shared<std::vector<Row>>(shown->shared());
    const std::vector<Row> freshRows = fresh->shared();
    const auto take = [&] { shown = std::make_shared<const LibraryRowList>(*working); };
    for (auto run = gone.rbegin(); run != gone.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        working->erase(working->begin() + run->first, working->begin() + run->second + 1);
        take();
        endRemoveRows();
    }
    // Each run comes at its final place: every row before it is in place already.
    for (const auto& [first, last] : come) {
        beginInsertRows({}, first, last);
        working->insert(working->begin() + first, freshRows.begin() + first, freshRows.begin() + last + 1);
        take();
        endInsertRows();
    }
    repaint(std::move(fresh));
    return true;
}

// One run in or out, as a batch of files taken in or a filter leaving one run, needs no copy of
// the rows between the steps: the fresh rows stand at once, then the kept rows that changed repaint.
bool LibraryRows::spliceOne(List fresh, bool inserted, std::pair<int, int> run) {
    const auto previous = shown;
    if (inserted)
        beginInsertRows({}, run.first, run.second);
    else
        beginRemoveRows({}, run.first, run.second);
    shown = std::move(fresh);
    if (inserted)
        endInsertRows();
    else
        endRemoveRows();
    const int count = run.second - run.first + 1;
    // Walked beside each other: the rows before the run, then those after it.
    auto now = shown->begin();
    auto before = previous->begin();
    for (; now != shown->end(); ++now) {
        const int at = static_cast<int>(now.index());
        if (inserted && at >= run.first && at <= run.second) continue;
        if (!inserted && at == run.first)
            for (int skipped = 0; skipped < count; ++skipped) ++before;
        if (!sameRow(now.shared(), before.shared())) emit dataChanged(index(at, 0), index(at, Column::columnTotal - 1));
        ++before;
    }
    return true;
}

// The same documents, the middle in another order.
bool LibraryRows::sameDocuments(const LibraryRowList& a, const LibraryRowList& b, Middle differ) {
    if (a.size() != b.size()) return false;
    const auto ids = [differ](const LibraryRowList& rows) {
        std::vector<std::int64_t> list;
        list.reserve(rows.size() - differ.first - differ.last);
        for (auto at = rows.at(differ.first); at.index() < rows.size() - differ.last; ++at) list.push_back(at.id());
        std::sort(list.begin(), list.end());
        return list;
    };
    return ids(a) == ids(b);
}

// The same documents in a new order: the views keep their selection and current row. Only the
// middle moved.
void LibraryRows::reorder(List fresh, Middle differ) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<std::int64_t, int> at;
    const std::size_t end = fresh->size() - differ.last;
    at.reserve(end - differ.first);
    for (auto row = fresh->at(differ.first); row.index() < end; ++row)
        at.emplace(row.id(), static_cast<int>(row.index()));
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const auto row = static_cast<std::size_t>(old.row());
        to.append(row < differ.first || row >= end ? old : index(at.at(shown->id(row)), old.column()));
    }
    shown = std::move(fresh);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::optional<bool> LibraryRows::movedOne(const LibraryRowList& a, const LibraryRowList& b, Middle differ) {
    if (a.size() != b.size() || differ.first + differ.last + 2 > a.size()) return std::nullopt;
    const std::size_t first = differ.first;
    const std::size_t last = a.size() - differ.last - 1;
    // The ids from one list's place and the other's, over count rows.
    const auto same = [](auto x, auto y, std::size_t count) {
        for (; count > 0; --count, ++x, ++y)
            if (x.id() != y.id()) return false;
        return true;
    };
    if (a.id(first) == b.id(last) && same(a.at(first + 1), b.at(first), last - first)) return true;
    if (a.id(last) == b.id(first) && same(a.at(first), b.at(first + 1), last - first)) return false;
    return std::nullopt;
}

// As reorder, with the places told by the move: no map of every row's id is needed.
void LibraryRows::moveOne(List fresh, Middle differ, bool down) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int first = static_cast<int>(differ.first);
    const int last = static_cast<int>(fresh->size() - differ.last) - 1;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const int row = old.row();
        int now = row;
        if (row >= first && row <= last) now = down ? (row == first ? last : row - 1) : (row == last ? first : row + 1);
        to.append(now == row ? old : index(now, old.column()));
    }
    shown = std::move(fresh);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace qor

#include "moc_LibraryRows.cpp"
