#pragma once

// The web view that shows the graph page: it loads the page from the resources in a profile that
// keeps nothing, lets nothing else load, sends the elements, look and options in one ordered
// queue, turns wheel and pinch gestures into zoom calls and the page's messages into callbacks.

#include "entitygraph/EntityWebGraph.h"
#include "entitygraph/GraphControl.h"

#include <QJsonValue>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

class QWebChannel;
class QWebEngineProfile;

namespace qor {

class GraphWebView;

namespace EntityWebGraph {

// What one showing of the graph is given; its owner rebuilds it freely.
struct View {
    std::shared_ptr<const EntityGraph> graph = std::make_shared<EntityGraph>();
    Elements elements;
    std::optional<std::string> center;
    std::function<void(const std::string&)> show;
    std::function<void(const std::optional<std::string>&)> picked;
    // Where the page's layout text lives between drawings.
    std::shared_ptr<std::optional<std::string>> placement;
    bool stated = false;
    bool live = false;
    QPointer<GraphControl> control;
};

// Remembers what the page was last sent, so that nothing is sent twice.
class Coordinator {
public:
    explicit Coordinator(View parent) : parent(std::move(parent)) {}

    void draw(GraphWebView& view);
    void restyle(GraphWebView& view);
    // A message the page posted from its main frame.
    void receive(const QJsonValue& message);

    View parent;
    bool loaded = false;
    std::optional<Elements> drawn;
    std::optional<std::pair<bool, bool>> switches;
};

QUrl pageURL();
bool pageExists();
// A wheel turned by notches of 120: 1.15 a notch, at most five, the device's direction undone.
double wheelFactor(int angleDeltaY, bool inverted);

} // namespace EntityWebGraph

class GraphWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit GraphWebView(EntityWebGraph::View view, QWidget* parent = nullptr);
    ~GraphWebView() override;

    void apply(EntityWebGraph::View view);
    // Queued behind every earlier call; the result and any error are dropped.
    void call(const QString& body, const std::vector<EntityWebGraph::Argument>& arguments);
    void reloadPage();
    const EntityWebGraph::Coordinator& coordinator() const { return coordinator_; }

signals:
    void called(const QString& script);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void watchFocusProxy();
    void flush();

    EntityWebGraph::Coordinator coordinator_;
    QWebEngineProfile* profile_ = nullptr;
    QWebChannel* channel_ = nullptr;
    QObject* bridge_ = nullptr;
    QPointer<QWidget> watched_;
    std::vector<QString> queue_;
    bool flushing_ = false;
};

} // namespace qor
