#pragma once

// Window tests over a real library store, opened on the task layer before each test and closed
// again after it.

#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace qor::test {

class OpenedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        resetShellState();
        store = makeLibraryStore();
        AppTasks::shared().openLibrary(store);
    }
    void TearDown() override {
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(5000));
    }

    std::shared_ptr<ImportStore> store;
};

} // namespace qor::test
