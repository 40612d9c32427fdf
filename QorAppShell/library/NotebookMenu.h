#pragma once

// The "Add to Notebook" menu for chosen documents: every notebook of the library, most recently
// changed first and ticked when it already holds all of the documents, then "New Notebook…". The
// menu changes nothing itself: the owner acts on the choice. The notebooks are read on the
// library's worker when the menu is made, so it shows "Loading…" for that moment.

#include <records/Notebook.h>

#include <QMenu>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

class NotebookMenu : public QMenu {
    Q_OBJECT
public:
    // No notebook: make a new one. holdsAll is the tick the chosen item showed.
    using Pick = std::function<void(const std::optional<Notebook>& notebook, bool holdsAll)>;

    NotebookMenu(std::vector<std::int64_t> documents, Pick pick, QWidget* parent = nullptr);
    bool loaded() const { return filled; }

    // Puts the documents into the notebook, making it first when create is set, and gives the
    // summary to show. Blocks; runs on the library's worker. The store's errors pass through; a
    // notebook made before a failure stays.
    static std::string addDocuments(const std::vector<std::int64_t>& documents, std::int64_t notebook, bool create,
                                    const std::string& name, ImportStore& store);
    // "Untitled Notebook" for a name of nothing but spaces and tabs; other names trimmed of those.
    static std::string shownName(const std::string& name);

signals:
    void loadedChanged();

private:
    void fill(const std::vector<Notebook>& notebooks, const std::set<std::int64_t>& holding);

    std::vector<std::int64_t> documents;
    Pick pick;
    bool filled = false;
};

} // namespace qor
