/*
 * Fills a menu with the library's notebooks once a read on the worker has come back, and holds the
 * store work that adds documents to one. The constructor shows a placeholder and asks for the
 * listing; the answer goes to fill, which replaces the placeholder and announces it. A click only
 * calls the owner's callback. addDocuments is static and shares no state with the menu.
 */
#include "library/NotebookMenu.h"

#include "appcore/AppTasks.h"

#include <store/ImportStore.h>
#include <store/records/NotebookStore.h>
#include <services/Inflected.h>

namespace qor {
namespace {

struct Listing {
    std::vector<Notebook> notebooks;
    std::set<std::int64_t> holding;
};

// Either read may fail on its own (the library locking under it): the menu then lists fewer.
Listing readListing(ImportStore& store, const std::vector<std::int64_t>& documents) {
    Listing listing;
    // Caught apart from the read below, so losing the ticks still leaves the names.
    try {
        listing.holding = store.notebooks().notebooksHolding({documents.begin(), documents.end()});
    } catch (const std::exception&) {}
    try {
        listing.notebooks = store.notebooks().notebooks();
    } catch (const std::exception&) {}
    return listing;
}

} // namespace

NotebookMenu::NotebookMenu(std::vector<std::int64_t> d, Pick p, QWidget* parent)
    : QMenu(QStringLiteral("Add to Notebook"), parent), documents(std::move(d)), pick(std::move(p)) {
    setObjectName(QStringLiteral("documents.notebookMenu"));
    addAction(QStringLiteral("Loading\u2026"))->setEnabled(false);
    // The work carries its own copy of the ids, so the worker never reads the menu's members.
    AppTasks::shared().library(
        this, [documents = documents](ImportStore& store) { return readListing(store, documents); },
        [this](const Outcome<Listing>& outcome) {
            // A failed read still fills the menu, with no notebooks, so the placeholder goes and a
            // new notebook can be chosen.
            fill(outcome.ok() ? outcome.value().notebooks : std::vector<Notebook>{},
                 outcome.ok() ? outcome.value().holding : std::set<std::int64_t>{});
        });
}

void NotebookMenu::fill(const std::vector<Notebook>& notebooks, const std::set<std::int64_t>& holding) {
    clear();
    for (const Notebook& notebook : notebooks) {
        auto* item = addAction(QString::fromStdString(notebook.name));
        const bool holdsAll = holding.contains(notebook.id);
        item->setCheckable(true);
        item->setChecked(holdsAll);
        // The tick shows the store's state; the choice only reports it.
        connect(item, &QAction::triggered, this, [this, item, notebook, holdsAll] {
            // Qt has already flipped a checkable item when triggered arrives, so the tick is put
            // back before the owner hears of it.
            item->setChecked(holdsAll);
            pick(notebook, holdsAll);
        });
    }
    addSeparator();
    auto* create = addAction(QStringLiteral("New Notebook\u2026"));
    create->setObjectName(QStringLiteral("documents.newNotebook"));
    connect(create, &QAction::triggered, this, [this] { pick(std::nullopt, false); });
    filled = true;
    emit loadedChanged();
}

std::string NotebookMenu::shownName(const std::string& name) {
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return "Untitled Notebook";
    // For two spaces, "Tax" and a tab, first is 2 and the last kept index 4, so 3 characters stay.
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

std::string NotebookMenu::addDocuments(const std::vector<std::int64_t>& documents, std::int64_t notebook, bool create,
                                       const std::string& name, ImportStore& store) {
    const std::string shown = shownName(name);
    const std::int64_t target = create ? store.notebooks().createNotebook(shown) : notebook;
    std::set<std::int64_t> held;
    // Read before the adding below; afterwards the new documents would count as held already.
    for (const NotebookSource& source : store.notebooks().notebookSources(target)) held.insert(source.id);
    const std::int64_t unfit = store.notebooks().addNotebookSources(documents, target);
    std::set<std::int64_t> fresh;
    for (std::int64_t id : documents)
        if (!held.contains(id)) fresh.insert(id);
    // Documents 1, 2, 2 and 3 with 1 already held make fresh {2, 3}; with one unfit, the summary
    // says 1 was added.
    const auto added = static_cast<long long>(fresh.size()) - unfit;
    std::string summary = inflected("Added ^[%lld document](inflect: true) to \u201c", added) + shown + "\u201d.";
    if (unfit > 0)
        summary +=
            " " + std::to_string(unfit) + " didn't fit: a notebook holds " + std::to_string(Notebook::maxSources) + ".";
    return summary;
}

} // namespace qor

#include "moc_NotebookMenu.cpp"
