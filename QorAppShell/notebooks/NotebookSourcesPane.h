#pragma once

// The notebook's sources column: each source with its switch, a Find and an Except field that pick
// sources by whole words (a rule never hides a source, it dims the others), what to do with all
// sources or with the picked ones, and removal after a confirmation. Every change goes through the
// notebook model.

#include <store/documents/LibraryRow.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qor {

class NotebookModel;
class PaneHeader;

class NotebookSourcesPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 260;
    static constexpr double dimmed = 0.45;
    // The matches menu's title: "1 Source", "3 Sources".
    static QString pickedTitle(qint64 count);

    NotebookSourcesPane(NotebookModel* model, std::function<void()> add, QWidget* parent = nullptr);

    bool ruleActive() const;
    // The sources the Find and Except fields pick, worked out afresh.
    std::vector<std::int64_t> matches() const;
    QLineEdit* findField() const { return find; }
    QLineEdit* exceptField() const { return except; }
    // Asks before removing the sources; "Remove" removes them.
    void confirmRemoval(std::vector<std::int64_t> ids);
    // The library's rows have come for the sources on show.
    bool rowsLoaded() const { return rowsFor == shownIDs(); }

    // Opens a document from a source's details.
    std::function<void(std::int64_t)> openDocument;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void showRule();
    void clearRule();
    std::vector<std::int64_t> ids(bool onlyOff) const;
    std::vector<std::int64_t> shownIDs() const { return ids(false); }
    void loadLibraryRows();

    NotebookModel* model;
    PaneHeader* header;
    QPushButton* addButton;
    QLabel* busyNote;
    QWidget* emptyState;
    QWidget* findArea;
    QLineEdit* find;
    QLineEdit* except;
    QPushButton* allMenu;
    QLabel* result;
    QWidget* pickedRow;
    QPushButton* pickedMenu;
    QScrollArea* scroll;
    QWidget* list = nullptr;
    // The whole library's rows by id, read again whenever the list of sources changes.
    std::map<std::int64_t, LibraryRow> libraryRows;
    std::vector<std::int64_t> rowsFor;
    std::optional<std::vector<std::int64_t>> rowsAsked;
};

} // namespace qor
