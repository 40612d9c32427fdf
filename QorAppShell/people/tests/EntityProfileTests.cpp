// An entity's profile: its sections by kind and their titles, an organisation's figures, the due
// dates and accounts its documents name, the relationships the graph states, and the graph it
// hands to the drawing; over hand-made graphs and over the real library the scripted service read,
// with bills, a quote and a statement of one organisation, and with the library locked.
// First: it includes headers with a field named "slots" before any Qt header.
#include "people/tests/PeopleLibraryTest.h"

#include "controls/PageAction.h"
#include "controls/SectionPicker.h"
#include "people/EntitiesPage.h"
#include "people/EntityCardGrid.h"
#include "people/EntityChip.h"
#include "people/EntityActions.h"
#include "people/EntityLinks.h"
#include "people/EntityOverview.h"
#include "people/EntityProfileView.h"
#include "people/EntityRelationsList.h"
#include "guitesting/TestSupport.h"
#include "states/LoadedView.h"

#include <base/HomeCurrency.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qor::test::entityprofile {
namespace {

using Tab = EntityProfileView::Tab;

// Checks an entity's profile first in parts and then as a whole. The builders here make rows,
// items and events by hand for the EntityProfileParts tests, which call the functions behind the
// titles, figures, links and relationships and draw single widgets without a library.
// EntityProfileTest opens a real page, selects an entity and follows its sections, whose events
// and accounts arrive after the profile itself, so those tests wait on linksLoad. The graph
// makers, the cached home currency and AppTasks::shared are shared by the whole process, and what
// a test sets there must be put back for the next one.
LibraryRow row(std::int64_t id, std::optional<std::string> type, std::optional<std::string> date,
               std::optional<std::int64_t> cents = std::nullopt) {
    LibraryRow r;
    r.id = id;
    r.name = "scan" + std::to_string(id) + ".pdf";
    r.type = std::move(type);
    r.date = std::move(date);
    r.totalCents = cents;
    return r;
}

// What is not set here stays at its default, such as the graph ids and the confirmed flag, so each
// test adds what it is about.
EntityItem organisation(std::vector<LibraryRow> documents) {
    EntityItem item;
    item.name = "Northwind Traders";
    item.keys = {"organization:northwind traders"};
    item.documents = std::move(documents);
    return item;
}

EntityItem named(const std::string& name, EntityKind kind, std::optional<std::string> readKey = std::nullopt) {
    EntityItem item;
    item.name = name;
    item.kind = kind;
    item.readKey = std::move(readKey);
    // Taken last, because the id is built from the fields set above: a person named Anna Berg gets
    // a key of the form "person:" and the name in lower case.
    item.keys = {item.id()};
    return item;
}

// A person's click on one segment of a picker.
void clickSegment(SectionPicker* picker, int index) {
    // The index follows the order of the picker's buttons. A failed ASSERT leaves this helper
    // alone, and the calling test goes on.
    const auto buttons = picker->findChildren<QAbstractButton*>();
    ASSERT_GT(buttons.size(), index);
    buttons[index]->click();
}

// A stand-in for the application's drawing that keeps what it was given.
struct GraphStub {
    // One entry for each drawing made, oldest first.
    std::vector<EntityProfileView::GraphInputs> given;
    GraphStub() {
        // The maker is one setting for the process and holds a pointer to this stub, so the stub
        // must outlive the drawing of any graph.
        EntityProfileView::graphMaker() = [this](EntityProfileView::GraphInputs in, QWidget* parent) {
            given.push_back(in);
            auto* w = new QLabel(QStringLiteral("graph"), parent);
            w->setObjectName(QStringLiteral("graphStub"));
            return w;
        };
    }
    // Taking the maker away also takes the graph section out of tabs(), which is how the first
    // test below checks profiles without a drawing.
    ~GraphStub() { EntityProfileView::graphMaker() = nullptr; }
};

class EntityProfileParts : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // The expected texts depend on this: "1,234" needs the grouping of the locale, and
        // "$12.34" needs dollars as the home currency.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        HomeCurrency::setCachedCode("USD");
    }
    // Drops the code again so that a later test does not inherit dollars from here.
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

TEST_F(EntityProfileParts, SectionsByKindAndTheirTitles) {
    {
        // The stub lives for this block; the check after the block relies on its destructor having
        // removed the maker.
        GraphStub stub;
        EXPECT_EQ(EntityProfileView::tabs(EntityKind::organization),
                  (std::vector<Tab>{Tab::overview, Tab::documents, Tab::events, Tab::accounts, Tab::relationships,
                                    Tab::graph}));
        // People and places have no overview, events or accounts section, so their first section
        // is the documents.
        for (const EntityKind kind : {EntityKind::person, EntityKind::place})
            EXPECT_EQ(EntityProfileView::tabs(kind),
                      (std::vector<Tab>{Tab::documents, Tab::relationships, Tab::graph}));
    }
    // Without a drawing the graph is not offered at all.
    EXPECT_EQ(EntityProfileView::tabs(EntityKind::person), (std::vector<Tab>{Tab::documents, Tab::relationships}));

    const EntityItem org = organisation({row(1, "invoice", "2025-03-04"), row(2, std::nullopt, std::nullopt)});
    EntityGraph graph;
    const std::string key = org.id();
    // Three edges but two relationships: documents 1 and 2 both state the same account, and the
    // third edge points at the organisation instead of away from it.
    graph.edges = {{key, "account_at", "organization:harborlight bank", 1, false},
                   {key, "account_at", "organization:harborlight bank", 2, false},
                   {"person:robert moss", "works_for", key, 1, false}};
    // No links means they have not been read yet, and the title has no number; empty links mean
    // they were read and nothing was found, which gives "(0)".
    const std::optional<EntityLinks> none;
    const EntityLinks empty;
    const struct {
        Tab tab;
        // A reference, so an entry given as plain EntityLinks binds to a temporary optional. It
        // lives as long as the array because the entries are initialised in braces.
        const std::optional<EntityLinks>& links;
        QString title;
    } cases[] = {
        {Tab::overview, none, "Overview"},
        {Tab::documents, none, "Documents (2)"},
        {Tab::events, none, "Events"},
        {Tab::events, empty, "Events (0)"},
        {Tab::accounts, none, "Accounts"},
        {Tab::accounts, empty, "Accounts (0)"},
        {Tab::relationships, none, "Relationships (2)"}, // one relation stated twice counts once
        {Tab::graph, none, "Graph"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntityProfileView::title(c.tab, org, c.links, graph), c.title) << c.title.toStdString();

    // A missing type leaves no gap or separator: the line is the text for the missing date alone.
    EXPECT_EQ(EntityProfileView::documentDetail(row(3, std::nullopt, std::nullopt)), "No date printed");
    // The time is cut from the date, and 1234 cents become $12.34.
    EXPECT_EQ(EntityProfileView::documentDetail(row(4, "id_document", "2025-03-04T10:00:00", 1234)),
              QStringLiteral("ID document \u00B7 Mar 4, 2025 \u00B7 $12.34"));
    // A date that is not written year first counts as not printed; this one could mean April or
    // March.
    EXPECT_EQ(EntityProfileView::documentDetail(row(5, "receipt", "04/03/2025")),
              QStringLiteral("Receipt \u00B7 No date printed"));
}

TEST_F(EntityProfileParts, OverviewFigures) {
    using Figure = EntityOverview::Figure;
    const QString dash = QStringLiteral("\u2014");
    // A copy of document 1. Its 7000 cents must not be added a second time, but its date still
    // counts in the range.
    LibraryRow copy = row(5, "invoice", "2025-01-02", 7000);
    copy.duplicateOf = 1;
    // An amount in another currency than the home one is left out of the total rather than
    // converted.
    LibraryRow euros = row(6, "receipt", "2025-01-02", 900);
    euros.currency = "EUR";
    // Its 4550 cents and the invoice's 12000 make the $165.50 of the second case.
    LibraryRow due = row(7, "utility_bill", "2025-02-01", 4550);
    due.dueDate = "2025-02-21T00:00:00Z";
    // No date and no total of its own: it adds to the count of documents, and its due day, January
    // 21, loses to February 21.
    LibraryRow earlier = row(8, "utility_bill", std::nullopt);
    earlier.dueDate = "2025-01-21";

    // In the first case a statement, a quote, a copy and a euro receipt all have totals, yet none
    // counts, and "soon" is no date, so January 2 stands alone. In the second, the statement's
    // cent is left out while its date, December 31, still opens the range. In the third, 500 cents
    // on a document without a type do count.
    const struct {
        const char* what;
        std::vector<LibraryRow> documents;
        std::array<Figure, 4> figures;
    } cases[] = {
        {"only left-out totals; a copy still has its date",
         {row(1, "bank_statement", "soon", 100), row(2, "quote", std::nullopt, 200), copy, euros},
         {{{"Documents", "4", "Saved", "doc.text"},
           {"Date range", "Jan 2, 2025", "One date printed", "calendar"},
           {"Total amount", dash, "No totals printed", "dollarsign.circle"},
           {"Latest due date", dash, "None printed", "clock"}}}},
        {"dates with times, one summed, the latest due day",
         {row(1, "invoice", "2025-03-04T09:30:00", 12000), due, earlier, row(9, "account_statement", "2024-12-31", 1)},
         {{{"Documents", "4", "Saved", "doc.text"},
           {"Date range", "Dec 31, 2024", "To Mar 4, 2025", "calendar"},
           {"Total amount", "$165.50", "Billed or paid, 2 documents", "dollarsign.circle"},
           {"Latest due date", "Feb 21, 2025", std::nullopt, "clock"}}}},
        {"nothing dated at all",
         {row(1, std::nullopt, std::nullopt, 500)},
         {{{"Documents", "1", "Saved", "doc.text"},
           {"Date range", dash, "No dates printed", "calendar"},
           {"Total amount", "$5.00", "Billed or paid, 1 document", "dollarsign.circle"},
           {"Latest due date", dash, "None printed", "clock"}}}},
    };
    for (const auto& c : cases) {
        // The figures have fixed places: documents, date range, total amount and latest due date.
        const auto got = EntityOverview::figures(organisation(c.documents));
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i].value, c.figures[i].value) << c.what << " " << i;
            EXPECT_EQ(got[i].caption, c.figures[i].caption) << c.what << " " << i;
            EXPECT_EQ(got[i].label, c.figures[i].label);
            EXPECT_EQ(got[i].icon, c.figures[i].icon);
        }
    }
    // Enough rows to need a thousands separator.
    std::vector<LibraryRow> many(1234, row(1, std::nullopt, std::nullopt));
    EXPECT_EQ(EntityOverview::figures(organisation(many))[0].value, "1,234");

    // Most first; equal counts by label.
    const auto types = EntityOverview::types(
        organisation({row(1, "receipt", {}), row(2, "invoice", {}), row(3, "receipt", {}), row(4, "id_document", {}),
                      row(5, "bank_statement", {}), row(6, std::nullopt, {})}));
    // The document without a type is in no group, so the counts add up to 5 for 6 documents.
    EXPECT_EQ(types, (std::vector<std::pair<QString, qint64>>{
                         {"Receipt", 2}, {"Bank statement", 1}, {"ID document", 1}, {"Invoice", 1}}));
    EXPECT_TRUE(EntityOverview::types(organisation({row(1, std::nullopt, "2025-01-01")})).empty());
    // Built without any types to list, the overview must still show its four figures.
    EntityOverview untyped(nullptr, organisation({row(1, std::nullopt, "2025-01-01")}));
    QStringList texts;
    for (QLabel* label : untyped.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("None printed"));
}

TEST_F(EntityProfileParts, TheHeaderItsActionsAndTheWindowsBackCommand) {
    // A date that cannot be read counts as none, so the header gives the number of documents with
    // no newest date.
    EntityItem confirmedOrg = organisation({row(1, "invoice", "bad date")});
    // Confirmed, yet the label is not expected: it is shown for the confirmed person below and not
    // for an organisation.
    confirmedOrg.confirmed = true;
    EntityItem statementsOnly = organisation({});
    // An organisation marked as known from statements alone gets no actions, while the one above
    // has them even without a graph id.
    statementsOnly.statementOnly = true;
    EntityItem confirmedPerson = named("Zoë Quist", EntityKind::person);
    confirmedPerson.confirmed = true;
    // This id is what gives the person actions; Bob Moss below has none and gets none.
    confirmedPerson.graphIDs = {4};
    // The later of the two dates is the one the header names, again without its time.
    confirmedPerson.documents = {row(1, std::nullopt, "2025-01-02"), row(2, std::nullopt, "2025-06-30T08:00")};
    const EntityItem unstored = named("Bob Moss", EntityKind::person);
    const struct {
        const EntityItem& item;
        bool actions;
        bool confirmedLabel;
        QString counts;
    } cases[] = {
        {confirmedOrg, true, false, "1 document"},
        {statementsOnly, false, false, "0 documents"},
        {confirmedPerson, true, true, "2 documents   Newest dated Jun 30, 2025"},
        {unstored, false, false, "0 documents"},
    };
    for (const auto& c : cases) {
        QWidget window;
        // Counts the calls of the back callback, which the window's back command must reach just
        // as the button does.
        int backs = 0;
        EntityProfileView::Fields fields;
        fields.entity = c.item;
        fields.back = [&] { ++backs; };
        auto* view = new EntityProfileView(std::move(fields), &window);
        window.show();
        const std::string what = c.item.name + " " + c.counts.toStdString();
        EXPECT_EQ(view->actions() != nullptr, c.actions) << what;
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("entityProfile.confirmed")) != nullptr, c.confirmedLabel)
            << what;
        EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("entityProfile.counts"))->text(), c.counts) << what;
        // The profile publishes its way back for the window while it is showing and withdraws it
        // when hidden.
        FocusedValues* values = FocusedValues::find(view);
        ASSERT_TRUE(values && values->backAction) << what;
        EXPECT_EQ(values->backAction->title, "Back");
        values->backAction->run();
        EXPECT_EQ(backs, 1);
        window.hide();
        EXPECT_FALSE(values->backAction) << "a hidden profile offers no way back";
    }
}

// The id is that of the document the event comes from, which is how events are matched to an
// entity. Without cents the detail line has no amount.
CalendarEvent event(std::int64_t id, std::string due, std::optional<std::int64_t> cents = std::nullopt) {
    CalendarEvent e;
    e.id = id;
    e.title = "Northwind invoice";
    e.cardType = "invoice";
    e.dueDate = std::move(due);
    e.cents = cents;
    return e;
}

TEST_F(EntityProfileParts, LinksPickTheEntitysEventsAndAccounts) {
    const std::vector<LibraryRow> documents{row(1, "invoice", "2025-03-04"), row(2, "receipt", "2025-03-05")};
    // A projected date is an estimate and not printed on the document, so it is left out although
    // document 1 belongs to the entity.
    CalendarEvent projected = event(1, "2025-05-03");
    projected.projected = true;
    // Another occurrence from the same document is kept. Its key has to differ from the first
    // event's, as both have the id 1.
    CalendarEvent later = event(1, "2025-04-03");
    later.occurrence = "2025-04-03";
    // A manual entry belongs to no document, and its id matches none of the entity's.
    CalendarEvent manual = event(-1, "2025-04-03");
    manual.cardType = "manual";
    // Of these five, event 9 belongs to a document of someone else, and the projected and the
    // manual one drop out, which leaves two.
    const std::vector<CalendarEvent> events{event(9, "2025-04-01"), event(1, "2025-03-03"), projected, later, manual};
    const auto account = [](std::string id, std::vector<CalendarAccountSource> sources) {
        CalendarAccount a;
        a.id = std::move(id);
        a.sources = std::move(sources);
        return a;
    };
    // One matching source is enough: document 9 is not the entity's, but invoice 1 is.
    const CalendarAccount byInvoice = account("merchant:northwind traders", {{9, "x.pdf", {}}, {1, "scan1.pdf", {}}});
    // Document 2 does belong to the entity, so it is the type of the document that keeps this
    // account out.
    const CalendarAccount byReceipt = account("credit_card:maple visa", {{2, "scan2.pdf", {}}});
    const CalendarAccount other = account("checking:harborlight bank", {{9, "x.pdf", {}}});
    const EntityLinks links = EntityLinks::make(documents, events, {other, byReceipt, byInvoice});
    ASSERT_EQ(links.events.size(), 2u);
    EXPECT_EQ(links.events[0].dueDate, "2025-03-03");
    EXPECT_EQ(links.events[1].occurrence, "2025-04-03");
    EXPECT_NE(links.events[0].key(), links.events[1].key());
    ASSERT_EQ(links.accounts.size(), 1u) << "a receipt among an account's sources does not bring it in";
    EXPECT_EQ(links.accounts[0].id, byInvoice.id);

    CalendarEvent acknowledged = event(1, "2025-03-03", 12000);
    acknowledged.state = EventState(EventStatus::acknowledged);
    // Each line reads kind, date, amount if there is one, and state. A due date that cannot be
    // read is shown as it was written.
    const struct {
        CalendarEvent event;
        QString detail;
    } lines[] = {
        {event(1, "2025-03-03"), QStringLiteral("Due \u00B7 Mar 3, 2025 \u00B7 Pending")},
        {acknowledged, QStringLiteral("Due \u00B7 Mar 3, 2025 \u00B7 $120.00 \u00B7 Acknowledged")},
        {event(1, "early March"), QStringLiteral("Due \u00B7 early March \u00B7 Pending")},
    };
    for (const auto& l : lines) {
        // The kind's own word replaces "Due" in the expected text, so this test does not fix that
        // wording.
        const QString kind = QString::fromStdString(l.event.kindTitle());
        EXPECT_EQ(EntityLinks::detail(l.event), QString(l.detail).replace(QStringLiteral("Due"), kind));
    }
    // Without an amount there are three parts, with no empty one between the separators.
    EXPECT_EQ(EntityLinks::detail(event(1, "2025-03-03")).split(QStringLiteral(" \u00B7 ")).size(), 3);

    std::vector<std::int64_t> opened;
    EntityEventsList list(links.events, [&](std::int64_t id) { opened.push_back(id); });
    auto rows = list.findChildren<EntityDocumentRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), "Northwind invoice, " + EntityLinks::detail(links.events[0]));
    // Return on a focused row opens the document, so the list can be used without a mouse; both
    // events lead to document 1.
    QTest::keyClick(rows[1], Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::int64_t>{1});
}

TEST_F(EntityProfileParts, RelationshipRowsTheirWordsAndOrder) {
    const EntityItem anna = named("Anna Berg", EntityKind::person);
    const std::string a = anna.id();
    const EntityItem acme = named("Acme", EntityKind::organization);
    const std::string b = acme.id();
    const EntityItem home = named("12 Elm Street", EntityKind::place);
    const std::string h = home.id();
    // Ida is just a key here and not among the graph's items, so her row has to show the key in
    // place of a name.
    const std::string ida = named("Ida Berg", EntityKind::person).id();
    const EntityItem zoe = named("Zoë Quist", EntityKind::person);
    EntityGraph graph;
    graph.items = {anna, acme, home, zoe};
    // Documents 7, 3 and 5 state the same relationship and become one row, while Acme working for
    // Anna is a different statement and keeps its own row.
    graph.edges = {{a, "works_for", b, 7, false},       {a, "works_for", b, 3, false}, {a, "works_for", b, 5, false},
                   {b, "works_for", a, 9, false},       {a, "lives_at", h, 4, false},  {a, "family_of", ida, 2, false},
                   {"person:ola", "knows", a, 6, false}};
    // Anna and Acme share document 3 but already have a stated relationship, so they get no "Also
    // named" row. The pair with Kestrel has no documents and still gets one.
    graph.together = {{EntityGraph::Pair::of(a, b), {3}},
                      {EntityGraph::Pair::of(a, zoe.id()), {11, 12}},
                      {EntityGraph::Pair::of(a, "organization:kestrel"), {}}};
    // Stated relationships come first, grouped by their kind, and the pairs merely named together
    // follow: five rows and two.
    const auto rows = EntityRelationsList::rows(graph, anna);
    QStringList texts, helps;
    for (const auto& r : rows) texts << r.text, helps << r.help;
    const QString idaKey = QString::fromStdString(ida);
    EXPECT_EQ(texts, (QStringList{"Anna Berg is family of " + idaKey, "person:ola knows Anna Berg",
                                  "Anna Berg lives at 12 Elm Street", "Acme works for Anna Berg",
                                  "Anna Berg works for Acme", "Also named with Zoë Quist (2 documents)",
                                  "Also named with organization:kestrel (0 documents)"}));
    ASSERT_EQ(rows.size(), 7u);
    // The documents are sorted although the edges came as 7, 3, 5, which makes 3 the first one
    // opened.
    EXPECT_EQ(rows[4].documents, (std::vector<std::int64_t>{3, 5, 7}));
    // The help gives a number when there are several documents and none for a single one.
    EXPECT_EQ(helps[4], "Opens the first of 3 documents that say so");
    EXPECT_EQ(helps[0], "Opens the document");
    EXPECT_EQ(helps[5], "Opens the first of 2 documents naming both");
    // The row keeps the key of the other end, whichever side of the edge that is; Show passes it
    // on.
    EXPECT_EQ(rows[0].other, ida);
    EXPECT_EQ(rows[4].spoken, "Open the document that says Anna Berg works for Acme");
    EXPECT_EQ(rows[5].spoken, QStringLiteral("Open a document naming Anna Berg and Zoë Quist"));

    // Drawn: Show passes the other key, Document the lowest id; a partner without documents has no
    // Document button; without show no row offers one.
    std::vector<std::int64_t> opened;
    std::vector<std::string> shown;
    auto shared = std::make_shared<const EntityGraph>(graph);
    EntityRelationsList list(
        shared, anna, [&](std::int64_t id) { opened.push_back(id); },
        [&](const std::string& k) { shown.push_back(k); });
    // Direct children are the rows themselves; a deeper search would count their labels and
    // buttons too.
    const auto lines = list.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lines.size(), 7);
    // Gives null when the row has no such button, which the check on the last row relies on.
    const auto button = [](QWidget* line, const char* name) {
        return line->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    button(lines[4], "entityRelations.document")->click();
    button(lines[0], "entityRelations.show")->click();
    EXPECT_EQ(opened, std::vector<std::int64_t>{3});
    EXPECT_EQ(shown, std::vector<std::string>{ida});
    EXPECT_EQ(button(lines[0], "entityRelations.show")->text(), "Show " + idaKey);
    EXPECT_EQ(button(lines[6], "entityRelations.document"), nullptr);
    // An empty function for show means there is nowhere to go, so the buttons are left out.
    EntityRelationsList plain(shared, anna, [](std::int64_t) {}, {});
    EXPECT_TRUE(plain.findChildren<QPushButton*>(QStringLiteral("entityRelations.show")).isEmpty());
    // Seven rows less the one whose pair has no documents.
    EXPECT_EQ(plain.findChildren<QPushButton*>(QStringLiteral("entityRelations.document")).size(), 6);

    // Matched by the key of the name when no key was read; alone, only the empty text.
    EXPECT_EQ(EntityRelationsList::rows(graph, named("Ida Berg", EntityKind::person)).size(), 1u);
    // Has a read key that occurs in no edge and no pair, so the graph has nothing to say about
    // this person.
    const EntityItem alone = named("Kim Lund", EntityKind::person, "person:kim");
    EXPECT_TRUE(EntityRelationsList::rows(graph, alone).empty());
    EntityRelationsList empty(shared, alone, [](std::int64_t) {}, {});
    auto* none = empty.findChild<QLabel*>(QStringLiteral("entityRelations.none"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "None of the documents naming Kim Lund says how it connects to anyone else.");
}

// The library the scripted service read, with an invoice that is due, a quote and an account
// statement from Northwind Traders added.
class EntityProfileTest : public PeopleLibraryTest {
protected:
    void SetUp() override {
        // The store has to exist before the papers can be added to it, so the base fixture goes
        // first.
        PeopleLibraryTest::SetUp();
        HomeCurrency::setCachedCode("USD");
        extra = addNorthwindPapers();
    }
    void TearDown() override {
        // A test may have set a maker that refers to its own locals, which are gone by now, so it
        // is removed before the rest is taken down.
        EntitiesPage::graphMaker() = nullptr;
        HomeCurrency::setCachedCode(std::nullopt);
        PeopleLibraryTest::TearDown();
    }

    // No close callback is given here, so the tests also show that the way back works without one.
    EntitiesPage* openPage() {
        page = new EntitiesPage(
            store, [this](std::int64_t id) { opened.push_back(id); }, std::nullopt, {}, window->centralWidget());
        window->resize(1100, 800);
        window->show();
        page->resize(1080, 780);
        page->show();
        EXPECT_TRUE(waitFor([&] { return page->load() == EntitiesPage::Load::loaded; }, 10000));
        return page;
    }

    // Null while no profile is open. The page makes a new view for another entity or a fresh
    // reading, so ask again instead of keeping the pointer.
    EntityProfileView* profile() const { return page->profileView(); }

    // Looks through the page's filtered items, so a name hidden by a kind chip is not found. A
    // miss is reported as a failure and the name itself returned, which lets the test go on.
    std::string keyOf(const std::string& name) const {
        for (const EntityItem& item : page->filtered())
            if (item.name == name) return item.id();
        ADD_FAILURE() << name;
        return name;
    }

    // Gives an empty list when the profile has no picker, so a comparison fails instead of
    // crashing.
    QStringList pickerTitles() const {
        QStringList titles;
        if (!profile()->picker()) return titles;
        for (QAbstractButton* b : profile()->picker()->findChildren<QAbstractButton*>()) titles << b->text();
        return titles;
    }

    // Takes the labels of the section being shown, whether or not they are visible, in the order
    // findChildren meets them.
    QStringList sectionTexts() const {
        QStringList texts;
        for (QLabel* label : profile()->section()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    }

    EntitiesPage* page = nullptr;
    std::vector<std::int64_t> extra;
};

TEST_F(EntityProfileTest, AnOrganisationsFiguresDocumentsDueDatesAndAccounts) {
    // Set before the page opens, because the graph section is offered only while there is a maker.
    GraphStub stub;
    openPage();
    page->select(keyOf("Northwind Traders"));
    ASSERT_NE(profile(), nullptr);
    EXPECT_EQ(profile()->current(), Tab::overview);
    // Read directly after selecting, before the wait below lets the links arrive, so Events and
    // Accounts have no number yet.
    EXPECT_EQ(pickerTitles(),
              (QStringList{"Overview", "Documents (4)", "Events", "Accounts", "Relationships (0)", "Graph"}));
    ASSERT_TRUE(waitFor([&] { return profile()->linksLoad() == EntityProfileView::Load::loaded; }, 10000));
    EXPECT_EQ(pickerTitles(),
              (QStringList{"Overview", "Documents (4)", "Events (1)", "Accounts (1)", "Relationships (0)", "Graph"}));
    // The profile has four documents, but one amount counts: the quote and the statement add
    // nothing to the invoice's $120.00, though their dates may widen the range.
    const QStringList overview = sectionTexts();
    for (const QString& text : {QStringLiteral("Feb 10, 2025"), QStringLiteral("To Mar 31, 2025"),
                                QStringLiteral("$120.00"), QStringLiteral("Billed or paid, 1 document"),
                                QStringLiteral("Apr 3, 2025"), QStringLiteral("Invoice \u00B7 1")})
        EXPECT_TRUE(overview.contains(text)) << text.toStdString() << " in " << overview.join('|').toStdString();
    // A screen reader meets the types as a heading, and not the avatar, whose badge says it in words.
    QLabel* types = nullptr;
    for (QLabel* label : profile()->section()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Document types")) types = label;
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(types)->role(), QAccessible::Heading);
    auto* avatar = profile()->findChild<QWidget*>(QStringLiteral("entity.avatar"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(avatar)->state().invisible);

    // Segment 2 is Events, counting from 0 in an organisation's six sections.
    clickSegment(profile()->picker(), 2);
    EXPECT_EQ(profile()->current(), Tab::events);
    auto rows = profile()->section()->findChildren<EntityDocumentRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->accessibleName().contains(QStringLiteral("Apr 3, 2025 \u00B7 $120.00 \u00B7 Pending")))
        << rows[0]->accessibleName().toStdString();
    // Space opens a row just as Return does, here the invoice behind the due date.
    QTest::keyClick(rows[0], Qt::Key_Space);
    EXPECT_EQ(opened, std::vector<std::int64_t>{extra[0]});

    profile()->pick(Tab::accounts);
    EXPECT_EQ(profile()->section()->findChildren<QWidget*>(QStringLiteral("entityAccounts")).size(), 1);
    // Gathers the sources of the accounts in one set, so the check does not depend on which
    // account names which document.
    std::set<std::int64_t> sources;
    for (const CalendarAccount& account : profile()->links()->accounts)
        for (const auto& source : account.sources) sources.insert(source.id);
    EXPECT_TRUE(sources.count(extra[0]) && sources.count(extra[2]));

    profile()->pick(Tab::documents);
    QStringList documents;
    for (EntityDocumentRow* r : profile()->section()->findChildren<EntityDocumentRow*>())
        documents << r->accessibleName();
    EXPECT_TRUE(documents.contains(QStringLiteral("Invoice 1042, Invoice \u00B7 Mar 4, 2025 \u00B7 $120.00")))
        << documents.join('|').toStdString();
    EXPECT_TRUE(documents.contains(QStringLiteral("document1.pdf, Other \u00B7 No date printed")))
        << documents.join('|').toStdString();
    EXPECT_TRUE(profile()->scrolls());

    // The graph: this entity and the page's own graph, drawn to the full height without scrolling.
    profile()->pick(Tab::graph);
    // Choosing the section makes the drawing, and exactly one.
    ASSERT_EQ(stub.given.size(), 1u);
    EXPECT_EQ(stub.given[0].entity, profile()->entity());
    EXPECT_EQ(stub.given[0].graph, page->graph());
    EXPECT_FALSE(profile()->scrolls());
    // The functions handed to the drawing lead back to the page: open reports a document, and show
    // changes the profile to another entity.
    stub.given[0].open(extra[1]);
    EXPECT_EQ(opened.back(), extra[1]);
    stub.given[0].show("person:zoë quist");
    // Show has replaced the view by now, so profile() gives a different one than before.
    ASSERT_NE(profile(), nullptr);
    EXPECT_EQ(profile()->entity().name, "Zoë Quist");
    EXPECT_EQ(profile()->current(), Tab::documents) << "another entity starts at its first section";
    EXPECT_EQ(pickerTitles(), (QStringList{"Documents (1)", "Relationships (0)", "Graph"}));
    profile()->pick(Tab::relationships);
    // The title says "Relationships (0)" because it counts stated relationships, while these two
    // rows are names that merely occur in the same document.
    EXPECT_EQ(sectionTexts(),
              (QStringList{"Also named with Harborlight Bank (1 document)", "Also named with Rob Moss (1 document)"}));
}

TEST_F(EntityProfileTest, TheChosenSectionOutlastsReadingTheSameEntityAgain) {
    openPage();
    page->select(keyOf("Northwind Traders"));
    profile()->pick(Tab::accounts);
    // Kept for its address alone, to tell when the page has put a new view in its place; it must
    // not be used as a view after the reload.
    EntityProfileView* before = profile();
    DocumentCard receipt = DocumentCard::blank();
    receipt.type = DocumentKind::receipt;
    save("receipt.pdf", {"Northwind Traders", "Northwind Traders", {}}, receipt);
    page->reload();
    // Waits for both a new view and the fifth document, since the old view keeps showing four
    // until the reading is done.
    ASSERT_TRUE(waitFor([&] { return profile() != before && profile()->entity().documents.size() == 5; }, 10000));
    EXPECT_EQ(profile()->current(), Tab::accounts);
    EXPECT_EQ(pickerTitles()[1], "Documents (5)");
    // Another entity starts again at its kind's first section.
    page->select(keyOf("Northwind Trading"));
    EXPECT_EQ(profile()->current(), Tab::overview);
}

TEST_F(EntityProfileTest, ALockedLibraryFailsTheLinksAndTryAgainReadsThem) {
    openPage();
    // The spy comes before the closing so the signal cannot slip past it.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // The page still holds the names it read, so the profile opens with the library closed; what
    // fails is reading the links.
    page->select(keyOf("Northwind Traders"));
    ASSERT_NE(profile(), nullptr);
    ASSERT_TRUE(waitFor([&] { return profile()->linksLoad() == EntityProfileView::Load::failed; }, 5000));
    // A failed reading leaves the title without a number, since "(0)" would claim that nothing was
    // found.
    EXPECT_EQ(pickerTitles()[2], "Events");
    profile()->pick(Tab::events);
    QStringList texts = sectionTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn\u2019t read the linked documents")))
        << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("The library is locked."))) << texts.join('|').toStdString();
    profile()->pick(Tab::overview);
    // The failure belongs to the sections that need the links; the overview does not show it.
    EXPECT_FALSE(sectionTexts().contains(QStringLiteral("The library is locked.")));

    // Try Again reads once more, here from another library that has no due dates.
    AppTasks::shared().openLibrary(makeLibraryStore());
    profile()->pick(Tab::events);
    QPushButton* again = nullptr;
    // Opening a library does not by itself read the links again, so the button is still there to
    // be pressed.
    for (QPushButton* b : profile()->section()->findChildren<QPushButton*>())
        if (b->text() == "Try Again") again = b;
    ASSERT_NE(again, nullptr);
    again->click();
    ASSERT_TRUE(waitFor([&] { return profile()->linksLoad() == EntityProfileView::Load::loaded; }, 10000));
    // Zero instead of the earlier one event shows that the reading went to the library now open.
    EXPECT_EQ(pickerTitles()[2], "Events (0)");
    EXPECT_EQ(pickerTitles()[3], "Accounts (0)");
    // The exact list also shows that the error text has gone and the empty text stands alone.
    EXPECT_EQ(sectionTexts(), QStringList{"No due dates or expiries are printed on this organization's documents."});
    profile()->pick(Tab::accounts);
    EXPECT_EQ(sectionTexts(), QStringList{"None of this organization's statements or bills names an account."});
}

TEST_F(EntityProfileTest, AnEntityNoLongerNamedShowsWhyWithTryAgainAndTheWayBack) {
    openPage();
    // A key that no item has still opens a profile, in its failed state, so the person learns why
    // and can go back.
    page->select("person:nobody at all");
    ASSERT_NE(profile(), nullptr);
    EXPECT_EQ(profile()->load(), EntityProfileView::Load::failed);
    QStringList texts;
    for (QLabel* label : profile()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("This profile can't be shown"));
    EXPECT_TRUE(texts.contains("No saved document names it any more."));
    // With no entity there is no kind to name, so the button does not say "All People" or the
    // like.
    EXPECT_EQ(profile()->backButton()->text(), "Show All Names");
    profile()->backButton()->click();
    EXPECT_FALSE(page->selected().has_value());
}

TEST_F(EntityProfileTest, GraphModeGivesTheDrawingThePagesNamesAndOpensAProfile) {
    // The maker is called again when the page's filters or suggestions change, so the last entry
    // is what the drawing shows now.
    std::vector<EntitiesPage::GraphInputs> given;
    EntitiesPage::graphMaker() = [&](EntitiesPage::GraphInputs in, QWidget* parent) {
        given.push_back(in);
        return new QLabel(QStringLiteral("graph"), parent);
    };
    openPage();
    ASSERT_NE(page->showAsPicker(), nullptr);
    EXPECT_TRUE(given.empty()) << "cards first";
    // Segment 1 is the graph and segment 0 the cards.
    clickSegment(page->showAsPicker(), 1);
    ASSERT_FALSE(given.empty());
    // The items follow the page's filter, while the graph passed along holds all 7 names. Without
    // a search nothing counts as found.
    EXPECT_EQ(given.back().items.size(), page->filtered().size());
    EXPECT_EQ(given.back().graph->items.size(), 7u);
    EXPECT_TRUE(given.back().found.empty());
    // The suggestions follow once matched: the two Northwinds may be one.
    ASSERT_TRUE(waitFor([&] { return !given.back().maybe.empty(); }, 10000));
    bool northwind = false;
    // Goes through the pairs because others may be suggested besides the two Northwinds.
    for (const EntitySuggestion& pair : given.back().maybe)
        northwind |= pair.one.name.starts_with("Northwind") && pair.other.name.starts_with("Northwind");
    EXPECT_TRUE(northwind);

    page->setSearch("moss");
    QStringList found;
    for (const EntityItem& item : given.back().found) found << QString::fromStdString(item.name);
    found.sort();
    EXPECT_EQ(found, (QStringList{"Bob Moss", "Rob Moss", "Robert Moss"}));
    EXPECT_EQ(given.back().query, "moss");
    page->chip(EntityKind::organization)->click();
    for (const EntityItem& item : given.back().items) EXPECT_EQ(item.kind, EntityKind::organization);
    // The search for "moss" is still set, but its three matches are people, and with organisations
    // chosen none of them remains.
    EXPECT_TRUE(given.back().found.empty());

    // Picking a name on the drawing opens its profile; back returns to the graph.
    given.back().show(keyOf("Northwind Traders"));
    ASSERT_NE(profile(), nullptr);
    EXPECT_EQ(profile()->entity().name, "Northwind Traders");
    // Going back must make exactly one new drawing, so the number is taken just before.
    const std::size_t before = given.size();
    profile()->backButton()->click();
    EXPECT_EQ(given.size(), before + 1);
    EXPECT_TRUE(waitFor([&] { return page->graphWidget()->isVisibleTo(page); }));
    // "moss" matches no organisation, so the search is emptied first; otherwise the cards would
    // give way to their empty state.
    page->setSearch({});
    clickSegment(page->showAsPicker(), 0);
    EXPECT_TRUE(waitFor([&] { return page->grid()->isVisibleTo(page); }));
}

// Cards laid out one under another in a narrow window stand taller than the page; the graph chosen
// after that takes the page's room, not the hidden cards' height, however narrow the window was.
TEST_F(EntityProfileTest, TheGraphTakesThePagesRoomAfterTheCardsStoodTallInANarrowWindow) {
    EntitiesPage::graphMaker() = [](EntitiesPage::GraphInputs, QWidget* parent) {
        return new QLabel(QStringLiteral("graph"), parent);
    };
    openPage();
    page->resize(300, 400);
    // This is the condition the test is about: the cards must really be taller than the page
    // before the graph is chosen.
    ASSERT_TRUE(waitFor([&] { return page->grid()->height() > page->height(); }, 5000))
        << "the cards stand " << page->grid()->height() << " high in a page of " << page->height();
    clickSegment(page->showAsPicker(), 1);
    ASSERT_TRUE(waitFor([&] { return page->graphWidget() && page->graphWidget()->isVisibleTo(page); }, 5000));
    // Just the width grows and the height stays at 400, so a graph taller than that would still be
    // following the cards.
    page->resize(1080, 400);
    // The layout settles over a few rounds of events, hence the wait; above 200 and below 400
    // means the frame fills the page without outgrowing it.
    EXPECT_TRUE(
        waitFor([&] { return page->graphWidget()->height() > 200 && page->graphWidget()->height() < 400; }, 5000))
        << "the graph's frame is " << page->graphWidget()->height() << " high in a page of " << page->height();
}

} // namespace
} // namespace qor::test::entityprofile
