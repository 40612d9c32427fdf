/*
 * Builds the picked name's card and the key of the drawing, both on a panel that paints its own
 * background. Each is filled once in its constructor and has no way to be updated, so new data
 * needs a new widget. The card reads the item and graph only while it is built; its buttons keep
 * copies of the pairs and actions, so the caller's data may go afterwards. Decisions, opening and
 * closing are left to the functions passed in.
 */
#include "entitygraph/EntityGraphCard.h"

#include "appearance/AppStyle.h"
#include "appearance/TextTone.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "controls/ToneLabel.h"
#include "entitygraph/EntityWebGraph.h"
#include "theme/Theme.h"

#include <people/DocumentPeople.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

namespace qor {

namespace {

// The tone is read again when the appearance changes: a colour taken once stays in the old one.
QLabel* caption(const QString& text, QWidget* parent, QColor (*tone)() = &Theme::foreground) {
    auto* label = new ToneLabel(text, appCaptionFont(), tone, parent);
    // Names and clues are data: as plain text, a name such as "<b>A</b>" is shown as written,
    // where QLabel would otherwise detect markup. Wrapping makes the height depend on the width,
    // which the canvas asks for when it places the card.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Falls back to the id when the graph has no item for it, so a relation line still names both
// ends.
QString nameOf(const std::string& id, const EntityGraph& graph) {
    const EntityItem* item = EntityItem::item(id, graph.items);
    return qtext(item ? item->name : id);
}

// A sample of one line style or kind colour in the key.
class KeySample : public QWidget {
public:
    enum class Shape { dot, bar };
    KeySample(Shape shape, QColor fill, QColor border, QWidget* parent)
        : QWidget(parent), shape_(shape), fill_(std::move(fill)), border_(std::move(border)) {
        // Both shapes are 10 pixels high, so the samples line up in the key's row.
        setFixedSize(shape == Shape::dot ? QSize(10, 10) : QSize(14, 10));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (shape_ == Shape::bar) {
            // Centered in the height of 10: 4.25 plus half of 1.5 is 5. A bar has no outline, so
            // border_ goes unused here.
            p.fillRect(QRectF(0, 4.25, 14, 1.5), fill_);
            return;
        }
        p.setPen(QPen(border_, 1.5));
        p.setBrush(fill_);
        // Inset by half the pen width, because the pen is centered on the outline: 0.75 − 0.75 = 0
        // and 0.75 + 8.5 + 0.75 = 10, so the ring just fits the widget.
        p.drawEllipse(QRectF(0.75, 0.75, 8.5, 8.5));
    }

private:
    Shape shape_;
    QColor fill_;
    QColor border_;
};

} // namespace

GraphPanel::GraphPanel(int radius, Fill fill, bool outlined, double opacity, QWidget* parent)
    : QFrame(parent), radius_(radius), fill_(fill), outlined_(outlined), opacity_(opacity) {
    // A repaint is enough to follow the appearance, since paintEvent() reads the theme's colours
    // each time and stores none.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, qOverload<>(&QWidget::update));
}

void GraphPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = fill_ == Fill::background ? Theme::background() : Theme::muted();
    // Only the fill becomes translucent; the border keeps the theme's own alpha.
    fill.setAlphaF(float(opacity_));
    p.setPen(outlined_ ? QPen(Theme::border(), 1) : Qt::NoPen);
    p.setBrush(fill);
    // The half pixel puts the one pixel border on whole pixels: on a panel 100 wide the path runs
    // from 0.5 to 99.5 and the stroke covers 0 to 100. A radius of 0 gives square corners.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

// Expects the item to be one side of the pair; for an item on neither side it returns pair.one.
// The result refers into the pair and lives no longer than it.
const EntityItem& EntityGraphCard::otherOf(const EntityItem& item, const EntitySuggestion& pair) {
    return pair.one.id() == item.id() ? pair.other : pair.one;
}

QString EntityGraphCard::maybeText(const EntityItem& item, const EntitySuggestion& pair) {
    // Both values go into one arg() call, which fills the places in a single pass. Chained calls
    // would also replace a "%2" that stands in the name.
    return QStringLiteral("Maybe the same as %1, %2 alike")
        .arg(qtext(otherOf(item, pair).name), percentText(pair.score));
}

// Counts equal statements, ranks them and words the first few. Three edges "A, works for, B" and
// one "A, knows, C" give two groups, with counts 3 and 1, and so two lines in that order. An item
// without edges gives an empty list.
std::vector<QString> EntityGraphCard::relationLines(const EntityItem& item, const EntityGraph& graph) {
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> groups;
    // Direction is part of the key: A to B and B to A with the same predicate are counted apart.
    for (const EntityEdge& edge : EntityGraph::edgesOf(item.id(), graph.edges))
        ++groups[{edge.from, edge.predicate, edge.to}];
    std::vector<std::pair<std::tuple<std::string, std::string, std::string>, std::size_t>> ordered(groups.begin(),
                                                                                                   groups.end());
    // Larger counts come first; equal ones are ordered by their joined ids and predicate, so the
    // same graph gives the same lines whatever the order of its edges. Counts of 2, 5, 2 and 1
    // become 5, 2, 2 and 1, and the last is not shown. Groups that still tie keep the map's order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        const auto run = [](const auto& t) { return std::get<0>(t) + std::get<1>(t) + std::get<2>(t); };
        return TextLess{}(run(a.first), run(b.first));
    });
    std::vector<QString> lines;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, ordered.size()); ++i) {
        const auto& [from, predicate, to] = ordered[i].first;
        lines.push_back(nameOf(from, graph) + QLatin1Char(' ') + qtext(DocumentPeople::canonicalPredicate(predicate)) +
                        QLatin1Char(' ') + nameOf(to, graph));
    }
    return lines;
}

// An empty decide leaves out the decision buttons and an empty open leaves out Open, but close is
// called without a test and must be set.
EntityGraphCard::EntityGraphCard(const EntityItem& item, const EntityGraph& graph, std::vector<EntitySuggestion> pairs,
                                 Decide decide, std::function<void()> open, std::function<void()> close,
                                 QWidget* parent)
    : GraphPanel(8, Fill::background, true, 1, parent) {
    // The same width that EntityGraphCanvas::place() uses to work out the height; change both
    // together.
    setFixedWidth(280);
    setAccessibleName(qtext(item.name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* name = new QLabel(qtext(item.name), this);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setFont(appFont(14, QFont::DemiBold));
    // The sheet is passed as a function and not as finished text, so that the colour can be read
    // again for a new appearance.
    keepThemedSheet(
        name, [] { return QStringLiteral("color: %1; background: transparent;").arg(Theme::foreground().name()); });
    auto* closer = new QToolButton(this);
    closer->setIcon(symbolIcon(QStringLiteral("xmark"), Theme::mutedForeground()));
    closer->setAutoRaise(true);
    closer->setMinimumSize(24, 24);
    closer->setAccessibleName(QStringLiteral("Close"));
    closer->setToolTip(QStringLiteral("Close (Escape in the graph)"));
    // Runs inside this button's own click, so close must not delete the card directly; the canvas
    // queues its rebuild for that reason.
    connect(closer, &QToolButton::clicked, this, [close] { close(); });
    header->addWidget(name, 1, Qt::AlignTop);
    header->addWidget(closer, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(8);
    facts->addWidget(new EntityKindBadge(item.kind, 12, 10, this));
    facts->addWidget(caption(inflectedCount(qint64(item.documents.size()), QStringLiteral("document")), this,
                             &Theme::mutedForeground));
    facts->addStretch();
    column->addLayout(facts);

    for (const QString& line : relationLines(item, graph)) column->addWidget(caption(line, this));

    for (const EntitySuggestion& pair : pairs) {
        auto* row = new QFrame(this);
        row->setObjectName(QStringLiteral("pairRow"));
        // The object name limits the rule to the row itself. QLabel is a QFrame too, so a bare
        // QFrame selector would give the labels inside the same background and corners.
        keepThemedSheet(row, [] {
            return QStringLiteral("QFrame#pairRow { background: %1; border-radius: 6px; }").arg(Theme::muted().name());
        });
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(8, 8, 8, 8);
        stack->setSpacing(6);
        stack->addWidget(caption(maybeText(item, pair), row, &Theme::warning));
        if (pair.clue) stack->addWidget(caption(qtext(*pair.clue), row));
        // Without a decision function the row only informs: the likeness and, if there is one, the
        // clue.
        if (decide) {
            const QString other = qtext(otherOf(item, pair).name);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto* merge = makeButton(QStringLiteral("Merge"), ButtonVariant::primary, true, row);
            // Several rows may show the same two button texts, so the accessible names say which
            // two names each button is about.
            merge->setAccessibleName(QStringLiteral("Merge %1 and %2").arg(qtext(item.name), other));
            auto* separate = makeButton(QStringLiteral("Keep Separate"), ButtonVariant::outline, true, row);
            separate->setAccessibleName(QStringLiteral("Keep %1 and %2 separate").arg(qtext(item.name), other));
            // The pair is copied into the handlers because the vector is gone once the constructor
            // returns. True stands for merging, false for keeping separate.
            connect(merge, &QPushButton::clicked, this, [decide, pair] { decide(pair, true); });
            connect(separate, &QPushButton::clicked, this, [decide, pair] { decide(pair, false); });
            buttons->addWidget(merge);
            buttons->addWidget(separate);
            buttons->addStretch();
            stack->addLayout(buttons);
        }
        column->addWidget(row);
    }

    // The canvas passes no action for the name at the center of the graph, which is already open.
    if (open) {
        auto* opener = makeButton(QStringLiteral("Open"), ButtonVariant::primary, true, this);
        opener->setObjectName(QStringLiteral("graphCardOpen"));
        opener->setToolTip(QStringLiteral("Opens %1 (or double-click it, or press Return)").arg(qtext(item.name)));
        connect(opener, &QPushButton::clicked, this, [open] { open(); });
        column->addWidget(opener, 0, Qt::AlignLeft);
    }
}

// Says in words what the constructor below lays out, so a change to the entries or their colours
// has to be made here as well. It is static, so the text can be had without a widget.
QString EntityGraphKey::spokenText(bool maybe) {
    return QStringLiteral("Key: blue people, green organizations, red places; solid lines are stated, dashed ones "
                          "printed together") +
           (maybe ? QStringLiteral(", dotted ones may be the same") : QString());
}

// Slightly translucent and without a border, so the drawing shows faintly through it. The flag
// decides both the spoken text and the last entry, which keeps the two in agreement.
EntityGraphKey::EntityGraphKey(bool maybe, QWidget* parent) : GraphPanel(6, Fill::background, false, 0.9, parent) {
    setAccessibleName(spokenText(maybe));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    // Puts a sample 4 pixels from its text, while the row keeps 12 between entries, so each sample
    // reads as belonging to the words after it.
    const auto entry = [&](QWidget* sample, const QString& text) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(sample);
        pair->addWidget(caption(text, this));
        row->addLayout(pair);
    };
    const bool dark = Theme::currentAppearance().dark;
    for (EntityKind kind : {EntityKind::person, EntityKind::organization, EntityKind::place}) {
        const EntityPalette palette(kind);
        entry(new KeySample(KeySample::Shape::dot, palette.badgeFill.resolved(dark), palette.icon.resolved(dark), this),
              palette.kind);
    }
    entry(new KeySample(KeySample::Shape::bar, Theme::mutedForeground(), {}, this), QStringLiteral("stated"));
    // KeySample paints only dots and solid bars, so the broken line styles are shown as characters
    // in a caption.
    entry(caption(QStringLiteral("- - -"), this, &Theme::mutedForeground), QStringLiteral("printed together"));
    if (maybe) {
        // In the same warning tone as the card's "Maybe the same as" line, which ties the dotted
        // lines to the pairs offered there.
        QLabel* dots = caption(QString::fromUtf8("\u00b7\u00b7\u00b7"), this, &Theme::warning);
        dots->setFont(appFont(12, QFont::Bold));
        entry(dots, QStringLiteral("maybe the same"));
    }
}

} // namespace qor

#include "moc_EntityGraphCard.cpp"
