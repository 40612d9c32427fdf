#pragma once

// The handled e-mails of the intake log as the drop page lists them, newest first, each row with
// its files paired to the library's documents. The log is read again whenever it changes; which
// of the files the library holds is looked up on the library lane every 5 seconds and at every
// change, in one query for all digests, so a file line becomes openable soon after the import
// has taken it in.

#include "mailintake/IntakeEmailRow.h"

#include <store/StoreLane.h>

#include <QAbstractListModel>
#include <QTimer>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

// Hears an intake log's changes, from whichever thread makes them, as one queued signal on the
// GUI thread; changes that come while one is on its way are heard once.
class IntakeLogWatch : public QObject {
    Q_OBJECT
public:
    explicit IntakeLogWatch(IntakeLog& log, QObject* parent = nullptr);
    ~IntakeLogWatch() override;
    IntakeLog& log() const { return watched; }

signals:
    void changed();

private:
    struct Link {
        std::mutex mutex;
        IntakeLogWatch* target = nullptr;
        bool posted = false;
    };
    IntakeLog& watched;
    std::shared_ptr<Link> link;
};

class IntakeMailModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int redrawMilliseconds = 5000;

    explicit IntakeMailModel(const IntakeLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const IntakeEmailRow& row(int index) const { return rows.at(static_cast<std::size_t>(index)); }
    bool working() const { return busy; }
    std::optional<std::pair<std::size_t, std::size_t>> progress() const { return shownProgress; }

    // Reads the log again and asks the library which of its files it holds.
    void reload();
    void lookUp();

signals:
    // The log's working flag or progress moved.
    void stateChanged();

private:
    void rebuild();

    const IntakeLog& log;
    std::vector<IntakeProcessed> entries;
    std::vector<IntakeEmailRow> rows;
    std::map<std::string, std::int64_t> documents;
    bool busy = false;
    std::optional<std::pair<std::size_t, std::size_t>> shownProgress;
    QTimer redraw;
};

} // namespace qor
