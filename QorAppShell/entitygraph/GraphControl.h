#pragma once

// Whether the graph page is loading, ready or failed, with the zoom and reload the canvas offers.

#include <QObject>
#include <QPointer>

namespace qor {

class GraphWebView;

class GraphControl : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, ready, failed };

    explicit GraphControl(QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    // Stored, and told, only when it differs.
    void setPhase(Phase phase);
    GraphWebView* view() const { return view_; }
    void setView(GraphWebView* view) { view_ = view; }

    void zoomBy(double factor);
    void fit();
    void reload();

signals:
    void phaseChanged(qor::GraphControl::Phase phase);

private:
    Phase phase_ = Phase::loading;
    QPointer<GraphWebView> view_;
};

} // namespace qor
