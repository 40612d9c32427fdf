#pragma once

// The frame around the graph: the web view with its loading and failure states, the switches and
// zoom buttons, the key and the picked name's card. It reads and writes nothing in the library:
// decisions and navigation leave through its actions.

#include "entitygraph/GraphWebView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qor {

class EntityGraphCard;
class EntityGraphKey;
class QueryError;

class EntityGraphCanvas : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::shared_ptr<const EntityGraph> graph = std::make_shared<EntityGraph>();
        EntityWebGraph::Elements elements;
        std::optional<std::string> center;
        std::function<void(const std::string&)> show;
        std::shared_ptr<std::optional<std::string>> placement;
        std::vector<EntitySuggestion> maybe;
        std::function<void(const EntitySuggestion&, bool)> decide;
    };

    // names: the plain list that assistive technology is offered in place of the drawing.
    EntityGraphCanvas(Fields fields, QWidget* names, QWidget* parent = nullptr);
    ~EntityGraphCanvas() override;

    void setFields(Fields fields);
    void zoom(double factor);
    void fit();

    GraphControl& control() { return control_; }
    GraphWebView* webView() const { return view_; }
    QWidget* namesList() const { return names_; }
    const std::optional<std::string>& picked() const { return picked_; }
    EntityGraphCard* card() const { return card_; }
    EntityGraphKey* key() const { return key_; }
    QWidget* loadingIndicator() const { return loading_; }
    QueryError* failurePanel() const { return failed_; }
    QCheckBox* statedSwitch() const { return stated_; }
    QCheckBox* liveSwitch() const { return live_; }
    static bool reduceMotion();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EntityWebGraph::View webGraph();
    void redraw();
    void showPhase(GraphControl::Phase phase);
    void rebuildOverlays();
    void place();

    Fields fields_;
    GraphControl control_;
    std::optional<std::string> picked_;
    bool stated = false;
    bool live = false;
    QWidget* names_;
    GraphWebView* view_;
    QWidget* loading_;
    QWidget* failure_;
    QueryError* failed_;
    QWidget* strip_;
    QCheckBox* stated_ = nullptr;
    QCheckBox* live_ = nullptr;
    QPointer<EntityGraphKey> key_;
    QPointer<EntityGraphCard> card_;
};

} // namespace qor
