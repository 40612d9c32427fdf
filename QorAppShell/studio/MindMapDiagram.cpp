/*
 * Lays out a tree of texts as boxes growing to the right, paints it, and handles mouse, keyboard
 * and accessibility. In layOut(), measure() sizes the open nodes from the leaves up and place()
 * positions them from the root down, filling shown and texts, two lists in the same order, parents
 * before children. Positions are kept unscaled; scale_ comes in when painting, sizing the widget
 * and hit testing. Changes to the open branches, the selection or the colours go through layOut(),
 * which also drops the cached tiles.
 */
#include "studio/MindMapDiagram.h"

#include "appearance/AppStyle.h"
#include "helpers/MarkdownText.h"
#include "studio/StudioAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace qor {

// Unscaled sizes of one node, held between measuring and placing. The box is the text with its
// padding, group adds the control beside it, and branch takes in the open children too. The column
// is the summed height of those children with their gaps, zero when none are shown.
struct MindMapDiagram::Measured {
    QSizeF box;
    QSizeF group;
    QSizeF branch;
    double column = 0;
    std::unique_ptr<QTextDocument> text;
};

namespace {

std::unique_ptr<QTextDocument> boxText(const QString& markdown, bool whole, QColor color) {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(appFont(14, QFont::Medium));
    QTextCursor cursor(document.get());
    QTextCharFormat format;
    format.setForeground(color);
    cursor.setCharFormat(format);
    MarkdownText::insertInline(cursor, markdown);
    document->setTextWidth(-1);
    // With no wrapping width set, this is the width of the longest line. Rounding up keeps a
    // fraction of a pixel from wrapping the last word.
    const double ideal = std::ceil(document->idealWidth());
    document->setTextWidth(std::min(MindMapDiagram::textLimit, std::max(1.0, ideal)));
    // The line limit travels with the document as a property, which textHeight() reads back;
    // without it the text is not cut.
    if (!whole) document->setProperty("lines", MindMapDiagram::unselectedLines);
    return document;
}

// The height of the text, cut after its first lines unless whole.
double textHeight(QTextDocument& document) {
    const int limit = document.property("lines").isValid() ? document.property("lines").toInt() : -1;
    document.documentLayout(); // lays the text out
    double height = 0;
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            // Lines are counted across blocks. With a limit of 3 and five lines, the loop stops at
            // the fourth and returns the bottom of the third.
            if (limit >= 0 && lines == limit) return height;
            const QTextLine line = layout->lineAt(i);
            // A line's position is relative to its block, so the block's own offset is added.
            height = layout->position().y() + line.y() + line.height();
            ++lines;
        }
    }
    return std::max(height, document.size().height() > 0 && lines == 0 ? document.size().height() : height);
}

} // namespace

MindMapDiagram::MindMapDiagram(MindMapNode root, std::set<std::int64_t> open, std::optional<std::int64_t> selected,
                               Discuss d, QWidget* parent)
    : QWidget(parent), root_(std::move(root)), open_(std::move(open)), selected_(selected), discuss(std::move(d)) {
    setObjectName(QStringLiteral("notebook.mindMap"));
    provideMindMapAccessibility();
    setAccessibleName(QStringLiteral("Mind map"));
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    // The tiles carry the window's background: nothing below needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // This may name a box inside a closed branch; layOut() then moves the focus to a shown one.
    focused = selected_.value_or(root_.id);
    layOut();
}

MindMapDiagram::~MindMapDiagram() = default;

// Does not emit openChanged, which toggle() does. An owner that hands the signalled set straight
// back meets the early return, so there is no second layout.
void MindMapDiagram::setOpen(std::set<std::int64_t> open) {
    if (open == open_) return;
    open_ = std::move(open);
    layOut();
}

// Needs a full layout because the selected node shows its whole text and the others their
// headline, so box sizes change. Clearing the selection leaves the focus where it was.
void MindMapDiagram::setSelected(std::optional<std::int64_t> selected) {
    if (selected == selected_) return;
    selected_ = selected;
    if (selected_) focused = *selected_;
    layOut();
    announceFocus();
}

// The focus ring is painted over the tiles, so a repaint is enough and the layout stays. An id
// without a shown box is ignored.
void MindMapDiagram::setFocusedBox(std::int64_t id) {
    if (id == focused || !boxOf(id)) return;
    focused = id;
    update();
    announceFocus();
    emit focusedBoxChanged(focused);
}

namespace {

// The ids from the root down to id; empty when id is not in the map.
bool pathTo(const MindMapNode& node, std::int64_t id, std::vector<std::int64_t>& path) {
    // Pushed before the search below it and popped when that fails, so path holds just the current
    // line of descent.
    path.push_back(node.id);
    if (node.id == id) return true;
    for (const MindMapNode& child : node.children)
        if (pathTo(child, id, path)) return true;
    path.pop_back();
    return false;
}

} // namespace

// A closed branch takes the focus from a box inside it.
void MindMapDiagram::keepFocusShown() {
    if (boxOf(focused)) return;
    std::vector<std::int64_t> path;
    pathTo(root_, focused, path);
    // The last shown id on the path wins: for path 1, 4, 9 with 4 closed, 9 has no box and the
    // focus lands on 4. If the id is not in the map, the path is empty and the root takes the
    // focus.
    focused = root_.id;
    for (const std::int64_t id : path)
        if (boxOf(id)) focused = id;
}

void MindMapDiagram::announceFocus() {
    // Without keyboard focus nothing is reported; focusInEvent() makes up for it when the focus
    // arrives.
    if (!hasFocus()) return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(partIndex(focused, false));
    QAccessible::updateAccessibility(&event);
}

int MindMapDiagram::partCount() const {
    int count = 0;
    for (const Box& box : shown) count += box.control.isEmpty() ? 1 : 2;
    return count;
}

// A box takes one number and its control, if it has one, the next. For an open root with two
// leaves, the root is 0, its control 1 and the leaves 2 and 3. The result is -1 for an id that is
// not shown or a control the box lacks.
int MindMapDiagram::partIndex(std::int64_t id, bool control) const {
    int index = 0;
    for (const Box& box : shown) {
        if (box.id == id) return control && box.control.isEmpty() ? -1 : index + (control ? 1 : 0);
        index += box.control.isEmpty() ? 1 : 2;
    }
    return -1;
}

// The reverse of partIndex(): the index is counted down past the boxes, and one out of range gives
// a null box. The pointer leads into shown, so it must not be kept across a layOut().
std::pair<const MindMapDiagram::Box*, bool> MindMapDiagram::part(int index) const {
    for (const Box& box : shown) {
        if (index == 0) return {&box, false};
        if (!box.control.isEmpty() && index == 1) return {&box, true};
        index -= box.control.isEmpty() ? 1 : 2;
        if (index < 0) break;
    }
    return {nullptr, false};
}

void MindMapDiagram::setScale(double scale) {
    // Tiles hold pixels at the old scale. The size below is set even when the scale is unchanged,
    // because layOut() relies on this call after changing natural. The scale must be above zero,
    // as hit() and tile() divide by it.
    if (scale != scale_) dropTiles();
    scale_ = scale;
    setFixedSize(QSize(static_cast<int>(std::ceil(natural.width() * scale_)),
                       static_cast<int>(std::ceil(natural.height() * scale_))));
    update();
}

// A fixed appearance overrides the theme's current one, and nullopt follows the theme again.
void MindMapDiagram::setAppearance(std::optional<Theme::Appearance> fixed) {
    appearance = fixed;
    layOut();
}

QColor MindMapDiagram::color(Theme::Color c) const {
    return appearance ? Theme::resolve(*appearance, c) : Theme::color(c);
}

// Appends the node and then its open descendants, in the order in which place() reads them back,
// and returns the size of the whole branch.
QSizeF MindMapDiagram::measure(const MindMapNode& node, int depth, std::vector<Measured>& into) {
    // An index rather than a reference, because the recursive calls append to the vector and may
    // move its elements.
    const std::size_t at = into.size();
    into.emplace_back();
    const bool whole = selected_ == node.id;
    const QString text = QString::fromStdString(whole ? node.text : MindMapNode::headline(node.text));
    auto document = boxText(text, whole, color(depth == 0 ? Theme::Color::accentForeground : Theme::Color::foreground));
    const QSizeF box(document->textWidth() + 2 * sidePadding, textHeight(*document) + 2 * topPadding);
    QSizeF group = box;
    if (!node.children.empty()) group = {box.width() + controlGap + control, std::max(box.height(), control)};
    QSizeF branch = group;
    double column = 0;
    if (!node.children.empty() && open_.contains(node.id)) {
        double width = 0;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const QSizeF child = measure(node.children[i], depth + 1, into);
            width = std::max(width, child.width());
            // The gap goes before each child but the first: three children 30 high take 90 plus
            // two gaps.
            column += child.height() + (i ? rowGap : 0);
        }
        branch = {group.width() + columnGap + width, std::max(group.height(), column)};
    }
    Measured& measured = into[at];
    measured.box = box;
    measured.group = group;
    measured.branch = branch;
    measured.column = column;
    measured.text = std::move(document);
    return branch;
}

// The counter next walks through measured in step with the recursion, so this must descend into
// children under the same condition as measure(), or sizes would go to the wrong nodes.
void MindMapDiagram::place(const MindMapNode& node, int aboveAt, int depth, QPointF topLeft,
                           const std::vector<Measured>& measured, std::size_t& next) {
    const Measured& m = measured[next++];
    // Centres the group in its branch: with a branch 100 high at y 10 and a group 40 high, the
    // group starts at 40.
    const double groupTop = topLeft.y() + (m.branch.height() - m.group.height()) / 2;
    Box box;
    box.id = node.id;
    if (aboveAt >= 0) box.above = shown[static_cast<std::size_t>(aboveAt)].id;
    box.aboveAt = aboveAt;
    box.depth = depth;
    // Points into root_, so it outlives a new layout, unlike a pointer to a Box.
    box.node = &node;
    box.group = QRectF(QPointF(topLeft.x(), groupTop), m.group);
    box.box = QRectF(QPointF(topLeft.x(), groupTop + (m.group.height() - m.box.height()) / 2), m.box);
    if (!node.children.empty())
        box.control =
            QRectF(box.box.right() + controlGap, groupTop + (m.group.height() - control) / 2, control, control);
    const int at = static_cast<int>(shown.size());
    // Added before its children, so aboveAt refers to an earlier entry and the drawing order
    // matches texts.
    shown.push_back(box);
    if (node.children.empty() || !open_.contains(node.id)) return;
    double y = topLeft.y() + (m.branch.height() - m.column) / 2;
    const double x = topLeft.x() + m.group.width() + columnGap;
    for (const MindMapNode& child : node.children) {
        // Read before the call below, which moves next past the child's whole branch.
        const double height = measured[next].branch.height();
        place(child, at, depth + 1, QPointF(x, y), measured, next);
        y += height + rowGap;
    }
}

void MindMapDiagram::layOut() {
    std::vector<Measured> measured;
    const QSizeF branch = measure(root_, 0, measured);
    shown.clear();
    std::size_t next = 0;
    place(root_, -1, 0, QPointF(padding, padding), measured, next);
    texts.clear();
    // One text for each shown box, in the same order, so draw() can use one index for both.
    for (Measured& m : measured) texts.push_back(std::move(m.text));
    const QSizeF size(branch.width() + 2 * padding, branch.height() + 2 * padding);
    const bool changed = size != natural;
    natural = size;
    dropTiles();
    // Needs the new shown list, just as setScale() below needs the new natural size. The signal
    // comes last, once the state agrees with itself.
    keepFocusShown();
    setScale(scale_);
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
    if (changed) emit naturalSizeChanged(natural);
}

// The pointer is good until the next layOut(), which rebuilds shown.
const MindMapDiagram::Box* MindMapDiagram::boxOf(std::int64_t id) const {
    for (const Box& box : shown)
        if (box.id == id) return &box;
    return nullptr;
}

// Works in unscaled coordinates. A null area draws the whole map; otherwise curves and boxes
// outside the area are skipped.
void MindMapDiagram::draw(QPainter& painter, const QRectF& area) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (const Box& box : shown) {
        if (box.aboveAt < 0) continue;
        const Box& parent = shown[static_cast<std::size_t>(box.aboveAt)];
        const QPointF from(parent.group.right(), parent.group.center().y());
        const QPointF to(box.group.left(), box.group.center().y());
        // A curve between two boxes at the same height has bounds without height, which would
        // intersect nothing; the margin of 2 gives them some and also covers the pen's width.
        if (!area.isNull() && !area.intersects(QRectF(from, to).normalized().adjusted(-2, -2, 2, 2))) continue;
        // Both control points lie halfway across, so the curve leaves and arrives level: from x
        // 100 to 140 they sit at 120.
        const double d = (to.x() - from.x()) / 2;
        path.moveTo(from);
        path.cubicTo(QPointF(from.x() + d, from.y()), QPointF(to.x() - d, to.y()), to);
    }
    QColor line = color(Theme::Color::accent);
    line.setAlphaF(0.5f);
    QPen pen(line, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // The curves are stroked as one path, so the half-transparent line does not darken where
    // several leave the same parent.
    painter.strokePath(path, pen);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Box& box = shown[i];
        if (!area.isNull() && !area.intersects(box.group)) continue;
        QColor fill = color(Theme::Color::muted);
        if (box.depth == 0) fill = color(Theme::Color::accent);
        if (box.depth == 1) {
            fill = color(Theme::Color::accent);
            fill.setAlphaF(0.16f);
        }
        if (box.depth == 2) {
            fill = color(Theme::Color::success);
            fill.setAlphaF(0.18f);
        }
        QPainterPath shape;
        shape.addRoundedRect(box.box, 8, 8);
        painter.fillPath(shape, fill);
        if (selected_ == box.id) {
            QPainterPath inner;
            // Set in by 1 so that the pen, 2 wide, stays within the box.
            inner.addRoundedRect(box.box.adjusted(1, 1, -1, -1), 7, 7);
            painter.strokePath(inner, QPen(color(Theme::Color::accent), 2));
        }
        const QRectF textRect = box.box.adjusted(sidePadding, topPadding, -sidePadding, -topPadding);
        painter.save();
        painter.translate(textRect.topLeft());
        // The rectangle clips the drawing, which hides the lines beyond the limit that the
        // document still holds.
        texts[i]->drawContents(&painter, QRectF(QPointF(), textRect.size()));
        painter.restore();
        if (box.control.isEmpty()) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(Theme::Color::muted));
        painter.drawEllipse(box.control);
        const bool isOpen = open_.contains(box.id);
        const QPointF c = box.control.center();
        const double w = 2.2;
        const double h = 3.6;
        QPainterPath chevron;
        // The tip points left on an open branch and right on a closed one.
        chevron.moveTo(c.x() + (isOpen ? w : -w), c.y() - h);
        chevron.lineTo(c.x() + (isOpen ? -w : w), c.y());
        chevron.lineTo(c.x() + (isOpen ? w : -w), c.y() + h);
        painter.strokePath(chevron, QPen(color(Theme::Color::foreground), 1.8, Qt::SolidLine, Qt::RoundCap));
    }
    painter.restore();
}

// Drawing the map's antialiased curves and texts costs far more than copying pixels: the drawing is
// kept in opaque tiles of the device's pixels at the current scale, drawn when first shown and
// reused while the map pans, until the drawing changes. The focus ring goes on top.
void MindMapDiagram::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    const double side = tileSide / ratio;
    const QRect exposed = event->rect();
    // Tile numbers count in logical pixels: if a tile's side comes to 256, an exposed range from
    // 300 to 600 needs columns 1 and 2.
    const int left = static_cast<int>(std::floor(exposed.left() / side));
    const int right = static_cast<int>(std::floor(exposed.right() / side));
    const int top = static_cast<int>(std::floor(exposed.top() / side));
    const int bottom = static_cast<int>(std::floor(exposed.bottom() / side));
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            painter.drawPixmap(QPointF(column * side, row * side), tile(column, row, ratio));
    const Box* box = boxOf(focused);
    if (!hasFocus() || !box) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    QPainterPath ring;
    ring.addRoundedRect(box->box.adjusted(-3, -3, 3, 3), 11, 11);
    painter.strokePath(ring, QPen(color(Theme::focusRing), 2));
}

// The paints counter rises with each request and serves as a time stamp, so a full cache gives up
// the tile unused for longest. The reference must be used before the next call, which may drop
// that tile.
const QPixmap& MindMapDiagram::tile(int column, int row, double ratio) {
    ++paints;
    if (ratio != tileRatio) dropTiles();
    tileRatio = ratio;
    const auto found = tiles.find({column, row});
    if (found != tiles.end()) {
        found->second.used = paints;
        return found->second.pixmap;
    }
    if (tiles.size() >= keptTiles) {
        auto oldest = tiles.begin();
        for (auto at = tiles.begin(); at != tiles.end(); ++at)
            if (at->second.used < oldest->second.used) oldest = at;
        tiles.erase(oldest);
    }
    QPixmap pixmap(tileSide, tileSide);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(palette().color(QPalette::Window));
    const double side = tileSide / ratio;
    const QPointF origin(column * side, row * side);
    QPainter painter(&pixmap);
    painter.translate(-origin);
    painter.scale(scale_, scale_);
    // The area is the tile's rectangle in map units. At scale 2, a tile 256 wide starting at x 512
    // covers 256 to 384, with 1 more on each side for antialiased edges.
    draw(painter, QRectF(origin / scale_, QSizeF(side, side) / scale_).adjusted(-1, -1, 1, 1));
    painter.end();
    return tiles.insert_or_assign({column, row}, Tile{std::move(pixmap), paints}).first->second.pixmap;
}

void MindMapDiagram::dropTiles() { tiles.clear(); }

// A miss leaves onControl untouched, so callers set it beforehand. The control counts as a circle,
// and the corners of its square do not respond.
const MindMapDiagram::Box* MindMapDiagram::hit(QPointF at, bool& onControl) const {
    const QPointF point = at / scale_;
    for (const Box& box : shown) {
        QPainterPath circle;
        circle.addEllipse(box.control);
        if (!box.control.isEmpty() && circle.contains(point)) {
            onControl = true;
            return &box;
        }
        if (box.box.contains(point)) {
            onControl = false;
            return &box;
        }
    }
    return nullptr;
}

void MindMapDiagram::click(QPointF at) {
    bool onControl = false;
    const Box* box = hit(at, onControl);
    if (!box) return;
    if (onControl) {
        toggle(box->id);
        return;
    }
    choose(box->id);
}

void MindMapDiagram::toggle(std::int64_t id) {
    const Box* box = boxOf(id);
    if (!box || box->control.isEmpty()) return;
    std::set<std::int64_t> open = open_;
    // Just this id is removed, so branches left open deeper down show open again when it is
    // reopened.
    if (!open.erase(id)) open.insert(id);
    setOpen(std::move(open));
    emit openChanged(open_);
}

void MindMapDiagram::choose(std::int64_t id) {
    const Box* box = boxOf(id);
    if (!box) return;
    // Taken now because layOut() rebuilds shown and leaves box dangling.
    const MindMapNode* node = box->node;
    focused = id;
    if (selected_ != id) {
        selected_ = id;
        layOut();
        emit selectedChanged(selected_);
    }
    update();
    announceFocus();
    emit focusedBoxChanged(focused);
    // Runs even when the box was already selected, so choosing it again raises the topic again.
    if (discuss)
        discuss(QString::fromStdString(node->text),
                node->parent ? std::optional<QString>(QString::fromStdString(*node->parent)) : std::nullopt);
}

void MindMapDiagram::keyPressEvent(QKeyEvent* event) {
    const Box* box = boxOf(focused);
    if (!box) return QWidget::keyPressEvent(event);
    const bool branch = !box->control.isEmpty();
    const bool isOpen = open_.contains(box->id);
    // Siblings share the box above; shown keeps them in order.
    const auto sibling = [&](int step) -> std::optional<std::int64_t> {
        const auto at = static_cast<std::ptrdiff_t>(box - shown.data());
        for (auto i = at + step; i >= 0 && i < static_cast<std::ptrdiff_t>(shown.size()); i += step) {
            const Box& other = shown[static_cast<std::size_t>(i)];
            // Deeper boxes are passed over, while a shallower one means the parent's branch has
            // ended. Going down from a box with two shown children skips both and lands on its
            // next sibling.
            if (other.depth < box->depth) return std::nullopt;
            if (other.above == box->above && other.depth == box->depth) return other.id;
        }
        return std::nullopt;
    };
    std::optional<std::int64_t> to;
    switch (event->key()) {
    case Qt::Key_Up:
        to = sibling(-1);
        break;
    case Qt::Key_Down:
        to = sibling(1);
        break;
    case Qt::Key_Left:
        // The first press closes an open branch and the next moves to the box above; the root has
        // none, so the focus stays.
        if (branch && isOpen) return toggle(box->id);
        to = box->above;
        break;
    case Qt::Key_Right:
        if (branch && !isOpen) return toggle(box->id);
        // A control exists just where there are children, so front() is valid, and the branch is
        // open here, so that child is shown.
        if (branch) to = box->node->children.front().id;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return choose(box->id);
    default:
        return QWidget::keyPressEvent(event);
    }
    if (to) setFocusedBox(*to);
    event->accept();
}

void MindMapDiagram::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    announceFocus();
}

void MindMapDiagram::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void MindMapDiagram::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) click(event->position());
    QWidget::mouseReleaseEvent(event);
}

bool MindMapDiagram::event(QEvent* event) {
    // The texts carry their colours: a new appearance lays them out again.
    if (event->type() == QEvent::PaletteChange && !appearance) layOut();
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    bool onControl = false;
    const Box* box = hit(help->pos(), onControl);
    if (!box) {
        QToolTip::hideText();
        return true;
    }
    // Over a box the tip gives the node's whole text, which makes a shortened headline readable
    // without selecting it.
    const QString tip =
        onControl ? (open_.contains(box->id) ? QStringLiteral("Close this branch") : QStringLiteral("Open this branch"))
                  : MarkdownText::inlinePlainText(QString::fromStdString(box->node->text));
    QToolTip::showText(help->globalPos(), tip, this);
    return true;
}

} // namespace qor

#include "moc_MindMapDiagram.cpp"
