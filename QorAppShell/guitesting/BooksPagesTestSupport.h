#pragma once

// A real library opened for the books' pages, its home currency the US dollar, and its accounts
// found by code.

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace qor::test {

class BooksPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
        store = makeLibraryStore();
        LibraryLock::shared().open(store);
        for (const LedgerAccount& account : store->chart().accounts()) byCode[account.code] = account.id;
    }
    void TearDown() override {
        HomeCurrency::setCachedCode(std::nullopt);
        if (!AppTasks::shared().hasLibrary()) return;
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(5000));
    }

    std::shared_ptr<ImportStore> store;
    std::map<std::string, std::int64_t> byCode;
};

} // namespace qor::test
