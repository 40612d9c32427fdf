// Print on a real X display of its own under a window manager, where the print panel comes up:
// pressed before a panel was made ahead, the press's own turn makes none, and the panel made in
// turns of its own comes up and goes again as the person closes it.
#include "browser/tests/ManagedDisplay.h"
#include "guitesting/TestSupport.h"
#include "helpers/PaperReport.h"
#include "helpers/PrintPanel.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qor::test {

// The application runs on this display.
void beforeTheApplication() { ManagedDisplay::start(); }

namespace {

QDialog* shownPanel() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<QDialog*>(top); panel && panel->isVisible()) return panel;
    return nullptr;
}

bool anyPanel() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(top)) return true;
    return false;
}

TEST(PrintPanel, PrintPressedAtOnceMakesThePanelInTurnsOfItsOwn) {
    app();
    PrintPanel::setModule(QStringLiteral(QOR_PRINT_MODULE));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* print = new PrintReportButton(
        QStringLiteral("Profit and Loss"),
        [] { return PaperReport::titled(QStringLiteral("Profit and Loss"), QStringLiteral("Profit & Loss")); },
        &window);
    column->addWidget(print);
    window.resize(400, 200);
    QSignalSpy printed(print, &PrintReportButton::printed);
    // Pressed in the turn the window is shown, before its panel made ahead can be ready however
    // slow the machine is: the panel is made ahead over idle turns once the window shows.
    window.show();
    ASSERT_FALSE(anyPanel());
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_FALSE(anyPanel()) << "the panel was made in the press's own turn";
    EXPECT_FALSE(print->isEnabled());
    QDialog* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = shownPanel()) != nullptr; }, 60000)) << "no print panel came up";
    EXPECT_TRUE(PrintPanel::loadedAhead());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Profit and Loss"));
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(printed.wait(60000) || !printed.isEmpty()) << "Escape did not close the print panel";
    EXPECT_FALSE(printed.at(0).at(0).toBool());
    EXPECT_TRUE(print->isEnabled());
}

} // namespace
} // namespace qor::test
