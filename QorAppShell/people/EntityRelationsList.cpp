/*
 * Turns an entity graph into sentence rows and lays them out as labels with buttons. The static
 * rows() does the deriving: it groups the edges that touch the entity, words and orders them, then
 * appends the partners that are only printed alongside it. The constructor draws what rows()
 * returns, or the empty text when there is nothing. Clicks leave through the open callback with a
 * document id and the show callback with an entity key. The graph is not kept after construction,
 * so a changed graph needs a new list.
 */
#include "people/EntityRelationsList.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/ToneLabel.h"

#include <base/TextOrder.h>
#include <people/DocumentPeople.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

namespace qor {

namespace {

// Falls back to the raw key when the graph has no item for it, so such a relation still gets a row
// with something to call the other side.
QString nameOf(const EntityGraph& graph, const std::string& key) {
    const EntityItem* item = EntityItem::item(key, graph.items);
    return QString::fromStdString(item ? item->name : key);
}

// A row's line along its top, clear on the first row of the list.
class RelationRow : public QWidget {
public:
    RelationRow(bool first, QWidget* parent) : QWidget(parent), first(first) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!first) QPainter(this).fillRect(QRect(0, 0, width(), 1), Theme::border());
    }

private:
    bool first;
};

} // namespace

QString EntityRelationsList::emptyText(const EntityItem& entity) {
    return QStringLiteral("None of the documents naming ") + QString::fromStdString(entity.name) +
           QStringLiteral(" says how it connects to anyone else.");
}

std::vector<EntityRelationsList::Row> EntityRelationsList::rows(const EntityGraph& graph, const EntityItem& entity) {
    const std::string key = entity.id();
    const QString own = QString::fromStdString(entity.name);
    using Triple = std::tuple<std::string, std::string, std::string>;
    // The whole triple is the key, so one statement found in three documents makes a single row
    // with three ids, while the reverse direction or another predicate makes a row of its own.
    std::map<Triple, std::vector<std::int64_t>> groups;
    for (const EntityEdge& edge : EntityGraph::edgesOf(key, graph.edges))
        groups[{edge.from, edge.predicate, edge.to}].push_back(edge.document);
    std::vector<Row> out;
    std::vector<std::string> predicates;
    for (auto& [triple, documents] : groups) {
        const auto& [from, predicate, to] = triple;
        // The Document button opens documents.front(), so this sort is what makes "the first" the
        // lowest id.
        std::sort(documents.begin(), documents.end());
        Row row;
        row.id = QString::fromStdString(from + "\n" + predicate + "\n" + to);
        // The other end is whichever side is not this entity, and the sentence keeps the direction
        // of the edge. For key A, the edge A to B reads "A … B" and the edge B to A reads "B … A";
        // both have B as other.
        row.other = from == key ? to : from;
        row.otherName = nameOf(graph, row.other);
        // Only the wording uses the canonical predicate. Grouping and sorting use the stored one,
        // so two spellings with the same canonical form still give two rows.
        const QString said = QString::fromStdString(DocumentPeople::canonicalPredicate(predicate));
        row.text = from == key ? own + ' ' + said + ' ' + row.otherName : row.otherName + ' ' + said + ' ' + own;
        row.documents = documents;
        row.help = documents.size() == 1
                       ? QStringLiteral("Opens the document")
                       : QStringLiteral("Opens the first of %1 documents that say so").arg(documents.size());
        row.spoken = QStringLiteral("Open the document that says %1").arg(row.text);
        out.push_back(std::move(row));
        // Kept parallel to out, index for index, since Row does not carry its predicate and the
        // sort below needs it.
        predicates.push_back(predicate);
    }
    // Sorts indexes rather than rows, so that out and predicates stay aligned while being
    // compared. The map ran by from first; this order brings equal predicates together and settles
    // ties by the row's id.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const TextLess less;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (predicates[a] != predicates[b]) return less(predicates[a], predicates[b]);
        return less(out[a].id.toStdString(), out[b].id.toStdString());
    });
    std::vector<Row> sorted;
    for (const std::size_t i : order) sorted.push_back(out[i]);
    // Added after the sort, so partners follow every stated relation and stay in the order
    // alsoPrinted gives them.
    for (const auto& [partner, documents] : EntityGraph::alsoPrinted(key, graph.edges, graph.together)) {
        Row row;
        row.id = QString::fromStdString(partner);
        row.partner = true;
        row.other = partner;
        row.otherName = nameOf(graph, partner);
        row.text = QStringLiteral("Also named with ") + row.otherName + QStringLiteral(" (") +
                   inflectedCount(qint64(documents.size()), QStringLiteral("document")) + QStringLiteral(")");
        row.documents = documents;
        row.help = documents.size() == 1
                       ? QStringLiteral("Opens the document")
                       : QStringLiteral("Opens the first of %1 documents naming both").arg(documents.size());
        // Both names go in through one arg() call, so a "%2" inside the first name is not taken
        // for a place to fill.
        row.spoken = QStringLiteral("Open a document naming %1 and %2").arg(own, row.otherName);
        sorted.push_back(std::move(row));
    }
    return sorted;
}

EntityRelationsList::EntityRelationsList(std::shared_ptr<const EntityGraph> graph, const EntityItem& entity,
                                         std::function<void(std::int64_t)> open,
                                         std::function<void(const std::string&)> show, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("entityRelations"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A null graph counts as one without rows and leads to the empty text.
    const std::vector<Row> shown = graph ? rows(*graph, entity) : std::vector<Row>{};
    if (shown.empty()) {
        auto* none = new ToneLabel(
            emptyText(entity), appBodyFont(), [] { return Theme::mutedForeground(); }, this);
        none->setObjectName(QStringLiteral("entityRelations.none"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        none->setContentsMargins(0, 24, 0, 24);
        column->addWidget(none);
        return;
    }
    bool first = true;
    for (const Row& row : shown) {
        auto* line = new RelationRow(first, this);
        line->setObjectName(row.id);
        first = false;
        auto* box = new QHBoxLayout(line);
        box->setContentsMargins(0, 10, 0, 10);
        box->setSpacing(12);
        auto* text = new ToneLabel(
            row.text, appBodyFont(),
            [partner = row.partner] { return partner ? Theme::mutedForeground() : Theme::foreground(); }, line);
        // Names can hold characters that look like markup; plain text shows them literally instead
        // of letting the label detect rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        box->addWidget(text, 1);
        // Without a show callback the button is left out. A missing open callback is handled
        // differently: the Document button stays and its click does nothing.
        if (show) {
            QPushButton* button =
                makeButton(QStringLiteral("Show %1").arg(row.otherName), ButtonVariant::ghost, true, line);
            button->setObjectName(QStringLiteral("entityRelations.show"));
            // Captures a copy of the key, because the rows are local to this constructor and gone
            // before a click can come.
            connect(button, &QPushButton::clicked, this, [show, other = row.other] { show(other); });
            box->addWidget(button);
        }
        if (!row.documents.empty()) {
            QPushButton* button = makeButton(QStringLiteral("Document"), ButtonVariant::outline, true, line);
            button->setObjectName(QStringLiteral("entityRelations.document"));
            button->setToolTip(row.help);
            button->setAccessibleName(row.spoken);
            connect(button, &QPushButton::clicked, this, [open, id = row.documents.front()] {
                if (open) open(id);
            });
            box->addWidget(button);
        }
        column->addWidget(line);
    }
}

} // namespace qor

#include "moc_EntityRelationsList.cpp"
