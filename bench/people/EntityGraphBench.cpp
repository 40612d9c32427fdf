// The graph page in the web engine: the first draw of 500 names against loading the page with
// nothing to draw, and a redraw with unchanged elements (nothing is sent). Offscreen.

#include "bench/BenchMedian.h"

#include <entitygraph/GraphWebView.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cstdio>
#include <functional>

namespace {

using namespace qor;

// The condition is tested before each turn of the event loop, so one that already holds returns at
// once. The limit is read only between tests, so a condition that itself waits can run past it.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The script's answer arrives through the event loop, so this spins the loop until count leaves
// -2. A result of -2 means no answer within five seconds, and -1 that cy was not set yet, so both
// differ from an empty graph's 0.
int nodesDrawn(GraphWebView& view) {
    int count = -2;
    view.page()->runJavaScript(QStringLiteral("cy ? cy.nodes().length : -1"), QWebEngineScript::MainWorld,
                               [&](const QVariant& v) { count = v.toInt(); });
    waitFor([&] { return count != -2; }, 5000);
    return count;
}

EntityWebGraph::Elements fiveHundred() {
    EntityWebGraph::Elements elements;
    for (int i = 0; i < 500; ++i) {
        const std::string id = "n" + std::to_string(i);
        elements.nodes.push_back(
            {id, "Name " + std::to_string(i), i % 3 ? "organization" : "person", 1 + i % 7, 0, false});
        // Node i hangs from node i / 2, so n5 is joined to n2 and n2 to n1, which gives one tree
        // with 499 edges. Node 0 is skipped because it would be joined to itself.
        if (i)
            elements.edges.push_back(
                {"n" + std::to_string(i / 2) + "\n" + id, "n" + std::to_string(i / 2), id, "", 1, true, false, false});
    }
    return elements;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine needs this attribute, and it has to be set before the application object is
    // made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::vector<double> loads, draws, redraws;
    std::size_t resent = 0;
    for (int run = 0; run < 5; ++run) {
        GraphControl control;
        EntityWebGraph::View empty;
        empty.control = &control;
        QElapsedTimer timer;
        timer.start();
        GraphWebView view(empty);
        view.resize(1000, 700);
        view.show();
        // The phase is tested first, so no script runs until the control reports ready.
        if (!waitFor([&] { return control.phase() == GraphControl::Phase::ready && nodesDrawn(view) == 0; }, 30000)) {
            std::printf("the page did not load\n");
            return 1;
        }
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        EntityWebGraph::View full = empty;
        full.elements = fiveHundred();
        timer.restart();
        view.apply(full);
        if (!waitFor([&] { return nodesDrawn(view) == 500; }, 30000)) return 1;
        draws.push_back(double(timer.nsecsElapsed()) / 1e6);
        std::size_t sent = 0;
        // Connected only after the first draw, so that draw's calls are not counted.
        QObject::connect(&view, &GraphWebView::called, [&] { ++sent; });
        timer.restart();
        view.apply(full);
        // Read as soon as apply returns, so the figure holds its synchronous cost alone.
        redraws.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The condition never holds: this just runs events for 200 ms, so that calls sent late are
        // still counted.
        waitFor([] { return false; }, 200);
        resent += sent;
    }
    std::printf("graph page (median of 5, ms): load with nothing to draw %.1f; first draw of 500 names %.1f (x%.2f the "
                "load); redraw with unchanged elements %.3f, %zu calls sent\n",
                median(loads), median(draws), median(draws) / median(loads), median(redraws), resent);
}
