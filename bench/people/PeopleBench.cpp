// The people pages' figures, each against its reference measured in the same run: scrolling
// 5,000 entity cards against a plain icon-mode list of the same names in the same scrolling page;
// the review's match step (suggestions, groups and the 50 rows shown) against the matcher alone,
// over 5,000 names; the entities page on a library of 10,000 documents and 5,000 names, from its
// making to its first cards, against the graph's read and build alone; and an organisation's
// profile to its loaded due dates and accounts against the calendar fetch and account load alone.
// Offscreen.

#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <accounts/CalendarAccount.h>
#include <appcore/AppTasks.h>
#include <calendar/CalendarFetch.h>
#include <people/DocumentPeople.h>
#include <people/EntitiesPage.h>
#include <people/EntityCardGrid.h>
#include <people/EntityProfileView.h>
#include <people/EntityReviewRow.h>
#include <store/cards/CardStore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using namespace qor;

// A made-up word for each number, so that names differ as a library's do; every tenth name is
// written a second way, which the matcher should find.
std::string word(std::size_t n) {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "vo", "ri", "an", "el", "zu", "po"};
    std::string w;
    // Takes the base-12 digits of n, lowest first: 59 gives 11, 4 and 0, so "po", "su", "ka" and
    // the word "Posuka". Three digits make 1,728 words, after which they repeat.
    for (int i = 0; i < 3; ++i, n /= 12) w += syllables[n % 12];
    w[0] = char(w[0] - 'a' + 'A');
    return w;
}

std::vector<EntityItem> names(std::size_t count) {
    std::vector<EntityItem> items;
    for (std::size_t i = 0; i < count; ++i) {
        EntityItem item;
        item.kind = i % 3 ? EntityKind::organization : EntityKind::person;
        // Index 9 borrows the number of index 8, so both get "Posuka Loelka" and the later one
        // adds " Services". The same happens at 19, 29 and so on.
        const std::size_t n = i % 10 == 9 ? i - 1 : i;
        item.name = word(n * 7 + 3) + " " + word(n * 13 + 5) + (i % 10 == 9 ? " Services" : "");
        // Keys of persons carry a prefix and those of organisations do not, so one name used by
        // both kinds still gives two keys.
        const std::string key = (item.kind == EntityKind::person ? "person:" : "") + EntityName::key(item.name);
        item.keys = {key};
        item.readKey = key;
        LibraryRow row;
        row.id = std::int64_t(i + 1);
        // Both parts stay in range without padding: months run from 01 to 09 and days from 10 to
        // 18. Index 10 gives 2025-02-11.
        row.date = "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 9);
        item.documents.push_back(row);
        items.push_back(item);
    }
    return items;
}

// Milliseconds to page through the whole list, one painted viewport at a time.
double scrollThrough(QScrollArea& area) {
    QScrollBar* bar = area.verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at <= bar->maximum(); at += area.viewport()->height()) {
        bar->setValue(at);
        // repaint paints before it returns, where update would only queue a paint that could be
        // merged with the next one and fall outside the timer.
        area.viewport()->repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The area owns inner, and the layout makes inner the parent of the list, so the caller has to
// delete only the returned area. Events are run before returning so that the layout is done and
// the scroll bar has its range.
QScrollArea* page(QWidget* list) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->addWidget(list);
    area->setWidget(inner);
    area->resize(1000, 800);
    area->show();
    QCoreApplication::processEvents();
    return area;
}

// There is no time limit here: the loop ends only when done() turns true, which the events it runs
// must bring about.
template <class Done>
void waitUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// 10,000 read documents from 1,000 organisations, bills with due days, receipts and statements
// with account numbers; each names one of 4,000 people: about 5,000 names in all.
void fill(BenchLibrary& library) {
    saveReadDocuments(*library.database, 10000, [](int n) {
        DocumentCard card = DocumentCard::blank();
        // Each issuer comes back every 1,000 documents and so has ten. As 1,000 leaves 1 when
        // divided by 3, those ten cover all three kinds: issuer 0 gets four invoices, three
        // receipts and three statements.
        card.issuer = word(std::size_t(n % 1000) * 7 + 3) + " " + word(std::size_t(n % 1000) * 13 + 5);
        card.date = CardDay::fromText("2025-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 9));
        card.totalCents = 1000 + n;
        switch (n % 3) {
        case 0:
            card.type = DocumentKind::invoice;
            // In this branch n % 3 is 0, so each due date falls in October 2025, on the 1st, 4th
            // or 7th.
            card.dueDate = CardDay::fromText("2025-1" + std::to_string(n % 3) + "-0" + std::to_string(1 + n % 9));
            break;
        case 1:
            card.type = DocumentKind::receipt;
            break;
        default:
            card.type = DocumentKind::bankStatement;
            // The statement has to be given a value before the next line writes into it.
            card.statement = CardStatement{};
            // The number depends on n % 1000 just as the issuer does, so all statements of one
            // issuer share one account number.
            card.statement->accountNumber = "ACCT-" + std::to_string(1000 + n % 1000);
        }
        return std::make_pair("document" + std::to_string(n) + ".pdf", card);
    });
    library.database->transaction([](const SQLConnection& c) {
        for (int n = 0; n < 4000; ++n) {
            // The first word repeats after 1,728 people, and the second changes at that very
            // point: person 0 is "Kakaka Suanka" and person 1,728 is "Kakaka Taanka". That keeps
            // all 4,000 names different.
            const std::string name = word(std::size_t(n)) + " " + word(std::size_t(n) / 1728 + 100);
            c.execute("INSERT OR IGNORE INTO entities (kind, name, name_key, created_at) VALUES ('person', ?1, ?2, 0)",
                      {name, DocumentPeople::nameKey(name, EntityKind::person)});
        }
        // Gives each document one entity by its id. With 4,000 entities numbered from 1, document
        // 4,001 goes to entity 2. The sum lands on existing rows only while entity ids have no
        // gaps, so add or delete entities with that in mind.
        c.execute(
            "INSERT OR IGNORE INTO entity_mentions SELECT (SELECT min(id) FROM entities) + d.id % (SELECT count(*) "
            "FROM entities), d.id, NULL FROM documents d");
    });
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<EntityItem> items = names(5000);

    std::vector<double> cards, plain;
    for (int run = 0; run < 5; ++run) {
        auto* grid = new EntityCardGrid;
        grid->setItems(items);
        std::unique_ptr<QScrollArea> gridPage(page(grid));
        grid->setItems(items); // laid out at the page's width
        QCoreApplication::processEvents();
        cards.push_back(scrollThrough(*gridPage));

        QStringList texts;
        for (const EntityItem& i : items) texts << QString::fromStdString(i.name);
        auto* list = new QListView;
        list->setViewMode(QListView::IconMode);
        list->setUniformItemSizes(true);
        list->setResizeMode(QListView::Adjust);
        list->setGridSize(QSize(238, 120));
        // The list is the model's parent, so the model goes away with the list when listPage is
        // destroyed.
        list->setModel(new QStringListModel(texts, list));
        // The list is made as tall as the content of the card page, so that the outer area scrolls
        // it over about the same distance and scrollThrough takes a like number of steps for both.
        list->setFixedHeight(gridPage->widget()->height());
        std::unique_ptr<QScrollArea> listPage(page(list));
        plain.push_back(scrollThrough(*listPage));
    }
    std::printf("scrolling 5,000 cards: %.1f ms, plain icon list %.1f ms, ratio %.2f (%.2f of the list's speed)\n",
                median(cards), median(plain), median(cards) / median(plain), median(plain) / median(cards));

    // From here on page is this vector and hides the page() function, which the loop above still
    // needed.
    std::vector<double> page, matcher;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto alone = EntityMatch::suggestions(items, {}, nullptr);
        matcher.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // The matcher runs again inside this timing, so the ratio compares the whole step with a
        // part of itself: a ratio of 1.20 would mean that grouping and rows add a fifth.
        const auto found = EntityMatch::suggestions(items, {}, nullptr);
        auto groups = EntityMatch::groups(found, {});
        if (groups.size() > 50) groups.resize(50);
        QWidget holder;
        // The rows are children of holder, which deletes them at the end of the run, after the
        // time is taken. Holder is never shown, so the figure covers making the rows and not
        // painting them.
        for (const EntityMatchGroup& g : groups)
            if (!g.pairs.empty()) new EntityReviewRow({g.pairs.front(), {}, [](std::int64_t) {}, {}, {}}, &holder);
        page.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The groups are worked out again because the list above may have been cut to 50.
        if (run == 0)
            std::printf("%zu suggestions in %zu groups\n", alone.size(), EntityMatch::groups(found, {}).size());
    }
    std::printf("review match over 5,000 names: %.1f ms, matcher alone %.1f ms, ratio %.2f\n", median(page),
                median(matcher), median(page) / median(matcher));

    BenchLibrary library("people");
    fill(library);
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    std::vector<double> entities, graph, profile, reads;
    std::size_t shown = 0;
    EntityItem busiest;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        const EntityGraph built = EntityGraph::load(*store);
        graph.push_back(millisecondsSince(start));
        shown = built.items.size();
        // Only a larger count replaces the choice, so among equals the first one found stays, in
        // later runs too.
        for (const EntityItem& item : built.items)
            if (item.kind == EntityKind::organization && item.documents.size() > busiest.documents.size())
                busiest = item;

        start = std::chrono::steady_clock::now();
        {
            EntitiesPage entitiesPage(store, [](std::int64_t) {});
            entitiesPage.resize(1000, 800);
            entitiesPage.show();
            // Any state other than loading ends the wait.
            waitUntil([&] { return entitiesPage.load() != EntitiesPage::Load::loading; });
            entitiesPage.repaint();
            // Taken before the block closes, so destroying the page counts neither here nor in the
            // reads timed next.
            entities.push_back(millisecondsSince(start));
        }

        start = std::chrono::steady_clock::now();
        const auto events = CalendarModel::fetchEvents(*store);
        const auto accounts = CalendarAccount::load(*store);
        reads.push_back(millisecondsSince(start));

        start = std::chrono::steady_clock::now();
        EntityProfileView::Fields fields;
        fields.store = store;
        fields.entity = busiest;
        // The graph is copied here, inside the timed part, so the profile's figure includes that
        // copy.
        fields.graph = std::make_shared<const EntityGraph>(built);
        EntityProfileView view(std::move(fields));
        view.resize(1000, 800);
        view.show();
        waitUntil([&] { return view.linksLoad() != EntityProfileView::Load::loading; });
        view.repaint();
        profile.push_back(millisecondsSince(start));
        if (run == 0)
            std::printf("%zu names; the profile of one organisation with %zu documents, %zu events and %zu accounts "
                        "in the library\n",
                        shown, busiest.documents.size(), events.size(), accounts.size());
    }
    std::printf("entities page on 10,000 documents: %.1f ms, graph read and build alone %.1f ms, ratio %.2f\n",
                median(entities), median(graph), median(entities) / median(graph));
    std::printf("a profile to its links: %.1f ms, calendar fetch and account load alone %.1f ms, ratio %.2f\n",
                median(profile), median(reads), median(profile) / median(reads));
    bool closed = false;
    // Connected before the close is asked for, so the signal cannot be missed. The loop then runs
    // events until it comes, and only after that does main give up its own hold on the store.
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    waitUntil([&] { return closed; });
    store.reset();
    return 0;
}
