// The documents area's columns over a real library.

#include "AppTasks.h"
#include "DocumentsList.h"
#include "ImportQueueModel.h"
#include "LibraryRows.h"
#include "TestSupport.h"

#include <ImportBatch.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

namespace qor {
namespace {

// The first wait lets the model go idle with its library still open, and only then do the view and
// the library go away.
TEST(DocumentsListTest, EveryColumnTitleFitsAtTheStartingWidths) {
    test::app();
    test::clearSettings();
    auto store = test::makeLibraryStore();
    AppTasks::shared().openLibrary(store);
    {
        // The closing brace destroys the list and then the model, in reverse order of declaration,
        // before the library closes. The list is given a pointer to the model, so it must be
        // declared after it.
        ImportQueueModel model(store, std::make_shared<ImportBatch>(), nullptr);
        DocumentsList list(&model, nullptr);
        list.resize(900, 600);
        list.show();
        QHeaderView* header = list.list()->header();
        for (int column = LibraryRows::type; column < LibraryRows::columnTotal; ++column)
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
        ASSERT_TRUE(test::waitFor([&] { return !model.busy(); }, 10000));
    }
    // wait() succeeds on a signal that arrives while it runs, so this also expects the close to
    // finish later, through the event loop, within five seconds.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(5000));
}

} // namespace
} // namespace qor
