/*
 * Turns an entity graph into elements through EntityWebGraph and sets an EntityGraphCanvas for
 * them under a caption of counts and hints. The library widget and the single-name widget both put
 * changes through rebuild(), which computes the elements, takes the caption's counts and the name
 * entries from them, then moves them into the canvas. EntityLibraryGraph keeps one canvas and
 * gives it new fields, while EntityGraphView replaces its whole body, canvas included, when the
 * number of steps changes.
 */
#include "entitygraph/EntityGraphView.h"

#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"
#include "controls/SectionPicker.h"
#include "theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Plain text matters because the caption repeats the search: a query that holds markup is shown as
// typed.
QLabel* captionText(const QString& text, Theme::Color tone, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(appCaptionFont());
    keepTextTone(label, tone);
    return label;
}

// The graph box: at least 320 tall, rounded and outlined, one element for assistive technology.
QWidget* graphBox(EntityGraphCanvas* canvas, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("entities.graph"));
    box->setAccessibleName(QStringLiteral("Graph of people, organizations and places"));
    auto* layout = new QVBoxLayout(box);
    // One pixel on each side keeps the canvas off the outline; top and bottom together turn a
    // canvas of 320 into the minimum of 322.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(canvas);
    box->setMinimumHeight(322);
    return box;
}

// One button a name, for assistive technology in place of the drawing.
QWidget* namesList(const std::vector<std::pair<std::string, QString>>& entries,
                   const std::function<void(const std::string&)>& show) {
    // Made without a parent; the callers hand it to the EntityGraphCanvas constructor.
    auto* list = new QWidget;
    list->setAccessibleName(QStringLiteral("Names in the graph"));
    auto* column = new QVBoxLayout(list);
    for (const auto& [id, title] : entries) {
        auto* button = new QPushButton(title, list);
        button->setObjectName(qtext(id));
        button->setFocusPolicy(Qt::NoFocus);
        // Copies show and id into the handler, since the entries are a local of rebuild() and gone
        // by the time a click comes. Without a show callback the button is still there but does
        // nothing.
        if (show) QObject::connect(button, &QPushButton::clicked, list, [show, id = id] { show(id); });
        column->addWidget(button);
    }
    return list;
}

// Each drawn name with its kind and its lines, as the names list titles it.
std::vector<std::pair<std::string, QString>> nameEntries(const EntityWebGraph::Elements& elements) {
    const auto counts = EntityLibraryGraph::connections(elements);
    std::vector<std::pair<std::string, QString>> entries;
    for (const EntityWebGraph::Node& node : elements.nodes) {
        // connections() has no entry for a name without lines, so a missing id means 0.
        const auto count = counts.find(node.id);
        entries.emplace_back(
            node.id, qtext(node.name) + QStringLiteral(", ") + qtext(node.kind) + QStringLiteral(", ") +
                         inflectedCount(count == counts.end() ? 0 : count->second, QStringLiteral("connection")));
    }
    return entries;
}

} // namespace

// The order matters: the hint is last in every case, and the search result, when there is a query,
// stands directly before it, where the constructor looks for it. With shown 8, of 10, unlinked 2
// and no query, the list holds the count, the unlinked names and the hint.
QStringList EntityGraphCaption::texts(std::int64_t shown, std::int64_t of, std::int64_t unlinked, const QString& query,
                                      std::int64_t matches) {
    QStringList texts;
    if (shown < of)
        texts << QStringLiteral("Showing %1 of %2")
                     .arg(QLocale().toString(shown), inflectedCount(of, QStringLiteral("name")));
    if (unlinked >= 1)
        texts << inflectedCount(unlinked, QStringLiteral("name")) +
                     (unlinked == 1 ? QStringLiteral(" with no connection is in Cards")
                                    : QStringLiteral(" with no connection are in Cards"));
    if (!query.isEmpty()) {
        if (matches != 0)
            texts << inflectedCount(matches, QStringLiteral("name")) +
                         (matches == 1 ? QStringLiteral(" matches ") : QStringLiteral(" match ")) + QChar(0x201C) +
                         query + QChar(0x201D);
        else
            texts << QStringLiteral("No name contains \u201C") + query + QChar(0x201D);
    }
    texts << QStringLiteral(
        "Drag, or swipe with two fingers, to move. Pinch, or turn a mouse\u2019s wheel, to zoom. Click "
        "a name to see it; double-click to open it.");
    return texts;
}

EntityGraphCaption::EntityGraphCaption(std::int64_t shown, std::int64_t of, std::int64_t unlinked, const QString& query,
                                       std::int64_t matches, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QStringList all = texts(shown, of, unlinked, query, matches);
    for (int i = 0; i < all.size(); ++i) {
        // With a query and nothing else to report there are two texts and the query's is index 0;
        // with all four it is index 2.
        const bool isQuery = !query.isEmpty() && i == all.size() - 2;
        row->addWidget(captionText(all[i], isQuery ? Theme::Color::foreground : Theme::Color::mutedForeground, this),
                       i + 1 == all.size() ? 1 : 0);
    }
}

std::map<std::string, std::int64_t> EntityLibraryGraph::connections(const EntityWebGraph::Elements& elements) {
    std::map<std::string, std::int64_t> counts;
    for (const EntityWebGraph::Edge& edge : elements.edges) ++counts[edge.source], ++counts[edge.target];
    return counts;
}

EntityLibraryGraph::EntityLibraryGraph(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    rebuild();
}

void EntityLibraryGraph::setFields(Fields fields) {
    fields_ = std::move(fields);
    rebuild();
}

// The canvas outlives each call and gets new content through its setFields(); the caption is made
// anew. fields_.graph must not be null, and its default is an empty graph.
void EntityLibraryGraph::rebuild() {
    TextSet found;
    for (const EntityItem& item : fields_.found) found.insert(item.id());
    EntityWebGraph::Elements elements =
        EntityWebGraph::libraryElements(*fields_.graph, fields_.items, found, fields_.maybe);
    const auto entries = nameEntries(elements);
    retireWidget(caption_);
    // The first count is of nodes left after unlinked names are dropped, the second of all items
    // given, so 10 items of which 2 are dropped read as 8 of 10.
    caption_ = new EntityGraphCaption(std::int64_t(elements.nodes.size()), std::int64_t(fields_.items.size()),
                                      elements.unlinked, fields_.query, std::int64_t(fields_.found.size()), this);
    column_->insertWidget(0, caption_);
    // The elements are moved away here, so the entries and the caption's counts have to be taken
    // from them first.
    EntityGraphCanvas::Fields canvas{fields_.graph,     std::move(elements), std::nullopt,  fields_.show,
                                     fields_.placement, fields_.maybe,       fields_.decide};
    if (!canvas_) {
        canvas_ = new EntityGraphCanvas(std::move(canvas), namesList(entries, fields_.show), this);
        column_->addWidget(graphBox(canvas_, this), 1);
        return;
    }
    canvas_->setFields(std::move(canvas));
}

EntityGraphView::EntityGraphView(std::shared_ptr<const EntityGraph> graph, EntityItem entity,
                                 std::function<void(std::int64_t)> open, std::function<void(const std::string&)> show,
                                 QWidget* parent)
    : QWidget(parent), graph_(std::move(graph)), entity_(std::move(entity)), open_(std::move(open)),
      show_(std::move(show)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    // Index 1 is the two-step choice and has to agree with the initial hops_ of 2; the picker's
    // index is one less than the number of steps.
    steps_ = new SectionPicker(QStringLiteral("Steps"), {QStringLiteral("1 step"), QStringLiteral("2 steps")}, 1, this);
    steps_->setAccessibleName(QStringLiteral("How far the graph reaches"));
    connect(steps_, &SectionPicker::selectionChanged, this, [this](int index) { setHops(index + 1); });
    column_->addWidget(steps_, 0, Qt::AlignLeft);
    rebuild();
}

// hops_ is set before the picker is told, so if setSelected() reports the change back, the same
// number ends at the first line instead of rebuilding twice.
void EntityGraphView::setHops(int hops) {
    if (hops == hops_) return;
    hops_ = hops;
    steps_->setSelected(hops - 1);
    rebuild();
}

void EntityGraphView::rebuild() {
    const std::string centre = entity_.id();
    std::vector<std::pair<std::string, int>> reach =
        EntityGraph::neighbourhood(centre, hops_, graph_->edges, graph_->together);
    retireWidget(body_);
    // The old canvas belongs to the retired body, so the pointer is cleared at once; canvas()
    // stays null when there is nothing to draw.
    canvas_ = nullptr;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (reach.size() <= 1) {
        auto* none = new QLabel(QStringLiteral("No document says how this connects to anyone else yet."), body_);
        none->setFont(appBodyFont());
        none->setAlignment(Qt::AlignCenter);
        keepThemedSheet(
            none, [] { return QStringLiteral("color: %1; padding: 24px 0;").arg(Theme::mutedForeground().name()); });
        column->addWidget(none);
        column_->addWidget(body_, 1);
        return;
    }
    // Counted before the cut for the caption's sake: with 640 names reached, 500 are drawn and the
    // caption gets 500 of 640. The cut keeps the front of the list as neighbourhood() ordered it.
    const std::size_t all = reach.size();
    if (reach.size() > mostNames) reach.resize(mostNames);
    // No allowed set is passed, so printed-together pairs are not thinned out as they are in the
    // library graph.
    EntityWebGraph::Elements elements = EntityWebGraph::elements(*graph_, reach, centre, std::nullopt);
    const auto entries = nameEntries(elements);
    column->addWidget(new EntityGraphCaption(std::int64_t(reach.size()), std::int64_t(all), 0, {}, 0, body_));
    canvas_ = new EntityGraphCanvas({graph_, std::move(elements), centre, show_, nullptr, {}, {}},
                                    namesList(entries, show_), body_);
    column->addWidget(graphBox(canvas_, body_), 1);
    column_->addWidget(body_, 1);
}

} // namespace qor

#include "moc_EntityGraphView.cpp"
