/*
 * Draws an entity graph in a web view that fills the widget and floats a zoom strip, a key, a card
 * for the picked name and the loading and failure states over it. The fields and the two switches
 * are the input: redraw() packs them through webGraph(), applies them to the view and rebuilds the
 * overlays. A pick comes back from the view as an id and rebuilds only the key and card. control_
 * takes zoom, fit and reload and reports its phase by signal. No layout holds the overlays, so a
 * change to them or to the size must end in place().
 */
#include "entitygraph/EntityGraphCanvas.h"

#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"
#include "controls/PageAction.h"
#include "entitygraph/EntityGraphCard.h"
#include "states/QueryError.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Pixels kept free between the strip, key or card and the edges of the canvas.
constexpr int inset = 8;

// The icon is tinted when it is made, so it is made again on an appearance change; with the button
// as context that connection ends with it. The symbol is kept as a bare pointer and must outlive
// the button, as the string literals passed here do.
QToolButton* zoomButton(const QString& title, const char* symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    const auto tint = [button, symbol] {
        button->setIcon(symbolIcon(QString::fromLatin1(symbol), Theme::foreground()));
    };
    tint();
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, button, tint);
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setAccessibleName(title);
    button->setToolTip(title + QStringLiteral(" (View menu)"));
    styleButton(button, ButtonVariant::ghost, true, true);
    return button;
}

} // namespace

// Takes Qt's general interface effects being off as the wish for less motion. It is asked anew on
// each call, so a changed setting counts from the next redraw.
bool EntityGraphCanvas::reduceMotion() { return !QApplication::isEffectEnabled(Qt::UI_General); }

EntityGraphCanvas::EntityGraphCanvas(Fields fields, QWidget* names, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), names_(names) {
    setMinimumHeight(320);
    // The list stands in for the drawing with assistive technology; it lies under the drawing.
    names_->setParent(this);
    names_->setGeometry(0, 0, 1, 1);
    // Created after names_ was made a child, so it stacks above the list. The switches do not
    // exist yet; webGraph() reads the flags, which start as false.
    view_ = new GraphWebView(webGraph(), this);
    hideFromAssistiveTechnology(view_);

    loading_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->addWidget(new Spinner(16, loading_));
    loading_->setAccessibleName(QStringLiteral("Drawing the graph"));
    loading_->setToolTip(QStringLiteral("Drawing the graph"));
    // Opaque and without rounding, so that it hides the drawing completely while it is shown. Its
    // retry action reloads through control_.
    failure_ = new GraphPanel(0, GraphPanel::Fill::background, false, 1, this);
    failed_ = new QueryError(
        QString(), QStringLiteral("The graph could not be drawn"), [this] { control_.reload(); }, failure_);
    auto* failureColumn = new QVBoxLayout(failure_);
    failureColumn->addStretch();
    failureColumn->addWidget(failed_, 0, Qt::AlignCenter);
    failureColumn->addStretch();

    auto* strip = new GraphPanel(6, GraphPanel::Fill::background, true, 1, this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    // A graph with a center gets no switches: stated_ and live_ stay null and both flags stay
    // false, which is why redraw() tests live_ first.
    if (!fields_.center) {
        stated_ = new QCheckBox(QStringLiteral("Stated Only"), strip);
        stated_->setToolTip(QStringLiteral("Only the lines a document states, such as \u201cworks for\u201d"));
        live_ = new QCheckBox(QStringLiteral("Live"), strip);
        // A check box's own margins are left out of its size under the style sheet: the room
        // between the switches is the row's.
        row->addSpacing(6);
        for (QCheckBox* box : {stated_, live_}) {
            box->setFont(appCaptionFont());
            row->addWidget(box);
            row->addSpacing(12);
        }
        // The flag has to be set before redraw(), because webGraph() reads the flag and not the
        // check box.
        connect(stated_, &QCheckBox::toggled, this, [this](bool on) {
            stated = on;
            redraw();
        });
        connect(live_, &QCheckBox::toggled, this, [this](bool on) {
            live = on;
            redraw();
        });
        auto* divider = new QFrame(strip);
        divider->setObjectName(QStringLiteral("entities.graphDivider"));
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setFixedHeight(20);
        row->addWidget(divider);
    }
    auto* in = zoomButton(QStringLiteral("Zoom In"), "plus.magnifyingglass", strip);
    auto* out = zoomButton(QStringLiteral("Zoom Out"), "minus.magnifyingglass", strip);
    auto* whole = zoomButton(QStringLiteral("Fit"), "arrow.up.left.and.arrow.down.right", strip);
    // The factors are reciprocal, 1.25 × 0.8 = 1, so one step in and one step out cancel. The menu
    // actions in showEvent() use the same pair.
    connect(in, &QToolButton::clicked, this, [this] { zoom(1.25); });
    connect(out, &QToolButton::clicked, this, [this] { zoom(0.8); });
    connect(whole, &QToolButton::clicked, this, [this] { fit(); });
    for (QToolButton* button : {in, out, whole}) row->addWidget(button);
    strip_ = strip;

    // Connected before the view is attached, so that a phase change during setView() is not
    // missed. The signal tells only of changes, hence the direct call for the phase already
    // reached; it needs the strip and both state panels, since it ends in place().
    connect(&control_, &GraphControl::phaseChanged, this, &EntityGraphCanvas::showPhase);
    control_.setView(view_);
    showPhase(control_.phase());
    rebuildOverlays();
}

// A hidden canvas has already withdrawn its actions in hideEvent(). One destroyed while visible
// must do it here, because the base destructor no longer reaches this class's overrides and the
// actions hold this.
EntityGraphCanvas::~EntityGraphCanvas() {
    if (!isVisible()) return;
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
}

EntityWebGraph::View EntityGraphCanvas::webGraph() {
    EntityWebGraph::View v;
    v.graph = fields_.graph;
    v.elements = fields_.elements;
    v.center = fields_.center;
    v.show = fields_.show;
    // An empty id means that nothing is picked, and the rebuild then leaves the card out.
    v.picked = [this](const std::optional<std::string>& id) {
        picked_ = id;
        rebuildOverlays();
    };
    v.placement = fields_.placement;
    v.stated = stated;
    // Reduced motion overrides the switch without changing it: with live on, false is sent while
    // motion is reduced, and true again on a redraw after that ends.
    v.live = live && !reduceMotion();
    v.control = &control_;
    return v;
}

// The pick survives new fields. If its name is no longer among them the card disappears, and it
// returns when later fields contain the name again.
void EntityGraphCanvas::setFields(Fields fields) {
    fields_ = std::move(fields);
    redraw();
}

void EntityGraphCanvas::redraw() {
    if (live_) {
        live_->setEnabled(!reduceMotion());
        live_->setToolTip(reduceMotion()
                              ? QStringLiteral("Live stays off while Reduce Motion is on")
                              : QStringLiteral("Names keep moving; drag one to pull the names joined to it"));
    }
    view_->apply(webGraph());
    rebuildOverlays();
}

void EntityGraphCanvas::zoom(double factor) { control_.zoomBy(factor); }

void EntityGraphCanvas::fit() { control_.fit(); }

void EntityGraphCanvas::showPhase(GraphControl::Phase phase) {
    loading_->setVisible(phase == GraphControl::Phase::loading);
    failure_->setVisible(phase == GraphControl::Phase::failed);
    place();
}

// Key and card take their content at construction, so they are replaced, not updated. Each member
// is set to null before its old widget is retired, so place() cannot touch a retiring one.
void EntityGraphCanvas::rebuildOverlays() {
    bool maybe = false;
    for (const EntityWebGraph::Edge& edge : fields_.elements.edges) maybe = maybe || edge.maybe;
    retireWidget(std::exchange(key_, nullptr));
    key_ = new EntityGraphKey(maybe, this);
    key_->show();
    retireWidget(std::exchange(card_, nullptr));
    const EntityItem* item = picked_ ? EntityItem::item(*picked_, fields_.graph->items) : nullptr;
    // Being in the graph is not enough: a name that the current elements leave out has no card,
    // even though it is still picked.
    const bool drawn = picked_ && std::any_of(fields_.elements.nodes.begin(), fields_.elements.nodes.end(),
                                              [&](const EntityWebGraph::Node& n) { return n.id == *picked_; });
    if (item && drawn) {
        const std::string id = item->id();
        std::vector<EntitySuggestion> pairs;
        for (const EntitySuggestion& pair : fields_.maybe)
            if (pair.one.id() == id || pair.other.id() == id) pairs.push_back(pair);
        std::function<void()> open;
        // No Open for the name the graph is already centered on. With no center the comparison is
        // true for any id, so Open is offered whenever show is set. The copies keep the action
        // independent of a later setFields().
        if (fields_.show && fields_.center != id) open = [show = fields_.show, id] { show(id); };
        card_ = new EntityGraphCard(
            *item, *fields_.graph, std::move(pairs), fields_.decide, open,
            [this] {
                picked_.reset();
                // Close is called from inside the card's own button click, so the rebuild that
                // retires the card waits for the event loop. With this as context, the call is
                // dropped if the canvas goes first.
                QMetaObject::invokeMethod(
                    this, [this] { rebuildOverlays(); }, Qt::QueuedConnection);
            },
            this);
        card_->show();
    }
    place();
}

void EntityGraphCanvas::place() {
    view_->setGeometry(rect());
    const auto centred = [&](QWidget* w) {
        // Bounded by the canvas, so the offsets cannot turn negative: a 40 pixel wide widget in an
        // 800 pixel canvas starts at x = 380, a 900 pixel one is cut to 800 and starts at 0.
        const QSize size = w->sizeHint().boundedTo(this->size());
        w->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    };
    centred(loading_);
    failure_->setGeometry(rect());
    const QSize strip = strip_->sizeHint();
    strip_->setGeometry(width() - strip.width() - inset, inset, strip.width(), strip.height());
    if (key_) {
        const QSize key = key_->sizeHint();
        key_->setGeometry(inset, height() - key.height() - inset, key.width(), key.height());
    }
    if (card_) {
        // The card's labels wrap, so its height follows from its fixed width of 280. A result of
        // zero or less means that no such height is known, and the size hint serves instead.
        const QSize card(280, card_->heightForWidth(280) > 0 ? card_->heightForWidth(280) : card_->sizeHint().height());
        card_->setGeometry(width() - card.width() - inset, height() - card.height() - inset, card.width(),
                           card.height());
    }
    // Each raise() puts its widget on top, so the order here is the stacking order: failure,
    // loading, strip, key, card. The strip thus stays usable over the failure panel.
    for (QWidget* over : {failure_, loading_, strip_}) over->raise();
    if (key_) key_->raise();
    if (card_) card_->raise();
}

void EntityGraphCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void EntityGraphCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without the page there is nothing to load, so the failure is stated at once instead of an
    // endless wait.
    if (!EntityWebGraph::pageExists() && control_.phase() != GraphControl::Phase::failed)
        control_.setPhase(GraphControl::Phase::failed);
    DocumentActions actions;
    actions.zoomIn = [this] { zoom(1.25); };
    actions.zoomOut = [this] { zoom(0.8); };
    actions.zoomToFit = [this] { fit(); };
    // Offered only while the canvas is shown; the actions capture this and are withdrawn in
    // hideEvent() or the destructor.
    FocusedValues::of(this)->setDocumentActions(actions);
}

void EntityGraphCanvas::hideEvent(QHideEvent* event) {
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
    QWidget::hideEvent(event);
}

} // namespace qor

#include "moc_EntityGraphCanvas.cpp"
