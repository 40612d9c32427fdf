// The bill set at size: bench_bills [bills...] loads 1,000 and 5,000 bills (by default) beside
// 20,000 statement lines, with their cards, items, states, vendor terms and receipts, and counts
// the statements the load runs; the reference reads the same tables whole through the sqlite3 C
// API on the same connection.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "appcore/AppTasks.h"
#include "accounting/payables/BillsPage.h"
#include "accounting/payables/PayablesBill.h"

#include <base/HomeCurrency.h>
#include <store/documents/DocumentStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/books/BookRecordStore.h>
#include <store/money/DueEventStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sqlite3.h>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Fills a fresh library for each size, then times three things in it: loading the bills against a
// raw read of the tables, reloading the bills page, and turning its pages against filling a plain
// table. The load is measured directly on the store, which is then handed to the task layer for
// the page measurements. Widgets are destroyed and the library closed before the next size begins.
// Figures are medians, with the first round of each measurement left out.
constexpr int runs = 7;
constexpr int statementLines = 20000;
constexpr int vendorCount = 200;

std::string vendorName(int i) { return "Lieferant " + std::to_string(i) + " M\u00fcller GmbH"; }

// Month and day step together, so 13 gives 2026-02-14. The day stays within 28, which makes the
// date valid in each month, and the dates repeat after 84 steps.
std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    return text;
}

// Takes a document through the store's steps from adding to finished and returns its id. The first
// argument is the name padded with "f" to a multiple of 64 characters: a name of 15 gets 49 more.
// Different file names therefore give different keys.
std::int64_t saveDocument(ImportStore& store, const std::string& name, const DocumentCard& card) {
    store.documents().addDocument(name + std::string(64 - name.size() % 64, 'f'), name, 1000, "reading", "bench", {});
    // The highest id is that of the document just added, which holds because fill adds its
    // documents one after another.
    const std::int64_t id = store.database().withConnection(
        [](const SQLConnection& c) { return *c.query("SELECT max(id) FROM documents")[0][0].intValue(); });
    store.documents().savePage(id, 0, "page one", std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    store.documents().setPageCount(1, id);
    store.chunks().saveIndex(card, {}, {}, std::nullopt, id, 1.0);
    store.documents().finishDocument(id);
    return id;
}

void fill(ImportStore& store, int bills) {
    // Statements of 500 lines each; some lines pay bills of the same amount.
    for (int s = 0; s < statementLines / 500; ++s) {
        DocumentCard card;
        card.type = DocumentKind::bankStatement;
        card.currency = "USD";
        card.issuer = "Sparkasse";
        card.date = CardDay::fromText(day(s));
        for (int l = 0; l < 500; ++l) {
            const int i = s * 500 + l;
            CardTransaction line;
            line.merchant = vendorName(i % vendorCount);
            line.cents = 1000 + (i * 37) % 90000;
            line.kind = i % 3 == 0 ? CardTransaction::Kind::bill : CardTransaction::Kind::purchase;
            line.date = CardDay::fromText(day(i));
            card.transactions.push_back(line);
        }
        saveDocument(store, "Kontoauszug " + std::to_string(s) + ".pdf", card);
    }
    // Saves a record for every fourth vendor. Since 200 is divisible by 4, these are the vendors
    // of the bills whose number is divisible by 4, which are invoices without a due date of their
    // own.
    for (int v = 0; v < vendorCount; v += 4)
        store.bookRecords().saveVendor(Vendor{0, vendorName(v), std::nullopt, 30, false, true});
    for (int b = 0; b < bills; ++b) {
        DocumentCard card;
        card.type = b % 2 ? DocumentKind::utilityBill : DocumentKind::invoice;
        card.currency = "USD";
        card.issuer = vendorName(b % vendorCount);
        card.date = CardDay::fromText(day(b));
        card.totalCents = 1000 + (b * 37) % 90000;
        // Odd bills carry a due date; even ones leave it empty, so both cases are loaded in equal
        // number.
        if (b % 2) card.dueDate = CardDay::fromText(day(b + 1));
        card.reference = "RE-" + std::to_string(b);
        // The two amounts add up to the total. The total is at least 1000, so the first is never
        // below 500.
        card.items = {{"Leistung", 2, *card.totalCents - 500, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt},
                      {"Grundpreis", std::nullopt, 500, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt}};
        // One bill in four also lists a transaction with its own issuer, amount and date, so the
        // load meets bill lines inside the bills as well as in the statements.
        if (b % 4 == 0) {
            CardTransaction own;
            own.merchant = card.issuer;
            own.cents = *card.totalCents;
            own.kind = CardTransaction::Kind::bill;
            own.date = card.date;
            card.transactions.push_back(own);
        }
        const std::int64_t id = saveDocument(store, "Rechnung " + std::to_string(b) + ".pdf", card);
        // The paid mark and the event state below are filed under the document id and this day:
        // the due date if there is one, otherwise the bill's date. Bill 1 is due on 2026-03-03,
        // and bill 2, without a due date, is dated the same day.
        const std::string key = card.dueDate.value_or(*card.date).text();
        if (b % 5 == 1) store.dueEvents().markBillPaid(true, id, key);
        if (b % 5 == 2) {
            EventState state(EventStatus::pending);
            // Records a payment of 500 against a total of at least 1000, so the bill is only
            // partly paid: bill 2 has a total of 1074.
            state.recorded = EventPayment{"", key, 500};
            store.dueEvents().saveEventState(state, {id, key}, std::nullopt);
        }
        // One bill in ten gets a receipt with the same issuer, date and total, saved as a document
        // of its own.
        if (b % 10 == 3) {
            DocumentCard receipt;
            receipt.type = DocumentKind::receipt;
            receipt.currency = "USD";
            receipt.issuer = card.issuer;
            receipt.date = card.date;
            receipt.totalCents = card.totalCents;
            saveDocument(store, "Beleg " + std::to_string(b) + ".pdf", receipt);
        }
    }
}

// Trace callback for sqlite3_trace_v2. The second argument is the counter given at registration,
// which must stay alive until the trace is switched off.
int countStatement(unsigned, void* count, void*, void*) {
    ++*static_cast<std::int64_t*>(count);
    return 0;
}

// Every column of every row of the tables the bills are made of, stepped by hand.
std::int64_t rawTables(LibraryDatabase& database) {
    return database.withConnection([](const SQLConnection& c) {
        std::int64_t sink = 0;
        for (const char* table : {"documents", "cards", "card_items", "transactions", "event_states", "bank_imports"}) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(c.pointer, (std::string("SELECT * FROM ") + table).c_str(), -1, &statement, nullptr);
            const int columns = sqlite3_column_count(statement);
            // Asking for the byte count makes SQLite produce each value, numbers being converted
            // to text, so no column is skipped. The sum gives the loop a result to return.
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int i = 0; i < columns; ++i) sink += sqlite3_column_bytes(statement, i);
            sqlite3_finalize(statement);
        }
        return sink;
    });
}

// Posted layouts and paints run, so a figure holds what the window does before it shows the rows.
void settle() {
    // Handling one event can post others, such as a layout that asks for a paint, so a single
    // round may not be enough. The fixed count also keeps this from waiting on events that never
    // stop.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Turning to another page of 50 bills until its rows are laid out and painted.
double pageTurned(BillsPage& page, int number) {
    const auto start = Clock::now();
    page.setPage(number);
    settle();
    return millisecondsSince(start);
}

// The same texts, 50 rows of seven columns, into a plain table view of the same size.
double plainFilled(QTableView& view, const std::vector<PayablesBill>& bills) {
    const auto start = Clock::now();
    auto* model = new QStandardItemModel(static_cast<int>(bills.size()), 7, &view);
    int r = 0;
    for (const PayablesBill& bill : bills) {
        const QStringList cells = {QString::fromStdString(bill.ref),
                                   QString::fromStdString(bill.vendor),
                                   QString::fromStdString(bill.date.value_or("")),
                                   QString::fromStdString(bill.dueDay().value_or("")),
                                   QString::number(bill.totalCents),
                                   QString::number(bill.balanceCents()),
                                   QStringLiteral("Unpaid")};
        for (int c = 0; c < 7; ++c) model->setItem(r, c, new QStandardItem(cells[c]));
        ++r;
    }
    // A view does not delete the model it gives up, and as a child of the view the old one would
    // live as long as the view. It is fetched before the switch and is null on the first call.
    QAbstractItemModel* old = view.model();
    view.setModel(model);
    if (old) old->deleteLater();
    settle();
    return millisecondsSince(start);
}

// From a reload to the filled table of the Bills section.
double pageShown(qor::BillsPage& page) {
    QEventLoop loop;
    const auto connection = QObject::connect(&page, &qor::BillsPage::loadFinished, &loop, &QEventLoop::quit);
    // Ends the wait after two minutes if the signal does not come; the time returned is then about
    // that long.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    page.reload();
    loop.exec();
    QObject::disconnect(connection);
    return millisecondsSince(start);
}

void measure(int bills) {
    BenchLibrary library("bills");
    const auto filled = Clock::now();
    fill(*library.store, bills);
    std::cout << bills << " bills and " << statementLines << " statement lines saved in " << millisecondsSince(filled)
              << " ms\n";
    std::vector<double> load, raw;
    std::int64_t statements = 0, sink = 0;
    std::size_t shown = 0;
    for (int run = 0; run < runs + 1; ++run) {
        // Statements are counted during the first timed load only, so the figure is for one load.
        // The trace is removed before rawTables runs, which keeps the reference's own statements
        // out of it.
        if (run == 1)
            library.database->withConnection([&](const SQLConnection& c) {
                sqlite3_trace_v2(c.pointer, SQLITE_TRACE_STMT, countStatement, &statements);
            });
        auto start = Clock::now();
        shown = loadPayablesBills(*library.store).size();
        const double loaded = millisecondsSince(start);
        if (run == 1)
            library.database->withConnection(
                [&](const SQLConnection& c) { sqlite3_trace_v2(c.pointer, 0, nullptr, nullptr); });
        start = Clock::now();
        sink += rawTables(*library.database);
        const double read = millisecondsSince(start);
        if (run == 0) continue; // the first run warms the page cache for both
        load.push_back(loaded);
        raw.push_back(read);
    }
    std::cout << bills << " bills (" << shown << " after copies): load " << median(load) << " ms in " << statements
              << " statements, whole tables through the sqlite3 C API " << median(raw) << " ms, ratio "
              << median(load) / median(raw) << " (" << sink % 10 << ")\n";

    // Ownership moves out of library into a shared pointer handed to the task layer. The local
    // pointer is declared after library and so is released before library is destroyed.
    std::shared_ptr<ImportStore> store(library.store.release());
    AppTasks::shared().openLibrary(store);
    std::vector<double> page, turn, plain;
    {
        BillsPage section({});
        section.resize(1280, 900);
        section.show();
        // The first load after showing the page is waited for but not recorded; the three that
        // follow are.
        pageShown(section);
        for (int run = 0; run < 3; ++run) page.push_back(pageShown(section));
        settle();
        QTableView reference;
        reference.resize(1232, 900);
        reference.show();
        const std::vector<PayablesBill> shown = section.shownBills();
        // Rounds up, so 120 bills at 50 a page make three pages.
        const int pages = static_cast<int>(shown.size() + BillsPage::pageSize - 1) / BillsPage::pageSize;
        // Page numbers cycle from 1 to the last and leave out page 0: three pages give 1, 2, 1, 2.
        // The check for more than one page also keeps the remainder below from dividing by zero.
        for (int run = 0; run < 2 * runs + 1 && pages > 1; ++run) {
            const int number = 1 + run % (pages - 1);
            const double turned = pageTurned(section, number);
            const auto first = shown.begin() + std::ptrdiff_t(number) * BillsPage::pageSize;
            // The last page may be short: with 120 bills, page 2 starts at bill 100 and takes the
            // 20 that are left.
            const double filled = plainFilled(
                reference, std::vector<PayablesBill>(
                               first, first + std::min<std::ptrdiff_t>(BillsPage::pageSize, shown.end() - first)));
            if (run == 0) continue;
            turn.push_back(turned);
            plain.push_back(filled);
        }
    }
    // Closed rather than finished: the task layer takes the next size's library too.
    {
        QEventLoop loop;
        // Connected before the close is requested, so the signal cannot be missed. The loop then
        // holds this size back until the library is closed, and only after that can the next one
        // be opened.
        QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, &loop, &QEventLoop::quit);
        AppTasks::shared().closeLibrary();
        loop.exec();
    }
    std::cout << std::flush << bills << " bills: reload to the filled Bills table " << median(page) << " ms, "
              << median(page) / median(load) << "x the load alone\n";
    std::cout << bills << " bills: a page of " << BillsPage::pageSize << " bills filled and painted " << median(turn)
              << " ms, the same texts in a plain table view " << median(plain) << " ms, ratio "
              << median(turn) / median(plain) << "\n";
    library.store.reset();
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first. With offscreen the widgets lay out and paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::cout << std::unitbuf;
    // Matches the currency on each generated card, and is set before the first library is filled.
    HomeCurrency::setCachedCode(std::string("USD"));
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 5000};
    for (int bills : sizes) measure(bills);
    return 0;
}
