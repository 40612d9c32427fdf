// The studio's table and mind map views on their own: the order a table sorts in, the map's zoom
// steps, limits and fit, where the diagram puts its boxes, and what the keyboard and assistive
// technology reach of them.

#include "appearance/AppStyle.h"
#include "guitesting/TestSupport.h"
#include "studio/MindMapView.h"
#include "studio/StudioTableView.h"

#include <QAccessible>
#include <QLocale>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace qor::test {
namespace {

// Takes the order from the proxy but the texts from the stored model, so the result is what a
// reader sees from top to bottom in that column.
std::vector<std::string> column(const StudioTableView& view, int at) {
    std::vector<std::string> cells;
    for (int row : view.shownRows()) cells.push_back(view.tableModel()->cell(row, at).toStdString());
    return cells;
}

TEST(StudioTableOrder, NumbersByValueCaseIgnoredMissingCellsFirstTiesInStoredOrder) {
    app();
    // The order is the person's locale's; the tests run in German.
    const QLocale before;
    // A collator picks up the default locale when it is constructed, so this has to come before
    // the first view is made. The last line of the test restores the old default for the tests
    // that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* name;
        std::vector<std::string> cells; // stored order; "<none>" for a row without the cell
        Qt::SortOrder order;
        std::vector<std::string> shown;
    };
    // In the money case the comma ends the first run of digits, so 1 is compared with 950 and
    // "$1,200.00" comes first: the order goes by digit runs, not by amounts. In the missing-cell
    // case a row without the cell reads as empty text, so it ties with the row that stores an
    // empty one.
    const Case cases[] = {
        {"numeric runs", {"100", "9", "10", "2"}, Qt::AscendingOrder, {"2", "9", "10", "100"}},
        {"the first group of digits", {"$950.00", "$1,200.00"}, Qt::AscendingOrder, {"$1,200.00", "$950.00"}},
        {"case ignored", {"Banana", "apple", "cherry"}, Qt::AscendingOrder, {"apple", "Banana", "cherry"}},
        {"missing cells first", {"b", "<none>", "a", ""}, Qt::AscendingOrder, {"", "", "a", "b"}},
        {"reverse", {"2", "10", "9"}, Qt::DescendingOrder, {"10", "9", "2"}},
        {"umlauts sort as letters", {"Zoll", "Äpfel", "Birne"}, Qt::AscendingOrder, {"Äpfel", "Birne", "Zoll"}},
    };
    for (const Case& c : cases) {
        TableData table{{"Value", "Stored"}, {}};
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            table.rows.push_back(c.cells[i] == "<none>" ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.cells[i], std::to_string(i)});
        StudioTableView view(table);
        EXPECT_EQ(view.shownRows().size(), c.cells.size()) << c.name;
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(view.shownRows()[i], static_cast<int>(i)) << c.name << ": no sort at first";
        // Goes through the view as a heading click would, so the proxy makes its keys and reorders
        // the rows.
        view.sortByColumn(0, c.order);
        EXPECT_EQ(column(view, 0), c.shown) << c.name;
    }
    // Equal texts keep their stored order both ways; only the first column sorted by counts.
    StudioTableView ties(TableData{{"Kind", "Id"}, {{"fee", "1"}, {"Fee", "2"}, {"rent", "3"}, {"FEE", "4"}}});
    // The three spellings of "fee" are equal without case, so their ids stay 1, 2, 4, and "rent"
    // with id 3 follows.
    ties.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(column(ties, 1), (std::vector<std::string>{"1", "2", "4", "3"}));
    // Descending is not the ascending list reversed: "rent" moves to the front, but the equal rows
    // still read 1, 2, 4 and not 4, 2, 1.
    ties.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(column(ties, 1), (std::vector<std::string>{"3", "1", "2", "4"}));
    // The column count comes from the headings, so a table without rows still shows them.
    StudioTableView empty(TableData{{"Only", "Headings"}, {}});
    EXPECT_EQ(empty.model()->columnCount(), 2);
    EXPECT_EQ(empty.model()->rowCount(), 0);
    QLocale::setDefault(before);
}

TEST(MindMapZoom, StepsLimitsPinchesAndTheFit) {
    // One step in from 1.8 would be 2.25 and is cut to 2; one step out from 0.45, on the next
    // line, would be 0.36 and is raised to 0.4.
    EXPECT_DOUBLE_EQ(MindMapView::bounded(1.8 * 1.25), 2);
    EXPECT_DOUBLE_EQ(MindMapView::bounded(0.45 / 1.25), 0.4);
    EXPECT_DOUBLE_EQ(MindMapView::bounded(1.25), 1.25);
    struct Fit {
        double viewport, width, current, zoom;
    };
    // The fit is viewport over width, kept between 0.4 and 1: 800/400 gives 2 and is cut to 1,
    // 600/1800 gives 0.33 and is raised to 0.4, and 600/1000 stays 0.6. A width of 0 has no ratio,
    // so the current 1.7 is kept.
    for (const Fit& f : {Fit{800, 400, 1.5, 1}, Fit{600, 1800, 1, 0.4}, Fit{600, 1000, 2, 0.6}, Fit{600, 0, 1.7, 1.7}})
        EXPECT_DOUBLE_EQ(MindMapView::fitted(f.viewport, f.width, f.current), f.zoom) << f.width;

    app();
    // A node holds its id, its text, its parent's text and its children; the root's parent text is
    // left empty.
    MindMapNode root{0, "Car", {}, {{1, "Costs", "Car", {}}, {2, "Repairs", "Car", {}}}};
    MindMapView view(root, "Car", std::nullopt, {}, {0}, std::nullopt);
    view.resize(900, 600);
    view.show();
    EXPECT_DOUBLE_EQ(view.zoom(), 1) << "a map narrower than the viewport opens at 1";
    view.setZoom(1.8);
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.zoom(), 2);
    view.setZoom(1);
    // Three times the starting zoom of 1 would be 3, so the upper limit holds it at 2.
    view.pinch(3, false);
    EXPECT_DOUBLE_EQ(view.zoom(), 2);
    view.pinch(0.5, false); // still the same pinch: from its start at 1
    EXPECT_DOUBLE_EQ(view.zoom(), 0.5);
    // Ends the pinch, and the factor passed with the end must not change the zoom. It stays 0.5,
    // so the next pinch by 2 gives 0.5 × 2 = 1. Were the factor applied, the zoom would return to
    // 1 and the next pinch would reach 2.
    view.pinch(1, true);
    view.pinch(2, false);
    EXPECT_DOUBLE_EQ(view.zoom(), 1);
    // Closing a branch fits the width again, replacing the zoom set by hand.
    view.setZoom(1.6);
    view.diagram()->setOpen({});
    EXPECT_DOUBLE_EQ(view.zoom(), 1);

    // The root takes id -1 because the levels below use their depth, 0 to 11, as id.
    MindMapNode wide{-1, "Wide", {}, {}};
    MindMapNode* at = &wide;
    for (int depth = 0; depth < 12; ++depth) {
        at->children.push_back({depth, "Level " + std::to_string(depth), at->text, {}});
        // The pointer into the vector stays valid because each node gets just one child, so its
        // vector does not grow again after this.
        at = &at->children.back();
    }
    // With the ids of its branches open, the chain shows one column per level. Closed, it would be
    // a single box that fits at 1.
    std::set<std::int64_t> open = MindMapNode::branchIDs(wide);
    MindMapView shrunk(wide, "Wide", std::nullopt, {}, open, std::nullopt);
    shrunk.resize(600, 400);
    shrunk.show();
    // The fit for this width would be below the lower limit, so the map opens at 0.4 and has to be
    // scrolled.
    EXPECT_DOUBLE_EQ(shrunk.zoom(), 0.4);
}

// Pinches arrive as the platform's zoom gestures over the map: each step multiplies the
// magnification since the pinch began, and the zoom keeps to its limits.
TEST(MindMapZoom, APinchGestureZoomsFromWhereItBegan) {
    app();
    MindMapNode root{0, "Car", {}, {{1, "Costs", "Car", {}}, {2, "Repairs", "Car", {}}}};
    MindMapView view(root, "Car", std::nullopt, {}, {0}, std::nullopt);
    view.resize(900, 600);
    view.show();
    ASSERT_DOUBLE_EQ(view.zoom(), 1);
    // Sends the event straight to the given widget, with the position in both local and global
    // coordinates. For a zoom step the value is the change in scale, so 0.25 means a factor of
    // 1.25.
    const auto gesture = [&](QWidget* onto, Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(40, 40), QPointF(40, 40),
                                  onto->mapToGlobal(QPointF(40, 40)), value, QPointF(), 1);
        QApplication::sendEvent(onto, &event);
    };
    struct Pinch {
        const char* name;
        std::vector<double> steps;
        double zoom;
    };
    // The rows build on each other, each pinch starting at the zoom the last one left: 1 × 1.25 ×
    // 1.2 = 1.5, then 1.5 × 0.5 = 0.75, then 0.75 × 4 = 3 cut to 2, then 2 × 0.1 × 0.5 = 0.1
    // raised to 0.4. Changing or moving a row changes the results expected after it.
    const Pinch pinches[] = {
        {"two steps out multiply", {0.25, 0.2}, 1.5},
        {"the next pinch starts from there", {-0.5}, 0.75},
        {"no further in than 2", {3}, 2},
        {"no further out than 0.4", {-0.9, -0.5}, 0.4},
    };
    // The gesture may land on the drawing or on the viewport around it, and both must zoom alike.
    // The zoom goes back to 1 for the second round because the expected values start there.
    for (QWidget* onto : {static_cast<QWidget*>(view.diagram()), view.scrollArea()->viewport()}) {
        view.setZoom(1);
        for (const Pinch& pinch : pinches) {
            gesture(onto, Qt::BeginNativeGesture, 0);
            for (const double step : pinch.steps) gesture(onto, Qt::ZoomNativeGesture, step);
            gesture(onto, Qt::EndNativeGesture, 0);
            EXPECT_DOUBLE_EQ(view.zoom(), pinch.zoom) << pinch.name;
            // The widget itself grows with the zoom, rounded up so that a fraction of a pixel at
            // the right edge is not cut off.
            EXPECT_EQ(view.diagram()->width(),
                      static_cast<int>(std::ceil(view.diagram()->naturalSize().width() * pinch.zoom)))
                << pinch.name;
        }
    }
}

TEST(MindMapDiagramLayout, ChildrenStandInOneColumnRightOfTheirParent) {
    app();
    const std::string longText = "**Mileage:** 83,211 miles as read from the service book, with the dealer's stamp "
                                 "and the date of the last inspection";
    MindMapNode root{0, "Car", {}, {{1, "Costs", "Car", {}}, {2, longText, "Car", {}}, {3, "Tyres", "Car", {}}}};
    std::vector<std::pair<QString, std::optional<QString>>> asked;
    MindMapDiagram diagram(root, {0}, std::nullopt, [&](const QString& text, const std::optional<QString>& parent) {
        asked.emplace_back(text, parent);
    });
    // Stops here on a wrong count, since the lines below index the boxes directly. The root comes
    // first, then its children in order.
    ASSERT_EQ(diagram.boxes().size(), 4u);
    const MindMapDiagram::Box& top = diagram.boxes()[0];
    EXPECT_FALSE(top.control.isEmpty());
    double columnTop = 1e9;
    double columnBottom = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        const MindMapDiagram::Box& child = diagram.boxes()[i];
        // The gap of 56 is measured from the parent's group, which takes in its control as well as
        // its box.
        EXPECT_DOUBLE_EQ(child.group.left(), top.group.right() + 56);
        EXPECT_TRUE(child.control.isEmpty()) << "a leaf has no control";
        // Without a control, the group is no larger than the box.
        EXPECT_EQ(child.group, child.box);
        // The first child has no sibling above it; between the others the gap is 10.
        if (i > 1) {
            EXPECT_DOUBLE_EQ(child.group.top(), diagram.boxes()[i - 1].group.bottom() + 10);
        }
        columnTop = std::min(columnTop, child.group.top());
        columnBottom = std::max(columnBottom, child.group.bottom());
    }
    // The parent stands level with the middle of its children's column, measured from the top of
    // the first to the bottom of the last.
    EXPECT_NEAR((columnTop + columnBottom) / 2, top.group.center().y(), 0.5);
    // A short headline keeps its own width; the whole long text wraps at 260 once selected.
    const QFontMetricsF metrics(appFont(14, QFont::Medium));
    // The 28 is the padding on both sides together. It returns below, where the wrapped text of
    // 260 makes a box 288 wide.
    EXPECT_NEAR(diagram.boxes()[3].box.width(), std::ceil(metrics.horizontalAdvance("Tyres")) + 28, 2);
    // Has to be read before the click, which lays the box out again with its whole text.
    const double headlineHeight = diagram.boxes()[2].box.height();
    diagram.click(diagram.boxes()[2].box.center());
    EXPECT_EQ(diagram.selected(), 2);
    EXPECT_DOUBLE_EQ(diagram.boxOf(2)->box.width(), 288);
    EXPECT_GT(diagram.boxOf(2)->box.height(), headlineHeight);
    ASSERT_EQ(asked.size(), 1u);
    // The callback gets the full stored text with its Markdown marks, not the headline shown in
    // the box.
    EXPECT_EQ(asked[0].first.toStdString(), longText);
    EXPECT_EQ(asked[0].second, QStringLiteral("Car"));
    // Closing the branch hides its column; opening it again shows it as it was.
    diagram.click(top.control.center());
    EXPECT_EQ(diagram.boxes().size(), 1u);
    EXPECT_TRUE(diagram.open().empty());
    diagram.click(diagram.boxes()[0].control.center());
    EXPECT_EQ(diagram.boxes().size(), 4u);
    diagram.click(diagram.boxes()[0].box.center());
    EXPECT_EQ(asked.back().second, std::nullopt) << "the root has no parent";
}

// The largest difference of one colour channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // One more than two channels can differ by, so images of different sizes fail whatever the
    // tolerance.
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// The map on screen is kept in tiles: what shows must stay the drawing itself, across tile edges and
// after every change of what is drawn.
TEST(MindMapDiagramTiles, WhatShowsIsTheDrawingAfterEveryChange) {
    app();
    MindMapNode root{0, "Haushalt 2025", {}, {}};
    // Every fifth item, 5, 10, 15 and 20, gets a child of its own. That makes item 10 a closed
    // branch which a later change can open, and the 24 items make the drawing tall enough to span
    // tiles.
    for (int i = 1; i <= 24; ++i)
        root.children.push_back(
            {i, "**Posten " + std::to_string(i) + ":** Stromabschlag März, 83,211 kWh laut Zähler", root.text,
             i % 5 ? std::vector<MindMapNode>{} : std::vector<MindMapNode>{{100 + i, "Beleg", {}, {}}}});
    MindMapDiagram diagram(root, {0}, std::nullopt, {});
    diagram.show();
    // The reference picture: it calls draw directly on a plain image, over the same background and
    // at the same scale. Size and scale are read on each call, so it has to run after the change
    // being checked.
    const auto drawn = [&] {
        QImage image(diagram.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(diagram.palette().color(QPalette::Window));
        QPainter painter(&image);
        painter.scale(diagram.scale(), diagram.scale());
        diagram.draw(painter);
        return image;
    };
    // The picture as the widget paints itself, which is where the tiles come in.
    const auto shown = [&] { return diagram.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The changes add up, each made on the state the last one left: the branch opens with box 7
    // still selected and the scale at 1.5625. A tile left over from an earlier state would show up
    // as a difference.
    const Change changes[] = {
        {"as it opens", [] {}},
        {"zoomed out", [&] { diagram.setScale(0.8); }},
        {"zoomed in", [&] { diagram.setScale(1.5625); }},
        {"a box chosen grows", [&] { diagram.setSelected(7); }},
        {"a branch opened", [&] { diagram.toggle(10); }},
        {"every branch closed", [&] { diagram.setOpen({}); }},
    };
    // On a shorter drawing the comparison could pass without crossing a tile edge.
    ASSERT_GT(diagram.height(), 1024) << "several tiles down";
    for (const Change& change : changes) {
        change.make();
        // Allows 2 of 255 per channel, enough for rounding but not for a misplaced or outdated
        // stroke.
        EXPECT_LE(largestDifference(shown(), drawn()), 2) << change.name;
    }
}

// The defaults describe an unselected box, so an expected part can be written as its name alone.
struct Part {
    QString name;
    bool selected = false;
    bool control = false;
};

// Lists what assistive technology finds, in its order, and checks on the way that each part is a
// button, names the map as its parent and is found again at its own index. Being expandable is
// what tells a control from a box.
std::vector<Part> parts(MindMapDiagram& diagram) {
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(&diagram);
    std::vector<Part> found;
    for (int i = 0; i < map->childCount(); ++i) {
        QAccessibleInterface* part = map->child(i);
        EXPECT_EQ(part->role(), QAccessible::Button);
        EXPECT_EQ(part->parent(), map);
        EXPECT_EQ(map->indexOfChild(part), i);
        found.push_back({part->text(QAccessible::Name), part->state().selected != 0, part->state().expandable != 0});
    }
    return found;
}

// Comparing vectors of parts in EXPECT_EQ needs this, and the stream operator below makes a
// mismatch readable in the test output.
bool operator==(const Part& a, const Part& b) {
    return a.name == b.name && a.selected == b.selected && a.control == b.control;
}

std::ostream& operator<<(std::ostream& out, const Part& part) {
    return out << part.name.toStdString() << (part.selected ? " (selected)" : "") << (part.control ? " (control)" : "");
}

// Returns the first part with that name. If there is none, it records a failure and returns null.
QAccessibleInterface* partNamed(MindMapDiagram& diagram, const QString& name) {
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(&diagram);
    for (int i = 0; i < map->childCount(); ++i)
        if (map->child(i)->text(QAccessible::Name) == name) return map->child(i);
    ADD_FAILURE() << "no part named " << name.toStdString();
    return nullptr;
}

TEST(MindMapAccessibility, BoxesAndControlsAreButtonsThatActAndTheKeyboardWalks) {
    app();
    MindMapNode root{0,
                     "Car",
                     {},
                     {{1, "**Mileage:** 83,211 miles", "Car", {}},
                      {2, "Repairs", "Car", {{4, "Brakes", "Repairs", {}}, {5, "Tyres", "Repairs", {}}}},
                      {3, "Insurance", "Car", {}}}};
    std::vector<std::pair<QString, std::optional<QString>>> asked;
    MindMapView view(
        root, "Car", std::nullopt,
        [&](const QString& text, const std::optional<QString>& parent) { asked.emplace_back(text, parent); }, {0},
        std::nullopt);
    view.resize(900, 600);
    view.show();
    MindMapDiagram& diagram = *view.diagram();
    diagram.setFocus();
    // Focus counts only in the active window, so the focus checks and key presses below have to
    // wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(diagram.hasFocus());

    // Only shown boxes are reachable: a closed branch hides its children here too.
    EXPECT_EQ(parts(diagram), (std::vector<Part>{{"Car"},
                                                 {"Close Car", false, true},
                                                 {"Mileage: 83,211 miles"},
                                                 {"Repairs"},
                                                 {"Open Repairs", false, true},
                                                 {"Insurance"}}));
    // The accessible name leaves out the Markdown marks that the node's text has.
    QAccessibleInterface* mileage = partNamed(diagram, "Mileage: 83,211 miles");
    EXPECT_EQ(mileage->text(QAccessible::Description), QStringLiteral("Starts a chat about this"));
    // Boxes are laid out in unscaled drawing coordinates, while accessible rectangles are in
    // screen coordinates. The centre is therefore scaled first and then mapped to the screen.
    EXPECT_TRUE(
        mileage->rect().contains(diagram.mapToGlobal((diagram.boxOf(1)->box.center() * diagram.scale()).toPoint())));
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(&diagram);
    // The way back: the screen point in the middle of the part must lead to the same part.
    EXPECT_EQ(map->childAt(mileage->rect().center().x(), mileage->rect().center().y()), mileage);
    EXPECT_EQ(map->focusChild(), partNamed(diagram, "Car")) << "the root has the focus before anything is chosen";

    // Pressing a control opens its branch; pressing a box chooses it and asks about it.
    QAccessibleInterface* repairs = partNamed(diagram, "Open Repairs");
    repairs->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The same interface object has to live on through the change and report the new name, since a
    // screen reader may hold on to it.
    EXPECT_EQ(repairs->text(QAccessible::Name), QStringLiteral("Close Repairs"));
    EXPECT_TRUE(repairs->state().expanded);
    QAccessibleInterface* brakes = partNamed(diagram, "Brakes");
    brakes->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(asked.size(), 1u);
    // A press hands over the box's text and the text of its parent, as a mouse click does.
    EXPECT_EQ(asked[0], (std::pair<QString, std::optional<QString>>{"Brakes", QStringLiteral("Repairs")}));
    EXPECT_TRUE(brakes->state().selected);
    EXPECT_TRUE(brakes->state().focused);
    EXPECT_EQ(map->focusChild(), brakes);

    // The arrows: siblings up and down, the parent to the left, a branch opened or closed in place.
    struct Step {
        Qt::Key key;
        const char* focused;
        std::size_t parts;
    };
    // Starts on "Brakes" with Repairs open: six boxes and two controls make 8 parts, and closing
    // Repairs leaves 6. Up and Down stop at the first and last sibling. Left goes from a child to
    // its parent, closes an open branch with the focus staying put, and goes up from a closed one.
    // Right opens a closed branch in place and enters an open one at its first child.
    const Step steps[] = {
        {Qt::Key_Down, "Tyres", 8},
        {Qt::Key_Down, "Tyres", 8},
        {Qt::Key_Up, "Brakes", 8},
        {Qt::Key_Left, "Repairs", 8},
        {Qt::Key_Left, "Repairs", 6},
        {Qt::Key_Up, "Mileage: 83,211 miles", 6},
        {Qt::Key_Up, "Mileage: 83,211 miles", 6},
        {Qt::Key_Down, "Repairs", 6},
        {Qt::Key_Right, "Repairs", 8},
        {Qt::Key_Right, "Brakes", 8},
        {Qt::Key_Left, "Repairs", 8},
        {Qt::Key_Left, "Repairs", 6},
        {Qt::Key_Left, "Car", 6},
        {Qt::Key_Right, "Mileage: 83,211 miles", 6},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&diagram, step.key);
        // Asks the accessible tree, so the keyboard focus and the one reported to a screen reader
        // are checked together.
        EXPECT_EQ(map->focusChild()->text(QAccessible::Name), QString::fromUtf8(step.focused))
            << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(static_cast<std::size_t>(map->childCount()), step.parts);
    }
    EXPECT_FALSE(brakes->isValid()) << "a box of a closed branch is gone";
    QTest::keyClick(&diagram, Qt::Key_Return);
    // Exactly one more than before the walk: moving with the arrows asks nothing, only Return
    // does.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, QStringLiteral("**Mileage:** 83,211 miles"));
    EXPECT_EQ(diagram.selected(), 1);

    // Closing the branch that holds the focus hands it to the branch's box.
    diagram.toggle(2);
    diagram.setFocusedBox(5);
    diagram.toggle(2);
    EXPECT_EQ(diagram.focusedBox(), 2);
    // Now the root closes as well, which hides box 2, so the focus moves on to the root.
    diagram.setOpen({});
    EXPECT_EQ(diagram.focusedBox(), 0);
}

} // namespace
} // namespace qor::test
