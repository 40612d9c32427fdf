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

int LibraryRows::indexOf(std::int64_t id) const {
    for (std::size_t i = 0; i < shown->size(); ++i)
        if ((*shown)[i].id == id) return static_cast<int>(i);
    return -1;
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

void LibraryRows::follow() {
    if (!following) {
        stale = true;
        return;
    }
    auto fresh = model->listedRows();
    if (fresh == shown) return;
    const std::vector<LibraryRow>& before = *shown;
    const bool sameOrder = fresh->size() == before.size() &&
                           std::equal(fresh->begin(), fresh->end(), before.begin(),
                                      [](const LibraryRow& a, const LibraryRow& b) { return a.id == b.id; });
    if (sameOrder) return repaint(std::move(fresh));
    if (sameDocuments(*fresh, before)) return reorder(std::move(fresh));
    if (splice(std::move(fresh))) return;
    beginResetModel();
    shown = model->listedRows();
    endResetModel();
}

// The rows that differ from those shown, in place; the ids are the same, in the same order.
void LibraryRows::repaint(std::shared_ptr<const std::vector<LibraryRow>> fresh) {
    const auto previous = std::exchange(shown, std::move(fresh));
    for (std::size_t i = 0; i < shown->size(); ++i) {
        if ((*shown)[i] == (*previous)[i]) continue;
        const int at = static_cast<int>(i);
        emit dataChanged(index(at, 0), index(at, Column::columnTotal - 1));
    }
}

// Rows that left and rows that came, with the others in the same order, go out as removals and
// insertions: a status that takes a row out of a filter keeps the views' scroll and selection. Many
// scattered runs are cheaper as one reset; false then, and for rows that also changed places.
bool LibraryRows::splice(std::shared_ptr<const std::vector<LibraryRow>> fresh) {
    constexpr std::size_t maxRuns = 16;
    std::unordered_set<std::int64_t> freshIDs, beforeIDs;
    freshIDs.reserve(fresh->size());
    beforeIDs.reserve(shown->size());
    for (const LibraryRow& r : *fresh) freshIDs.insert(r.id);
    for (const LibraryRow& r : *shown) beforeIDs.insert(r.id);
    // Runs of positions [first, last] in before that go, and in fresh that come.
    const auto runsOf = [](const std::vector<LibraryRow>& rows, const std::unordered_set<std::int64_t>& others) {
        std::vector<std::pair<int, int>> runs;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (others.count(rows[i].id)) continue;
            const int at = static_cast<int>(i);
            if (!runs.empty() && runs.back().second == at - 1)
                runs.back().second = at;
            else
                runs.emplace_back(at, at);
        }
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

    auto working = std::make_shared<std::vector<LibraryRow>>(*shown);
    shown = working;
    for (auto run = gone.rbegin(); run != gone.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        working->erase(working->begin() + run->first, working->begin() + run->second + 1);
        endRemoveRows();
    }
    // Each run comes at its final place: every row before it is in place already.
    for (const auto& [first, last] : come) {
        beginInsertRows({}, first, last);
        working->insert(working->begin() + first, fresh->begin() + first, fresh->begin() + last + 1);
        endInsertRows();
    }
    repaint(std::move(fresh));
    return true;
}

// One run in or out, as a batch of files taken in or a filter leaving one run, needs no copy of
// the rows between the steps: the fresh rows stand at once, then the kept rows that changed repaint.
bool LibraryRows::spliceOne(std::shared_ptr<const std::vector<LibraryRow>> fresh, bool inserted,
                            std::pair<int, int> run) {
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
    for (int at = 0; at < static_cast<int>(shown->size()); ++at) {
        if (inserted && at >= run.first && at <= run.second) continue;
        const int before = at < run.first ? at : inserted ? at - count : at + count;
        if ((*shown)[static_cast<std::size_t>(at)] == (*previous)[static_cast<std::size_t>(before)]) continue;
        emit dataChanged(index(at, 0), index(at, Column::columnTotal - 1));
    }
    return true;
}

bool LibraryRows::sameDocuments(const std::vector<LibraryRow>& a, const std::vector<LibraryRow>& b) {
    if (a.size() != b.size()) return false;
    const auto ids = [](const std::vector<LibraryRow>& rows) {
        std::vector<std::int64_t> list;
        list.reserve(rows.size());
        for (const LibraryRow& r : rows) list.push_back(r.id);
        std::sort(list.begin(), list.end());
        return list;
    };
    return ids(a) == ids(b);
}

// The same documents in a new order: the views keep their selection and current row.
void LibraryRows::reorder(std::shared_ptr<const std::vector<LibraryRow>> fresh) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<std::int64_t, int> at;
    at.reserve(fresh->size());
    for (std::size_t i = 0; i < fresh->size(); ++i) at.emplace((*fresh)[i].id, static_cast<int>(i));
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from)
        to.append(index(at.at((*shown)[static_cast<std::size_t>(old.row())].id), old.column()));
    shown = std::move(fresh);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace qor
