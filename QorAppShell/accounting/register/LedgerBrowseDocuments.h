#pragma once

// Browse All of the transaction detail sheet: a searchable list of the library's saved documents,
// those dated closest to the transaction first, from which one is picked to attach. It writes
// nothing: the pick goes to its opener.

#include <ledger/LedgerTransaction.h>
#include <store/documents/LibraryRow.h>

#include <QFrame>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qor {

class LoadedView;

// The saved rows ordered by distance from the day, nearest first; rows without a readable day, or
// all rows when the day is none or unreadable, keep the store's order after the dated ones.
std::vector<LibraryRow> attachCandidates(std::vector<LibraryRow> rows, const std::optional<std::string>& day);

class LedgerBrowseDocuments : public QFrame {
    Q_OBJECT
public:
    LedgerBrowseDocuments(LedgerTransaction txn, std::function<void(std::int64_t)> pick, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search; }
    QListWidget* list() const { return rowsList; }
    QPushButton* attachButton() const { return attach; }
    LoadedView* loaded() const { return area; }
    // The ids listed, in order; empty while loading or failed.
    std::vector<std::int64_t> listedIDs() const;
    QString emptyText() const;
    bool isLoading() const { return pending; }

    void load();
    void submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRows(const std::vector<LibraryRow>& rows);
    void finish(std::int64_t id);

    LedgerTransaction txn;
    std::function<void(std::int64_t)> pick;
    QLineEdit* search;
    LoadedView* area;
    QListWidget* rowsList;
    QWidget* emptyLine;
    QWidget* content = nullptr;
    QPushButton* attach;
    QObject loads;
    bool pending = false;
    bool picked = false;
};

} // namespace qor
