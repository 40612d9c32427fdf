// The windows on a screen smaller than their first size: this program's screen is 1024 by 768.
#include "controls/PageAction.h"
#include "menus/AppCommands.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"
#include "guitesting/TestSupport.h"

#include <QAction>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;

namespace {

std::string placeOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    return window->objectName().toStdString() + ": " + std::to_string(frame.width()) + " by " +
           std::to_string(frame.height()) + " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y());
}

} // namespace

// The main window and a document window open whole on the screen, their frames too, and take most
// of it: the chat's field and a page's buttons at their bottom stay in reach.
TEST(SmallScreen, TheMainAndADocumentWindowOpenWholeOnTheScreen) {
    test::resetShellState();
    QuorrelScenes scenes;
    MainWindow* main = scenes.mainWindow();
    const QRect room = main->screen()->availableGeometry();
    ASSERT_EQ(room.size(), QSize(1024, 768)) << "the program runs on a screen of its own";
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    FocusedValues::of(main)->documentToOpen = 12;
    FocusedValues::of(main)->publish();
    main->commands()->action(QStringLiteral("file.openInWindow"))->trigger();
    const QPointer<QMainWindow> document = scenes.documentWindow(12);
    ASSERT_TRUE(document);
    // The document window keeps its width, which fits, and gives up height.
    EXPECT_EQ(document->width(), 900);
    for (const QWidget* window : {static_cast<const QWidget*>(main), static_cast<const QWidget*>(document.data())}) {
        EXPECT_TRUE(room.contains(window->frameGeometry())) << placeOf(window);
        EXPECT_GE(window->height(), room.height() - 80) << placeOf(window);
    }
    EXPECT_GE(main->width(), room.width() - 40) << placeOf(main);
}
