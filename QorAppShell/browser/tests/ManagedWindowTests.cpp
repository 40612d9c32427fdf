// The browser window on a real X display under a reparenting window manager (openbox), with the
// browser shown: the browser's own window ends up inside the application's window, wherever the
// manager first put it.

#include "browser/AgentBrowserView.h"
#include "browser/AgentSession.h"
#include "browser/tests/BrowserFixture.h"
#include "browser/tests/ManagedDisplay.h"
#include "guitesting/TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace qor::test {

// The application runs on this display.
void beforeTheApplication() { ManagedDisplay::start(); }

namespace {

// Every window of the process anywhere in the tree.
void windowsOf(Display* display, Window parent, pid_t pid, std::vector<Window>& found) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, above = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
            found.push_back(children[i]);
        if (data) XFree(data);
        windowsOf(display, children[i], pid, found);
    }
    if (children) XFree(children);
}

std::vector<Window> ancestors(Display* display, Window window) {
    std::vector<Window> chain;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (!parent || parent == root) break;
        chain.push_back(parent);
        window = parent;
    }
    return chain;
}

std::string hex(unsigned long id) {
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
}

// A session on the fixture bank's first page with the browser shown, as the application starts it.
std::unique_ptr<AgentSession> shownSession(SessionProbe& probe) {
    auto& site = BrowserFixture::shared();
    BrowserLaunch launch = site.launch();
    launch.headless = false;
    launch.extraArguments.push_back("--ozone-platform=x11");
    // Without the sandbox (as root) the browser shows a warning bar unless it runs for tests.
    if (!launch.sandbox) launch.extraArguments.push_back("--test-type");
    return std::make_unique<AgentSession>("Fixture Bank", std::nullopt, site.url("localhost", "/index.html"),
                                          probe.hooks(), launch);
}

TEST(ManagedWindow, ThePageShowsInsideTheWindowThatTheManagerFramed) {
    EXPECT_EQ(ManagedDisplay::start().managerName(), "Openbox");
    auto& site = BrowserFixture::shared();
    SessionProbe probe;
    auto made = shownSession(probe);
    AgentSession& session = *made;
    const pid_t browser = session.browserProcess();
    QWidget opener;
    opener.show();
    const QPointer<AgentBrowserView> view = AgentBrowserView::present(std::move(made), &opener);
    ASSERT_TRUE(eventually([&] { return session.pageTitle == "Fixture Bank"; }, 60000))
        << session.address.toStdString();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window ours = view->winId();
    // The window manager frames the application's own window too.
    EXPECT_FALSE(ancestors(display, ours).empty()) << "no frame around the window";
    std::string seen;
    const bool inside = eventually(
        [&] {
            seen.clear();
            std::vector<Window> windows;
            windowsOf(display, DefaultRootWindow(display), browser, windows);
            for (const Window window : windows) {
                const std::vector<Window> chain = ancestors(display, window);
                seen += hex(window) + " under";
                for (const Window above : chain) seen += " " + hex(above);
                seen += "; ";
                if (std::ranges::find(chain, ours) != chain.end()) return true;
            }
            return false;
        },
        60000);
    EXPECT_TRUE(inside) << "the browser's windows: " << seen << "the application's window: " << hex(ours);

    // The page fills the area beside the run panel, and keeps to it once the browser has settled in: a
    // next page is loaded first. Where it stands is looked at on the screen.
    session.address = site.url("localhost", "/target.html").toString();
    ASSERT_TRUE(session.go());
    ASSERT_TRUE(eventually([&] { return session.pageTitle == "Target" && !session.loading; }, 60000));
    const QWidget* area = view->findChild<QWidget*>(QStringLiteral("browserAgent.page"));
    ASSERT_NE(area, nullptr) << "no page area";
    std::string sizes;
    std::vector<Window> shown;
    const auto fits = [&] {
        return eventually(
            [&] {
                const QPoint at = area->mapToGlobal(QPoint(0, 0));
                sizes = "the area is " + std::to_string(area->width()) + "x" + std::to_string(area->height()) + " at " +
                        std::to_string(at.x()) + "," + std::to_string(at.y()) + ";";
                shown.clear();
                bool all = true;
                std::vector<Window> windows;
                windowsOf(display, DefaultRootWindow(display), browser, windows);
                for (const Window window : windows) {
                    const std::vector<Window> chain = ancestors(display, window);
                    XWindowAttributes attributes;
                    if (std::ranges::find(chain, ours) == chain.end() ||
                        !XGetWindowAttributes(display, window, &attributes))
                        continue;
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
                    sizes += " the page " + hex(window) + " is " + std::to_string(attributes.width) + "x" +
                             std::to_string(attributes.height) + " at " + std::to_string(x) + "," + std::to_string(y);
                    all = all && attributes.width == area->width() && attributes.height == area->height() &&
                          QPoint(x, y) == at;
                    shown.push_back(window);
                }
                return all;
            },
            60000);
    };
    EXPECT_TRUE(fits()) << sizes;
    // The browser sets its own size again as it pleases (as it does while it settles in), and the
    // window manager, letting the window go, may put it back where it stood on the screen: either way
    // the page comes back to its area.
    ASSERT_FALSE(shown.empty());
    XResizeWindow(display, shown.back(), 1024, 720);
    XSync(display, False);
    EXPECT_TRUE(fits()) << sizes;
    XMoveWindow(display, shown.back(), 120, 80);
    XSync(display, False);
    EXPECT_TRUE(fits()) << sizes;
    XCloseDisplay(display);
    view->requestClose();
    EXPECT_TRUE(eventually([&] { return !view; }, 30000));
}

// Where each window of the browser stands on the screen.
std::string placesOf(pid_t browser) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "no display";
    std::vector<Window> windows;
    windowsOf(display, DefaultRootWindow(display), browser, windows);
    std::string places;
    for (const Window window : windows) {
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes) ||
            !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            continue;
        places += " " + hex(window) + " " + std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                  " at " + std::to_string(x) + "," + std::to_string(y) +
                  (attributes.map_state == IsViewable ? "" : " (not shown)") + ";";
    }
    XCloseDisplay(display);
    return places;
}

// The left edge of the page area as the screen shows it.
QImage pageEdge(const QWidget* area) {
    const QPoint at = area->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 80, 220).toImage();
}

// A download leaves the page as it was: the browser's own list of downloads, which it opens as
// each one ends, would sit over the page's left edge for five seconds (the window has none of the
// browser's toolbar to hang it from), and the application tells of the file already.
TEST(ManagedWindow, ADownloadLeavesThePageAsItWas) {
    ManagedDisplay::start();
    SessionProbe probe;
    auto made = shownSession(probe);
    AgentSession& session = *made;
    const pid_t browser = session.browserProcess();
    // The opener stays clear of the view: the looks below are of the screen, where a window the
    // manager stacked above the view would stand in for the page.
    QWidget opener;
    opener.setGeometry(1180, 820, 80, 60);
    opener.show();
    const QPointer<AgentBrowserView> view = AgentBrowserView::present(std::move(made), &opener);
    view->resize(900, 600);
    view->move(20, 20);
    view->raise();
    ASSERT_TRUE(eventually([&] { return session.pageTitle == "Fixture Bank" && !session.loading; }, 60000));
    const QWidget* area = nullptr;
    ASSERT_TRUE(
        eventually([&] { return (area = view->findChild<QWidget*>(QStringLiteral("browserAgent.page"))); }, 60000));
    // Drawn and still: two looks a moment apart agree, and the page's text is in it.
    QImage before;
    bool still = false;
    double contrast = 0;
    const bool drawn = eventually(
        [&] {
            const QImage first = pageEdge(area);
            QTest::qWait(300);
            before = pageEdge(area);
            still = first == before;
            contrast = test::strongestContrast(before, before.rect(), QColor(Qt::white));
            return still && contrast > 3.0;
        },
        60000);
    if (!drawn) {
        if (const char* folder = std::getenv("QOR_SHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/download-screen.png");
        const QPoint at = area->mapToGlobal(QPoint(0, 0));
        FAIL() << "the page's edge at " << at.x() << "," << at.y() << " (area " << area->width() << "x"
               << area->height() << ", window at " << view->x() << "," << view->y() << ")"
               << (still ? " was still" : " kept changing") << ", its strongest contrast against white " << contrast
               << "; the browser's windows:" << placesOf(browser);
    }
    // Clicked from the page's script, so that no focus ring is drawn around the link.
    pageValue(session, "document.getElementById('attached').click()");
    ASSERT_TRUE(eventually([&] { return probe.imported.size() == 1; }, 60000)) << "nothing was downloaded";
    // The browser's list opens as the download ends and stays five seconds. What is left is its
    // button's short flash as the download starts, well within two seconds; from then on, each look
    // finds the page as it was.
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 4000) {
        QTest::qWait(200);
        const QImage now = pageEdge(area);
        if (since.elapsed() < 2000 || now == before) continue;
        if (const char* folder = std::getenv("QOR_SHOTS")) now.save(QString(folder) + "/download-page-edge.png");
        ADD_FAILURE() << "the page's left edge was still covered " << since.elapsed() << " ms after the download";
        break;
    }
    view->requestClose();
    EXPECT_TRUE(eventually([&] { return !view; }, 30000));
}

} // namespace
} // namespace qor::test
