// A search typed in the library list over a real library: its matches are read among the rows the
// list holds, beside the library's lane and its writes; rows that commits change while they are read
// show among them as a whole reload has them; a search typed over it and a cleared search leave
// nothing of it behind.

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "library/ImportQueueModel.h"
#include "library/tests/ListedRows.h"
#include "guitesting/TestSupport.h"

#include <base/Chunker.h>
#include <cards/DocumentCard.h>
#include <documents/ImportBatch.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>

namespace qor {
namespace {

std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& row : texts) text += row + "; ";
    return text;
}

using test::shownRows;

// One of the library's lanes held by a job of its own until let go, so that what is asked of the lane
// meanwhile waits for it.
class HeldLane {
public:
    enum Lane { library, reads };
    explicit HeldLane(Lane lane) {
        auto job = [go = go](ImportStore&) {
            go.wait();
            return 0;
        };
        auto ignore = [](const Outcome<int>&) {};
        if (lane == library)
            AppTasks::shared().library(&owner, job, ignore);
        else
            AppTasks::shared().libraryRead(&owner, job, ignore);
    }
    ~HeldLane() { letGo(); }
    void letGo() {
        if (!done) release.set_value();
        done = true;
    }

private:
    QObject owner;
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    bool done = false;
};

class TypedSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        test::clearSettings();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        LibraryChanges::shared().follow(*store);
        for (const char* name : {"water.pdf", "gas.pdf", "rent.pdf", "notes.pdf"}) id[name] = addDocument(name);
        index(id["rent.pdf"], "The water meter was read in March.");
        model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), nullptr);
        settle(*model);
    }
    void TearDown() override {
        model.reset();
        LibraryChanges::shared().stopFollowing(*store);
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }

    static void settle(const ImportQueueModel& m) {
        ASSERT_TRUE(test::waitFor([&] { return !m.busy() && !m.searchingByMeaning(); }, 60000))
            << "the model's store work never ended";
    }
    std::int64_t addDocument(const std::string& name) {
        char sha[65];
        std::snprintf(sha, sizeof sha, "%064x", ++documents);
        EXPECT_TRUE(store->documents().addDocument(sha, name, 10, "queued", "test", {}));
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    void index(std::int64_t document, const std::string& text) {
        const std::vector<Chunk> chunks = Chunker::chunks(text, "");
        DocumentCard card;
        card.type = DocumentKind::letter;
        store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, document,
                                  1.5);
    }
    void rename(std::int64_t document, const std::string& name) {
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE documents SET name = ?1 WHERE id = ?2", {name, document});
        });
    }
    bool holdsStoredRows() const { return test::holdsStoredRows(*store, *model); }
    // What a model opened now shows for the query, every row read from the store.
    std::vector<std::string> wholeReload(const QString& query) {
        ImportQueueModel whole(store, std::make_shared<ImportBatch>(), nullptr);
        whole.setQuery(query);
        settle(whole);
        return shownRows(whole);
    }

    std::shared_ptr<ImportStore> store;
    std::unique_ptr<ImportQueueModel> model;
    std::map<std::string, std::int64_t> id;
    int documents = 0;
};

// Each commit lands while the typed search's matches wait for the read lane, so that the rows it
// changes reach the whole list before the matches come, read among the rows as they were when the
// search was typed. Once they come, the list shows what a whole reload shows, and the rows no commit
// named are still the objects read before: nothing read every row again.
TEST_F(TypedSearchTest, RowsCommittedWhileTheMatchesAreReadShowAmongThem) {
    const struct {
        const char* step;
        const char* before; // the search shown as the other is typed
        const char* typed;
        std::function<std::set<std::int64_t>()> commit; // the documents whose rows it changes
    } steps[] = {
        {"a new row that matches by its name", "", "water",
         [&] { return std::set{id["water bill.pdf"] = addDocument("water bill.pdf")}; }},
        {"a new row whose text matches", "", "water",
         [&] {
             id["boiler.pdf"] = addDocument("boiler.pdf");
             index(id["boiler.pdf"], "The water boiler was serviced.");
             return std::set{id["boiler.pdf"]};
         }},
        {"a row that stops matching, typed over other matches", "gas", "water",
         [&] {
             rename(id["water.pdf"], "paid.pdf");
             return std::set{id["water.pdf"]};
         }},
        {"a row whose text no longer matches", "", "water",
         [&] {
             index(id["rent.pdf"], "Paid in full.");
             return std::set{id["rent.pdf"]};
         }},
        {"a deleted row, typed over other matches", "rent", "water",
         [&] {
             store->duplicates().deleteDocument(id["water bill.pdf"]);
             return std::set{id["water bill.pdf"]};
         }},
        {"a new row that matches, typed again over its own matches", "water", "water",
         [&] { return std::set{id["water heater.pdf"] = addDocument("water heater.pdf")}; }},
    };
    for (const auto& step : steps) {
        if (model->query() != QLatin1String(step.before)) {
            model->setQuery(QString::fromUtf8(step.before));
            settle(*model);
        }
        const std::vector<LibraryRowList::Row> before = model->wholeRows().shared();
        HeldLane reads(HeldLane::reads);
        model->setQuery(QString::fromUtf8(step.typed));
        const std::set<std::int64_t> touched = step.commit();
        ASSERT_TRUE(test::waitFor([&] { return holdsStoredRows(); }, 60000))
            << step.step << ": the commit's rows never reached the whole list";
        if (!*step.before) {
            EXPECT_EQ(model->rows().size(), model->wholeRows().size())
                << step.step << ": the list shows every row as it was while the matches are read";
        }
        reads.letGo();
        settle(*model);
        const std::vector<std::string> reloaded = wholeReload(QString::fromUtf8(step.typed));
        EXPECT_EQ(shownRows(*model), reloaded)
            << step.step << ": " << joined(shownRows(*model)) << " against " << joined(reloaded);
        const auto [kept, same] = test::rowsKept(before, *model, touched);
        EXPECT_GT(kept, 0u) << step.step;
        EXPECT_EQ(same, kept) << step.step << ": " << same << " of the " << kept
                              << " rows no commit named are the objects read before";
    }
}

// A search typed over one still on its way, or the search cleared, is what the list shows; the
// older one's matches never do, not even for a moment.
TEST_F(TypedSearchTest, OnlyTheNewestSearchIsShownAndAClearedOneShowsEveryRow) {
    const std::vector<std::string> everyRow = shownRows(*model);
    const std::vector<std::string> rent = wholeReload(QStringLiteral("rent"));
    const std::vector<std::string> water = wholeReload(QStringLiteral("water"));
    ASSERT_NE(rent, water);
    ASSERT_NE(water, everyRow);
    std::vector<std::vector<std::string>> seen;
    QObject::connect(model.get(), &ImportQueueModel::rowsChanged, model.get(),
                     [&] { seen.push_back(shownRows(*model)); });
    const struct {
        const char* step;
        std::vector<const char*> typed;
        const std::vector<std::string>& shows;
    } steps[] = {
        {"a search typed over another", {"water", "rent"}, rent},
        {"a search cleared while it is read", {"water", ""}, everyRow},
        {"the same search typed twice", {"water", "water"}, water},
        {"a search cleared once shown", {""}, everyRow},
    };
    for (const auto& step : steps) {
        seen.clear();
        {
            HeldLane reads(HeldLane::reads);
            for (const char* text : step.typed) model->setQuery(QString::fromUtf8(text));
        }
        settle(*model);
        EXPECT_EQ(shownRows(*model), step.shows) << step.step << ": " << joined(shownRows(*model));
        for (const std::vector<std::string>& rows : seen)
            EXPECT_TRUE(rows == step.shows || rows == everyRow) << step.step << ": the list showed " << joined(rows);
    }
    // Cleared after a commit, the list holds the committed row without a read of every row.
    model->setQuery(QStringLiteral("water"));
    settle(*model);
    const std::vector<LibraryRowList::Row> before = model->wholeRows().shared();
    const std::int64_t tax = addDocument("tax.pdf");
    ASSERT_TRUE(test::waitFor([&] { return holdsStoredRows(); }, 60000)) << "the commit's row never came";
    settle(*model);
    model->setQuery(QString());
    settle(*model);
    EXPECT_EQ(shownRows(*model), wholeReload(QString())) << joined(shownRows(*model));
    EXPECT_EQ(test::rowsKept(before, *model, {tax}).second, before.size()) << "the rows were read again";
    // A read of every row overtaken by another refresh leaves the next search to the rows held.
    model->refresh(true);
    model->refresh(false);
    settle(*model);
    const std::vector<LibraryRowList::Row> reread = model->wholeRows().shared();
    model->setQuery(QStringLiteral("water"));
    settle(*model);
    EXPECT_EQ(shownRows(*model), water);
    EXPECT_EQ(test::rowsKept(reread, *model).second, reread.size()) << "the search read every row again";
}

// The matches come while the library's lane, which the importer writes through, is busy: the
// search waits for none of its work, and none of it waits for the search.
TEST_F(TypedSearchTest, ASearchsMatchesComeWhileTheLibrarysLaneIsBusy) {
    const std::vector<std::string> water = wholeReload(QStringLiteral("water"));
    HeldLane lane(HeldLane::library);
    model->setQuery(QStringLiteral("water"));
    EXPECT_TRUE(test::waitFor([&] { return shownRows(*model) == water; }, 60000))
        << "the list shows " << joined(shownRows(*model)) << " against " << joined(water);
    lane.letGo();
    settle(*model);
    EXPECT_EQ(shownRows(*model), water);
}

} // namespace
} // namespace qor
