/*
 * Shows the graph page in a web view confined to its bundled files and carries messages both ways.
 * Towards the page, Coordinator works out what changed and call() queues the scripts, which
 * flush() runs in order from the event loop. From the page, messages reach GraphBridge over the
 * web channel, and Coordinator::receive() checks them before it calls back. Drawing waits for
 * loadFinished, which marks the page loaded and sends everything afresh. An event filter on the
 * focus proxy turns wheel and trackpad gestures into zoom calls.
 */
#include "entitygraph/GraphWebView.h"

#include "appearance/AppStyle.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// The page's files live in this static library.
static void registerGraphPage() { Q_INIT_RESOURCE(EntityGraph); }

namespace qor {

namespace {

// The page itself, and nothing else, is what the view may show.
class GraphPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // A fragment is ignored in the comparison, so a jump within the page passes while another
    // address or a frame does not.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame &&
               url.adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment) == EntityWebGraph::pageURL();
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// Refuses every request but the page's own files and the channel's script.
class GraphGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        // Normalized before the prefix test, so /QorAppShell/Graph/../other counts as
        // /QorAppShell/other and is refused.
        const QString path = url.adjusted(QUrl::NormalizePathSegments).path();
        const bool own =
            url.scheme() == QLatin1String("qrc") && (path.startsWith(QLatin1String("/QorAppShell/Graph/")) ||
                                                     path == QLatin1String("/qtwebchannel/qwebchannel.js"));
        // Frames are refused even when they ask for the page's own files.
        const bool frame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
        info.block(!own || frame);
    }
};

} // namespace

// The object the page posts its messages to, under the name "graph".
class GraphBridge : public QObject {
    Q_OBJECT
public:
    explicit GraphBridge(std::function<void(const QJsonValue&)> receive, QObject* parent)
        : QObject(parent), receive_(std::move(receive)) {}
    Q_INVOKABLE void post(const QJsonValue& message) { receive_(message); }

private:
    std::function<void(const QJsonValue&)> receive_;
};

namespace EntityWebGraph {

QUrl pageURL() {
    static const QUrl url(QStringLiteral("qrc:/QorAppShell/Graph/graph.html"));
    return url;
}

bool pageExists() { return QFile::exists(QStringLiteral(":/QorAppShell/Graph/graph.html")); }

// An ordinary wheel reports 120 for one notch, and each notch scales by 1.15: 240 gives about
// 1.32, and the same turn inverted about 0.76. The limit of 5 notches holds one event to a factor
// of roughly 2.01 or its inverse.
double wheelFactor(int angleDeltaY, bool inverted) {
    const double notches = std::clamp((inverted ? -angleDeltaY : angleDeltaY) / 120.0, -5.0, 5.0);
    return std::pow(1.15, notches);
}

// Sends only what differs from what was last sent. Before the page has loaded it does nothing, and
// the loadFinished handler calls it again.
void Coordinator::draw(GraphWebView& view) {
    if (!loaded) return;
    const std::pair<bool, bool> now{parent.stated, parent.live};
    if (switches != now) {
        switches = now;
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        view.call(QStringLiteral("options(json)"),
                  {{QStringLiteral("json"), jsonText(optionsText(now.first, now.second, interval))}});
    }
    if (drawn == parent.elements) return;
    const std::optional<std::string> data = json(parent.elements);
    // drawn stays as it was, so the same elements are tried again at the next call.
    if (!data) return;
    drawn = parent.elements;
    const std::string placement = parent.placement && *parent.placement ? **parent.placement : std::string();
    view.call(QStringLiteral("return await draw(data, look, placement)"),
              {{QStringLiteral("data"), jsonText(QString::fromStdString(*data))},
               {QStringLiteral("look"), jsonText(look(Theme::currentAppearance()))},
               {QStringLiteral("placement"), jsonText(QString::fromStdString(placement))}});
}

void Coordinator::restyle(GraphWebView& view) {
    if (!loaded) return;
    view.call(QStringLiteral("restyle(look)"), {{QStringLiteral("look"), jsonText(look(Theme::currentAppearance()))}});
}

// The shape is checked first: an object whose fields are all strings, with type and value among
// them. A message that fails this, or has a type not handled below, is dropped.
void Coordinator::receive(const QJsonValue& message) {
    if (!message.isObject()) return;
    const QJsonObject body = message.toObject();
    for (auto at = body.begin(); at != body.end(); ++at)
        if (!at.value().isString()) return;
    if (!body.contains(QLatin1String("type")) || !body.contains(QLatin1String("value"))) return;
    const QString type = body.value(QLatin1String("type")).toString();
    const std::string value = body.value(QLatin1String("value")).toString().toStdString();
    const auto found = [&] { return EntityItem::item(value, parent.graph->items) != nullptr; };
    if (type == QLatin1String("open")) {
        // Opening the centre is ignored, since the drawing is already about that name, and so is a
        // value that no item has.
        if (parent.center == value || !found()) return;
        if (parent.show) parent.show(value);
    } else if (type == QLatin1String("select")) {
        // A value without an item is reported as none, which lets the page clear the pick.
        if (parent.picked) parent.picked(found() ? std::optional<std::string>(value) : std::nullopt);
    } else if (type == QLatin1String("placement")) {
        // Written through the shared pointer, so a later draw() given the same one hands this
        // placement back to the page.
        if (parent.placement) *parent.placement = value;
    }
}

} // namespace EntityWebGraph

GraphWebView::GraphWebView(EntityWebGraph::View view, QWidget* parent)
    : QWebEngineView(parent), coordinator_(std::move(view)) {
    // The static runs the registration once, with the first view, and before pageExists() looks
    // for the file below.
    static const bool registered = (registerGraphPage(), true);
    (void)registered;
    profile_ = new QWebEngineProfile(this); // no storage name: nothing is kept
    profile_->setUrlRequestInterceptor(new GraphGuard(profile_));
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    auto* page = new GraphPage(profile_, this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    channel_ = new QWebChannel(this);
    bridge_ = new GraphBridge([this](const QJsonValue& message) { coordinator_.receive(message); }, this);
    channel_->registerObject(QStringLiteral("graph"), bridge_);
    page->setWebChannel(channel_);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);

    // A load can bring a new input widget, so the filter is checked when it starts and when it
    // ends.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { watchFocusProxy(); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        watchFocusProxy();
        GraphControl* control = coordinator_.parent.control;
        if (!ok) {
            if (control) control->setPhase(GraphControl::Phase::failed);
            return;
        }
        coordinator_.loaded = true;
        // A page loaded again starts empty: what the last one was sent is gone with it.
        coordinator_.drawn.reset();
        coordinator_.switches.reset();
        if (control) control->setPhase(GraphControl::Phase::ready);
        coordinator_.draw(*this);
    });
    // Until the page has its look, the view shows the theme's background rather than white.
    page->setBackgroundColor(Theme::background());
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] {
        this->page()->setBackgroundColor(Theme::background());
        coordinator_.restyle(*this);
    });

    // Started after the handlers are connected, so that none of the load's signals is missed.
    if (EntityWebGraph::pageExists()) page->load(EntityWebGraph::pageURL());
    if (coordinator_.parent.control) coordinator_.parent.control->setView(this);
}

// The bridge is withdrawn first, before the page that posts to it goes. The page is deleted by
// hand because Qt deletes children in the order they were added, and the profile was added before
// the page.
GraphWebView::~GraphWebView() {
    channel_->deregisterObject(bridge_);
    // The page goes before the profile it was made with.
    delete page();
}

// The new fields may bring another control, so it is pointed at this view before draw() decides
// what has to be sent.
void GraphWebView::apply(EntityWebGraph::View view) {
    coordinator_.parent = std::move(view);
    if (coordinator_.parent.control) coordinator_.parent.control->setView(this);
    coordinator_.draw(*this);
}

// Three calls in one turn of the event loop start one timer and run as three scripts in their
// order. While flush() is running no timer is started here, since flush() starts one itself for
// whatever was added.
void GraphWebView::call(const QString& body, const std::vector<EntityWebGraph::Argument>& arguments) {
    queue_.push_back(EntityWebGraph::script(body, arguments));
    if (queue_.size() == 1 && !flushing_) QTimer::singleShot(0, this, &GraphWebView::flush);
}

void GraphWebView::flush() {
    flushing_ = true;
    std::vector<QString> due;
    // Swapped out so that a slot of called() can use call() without changing the list being
    // walked.
    due.swap(queue_);
    for (const QString& script : due) {
        page()->runJavaScript(script, QWebEngineScript::MainWorld);
        emit called(script);
    }
    flushing_ = false;
    if (!queue_.empty()) QTimer::singleShot(0, this, &GraphWebView::flush);
}

void GraphWebView::reloadPage() {
    if (EntityWebGraph::pageExists()) page()->load(EntityWebGraph::pageURL());
}

// The web engine takes input in a child widget, the view's focus proxy, so events have to be
// filtered there and not on the view. The filter moves along when that widget is replaced and does
// nothing when it is the same.
void GraphWebView::watchFocusProxy() {
    QWidget* proxy = focusProxy();
    if (!proxy || proxy == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = proxy;
    proxy->installEventFilter(this);
}

bool GraphWebView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_) return QWebEngineView::eventFilter(watched, event);
    const auto at = [&](QPointF position) {
        // Events carry positions in the proxy's coordinates; the page is sent the point in the
        // view's.
        const QPointF point = watched_->mapTo(this, position.toPoint());
        return std::vector<EntityWebGraph::Argument>{{QStringLiteral("x"), EntityWebGraph::jsonNumber(point.x())},
                                                     {QStringLiteral("y"), EntityWebGraph::jsonNumber(point.y())}};
    };
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Trackpads and held modifiers scroll the page; a plain wheel zooms.
        if (!wheel->pixelDelta().isNull() || wheel->modifiers() != Qt::NoModifier || wheel->angleDelta().y() == 0)
            return false;
        std::vector<EntityWebGraph::Argument> arguments{
            {QStringLiteral("factor"),
             EntityWebGraph::jsonNumber(EntityWebGraph::wheelFactor(wheel->angleDelta().y(), wheel->inverted()))}};
        for (auto& argument : at(wheel->position())) arguments.push_back(std::move(argument));
        call(QStringLiteral("zoomAt(factor, x, y)"), arguments);
        // True keeps the event from the web engine, which would otherwise handle the same turn of
        // the wheel as well.
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // The gesture's value is the change in scale, so 0.05 becomes a factor of 1.05.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            std::vector<EntityWebGraph::Argument> arguments{
                {QStringLiteral("factor"), EntityWebGraph::jsonNumber(gesture->value() + 1)}};
            for (auto& argument : at(gesture->position())) arguments.push_back(std::move(argument));
            call(QStringLiteral("zoomAt(factor, x, y)"), arguments);
            return true;
        }
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            call(QStringLiteral("smartZoom(x, y)"), at(gesture->position()));
            return true;
        }
    }
    return false;
}

// The base class goes first, so its own handling is done before the focus proxy is looked up again
// for a newly polished child. After a change of screen the page is asked to resize, provided its
// cy is set.
bool GraphWebView::event(QEvent* event) {
    const bool handled = QWebEngineView::event(event);
    if (event->type() == QEvent::ChildPolished) watchFocusProxy();
    if (event->type() == QEvent::ScreenChangeInternal) call(QStringLiteral("if (cy) cy.resize()"), {});
    return handled;
}

} // namespace qor

#include "GraphWebView.moc"

#include "moc_GraphWebView.cpp"
