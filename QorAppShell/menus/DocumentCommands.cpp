/*
 * Adds the tab and zoom items to the View menu and keeps them in step with the focused document.
 * Choosing an item reads the focused values at that moment; update() reads the same values to tick
 * and enable, after each change and whenever the menu opens. Positions in tabs and zooms tie the
 * constructor to update(), so items must be added in the order it expects.
 */
#include "menus/DocumentCommands.h"

#include "appcore/CommandKeys.h"
#include "controls/PageAction.h"

#include <QAction>
#include <QMenu>

namespace qor {

DocumentCommands::DocumentCommands(QMenu* view, FocusedValues* v, QObject* parent) : QObject(parent), values(v) {
    view->addSeparator();
    // The position is the tab number passed to showTab() and compared with the document's tab, so
    // Info is 2.
    const QStringList names = {QStringLiteral("PDF"), QStringLiteral("Text"), QStringLiteral("Info")};
    for (int tab = 0; tab < names.size(); ++tab) {
        auto* item = view->addAction(QStringLiteral("Show ") + names[tab]);
        item->setObjectName(QStringLiteral("view.tab") + names[tab]);
        item->setCheckable(true);
        item->setShortcuts(CommandKeys::keys(item->objectName()));
        // Choosing the ticked item keeps its tab: the tick follows the page, not the click.
        connect(item, &QAction::triggered, this, [this, tab] {
            if (values->documentActions && values->documentActions->showTab) values->documentActions->showTab(tab);
            // Qt has already flipped the tick when triggered arrives, and reading the tab again
            // restores it. setChecked() does not emit triggered, so this cannot loop.
            update();
        });
        tabs.append(item);
    }
    view->addSeparator();
    using Zoom = std::function<void()> DocumentActions::*;
    using CanvasStep = std::function<void()> CanvasZoom::*;
    const auto zoom = [&](const QString& id, const QString& title, Zoom member, CanvasStep canvas) {
        auto* item = view->addAction(title);
        item->setObjectName(id);
        item->setShortcuts(CommandKeys::keys(id));
        // The document comes first, and the canvas serves when the document has no such closure.
        // The members are captured by copy, since the parameters end with the helper's call.
        connect(item, &QAction::triggered, this, [this, member, canvas] {
            if (values->documentActions && (*values->documentActions).*member)
                return ((*values->documentActions).*member)();
            if (canvas && values->canvasZoom && (*values->canvasZoom).*canvas) ((*values->canvasZoom).*canvas)();
        });
        zooms.append(item);
    };
    zoom(QStringLiteral("view.actualSize"), QStringLiteral("Actual Size"), &DocumentActions::actualSize, nullptr);
    zoom(QStringLiteral("view.zoomIn"), QStringLiteral("Zoom In"), &DocumentActions::zoomIn, &CanvasZoom::zoomIn);
    zoom(QStringLiteral("view.zoomOut"), QStringLiteral("Zoom Out"), &DocumentActions::zoomOut, &CanvasZoom::zoomOut);
    zoom(QStringLiteral("view.zoomToFit"), QStringLiteral("Zoom to Fit"), &DocumentActions::zoomToFit,
         &CanvasZoom::fit);
    connect(values, &FocusedValues::changed, this, &DocumentCommands::update);
    connect(view, &QMenu::aboutToShow, this, &DocumentCommands::update);
    update();
}

void DocumentCommands::update() {
    const auto& actions = values->documentActions;
    for (int tab = 0; tab < tabs.size(); ++tab) {
        tabs[tab]->setChecked(actions && actions->tab == tab);
        // Only the PDF tab depends on hasPDF; without one, Text and Info stay available.
        tabs[tab]->setEnabled(actions && actions->showTab && (tab != 0 || actions->hasPDF));
    }
    // Actual Size was given no canvas step, so only a document enables it.
    zooms[0]->setEnabled(actions && actions->actualSize);
    const auto& canvas = values->canvasZoom;
    zooms[1]->setEnabled((actions && actions->zoomIn) || (canvas && canvas->zoomIn));
    zooms[2]->setEnabled((actions && actions->zoomOut) || (canvas && canvas->zoomOut));
    zooms[3]->setEnabled((actions && actions->zoomToFit) || (canvas && canvas->fit));
}

} // namespace qor

#include "moc_DocumentCommands.cpp"
