/*
 * Holds the load phase of the graph page and passes zoom, fit and reload on to the web view, doing
 * nothing there while no view is set.
 */
#include "entitygraph/GraphControl.h"

#include "entitygraph/EntityWebGraph.h"
#include "entitygraph/GraphWebView.h"

namespace qor {

GraphControl::GraphControl(QObject* parent) : QObject(parent) {}

void GraphControl::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged(phase);
}

void GraphControl::zoomBy(double factor) {
    if (view_)
        view_->call(QStringLiteral("zoomBy(factor)"), {{QStringLiteral("factor"), EntityWebGraph::jsonNumber(factor)}});
}

void GraphControl::fit() {
    if (view_) view_->call(QStringLiteral("fit()"), {});
}

// The view's loadFinished handler moves the phase on to ready or failed.
void GraphControl::reload() {
    setPhase(Phase::loading);
    if (view_) view_->reloadPage();
}

} // namespace qor

#include "moc_GraphControl.cpp"
