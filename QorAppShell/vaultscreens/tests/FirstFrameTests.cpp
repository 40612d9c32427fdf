// The set-up screen's first frame, drawn without the style sheet as the application starts: the
// window looks the same before and after the sheet takes over once that frame is out, and the
// password field keeps the focus and its place in the tab order. Each test is a start of its own.

#include "appcore/FirstFrameReport.h"
#include "appearance/AppStyle.h"
#include "shell/LibraryRootView.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"
#include "vaultscreens/SetUpVaultView.h"
#include "guitesting/VaultSessionFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <optional>

namespace qor::test {

// As the application asks for it, before its first appearance is applied.
void beforeTheApplication() { AppAppearances::drawFirstFrameWithoutSheet(); }

namespace {

bool drawnBySheet(const QWidget* widget) { return widget->style()->inherits("QStyleSheetStyle"); }

// Whether the sheet drew the window's first paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* w) : window(w) { window->installEventFilter(this); }
    bool painted = false;
    bool bySheet = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            bySheet = drawnBySheet(window->findChild<QLineEdit*>(QStringLiteral("setup.password")));
        }
        return false;
    }

private:
    QWidget* window;
};

// Pixels that differ between two pictures of one size; all of them when the sizes differ.
qint64 differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return qint64(std::max(a.width(), b.width())) * std::max(a.height(), b.height());
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) count += p[column] != q[column];
    }
    return count;
}

using FirstFrame = VaultSessionFixture;

TEST_F(FirstFrame, IsDrawnWithoutTheSheetWhichTakesOverOnceItIsOutAndLooksTheSame) {
    QuorrelScenes scenes(std::make_shared<PaletteStore>(), {session.get(), nullptr});
    MainWindow* window = scenes.mainWindow();
    SetUpVaultView* setUp = window->root()->setUpView();
    ASSERT_NE(setUp, nullptr);
    auto* password = setUp->findChild<QLineEdit*>(QStringLiteral("setup.password"));
    auto* confirm = setUp->findChild<QLineEdit*>(QStringLiteral("setup.confirm"));
    auto* restore = setUp->findChild<QPushButton*>(QStringLiteral("setup.restore"));
    auto* proceed = setUp->findChild<QPushButton*>(QStringLiteral("setup.continue"));
    ASSERT_TRUE(password && confirm && restore && proceed);
    // Drawn before it shows, as its first frame will be.
    const QImage unsheeted = window->grab().toImage();
    EXPECT_FALSE(drawnBySheet(password));
    FirstPaint first(window);
    window->show();
    ASSERT_TRUE(waitFor([&] { return first.painted && drawnBySheet(password) && window->updatesEnabled(); }))
        << "painted " << first.painted << ", drawn by the sheet " << drawnBySheet(password);
    EXPECT_FALSE(first.bySheet);
    for (QWidget* part : window->findChildren<QWidget*>())
        EXPECT_TRUE(!part->isVisibleTo(window) || drawnBySheet(part)) << part->metaObject()->className();
    const auto focused = [] {
        const QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName().toStdString() : std::string("nothing");
    };
    EXPECT_TRUE(waitFor([&] { return password->hasFocus(); })) << "the focus is on " << focused();
    EXPECT_EQ(password->nextInFocusChain(), confirm);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Unfocused, as it was drawn before it showed.
    password->clearFocus();
    EXPECT_EQ(differing(unsheeted, window->grab().toImage()), 0);
    // The sheet's rules hold for a widget made after it.
    auto* later = new QCheckBox(QStringLiteral("Later"), setUp);
    later->show();
    EXPECT_TRUE(drawnBySheet(later));
}

// The start-up figure is told once the frame is out, not after the sheet's taking over, which that
// paint queues too and which changes nothing on the screen.
TEST_F(FirstFrame, IsReportedOutBeforeTheSheetTakesOver) {
    QuorrelScenes scenes(std::make_shared<PaletteStore>(), {session.get(), nullptr});
    MainWindow* window = scenes.mainWindow();
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("setup.password"));
    ASSERT_NE(password, nullptr);
    std::optional<bool> sheetAtReport;
    int reports = 0;
    new FirstFrameReport(window, [&] {
        ++reports;
        sheetAtReport = drawnBySheet(password);
    });
    window->show();
    ASSERT_TRUE(waitFor([&] { return sheetAtReport.has_value() && drawnBySheet(password); }))
        << "reported " << sheetAtReport.has_value() << ", drawn by the sheet " << drawnBySheet(password);
    EXPECT_FALSE(*sheetAtReport);
    // Told once: a later paint tells nothing.
    ASSERT_TRUE(waitFor([&] { return window->updatesEnabled(); }));
    FirstPaint again(window);
    window->update();
    ASSERT_TRUE(waitFor([&] { return again.painted; }));
    QApplication::processEvents();
    EXPECT_EQ(reports, 1);
}

// A window with a widget the sheet alone draws takes the sheet before its first paint.
TEST_F(FirstFrame, OfAWindowWithAnyOtherWidgetIsDrawnByTheSheet) {
    QuorrelScenes scenes(std::make_shared<PaletteStore>(), {session.get(), nullptr});
    MainWindow* window = scenes.mainWindow();
    new QCheckBox(QStringLiteral("Other"), window->root()->setUpView());
    FirstPaint first(window);
    window->show();
    ASSERT_TRUE(waitFor([&] { return first.painted; }));
    EXPECT_TRUE(first.bySheet);
}

} // namespace
} // namespace qor::test
