// The list of the To fetch and Sites rows as a person without a mouse meets it: each row's buttons
// are reached by Tab, named with their row for a screen reader, and act by keyboard.

#include "fetchpage/TriggersInboxRow.h"

#include "guitesting/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

TriggersInboxRow row(const QString& id, const QString& title, std::optional<QString> dismiss) {
    TriggersInboxRow made;
    made.id = id;
    made.source = QStringLiteral("Site");
    made.status = TriggersInboxRow::Status{QStringLiteral("Due"), PillStyle::warning};
    made.title = title;
    made.detail = QStringLiteral("harborline.bank");
    made.caption = QStringLiteral("Added Mar 3, 2026");
    made.runLabel = QStringLiteral("Run");
    made.dismissLabel = std::move(dismiss);
    return made;
}

// Every accessible element under the interface, depth first.
void collect(QAccessibleInterface* from, std::vector<QAccessibleInterface*>& into) {
    for (int i = 0; from && i < from->childCount(); ++i) {
        QAccessibleInterface* child = from->child(i);
        if (!child) continue;
        into.push_back(child);
        collect(child, into);
    }
}

TEST(TriggersInboxList, EachRowsButtonsAreReachedByTabNamedWithTheirRowAndPressedByKeys) {
    test::app();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    column->addWidget(before);
    auto* list = new TriggersInboxList(QStringLiteral("To fetch"), &window);
    column->addWidget(list);
    list->setRows(
        {row("site.1", "Harborline Bank", QStringLiteral("Dismiss")), row("site.2", "Power & Light", std::nullopt)});
    window.resize(700, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QSignalSpy runs(list, &TriggersInboxList::runRequested);
    QSignalSpy dismissals(list, &TriggersInboxList::dismissRequested);

    // Tab goes from the field through the rows' buttons, each named for a screen reader.
    before->setFocus(Qt::TabFocusReason);
    const QStringList order{"Dismiss Harborline Bank", "Run Harborline Bank", "Run Power & Light"};
    for (const QString& name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(button, nullptr) << "Tab reached no button for " << name.toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), name);
    }
    // Space and Return press the button in focus; Delete dismisses its row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.at(0).at(0).toInt(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(1).at(0).toInt(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_EQ(dismissals.size(), 1);
    EXPECT_EQ(dismissals.at(0).at(0).toInt(), 0);

    // The list's accessible tree holds the buttons and the rows' words.
    std::vector<QAccessibleInterface*> shown;
    collect(QAccessible::queryAccessibleInterface(list), shown);
    QStringList buttons;
    bool rowRead = false;
    for (QAccessibleInterface* element : shown) {
        if (element->state().invisible) continue;
        if (element->role() == QAccessible::Button) buttons << element->text(QAccessible::Name);
        rowRead = rowRead || element->text(QAccessible::Name) ==
                                 QStringLiteral("Site, Due, Harborline Bank, harborline.bank, Added Mar 3, 2026");
    }
    EXPECT_EQ(buttons, order);
    EXPECT_TRUE(rowRead);
}

} // namespace
} // namespace qor
