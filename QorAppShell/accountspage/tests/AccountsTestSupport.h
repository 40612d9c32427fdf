/*
 * Supplies two kinds of test data: events and accounts built in memory around a fixed noon, so
 * that day limits never move, and statements saved to an opened library with dates counted back
 * from the real today. In the library fixture, shown() has to run before row() or ids(), which
 * read the tab it creates, and that tab reports each document it is asked to open into opened.
 * Both fixtures set the cached home currency to dollars and clear it afterwards, because it would
 * otherwise carry over into later tests.
 */
#pragma once

// What the Accounts tab's tests share: accounts and events by day, and a real library with three
// companies' statements and the tab shown over it.

#include "accountspage/CalendarAccountRow.h"
#include "accountspage/CalendarAccountsTab.h"

#include "appcore/LibraryChanges.h"
#include "guitesting/OpenedLibraryTest.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/TestSupport.h"
#include "states/LoadedView.h"

#include <base/HomeCurrency.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>

#include <QDate>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor::test {

inline const QDateTime now(QDate(2025, 6, 15), QTime(12, 0));

// The day is stored as given and not checked, so that tests can also pass text that is no date.
inline CalendarEvent dueIn(const QString& day, const std::string& cardType = "utility_bill", std::int64_t id = 1) {
    CalendarEvent event;
    event.id = id;
    event.title = "Event " + day.toStdString();
    event.cardType = cardType;
    event.dueDate = day.toStdString();
    return event;
}

// Counted from now: -1 gives 2025-06-14 and 31 gives 2025-07-16.
inline CalendarEvent dueInDays(int days, const std::string& cardType = "utility_bill", std::int64_t id = 1) {
    return dueIn(now.date().addDays(days).toString(Qt::ISODate), cardType, id);
}

// The id joins type and institution as given, such as "checking:Maple Bank"; the ids of accounts
// read from the library are in lower case.
inline CalendarAccount account(const std::string& institution, const std::string& type = "checking") {
    CalendarAccount a;
    a.id = type + ":" + institution;
    a.institution = institution;
    a.type = type;
    a.status = CalendarAccount::Status::active;
    return a;
}

struct HomeDollars : ::testing::Test {
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

using Merges = std::vector<std::pair<std::string, std::string>>;

class AccountsTabTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        // Needs the store, which is why the base class's SetUp runs first.
        LibraryChanges::shared().follow(*store);
        const QDate today = QDate::currentDate();
        maple = statement("maple-may.pdf", "bank_statement", "Maple Bank", today.addDays(-20), "DE44 1234", 512'345);
        // The newest Maple statement closes at 0, which has to show as a balance, unlike the
        // missing one of the next two.
        mapleJune = statement("maple-june.pdf", "bank_statement", "Maple Bank", today.addDays(-5), "DE44 1234", 0);
        // Old enough for the account to count as having no recent documents.
        birch = statement("birch.pdf", "bank_statement", "Birch Bank", today.addDays(-400), "9876", std::nullopt);
        power = statement("power.pdf", "utility_bill", "City Power", today.addDays(-3), "", std::nullopt);
    }
    void TearDown() override {
        // Destroys the tab, a child of the window, while the library it reads is still open.
        window.reset();
        HomeCurrency::setCachedCode(std::nullopt);
        if (!AppTasks::shared().hasLibrary()) return;
        // Has to come before the base class's TearDown, as it still uses the store; the reverse of
        // the order in SetUp.
        LibraryChanges::shared().stopFollowing(*store);
        OpenedLibraryTest::TearDown();
    }

    // Saves a one-statement document and returns the id that tests then use for events and expect
    // in opened.
    std::int64_t statement(const std::string& name, const std::string& type, const std::string& institution,
                           const QDate& date, const std::string& number, std::optional<std::int64_t> closing) {
        DocumentCard card;
        card.type = DocumentKind::namedOrOther(type);
        card.date = CardDay::fromText(date.toString(Qt::ISODate).toStdString());
        card.issuer = institution;
        card.currency = "USD";
        card.summary = institution + " statement of " + card.date->text();
        // Creates the statement first, since the lines below write through it.
        card.statement = CardStatement{};
        card.statement->institution = institution;
        // An empty number means the statement has none, which is not the same as an empty text
        // being stored.
        if (!number.empty()) card.statement->accountNumber = number;
        card.statement->closingCents = closing;
        return savedCard(*store, name, card);
    }
    // Each pair is the merged account and the one it went into, sorted by the former so that the
    // order of merging does not matter.
    Merges merges() {
        Merges out;
        for (const SQLRow& row : store->database().withConnection([](const SQLConnection& c) {
                 return c.query("SELECT account, into_account FROM account_merges ORDER BY account");
             }))
            out.emplace_back(*row[0].textValue(), *row[1].textValue());
        return out;
    }
    // Each call builds a new window, and replacing the old one destroys its tab, so references
    // from an earlier call end there.
    CalendarAccountsTab& shown() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        tab = new CalendarAccountsTab(AppTasks::shared(), [this](std::int64_t id) { opened.push_back(id); });
        layout->addWidget(tab);
        window->resize(1000, 760);
        window->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(waitFor([this] { return tab->isLoaded(); }, 10000));
        return *tab;
    }
    // Searches the tab's present rows and returns null when a filter or a merge has left none with
    // this id.
    CalendarAccountRow* row(const std::string& id) {
        for (CalendarAccountRow* r : tab->rows())
            if (r->account().id == id) return r;
        return nullptr;
    }
    // Waits for the reload a change starts.
    bool reloaded(const std::function<bool()>& condition) {
        // Allows ten seconds, as the reload runs over a real library.
        return waitFor([&] { return condition(); }, 10000);
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const CalendarAccount& a : tab->accounts()) out.push_back(a.id);
        return out;
    }

    std::int64_t maple = 0, mapleJune = 0, birch = 0, power = 0;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, so it is valid only as long as the window is.
    CalendarAccountsTab* tab = nullptr;
    std::vector<std::int64_t> opened;
};

} // namespace qor::test
