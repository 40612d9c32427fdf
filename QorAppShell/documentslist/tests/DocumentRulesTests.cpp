// The documents table's rules without a window: columns hidden by width, the sort titles, the
// checked rows and the cursor, the keyboard, type-to-select and the row status texts.

#include "documentslist/DocumentSelection.h"
#include "documentslist/DocumentsColumns.h"
#include "appcore/NavSwitch.h"
#include "documentslist/RowStatus.h"
#include "helpers/TableKeys.h"
#include "guitesting/TestSupport.h"
#include "helpers/TypeSelect.h"

#include <store/core/ImportStatus.h>
#include <store/ImportStore.h>

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace qor {
namespace {

using Columns = std::set<DocumentsColumn>;
constexpr auto date = DocumentsColumn::date, type = DocumentsColumn::type, added = DocumentsColumn::added;

// The text is a comma-separated list. Empty, unknown and wrongly cased pieces are dropped without
// losing the good ones around them, and a repeated name counts once.
TEST(DocumentsColumnsTest, HiddenColumnsTextKeepsOnlyTheKnownNames) {
    const std::pair<QString, Columns> cases[] = {
        {"", {}},
        {"date", {date}},
        {"added,,type", {type, added}},
        {"Date, type,added,bogus", {added}}, // pieces are matched exactly
        {"date,date", {date}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(hiddenColumns(text), expected) << text.toStdString();
    // The names come out in a fixed order, not the one written here: added, date gives
    // "date,added".
    EXPECT_EQ(hiddenColumnsText({added, date}), QStringLiteral("date,added"));
    // Writing and reading back must give the same set.
    EXPECT_EQ(hiddenColumns(hiddenColumnsText({type, added})), (Columns{type, added}));
}

// The 752 threshold is the sum of the parts: 248 for checkbox 48, amount 104, gap 24 and actions
// 72, then 160 for the name and 112 + 120 + 112 for Date, Type and Added. Large thumbnails add
// 240, which gives 992; losing Added (112) lowers that to 880, and losing Type (120) to 760.
TEST(DocumentsColumnsTest, NarrowTablesHideAddedThenTypeThenDate) {
    struct Case {
        double width;
        DocumentsThumbnailSize thumbnails;
        Columns user;
        Columns expected;
    };
    constexpr auto none = DocumentsThumbnailSize::none, large = DocumentsThumbnailSize::large;
    const double infinity = std::numeric_limits<double>::infinity();
    // Widths one apart pin both sides of each threshold: the exact sum still fits, one less hides
    // the next column. An infinite width hides nothing.
    const Case cases[] = {
        {752, none, {}, {}},
        {751, none, {}, {added}},
        {infinity, none, {}, {}},
        {992, large, {}, {}},
        {991, large, {}, {added}},
        {880, large, {}, {added}},
        {879, large, {}, {added, type}},
        {760, large, {}, {added, type}},
        {759, large, {}, {added, type, date}},
        {200, large, {}, {added, type, date}},
        {4000, none, {type}, {type}}, // the user's choice stays however wide
        {640, none, {date}, {date}},  // 248 + 232 + 160 = 640 still fits with Date hidden
        {639, none, {date}, {date, added}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentsGrid::effectiveHidden(c.user, c.width, c.thumbnails), c.expected) << c.width;
}

// With Type hidden the other cells take 48 + 80 + 112 + 104 + 24 + 112 + 72 = 552, so the name
// gets the remaining 448 of 1000.
TEST(DocumentsColumnsTest, TheNameTakesTheFreeWidthAndCellsFollowTheGrid) {
    const auto cells = DocumentsGrid::layout(1000, {type}, DocumentsThumbnailSize::normal);
    std::vector<int> widths;
    for (const auto& placed : cells) widths.push_back(placed.width);
    // checkbox, thumbnail, date, name, amount, gap, added, actions
    EXPECT_EQ(widths, (std::vector<int>{48, 80, 112, 1000 - 48 - 80 - 112 - 104 - 24 - 112 - 72, 104, 24, 112, 72}));
    // The last cell must end exactly at the table's width, with neither a gap nor an overlap.
    EXPECT_EQ(cells.back().x + cells.back().width, 1000);
    // The fixed cells take 248 of the 300, which would leave 52 for the name; it keeps its minimum
    // instead. The name at index 1 also shows that the thumbnail cell is left out, not kept with
    // zero width.
    const auto narrow = DocumentsGrid::layout(300, {date, type, added}, DocumentsThumbnailSize::none);
    EXPECT_EQ(narrow[1].cell, DocumentsGrid::Cell::name);
    EXPECT_EQ(narrow[1].width, DocumentsGrid::nameMinimum);
}

// Unreversed means largest or newest first, while a reversed name sort reads Z to A. For a column
// that isn't the current sort the reversed flag has no effect, as the Type case shows.
TEST(DocumentsColumnsTest, ColumnTitlesNameTheirDirectionOnlyWhenCurrent) {
    struct Case {
        LibrarySort sort, current;
        bool reversed;
        const char* help;
        const char* spoken;
    };
    const Case cases[] = {
        {LibrarySort::amount, LibrarySort::amount, false, "Sorted by amount, largest first",
         "Amount, sorted largest first"},
        {LibrarySort::amount, LibrarySort::amount, true, "Sorted by amount, smallest first",
         "Amount, sorted smallest first"},
        {LibrarySort::date, LibrarySort::date, false, "Sorted by date, newest first", "Date, sorted newest first"},
        {LibrarySort::added, LibrarySort::added, true, "Sorted by added, oldest first", "Added, sorted oldest first"},
        {LibrarySort::name, LibrarySort::name, true, "Sorted by name, Z to A", "Name, sorted Z to A"},
        {LibrarySort::type, LibrarySort::date, true, "Sort by type", "Sort by Type"},
        {LibrarySort::amount, LibrarySort::name, false, "Sort by amount", "Sort by Amount"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(columnHelp(c.sort, c.current, c.reversed), QString::fromUtf8(c.help));
        EXPECT_EQ(columnAccessibleName(c.sort, c.current, c.reversed), QString::fromUtf8(c.spoken));
    }
}

// One selection is carried through all the clicks, so each expectation depends on the steps before
// it.
TEST(DocumentSelectionTest, ClicksMoveTheCursorAndOnlyModifiedClicksCheck) {
    const std::vector<std::int64_t> ids{1, 2, 3, 4, 5};
    DocumentSelection s;
    s.click(3, DocumentSelection::Click::shift, ids); // no cursor yet: only moves
    EXPECT_TRUE(s.checked.empty());
    EXPECT_EQ(s.cursor, 3);
    // The cursor left on 3 by the first click is the start of this range, which checks 3 to 5.
    s.click(5, DocumentSelection::Click::shift, ids);
    EXPECT_EQ(s.checked, (std::set<std::int64_t>{3, 4, 5}));
    // The plain click still moves the cursor to 1, which is why the next shift click covers 1 and
    // 2.
    s.click(1, DocumentSelection::Click::plain, ids);
    EXPECT_EQ(s.checked, (std::set<std::int64_t>{3, 4, 5})) << "a plain click never changes the checked rows";
    s.click(2, DocumentSelection::Click::shift, ids); // adds 1..2, keeps 3..5
    EXPECT_EQ(s.checked, (std::set<std::int64_t>{1, 2, 3, 4, 5}));
    // Row 4 is checked at this point, so the command click unchecks it, and the cursor moves there
    // all the same.
    s.click(4, DocumentSelection::Click::command, ids);
    EXPECT_EQ(s.checked, (std::set<std::int64_t>{1, 2, 3, 5}));
    EXPECT_EQ(s.cursor, 4);
    // An unchecked row is acted on alone even while others are checked; a checked row stands for
    // the whole checked set.
    EXPECT_EQ(s.targets(4), std::set<std::int64_t>{4});
    EXPECT_EQ(s.targets(5), (std::set<std::int64_t>{1, 2, 3, 5}));
}

// toggleAll checks everything only when nothing is checked: from {1} the first call clears and the
// second checks all three.
TEST(DocumentSelectionTest, HeaderCheckboxClearsAPartialSelectionAndSelectAllDropsHiddenRows) {
    DocumentSelection s;
    s.checked = {1};
    s.toggleAll({1, 2, 3});
    EXPECT_TRUE(s.checked.empty());
    s.toggleAll({1, 2, 3});
    EXPECT_EQ(s.checked, (std::set<std::int64_t>{1, 2, 3}));
    // Row 9 is checked but not among the listed ids. selectAll replaces the set instead of adding
    // to it, so 9 goes.
    s.checked = {9, 1};
    s.selectAll({1, 2});
    EXPECT_EQ(s.checked, (std::set<std::int64_t>{1, 2}));
    // A range needs a start that is in the list: no start, or 7 in a list of 1 and 2, gives
    // nullopt. A backward range from 3 to 1 still comes out in list order.
    EXPECT_EQ(rangeIDs(std::nullopt, 2, {1, 2}), std::nullopt);
    EXPECT_EQ(rangeIDs(7, 2, {1, 2}), std::nullopt);
    EXPECT_EQ(rangeIDs(3, 1, {1, 2, 3}), (std::vector<std::int64_t>{1, 2, 3}));
}

// Moving the cursor to row 4 opens the mark "doc:4"; a click or move that leaves the cursor there
// must not replace it.
TEST(DocumentSelectionTest, OnlyACursorChangeStartsANavigationMark) {
    test::app();
    DocumentSelection s;
    s.click(4, DocumentSelection::Click::plain, {4, 5});
    EXPECT_EQ(NavSwitch::openKey(), "doc:4");
    // Taken as a baseline, because the test relies only on the count staying the same, not on its
    // value.
    const auto abandoned = NavSwitch::abandoned();
    s.click(4, DocumentSelection::Click::plain, {4, 5});
    s.moveCursor(4);
    EXPECT_EQ(NavSwitch::abandoned(), abandoned) << "clicking the cursor row again starts no mark";
    s.moveCursor(5);
    EXPECT_EQ(NavSwitch::openKey(), "doc:5");
    // The mark is held by NavSwitch and not by the selection, so it is ended here to keep it from
    // staying open after the test.
    NavSwitch::end("doc:5");
}

// Records what TableKeys asks for, as texts in call order. The callbacks capture this, so a copied
// or moved Keyed would still write to the object it came from; create it in place.
struct Keyed {
    std::vector<std::string> calls;
    std::optional<std::int64_t> cursor;
    TableKeys keys{TableKeyActions{[this](std::int64_t id) { calls.push_back("open " + std::to_string(id)); },
                                   [this](std::int64_t id) { calls.push_back("toggle " + std::to_string(id)); },
                                   [this] { calls.push_back("all"); }, [this] { calls.push_back("clear"); },
                                   [](const QString& prefix) -> std::optional<std::int64_t> {
                                       // The comparison is case-sensitive, yet a typed "A" has to
                                       // find "acme": the prefix arrives here already folded to
                                       // lower case.
                                       if (QStringLiteral("acme").startsWith(prefix)) return 7;
                                       if (QStringLiteral("cafe").startsWith(prefix)) return 8;
                                       return std::nullopt;
                                   }}};
    // Sends one key to a table of rows 1, 2 and 3 and returns whether it was taken. The time is a
    // fixed base plus atMs, so the type-to-select delay never depends on the real clock.
    bool press(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, qint64 atMs = 0) {
        const QKeyEvent event(QEvent::KeyPress, key, mods, text);
        return keys.key(
            event, cursor, {1, 2, 3}, [this](std::optional<std::int64_t> id) { cursor = id; },
            QDateTime::fromMSecsSinceEpoch(1'000'000 + atMs, Qt::UTC));
    }
};

// A key can be taken without having any effect: Up, Return and Space all return true with no
// cursor, and no action is called.
TEST(TableKeysTest, ArrowsStopAtTheEndsAndReturnAndSpaceAreAlwaysTaken) {
    Keyed k;
    EXPECT_TRUE(k.press(Qt::Key_Up));
    EXPECT_EQ(k.cursor, std::nullopt) << "up without a cursor does nothing";
    EXPECT_TRUE(k.press(Qt::Key_Return));
    EXPECT_TRUE(k.press(Qt::Key_Space));
    EXPECT_TRUE(k.calls.empty());
    // Without a cursor, Down starts on the first row.
    k.press(Qt::Key_Down);
    EXPECT_EQ(k.cursor, 1);
    k.press(Qt::Key_Up);
    EXPECT_EQ(k.cursor, 1);
    // Three presses from row 1 go to 2, then 3, and the last one stays on 3.
    k.press(Qt::Key_Down), k.press(Qt::Key_Down), k.press(Qt::Key_Down);
    EXPECT_EQ(k.cursor, 3);
    k.press(Qt::Key_Left), k.press(Qt::Key_Right);
    EXPECT_EQ(k.cursor, 3);
    k.press(Qt::Key_Return), k.press(Qt::Key_Space), k.press(Qt::Key_Escape);
    EXPECT_EQ(k.calls, (std::vector<std::string>{"open 3", "toggle 3", "clear"}));
    // A cursor that is not among the rows counts as none, so Down goes to the first row again.
    k.cursor = 99; // filtered out
    k.press(Qt::Key_Down);
    EXPECT_EQ(k.cursor, 1);
}

TEST(TableKeysTest, OnlyCtrlASelectsAllAndAPlainAReachesTypeToSelect) {
    Keyed k;
    // With Ctrl held the event's text is a control character, not "a", so the shortcut has to be
    // recognised by key and modifiers.
    EXPECT_TRUE(k.press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")));
    // Alt+A and Ctrl+Shift+A are refused: they neither select all nor count as typing, so "all" is
    // recorded once.
    EXPECT_FALSE(k.press(Qt::Key_A, Qt::AltModifier, QStringLiteral("a")));
    EXPECT_FALSE(k.press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("A")));
    EXPECT_EQ(k.calls, std::vector<std::string>{"all"});
    // Shift alone is ordinary typing. The cursor takes the id the matcher returns, here 7,
    // although the rows passed in are 1 to 3.
    EXPECT_TRUE(k.press(Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), 5000));
    EXPECT_EQ(k.cursor, 7);
}

// A cursor that is still listed is kept; a missing or unlisted one becomes the first row, and an
// empty table has no cursor.
TEST(TableKeysTest, FocusByKeyboardPutsAStrayCursorOnTheFirstRow) {
    EXPECT_EQ(TableKeys::cursorOnFocus(std::nullopt, {4, 5}), 4);
    EXPECT_EQ(TableKeys::cursorOnFocus(9, {4, 5}), 4);
    EXPECT_EQ(TableKeys::cursorOnFocus(5, {4, 5}), 5);
    EXPECT_EQ(TableKeys::cursorOnFocus(5, {}), std::nullopt);
}

TEST(TypeSelectTest, KeysAtMostASecondApartBuildOnePrefix) {
    struct Step {
        QString text;
        Qt::KeyboardModifiers mods;
        qint64 at; // milliseconds
        std::optional<std::int64_t> found;
        const char* prefix;
    };
    const auto match = [](const QString& prefix) -> std::optional<std::int64_t> {
        const QString names[] = {QStringLiteral("acme"), QStringLiteral("aab"), QStringLiteral("cafe"),
                                 QStringLiteral("\u00e9lan")};
        // The first match in list order wins, so "a" finds acme (0) and only "aa" finds aab (1).
        // The bound repeats the number of names and must change with them.
        for (int i = 0; i < 4; ++i)
            if (names[i].startsWith(prefix)) return i;
        return std::nullopt;
    };
    // The delay runs from the previous key, not from the start of the prefix: 1000 extends "a",
    // while 2001 comes 1001 later and starts over. A prefix without a match is kept, and a space
    // or a Ctrl key leaves it as it was.
    const Step steps[] = {
        {"a", {}, 0, 0, "a"},
        {"c", {}, 1000, 0, "ac"}, // exactly one second still extends
        {"c", {}, 2001, 2, "c"},  // more than a second starts anew
        {"a", {}, 4000, 0, "a"},
        {"a", {}, 4100, 1, "aa"}, // a held key repeats into the prefix
        {"x", {}, 4200, std::nullopt, "aax"},
        {" ", {}, 4300, std::nullopt, "aax"}, // never joins
        {"B", Qt::ShiftModifier, 9000, std::nullopt, "B"},
        {"a", Qt::ControlModifier, 9100, std::nullopt, "B"},
        {"e", {}, 12000, std::nullopt, "e"}, // accents matter
        {"\u00c9", Qt::ShiftModifier, 14000, 3, "\u00c9"},
    };
    // The same object receives all the steps, so their order and times matter.
    TypeSelect select;
    for (const Step& s : steps) {
        EXPECT_EQ(select.press(s.text, s.mods, QDateTime::fromMSecsSinceEpoch(s.at, Qt::UTC), match), s.found)
            << s.text.toStdString() << " at " << s.at;
        EXPECT_EQ(select.prefix(), QString::fromUtf8(s.prefix));
    }
}

TEST(RowStatusTest, ReadingStepsAndStatusesHaveTheirWording) {
    using K = ReadingStep::Kind;
    EXPECT_EQ(RowStatus::text({K::pages, 3, 12}), QStringLiteral("Reading pages: 3 of 12"));
    EXPECT_EQ(RowStatus::text({K::pages, 0, 12}), QStringLiteral("Reading pages: 0 of 12"));
    EXPECT_EQ(RowStatus::text({K::pages, 3, std::nullopt}), QStringLiteral("Reading\u2026"));
    EXPECT_EQ(RowStatus::text({K::pages, 1200, 1500}), QStringLiteral("Reading pages: 1200 of 1500"));
    EXPECT_EQ(RowStatus::text({K::summary, 0, std::nullopt}), QStringLiteral("Writing summary"));
    EXPECT_EQ(RowStatus::text({K::card, 0, std::nullopt}), QStringLiteral("Building card"));

    const auto row = [](ImportStatus status, std::optional<std::string> title, std::optional<std::string> issuer,
                        std::optional<std::int64_t> duplicate = std::nullopt) {
        LibraryRow r;
        // Matches the step entries with key 5 below; the entry with key 6 belongs to another
        // document and must leave this row's text alone.
        r.id = 5;
        r.status = status;
        r.title = std::move(title);
        r.issuer = std::move(issuer);
        r.duplicateOf = duplicate;
        return r;
    };
    struct Case {
        LibraryRow row;
        ReadingSteps steps;
        QString text;
        std::optional<PillStyle> pill;
    };
    // The cases follow the order of precedence in RowStatus::of. The failed and duplicate rows
    // carry a title and an issuer as well, to show that the status hides them, and a title without
    // an issuer gives an empty label.
    const Case cases[] = {
        {row(ImportStatus::queued, {}, {}), {}, "Waiting to be read", PillStyle::secondary},
        // A row read before its document was taken says what the reading list says now.
        {row(ImportStatus::queued, {}, {}), {{5, {K::pages, 0, {}}}}, "Reading\u2026", PillStyle::secondary},
        {row(ImportStatus::queued, {}, {}), {{5, {K::pages, 2, 7}}}, "Reading pages: 2 of 7", PillStyle::secondary},
        {row(ImportStatus::reading, {}, {}), {}, "Reading\u2026", PillStyle::secondary},
        {row(ImportStatus::reading, {}, {}), {{5, {K::card, 0, {}}}}, "Building card", PillStyle::secondary},
        {row(ImportStatus::reading, {}, {}), {{6, {K::card, 0, {}}}}, "Reading\u2026", PillStyle::secondary},
        {row(ImportStatus::failed, "T", "I"), {}, "Couldn't be read", PillStyle::destructive},
        {row(ImportStatus::saved, "T", "I", 2), {}, "Possible duplicate", PillStyle::warning},
        {row(ImportStatus::saved, "Rechnung M\u00e4rz", "Stadtwerke"), {}, "Rechnung M\u00e4rz", std::nullopt},
        // The name line shows the issuer: a title of its words alone is not said twice.
        {row(ImportStatus::saved, "Wasserverband Emsland", "Wasserverband Emsland"), {}, "", std::nullopt},
        {row(ImportStatus::saved, "WASSERVERBAND emsland.", "Wasserverband Emsland GmbH"), {}, "", std::nullopt},
        {row(ImportStatus::saved, "Wasserverband Emsland Jahresabrechnung", "Wasserverband Emsland"),
         {},
         "Wasserverband Emsland Jahresabrechnung",
         std::nullopt},
        {row(ImportStatus::saved, "T", {}), {}, "", std::nullopt},
        {row(ImportStatus::saved, {}, {}), {}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const RowStatus status = RowStatus::of(c.row, c.steps);
        EXPECT_EQ(status.label, c.text);
        EXPECT_EQ(status.pill, c.pill) << c.text.toStdString();
    }
}

// Text that isn't a full day, or names one that doesn't exist such as 30 February, must come back
// unchanged.
TEST(RowStatusTest, DayTextsNeverShiftAndKeepWhatIsNoDay) {
    test::app();
    EXPECT_EQ(documentDayText(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_EQ(documentDayText(std::string("March 2024")), QStringLiteral("March 2024"));
    EXPECT_EQ(documentDayText(std::string("2024-02-30")), QStringLiteral("2024-02-30"));
    // The format depends on the locale, so only its parts are checked. The 5 can come only from
    // the day, as neither the month nor the year contains one, so a shift to the 4th or 6th would
    // fail.
    const QString day = documentDayText(std::string("2024-03-05"));
    EXPECT_TRUE(day.contains(QStringLiteral("5"))) << day.toStdString();
    EXPECT_TRUE(day.contains(QStringLiteral("2024"))) << day.toStdString();
    // A default row has no total, which gives an empty text and not a zero amount.
    LibraryRow none;
    EXPECT_TRUE(amountText(none).isEmpty());
}

} // namespace
} // namespace qor
